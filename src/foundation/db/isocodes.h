#pragma once

#include <QList>
#include <QString>

// The countries of ISO 3166-1 as Debian's iso-codes package ships them: the codes from its
// JSON file, the German names from its translation catalogue.
struct TIsoCountry
{
    QString Alpha2;
    QString Alpha3;
    QString Name; // German where the catalogue has it, else the English name
};

namespace IsoCodes {

// Empty when the package's files are missing or unreadable. dataRoot: the folder holding
// "iso-codes/json" and "locale" ("/usr/share" by default).
QList<TIsoCountry> Countries(const QString &dataRoot = QString());

} // namespace IsoCodes
