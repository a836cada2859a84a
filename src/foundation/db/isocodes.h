#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The countries of ISO 3166-1 as Debian's iso-codes package ships them: the codes from its
// JSON file, the German names from its translation catalogue.
struct TIsoCountry
{
    QString Alpha2;
    QString Alpha3;
    QString Name; // German where the catalogue has it, else the English name
};

// A first-level subdivision of a country (state, canton) from ISO 3166-2.
struct TIsoSubdivision
{
    QString Country; // the country's two-letter code ("DE")
    QString Code; // the subdivision's code without the country ("BY" for DE-BY)
    QString Name; // German where the catalogue has it, else the name the file gives
};

// A currency of ISO 4217.
struct TIsoCurrency
{
    QString Code; // "EUR"
    QString Name; // German where the catalogue has it, else the English name
};

namespace IsoCodes {

// Empty when the package's files are missing or unreadable. dataRoot: the folder holding
// "iso-codes/json" and "locale" ("/usr/share" by default).
QList<TIsoCountry> Countries(const QString &dataRoot = QString());

// The first-level subdivisions of the given countries (two-letter codes), in the file's order;
// lower levels (districts, departments) are left out. Empty when the files are missing.
QList<TIsoSubdivision> Subdivisions(const QStringList &countries,
                                    const QString &dataRoot = QString());

// The currencies of ISO 4217. Empty when the package's files are missing or unreadable.
QList<TIsoCurrency> Currencies(const QString &dataRoot = QString());

} // namespace IsoCodes
