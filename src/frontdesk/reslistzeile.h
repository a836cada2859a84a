#pragma once

#include "booking/buchung.h"

#include <QString>
#include <QStringList>

// What the booking dialog shows of one reservation in its list: category, wished and assigned
// room, period, nights, persons, type, and the unit price and total of its stored room account
// ("***" when the account holds no one price or both amounts are 0).
struct TResListZeile
{
    QString Kategorie, Zimmer, Von, Bis, Dauer, Pers, Status, Einzelpreis, Gesamtpreis;
    int Image = 0;
    int StateImage = -1; // -1: none
};

// The list's rows in list order. The prices come from one read of the stored accounts of
// booking BuchNr; a reservation not yet stored shows "***". Where Buch holds its accounts in
// memory, a stored room's price is taken from there, so that a change shows before the save.
QList<TResListZeile> ResListZeilen(const TReservList &list, int BuchNr,
                                   const TBuchung *Buch = nullptr);

// "-" or the wished room, "/", then "?" or the assigned room.
QString ResZimmerText(const TReserv &r);
// Whole days between arrival and departure.
int ResNaechte(const TDateTime &von, const TDateTime &bis);
// "Fest" or "Option".
QString ResTypText(TReservTyp typ);
// The row image by status, and the state image by room-move links (-1: none).
int ResImage(const TReserv &r);
int ResStateImage(const TReserv &r);
// A date as the lists show it ("dd.MM.yyyy"); day 0 is empty.
QString DatumText(const TDateTime &d);

// The row to select: the first reservation with that number, else the last row; -1 for an
// empty list.
int ResZeileZuWaehlen(const TReservList &list, int SelResNr);
