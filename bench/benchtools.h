#pragma once

// Small pieces every benchmark times and checks its work with.

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <functional>
#include <stdexcept>

// Wall-clock time of one piece of work, in milliseconds.
inline double Millis(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// A plain statement that fails ends the run with the statement and the database's own message.
inline void Check(bool ok, const QSqlQuery &q)
{
    if (!ok)
        throw std::runtime_error(
            (q.lastQuery() + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Runs a benchmark on the embedded database, then on the server when GASTRION_TEST_PG names one.
inline void RunOnBothDatabases(QTextStream &out, const std::function<void(const QString &)> &runOn)
{
    qputenv("GASTRION_TEST_DB", "sqlite");
    runOn(QStringLiteral("SQLite"));
    if (qEnvironmentVariableIsEmpty("GASTRION_TEST_PG")) {
        out << "PostgreSQL skipped: GASTRION_TEST_PG names no server\n";
        return;
    }
    qputenv("GASTRION_TEST_DB", "pg");
    runOn(QStringLiteral("PostgreSQL"));
}
