#include "masterdata/dbbackuppgrestore.h"

#include "billing/zeitzonekorrektur.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/searchpathtrust.h"
#include "foundation/db/serverrights.h"
#include "foundation/settings/configstatus.h"
#include "masterdata/dbbackup.h"
#include "masterdata/dbbackupowners.h"
#include "masterdata/dbbackuptools.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace DbBackup {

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

namespace {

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
        RequireTrustedSearchPath(db, file);
        problem = CheckContent(db, file);
    } catch (const std::exception &e) {
        problem = ExceptionText(e);
    }
    CloseDatabase(name);
    return problem;
}

QString UnlockHint(const QString &database)
{
    return QStringLiteral("Mit \"gastrion-admin unlock\" wird die Datenbank \"%1\" wieder für "
                          "alle Arbeitsplätze geöffnet.")
        .arg(database);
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

} // namespace DbBackup
