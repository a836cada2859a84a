#pragma once

#include <QString>

// A warning of Qt's PostgreSQL driver that follows a failure and names none of its own: it
// cannot free a prepared statement in the transaction the failure aborted ("current
// transaction is aborted"), or could not read the server's version on a session that failed at
// its start. The failure itself is told in the program's words, with the server's.
bool DriverFollowUpWarning(const QString &text);

// Keeps such warnings off the terminal; every other message goes on to the handler installed
// before. For the program, whose messages are its boxes and its log.
void InstallDriverFollowUpFilter();
