#pragma once

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// The plan the database chose for a statement, one line per step: SQLite's "SEARCH …/SCAN …"
// details, PostgreSQL's explain lines. The test tables are tiny, so the server is kept off
// whole-table reads while it plans: only a statement no index can answer still reads a table
// whole.
inline QString QueryPlan(const QSqlDatabase &db, const QString &sql)
{
    QStringList plan;
    if (TestOnPostgres()) {
        SqlRun(db, QStringLiteral("set enable_seqscan = off"));
        QSqlQuery q = SqlRun(db, QStringLiteral("explain ") + sql);
        while (q.next())
            plan << q.value(0).toString();
        SqlRun(db, QStringLiteral("set enable_seqscan = on"));
    } else {
        QSqlQuery q = SqlRun(db, QStringLiteral("explain query plan ") + sql);
        while (q.next())
            plan << q.value(3).toString();
    }
    return plan.join(u'\n');
}
