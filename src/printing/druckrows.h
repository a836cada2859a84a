#pragma once

#include <QList>
#include <QSqlRecord>
#include <QStringList>

class TL20_;
class TQuery;

// The rows of one statement, read whole: a document asks for further values while it walks
// its records, which a forward-only result on PostgreSQL does not survive.
struct TDruckRows
{
    QSqlRecord Columns; // the result's columns, also when it has no row
    QList<QSqlRecord> Rows;

    const QSqlRecord *At(int i) const { return i >= 0 && i < Rows.size() ? &Rows[i] : nullptr; }
};

// Opens the query with the values bound to it, reads every row and closes it.
TDruckRows ReadDruckRows(TQuery &query);


// The first row as variables named prefix "." column; without a row every used column gets
// its class's empty value.
void DefineLLVariablesFromFirstRow(TL20_ *ll, const QString &prefix, const TDruckRows &rows,
                                   const QString &tableName);

// The signed-in user as the variables "Mandant.User.ID", ".Vorname", ".Name", ".Bemerkung".
void DefineLLUserVariables(TL20_ *ll);

// The columns of a joined row whose names begin with one of prefixes ("BG_"), or with
// Ohne those that begin with none of them: so each table's columns are handed to the report
// with their own table's description (a date stays a date on SQLite, which reports text).
QSqlRecord DruckSpalten(const QSqlRecord &row, const QStringList &prefixes, bool Ohne = false);
