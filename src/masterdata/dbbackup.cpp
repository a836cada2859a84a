#include "masterdata/dbbackup.h"

#include "db/tables/DD.h"
#include "db/tables/MANDANT.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/versioncheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>

namespace DbBackup {

namespace {

sqlite3 *HandleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3 *const *>(handle.data()) : nullptr;
}

// Copies the whole database from one handle into another as one write of the destination.
bool CopyDatabase(sqlite3 *from, sqlite3 *to, QString &error)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        error = QString::fromUtf8(sqlite3_errmsg(to));
        return false;
    }
    // All pages in one step: the destination is written in one transaction.
    int rc = sqlite3_backup_step(backup, -1);
    const int done = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        rc = done;
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

QString TempNameFor(const QString &file)
{
    return file + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(8)
        + QStringLiteral(".tmp");
}

// Renames the finished temporary file over the final name in one step.
bool PutInPlace(const QString &temp, const QString &file, QString &error)
{
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData())
        != 0) {
        error = QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(file);
        QFile::remove(temp);
        return false;
    }
    return true;
}

bool BackupEmbedded(const QSqlDatabase &db, const QString &temp, QString &error)
{
    sqlite3 *from = HandleOf(db);
    if (!from) {
        error = QStringLiteral("Die SQLite-Verbindung ist nicht geöffnet.");
        return false;
    }
    sqlite3 *to = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &to,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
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
    return env;
}

QStringList PgConnectionArgs(const TDbSettings &settings)
{
    QStringList args;
    const QString server = settings.SERVER.trimmed();
    const int colon = server.lastIndexOf(u':');
    args << QStringLiteral("--host") << (colon > 0 ? server.left(colon) : server);
    if (colon > 0)
        args << QStringLiteral("--port") << server.mid(colon + 1);
    if (!settings.USERNAME.isEmpty())
        args << QStringLiteral("--username") << settings.USERNAME;
    args << QStringLiteral("--no-password");
    return args;
}

bool RunTool(const QString &program, const QStringList &args, const TDbSettings &settings,
             QString &error)
{
    QProcess p;
    p.setProcessEnvironment(PgEnvironment(settings));
    p.start(program, args);
    if (!p.waitForStarted()) {
        error = QStringLiteral("Das Programm \"%1\" kann nicht gestartet werden.").arg(program);
        return false;
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("\"%1\" meldet einen Fehler: %2")
                    .arg(program, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

} // namespace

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
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString temp = TempNameFor(file);
    bool ok = false;
    if (DbKindOf(db) == TDbKind::Sqlite) {
        ok = BackupEmbedded(db, temp, error);
    } else {
        QStringList args = PgConnectionArgs(settings);
        args << QStringLiteral("--format=custom") << QStringLiteral("--file") << temp
             << QStringLiteral("--dbname") << settings.DATABASE;
        ok = RunTool(QStringLiteral("pg_dump"), args, settings, error);
    }
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    return PutInPlace(temp, file, error);
}

QString CheckRestoreFile(const QString &file)
{
    const QString notOurs
        = QStringLiteral("Die Datei \"%1\" ist keine Datensicherung dieses Programms.").arg(file);
    if (!QFileInfo(file).isFile())
        return QStringLiteral("Die Datei \"%1\" ist nicht vorhanden.").arg(file);
    const QString name = QStringLiteral("restorecheck_") + QUuid::createUuid().toString(QUuid::Id128);
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            problem = notOurs;
        } else {
            // The tables compare text with the program's own collation.
            RegisterSqliteUnicode(db);
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()
                || q.value(0).toString() != QStringLiteral("ok")) {
                problem = notOurs;
            } else {
                TDMVersionskontrolle check(db);
                const qint64 version = check.CurrentVersion();
                if (version < ExpectedDbVersion)
                    problem = QStringLiteral("Die Aktualisierung der Datenbank kann nicht "
                                             "automatisch erfolgen.");
                else if (version > ExpectedDbVersion)
                    problem = QStringLiteral("Die aktuelle Datenbank ist neuer als die zu "
                                             "erstellende Version.");
                else if (!q.exec(QStringLiteral("select count(*) from %1").arg(tbl::DD::TABLE))
                         || !q.next() || q.value(0).toInt() == 0)
                    problem = notOurs;
                else if (!q.exec(QStringLiteral("select count(*) from %1 where %2 = 1")
                                     .arg(tbl::MANDANT::TABLE, tbl::MANDANT::M_NR))
                         || !q.next() || q.value(0).toInt() == 0)
                    problem = QStringLiteral("Die Datensicherung enthält keine Hoteldaten.");
            }
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

bool RestoreEmbedded(const QSqlDatabase &db, const QString &file, QString &error)
{
    sqlite3 *to = HandleOf(db);
    if (!to) {
        error = QStringLiteral("Die SQLite-Verbindung ist nicht geöffnet.");
        return false;
    }
    // Another connection on the file (a window's worker, another workstation) refuses the
    // exclusive lock; the short wait covers a reader that just finishes.
    sqlite3_busy_timeout(to, 2000);
    if (sqlite3_exec(to, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(to, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(to, "PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
        error = QStringLiteral("Die Datenbank wird von einem anderen Programm oder Arbeitsplatz "
                               "benutzt. Bitte beenden Sie alle Programme, die mit ihr arbeiten, "
                               "und versuchen Sie es erneut. Es wurde nichts geändert.");
        return false;
    }
    sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3 *from = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &from, SQLITE_OPEN_READONLY,
                             nullptr);
    bool ok = rc == SQLITE_OK && CopyDatabase(from, to, error);
    if (rc != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(from);
    sqlite3_exec(to, "PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
    // The lock of the exclusive mode goes with the next access.
    sqlite3_exec(to, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    return ok;
}

bool MayRestore(const QString &userId)
{
    return userId.compare(QStringLiteral("ADMIN"), Qt::CaseInsensitive) == 0;
}

} // namespace DbBackup
