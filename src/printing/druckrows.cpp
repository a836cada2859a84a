/*
 * Prepares query results for a report: ReadDruckRows copies them into memory, DruckSpalten cuts a
 * joined row into one table's part, and the two Define functions pass values on as report
 * variables.
 */
#include "printing/druckrows.h"

#include "foundation/db/query.h"
#include "foundation/users/useradmin.h"
#include "printing/llhelpers.h"

#include <QSqlField>

TDruckRows ReadDruckRows(TQuery &query)
{
    TDruckRows out;
    query.Open();
    out.Columns = query.Record();
    for (; !query.Eof(); query.Next()) {
        // Starts from the column record, so that each row keeps the field names DruckSpalten
        // compares.
        QSqlRecord row = out.Columns;
        for (int i = 0; i < row.count(); ++i)
            row.setValue(i, query.Field(i));
        out.Rows << row;
    }
    query.Close();
    return out;
}

QSqlRecord DruckSpalten(const QSqlRecord &row, const QStringList &prefixes, bool Ohne)
{
    QSqlRecord out;
    for (int i = 0; i < row.count(); ++i) {
        const QString name = row.fieldName(i);
        bool match = false;
        for (const QString &p : prefixes)
            match = match || name.startsWith(p, Qt::CaseInsensitive);
        // With prefix "BG_", the column BG_NR is kept when Ohne is false and dropped when it is
        // true. An empty prefix list gives no column, or with Ohne all of them.
        if (match != Ohne)
            out.append(row.field(i));
    }
    return out;
}

void DefineLLVariablesFromFirstRow(TL20_ *ll, const QString &prefix, const TDruckRows &rows,
                                   const QString &tableName)
{
    DefineLLVariablesFromDataSet(ll, prefix, rows.Rows.isEmpty() ? rows.Columns : rows.Rows[0],
                                 rows.Rows.isEmpty(), tableName);
}

void DefineLLUserVariables(TL20_ *ll)
{
    // Without a user the four variables are still defined, as empty text.
    const TUser *user = UserAdmin ? UserAdmin->CurrentUser : nullptr;
    LLDefineVarText(ll, QStringLiteral("Mandant.User.ID"), user ? user->UserID : QString());
    LLDefineVarText(ll, QStringLiteral("Mandant.User.Vorname"), user ? user->Vorname : QString());
    LLDefineVarText(ll, QStringLiteral("Mandant.User.Name"), user ? user->Name : QString());
    LLDefineVarText(ll, QStringLiteral("Mandant.User.Bemerkung"),
                    user ? user->Bemerkung : QString());
}
