#pragma once

#include <QList>
#include <QString>

// The postal codes and towns of a country (POSTLEITZAHLEN), read and written with plain
// statements: the table has no key, so a row is found by all its values.
struct TPlzZeile
{
    QString Land, Plz, Ort, Zusatz, Bundesland;
    bool Postfach = false;
    friend bool operator==(const TPlzZeile &, const TPlzZeile &) = default;
};

// The rows of the country whose code and town begin as given (any case),
// by code, town and addition, or by town and code when a town is given.
QList<TPlzZeile> FilterPostleitzahlen(const QString &Land, const QString &PlzBeginn,
                                      const QString &OrtBeginn);

// Why the row cannot be stored, empty when it can: a code or town missing or longer than its
// column.
QString CheckPlzZeile(const TPlzZeile &row);

// Stores a new row (old null) or replaces the stored row old; Vorgabe is always 0. Throws on a
// database error.
void SavePlzZeile(const TPlzZeile *old, const TPlzZeile &row);
void DeletePlzZeile(const TPlzZeile &row);
