#pragma once

// What the tests of the backup and the restore share: the restore as the program runs it, the
// databases it sets aside, a desk at work in a process of its own, and a restore killed midway.

#include "booking/buchung.h"
#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/serverdatabases.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/fileset.h"
#include "frontdesk/kndaccess.h"
#include "masterdata/dbbackup.h"
#include "masterdata/settingstest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>

#include "db/tables/KND.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace SettingsTest;

namespace {

inline void StoreMandant(const QString &name)
{
    SettingsTest::StoreMandant({{S("M_NAME1"), name}});
}

// A copy of a backup changed by a statement, for the files a restore must refuse.
inline QString ChangedCopy(const QString &backup, const QString &dir, const QString &sql)
{
    const QString copy = dir + S("/changed.db");
    QFile::remove(copy);
    QFile::copy(backup, copy);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(S("QSQLITE"), S("changer"));
        db.setDatabaseName(copy);
        db.open();
        RegisterSqliteUnicode(db);
        QSqlQuery q(db);
        q.exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(S("changer"));
    return copy;
}

// The run's restore: the embedded file in place, a PostgreSQL database through a new one.
inline bool Restore(const TTestDataModule &m, const QString &file, QString &error)
{
    if (!TestOnPostgres())
        return DbBackup::RestoreEmbedded(m.Conn(), file, error);
    // The restore refuses while another program is connected.
    m.Db->CloseKeptConnection();
    return DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), file, error);
}

// The restore as the program runs it, with the safety copy of the replaced database.
inline bool RestoreWithSafetyCopy(const TTestDataModule &m, const QString &file, const QString &safety,
                           QString &error)
{
    DbBackup::TSafetyCopy copy {safety, QString()};
    const bool ok = DbBackup::RestoreDatabase(m.Conn(), m.Db->Settings(), file, error, &copy);
    if (!copy.Problem.isEmpty())
        error = copy.Problem;
    return ok && copy.Problem.isEmpty();
}

inline QString BackupFile(const TTestDataModule &m, const QString &name)
{
    return m.Env.Home() + u'/' + name + (TestOnPostgres() ? S(".backup") : S(".db"));
}

// The databases a restore of the named one sets aside while it works: it leaves none.
inline QStringList LeftAside(const QString &name)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    QStringList found;
    {
        QSqlDatabase db = OpenDatabase(s, QString(), S("list"));
        QSqlQuery q = SqlRun(db, S("select datname from pg_database order by datname"));
        while (q.next()) {
            const QString d = q.value(0).toString();
            if (d.startsWith(name + S("_neu_")) || d.startsWith(name + S("_alt_")))
                found << d;
        }
    }
    CloseDatabase(S("list"));
    return found;
}

// Whether the named database takes new sessions.
inline bool AcceptsSessions(const QString &name)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    bool accepts = false;
    {
        QSqlDatabase db = OpenDatabase(s, QString(), S("ask"));
        QSqlQuery q(db);
        q.prepare(S("select datallowconn from pg_database where datname = :NAME"));
        q.bindValue(S(":NAME"), name);
        accepts = q.exec() && q.next() && q.value(0).toBool();
    }
    CloseDatabase(S("ask"));
    return accepts;
}

// What a desk that starts, saves an address and ends again reports to the test, one a line: the
// number of each address it was told was stored, or "-" and why it could not start when a
// restore had closed the database.
constexpr int kDeskFirst = 900000;

[[noreturn]] inline void DeskAtWork(const TDbSettings &settings, const QString &dataDir, int report)
{
    for (int nr = kDeskFirst;; ++nr) {
        bool stored = false;
        try {
            const QSqlDatabase db = OpenDatabase(settings, dataDir, S("desk"));
            SqlRun(db,
                   S("insert into KND (KND_NR, KND_NAME1) values (%1, 'Schreibtisch %1')").arg(nr));
            stored = true;
        } catch (const std::exception &) {
            // refused: the desk was told so
        }
        CloseDatabase(S("desk"));
        // The desk's session ends with the desk, not kept for the next start.
        if (TestOnPostgres())
            PgSessionStashFlush();
        QByteArray line;
        if (stored)
            line = QByteArray::number(nr) + '\n';
        else if (const QString closed = DbBackup::ClosedDatabaseText(settings); !closed.isEmpty())
            line = "-" + closed.toUtf8() + '\n';
        if (!line.isEmpty() && write(report, line.constData(), size_t(line.size())) < 0)
            _exit(1);
        QTest::qSleep(3);
    }
}

// While it lives, an SQLite connection of the thread that made it that waits for another's lock
// (its busy handler sleeps through the file layer) first runs the callback: a desk acts while
// the connection waits, at that very point.
class TSqliteWaitHook
{
public:
    explicit TSqliteWaitHook(std::function<void()> onWait)
        : m_vfs(sqlite3_vfs_find(nullptr)), m_sleep(m_vfs->xSleep)
    {
        s_onWait = std::move(onWait);
        s_sleep = m_sleep;
        s_thread = QThread::currentThread();
        m_vfs->xSleep = &Sleep;
    }
    ~TSqliteWaitHook()
    {
        m_vfs->xSleep = m_sleep;
        s_onWait = nullptr;
    }
    TSqliteWaitHook(const TSqliteWaitHook &) = delete;
    TSqliteWaitHook &operator=(const TSqliteWaitHook &) = delete;

private:
    static int Sleep(sqlite3_vfs *vfs, int microseconds)
    {
        if (s_onWait && QThread::currentThread() == s_thread)
            s_onWait();
        return s_sleep(vfs, microseconds);
    }

    static inline std::function<void()> s_onWait;
    static inline int (*s_sleep)(sqlite3_vfs *, int) = nullptr;
    static inline QThread *s_thread = nullptr;
    sqlite3_vfs *m_vfs;
    int (*m_sleep)(sqlite3_vfs *, int);
};

// The desk's addresses a database holds.
inline QSet<int> DeskRows(const QSqlDatabase &db)
{
    QSet<int> found;
    QSqlQuery q = SqlRun(db, S("select KND_NR from KND where KND_NR >= %1").arg(kDeskFirst));
    while (q.next())
        found.insert(q.value(0).toInt());
    return found;
}

// The desk's addresses a safety copy holds.
inline QSet<int> DeskRowsIn(const TDbSettings &settings, const QString &file)
{
    QSet<int> found;
    if (!TestOnPostgres()) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(S("QSQLITE"), S("safety"));
            db.setDatabaseName(file);
            db.setConnectOptions(S("QSQLITE_OPEN_READONLY"));
            if (db.open())
                found = DeskRows(db);
        }
        QSqlDatabase::removeDatabase(S("safety"));
        return found;
    }
    // The archive's rows of the table as text, a row a line and its fields apart by tabs.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("PGPASSWORD"), settings.PASSWORD);
    p.setProcessEnvironment(env);
    p.start(S("pg_restore"), {S("--data-only"), S("--table=knd"), S("--file=-"), file});
    p.waitForFinished(-1);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        for (const QByteArray &field : line.split('\t'))
            if (field.startsWith("Schreibtisch "))
                found.insert(field.mid(13).toInt());
    return found;
}
// Bits beyond the owner's that a file gives.
inline QFileDevice::Permissions OthersMay(const QString &file)
{
    return QFile::permissions(file)
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
           | QFileDevice::WriteOther);
}

inline QString Extension()
{
    return TestOnPostgres() ? S(".backup") : S(".db");
}

inline void Touch(const QString &file)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Gast");
}

// Runs fn on a session of the test server's superuser on the named database; no session of the
// test stays on it.
inline void AsServerAdmin(const QString &database, const std::function<void(const QSqlDatabase &)> &fn)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = database;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("server-admin"));
        fn(db);
    }
    CloseDatabase(S("server-admin"));
    PgSessionStashFlush();
    AwaitNoSessions(database);
}

// What the server knows of a restored database: its owner, the owner of the table MANDANT in
// it, the hotel's name and its zone.
inline QString RestoredState(const QString &database)
{
    QString state;
    AsServerAdmin(database, [&](const QSqlDatabase &db) {
        state = S("%1 | %2 | %3 | %4")
                    .arg(Value(db,
                               S("select pg_get_userbyid(datdba) from pg_database where "
                                 "datname = current_database()")),
                         Value(db,
                               S("select tableowner from pg_tables where tablename = "
                                 "'mandant'")),
                         Value(db, S("select M_NAME1 from MANDANT")), HotelZone::Recorded(db));
    });
    return state;
}

// A restore in a process of its own, killed just before the statement killAt picks, as a
// power cut or a kill leaves it. Returns when the server has ended the child's sessions and
// given up its mark of a restore.
inline void RestoreKilledAt(const TDbSettings &settings, const QString &backup,
                     const std::function<bool(const QString &)> &killAt)
{
    PgSessionStashFlush();
    const pid_t child = fork();
    if (child == 0) {
        BeforeSqlStatement = [&killAt](const QString &sql) {
            if (killAt(sql))
                raise(SIGKILL);
        };
        try {
            const QSqlDatabase db = OpenDatabase(settings, QString(), S("child"));
            QString e;
            DbBackup::RestorePostgres(db, settings, backup, e);
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY2(WIFSIGNALED(status), "the restore ran past the statement it was to be killed at");
    // The mark is the server's lock of the child's session: taken here once that has ended.
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("await-mark"));
        QSqlQuery q(db);
        q.prepare(S("select pg_advisory_lock(1195463508, hashtext(:NAME)), "
                    "pg_advisory_unlock(1195463508, hashtext(:NAME))"));
        q.bindValue(S(":NAME"), settings.DATABASE);
        QVERIFY(q.exec());
    }
    CloseDatabase(S("await-mark"));
    PgSessionStashFlush();
    AwaitNoSessions(settings.DATABASE);
}

} // namespace
