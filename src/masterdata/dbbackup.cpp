#include "masterdata/dbbackup.h"

#include "billing/zeitzonekorrektur.h"
#include "foundation/dictionary/ddbasic.h"

#include "db/tables/BUCH.h"
#include "db/tables/DD.h"
#include "db/tables/MANDANT.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/VERSION.h"
#include "foundation/db/catalogsession.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/schema.h"
#include "foundation/db/searchpathtrust.h"
#include "foundation/db/serverrights.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/versioncheck.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/fileset.h"
#include "foundation/settings/tempcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DbBackup {

namespace {

const QString kInUse = QStringLiteral(
    "Die Datenbank wird von einem anderen Programm oder Arbeitsplatz benutzt. Bitte beenden Sie "
    "alle Programme, die mit ihr arbeiten, und versuchen Sie es erneut. Es wurde nichts geändert.");

sqlite3_int64 PragmaValue(sqlite3 *db, const char *pragma)
{
    sqlite3_int64 value = 0;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// A copy passes every page through the page caches of both connections once. A large cache,
// as the program's connections keep one, only adds its allocations then: with SQLite's default
// size the copy takes half the processor time.
class TSmallCacheWhileCopying
{
public:
    explicit TSmallCacheWhileCopying(sqlite3 *db)
        : m_db(db)
        , m_size(PragmaValue(db, "PRAGMA cache_size"))
    {
        sqlite3_exec(m_db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
    }
    ~TSmallCacheWhileCopying()
    {
        const QByteArray sql = "PRAGMA cache_size=" + QByteArray::number(m_size);
        sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    }
    TSmallCacheWhileCopying(const TSmallCacheWhileCopying &) = delete;
    TSmallCacheWhileCopying &operator=(const TSmallCacheWhileCopying &) = delete;

private:
    sqlite3 *m_db;
    sqlite3_int64 m_size;
};

// Copies the whole database from one handle into another as one write of the destination. With
// a sound given, every page but the last is copied first, then sound is asked: false leaves
// the destination as it was (the unfinished copy is rolled back), true copies the last page
// and commits.
bool CopyDatabase(sqlite3 *from, sqlite3 *to, QString &error,
                  const std::function<bool()> &sound = {})
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        error = QString::fromUtf8(sqlite3_errmsg(to));
        return false;
    }
    int rc = SQLITE_OK;
    if (sound) {
        const sqlite3_int64 pages = PragmaValue(from, "PRAGMA page_count");
        // The destination's write stays open between the steps.
        if (pages > 1)
            rc = sqlite3_backup_step(backup, int(std::min<sqlite3_int64>(pages - 1, INT_MAX)));
        if ((rc == SQLITE_OK || rc == SQLITE_DONE) && !sound()) {
            sqlite3_backup_finish(backup);
            return false;
        }
    }
    // The rest in one step: the destination is written in one transaction.
    if (rc == SQLITE_OK)
        rc = sqlite3_backup_step(backup, -1);
    const int done = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        rc = done;
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// Writes the copy of the database into the made (empty) file temp.
bool BackupEmbedded(sqlite3 *from, const QString &temp, QString &error)
{
    sqlite3 *to = nullptr;
    // Not created here: a file made by SQLite would get the umask's mode.
    int rc
        = sqlite3_open_v2(QFile::encodeName(temp).constData(), &to, SQLITE_OPEN_READWRITE, nullptr);
    const TSmallCacheWhileCopying smallCache(from);
    bool ok = rc == SQLITE_OK && CopyDatabase(from, to, error);
    if (rc != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errstr(rc));
    // A backup is a file of its own, without a write-ahead log beside it.
    if (ok && sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(to));
        ok = false;
    }
    sqlite3_close(to);
    return ok;
}

QProcessEnvironment PgEnvironment(const TDbSettings &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches the tool through its environment, never its arguments.
    env.insert(QStringLiteral("PGPASSWORD"), settings.PASSWORD);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    // The TLS settings as the program's own connection takes them; unset, libpq's defaults.
    if (!settings.sslmode.trimmed().isEmpty())
        env.insert(QStringLiteral("PGSSLMODE"), settings.sslmode.trimmed());
    if (!settings.sslrootcert.trimmed().isEmpty())
        env.insert(QStringLiteral("PGSSLROOTCERT"), settings.sslrootcert.trimmed());
    return env;
}

QStringList PgConnectionArgs(const TDbSettings &settings)
{
    QStringList args;
    const TServerAddress address = ServerAddress(settings);
    args << QStringLiteral("--host") << address.host;
    if (address.portGiven)
        args << QStringLiteral("--port") << address.port;
    if (!settings.USERNAME.isEmpty())
        args << QStringLiteral("--username") << settings.USERNAME;
    args << QStringLiteral("--no-password");
    return args;
}

// The database as pg_dump's and pg_restore's --dbname: a connection string, which they take
// as it stands, where a bare name holding "=" would be read as connection settings.
QString DbnameArg(const QString &database)
{
    return QStringLiteral("dbname=") + ConninfoValue(database);
}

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
              bool keepOutput = false)
{
    QProcess p;
    p.setProcessEnvironment(PgEnvironment(settings));
    // What a tool lists on its output is not needed unless kept; a full pipe would stall it.
    if (!keepOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    TToolRun run;
    if (!p.waitForStarted())
        return run;
    run.Started = true;
    // The process's pipes are read into its buffers while it is waited for.
    p.waitForFinished(-1);
    if (keepOutput)
        run.Output = p.readAllStandardOutput();
    run.Ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!run.Ok)
        run.Said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return run;
}

QString NotStartedText(const QString &program)
{
    return QStringLiteral("Das Programm \"%1\" kann nicht gestartet werden.").arg(program);
}

bool RunTool(const QString &program, const QStringList &args, const TDbSettings &settings,
             QString &error)
{
    const TToolRun run = Tool(program, args, settings);
    if (!run.Started) {
        error = NotStartedText(program);
        return false;
    }
    if (!run.Ok) {
        error = IsTlsRefusal(run.Said)
            ? TlsRefusedText(settings, run.Said)
            : QStringLiteral("\"%1\" meldet einen Fehler: %2").arg(program, run.Said);
        return false;
    }
    return true;
}

QString NotOurs(const QString &file)
{
    return QStringLiteral("Die Datei \"%1\" ist keine Datensicherung dieses Programms.").arg(file);
}

// What a database to be restored must hold: this program's schema version, its dictionary and
// the company row. Empty when it does.
QString CheckContent(const QSqlDatabase &db, const QString &file)
{
    QSqlQuery q(db);
    TDMVersionskontrolle check(db);
    const qint64 version = check.CurrentVersion();
    if (version < ExpectedDbVersion)
        return QStringLiteral("Die Aktualisierung der Datenbank kann nicht automatisch erfolgen.");
    if (version > ExpectedDbVersion)
        return QStringLiteral("Die aktuelle Datenbank ist neuer als die zu erstellende Version.");
    if (!q.exec(QStringLiteral("select count(*) from %1").arg(tbl::DD::TABLE)) || !q.next()
        || q.value(0).toInt() == 0)
        return NotOurs(file);
    if (!q.exec(QStringLiteral("select count(*) from %1 where %2 = 1")
                    .arg(tbl::MANDANT::TABLE, tbl::MANDANT::M_NR))
        || !q.next() || q.value(0).toInt() == 0)
        return QStringLiteral("Die Datensicherung enthält keine Hoteldaten.");
    return QString();
}

} // namespace

QStringList LeftoverCopies(const QString &dir)
{
    return LeftoverTempCopies(dir);
}

QString ProposedFile(const QString &backupDir, bool embedded, const QDateTime &now)
{
    return QDir(backupDir).filePath(QStringLiteral("gastrion_%1%2")
                                        .arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss")),
                                             embedded ? QStringLiteral(".db")
                                                      : QStringLiteral(".backup")));
}

bool Backup(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
            QString &error)
{
    // pg_dump would take a name the server cuts for another database's.
    if (DbKindOf(db) == TDbKind::Postgres) {
        if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty()) {
            error = problem;
            return false;
        }
    }
    TTempCopy copy(file);
    if (!copy.Created(error))
        return false;
    FileSetStep(QStringLiteral("backup copy created"));
    const QString &temp = copy.Name();
    bool ok = false;
    if (DbKindOf(db) == TDbKind::Sqlite) {
        sqlite3 *from = SqliteHandle(db);
        ok = from && BackupEmbedded(from, temp, error);
        if (!from)
            error = QStringLiteral("Die SQLite-Verbindung ist nicht geöffnet.");
    } else {
        QStringList args = PgConnectionArgs(settings);
        args << QStringLiteral("--format=custom") << QStringLiteral("--file") << temp
             << QStringLiteral("--dbname") << DbnameArg(settings.DATABASE.trimmed());
        // pg_dump writes into the file as it stands, keeping its mode.
        ok = RunTool(QStringLiteral("pg_dump"), args, settings, error);
    }
    if (!ok)
        return false;
    FileSetStep(QStringLiteral("backup copy written"));
    return copy.PutInPlace(error);
}

namespace {

// The restoring connection back in the program's ways after it held the file alone.
void LeaveExclusive(sqlite3 *db)
{
    sqlite3_exec(db, "PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
    // The lock of the exclusive mode goes with the next access.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    // The restore's refusal without a wait is no longer the connection's.
    sqlite3_busy_timeout(db, EDatabaseError::BusyWaitSeconds * 1000);
}

// The copy of the embedded database a restore replaces, read through the restoring connection.
bool WriteSafetyCopy(sqlite3 *from, const QString &file, QString &error)
{
    TTempCopy copy(file);
    bool ok = copy.Created(error);
    if (ok) {
        FileSetStep(QStringLiteral("backup copy created"));
        ok = BackupEmbedded(from, copy.Name(), error);
    }
    if (!ok) {
        error = QStringLiteral("Die Datensicherung \"%1\" der aktuellen Datenbank ist "
                               "fehlgeschlagen: %2")
                    .arg(QDir::toNativeSeparators(file), error);
        return false;
    }
    FileSetStep(QStringLiteral("backup copy written"));
    return copy.PutInPlace(error);
}

// Runs check on the file opened read-only on a connection of the calling thread; notOurs when
// the file does not open.
QString WithRestoreFile(const QString &file, const std::function<QString(QSqlDatabase &)> &check)
{
    const QString name = QStringLiteral("restorecheck_") + QUuid::createUuid().toString(QUuid::Id128);
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            problem = NotOurs(file);
        } else {
            // The tables compare text with the program's own collation.
            RegisterSqliteUnicode(db);
            problem = check(db);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

// Every page, record and constraint of the file read once: a cut, overwritten or foreign file
// is refused. Whether each index holds the same entries as its table is not compared (that
// costs more than the whole copy): the pages are copied as they are, and a backup written by
// the database's own backup is consistent in itself.
QString CheckPages(const QString &file)
{
    return WithRestoreFile(file, [&file](QSqlDatabase &db) {
        QSqlQuery q(db);
        const bool sound = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next()
            && q.value(0).toString() == QStringLiteral("ok");
        q.finish();
        return sound ? QString() : NotOurs(file);
    });
}

} // namespace

QString CheckRestoreFile(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("Die Datei \"%1\" ist nicht vorhanden.").arg(file);
    return WithRestoreFile(file, [&file](QSqlDatabase &db) {
        // A file that is no database fails its first statement.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select count(*) from sqlite_schema")) || !q.next())
            return NotOurs(file);
        q.finish();
        return CheckContent(db, file);
    });
}

QString CheckPgArchive(const TDbSettings &settings, const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("Die Datei \"%1\" ist nicht vorhanden.").arg(file);
    QString error;
    // Its table of contents: pg_restore reads only archives that pg_dump wrote.
    if (!RunTool(QStringLiteral("pg_restore"),
                 {QStringLiteral("--list"), QFileInfo(file).absoluteFilePath()}, settings, error))
        return NotOurs(file);
    return QString();
}

bool RestoreEmbedded(const QSqlDatabase &db, const QString &file, QString &error,
                     TSafetyCopy *safety)
{
    sqlite3 *to = SqliteHandle(db);
    if (!to) {
        error = QStringLiteral("Die SQLite-Verbindung ist nicht geöffnet.");
        return false;
    }
    // Another connection on the file (a window's worker, another workstation) refuses the
    // exclusive lock at once: a wait would let a desk store and end meanwhile, and the copy
    // would then replace what it was told is stored. (In WAL mode an idle open connection
    // refuses it too; the program's own threads have ended theirs before.)
    sqlite3_busy_timeout(to, 0);
    if (sqlite3_exec(to, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(to, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = kInUse;
        // A refused exclusive lock leaves the write-ahead log in this connection's sole use,
        // which keeps every other connection out until it closes: it is opened again in place.
        try {
            TDbSettings settings;
            settings.DATABASE = QFileInfo(db.databaseName()).absoluteFilePath();
            OpenDatabase(settings, QString(), db.connectionName());
        } catch (const std::exception &e) {
            error += u' ' + ExceptionText(e);
        }
        return false;
    }
    sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr);
    // The lock stays until the end: what the copy holds is exactly what is replaced.
    if (safety && !WriteSafetyCopy(to, safety->File, error)) {
        LeaveExclusive(to);
        return false;
    }
    // The file's pages are checked on a thread of their own while they are copied; the copy
    // stays uncommitted until the check has found them sound, and is rolled back otherwise.
    QString damaged;
    std::thread checker([&damaged, file] { damaged = CheckPages(file); });
    sqlite3 *from = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &from, SQLITE_OPEN_READONLY,
                             nullptr);
    const TSmallCacheWhileCopying smallCache(to);
    bool ok = rc == SQLITE_OK
        && CopyDatabase(from, to, error, [&checker, &damaged, &error] {
               checker.join();
               error = damaged;
               return damaged.isEmpty();
           });
    if (checker.joinable())
        checker.join();
    if (rc != SQLITE_OK)
        error = damaged.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : damaged;
    sqlite3_close(from);
    LeaveExclusive(to);
    return ok;
}

namespace {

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
        m_db = OpenCatalogOnlyDatabase(s, m_name);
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

// Whether another session works on the database. Any other program's refuses at once: a desk
// that stays connected goes on saving into the database that is then replaced. This process's
// own (a worker's connection that was just closed) stays listed until its server process has
// ended: a short wait covers it. The server's own workers come and go on their own.
bool OthersOn(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    SqlPrepare(q, QStringLiteral("SELECT count(*) FILTER (WHERE application_name IS DISTINCT "
                                 "FROM :OWN), count(*) FROM pg_stat_activity WHERE datname = "
                                 "current_database() AND pid <> pg_backend_pid() AND %1")
                      .arg(QLatin1String(ProgramSessionsFilter)));
    BindValue(q, QStringLiteral(":OWN"), OwnSessionName());
    for (int attempt = 0;; ++attempt) {
        SqlExec(q);
        if (!q.next())
            return false;
        const int others = q.value(0).toInt(), all = q.value(1).toInt();
        q.finish();
        if (others > 0)
            return true;
        if (all == 0)
            return false;
        if (attempt == 20)
            return true;
        QThread::msleep(100);
    }
}

// Whether a program works on the named database; asked from another one.
bool InUse(const QSqlDatabase &server, const QString &database) noexcept
{
    try {
        QSqlQuery q(server);
        SqlPrepare(q,
                   QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                  ":NAME AND %1")
                       .arg(QLatin1String(ProgramSessionsFilter)));
        BindValue(q, QStringLiteral(":NAME"), database);
        SqlExec(q);
        return q.next() && q.value(0).toInt() > 0;
    } catch (const std::exception &) {
        return false;
    }
}

// Why the restored database cannot take the place of the program's; empty when it can.
QString CheckRestored(const TDbSettings &settings, const QString &database, const QString &file)
{
    TDbSettings s = settings;
    s.DATABASE = database;
    const QString name
        = QStringLiteral("restorecheck_") + QUuid::createUuid().toString(QUuid::Id128);
    QString problem;
    try {
        const QSqlDatabase db = OpenDatabase(s, QString(), name);
        RequireTrustedSearchPath(db);
        problem = CheckContent(db, file);
    } catch (const std::exception &e) {
        problem = ExceptionText(e);
    }
    CloseDatabase(name);
    return problem;
}

const QString kRestoreRuns = QStringLiteral(
    "Die Datenbank wird gerade von einem anderen Arbeitsplatz wiederhergestellt. Es wurde nichts "
    "geändert.");

QString UnlockHint(const QString &database)
{
    return QStringLiteral("Mit \"gastrion-admin unlock\" wird die Datenbank \"%1\" wieder für "
                          "alle Arbeitsplätze geöffnet.")
        .arg(database);
}

// An object of a backup that pg_restore hands to its owner, as its script names it.
struct TBackupObject
{
    QString Kind;   // "TABLE" (views and sequences too), "FUNCTION", "SCHEMA" and so on
    QString Target; // the name as the script writes it, quoted where needed
    QString Schema; // unquoted; empty for a schema or an extension
    QString Name;   // unquoted, a function's without its arguments
    QString Owner;  // empty for an extension, which the login that restores it owns
};

// The identifiers of a name as the script writes it ("public.buch", "\"Groß Ü\".\"f\"(integer)"),
// unquoted, without a function's arguments.
QStringList ScriptNameParts(const QString &target)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (qsizetype i = 0; i < target.size(); ++i) {
        const QChar c = target.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < target.size() && target.at(i + 1) == u'"') {
                part += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                part += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'.') {
            parts << part;
            part.clear();
        } else if (c == u'(') {
            break;
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

// The objects of the backup whose owner pg_restore sets (its ALTER … OWNER TO statements; its
// list of contents writes an owner unquoted behind a name that may hold blanks), and the
// extensions it makes. sequenceTables: each sequence owned by a table's column, with that
// table. False with the reason in error and the tool's words in said.
bool BackupOwners(const TDbSettings &settings, const QString &file, QList<TBackupObject> &objects,
                  QHash<QString, QString> &sequenceTables, QString &error, QString &said)
{
    const TToolRun run = Tool(QStringLiteral("pg_restore"),
                              {QStringLiteral("--schema-only"), QStringLiteral("--file=-"),
                               QFileInfo(file).absoluteFilePath()},
                              settings, true);
    if (!run.Started || !run.Ok) {
        error = run.Started ? NotOurs(file) : NotStartedText(QStringLiteral("pg_restore"));
        said = run.Said;
        return false;
    }
    static const QRegularExpression ownerTo(
        QStringLiteral("^ALTER ((?:[A-Z]+ )+)(.+) OWNER TO (.+);$"));
    static const QRegularExpression ownedBy(QStringLiteral("^ALTER SEQUENCE (.+) OWNED BY (.+);$"));
    static const QRegularExpression extension(
        QStringLiteral("^CREATE EXTENSION (?:IF NOT EXISTS )?(\"(?:[^\"]|\"\")*\"|\\S+)"));
    for (const QByteArray &bytes : run.Output.split('\n')) {
        if (!bytes.startsWith("ALTER ") && !bytes.startsWith("CREATE EXTENSION "))
            continue;
        const QString line = QString::fromUtf8(bytes);
        if (const QRegularExpressionMatch m = ownerTo.match(line); m.hasMatch()) {
            TBackupObject o;
            o.Kind = m.captured(1).trimmed();
            o.Target = m.captured(2);
            const QStringList parts = ScriptNameParts(o.Target);
            o.Name = parts.last();
            if (parts.size() > 1)
                o.Schema = parts.first();
            // Written as an identifier: quoted where it is not a plain lower-case name.
            o.Owner = ScriptNameParts(m.captured(3)).first();
            objects << o;
        } else if (const QRegularExpressionMatch m = ownedBy.match(line); m.hasMatch()) {
            const QStringList column = ScriptNameParts(m.captured(2));
            if (column.size() >= 2)
                sequenceTables.insert(ScriptNameParts(m.captured(1)).join(u'.'),
                                      column.mid(0, column.size() - 1).join(u'.'));
        } else if (const QRegularExpressionMatch m = extension.match(line); m.hasMatch()) {
            TBackupObject o;
            o.Kind = QStringLiteral("EXTENSION");
            o.Target = m.captured(1);
            o.Name = ScriptNameParts(o.Target).first();
            objects << o;
        }
    }
    return true;
}

// Whether an object of the backup is the program's own: its tables and views with their
// sequences, its trigger functions, the citext extension and the schema holding them (the
// one of its table VERSION).
bool ProgramsObject(const TBackupObject &o, const QString &schema,
                    const QHash<QString, QString> &sequenceTables)
{
    const TSchema &own = BuiltInSchema();
    const auto isTableOrView
        = [&own](const QString &name) { return own.Table(name) || own.View(name); };
    if (o.Kind == u"EXTENSION")
        return o.Name == u"citext";
    if (schema.isEmpty())
        return false;
    if (o.Kind == u"SCHEMA")
        return o.Schema.isEmpty() && o.Name == schema;
    if (o.Schema != schema)
        return false;
    if (o.Kind == u"TABLE" || o.Kind == u"VIEW" || o.Kind == u"SEQUENCE") {
        if (o.Name == o.Name.toLower() && isTableOrView(o.Name))
            return true;
        const QString table = sequenceTables.value(schema + u'.' + o.Name);
        const QString tableName = table.section(u'.', -1);
        return table == schema + u'.' + tableName && tableName == tableName.toLower()
            && own.Table(tableName);
    }
    if (o.Kind == u"FUNCTION" && o.Target.endsWith(QStringLiteral("()"))) {
        for (const TTableDef &t : own.Tables())
            for (const TTriggerDef &tr : t.Triggers)
                if (tr.Name.compare(o.Name, Qt::CaseInsensitive) == 0)
                    return true;
    }
    return false;
}

// Whether the restore keeps the backup's owners (keepOwners) or makes the login the owner of
// every object (--no-owner). pg_restore sets an owner after each object's privileges, so no
// check beforehand tells whether a login that is no superuser may hand an object over: the
// owners are kept only by a superuser or where every one is the restored database's owner.
// Another's object is never taken over: a backup holding one is refused with error, naming
// them and the way, before anything is changed.
bool RestoreOwners(const TPgServer &server, const TDbSettings &settings, const QString &file,
                   const QString &current, bool &keepOwners, QString &error, QString &said)
{
    QList<TBackupObject> objects;
    QHash<QString, QString> sequenceTables;
    if (!BackupOwners(settings, file, objects, sequenceTables, error, said))
        return false;
    QSqlQuery q = SqlRun(server.Db(),
                         QStringLiteral("SELECT current_user, rolsuper FROM pg_roles "
                                        "WHERE rolname = current_user"));
    const QString login = q.next() ? q.value(0).toString() : settings.USERNAME;
    const bool superuser = q.value(1).toBool();
    q.finish();
    const QString owner = server.Owner(current).isEmpty() ? login : server.Owner(current);
    keepOwners = superuser
        || std::all_of(objects.cbegin(), objects.cend(), [&owner](const TBackupObject &o) {
                     return o.Owner.isEmpty() || o.Owner == owner;
                 });
    if (keepOwners)
        return true;
    QString schema;
    for (const TBackupObject &o : objects)
        if (o.Kind == u"TABLE" && o.Name == QString(tbl::VERSION::TABLE).toLower())
            schema = o.Schema;
    QStringList foreign;
    for (const TBackupObject &o : objects) {
        if (o.Owner == login || ProgramsObject(o, schema, sequenceTables))
            continue;
        foreign
            << (o.Owner.isEmpty()
                    ? QStringLiteral("%1 %2").arg(o.Kind, o.Target)
                    : QStringLiteral("%1 %2 (Eigentümer \"%3\")").arg(o.Kind, o.Target, o.Owner));
    }
    if (foreign.isEmpty())
        return true;
    error = QStringLiteral("Die Datensicherung \"%1\" enthält Objekte, die nicht zu diesem "
                           "Programm gehören: %2. Die Anmeldung \"%3\" kann sie ihren "
                           "Eigentümern nicht lassen (das kann nur ein Superuser, oder der "
                           "Eigentümer der Datenbank, wenn alle Objekte ihm gehören), und sie "
                           "nimmt sie ihnen nicht. Bitte lassen Sie die Datensicherung vom "
                           "Administrator des Datenbankservers wiederherstellen, angemeldet als "
                           "Superuser (USERNAME in gastrion.ini); dann behalten alle Objekte "
                           "ihre Eigentümer. Die Datenbank \"%4\" ist unverändert, es wurde "
                           "nichts geändert.")
                .arg(QDir::toNativeSeparators(file), foreign.join(QStringLiteral(", ")), login,
                     current);
    return false;
}

// Why pg_restore did not restore the backup, in German; the database stays as it was.
QString NotRestoredText(const QString &file, const QString &current)
{
    return QStringLiteral("Die Datensicherung \"%1\" konnte nicht wiederhergestellt werden; "
                          "\"pg_restore\" hat sie nicht eingespielt. Die Datenbank \"%2\" ist "
                          "unverändert, es wurde nichts geändert.")
        .arg(QDir::toNativeSeparators(file), current);
}

// Restores the backup into the database restored and puts it in the place of current, which
// takes the name previous; current is closed to new sessions. keepOwners: the objects keep the
// backup's owners, else they are the login's (RestoreOwners). made: restored was made here
// (and is this restore's to drop). False with the reason in error and the server's or the
// tool's own words in details: the names are as they were then.
bool RestoreAndSwap(const TPgServer &server, const QSqlDatabase &db, const TDbSettings &settings,
                    const QString &file, const QString &current, const QString &restored,
                    const QString &previous, bool keepOwners, bool &made, bool &disconnected,
                    QString &error, QString &details)
{
    // Counted only now: a session that came in after the count and left before the names
    // change would have stored its work in the database that is replaced.
    if (OthersOn(db)) {
        error = kInUse;
        return false;
    }
    // The backup goes into a database of its own, which belongs to the login the hotel's does:
    // the program's start, upgrade and zeitzone under that login keep their rights. The
    // program's stays as it is until the restored one has passed the checks.
    const QString owner = server.Owner(current);
    try {
        const QString create = QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING "
                                              "'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'");
        if (owner.isEmpty())
            server.Run(create, restored);
        else
            server.Run(create + QStringLiteral(" OWNER %2"), restored, owner);
    } catch (const EDatabaseError &e) {
        if (!e.MissingRight())
            throw;
        throw EDatabaseError::Explained(NoCreateDbText(settings, true), e.Message());
    }
    made = true;
    // Marked at once as this hotel's: only so marked databases are taken for a restore's
    // leftovers. A process killed before leaves it unmarked, and it stays then.
    server.SetComment(restored, LeftoverMark(current, false));
    QStringList args = PgConnectionArgs(settings);
    args << QStringLiteral("--exit-on-error") << QStringLiteral("--single-transaction");
    if (!keepOwners)
        args << QStringLiteral("--no-owner");
    args << QStringLiteral("--dbname") << DbnameArg(restored) << QFileInfo(file).absoluteFilePath();
    const TToolRun run = Tool(QStringLiteral("pg_restore"), args, settings);
    if (!run.Started) {
        error = NotStartedText(QStringLiteral("pg_restore"));
        return false;
    }
    if (!run.Ok) {
        if (IsTlsRefusal(run.Said)) {
            error = TlsRefusedText(settings, run.Said);
        } else {
            error = NotRestoredText(file, current);
            details = run.Said;
        }
        return false;
    }
    if (const QString problem = CheckRestored(settings, restored, file); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    // A database's own settings stay with it: the hotel's zone goes over to the restored one,
    // read and recorded under the lock of every change of the zone.
    Kasse::UnterZonenSperre(db, [&] {
        if (const QString zone = HotelZone::Recorded(db); !zone.isEmpty())
            HotelZone::Record(server.Db(), zone, restored);
    });
    // Both names change in one transaction: the server refuses to rename a database
    // another session works on, and a process killed meanwhile leaves the old one in place.
    // The marks change with them: the replaced database is this hotel's leftover, the
    // restored one is the hotel's database.
    DisconnectDatabase(db.connectionName());
    disconnected = true;
    try {
        SqlRun(server.Db(), QStringLiteral("BEGIN"));
        server.Run(QStringLiteral("ALTER DATABASE %1 RENAME TO %2"), current, previous);
        server.Run(QStringLiteral("ALTER DATABASE %1 RENAME TO %2"), restored, current);
        server.SetComment(previous, LeftoverMark(current, true));
        server.SetComment(current, QString());
        SqlRun(server.Db(), QStringLiteral("COMMIT"));
        return true;
    } catch (const EDatabaseError &e) {
        try {
            SqlRun(server.Db(), QStringLiteral("ROLLBACK"));
        } catch (const std::exception &) {
        }
        error = InUse(server.Db(), current)
            ? kInUse
            : QStringLiteral("Die Datenbank kann nicht ersetzt werden: ") + ExceptionText(e);
        return false;
    }
}

// The replaced database, under the name previous, written to the safety copy and dropped;
// when its copy fails it stays, and the copy's problem says where.
void SaveReplaced(const TPgServer &server, const TDbSettings &settings, const QString &previous,
                  TSafetyCopy *safety)
{
    if (!safety) {
        server.Drop(previous);
        return;
    }
    QString error;
    try {
        server.AllowConnections(previous, true);
        TDbSettings s = settings;
        s.DATABASE = previous;
        if (Backup(server.Db(), s, safety->File, error)) {
            server.Drop(previous);
            return;
        }
    } catch (const std::exception &e) {
        error = ExceptionText(e);
    }
    safety->Problem = QStringLiteral("Die vorige Datenbank konnte nicht in \"%1\" gesichert "
                                     "werden (%2). Sie bleibt auf dem Server \"%3\" als "
                                     "Datenbank \"%4\" erhalten.")
                          .arg(QDir::toNativeSeparators(safety->File), error,
                               settings.SERVER.trimmed(), previous);
}

// The longest name of a database the program restores: its restore's databases beside it take
// 13 bytes more.
constexpr qsizetype kMaxRestoredNameBytes = 50;

} // namespace

bool RestorePostgres(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
                     QString &error, TSafetyCopy *safety, QString *details)
{
    // The server's or pg_restore's own words behind error.
    QString said;
    if (details)
        details->clear();
    QString current;
    // The server's own databases are not replaced: the maintenance database holds other
    // programs' objects, and a template would be the server's no longer.
    QString own;
    try {
        QSqlQuery q = SqlRun(db, QStringLiteral("SELECT current_database()"));
        current = q.next() ? q.value(0).toString() : QString();
        bool isTemplate = false;
        own = DbBuilder::ServersOwnDatabaseNote(db, isTemplate);
    } catch (const std::exception &e) {
        error = ExceptionText(e);
        return false;
    }
    if (!own.isEmpty()) {
        error = own + QStringLiteral(" Es wurde nichts geändert.");
        return false;
    }
    // The names made from it ("_neu_" or "_alt_" and 8 characters behind) must stay within the
    // server's 63 bytes, which would cut them short otherwise.
    if (const qsizetype bytes = current.toUtf8().size(); bytes > kMaxRestoredNameBytes) {
        error = QStringLiteral("Die Datenbank \"%1\" kann nicht aus dem Programm "
                               "wiederhergestellt werden: Ihr Name ist mit %2 Bytes (in UTF-8) "
                               "länger als %3 Bytes, und die Wiederherstellung braucht neben ihm "
                               "Datenbanken namens \"%1_neu_…\" und \"%1_alt_…\", die der "
                               "Datenbankserver auf 63 Bytes kürzen würde. Geben Sie der "
                               "Datenbank einen kürzeren Namen (ALTER DATABASE %4 RENAME TO "
                               "…, dann DATABASE in gastrion.ini auf jedem Arbeitsplatz) und "
                               "stellen Sie die Datensicherung danach wieder her. Es wurde nichts "
                               "geändert.")
                    .arg(current, QString::number(bytes), QString::number(kMaxRestoredNameBytes),
                         QuoteServerName(current));
        return false;
    }
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString restored = current + QStringLiteral("_neu_") + suffix;
    const QString previous = current + QStringLiteral("_alt_") + suffix;
    bool disconnected = false;
    bool ok = false;
    try {
        const TPgServer server(settings);
        if (!server.MarkRestore(current)) {
            error = kRestoreRuns;
            return false;
        }
        // Whose the restored objects are is settled before anything changes.
        bool keepOwners = false;
        if (!RestoreOwners(server, settings, file, current, keepOwners, error, said)) {
            if (details)
                *details = said;
            return false;
        }
        // From here no new session reaches the database, until it is replaced or the
        // restore given up. Only its owner closes it.
        try {
            server.AllowConnections(current, false);
        } catch (const EDatabaseError &e) {
            if (!e.MissingRight())
                throw;
            TDbSettings named = settings;
            named.DATABASE = current;
            throw EDatabaseError::Explained(NotOwnerText(named, TOwnerNeed::Restore), e.Message());
        }
        bool made = false;
        try {
            ok = RestoreAndSwap(server, db, settings, file, current, restored, previous, keepOwners,
                                made, disconnected, error, said);
        } catch (const std::exception &e) {
            error = ExceptionText(e);
            said = ExceptionDetails(e);
        }
        if (ok) {
            SaveReplaced(server, settings, previous, safety);
        } else {
            // Only its own: a database of that name made by another is left as it is.
            if (made)
                server.Drop(restored);
            try {
                server.AllowConnections(current, true);
            } catch (const std::exception &e) {
                error += u' ' + UnlockHint(current) + u' ' + ExceptionText(e);
            }
        }
    } catch (const std::exception &e) {
        error = (error.isEmpty() ? QString() : error + u' ') + ExceptionText(e);
        if (said.isEmpty())
            said = ExceptionDetails(e);
    }
    if (details)
        *details = said;
    if (disconnected) {
        try {
            SetInteractiveWaits(OpenDatabase(settings, QString(), db.connectionName()));
        } catch (const std::exception &e) {
            error = (ok ? QString() : error + u' ') + ExceptionText(e);
            return false;
        }
    }
    return ok;
}

namespace {

QRegularExpression LeftoverPattern(const QString &database)
{
    return QRegularExpression(u'^' + QRegularExpression::escape(database)
                              + QStringLiteral("_(neu|alt)_[0-9a-f]{8}$"));
}

// A leftover's session: names found in pg_catalog alone and row-level policies refused, so
// that no view, function, operator or policy of the database runs (PostgreSQL's advice for
// sessions in a database whose objects others may have made).
QSqlDatabase OpenLeftover(const TDbSettings &settings, const QString &name, const QString &conn)
{
    TDbSettings s = settings;
    s.DATABASE = name;
    return OpenCatalogOnlyDatabase(s, conn);
}

// The schema of a leftover that holds the program's tables, found by its table VERSION:
// the login's own, then "public", as the server's default search path takes them. Empty
// where none holds it.
QString LeftoverSchema(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    SqlPrepare(q,
               QStringLiteral("SELECT n.nspname FROM pg_namespace n WHERE EXISTS (SELECT 1 "
                              "FROM pg_class c WHERE c.relnamespace = n.oid AND c.relname = "
                              ":TABLE) ORDER BY n.nspname = session_user DESC, n.nspname = "
                              "'public' DESC, n.nspname LIMIT 1"));
    BindValue(q, QStringLiteral(":TABLE"), QString(tbl::VERSION::TABLE).toLower());
    SqlExec(q);
    return q.next() ? q.value(0).toString() : QString();
}

// Whether a leftover holds a relation beyond the server's own catalogues.
bool HoldsRelations(const QSqlDatabase &db)
{
    return SqlRun(db,
                  QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                 "c.relnamespace WHERE n.nspname NOT IN ('pg_catalog', "
                                 "'information_schema', 'pg_toast') LIMIT 1"))
        .next();
}

// What a leftover holds, read on a connection of its own. Only tables are read (a view or
// a function of the same name is not run), each named with its schema.
QString LeftoverContent(const TDbSettings &settings, const QString &name)
{
    const QString conn = QStringLiteral("leftover_") + QUuid::createUuid().toString(QUuid::Id128);
    QString content;
    try {
        const QSqlDatabase db = OpenLeftover(settings, name, conn);
        const QString schema = LeftoverSchema(db);
        if (schema.isEmpty()) {
            content = HoldsRelations(db)
                ? QStringLiteral("nicht lesbar: sie enthält keine Tabelle \"%1\" dieses Programms")
                      .arg(QString(tbl::VERSION::TABLE).toLower())
                : QStringLiteral("leer");
        } else {
            QSqlQuery isTable(db);
            SqlPrepare(isTable,
                       QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON "
                                      "n.oid = c.relnamespace WHERE n.nspname = :SCHEMA "
                                      "AND c.relname = :TABLE AND c.relkind = 'r'"));
            BindValue(isTable, QStringLiteral(":SCHEMA"), schema);
            // One table's value; its children (inheritance) are not read.
            const auto value = [&](const QString &table, const QString &sql) {
                BindValue(isTable, QStringLiteral(":TABLE"), table.toLower());
                SqlExec(isTable);
                if (!isTable.next())
                    throw EDatabaseError(
                        QStringLiteral("\"%1\" ist im Schema \"%2\" keine Tabelle; gelesen werden "
                                       "nur Tabellen, keine Sichten oder Funktionen")
                            .arg(table.toLower(), schema));
                isTable.finish();
                QSqlQuery q = SqlRun(
                    db, sql.arg(QStringLiteral("ONLY ") + QuoteServerName(schema) + u'.' + table));
                return q.next() ? q.value(0).toString() : QString();
            };
            const QString hotel
                = value(tbl::MANDANT::TABLE,
                        QStringLiteral("SELECT %2 FROM %1 WHERE %3 = 1")
                            .arg(QStringLiteral("%1"), tbl::MANDANT::M_NAME1, tbl::MANDANT::M_NR));
            const QString version
                = value(tbl::VERSION::TABLE,
                        QStringLiteral("SELECT max(%2) FROM %1")
                            .arg(QStringLiteral("%1"), QuoteIdent(db, tbl::VERSION::Version)));
            const QString bookings
                = value(tbl::BUCH::TABLE, QStringLiteral("SELECT count(*) FROM %1"));
            const QString invoices
                = value(tbl::RECHNUNG::TABLE, QStringLiteral("SELECT count(*) FROM %1"));
            content = QStringLiteral("Hotel \"%1\", Schemaversion %2, %3 Buchungen, %4 Rechnungen")
                          .arg(hotel, version, bookings, invoices);
        }
    } catch (const std::exception &e) {
        content = QStringLiteral("nicht lesbar: ") + ExceptionText(e);
    }
    CloseDatabase(conn);
    return content;
}

// What is said of a database that carries the mark of a leftover of the hotel's database but
// belongs to another login than that database: any login that may make databases can give it
// that name and mark.
QString ForeignLeftoverText(const QString &name, const QString &database, const QString &owner,
                            const QString &hotelOwner)
{
    return QStringLiteral("Die Datenbank \"%1\" trägt die Kennzeichnung einer Wiederherstellung "
                          "der Datenbank \"%2\", gehört aber \"%3\", nicht \"%4\", dem "
                          "Eigentümer der Datenbank \"%2\", dem eine Wiederherstellung ihre "
                          "Datenbanken gibt; womöglich die Datenbank eines anderen Hotels oder "
                          "Programms. Sie wird weder geöffnet noch entfernt.")
        .arg(name, database, owner, hotelOwner);
}

// What is said of a "_neu_" database of the hotel's owner without a mark: a restore cut off
// between making it and marking it leaves it so, empty.
QString UnmarkedNewText(const QString &name)
{
    return UnmarkedLeftoverText(name)
        + QStringLiteral(" Ist sie leer, wie eine vor ihrer Kennzeichnung abgebrochene "
                         "Wiederherstellung sie zurücklässt, entfernt \"gastrion-admin drop %1\" "
                         "sie.")
              .arg(name);
}

// How the server holds a database named like a leftover of the hotel's database.
struct TLeftoverState
{
    bool Exists = false;
    bool AllowsConnections = false;
    QString Comment;
    QString Owner;
    QString HotelOwner;
    bool HotelOwners = false; // the owner of the hotel's database owns it
    bool MayConnect = false; // the login may connect to it
};

TLeftoverState LeftoverState(const QSqlDatabase &server, const QString &database,
                             const QString &name)
{
    QSqlQuery q(server);
    SqlPrepare(q,
               QStringLiteral("SELECT d.datallowconn, shobj_description(d.oid, 'pg_database'), "
                              "pg_get_userbyid(d.datdba), pg_get_userbyid(h.datdba), "
                              "d.datdba = h.datdba, has_database_privilege(d.oid, 'CONNECT') "
                              "FROM pg_database d LEFT JOIN pg_database h "
                              "ON h.datname = :HOTEL WHERE d.datname = :NAME"));
    BindValue(q, QStringLiteral(":HOTEL"), database);
    BindValue(q, QStringLiteral(":NAME"), name);
    SqlExec(q);
    TLeftoverState state;
    if (!q.next())
        return state;
    state.Exists = true;
    state.AllowsConnections = q.value(0).toBool();
    state.Comment = q.value(1).toString();
    state.Owner = q.value(2).toString();
    state.HotelOwner = q.value(3).toString();
    state.HotelOwners = q.value(4).toBool();
    state.MayConnect = q.value(5).toBool();
    return state;
}

} // namespace

QString LeftoverMark(const QString &database, bool replaced)
{
    return QStringLiteral("Gastrion: %1 einer Wiederherstellung der Datenbank \"%2\"")
        .arg(replaced ? QStringLiteral("_alt_") : QStringLiteral("_neu_"), database);
}

QString TemplateLeftoverText(const QString &name)
{
    return QStringLiteral("Die Datenbank \"%1\" ist als Vorlage des Datenbankservers "
                          "gekennzeichnet, und eine Vorlage entfernt der Server nicht. Ihr "
                          "Eigentümer hebt die Kennzeichnung auf mit ALTER DATABASE %2 "
                          "IS_TEMPLATE false; danach entfernt \"gastrion-admin drop %1\" sie.")
        .arg(name, QuoteServerName(name));
}

QString UnmarkedLeftoverText(const QString &name)
{
    return QStringLiteral("Die Datenbank \"%1\", benannt wie eine übrig gebliebene Datenbank "
                          "einer Wiederherstellung, trägt keine Kennzeichnung einer "
                          "Wiederherstellung; womöglich die Datenbank eines anderen Hotels.")
        .arg(name);
}

QList<TLeftover> Leftovers(const TDbSettings &settings, bool &restoreRuns)
{
    const QString database = settings.DATABASE.trimmed();
    const QRegularExpression pattern = LeftoverPattern(database);
    const TPgServer server(settings);
    QList<TLeftover> found;
    QList<bool> open;
    {
        QSqlQuery q(server.Db());
        SqlPrepare(q,
                   QStringLiteral("SELECT datname FROM pg_database WHERE starts_with(datname, "
                                  ":PREFIX) ORDER BY datname"));
        BindValue(q, QStringLiteral(":PREFIX"), database + u'_');
        SqlExec(q);
        while (q.next()) {
            const QString name = q.value(0).toString();
            if (!pattern.match(name).hasMatch())
                continue;
            TLeftover l;
            l.Name = name;
            l.Replaced = name.mid(database.size(), 5) == u"_alt_";
            found.append(l);
        }
    }
    for (TLeftover &l : found) {
        const TLeftoverState state = LeftoverState(server.Db(), database, l.Name);
        // Only the owner of the hotel's database owns what its restores make: a mark alone
        // may be any login's.
        l.Marked = state.HotelOwners && state.Comment == LeftoverMark(database, l.Replaced);
        open.append(state.AllowsConnections && state.MayConnect);
        if (l.Marked) {
            // Another's database is neither measured nor opened.
            if (state.MayConnect)
                l.Size = server.DatabaseText(
                    QStringLiteral("pg_size_pretty(pg_database_size(oid))"), l.Name);
        } else if (state.Comment == LeftoverMark(database, l.Replaced)) {
            l.Apart = ForeignLeftoverText(l.Name, database, state.Owner, state.HotelOwner);
        } else if (state.Comment.isEmpty() && !l.Replaced && state.HotelOwners) {
            l.Apart = UnmarkedNewText(l.Name);
        } else {
            l.Apart = UnmarkedLeftoverText(l.Name);
        }
    }
    // A session on the databases of a restore at work would keep it from renaming or dropping
    // them: they are read only while none works.
    restoreRuns = !found.isEmpty() && !server.MarkRestore(database);
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (!found[i].Marked)
            continue;
        // A session on a template would keep every CREATE DATABASE from copying it.
        found[i].Template = DbBuilder::MarkedAsTemplate(server.Db(), found[i].Name).value_or(false);
        if (found[i].Template && !restoreRuns) {
            found[i].Content = QStringLiteral("nicht geöffnet");
            continue;
        }
        found[i].Content = restoreRuns ? QStringLiteral("nicht geöffnet, solange eine "
                                                        "Wiederherstellung läuft")
            : open[i] ? LeftoverContent(settings, found[i].Name)
                      : QStringLiteral("nimmt keine Verbindungen an; nicht geöffnet");
    }
    if (!found.isEmpty() && !restoreRuns)
        server.UnmarkRestore(database);
    return found;
}

bool DropLeftover(const TDbSettings &settings, const QString &name, const QString &backupDir,
                  QString &text)
{
    const QString database = settings.DATABASE.trimmed();
    if (!LeftoverPattern(database).match(name).hasMatch()) {
        text = QStringLiteral("\"%1\" ist keine übrig gebliebene Datenbank einer "
                              "Wiederherstellung; entfernt werden nur Datenbanken namens "
                              "\"%2_neu_…\" oder \"%2_alt_…\", wie \"gastrion-admin check\" sie "
                              "nennt. Es wurde nichts geändert.")
                   .arg(name, database);
        return false;
    }
    const bool replaced = name.mid(database.size(), 5) == u"_alt_";
    const QString unchanged = QStringLiteral(" Es wurde nichts geändert.");
    try {
        const TPgServer server(settings);
        if (!server.AllowsConnections(name)) {
            text = QStringLiteral("Die Datenbank \"%1\" gibt es auf dem Server \"%2\" nicht.")
                       .arg(name, settings.SERVER.trimmed());
            return false;
        }
        // The server drops no template; it is not even opened for its backup.
        if (DbBuilder::MarkedAsTemplate(server.Db(), name).value_or(false)) {
            text = TemplateLeftoverText(name) + QStringLiteral(" Es wurde nichts geändert.");
            return false;
        }
        // Held until the server connection closes: no restore begins meanwhile, and none
        // changes the marks.
        if (!server.MarkRestore(database)) {
            text = kRestoreRuns;
            return false;
        }
        // The name alone may be another's database (a date has eight hex digits), and so may
        // the mark: only what the owner of the hotel's database owns and a restore of it
        // marked as its own goes, and a "_neu_" of that owner left before its mark, empty.
        const TLeftoverState state = LeftoverState(server.Db(), database, name);
        const bool marked = state.Comment == LeftoverMark(database, replaced);
        if (marked && !state.HotelOwners) {
            text = ForeignLeftoverText(name, database, state.Owner, state.HotelOwner) + unchanged;
            return false;
        }
        if (!marked) {
            bool empty = false;
            if (state.Comment.isEmpty() && !replaced && state.HotelOwners
                && state.AllowsConnections) {
                const QString conn
                    = QStringLiteral("leftover_") + QUuid::createUuid().toString(QUuid::Id128);
                try {
                    empty = !HoldsRelations(OpenLeftover(settings, name, conn));
                } catch (const std::exception &) {
                    // not read: it stays
                }
                CloseDatabase(conn);
            }
            if (!empty) {
                text = UnmarkedLeftoverText(name) + unchanged;
                return false;
            }
        }
        QString file;
        if (replaced) {
            // It may be the only copy of what a restore replaced: it goes only into a file first.
            if (!state.AllowsConnections)
                server.AllowConnections(name, true);
            file = QDir(backupDir).filePath(
                QStringLiteral("%1_%2.backup")
                    .arg(name, QDateTime::currentDateTime().toString(
                                   QStringLiteral("yyyyMMdd_HHmmss"))));
            TDbSettings s = settings;
            s.DATABASE = name;
            QString error;
            if (!Backup(server.Db(), s, file, error)) {
                text = QStringLiteral("Die Datenbank \"%1\" konnte nicht in \"%2\" gesichert "
                                      "werden (%3). Sie wurde nicht entfernt.")
                           .arg(name, QDir::toNativeSeparators(file), error);
                return false;
            }
        }
        server.Run(QStringLiteral("DROP DATABASE %1"), name);
        text = replaced ? QStringLiteral("Die Datenbank \"%1\" ist in \"%2\" gesichert und "
                                         "entfernt.")
                              .arg(name, QDir::toNativeSeparators(file))
                        : QStringLiteral("Die Datenbank \"%1\" ist entfernt.").arg(name);
        return true;
    } catch (const std::exception &e) {
        text = QStringLiteral("Die Datenbank \"%1\" wurde nicht entfernt: ").arg(name)
            + ExceptionText(e);
        return false;
    }
}

namespace {

// What a desk is told while a restore works on its database.
QString RestoreRunsText(const QString &database)
{
    return QStringLiteral("Die Datenbank \"%1\" wird gerade aus einer Datensicherung "
                          "wiederhergestellt und nimmt bis dahin keine Verbindungen an. Bitte "
                          "versuchen Sie es nach der Wiederherstellung erneut.")
        .arg(database);
}

// OpenFailureText; again (where given) is set where the database is under its name and open
// and no restore works on it: a restore renamed it while the session began, and an opening
// once more finds the database now under the name. The text is then the one to say where that
// fails too.
QString ExplainOpenFailure(const TDbSettings &settings, const std::exception &e, QString &details,
                           bool *again)
{
    // Settings no connection takes: the server was never asked, and a probe would be refused
    // alike.
    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty()) {
        details.clear();
        return problem;
    }
    details = ExceptionDetails(e);
    // Says libpq's words itself; a probe of the server would fail the same way.
    if (auto *db = dynamic_cast<const EDatabaseError *>(&e); db && db->TlsRefusal())
        return db->Message();
    const QString generic = QStringLiteral("Fehler beim Öffnen der Datenbank: ") + ExceptionText(e);
    if (settings.IsEmbedded())
        return generic;
    // The German sentence takes the place of the server's words, which become the details.
    if (details.isEmpty())
        details = ExceptionText(e);
    const QString database = settings.DATABASE.trimmed();
    std::optional<bool> allows;
    bool restoreRuns = false;
    try {
        const TPgServer server(settings);
        allows = server.AllowsConnections(database);
        restoreRuns = allows.value_or(false) && !server.MarkRestore(database);
    } catch (const std::exception &) {
        return ServerUnreachableText(settings);
    }
    if (!allows)
        return MissingDatabaseText(settings);
    if (!*allows) {
        if (const QString closed = ClosedDatabaseText(settings); !closed.isEmpty())
            return closed;
    } else if (restoreRuns) {
        // Open again under its name while the restore ends: what failed was its renaming.
        return RestoreRunsText(database);
    } else if (again) {
        *again = true;
    }
    details = ExceptionDetails(e);
    return generic;
}

} // namespace

QString ClosedDatabaseText(const TDbSettings &settings)
{
    if (settings.IsEmbedded())
        return QString();
    const QString database = settings.DATABASE.trimmed();
    try {
        const TPgServer server(settings);
        if (server.AllowsConnections(database).value_or(true))
            return QString();
        if (!server.MarkRestore(database))
            return RestoreRunsText(database);
        // Closed and no restore at work: a cancelled restore leaves it so, but so does an
        // administrator's ALTER DATABASE; which of them, the server does not record.
        return QStringLiteral("Die Datenbank \"%1\" ist für Verbindungen geschlossen. Eine "
                              "abgebrochene Wiederherstellung lässt sie so zurück; dann wird sie "
                              "mit \"gastrion-admin unlock\" wieder für alle Arbeitsplätze "
                              "geöffnet. Hat ein Administrator sie geschlossen, fragen Sie ihn "
                              "bitte zuerst.")
            .arg(database);
    } catch (const std::exception &) {
        return QString();
    }
}

QString OpenFailureText(const TDbSettings &settings, const std::exception &e, QString &details)
{
    return ExplainOpenFailure(settings, e, details, nullptr);
}

void OpenBesideRestore(const TDbSettings &settings, const std::function<void()> &open)
{
    for (bool first = true;; first = false) {
        try {
            open();
            return;
        } catch (const std::exception &e) {
            // The server's words follow the server's language: what the failure was is read
            // from the server's catalogue, not from them.
            bool again = false;
            QString details;
            const QString text = ExplainOpenFailure(settings, e, details, first ? &again : nullptr);
            if (!again)
                throw EDatabaseError::Explained(text, details);
        }
    }
}

namespace {

// Whether the server takes the login on the named database (a probe, closed at once).
bool TakesLogin(const TDbSettings &settings, const QString &database)
{
    TDbSettings s = settings;
    s.DATABASE = database;
    const QString conn = QStringLiteral("probe_") + QUuid::createUuid().toString(QUuid::Id128);
    bool taken = true;
    try {
        OpenCatalogOnlyDatabase(s, conn);
    } catch (const std::exception &) {
        taken = false;
    }
    CloseDatabase(conn);
    return taken;
}

// Why unlock leaves a closed template closed, and what to do.
QString ClosedTemplateText(const QString &database)
{
    const QString text = DbBuilder::ServersOwnDatabaseText(database, true)
        + QStringLiteral(" Sie ist für Verbindungen geschlossen, und \"gastrion-admin unlock\" "
                         "öffnet keine Vorlage. ");
    const QString nothing = QStringLiteral(" Es wurde nichts geändert.");
    if (database == u"template0")
        return text
            + QStringLiteral("Bitte tragen Sie in gastrion.ini unter DATABASE den Namen der "
                             "Datenbank des Hotels ein.")
            + nothing;
    return text
        + QStringLiteral("Liegt das Hotel in ihr, hebt ihr Eigentümer zuerst ihre Kennzeichnung "
                         "als Vorlage auf: ALTER DATABASE %1 IS_TEMPLATE false;")
              .arg(QuoteServerName(database))
        + nothing;
}

QString OpenedText(const QString &database)
{
    return QStringLiteral("Die Datenbank \"%1\" ist für alle Arbeitsplätze geöffnet.")
        .arg(database);
}

} // namespace

bool OpenClosedDatabase(const TDbSettings &settings, QString &text, QString &details)
{
    const QString database = settings.DATABASE.trimmed();
    details.clear();
    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty()) {
        text = problem;
        return false;
    }
    std::optional<TPgServer> server;
    try {
        server.emplace(settings);
    } catch (const std::exception &e) {
        // What TLS refused is said with libpq's words, as the other commands say it: every
        // database of the server would be refused alike.
        if (auto *db = dynamic_cast<const EDatabaseError *>(&e); db && db->TlsRefusal()) {
            text = db->Message();
            details = ExceptionDetails(e);
            return false;
        }
        // The server's words go behind the sentence; which one is told by what else the
        // server takes: the database itself (then it is open), or a database every login may
        // reach (then only "postgres" refuses the login).
        details = ExceptionDetails(e).isEmpty() ? ExceptionText(e) : ExceptionDetails(e);
        if (TakesLogin(settings, settings.DATABASE.trimmed())) {
            text = OpenedText(database);
            details.clear();
            return true;
        }
        text = TakesLogin(settings, QStringLiteral("template1")) ? NoMaintenanceDbText(settings)
                                                                 : ServerUnreachableText(settings);
        return false;
    }
    try {
        const std::optional<bool> allows = server->AllowsConnections(database);
        if (!allows) {
            text = MissingDatabaseText(settings);
            return false;
        }
        if (*allows) {
            text = OpenedText(database);
            return true;
        }
        // A closed template stays closed: nothing new databases take is to be written. A hotel
        // in template1, as older builds made it, is opened as any other.
        if (database != u"template1"
            && DbBuilder::MarkedAsTemplate(server->Db(), database).value_or(false)) {
            text = ClosedTemplateText(database);
            return false;
        }
        // Held until the server connection closes: no restore begins meanwhile.
        if (!server->MarkRestore(database)) {
            text = QStringLiteral("Die Datenbank \"%1\" wird gerade wiederhergestellt; sie "
                                  "wird danach wieder geöffnet.")
                       .arg(database);
            return false;
        }
        try {
            server->AllowConnections(database, true);
        } catch (const EDatabaseError &e) {
            if (!e.MissingRight())
                throw;
            details = e.Message();
            QString owner;
            try {
                owner = server->Owner(database);
            } catch (const std::exception &) {
                // the sentence then names the handing over alone
            }
            text = NotOwnerText(settings, TOwnerNeed::Unlock, owner);
            return false;
        }
        text = QStringLiteral("Die Datenbank \"%1\" ist wieder für alle Arbeitsplätze geöffnet.")
                   .arg(database);
        return true;
    } catch (const std::exception &e) {
        text = ExceptionText(e);
        details = ExceptionDetails(e);
        return false;
    }
}

bool RestoreDatabase(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
                     QString &error, TSafetyCopy *safety, QString *details)
{
    DDBasic->ForgetConnectionState();
    if (details)
        details->clear();
    const bool ok = DbKindOf(db) == TDbKind::Sqlite
        ? RestoreEmbedded(db, file, error, safety)
        : RestorePostgres(db, settings, file, error, safety, details);
    DDBasic->ForgetConnectionState();
    if (ok)
        DDBasic->RepairAutoIncValues();
    return ok;
}

bool MayRestore(const QString &userId)
{
    return userId.compare(QStringLiteral("ADMIN"), Qt::CaseInsensitive) == 0;
}

} // namespace DbBackup
