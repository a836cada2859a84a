/*
 * Runs PostgreSQL's command line tools as child processes and judges whether a restored database
 * can serve as the program's own. Tool starts a program and reports the outcome as a TToolRun;
 * RunTool turns that into a German message, while RestorePostgres's code reads the TToolRun
 * itself. Host, port and login travel as arguments, password and TLS settings through the
 * environment, so PgConnectionArgs and Tool must be given the same settings. CheckContent needs no
 * tool, only an open connection.
 */
#include "masterdata/dbbackuptools.h"

#include "db/tables/DD.h"
#include "db/tables/MANDANT.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/serverrights.h"
#include "foundation/db/versioncheck.h"
#include "foundation/settings/configstatus.h"

#include <QProcess>
#include <QSqlQuery>

namespace DbBackup {

// The text promises that nothing was changed, so it fits only before a restore has begun its work
// or after its renaming was rolled back.
const QString kInUse = QStringLiteral(
    "Die Datenbank wird von einem anderen Programm oder Arbeitsplatz benutzt. Bitte beenden Sie "
    "alle Programme, die mit ihr arbeiten, und versuchen Sie es erneut. Es wurde nichts geändert.");

namespace {

QProcessEnvironment PgEnvironment(const TDbSettings &settings)
{
    // The tool inherits the program's environment; each insert replaces a variable of the same
    // name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches the tool through its environment, never its arguments.
    env.insert(QStringLiteral("PGPASSWORD"), settings.PASSWORD);
    // In seconds. Tool waits for the process without a limit, so this bounds the time lost on a
    // server that does not answer.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    // The TLS settings as the program's own connection takes them; unset, libpq's defaults.
    if (!settings.sslmode.trimmed().isEmpty())
        env.insert(QStringLiteral("PGSSLMODE"), settings.sslmode.trimmed());
    if (!settings.sslrootcert.trimmed().isEmpty())
        env.insert(QStringLiteral("PGSSLROOTCERT"), settings.sslrootcert.trimmed());
    return env;
}

} // namespace

QStringList PgConnectionArgs(const TDbSettings &settings)
{
    QStringList args;
    const TServerAddress address = ServerAddress(settings);
    args << QStringLiteral("--host") << address.host;
    // Without a port in the settings the choice is left to libpq.
    if (address.portGiven)
        args << QStringLiteral("--port") << address.port;
    if (!settings.USERNAME.isEmpty())
        args << QStringLiteral("--username") << settings.USERNAME;
    // A password prompt would wait for an input nobody gives; this way the tool fails instead.
    args << QStringLiteral("--no-password");
    return args;
}

QString DbnameArg(const QString &database)
{
    return QStringLiteral("dbname=") + ConninfoValue(database);
}

// Blocks the calling thread until the tool ends. A program that cannot be started leaves every
// field at its default. Said is filled on failure alone, so warnings of a successful run are
// dropped.
TToolRun Tool(const QString &program, const QStringList &args, const TDbSettings &settings,
              bool keepOutput)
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
    // The exit code means something only after a normal exit; a crashed tool counts as failed
    // whatever its code.
    run.Ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!run.Ok)
        run.Said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return run;
}

QString NotStartedText(const QString &program)
{
    return QStringLiteral("Das Programm \"%1\" kann nicht gestartet werden.").arg(program);
}

// For callers that need no more than success or a message; error stays untouched on success.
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

QString MaintenanceClosedText(const QString &maintenance)
{
    // The name appears twice: plain for reading, and quoted so that the ALTER DATABASE statement
    // can be copied as it stands.
    return QStringLiteral("Die Datenbank \"%1\" des Datenbankservers ist für Verbindungen "
                          "geschlossen. Über sie legt das Programm Datenbanken an, benennt sie "
                          "um, entfernt sie und öffnet sie nach einer abgebrochenen "
                          "Wiederherstellung wieder; keine Wiederherstellung schließt sie. Ein "
                          "Administrator des Datenbankservers öffnet sie wieder mit: ALTER "
                          "DATABASE %2 ALLOW_CONNECTIONS true;")
        .arg(maintenance, QuoteServerName(maintenance));
}

QString NotOurs(const QString &file)
{
    return QStringLiteral("Die Datei \"%1\" ist keine Datensicherung dieses Programms.").arg(file);
}

// The version comes first, because the later queries rely on this schema's tables. It must match
// exactly: with 12 expected, both 11 and 13 are refused.
QString CheckContent(const QSqlDatabase &db, const QString &file)
{
    QSqlQuery q(db);
    TDMVersionskontrolle check(db);
    const qint64 version = check.CurrentVersion();
    if (version < ExpectedDbVersion)
        return QStringLiteral("Die Aktualisierung der Datenbank kann nicht automatisch erfolgen.");
    if (version > ExpectedDbVersion)
        return QStringLiteral("Die aktuelle Datenbank ist neuer als die zu erstellende Version.");
    // A failed query, as on a missing table, is answered like an empty one: the file is not ours.
    if (!q.exec(QStringLiteral("select count(*) from %1").arg(tbl::DD::TABLE)) || !q.next()
        || q.value(0).toInt() == 0)
        return NotOurs(file);
    // Rows with other numbers do not help; the one with M_NR 1 must be there.
    if (!q.exec(QStringLiteral("select count(*) from %1 where %2 = 1")
                    .arg(tbl::MANDANT::TABLE, tbl::MANDANT::M_NR))
        || !q.next() || q.value(0).toInt() == 0)
        return QStringLiteral("Die Datensicherung enthält keine Hoteldaten.");
    return QString();
}

const QString kRestoreRuns = QStringLiteral(
    "Die Datenbank wird gerade von einem anderen Arbeitsplatz wiederhergestellt. Es wurde nichts "
    "geändert.");

} // namespace DbBackup
