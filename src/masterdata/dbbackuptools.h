#pragma once

#include "foundation/db/catalogsession.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/serverrights.h"
#include "foundation/settings/configstatus.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct sqlite3;

// What the backup's parts share (dbbackup.h): the runs of pg_dump and pg_restore, the
// connection to the server's maintenance database and the check of a restored database's
// content. Not for callers outside the backup.
namespace DbBackup {

extern const QString kInUse;
extern const QString kRestoreRuns;

QStringList PgConnectionArgs(const TDbSettings &settings);

// The database as pg_dump's and pg_restore's --dbname: a connection string, which they take
// as it stands, where a bare name holding "=" would be read as connection settings.
QString DbnameArg(const QString &database);

// What a run of a tool left: whether it started and ended well, its words on its error output
// and, where kept, what it wrote on its standard output.
struct TToolRun
{
    bool Started = false;
    bool Ok = false;
    QString Said;
    QByteArray Output;
};

TToolRun Tool(const QString &program, const QStringList &args, const TDbSettings &settings,
              bool keepOutput = false);

QString NotStartedText(const QString &program);

bool RunTool(const QString &program, const QStringList &args, const TDbSettings &settings,
             QString &error);

QString NotOurs(const QString &file);

// What is said where the server's maintenance database (through which databases are made,
// renamed, dropped and opened again) takes no connections.
QString MaintenanceClosedText(const QString &maintenance);

// What a database to be restored must hold: this program's schema version, its dictionary and
// the company row. Empty when it does.
QString CheckContent(const QSqlDatabase &db, const QString &file);

// Writes the copy of the database into the made (empty) file temp (dbbackupembedded.cpp).
bool BackupEmbedded(sqlite3 *from, const QString &temp, QString &error);

// Statements on a connection of its own to the server's maintenance database "postgres", from
// which databases are made, renamed and dropped; closed with the object. A hotel that lives in
// "postgres" itself is served from "template1": a session keeps its own database from being
// closed, renamed or replaced.
class TPgServer
{
public:
    explicit TPgServer(const TDbSettings &settings)
        : m_name(QStringLiteral("restore-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // The hotel's settings as read: a name the server would cut is refused here too.
        if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty())
            throw EDatabaseError(problem);
        TDbSettings s = settings;
        s.DATABASE = settings.DATABASE.trimmed() == u"postgres" ? QStringLiteral("template1")
                                                                : QStringLiteral("postgres");
        try {
            m_db = OpenCatalogOnlyDatabase(s, m_name);
        } catch (const EDatabaseError &e) {
            CloseDatabase(m_name);
            // No restore closes a database of the server's own: its administrator did.
            if (!MaintenanceClosed(e))
                throw;
            throw EDatabaseError::Explained(MaintenanceClosedText(s.DATABASE), e.Details());
        }
    }
    // Whether the failure is the maintenance database's refusal of every session (ALLOW_CONNECTIONS
    // false), as the server words it.
    static bool MaintenanceClosed(const std::exception &e)
    {
        return ExceptionDetails(e).contains(QLatin1String("not currently accepting connections"));
    }
    ~TPgServer()
    {
        m_db = QSqlDatabase();
        CloseDatabase(m_name);
    }
    TPgServer(const TPgServer &) = delete;
    TPgServer &operator=(const TPgServer &) = delete;

    void Run(const QString &sqlTemplate, const QString &database) const
    {
        SqlRun(m_db, sqlTemplate.arg(QuoteServerName(database)));
    }
    void Run(const QString &sqlTemplate, const QString &a, const QString &b) const
    {
        SqlRun(m_db, sqlTemplate.arg(QuoteServerName(a), QuoteServerName(b)));
    }
    void Drop(const QString &database) const noexcept
    {
        try {
            Run(QStringLiteral("DROP DATABASE IF EXISTS %1"), database);
        } catch (const std::exception &) {
            // a database left over holds no harm; the next restore has a name of its own
        }
    }
    const QSqlDatabase &Db() const { return m_db; }

    // Whether the named database takes new sessions; empty when there is none of that name.
    std::optional<bool> AllowsConnections(const QString &database) const
    {
        QSqlQuery q(m_db);
        SqlPrepare(q, QStringLiteral("SELECT datallowconn FROM pg_database WHERE datname = :NAME"));
        BindValue(q, QStringLiteral(":NAME"), database);
        SqlExec(q);
        if (!q.next())
            return std::nullopt;
        return q.value(0).toBool();
    }
    // The login that owns the named database; empty when there is none of that name.
    QString Owner(const QString &database) const
    {
        return DatabaseText(QStringLiteral("pg_get_userbyid(datdba)"), database);
    }
    // The server's comment on the named database, which carries a restore's mark; empty
    // where it has none.
    QString Comment(const QString &database) const
    {
        return DatabaseText(QStringLiteral("shobj_description(oid, 'pg_database')"), database);
    }
    // A text the catalogue keeps of the named database (expression of pg_database's row);
    // empty where there is none.
    QString DatabaseText(const QString &expression, const QString &database) const
    {
        QSqlQuery q(m_db);
        SqlPrepare(q, QStringLiteral("SELECT %1 FROM pg_database WHERE datname = :NAME")
                          .arg(expression));
        BindValue(q, QStringLiteral(":NAME"), database);
        SqlExec(q);
        return q.next() ? q.value(0).toString() : QString();
    }
    // Sets the comment on the named database; an empty text removes it.
    void SetComment(const QString &database, const QString &text) const
    {
        QString literal = QStringLiteral("NULL");
        if (!text.isEmpty()) {
            // A comment takes no parameter: the server quotes the value.
            QSqlQuery q(m_db);
            SqlPrepare(q, QStringLiteral("SELECT quote_literal(CAST(:TEXT AS text))"));
            BindValue(q, QStringLiteral(":TEXT"), text);
            SqlExec(q);
            if (!q.next())
                throw EDatabaseError(QStringLiteral("quote_literal gab keinen Wert."));
            literal = q.value(0).toString();
        }
        // Joined, not put in by arg(): the name's quoted form may hold "%1" itself.
        SqlRun(m_db,
               QStringLiteral("COMMENT ON DATABASE ") + QuoteServerName(database)
                   + QStringLiteral(" IS ") + literal);
    }
    // Closes the named database to new sessions or opens it again. Closed, it keeps out
    // superusers too, which a connection limit would let in.
    void AllowConnections(const QString &database, bool allow) const
    {
        Run(allow ? QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true")
                  : QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false"),
            database);
    }
    // The mark of a restore working on the named database, held by this session until it
    // ends (a killed process's with it): false when another session holds it.
    bool MarkRestore(const QString &database) const
    {
        QSqlQuery q(m_db);
        SqlPrepare(q, QStringLiteral("SELECT pg_try_advisory_lock(:KIND, hashtext(:NAME))"));
        BindValue(q, QStringLiteral(":KIND"), kRestoreMark);
        BindValue(q, QStringLiteral(":NAME"), database);
        SqlExec(q);
        return q.next() && q.value(0).toBool();
    }
    // Gives the mark up again.
    void UnmarkRestore(const QString &database) const
    {
        QSqlQuery q(m_db);
        SqlPrepare(q, QStringLiteral("SELECT pg_advisory_unlock(:KIND, hashtext(:NAME))"));
        BindValue(q, QStringLiteral(":KIND"), kRestoreMark);
        BindValue(q, QStringLiteral(":NAME"), database);
        SqlExec(q);
    }

private:
    // The first key of the server's advisory locks that mark restores (the second is the
    // database's name).
    static constexpr int kRestoreMark = 0x47415354;

    QString m_name;
    QSqlDatabase m_db;
};

} // namespace DbBackup
