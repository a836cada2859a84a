#pragma once

#include "foundation/money/currencycalc.h"

#include <QString>
#include <QStringList>

// The rules of table WAEHRUNG that the currency editor checks before a row is stored or
// deleted; a currency is named by its code. The rows themselves are read and written by the
// record layer from the table's definition.
class TCurrencyTable
{
public:
    // Shows why the row cannot be written and returns the column at fault; empty when it can
    // be written. original is the stored row being changed, null for a new row. protectedCodes:
    // the lead and the second currency, whose code stays.
    static QString CheckRow(const TCurrItem &row, const TCurrItem *original,
                            const QStringList &protectedCodes);
    // Shows why a rate cannot be taken (0, or below 0) and returns false; true when it can.
    static bool CheckKurs(double kurs);

    // The lead and the second currency stay: shows why a code cannot be deleted and returns
    // false; true when it can.
    static bool CheckDelete(const QString &code, const QStringList &protectedCodes);

    // The lead and the second currency: those the currency object holds and those the company
    // row names (the company row wins over a stale object); empty codes left out.
    static QStringList ProtectedCodes(const QString &firstCurr, const QString &secondCurr);

private:
    static bool HasCode(const QString &code);
};
