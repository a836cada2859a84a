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

// The code points of Unicode's White_Space property (U+0009 to U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000; not U+200B or U+FEFF): the
// one set of surrounding space that text compared trimmed loses, in C++ (UnicodeTrimmed) and in
// SQL, where TSchema::TrimmedSql writes it into the statement as a literal.
QString UnicodeWhiteSpace();
// s without the code points of UnicodeWhiteSpace at either end; space within stays.
QString UnicodeTrimmed(QStringView s);
bool UnicodeLike(QStringView pattern, QStringView text, QChar escape = QChar());
