#pragma once

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// Every column of a stored reservation but its number, as "COLUMN=value" text; "NULL" for a
// null: two reservations written two ways compare cell by cell.
inline QStringList StoredReservation(const QSqlDatabase &db, int nr)
{
    QSqlQuery q = SqlRun(db, QStringLiteral("select * from RES where RES_NR = %1").arg(nr));
    QStringList cells;
    if (!q.next())
        return cells;
    for (int i = 0; i < q.record().count(); ++i) {
        if (q.record().fieldName(i).compare(u"RES_NR", Qt::CaseInsensitive) == 0)
            continue;
        const QVariant v = q.value(i);
        cells << q.record().fieldName(i).toUpper() + u'='
                + (v.isNull() ? QStringLiteral("NULL") : v.toString());
    }
    return cells;
}
