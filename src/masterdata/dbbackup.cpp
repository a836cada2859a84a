#include "masterdata/dbbackup.h"

#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/fileset.h"
#include "foundation/settings/tempcopy.h"
#include "masterdata/dbbackuptools.h"

#include <QDir>

namespace DbBackup {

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
