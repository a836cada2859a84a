#include "printing/druckrows.h"

#include "foundation/db/query.h"

#include <QSqlField>

TDruckRows ReadDruckRows(TQuery &query)
{
    TDruckRows out;
    query.Open();
    out.Columns = query.Record();
    for (; !query.Eof(); query.Next()) {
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
        if (match != Ohne)
            out.append(row.field(i));
    }
    return out;
}
