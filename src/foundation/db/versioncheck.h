#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The schema version this program is built for, and the one assumed when VERSION is unreadable.
inline constexpr int ExpectedDbVersion = 201801;
inline constexpr int UnreadableDbVersion = 200500;

// Checks the schema version of one connection; made for one check.
class TDMVersionskontrolle
{
public:
    explicit TDMVersionskontrolle(const QSqlDatabase &conn) : ADOConn(conn) { }

    // The largest row of VERSION; 200500 when it cannot be read, 0 when the table is empty.
    qint64 CurrentVersion();
    // The same without the stand-in: none when it cannot be read, error then holding why (the
    // server's words), for whoever says what it read (gastrion-admin).
    std::optional<qint64> ReadVersion(QString *error = nullptr);
    // Shows why a database of another version is refused and returns false for it.
    bool CheckDBVersion();

    QSqlDatabase ADOConn;
    qint64 Version = 0;
};

// "Die Schemaversion der Datenbank kann nicht gelesen werden." for a version ReadVersion could
// not read.
QString UnreadableVersionText();

// Empty when the database holds tables; otherwise the text that says it is empty and how it is
// filled (a creation cut off before its tables were committed leaves it so), or, on a server,
// that the login may not use the schema its search path names for the program's tables.
QString EmptyDatabaseText(const QSqlDatabase &conn);

// True when the database has exactly the expected version; otherwise FoundVersion holds the
// version found, and the reason has been shown.
bool CheckDatenbankVersion(const QSqlDatabase &conn, qint64 &FoundVersion);
