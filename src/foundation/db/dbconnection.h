#pragma once

#include "foundation/core/datetime.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;

// The keys of section "DATABASE" of "gastrion.ini". SERVER empty: the embedded SQLite file
// DATABASE in the data folder; SERVER set: PostgreSQL at "host" or "host:port", with libpq's
// sslmode and sslrootcert where they are given (empty: libpq's defaults).
struct TDbSettings
{
    QString SERVER;
    QString DATABASE;
    QString USERNAME;
    QString PASSWORD;
    QString ODBCNAME;
    QString sslmode;
    QString sslrootcert;

    bool IsEmbedded() const { return SERVER.trimmed().isEmpty(); }
    // The embedded file's path: DATABASE relative to the data folder, "gastrion.db" when empty.
    QString SqliteFile(const QString &dataDir) const;
};

enum class TDbKind { Sqlite, Postgres };

TDbKind DbKindOf(const QSqlDatabase &db);

// Opens a connection under the given name. Values go to the driver's setters, never into a
// connection string. Throws EDatabaseError when the database cannot be opened; an embedded
// file that does not exist is not created here. A connection of that name is opened again in
// place, so that queries made on it live on and prepare their statements anew.
QSqlDatabase OpenDatabase(const TDbSettings &settings, const QString &dataDir,
                          const QString &connectionName);
// SERVER of gastrion.ini as the connection takes it: "host" or "host:port" (a name, an IPv4
// address or a socket folder), an IPv6 address, which has more than one colon and so no port,
// or "[address]" and "[address]:port". port is the text after the colon as written
// (ServerSettingsProblem checks it), empty where none is given: libpq's default.
struct TServerAddress
{
    QString host;
    QString port;
    bool portGiven = false;
};
TServerAddress ServerAddress(const TDbSettings &settings);
// The host of SERVER as the connection takes it (ServerAddress).
QString ServerHost(const TDbSettings &settings);
// Whether a server host is this machine: an empty host or a socket folder, "localhost", an
// address of 127.0.0.0/8 or ::1.
bool IsThisMachine(const QString &host);
// Whether the connection's server session is encrypted, as pg_stat_ssl says of the session's
// own process (PostgreSQL).
bool SessionEncrypted(const QSqlDatabase &db);
// Whether libpq's words (English or German) say that the encrypted connection failed: the
// server's certificate, the root certificate, or TLS itself.
bool IsTlsRefusal(const QString &driverText);
// The encrypted connection the settings ask for was refused, with libpq's words behind.
QString TlsRefusedText(const TDbSettings &settings, const QString &driverText);
// The application_name of every server session of this process: "gastrion-" and a token of
// its own, so that a restore tells the process's own sessions from other programs'.
QString OwnSessionName();
// The sessions of programs on a server database, the server's own workers left out: a login
// that is not the server's superuser sees another login's sessions without backend_type.
inline constexpr const char *ProgramSessionsFilter
    = "(backend_type = 'client backend' OR (backend_type IS NULL AND usesysid IS NOT NULL))";

// The setting in which each server session keeps the zone it began with (the server's, the
// database's or the login's setting, or PGTZ or PGOPTIONS) before it speaks UTC: the desks'
// clock dates by it where the hotel's zone is not recorded, and pg_settings, which knows it too,
// costs many times the clock's statement.
inline constexpr const char *SessionStartZoneSetting = "gastrion.start_timezone";

// The program's own connection bounds how long an interactive statement waits, so that a
// server that is alive but silent does not freeze a window (PostgreSQL; the embedded database
// has its busy timeout): a lock at most InteractiveLockWaitMs, a statement
// InteractiveStatementWaitMs. Maintenance runs lift the bounds with TUnboundedWaits.
inline constexpr int InteractiveLockWaitMs = 30000;
inline constexpr int InteractiveStatementWaitMs = 60000;
void SetInteractiveWaits(const QSqlDatabase &db);

// For its lifetime, statements on the connection wait as long as they need (a maintenance
// run); the bounds before come back afterwards.
class TUnboundedWaits
{
public:
    explicit TUnboundedWaits(const QSqlDatabase &db);
    ~TUnboundedWaits();
    TUnboundedWaits(const TUnboundedWaits &) = delete;
    TUnboundedWaits &operator=(const TUnboundedWaits &) = delete;

private:
    QSqlDatabase m_db;
    QString m_statement;
    QString m_lock;
};

// Opens a further connection to the database of an open one (a worker thread's own).
QSqlDatabase CloneDatabase(const QSqlDatabase &db, const QString &connectionName);
// Closes and removes a connection.
void CloseDatabase(const QString &connectionName);
// Closes a connection but keeps it, so that it can be opened again in place.
void DisconnectDatabase(const QString &connectionName);
// Counts the openings of a connection; prepared statements of an earlier opening are void.
int ConnectionGeneration(const QSqlDatabase &db);

// Table and column names that come from data: true for a plain SQL identifier.
bool IsSqlIdentifier(const QString &name);
// The one way to put such a name into SQL text; throws EGastrionError for anything that is
// not an identifier. The name is quoted in the form the database folds unquoted names to, so
// that quoted and unquoted uses meet.
QString QuoteIdent(const QSqlDatabase &db, const QString &name);
// A database or login name of the server, quoted exactly as written (a '"' doubled, never
// folded): the server and libpq name such objects by their exact spelling, unlike the program's
// tables and columns, whose calls rely on QuoteIdent's folding. Also for advice printed to
// be run in psql.
QString QuoteServerName(const QString &name);
// A value of a libpq connection string ("dbname=... host=..."), quoted so that blanks, '=' and
// quotes stay part of the value.
QString ConninfoValue(const QString &value);

// Runs a prepared or plain statement and throws EDatabaseError on failure.
void SqlPrepare(QSqlQuery &query, const QString &sql);
void SqlExec(QSqlQuery &query);
void SqlExec(QSqlQuery &query, const QString &sql);
QSqlQuery SqlRun(const QSqlDatabase &db, const QString &sql);
// How many statements the process has run through the two above, for benchmarks and tests
// that check a piece of work issues a bounded number of them.
quint64 SqlStatementsRun();

// Binds a value for either database: moments as their text form, Booleans as 0 or 1.
void BindValue(QSqlQuery &query, const QString &placeholder, const QVariant &value);
QVariant ToBindable(const QVariant &value);

// Moments read from either database (text from SQLite, QDateTime from PostgreSQL).
TDateTime VariantToDateTime(const QVariant &value, bool *ok = nullptr);
// A whole number read from either database: 64-bit integers from SQLite, 32-bit ones from
// PostgreSQL, a float rounded to the nearest.
int VariantToInt(const QVariant &value);

// Transactions on one connection. The state is kept with the connection, so that nested
// savers see that an outer one has begun.
void DbBeginTransaction(const QSqlDatabase &db);
void DbCommit(const QSqlDatabase &db);
void DbRollback(const QSqlDatabase &db);
bool DbInTransaction(const QSqlDatabase &db);

// Reads that must agree with one another (a report's rows and their sums) in one transaction
// that sees the database as it stood at its first read: on PostgreSQL each statement would
// otherwise see what was committed meanwhile; on SQLite it takes no write lock. Within an open
// transaction it adds nothing. Ends when it goes out of scope.
class TReadTransaction
{
public:
    explicit TReadTransaction(const QSqlDatabase &db);
    ~TReadTransaction();
    TReadTransaction(const TReadTransaction &) = delete;
    TReadTransaction &operator=(const TReadTransaction &) = delete;

private:
    QSqlDatabase m_db;
    bool m_own = false;
};

// The library's handle of an open SQLite connection; null for another or a closed one.
sqlite3 *SqliteHandle(const QSqlDatabase &db);
// The rows this SQLite connection inserted, changed or deleted since it was opened (what
// total_changes() returns in SQL, without a statement).
qint64 SqliteTotalChanges(const QSqlDatabase &db);

// The begin and commit of one connection as statements prepared on their first use (again
// after the connection was opened anew), kept by whoever keeps the connection's other
// statements and freed before it closes. Every save runs both, and preparing them anew costs
// about a tenth of a small insert. PostgreSQL takes them as text as above: Qt prepares its
// statements with the SQL command PREPARE, which takes no transaction control.
struct TKeptTransaction
{
    void Free()
    {
        Begin.reset();
        Commit.reset();
    }

    std::unique_ptr<QSqlQuery> Begin;
    std::unique_ptr<QSqlQuery> Commit;
    int BeginGeneration = -1;
    int CommitGeneration = -1;
};
void DbBeginTransaction(const QSqlDatabase &db, TKeptTransaction &kept);
void DbCommit(const QSqlDatabase &db, TKeptTransaction &kept);
