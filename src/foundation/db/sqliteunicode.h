#pragma once

#include <QSqlDatabase>

// SQLite folds only ASCII in NOCASE and LIKE. Registers on one connection the collation
// UNOCASE used by every text column, and like(), upper() and lower() that fold all of
// Unicode, so that "müller" finds "MÜLLER" as it does on PostgreSQL's citext.
void RegisterSqliteUnicode(QSqlDatabase &db);

// The comparisons behind them, for tests.
int UnicodeNoCaseCompare(QStringView a, QStringView b);
bool UnicodeLike(QStringView pattern, QStringView text, QChar escape = QChar());
