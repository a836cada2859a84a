#pragma once

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>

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

// The text of the last statement work ran that holds part; empty when it ran none.
inline QString StatementRunWith(const QString &part, const std::function<void()> &work)
{
    QString sql;
    BeforeSqlStatement = [&](const QString &text) {
        if (text.contains(part))
            sql = text;
    };
    work();
    BeforeSqlStatement = nullptr;
    return sql;
}
