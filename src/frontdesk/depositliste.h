#pragma once

// The deposits still unpaid, as the deposit monitor lists them, and the recording of one.

#include "foundation/core/datetime.h"
#include "frontdesk/anzahlungkasse.h"

#include <QString>

#include <vector>

struct TDepositZeile
{
    int BuchNr = 0;
    int KndNr = 0;
    QString KndName1;
    double Anzahlung = 0;
    TDateTime Faellig;
    TDateTime BuchDatum;
    QString BText;
    TDateTime Bezahlt; // day 0 while unpaid
    QString Bemerkung;
};

// The live bookings with an unpaid deposit due on or after Ab's day, by due date, customer
// and booking. NurUeberfaellig: only those due up to the end of Heute's day, a due date with
// a time of day included.
std::vector<TDepositZeile> LoadDeposits(bool NurUeberfaellig, const TDateTime &Ab,
                                        const TDateTime &Heute);

enum class TDepositErgebnis {
    Verbucht, // payment and paid date stored together
    Abgebrochen, // nothing taken: the booking could not be loaded, the desk stayed closed, or
                 // the payment was cancelled
    Fehler, // nothing stored; the messages were shown
    Veraendert, // the booking's deposit was recorded or removed elsewhere meanwhile
    Abgewiesen, // the money was taken, but the save refused it for good (the booking deleted
                // meanwhile, the desk not set up); the refusal said to hand it back
};

// Takes the deposit of booking BuchNr at the desk (KassiereAnzahlung) and stores the payment
// and the booking's paid date in one transaction, so that a failure stores neither and the
// booking stays listed for a retry that records it once.
TDepositErgebnis ZahlungBestaetigen(int BuchNr, const TKassenWege &Wege);
