#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Tests pause a piece of work between its statements (two saves interleaved): when set, it is
// called with the statement's text on the running thread before each statement that SqlExec
// and SqlRun run. Set it only while no other thread runs statements.
extern std::function<void(const QString &sql)> BeforeSqlStatement;

// How many messages the database server has received from the process: every statement run
// (SqlExec, SqlRun) and, on PostgreSQL, every statement prepared (SqlPrepare) and every one a
// TQuery frees, which Qt's driver sends as PREPARE and DEALLOCATE of their own. Benchmarks count
// a save's round trips with it.
quint64 SqlRoundTrips();
void CountSqlRoundTrip();
