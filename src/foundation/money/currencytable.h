#pragma once

#include "foundation/money/currencycalc.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The rows of table WAEHRUNG as the currency editor reads and writes them; a currency is named
// by its code.
class TCurrencyTable
{
public:
    // The connection must be the dictionary's: writes run in its transaction protocol.
    explicit TCurrencyTable(const QSqlDatabase &cn) : m_db(cn) { }

    // Every currency in ascending order of its code; throws EDatabaseError.
    QList<TCurrItem> LoadRows() const;

    // Shows why the row cannot be written and returns false; true when it can. original is the
    // stored row being changed, null for a new row.
    bool CheckRow(const TCurrItem &row, const TCurrItem *original) const;
    // Checks and writes the row (insert, or update of original) with its code trimmed; false
    // after a message.
    bool SaveRow(const TCurrItem &row, const TCurrItem *original) const;

    // The lead and the second currency stay: shows why a code cannot be deleted and returns
    // false; true when it can.
    static bool CheckDelete(const QString &code, const QString &firstCurr,
                            const QString &secondCurr);
    // Deletes the stored row; false after a message.
    bool DeleteRow(const QString &code) const;

private:
    bool HasCode(const QString &code) const;

    QSqlDatabase m_db;
};
