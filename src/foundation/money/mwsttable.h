#pragma once

#include "foundation/core/datetime.h"

#include <QDate>
#include <QList>
#include <QString>

// One row of table MWST: the rate of a tax code from a day on.
struct TMwstRow
{
    int Stkz = 0;
    TDateTime GueltigAb;
    double Satz = 0;
    int ImHundert = 1; // 1 "im Hundert", 0 "von Hundert"
    QString Text;
    QString ExtKz;

    friend bool operator==(const TMwstRow &, const TMwstRow &) = default;
};

// The rules of table MWST that the rate editor checks before a row is stored. A changed rate is
// a new row with its first day; a code and a first day name one row. The rows themselves are
// read and written by the record layer from the table's definition.
class TMwstTable
{
public:
    // A new row of the code: "im Hundert", valid from 1 January of the year after today.
    static TMwstRow NewRow(int stkz, const QDate &today);
    // The text a row gets when none was entered: "19% MwSt.".
    static QString DefaultText(double satz);

    // The German rates a hotel starts with: 7 % under the lodging code and 19 % under the
    // service code, both from 01.01.2007, and 0 % under the lowest code that is neither. Equal
    // codes (a new company row names none) become 1 and 2; logis and service return the codes
    // used.
    static QList<TMwstRow> GermanRates(int &logis, int &service);

    // Shows why the row cannot be written and returns the column at fault; empty when it can
    // be written. original is the key of the stored row being changed, null for a new row.
    static QString CheckRow(const TMwstRow &row, const TMwstRow *original);

private:
    static bool HasRow(int stkz, const TDateTime &gueltigAb);
};
