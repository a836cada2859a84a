#pragma once

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/statementhook.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <functional>

// PostgreSQL: fails the test when an index of the database serves no new statement yet. An
// index built beside the older versions of rows updated in place (marked indcheckxmin) serves
// only transactions that began after every transaction running at its build, and another
// session of the server may hold one open for as long as it likes: a plan read before would read
// the table whole. A fixture that builds indexes on such a table rewrites it before
// (RewriteTablesForIndexes), so that nothing has to wait.
inline void WaitForUsableIndexes(const QSqlDatabase &db)
{
    if (!TestOnPostgres())
        return;
    QSqlQuery q = SqlRun(
        db,
        QStringLiteral("select cast(cast(i.indexrelid as regclass) as text) from pg_index i "
                       "where i.indcheckxmin and "
                       "(pg_snapshot_xmin(pg_current_snapshot())::text::bigint % "
                       "4294967296) <= i.xmin::text::bigint order by 1"));
    QStringList waiting;
    while (q.next())
        waiting << q.value(0).toString();
    if (!waiting.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("Index dient erst nach den Transaktionen anderer "
                                               "Sitzungen, die bei seinem Bau liefen: ")
                                + waiting.join(QStringLiteral(", "))),
                     __FILE__, __LINE__);
}

// PostgreSQL: rewrites each table on which the upgrade to the built-in schema builds an index.
// The rewrite leaves no chain of row versions updated in place, so the index the upgrade builds
// serves at once, whatever transactions other sessions hold open. The rewrite counts the rows as
// VACUUM does; the planner's figures of the table are put back as they were, so that the plans
// read later are those of a table never vacuumed, as without the rewrite.
inline void RewriteTablesForIndexes(const QSqlDatabase &db)
{
    if (!TestOnPostgres())
        return;
    QStringList tables;
    for (const TSchemaDifference &d : CompareSchema(db, BuiltInSchema()))
        if (d.Kind == TSchemaDifference::MissingIndex && !tables.contains(d.Table))
            tables << d.Table;
    for (const QString &table : std::as_const(tables)) {
        const QString name = QuoteIdentFor(TDbKind::Postgres, table);
        QSqlQuery figures(db);
        figures.prepare(QStringLiteral("select relpages, reltuples, relallvisible from pg_class "
                                       "where oid = cast(:T as regclass)"));
        figures.bindValue(QStringLiteral(":T"), name);
        SqlExec(figures);
        if (!figures.next())
            continue;
        SqlRun(db, QStringLiteral("vacuum full ") + name);
        QSqlQuery back(db);
        back.prepare(QStringLiteral("update pg_class set relpages = :P, reltuples = :R, "
                                    "relallvisible = :V where oid = cast(:T as regclass)"));
        back.bindValue(QStringLiteral(":P"), figures.value(0));
        back.bindValue(QStringLiteral(":R"), figures.value(1));
        back.bindValue(QStringLiteral(":V"), figures.value(2));
        back.bindValue(QStringLiteral(":T"), name);
        SqlExec(back);
    }
}

// PostgreSQL: another session of the server, in a database of its own, idle in a transaction
// that holds a transaction id for as long as this lives, as another program's session may.
class TIdleTransactionElsewhere
{
public:
    TIdleTransactionElsewhere()
    {
        if (!TestOnPostgres())
            return;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.DATABASE = QStringLiteral("postgres");
        const QSqlDatabase db = OpenDatabase(s, QString(), Name);
        SqlRun(db, QStringLiteral("begin"));
        SqlRun(db, QStringLiteral("select txid_current()"));
    }
    ~TIdleTransactionElsewhere()
    {
        if (!TestOnPostgres())
            return;
        try {
            SqlRun(QSqlDatabase::database(Name, false), QStringLiteral("rollback"));
        } catch (...) {
        }
        CloseDatabase(Name);
    }
    TIdleTransactionElsewhere(const TIdleTransactionElsewhere &) = delete;
    TIdleTransactionElsewhere &operator=(const TIdleTransactionElsewhere &) = delete;

private:
    const QString Name = QStringLiteral("idle-elsewhere");
};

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
