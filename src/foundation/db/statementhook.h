#pragma once

#include <QString>

#include <functional>

// Tests pause a piece of work between its statements (two saves interleaved): when set, it is
// called with the statement's text on the running thread before each statement that SqlExec
// and SqlRun run. Set it only while no other thread runs statements.
extern std::function<void(const QString &sql)> BeforeSqlStatement;
