#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// A database size in megabytes as the maintenance dialog shows it: two decimals with a
// decimal comma, then " MB" ("12,50 MB").
QString FormatDatabaseSize(qint64 bytes);

// Rebuilds the indexes of every table of the program's database and then gives unused space
// back, on SQLite and on PostgreSQL. The table names come from the database's own catalogue
// and are quoted; nothing is read from a file. Every step throws EDatabaseError on failure.
class TDBOptimizer
{
public:
    explicit TDBOptimizer(const QSqlDatabase &db);

    // The size of the database: on SQLite its file with the write-ahead log, on PostgreSQL
    // what the server reports for the current database.
    qint64 SizeInBytes() const;
    QString SizeText() const { return FormatDatabaseSize(SizeInBytes()); }

    // The base tables, ordered by name.
    QStringList Tables() const;
    void Reindex(const QString &table);
    // SQLite: VACUUM and a checkpoint that empties the log. PostgreSQL: VACUUM (ANALYZE).
    // Neither can run inside a transaction; one that is open is an error.
    void Shrink();

    // Reindexes every table and shrinks. Before each table, and once after the last, asks
    // keepGoing with the table's position (the count after the last); false stops the run after
    // the table in progress, and then nothing is shrunk. True when the run was completed.
    bool Run(const std::function<bool(int position, int count)> &keepGoing);

private:
    QSqlDatabase m_db;
};
