/*
 * Measures a database, rebuilds its indexes and frees unused space, on SQLite or PostgreSQL. The
 * methods share one connection and pick their SQL by asking DbKindOf. Run is the full course: it
 * takes the table list once, reindexes table by table and shrinks last, asking the caller's
 * function between steps whether to go on. Shrink refuses an open transaction, so Run needs a
 * connection without one.
 */
#include "foundation/db/dbmaintenance.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"

#include <QFileInfo>

QString FormatDatabaseSize(qint64 bytes)
{
    const double megabytes = double(bytes) / 1048576.0;
    QString text = QString::number(megabytes, 'f', 2);
    // QString::number writes a point whatever the system's language: 13107200 bytes are 12.5
    // megabytes and come out as "12,50 MB".
    text.replace(u'.', u',');
    return text + QStringLiteral(" MB");
}

TDBOptimizer::TDBOptimizer(const QSqlDatabase &db) : m_db(db)
{
}

qint64 TDBOptimizer::SizeInBytes() const
{
    if (DbKindOf(m_db) == TDbKind::Postgres) {
        TQuery q(m_db, QStringLiteral("select pg_database_size(current_database()) as DBSIZE"));
        q.Open();
        return q.FieldByName(QStringLiteral("DBSIZE")).toLongLong();
    }
    const QString file = m_db.databaseName();
    // QFileInfo gives size 0 for a missing file, so a database without a log needs no case of its
    // own.
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

QStringList TDBOptimizer::Tables() const
{
    const bool pg = DbKindOf(m_db) == TDbKind::Postgres;
    // The underscore is a wildcard in LIKE; escaped, it shuts out only names that really begin
    // with "sqlite_", which SQLite reserves for itself.
    const QString sql = pg
        ? QStringLiteral("select table_name as TNAME from information_schema.tables "
                         "where table_schema = current_schema() and table_type = 'BASE TABLE' "
                         "order by table_name")
        : QStringLiteral("select name as TNAME from sqlite_master "
                         "where type = 'table' and name not like 'sqlite~_%' escape '~' "
                         "order by name");
    QStringList tables;
    TQuery q(m_db, sql);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        // PostgreSQL folds unquoted names to lower case, so capitals there mean a name created in
        // quotes; SQLite keeps the spelling, so case says nothing.
        const QString name = q.AsString(QStringLiteral("TNAME"));
        // Tables the program did not make, under names it does not write, are not its to rebuild.
        if (IsSqlIdentifier(name) && (!pg || name == name.toLower()))
            tables << name;
    }
    return tables;
}

void TDBOptimizer::Reindex(const QString &table)
{
    const QString quoted = QuoteIdent(m_db, table);
    const QString sql = DbKindOf(m_db) == TDbKind::Postgres
        ? QStringLiteral("REINDEX TABLE %1").arg(quoted)
        : QStringLiteral("REINDEX %1").arg(quoted);
    // Maintenance statements cannot be prepared on the server: run as plain text. They take
    // as long as they take.
    const TUnboundedWaits unbounded(m_db);
    SqlRun(m_db, sql);
}

void TDBOptimizer::Shrink()
{
    if (DbInTransaction(m_db))
        throw EGastrionError(QStringLiteral("Die Datenbank kann während einer offenen Transaktion "
                                            "nicht verkleinert werden."));
    if (DbKindOf(m_db) == TDbKind::Postgres) {
        const TUnboundedWaits unbounded(m_db);
        SqlRun(m_db, QStringLiteral("VACUUM (ANALYZE)"));
        return;
    }
    SqlRun(m_db, QStringLiteral("VACUUM"));
    // The rewritten pages sit in the log until a checkpoint moves them into the file.
    SqlRun(m_db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// With three tables keepGoing gets (0,3), (1,3), (2,3) and at last (3,3); false at (3,3) leaves
// all three reindexed but nothing shrunk. Without tables it is asked once, with (0,0).
bool TDBOptimizer::Run(const std::function<bool(int position, int count)> &keepGoing)
{
    const QStringList tables = Tables();
    const int count = int(tables.size());
    for (int i = 0; i < count; ++i) {
        if (!keepGoing(i, count))
            return false;
        Reindex(tables[i]);
    }
    if (!keepGoing(count, count))
        return false;
    Shrink();
    return true;
}
