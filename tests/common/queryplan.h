#pragma once

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"
#include "foundation/db/statementhook.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <functional>

// PostgreSQL: waits until every index of the database serves a new statement. An index built
// beside rows updated in place serves only transactions that began after every transaction
// running at its build, and the server's other sessions (other test programs) may hold one for a
// while; a plan read before would read the table whole.
inline void WaitForUsableIndexes(const QSqlDatabase &db)
{
    if (!TestOnPostgres())
        return;
    QDeadlineTimer deadline(std::chrono::minutes(5));
    for (;;) {
        QSqlQuery q = SqlRun(
            db, QStringLiteral("select count(*) from pg_index i where i.indcheckxmin and "
                               "(pg_snapshot_xmin(pg_current_snapshot())::text::bigint % "
                               "4294967296) <= i.xmin::text::bigint"));
        if (!q.next() || q.value(0).toInt() == 0 || deadline.hasExpired())
            return;
        QThread::msleep(20);
    }
}

// The plan the database chose for a statement, one line per step: SQLite's "SEARCH …/SCAN …"
// details, PostgreSQL's explain lines. The test tables are tiny, so the server is kept off
// whole-table reads while it plans: only a statement no index can answer still reads a table
// whole.
inline QString QueryPlan(const QSqlDatabase &db, const QString &sql)
{
    QStringList plan;
    if (TestOnPostgres()) {
        WaitForUsableIndexes(db);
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

// The plan of a statement with named parameters (":NAME") as the program runs it, with the
// values bound: PostgreSQL plans it prepared, each parameter of the type its place gives it
// (the values are written as untyped literals), SQLite with the values bound.
inline QString QueryPlanBound(const QSqlDatabase &db, const QString &sql,
                              const QHash<QString, QVariant> &values)
{
    static const QRegularExpression param(QStringLiteral("(?<![:\\w]):([A-Za-z_]\\w*)"));
    QStringList plan;
    if (TestOnPostgres()) {
        QStringList names, literals;
        QString numbered;
        qsizetype done = 0;
        for (auto it = param.globalMatch(sql); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString name = m.captured(1);
            if (!names.contains(name)) {
                names << name;
                const QVariant v = values.value(name);
                literals << (v.typeId() == QMetaType::QString
                                 ? u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                                 : v.toString());
            }
            numbered += sql.mid(done, m.capturedStart() - done) + u'$'
                + QString::number(names.indexOf(name) + 1);
            done = m.capturedEnd();
        }
        numbered += sql.mid(done);
        WaitForUsableIndexes(db);
        SqlRun(db, QStringLiteral("set enable_seqscan = off"));
        SqlRun(db, QStringLiteral("prepare plan_bound as ") + numbered);
        QSqlQuery q
            = SqlRun(db,
                     QStringLiteral("explain execute plan_bound")
                         + (literals.isEmpty() ? QString() : u'(' + literals.join(u", ") + u')'));
        while (q.next())
            plan << q.value(0).toString();
        SqlRun(db, QStringLiteral("deallocate plan_bound"));
        SqlRun(db, QStringLiteral("set enable_seqscan = on"));
    } else {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("explain query plan ") + sql))
            return {};
        for (auto it = param.globalMatch(sql); it.hasNext();) {
            const QString name = it.next().captured(1);
            q.bindValue(u':' + name, values.value(name));
        }
        if (!q.exec())
            return {};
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

// The name the schema gives a table's index on columns (joined by ", "), the one with a
// condition or the one without; upper case, as SQLite's plans show it (PostgreSQL's in lower).
inline QString SchemaIndexName(const QString &table, const QString &columns, bool partial = false)
{
    const TTableDef *t = BuiltInSchema().Table(table);
    for (int n = 0; t && n < t->Indexes.size(); ++n)
        if (t->Indexes[n].Columns.join(QStringLiteral(", ")) == columns
            && t->Indexes[n].Where.isEmpty() != partial)
            return TSchema::IndexName(*t, n + 1).toUpper();
    return {};
}

// Whether plan reads through index (named as SchemaIndexName gives it) and reads no table
// whole (the rows a statement collected itself, SQLite's "MATERIALIZE x", aside).
inline bool PlanUsesIndex(const QString &plan, const QString &index)
{
    if (index.isEmpty() || !plan.contains(index, Qt::CaseInsensitive))
        return false;
    if (TestOnPostgres())
        return !plan.contains(QStringLiteral("Seq Scan"));
    const QStringList steps = plan.split(u'\n');
    QStringList collected;
    for (const QString &step : steps)
        if (step.startsWith(QStringLiteral("MATERIALIZE ")))
            collected << QStringLiteral("SCAN ") + step.mid(12);
    for (const QString &step : steps)
        if (step.startsWith(QStringLiteral("SCAN ")) && !step.contains(QStringLiteral(" INDEX "))
            && !collected.contains(step))
            return false;
    return true;
}
