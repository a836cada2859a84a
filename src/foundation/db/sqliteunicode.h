#pragma once

#include <QSqlDatabase>

// One case rule for both databases: every character maps to its one-character upper or lower
// case form, and text is compared case-insensitively by its lower-case form. That is what
// PostgreSQL's citext, upper() and lower() do in a C.UTF-8 database; characters whose full case
// mapping changes the length keep their form ("ß" stays "ß" in upper(), so "Weiß" equals
// "WEIß" but not "WEISS"; "ẞ" lowers to "ß"), and "İ" lowers to "i" as there (it stays "İ" in
// upper()).
//
// SQLite folds only ASCII in NOCASE and LIKE. Registers on one connection the collation
// UNOCASE used by every text column, and like(), upper() and lower() that follow the rule.
void RegisterSqliteUnicode(QSqlDatabase &db);

// The edition of the case rule that a SQLite database's indexes are ordered by, kept in the
// file's header (PRAGMA user_version): 1 since "İ" lowers to "i". A database made before holds
// 0; the upgrade rebuilds its indexes and records the edition (SchemaUpgrade::Upgrade).
constexpr int kSqliteCaseRuleEdition = 1;
int SqliteCaseRuleEdition(const QSqlDatabase &db);
void RecordSqliteCaseRuleEdition(const QSqlDatabase &db);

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
