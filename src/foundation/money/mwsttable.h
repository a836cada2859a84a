#pragma once

#include "foundation/core/datetime.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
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

// The rows of table MWST as the rate editor reads and writes them. A changed rate is a new row
// with its first day; a code and a first day name one row.
class TMwstTable
{
public:
    // The connection must be the dictionary's: writes run in its transaction protocol.
    explicit TMwstTable(const QSqlDatabase &cn) : m_db(cn) { }

    // The rows of a code in ascending order of their first day; throws EDatabaseError.
    QList<TMwstRow> LoadRows(int stkz) const;

    // A new row of the code: "im Hundert", valid from 1 January of the year after today.
    static TMwstRow NewRow(int stkz, const QDate &today);
    // The text a row gets when none was entered: "19% MwSt.".
    static QString DefaultText(double satz);

    // Shows why the row cannot be written and returns false; true when it can. original is the
    // stored row being changed, null for a new row.
    bool CheckRow(const TMwstRow &row, const TMwstRow *original) const;
    // Checks and writes the row (insert, or update of original); false after a message.
    bool SaveRow(const TMwstRow &row, const TMwstRow *original) const;
    // Deletes the stored row; false after a message.
    bool DeleteRow(const TMwstRow &row) const;

private:
    bool HasRow(int stkz, const TDateTime &gueltigAb) const;

    QSqlDatabase m_db;
};
