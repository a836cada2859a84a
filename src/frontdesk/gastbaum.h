#pragma once

#include "booking/buchung.h"

#include <QList>
#include <QString>

class TDDAccess;

// The guest tree of the booking dialog, built from the booking alone: the window shows what
// this gives after every change, so tree and booking never disagree.
struct TGastKnoten
{
    enum TArt { akUnzugeordnet, akReservierung, akPlatz, akGast };
    TArt Art = akUnzugeordnet;
    TReserv *Res = nullptr; // the reservation of a reservation node, of a slot and of a guest
    TGast *Gast = nullptr;
    QString Text;
    int Image = 0;
    int StateImage = -1;
    QList<TGastKnoten> Kinder;
};

inline const QString kUnzugeordnet = QStringLiteral("Gäste (nicht zugeordnet)");
inline const QString kUnbekannterGast = QStringLiteral("Unbekannter Gast");

// The first node holds the guests without a room; then one node per reservation in list order
// with as many free slots as its largest adult count, filled by its guests in list order (a
// guest beyond the slots gets a node of its own).
QList<TGastKnoten> GastBaum(const TBuchung &b);
QString ResKnotenText(const TReserv &r);
QString GastKnotenText(const TGast &g);

// The address values a guest stay takes from an address record.
struct TGastAdresse
{
    int KndNr = 0;
    int KndTyp = 0;
    QString Name1, Name2, Strasse, HausNr, Plz, Ort, Land;
    bool Blacklist = false;
};
TGastAdresse GastAdresseAus(TDDAccess &knd);

// Appends a stay of the address (bed tax as the hotel levies it) and places it: with a target
// reservation it is bound to it; without one, with CheckDouble, a second stay of the same
// customer in the booking refuses it. A refused stay is taken out again: null.
TGast *GastAufnehmen(TBuchung &b, const TGastAdresse &a, TReserv *ziel, bool CheckDouble);

// A guest dragged onto a reservation (or, with null, onto the unassigned guests). A guest
// checked out of its room is refused with its message; a refused binding or a second stay of
// the customer leaves the guest as it was. True when it moved.
bool GastVerschieben(TBuchung &b, TGast *gast, TReserv *ziel);

// Whether the guest may leave the booking: at once when the same customer has another stay in
// it, else only while every sub-account of its guest account is empty (the accounts are loaded
// or created on first need). Refuses with its message.
bool GastEntfernbar(TBuchung &b, const TGast &gast);

// The customer becomes the first guest of a booking with exactly one reservation and no guest
// yet, when it is a person; null when the rule does not apply or the binding was refused.
TGast *KundeAlsErsterGast(TBuchung &b, const TGastAdresse &kunde);

// Every stay of the customer takes the address values; true when any did.
bool GastKundeAktualisieren(TBuchung &b, const TGastAdresse &kunde);
