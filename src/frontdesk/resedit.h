#pragma once

#include "booking/buchung.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the reservation editor does besides showing its controls: the option date it proposes,
// the wished rooms it offers, and handing the working copy to the booking.

// The option date proposed on choosing "Option": with Typ 1 the booking date plus Tage, else the
// arrival minus Tage, on whole days, never before today nor after the arrival.
TDateTime OptionDatumVorschlag(int Typ, int Tage, const TDateTime &BuchDatum,
                               const TDateTime &Anreise, const TDateTime &heute);

// Taking a package without lodging for a reservation, which then charges no nights: the
// warning (OK goes on, Cancel keeps the editor open) and its key for a worker's answer.
inline const QString ArrangementOhneLogisFrage = QStringLiteral("ArrangementOhneLogis");
QString ArrangementOhneLogisText();

// Adds Anzahl reservations with the values of the working copy (its details, status and flag
// included) and answers the last one; null when a package without lodging was not confirmed.
// All or none: when the booking refuses one, every one added
// by this call leaves the booking again, with its lodging, and null comes back.
TReserv *ReservierungenAnlegen(TBuchung &b, const TReserv &kopie, int Anzahl);

// Changes the reservation to the working copy's values; false when the booking refused or a
// package without lodging newly chosen was not confirmed (the reservation then stays as it was).
bool ReservierungAendern(TBuchung &b, TReserv *res, const TReserv &kopie);

// The rooms a reservation may wish for in [von, bis): the free rooms of the category (of every
// category with an empty one) as the booking's save counts them, leaving out those that other
// reservations of this booking in memory hold or wish for in an overlapping period.
QStringList WunschZimmerListe(const TBuchung &b, const TReserv *self, const QString &ObjTyp,
                              const TDateTime &von, const TDateTime &bis);

// Whether the number is a room, and its category.
bool ZimmerKategorie(int ObjNr, QString &ObjTyp);
// The adults the editor proposes where new reservations take the beds: those of the wished
// room, else the fewest beds among the rooms of the category; 0 when neither gives any.
int BettenVorschlag(int WunschObj, const QString &ObjTyp);
// The room categories' codes in their order.
QStringList ZimmerKategorien();

// A room rate of a price list as the editor lists it.
struct TRoomRate
{
    int Nr = 0;
    double Preis = 0;
    QString Text; // price, currency, " | ", code
};
QList<TRoomRate> RoomRates(const QString &PreisListe, const QString &Waehrung);
