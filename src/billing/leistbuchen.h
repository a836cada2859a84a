#pragma once

// Posting one service onto an account of a booking, as the service-posting dialog's "Leistung
// buchen" does: a lodging service needs a reservation's account, and is placed on the booking's
// only reservation when it was chosen for an account without one.

#include "foundation/core/datetime.h"

#include <QString>

class TBuchung;
class TLeistKonto;
class TLeistKontoPos;
class TPreisQuelle;

// With the client variant for board, "Manueller Preis" is preset for every service chosen.
inline bool LeistBuchenPreisManuell = false;

// What the user chose.
struct TLeistBuchenEingabe
{
    int LstNr = -1;
    bool Logis = false; // a lodging service (LST_ASLOGIS > 0)
    bool Zusammen = false; // posted under one parent (LST_ZUSAMMENFASSEN <> 0)
    QString PreisListe;
    bool PreisManuell = false;
    double Preis = 0; // the manual price; 0 with a manual price posts at 0
    TDateTime von, bis;
    int Rhythmus = -1;
    int Menge = 1;
    QString Text;
    bool Markieren = false; // positions carry check boxes: the new one is marked
};

enum class TLeistBuchenErgebnis {
    Gebucht,
    KeinKonto, // no account chosen
    LogisOhneReservierung, // a lodging service that no reservation's account can take
    NichtGebucht, // the price model made nothing of it
};

struct TLeistBuchen
{
    TLeistBuchenErgebnis Ergebnis = TLeistBuchenErgebnis::NichtGebucht;
    TLeistKonto *Konto = nullptr; // the account to be current afterwards
    TLeistKontoPos *NeuePos = nullptr; // the position to select
};

// Posts the service onto the account (the booking's accounts must be loaded); every refusal is
// shown with its message and changes nothing. Quelle: where prices come from; null reads the
// database.
TLeistBuchen BucheLeistung(TBuchung &Buchung, TLeistKonto *AktKto,
                           const TLeistBuchenEingabe &Eingabe, TPreisQuelle *Quelle = nullptr);
