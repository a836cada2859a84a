#include "masterdata/dbbackupembedded.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/settings/fileset.h"
#include "foundation/settings/tempcopy.h"
#include "masterdata/dbbackup.h"
#include "masterdata/dbbackuptools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <thread>

namespace DbBackup {

namespace {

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

} // namespace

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

} // namespace DbBackup
