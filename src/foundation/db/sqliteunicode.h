#pragma once

#include <QSqlDatabase>

// One case rule for both databases: every character maps to its one-character upper or lower
// case form, and text is compared case-insensitively by its lower-case form. That is what
// PostgreSQL's citext, upper() and lower() do in a UTF-8 database; characters whose full case
// mapping changes the length keep their form ("ß" stays "ß" in upper(), so "Weiß" equals
// "WEIß" but not "WEISS"; "ẞ" lowers to "ß").
//
// SQLite folds only ASCII in NOCASE and LIKE. Registers on one connection the collation
// UNOCASE used by every text column, and like(), upper() and lower() that follow the rule.
void RegisterSqliteUnicode(QSqlDatabase &db);

// The rule itself, for code that prepares text for a comparison in SQL.
QString UnicodeUpper(QStringView s);
QString UnicodeLower(QStringView s);
int UnicodeNoCaseCompare(QStringView a, QStringView b);
bool UnicodeLike(QStringView pattern, QStringView text, QChar escape = QChar());
