#pragma once

#include "booking/buchung.h"

#include <QString>

// The per-date details of a reservation as the details editor changes them: a value changed
// for one day holds for that day only; "Aktuelle Werte fortführen" carries one day's values to
// the end of the stay.

// The rows of the details grid below the date.
enum TResDetZeile {
    rdAnzErw = 1,
    rdAnzAK1 = 2,
    rdAnzAK2 = 3,
    rdPreisliste = 4,
    rdArrangement = 5,
    rdPreis = 6,
};

// A value of a cell: persons 0 to 999, the price list's name, the package number (0 for none)
// or the price (0: from the price list).
struct TResDetWert
{
    int Zahl = 0;
    QString Text;
    double Preis = 0;
};

// Puts the value into the detail valid on that day as a detail of that day alone (one more
// detail from the next day keeps the old values up to the next change). False when nothing
// changed: no detail is valid that day, or the value equals the one it has.
bool ResDetAendern(TReserv &r, const TDateTime &tag, TResDetZeile zeile, const TResDetWert &wert);

// Drops every detail after the one valid on that day.
void ResDetFortfuehren(TReserv &r, const TDateTime &tag);

// The grid shows at most seven days from aktvon, not beyond the departure.
TDateTime ResDetFensterEnde(const TDateTime &aktvon, const TDateTime &bis);
// The cell text of a row for the detail (empty without one); a price of 0 reads "AUTOM.".
QString ResDetZellText(const TResDetail *d, TResDetZeile zeile, const QString &ArrangBez);
