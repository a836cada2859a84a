#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

// The choice of a booking to bill: the bookings with live account positions not yet billed
// that begin on or before the cut-off day, and the rooms of one of them with their guests.

struct TOffeneBuchung
{
    int BuchNr = 0;
    QString Name1, Name2;
    double Summe = 0; // the open positions; a parent counts through its sub-positions
};

struct TResZimmer
{
    int ResNr = 0;
    QString Kategorie;
    int Zimmer = 0;
    TDateTime Von, Bis;
    int GastNr = 0; // 0: the room has no guest
    QString GastName;
};

// Ordered by the customer's name.
QList<TOffeneBuchung> OffeneBuchungen(const TDateTime &Datum);
// The live reservations of the booking, one line per guest, a room without guest once; by
// arrival.
QList<TResZimmer> ReservierteZimmer(int BuchNr);
