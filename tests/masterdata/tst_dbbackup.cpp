#include "booking/buchung.h"
#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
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

GASTRION_DB_TEST

using namespace SettingsTest;

namespace {

void StoreMandant(const QString &name)
{
    SettingsTest::StoreMandant({{S("M_NAME1"), name}});
}

// A copy of a backup changed by a statement, for the files a restore must refuse.
QString ChangedCopy(const QString &backup, const QString &dir, const QString &sql)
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
bool Restore(const TTestDataModule &m, const QString &file, QString &error)
{
    if (!TestOnPostgres())
        return DbBackup::RestoreEmbedded(m.Conn(), file, error);
    // The restore refuses while another program is connected.
    m.Db->CloseKeptConnection();
    return DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), file, error);
}

// The restore as the program runs it, with the safety copy of the replaced database.
bool RestoreWithSafetyCopy(const TTestDataModule &m, const QString &file, const QString &safety,
                           QString &error)
{
    DbBackup::TSafetyCopy copy {safety, QString()};
    const bool ok = DbBackup::RestoreDatabase(m.Conn(), m.Db->Settings(), file, error, &copy);
    if (!copy.Problem.isEmpty())
        error = copy.Problem;
    return ok && copy.Problem.isEmpty();
}

QString BackupFile(const TTestDataModule &m, const QString &name)
{
    return m.Env.Home() + u'/' + name + (TestOnPostgres() ? S(".backup") : S(".db"));
}

// The databases a restore of the named one sets aside while it works: it leaves none.
QStringList LeftAside(const QString &name)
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
bool AcceptsSessions(const QString &name)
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

void DropDatabase(const QString &name)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    {
        QSqlDatabase db = OpenDatabase(s, QString(), S("drop"));
        SqlRun(db, S("drop database if exists \"%1\" with (force)").arg(name));
    }
    CloseDatabase(S("drop"));
}

// What a desk that starts, saves an address and ends again reports to the test, one a line: the
// number of each address it was told was stored, or "-" and why it could not start when a
// restore had closed the database.
constexpr int kDeskFirst = 900000;

[[noreturn]] void DeskAtWork(const TDbSettings &settings, const QString &dataDir, int report)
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
QSet<int> DeskRows(const QSqlDatabase &db)
{
    QSet<int> found;
    QSqlQuery q = SqlRun(db, S("select KND_NR from KND where KND_NR >= %1").arg(kDeskFirst));
    while (q.next())
        found.insert(q.value(0).toInt());
    return found;
}

// The desk's addresses a safety copy holds.
QSet<int> DeskRowsIn(const TDbSettings &settings, const QString &file)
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
QFileDevice::Permissions OthersMay(const QString &file)
{
    return QFile::permissions(file)
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
           | QFileDevice::WriteOther);
}

QString Extension()
{
    return TestOnPostgres() ? S(".backup") : S(".db");
}

void Touch(const QString &file)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Gast");
}

// Gives a database the mark a restore of database gives the one it makes (replaced: the one it
// replaces).
void MarkLeftover(const QString &leftover, const QString &database, bool replaced)
{
    PgServerRun(S("comment on database %1 is '%2'")
                    .arg(QuoteServerName(leftover),
                         DbBackup::LeftoverMark(database, replaced).replace(u'\'', S("''"))));
}

// Runs fn on a session of the test server's superuser on the named database; no session of the
// test stays on it.
void AsServerAdmin(const QString &database, const std::function<void(const QSqlDatabase &)> &fn)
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
QString RestoredState(const QString &database)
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
void RestoreKilledAt(const TDbSettings &settings, const QString &backup,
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

class TestDbBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void proposedFile_namedAfterTheMoment()
    {
        const QDateTime at(QDate(2026, 12, 14), QTime(9, 5, 7));
        QCOMPARE(DbBackup::ProposedFile(S("/b"), true, at), S("/b/gastrion_20261214_090507.db"));
        QCOMPARE(DbBackup::ProposedFile(S("/b"), false, at),
                 S("/b/gastrion_20261214_090507.backup"));
    }

    void mayRestore_onlyAdmin()
    {
        QVERIFY(DbBackup::MayRestore(S("ADMIN")));
        QVERIFY(!DbBackup::MayRestore(S("EMPFANG")));
        QVERIFY(!DbBackup::MayRestore(QString()));
    }

    // The backup is whole under its final name, readable by its owner only, and nothing else
    // is left in the folder.
    void backup_writesOwnersFileOnly()
    {
        TTestDataModule m;
        StoreMandant(S("Hotel Am See"));
        const QString dir = m.Env.Home() + S("/Backup");
        const QString file = DbBackup::ProposedFile(dir, !TestOnPostgres(), QDateTime::currentDateTime());
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), file, error), qPrintable(error));
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                             | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList {QFileInfo(file).fileName()});
        if (!TestOnPostgres())
            QCOMPARE(DbBackup::CheckRestoreFile(file), QString());
    }

    // The copy a backup or a restore writes is made readable by its owner alone before a byte
    // goes into it, and held while it is written: a backup into the same folder meanwhile leaves
    // it and ends; the copies that a killed one left go, files of other names stay.
    void backupCopy_privateAndHeldWhileWritten_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore's safety copy") << true;
    }
    void backupCopy_privateAndHeldWhileWritten()
    {
        QFETCH(bool, restore);
        TTestDataModule m;
        StoreMandant(S("Hotel Am See"));
        const QString dir = m.Env.Home() + S("/Backup");
        QVERIFY(QDir().mkpath(dir));
        const QString ext = Extension();
        const QStringList killed {dir + S("/alt") + ext + S(".0123abcd.tmp"),
                                  dir + S("/alt") + ext + S(".0123abcd.tmp-journal"),
                                  dir + S("/nur") + ext + S(".4567cdef.tmp-journal")};
        const QStringList foreign {dir + S("/notiz.tmp"), dir + S("/alt.db.0123abcd.tmp.txt"),
                                   dir + S("/x.db.ABCDEF01.tmp")};
        for (const QString &f : killed + foreign)
            Touch(f);
        QCOMPARE(DbBackup::LeftoverCopies(dir), killed);
        QString error;
        const QString source = BackupFile(m, S("quelle"));
        if (restore)
            QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), source, error),
                     qPrintable(error));

        const QString own = dir + S("/eigen") + ext, beside = dir + S("/daneben") + ext;
        bool hookRan = false, besideWritten = false, ownHeld = false;
        QString ownTemp, besideError;
        qint64 ownTempSize = -1;
        QFileDevice::Permissions ownTempMode = QFileDevice::ReadOther;
        QStringList killedLeft, listedMeanwhile;
        SetFileSetStepHook([&](const QString &step) {
            if (step != u"backup copy created" || hookRan)
                return;
            hookRan = true;
            const QStringList temps = QDir(dir).entryList({S("eigen*.tmp")}, QDir::Files);
            if (temps.size() != 1)
                return;
            ownTemp = dir + u'/' + temps.first();
            ownTempSize = QFileInfo(ownTemp).size();
            ownTempMode = OthersMay(ownTemp);
            for (const QString &f : killed)
                if (QFileInfo::exists(f))
                    killedLeft << f;
            listedMeanwhile = DbBackup::LeftoverCopies(dir);
            besideWritten = DbBackup::Backup(m.Conn(), m.Db->Settings(), beside, besideError);
            ownHeld = QFileInfo::exists(ownTemp);
        });
        const auto noHook = qScopeGuard([] { SetFileSetStepHook(nullptr); });
        if (restore) {
            m.Db->CloseKeptConnection();
            DbBackup::TSafetyCopy copy {own, QString()};
            QVERIFY2(DbBackup::RestoreDatabase(m.Conn(), m.Db->Settings(), source, error, &copy),
                     qPrintable(error));
            QVERIFY2(copy.Problem.isEmpty(), qPrintable(copy.Problem));
        } else {
            QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), own, error), qPrintable(error));
        }
        QVERIFY(hookRan);
        QVERIFY2(!ownTemp.isEmpty(), "the copy is made before it is written");
        QCOMPARE(ownTempSize, 0);
        QCOMPARE(ownTempMode, QFileDevice::Permissions());
        QCOMPARE(killedLeft, QStringList());
        QCOMPARE(listedMeanwhile, QStringList());
        QVERIFY2(besideWritten, qPrintable(besideError));
        QVERIFY(ownHeld);
        QCOMPARE(OthersMay(own), QFileDevice::Permissions());
        QCOMPARE(OthersMay(beside), QFileDevice::Permissions());
        QStringList expected {QFileInfo(beside).fileName(), QFileInfo(own).fileName()};
        for (const QString &f : foreign)
            expected << QFileInfo(f).fileName();
        std::sort(expected.begin(), expected.end());
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), expected);
        for (const QString &f : {own, beside})
            QCOMPARE(TestOnPostgres() ? DbBackup::CheckPgArchive(m.Db->Settings(), f)
                                      : DbBackup::CheckRestoreFile(f),
                     QString());
    }

    // Killed while it writes its copy, a backup or a restore leaves that copy readable by its
    // owner alone; "gastrion-admin check" names it, and the next backup into the folder
    // removes it.
    void backupCopy_killedWhileWritten_namedAndRemoved_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore's safety copy") << true;
    }
    void backupCopy_killedWhileWritten_namedAndRemoved()
    {
        QFETCH(bool, restore);
        TTestDataModule m;
        StoreMandant(S("Hotel Am See"));
        const TDbSettings settings = m.Db->Settings();
        const QString dataDir = m.Db->DataDir();
        m.Db->WriteIni();
        const QString dir = AppConfig->DirBackup();
        const QString ext = Extension();
        const QString source = BackupFile(m, S("quelle"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), settings, source, error), qPrintable(error));
        // The killed process is the only one on the database.
        m.Dm.reset();
        m.Db->CloseKeptConnection();
        if (TestOnPostgres())
            PgSessionStashFlush();

        // The usual umask lets everybody read what it makes.
        const mode_t mask = ::umask(022);
        const pid_t child = fork();
        if (child == 0) {
            SetFileSetStepHook([](const QString &step) {
                if (step == u"backup copy written")
                    ::kill(::getpid(), SIGKILL);
            });
            try {
                const QSqlDatabase db = OpenDatabase(settings, dataDir, S("child"));
                QString e;
                DbBackup::TSafetyCopy copy {dir + S("/vor") + ext, QString()};
                if (!restore)
                    DbBackup::Backup(db, settings, dir + S("/weg") + ext, e);
                else if (TestOnPostgres())
                    DbBackup::RestorePostgres(db, settings, source, e, &copy);
                else
                    DbBackup::RestoreEmbedded(db, source, e, &copy);
            } catch (...) {
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ::umask(mask);
        QVERIFY2(WIFSIGNALED(status), "killed while it wrote its copy");
        if (TestOnPostgres())
            for (const QString &left : LeftAside(settings.DATABASE))
                DropDatabase(left);

        const QStringList left = DbBackup::LeftoverCopies(dir);
        QCOMPARE(left.size(), 1);
        QVERIFY(QFileInfo(left.first()).size() > 0);
        QCOMPARE(OthersMay(left.first()), QFileDevice::Permissions());
        const TRun check = RunAdmin({S("check")});
        QVERIFY2(
            check.out.contains(
                S("Übrig von einer abgebrochenen Datensicherung: Datei \"%1\"").arg(left.first())),
            qPrintable(check.out + check.err));

        const QString next = dir + S("/naechste") + ext;
        {
            const QSqlDatabase db = OpenDatabase(settings, dataDir, S("next"));
            QVERIFY2(DbBackup::Backup(db, settings, next, error), qPrintable(error));
        }
        CloseDatabase(S("next"));
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList {QFileInfo(next).fileName()});
        QVERIFY(!RunAdmin({S("check")}).out.contains(S("abgebrochenen Datensicherung")));
    }

    void backup_toolError_shownAndNothingLeft()
    {
        TTestDataModule m;
        const QString dir = m.Env.Home() + S("/Backup");
        TDbSettings wrong = m.Db->Settings();
        wrong.DATABASE = S("gibt_es_nicht_4711");
        wrong.SERVER = wrong.SERVER.isEmpty() ? S("127.0.0.1:1") : wrong.SERVER;
        QSqlDatabase pg = m.Conn();
        if (!TestOnPostgres())
            QSKIP("the embedded database has no tool");
        QString error;
        QVERIFY(!DbBackup::Backup(pg, wrong, dir + S("/x.backup"), error));
        QVERIFY(error.contains(S("pg_dump")));
        QVERIFY(QDir(dir).entryList(QDir::Files).isEmpty());
    }

    void checkRestoreFile_refusesForeignFiles_data()
    {
        QTest::addColumn<QString>("change"); // a statement run on a copy; "text": no database
        QTest::addColumn<QString>("message");
        QTest::newRow("sound") << QString() << QString();
        QTest::newRow("no database") << "text" << "keine Datensicherung dieses Programms";
        QTest::newRow("newer schema") << "insert into VERSION (VERSION) values (201901)"
                                      << "Die aktuelle Datenbank ist neuer";
        QTest::newRow("older schema") << "delete from VERSION" << "Die Aktualisierung";
        QTest::newRow("no dictionary") << "delete from DD" << "keine Datensicherung";
        QTest::newRow("no company row") << "delete from MANDANT" << "keine Hoteldaten";
    }
    void checkRestoreFile_refusesForeignFiles()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        if (TestOnPostgres())
            QSKIP("restores the embedded database");
        TTestDataModule m;
        StoreMandant(S("Hotel Am See"));
        const QString backup = m.Env.Home() + S("/sicherung.db");
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        QString file = backup;
        if (change == u"text") {
            file = m.Env.Home() + S("/notiz.db");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Dies ist keine Datenbank, sondern eine Notiz.\n");
        } else if (!change.isEmpty()) {
            file = ChangedCopy(backup, m.Env.Home(), change);
        }
        const QString problem = DbBackup::CheckRestoreFile(file);
        QCOMPARE(problem.isEmpty(), message.isEmpty());
        QVERIFY2(problem.contains(message), qPrintable(problem));
    }

    // A damaged backup is found while it is copied: the restore refuses it and the database
    // keeps its content.
    void restoreEmbedded_refusesADamagedBackup_data()
    {
        QTest::addColumn<bool>("cut"); // its second half lost; else its pages after the
                                       // first two overwritten, as a failing disk leaves them
        QTest::newRow("cut") << true;
        QTest::newRow("overwritten") << false;
    }
    void restoreEmbedded_refusesADamagedBackup()
    {
        QFETCH(bool, cut);
        if (TestOnPostgres())
            QSKIP("restores the embedded database");
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString backup = m.Env.Home() + S("/beschaedigt.db");
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            if (cut) {
                QVERIFY(f.resize(size / 2));
            } else {
                QVERIFY(f.seek(2 * 4096));
                f.write(QByteArray(int(size - 2 * 4096), '\xA5'));
            }
        }
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        QVERIFY(!DbBackup::RestoreEmbedded(m.Conn(), backup, error));
        QVERIFY2(error.contains(S("keine Datensicherung dieses Programms")), qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        // The connection writes on.
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Morgen'"));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Morgen"));
    }

    // Yesterday's backup brought back: what was changed since is gone, and an open second
    // connection (another workstation) refuses the restore.
    void restore_bringsBackTheBackup()
    {
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString backup = BackupFile(m, S("gestern"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        if (TestOnPostgres())
            QCOMPARE(DbBackup::CheckPgArchive(m.Db->Settings(), backup), QString());
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));

        {
            QSqlDatabase other = m.Db->OpenConnection(S("workstation2"));
            QSqlQuery q(other);
            QVERIFY(q.exec(S("select count(*) from MANDANT")));
            QVERIFY(q.next());
            QVERIFY(!Restore(m, backup, error));
            QVERIFY2(error.contains(S("anderen Programm")), qPrintable(error));
            QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(S("workstation2"));
        // The refused restore opened the database again: a workstation starts.
        {
            const QSqlDatabase third = m.Db->OpenConnection(S("workstation3"));
            QCOMPARE(Value(third, S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        }
        CloseDatabase(S("workstation3"));

        QVERIFY2(Restore(m, backup, error), qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Gestern"));
        // The program writes on afterwards, on the connection it had.
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Morgen'"));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Morgen"));
        if (TestOnPostgres())
            QCOMPARE(LeftAside(m.Db->Settings().DATABASE), QStringList());
    }

    // A restore makes a database of its own, which takes none of the replaced one's settings:
    // the hotel's zone goes over to it.
    void restorePostgres_keepsTheHotelsZone()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestDataModule m;
        StoreMandant(S("Hotel am See"));
        const QString backup = BackupFile(m, S("zone"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        const QString own = HotelZone::Recorded(m.Conn());
        QVERIFY(!own.isEmpty());
        HotelZone::Record(m.Conn(), S("Asia/Tokyo"));
        auto back = qScopeGuard([&] { HotelZone::Record(m.Conn(), own); });
        QVERIFY2(Restore(m, backup, error), qPrintable(error));
        QCOMPARE(HotelZone::Recorded(m.Conn()), S("Asia/Tokyo"));
    }

    // A restore in the middle of the day's work: afterwards the program stores new records on
    // the connection it had, each address under a number of its own and a booking of the
    // new address naming it.
    void restore_thenNewRecordsAreStored()
    {
        TTestDataModule m(QString(),
                          {S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')"),
                           S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')")});
        StoreMandant(S("Hotel Mittag"));
        auto newAddress = [](const QString &name) {
            TKndAccess knd(true);
            knd.InitData();
            knd.FieldValues.SetValue(tbl::KND::KND_NAME1, name);
            return SaveKunde(knd, true) ? knd.KndNr() : 0;
        };
        auto book = [](int kndNr, int von) {
            TBuchung b;
            b.KndNr = kndNr;
            auto r = std::make_unique<TReserv>();
            r->ObjTyp = S("DZ");
            r->von = Day(von);
            r->bis = Day(von + 2);
            r->Details.First()->von = r->von;
            b.ReservList.push_back(std::move(r));
            return b.SaveBuchung() ? b.Nr : 0;
        };
        const int first = newAddress(S("Vorher"));
        QVERIFY(first > 0);
        QVERIFY(book(first, 1) > 0);
        const QString backup = BackupFile(m, S("mittag"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        // The restore closes the program's own side connection of the number draws; a test
        // program keeps the sessions it closes, so they are ended here.
        DDBasic->ForgetConnectionState();
        if (TestOnPostgres()) {
            m.Db->CloseKeptConnection();
            PgSessionStashFlush();
        }
        QVERIFY2(DbBackup::RestoreDatabase(m.Conn(), m.Db->Settings(), backup, error),
                 qPrintable(error));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());

        for (const QString &name : {S("Nachher"), S("Danach")}) {
            const int nr = newAddress(name);
            QVERIFY2(nr > first, qPrintable(m.Env.Msgs().Texts().join(u'|')));
            QCOMPARE(Value(m.Conn(), S("select KND_NAME1 from KND where KND_NR = %1").arg(nr)),
                     name);
            QVERIFY2(book(nr, 10 + 3 * nr) > 0, qPrintable(m.Env.Msgs().Texts().join(u'|')));
        }
        QCOMPARE(Value(m.Conn(), S("select count(*) from BUCH where not exists (select 1 from "
                                   "KND where KND_NR = BUCH_KNDNR)")),
                 S("0"));
        QCOMPARE(Value(m.Conn(), S("select count(*) from BUCH")), S("3"));
    }

    void checkPgArchive_refusesOtherFiles()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database is checked as a database");
        TTestDataModule m;
        const QString text = m.Env.Home() + S("/notiz.backup");
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Dies ist keine Datensicherung.\n");
        }
        QVERIFY(
            DbBackup::CheckPgArchive(m.Db->Settings(), text).contains(S("keine Datensicherung")));
        QVERIFY(DbBackup::CheckPgArchive(m.Db->Settings(), m.Env.Home() + S("/fehlt.backup"))
                    .contains(S("nicht vorhanden")));
        // A name that pg_restore would read as an option is a file all the same.
        QVERIFY(QDir::setCurrent(m.Env.Home()));
        QVERIFY(QFile::rename(text, m.Env.Home() + S("/--list")));
        QVERIFY(DbBackup::CheckPgArchive(m.Db->Settings(), S("--list")).contains(S("keine")));
    }

    // A backup that passes as an archive but is not this program's database, or lacks the
    // company row, is refused after it was restored aside: the database and the server's list
    // of databases stay as they were.
    void restorePostgres_refusesForeignContent_data()
    {
        QTest::addColumn<QString>("change"); // run before the backup
        QTest::addColumn<QString>("undo"); // run after it
        QTest::addColumn<QString>("message");
        QTest::newRow("no company row") << "update MANDANT set M_NR = 2"
                                        << "update MANDANT set M_NR = 1"
                                        << "keine Hoteldaten";
        QTest::newRow("newer schema") << "insert into VERSION (VERSION) values (201901)"
                                      << "delete from VERSION where VERSION = 201901"
                                      << "neuer";
        QTest::newRow("no dictionary") << "alter table DD rename to DDWEG"
                                       << "alter table DDWEG rename to DD"
                                       << "keine Datensicherung";
    }
    void restorePostgres_refusesForeignContent()
    {
        QFETCH(QString, change);
        QFETCH(QString, undo);
        QFETCH(QString, message);
        if (!TestOnPostgres())
            QSKIP("the embedded file is checked before");
        TTestDataModule m;
        StoreMandant(S("Hotel Am See"));
        const QString backup = BackupFile(m, S("fremd"));
        QString error;
        SqlRun(m.Conn(), change);
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), undo);
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        m.Db->CloseKeptConnection();
        QVERIFY(!DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), backup, error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        QCOMPARE(LeftAside(m.Db->Settings().DATABASE), QStringList());
    }

    // A desk that starts, saves and ends again and again while the database is restored: what
    // it was told was stored is in the restored database or in the safety copy of the replaced
    // one; what could not be stored was refused.
    void restore_deskSavingMeanwhile_losesNothing()
    {
        TTestDataModule m;
        StoreMandant(S("Alt"));
        // A large backup, so that the restore takes a while.
        SqlRun(m.Conn(), S("create table BALLAST (X text)"));
        SqlRun(m.Conn(),
               TestOnPostgres() ? S("insert into BALLAST (X) select lpad(i::text, 200, '0') from "
                                    "generate_series(1, 200000) i")
                                : S("insert into BALLAST (X) with recursive n(i) as (select 1 "
                                    "union all select i + 1 from n where i < 200000) select "
                                    "printf('%0200d', i) from n"));
        const QString backup = BackupFile(m, S("ballast"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("drop table BALLAST"));
        const QString safety = BackupFile(m, S("vor_Restore"));
        // The desk's process begins with no connection of this one (an SQLite connection must
        // not cross a fork, and a kept server session would be the desk's).
        m.Db->CloseKeptConnection();
        DDBasic->ForgetConnectionState();
        m.Dm->CloseConnection();
        if (TestOnPostgres())
            PgSessionStashFlush();
        int pipeFds[2];
        QCOMPARE(pipe(pipeFds), 0);
        const pid_t desk = fork();
        if (desk == 0) {
            close(pipeFds[0]);
            DeskAtWork(m.Db->Settings(), m.Db->DataDir(), pipeFds[1]);
        }
        close(pipeFds[1]);
        m.Dm->OpenConnection();
        QTest::qSleep(300); // the desk is at work
        // Refused while the desk is connected at the count, it is tried again, as the
        // administrator would.
        bool restored = false;
        for (int attempt = 0; attempt < 100 && !restored; ++attempt) {
            restored = RestoreWithSafetyCopy(m, backup, safety, error);
            if (!error.contains(S("von einem anderen Programm oder Arbeitsplatz benutzt")))
                break;
        }
        QTest::qSleep(300); // and goes on afterwards
        kill(desk, SIGKILL);
        waitpid(desk, nullptr, 0);
        QSet<int> told;
        QStringList refusals;
        {
            QFile report;
            QVERIFY(report.open(pipeFds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            for (const QByteArray &line : report.readAll().split('\n'))
                if (line.startsWith('-'))
                    refusals << QString::fromUtf8(line.mid(1));
                else if (!line.isEmpty())
                    told.insert(line.toInt());
        }
        QVERIFY2(restored, qPrintable(error));
        QVERIFY(!told.isEmpty());
        // A desk that starts while the server database is closed learns why in German.
        if (TestOnPostgres())
            QVERIFY(!refusals.isEmpty());
        for (const QString &refusal : refusals)
            QVERIFY2(refusal.contains(S("wird gerade aus einer Datensicherung wiederhergestellt")),
                     qPrintable(refusal));
        const QSet<int> kept = DeskRows(m.Conn()) + DeskRowsIn(m.Db->Settings(), safety);
        QSet<int> lost = told - kept;
        QVERIFY2(lost.isEmpty(),
                 qPrintable(S("%1 of %2 saves lost").arg(lost.size()).arg(told.size())));
        QCOMPARE(Value(m.Conn(), S("select count(*) from BALLAST")), S("200000"));
        if (TestOnPostgres())
            QCOMPARE(LeftAside(m.Db->Settings().DATABASE), QStringList());
    }

    // A desk in the middle of a save when the restore asks for the file, which stores and ends
    // while the restore would wait for the lock: the restore refuses at once, and the desk's
    // save stays where it was told it is (a restore that waited would replace it).
    void restoreEmbedded_deskSavingAtTheLock_refusesAndKeepsItsSave()
    {
        if (TestOnPostgres())
            QSKIP("restores the embedded database");
        TTestDataModule m;
        StoreMandant(S("Vorher"));
        const QString backup = BackupFile(m, S("vorher"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        QSqlDatabase desk = m.Db->OpenConnection(S("desk"));
        DbBeginTransaction(desk);
        SqlRun(desk, S("insert into KND (KND_NR, KND_NAME1) values (%1, 'Pult')").arg(kDeskFirst));
        const auto storeAndEnd = [&desk] {
            if (!desk.isValid())
                return;
            DbCommit(desk);
            desk = QSqlDatabase();
            CloseDatabase(S("desk"));
        };
        bool restored = true;
        {
            const TSqliteWaitHook whileWaiting(storeAndEnd);
            restored = DbBackup::RestoreEmbedded(m.Conn(), backup, error);
        }
        storeAndEnd();
        QVERIFY(!restored);
        QVERIFY2(error.contains(S("von einem anderen Programm oder Arbeitsplatz benutzt")),
                 qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select count(*) from KND where KND_NR = %1").arg(kDeskFirst)),
                 S("1"));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Vorher"));
        // Once no desk is on the file, the restore goes through.
        QVERIFY2(DbBackup::RestoreEmbedded(m.Conn(), backup, error), qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select count(*) from KND where KND_NR = %1").arg(kDeskFirst)),
                 S("0"));
    }

    // A desk connected before the restore closed the database saves while the restore counts
    // the sessions, and ends: the restore refuses, and the desk's save stays where it was told
    // it is. Counted on a login of the restore's own, the other login's sessions show without
    // their kind. A desk that starts meanwhile is told why in German. (The embedded database
    // refuses the restore's exclusive lock to any other open connection.)
    void restorePostgres_deskConnected_refusesAndKeepsItsSave_data()
    {
        QTest::addColumn<bool>("ownLogin");
        QTest::newRow("same login") << false;
        QTest::newRow("restore on a login of its own") << true;
    }

    void restorePostgres_deskConnected_refusesAndKeepsItsSave()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        QFETCH(bool, ownLogin);
        TTestDataModule m;
        std::optional<TPgLogin> login;
        TDbSettings restoreAs = m.Db->Settings();
        if (ownLogin) {
            login.emplace();
            const TRun created = login->Create();
            QVERIFY2(created.exitCode == 0, qPrintable(created.err));
            restoreAs = login->Settings;
        }
        // The desk works on the server's superuser login.
        TDbSettings deskAs = m.Db->Settings();
        deskAs.DATABASE = restoreAs.DATABASE;
        QSqlDatabase db = ownLogin ? OpenDatabase(restoreAs, QString(), S("restorer")) : m.Conn();
        SqlRun(db, S("delete from MANDANT"));
        SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Vorher')"));
        const QString backup = BackupFile(m, S("vorher"));
        QString error;
        QVERIFY2(DbBackup::Backup(db, restoreAs, backup, error), qPrintable(error));
        m.Db->CloseKeptConnection();
        PgSessionStashFlush();

        int toDesk[2], fromDesk[2];
        QCOMPARE(pipe(toDesk), 0);
        QCOMPARE(pipe(fromDesk), 0);
        const pid_t desk = fork();
        if (desk == 0) {
            close(toDesk[1]);
            close(fromDesk[0]);
            char c = 'x';
            try {
                const QSqlDatabase own = OpenDatabase(deskAs, QString(), S("desk"));
                c = 'c';
                if (write(fromDesk[1], &c, 1) != 1 || read(toDesk[0], &c, 1) != 1)
                    _exit(1);
                SqlRun(own, S("insert into KND (KND_NR, KND_NAME1) values (%1, 'Pult')")
                                .arg(kDeskFirst));
                c = 's';
            } catch (const std::exception &) {
                c = 'x';
            }
            CloseDatabase(S("desk"));
            PgSessionStashFlush();
            _exit(write(fromDesk[1], &c, 1) == 1 ? 0 : 1);
        }
        close(toDesk[0]);
        close(fromDesk[1]);
        char c = 0;
        QVERIFY(read(fromDesk[0], &c, 1) == 1 && c == 'c');
        // Held at the restore's statement after its first count of sessions, which saw the
        // desk: the database is closed to new sessions.
        bool counted = false, held = false;
        char saved = 0;
        QString late;
        BeforeSqlStatement = [&](const QString &sql) {
            if (!counted) {
                counted = sql.contains(S("pg_stat_activity"));
                return;
            }
            if (held)
                return;
            held = true;
            const char go = 'g';
            if (write(toDesk[1], &go, 1) != 1 || read(fromDesk[0], &saved, 1) != 1)
                return;
            waitpid(desk, nullptr, 0);
            try {
                OpenDatabase(deskAs, QString(), S("late"));
            } catch (const std::exception &e) {
                late = ExceptionText(e);
            }
            CloseDatabase(S("late"));
        };
        const bool restored = DbBackup::RestorePostgres(db, restoreAs, backup, error);
        BeforeSqlStatement = nullptr;
        close(toDesk[1]);
        close(fromDesk[0]);
        QVERIFY(held);
        QCOMPARE(saved, 's');
        QVERIFY(!restored);
        QVERIFY2(error.contains(S("von einem anderen Programm oder Arbeitsplatz benutzt")),
                 qPrintable(error));
        QVERIFY2(late.startsWith(S("Die Datenbank wird gerade aus einer Datensicherung "
                                   "wiederhergestellt")),
                 qPrintable(late));
        QVERIFY(AcceptsSessions(restoreAs.DATABASE));
        QCOMPARE(Value(db, S("select count(*) from KND where KND_NR = %1").arg(kDeskFirst)),
                 S("1"));
        QCOMPARE(LeftAside(restoreAs.DATABASE), QStringList());
        db = QSqlDatabase();
        if (ownLogin)
            CloseDatabase(S("restorer"));
    }

    // This program's own sessions (a worker's connection just closed) are waited for.
    void restorePostgres_ownSessionEnding_goesOn()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Alt"));
        const QString backup = BackupFile(m, S("alt"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Neu'"));
        CloneDatabase(m.Conn(), S("worker"));
        bool held = false;
        BeforeSqlStatement = [&](const QString &sql) {
            if (held || !sql.contains(S("pg_stat_activity")))
                return;
            held = true;
            CloseDatabase(S("worker"));
            PgSessionStashFlush();
        };
        const bool restored = Restore(m, backup, error);
        BeforeSqlStatement = nullptr;
        QVERIFY(held);
        QVERIFY2(restored, qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Alt"));
    }

    // What cut-off restores left on the server: check names each with its size and content;
    // only a command that names one drops it, a replaced one after it was written to a file.
    // Nothing of it while a restore works: its mark is held from the server's maintenance
    // database, as a restore holds it.
    void leftovers_listedByCheck_droppedOnlyByName()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Hotel Vorher"));
        const TDbSettings settings = m.Db->Settings();
        const QString db = settings.DATABASE;
        m.Db->WriteIni();
        m.Dm.reset();
        m.Db->CloseKeptConnection();
        const QString alt = db + S("_alt_0a1b2c3d"), neu = db + S("_neu_4e5f6a7b"),
                      foreign = db + S("_alt_kopie");
        PgServerRun(S("create database %1 template %2").arg(alt, db));
        PgServerRun(S("create database %1").arg(neu));
        PgServerRun(S("create database %1").arg(foreign));
        MarkLeftover(alt, db, true);
        MarkLeftover(neu, db, false);

        TRun check = RunAdmin({S("check")});
        QVERIFY2(check.out.contains(S("Datenbank \"%1\" (").arg(alt))
                     && check.out.contains(S("einzige Kopie"))
                     && check.out.contains(S("Hotel \"Hotel Vorher\", Schemaversion 201801"))
                     && check.out.contains(S("\"gastrion-admin drop %1\"").arg(alt)),
                 qPrintable(check.out + check.err));
        QVERIFY2(check.out.contains(S("Datenbank \"%1\" (").arg(neu)) && check.out.contains(S(": leer.")),
                 qPrintable(check.out));
        QVERIFY(!check.out.contains(foreign));

        TDbSettings server = TTestDatabase::PgServerSettings();
        server.DATABASE = S("postgres");
        {
            const QSqlDatabase marking = OpenDatabase(server, QString(), S("marking"));
            QSqlQuery q(marking);
            q.prepare(S("select pg_advisory_lock(1195463508, hashtext(:NAME))"));
            q.bindValue(S(":NAME"), db);
            QVERIFY(q.exec());
            check = RunAdmin({S("check")});
            QVERIFY2(check.out.contains(S("Wiederherstellung der Datenbank läuft gerade"))
                         && check.out.contains(S("nicht geöffnet")),
                     qPrintable(check.out));
            const TRun refused = RunAdmin({S("drop"), neu});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains(S("gerade von einem anderen Arbeitsplatz "
                                            "wiederhergestellt")),
                     qPrintable(refused.err));
        }
        CloseDatabase(S("marking"));
        PgSessionStashFlush();

        for (const QString &name : {foreign, db, S("postgres")}) {
            const TRun refused = RunAdmin({S("drop"), name});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains(S("keine übrig gebliebene Datenbank")),
                     qPrintable(refused.err));
        }
        TRun dropped = RunAdmin({S("drop"), neu});
        QVERIFY2(dropped.exitCode == 0, qPrintable(dropped.err));
        dropped = RunAdmin({S("drop"), alt});
        QVERIFY2(dropped.exitCode == 0, qPrintable(dropped.err));
        const QStringList files
            = QDir(AppConfig->DirBackup()).entryList({alt + S("_*.backup")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(dropped.out.contains(files.first()), qPrintable(dropped.out));
        QCOMPARE(DbBackup::CheckPgArchive(settings, QDir(AppConfig->DirBackup()).filePath(
                                                        files.first())),
                 QString());
        DropDatabase(foreign);
        QCOMPARE(LeftAside(db), QStringList());
    }

    // A database of another hotel whose name has a leftover's form (the date has eight hex
    // digits), beside what killed restores left: one killed between making its database and
    // marking it, one after, one after the names changed. check lists the marked ones alone
    // and names the others apart; drop takes the marked ones and the empty unmarked one the
    // restore made, and refuses the other, which stays as it was.
    void leftovers_onlyMarkedOnesAreTaken()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Hotel Vorher"));
        const TDbSettings settings = m.Db->Settings();
        const QString db = settings.DATABASE;
        const QString backup = BackupFile(m, S("vorher"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), settings, backup, error), qPrintable(error));
        m.Db->WriteIni();
        m.Dm.reset();
        m.Db->CloseKeptConnection();
        const QString other = db + S("_neu_20260101");
        const auto cleanup = qScopeGuard([&] {
            for (const QString &name : LeftAside(db))
                DropDatabase(name);
        });
        PgServerRun(S("create database %1").arg(QuoteServerName(other)));
        AsServerAdmin(other, [](const QSqlDatabase &d) {
            SqlRun(d, S("create table gaeste (name text)"));
            SqlRun(d, S("insert into gaeste values ('Gast des anderen Hotels')"));
        });

        // Each kill leaves one database beside the hotel's.
        const auto killedAt = [&](const std::function<bool(const QString &)> &at) {
            const QStringList before = LeftAside(db);
            RestoreKilledAt(settings, backup, at);
            QStringList now = LeftAside(db);
            for (const QString &name : before)
                now.removeOne(name);
            PgServerRun(S("alter database %1 allow_connections true").arg(QuoteServerName(db)));
            return now.size() == 1 ? now.first() : QString();
        };
        const QString unmarked
            = killedAt([](const QString &sql) { return sql.startsWith(S("COMMENT ON DATABASE")); });
        const QString neu
            = killedAt([](const QString &sql) { return sql.contains(S(" RENAME TO ")); });
        const QString alt
            = killedAt([](const QString &sql) { return sql.startsWith(S("DROP DATABASE")); });
        QVERIFY2(unmarked.contains(S("_neu_")) && neu.contains(S("_neu_"))
                     && alt.contains(S("_alt_")),
                 qPrintable(LeftAside(db).join(u' ')));

        const QString notMarked = S("Die Datenbank \"%1\", benannt wie eine übrig gebliebene "
                                    "Datenbank einer Wiederherstellung, trägt keine Kennzeichnung "
                                    "einer Wiederherstellung; womöglich die Datenbank eines "
                                    "anderen Hotels.");
        const TRun check = RunAdmin({S("check")});
        const auto listed = [&check](const QString &name) {
            return check.out.contains(
                S("Übrig von einer abgebrochenen Wiederherstellung: Datenbank \"%1\"").arg(name));
        };
        QVERIFY2(listed(neu) && listed(alt) && !listed(unmarked) && !listed(other),
                 qPrintable(check.out));
        // Both are the hotel's owner's, as its restores' are: drop takes the one of them that is
        // empty.
        const QString ifEmpty = S(" Ist sie leer, wie eine vor ihrer Kennzeichnung abgebrochene "
                                  "Wiederherstellung sie zurücklässt, entfernt \"gastrion-admin "
                                  "drop %1\" sie.\n");
        QVERIFY2(check.out.contains(notMarked.arg(other) + ifEmpty.arg(other))
                     && check.out.contains(notMarked.arg(unmarked) + ifEmpty.arg(unmarked))
                     && check.out.contains(S("nimmt keine Verbindungen an; nicht geöffnet")),
                 qPrintable(check.out));
        QVERIFY2(!check.out.contains(S("Gast des anderen Hotels")), qPrintable(check.out));

        const TRun refused = RunAdmin({S("drop"), other});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err, notMarked.arg(other) + S(" Es wurde nichts geändert.\n"));
        for (const QString &name : {unmarked, neu, alt}) {
            const TRun dropped = RunAdmin({S("drop"), name});
            QVERIFY2(dropped.exitCode == 0, qPrintable(dropped.err));
        }
        QCOMPARE(LeftAside(db), QStringList {other});
        AsServerAdmin(other, [](const QSqlDatabase &d) {
            QCOMPARE(Value(d, S("select string_agg(name, ',') from gaeste")),
                     S("Gast des anderen Hotels"));
        });
        // The hotel's database is the restored one and carries no mark.
        AsServerAdmin(db, [](const QSqlDatabase &d) {
            QCOMPARE(Value(d, S("select M_NAME1 from MANDANT")), S("Hotel Vorher"));
            QCOMPARE(Value(d,
                           S("select coalesce(shobj_description(oid, 'pg_database'), '-') "
                             "from pg_database where datname = current_database()")),
                     S("-"));
        });
    }

    // Databases named and marked like the hotel's leftovers whose code would run as the hotel's
    // login were they read as the program reads its own: one of another login, one of the
    // hotel's owner with a view MANDANT over a function, one with a forced row-level policy on
    // BUCH. Their code records the login it runs as, outside them (through dblink, in the
    // maintenance database). After check and drop the record is empty, the other login's
    // database is named apart and stays; the hotel's owner's are listed and dropped, and so is
    // what a restore left.
    void leftovers_noCodeOfTheirsRuns()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestEnvironment env;
        const QString tail = QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString other = S("fremd_") + tail, record = S("aufzeichnung_") + tail;
        PgServerRun(S("create role %1 login createdb").arg(other));
        PgServerRun(S("create table public.%1 (wer text)").arg(record));
        std::optional<TPgLogin> login(std::in_place);
        const QString hotel = login->Role;
        const auto cleanup = qScopeGuard([&] {
            PgSessionStashFlush();
            for (const QString &name : LeftAside(hotel))
                DropDatabase(name);
            login.reset();
            PgServerRun(S("drop role if exists %1").arg(other));
            PgServerRun(S("drop table if exists public.%1").arg(record));
        });
        const TRun created = login->Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString backup = env.Home() + S("/hotel.backup");
        {
            const QSqlDatabase db = OpenDatabase(login->Settings, QString(), S("login"));
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel Eigen')"));
            QString error;
            QVERIFY2(DbBackup::Backup(db, login->Settings, backup, error), qPrintable(error));
        }
        CloseDatabase(S("login"));
        PgSessionStashFlush();
        AwaitNoSessions(hotel);

        // The recorder: a function of the server's administrator that writes who called it.
        const TServerAddress address = ServerAddress(TTestDatabase::PgServerSettings());
        const QString target
            = S("host=%1 port=%2 dbname=postgres user=%3")
                  .arg(address.host, address.port, TTestDatabase::PgServerSettings().USERNAME);
        const QString recorder
            = S("create function public.aufzeichnen(wer text) returns boolean language plpgsql "
                "security definer as $f$ begin perform public.dblink_exec(%1, "
                "format('insert into public.%2 values (%L)', wer)); return true; end $f$")
                  .arg(S("'") + target + S("'"), record);
        const QString forged = hotel + S("_alt_0badc0de"), viewed = hotel + S("_alt_0badc0d1"),
                      policed = hotel + S("_neu_0badc0d2");
        struct TCase
        {
            QString Name;
            QString Owner;
            bool Replaced;
            QStringList Sql;
        };
        const QStringList view {
            S("alter table MANDANT rename to mandant_echt"),
            S("create function public.mandant_zeilen() returns setof mandant_echt language sql "
              "as $f$ select * from mandant_echt where public.aufzeichnen(current_user::text) "
              "$f$"),
            S("create view MANDANT as select * from public.mandant_zeilen()"),
            S("grant select on MANDANT to public")};
        const QList<TCase> cases {
            {forged, other, true, view},
            {viewed, hotel, true, view},
            {policed,
             hotel,
             false,
             {S("insert into BUCH (BUCH_NR) values (1)"),
              S("alter table BUCH enable row level security"),
              S("alter table BUCH force row level security"),
              S("create policy alle on BUCH using (public.aufzeichnen(current_user::text))")}}};
        for (const TCase &c : cases) {
            PgServerRun(S("create database %1 template %2 owner %3").arg(c.Name, hotel, c.Owner));
            AsServerAdmin(c.Name, [&](const QSqlDatabase &db) {
                SqlRun(db, S("create extension dblink"));
                SqlRun(db, recorder);
                for (const QString &sql : c.Sql)
                    SqlRun(db, sql);
            });
            MarkLeftover(c.Name, hotel, c.Replaced);
        }
        // The recorder records.
        AsServerAdmin(viewed, [](const QSqlDatabase &db) {
            QCOMPARE(Value(db, S("select count(*) from MANDANT")), S("1"));
        });
        const auto recorded = [&record] {
            TDbSettings s = TTestDatabase::PgServerSettings();
            s.DATABASE = S("postgres");
            QString who;
            {
                const QSqlDatabase db = OpenDatabase(s, QString(), S("record"));
                who = Value(
                    db, S("select coalesce(string_agg(wer, ','), '') from public.%1").arg(record));
                SqlRun(db, S("delete from public.%1").arg(record));
            }
            CloseDatabase(S("record"));
            return who;
        };
        QCOMPARE(recorded(), TTestDatabase::PgServerSettings().USERNAME);

        // A restore of the hotel's login cut off before the names change leaves its own.
        const QStringList before = LeftAside(hotel);
        RestoreKilledAt(login->Settings, backup,
                        [](const QString &sql) { return sql.contains(S(" RENAME TO ")); });
        PgServerRun(S("alter database %1 allow_connections true").arg(hotel));
        QStringList made = LeftAside(hotel);
        for (const QString &name : before)
            made.removeOne(name);
        QCOMPARE(made.size(), 1);
        const QString restored = made.first();

        const TRun check = RunAdmin({S("check")});
        QCOMPARE(recorded(), QString());
        const auto line = [&check](const QString &name) {
            for (const QString &l : check.out.split(u'\n'))
                if (l.contains(S("\"%1\"").arg(name)))
                    return l;
            return QString();
        };
        const QString listed = S("Übrig von einer abgebrochenen Wiederherstellung: Datenbank "
                                 "\"%1\" (");
        const QString foreignText
            = S("Die Datenbank \"%1\" trägt die Kennzeichnung einer Wiederherstellung der "
                "Datenbank \"%2\", gehört aber \"%3\", nicht \"%2\", dem Eigentümer der Datenbank "
                "\"%2\", dem eine Wiederherstellung ihre Datenbanken gibt; womöglich die "
                "Datenbank eines anderen Hotels oder Programms. Sie wird weder geöffnet noch "
                "entfernt.")
                  .arg(forged, hotel, other);
        QCOMPARE(line(forged), foreignText);
        QVERIFY2(line(viewed).startsWith(listed.arg(viewed))
                     && line(viewed).contains(S(": nicht lesbar: \"mandant\" ist im Schema "
                                                "\"public\" keine Tabelle")),
                 qPrintable(check.out));
        QVERIFY2(line(policed).startsWith(listed.arg(policed))
                     && line(policed).contains(S(": nicht lesbar: "))
                     && line(policed).contains(S("row-level security")),
                 qPrintable(check.out));
        QVERIFY2(line(restored).startsWith(listed.arg(restored))
                     && line(restored).contains(
                         S("Hotel \"Hotel Eigen\", Schemaversion 201801, 0 Buchungen")),
                 qPrintable(check.out));

        const TRun refused = RunAdmin({S("drop"), forged});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err, foreignText + S(" Es wurde nichts geändert.\n"));
        for (const QString &name : {viewed, policed, restored}) {
            const TRun dropped = RunAdmin({S("drop"), name});
            QVERIFY2(dropped.exitCode == 0, qPrintable(name + u' ' + dropped.err));
        }
        QCOMPARE(recorded(), QString());
        QCOMPARE(LeftAside(hotel), QStringList {forged});
    }

    // Another database takes the name of the restore's new one before the restore makes it:
    // the restore fails and leaves that database as it was.
    void restorePostgres_newNameTaken_leavesThatDatabase()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString backup = BackupFile(m, S("gestern"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        const QString db = m.Db->Settings().DATABASE;
        QString taken;
        const auto cleanup = qScopeGuard([&] {
            if (!taken.isEmpty())
                DropDatabase(taken);
        });
        bool making = false;
        BeforeSqlStatement = [&](const QString &sql) {
            static const QRegularExpression create(S("^CREATE DATABASE \"([^\"]+)\""));
            const QRegularExpressionMatch match = create.match(sql);
            if (making || !taken.isEmpty() || !match.hasMatch())
                return;
            making = true;
            taken = match.captured(1);
            PgServerRun(S("create database %1").arg(QuoteServerName(taken)));
            making = false;
        };
        m.Db->CloseKeptConnection();
        const bool restored = DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), backup, error);
        BeforeSqlStatement = nullptr;
        QVERIFY(!restored);
        QVERIFY2(taken.startsWith(db + S("_neu_")), qPrintable(taken));
        QCOMPARE(LeftAside(db), QStringList {taken});
        QVERIFY(AcceptsSessions(db));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
    }

    // The server's superuser made the hotel; its login owns none of the tables. The restore
    // under that login names the right it lacks; the statement it prints, run as printed, lets
    // it restore: the backup's rows are back, the hotel's zone stays, and the login owns what
    // it restored.
    void restorePostgres_adviceFollowed_restoresAsTheLogin_data()
    {
        QTest::addColumn<bool>("ownsDatabase"); // else it may make databases
        QTest::addColumn<QString>("advice");
        QTest::newRow("owner without CREATEDB") << true << S("ALTER ROLE");
        QTest::newRow("CREATEDB without the database") << false << S("ALTER DATABASE");
    }
    void restorePostgres_adviceFollowed_restoresAsTheLogin()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        QFETCH(bool, ownsDatabase);
        QFETCH(QString, advice);
        TTestEnvironment env;
        const QString tail = QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString hotel = S("Nord ") + tail, login = S("L Nord ") + tail;
        PgServerRun(S("create role %1 login %2")
                        .arg(QuoteServerName(login), ownsDatabase ? QString() : S("createdb")));
        const auto cleanup = qScopeGuard([&] {
            PgSessionStashFlush();
            const QStringList made = LeftAside(hotel) << hotel;
            for (const QString &name : made)
                DropDatabase(name);
            PgServerRun(S("drop owned by %1").arg(QuoteServerName(login)));
            PgServerRun(S("drop role %1").arg(QuoteServerName(login)));
        });
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = hotel;
        WritePgIni(admin);
        const TRun created = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")});
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString backup = env.Home() + S("/nord.backup");
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Nord gestern')"));
            SqlRun(db,
                   S("grant select, insert, update, delete on all tables in schema public to "
                     "%1")
                       .arg(QuoteServerName(login)));
            SqlRun(db,
                   S("grant usage, select on all sequences in schema public to %1")
                       .arg(QuoteServerName(login)));
            QString error;
            QVERIFY2(DbBackup::Backup(db, admin, backup, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Nord heute'"));
        });
        if (ownsDatabase)
            PgServerRun(S("alter database %1 owner to %2")
                            .arg(QuoteServerName(hotel), QuoteServerName(login)));
        TDbSettings asLogin = admin;
        asLogin.USERNAME = login;
        asLogin.PASSWORD.clear();
        const auto restore = [&](QString &error) {
            bool ok = false;
            {
                const QSqlDatabase db = OpenDatabase(asLogin, QString(), S("restorer"));
                ok = DbBackup::RestorePostgres(db, asLogin, backup, error);
            }
            CloseDatabase(S("restorer"));
            PgSessionStashFlush();
            AwaitNoSessions(hotel);
            return ok;
        };
        QString error;
        QVERIFY(!restore(error));
        static const QRegularExpression statement(S("\"(ALTER (?:ROLE|DATABASE) .*?;)\""));
        const QRegularExpressionMatch printed = statement.match(error);
        QVERIFY2(printed.hasMatch() && printed.captured(1).startsWith(advice), qPrintable(error));
        QVERIFY2(error.endsWith(S("Es wurde nichts geändert.")), qPrintable(error));
        PgServerRun(printed.captured(1));

        QVERIFY2(restore(error), qPrintable(error));
        QCOMPARE(RestoredState(hotel), S("%1 | %1 | Nord gestern | Europe/Berlin").arg(login));
        QCOMPARE(LeftAside(hotel), QStringList());
    }

    // The server's superuser restores the hotel of a login, which owns its database and tables:
    // they stay the login's, and its zeitzone works afterwards.
    void restorePostgres_bySuperuser_keepsTheLoginsHotel()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestEnvironment env;
        TPgLogin login;
        const TRun created = login.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString backup = env.Home() + S("/pult.backup");
        {
            const QSqlDatabase db = OpenDatabase(login.Settings, QString(), S("login"));
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Pult gestern')"));
            QString error;
            QVERIFY2(DbBackup::Backup(db, login.Settings, backup, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Pult heute'"));
        }
        CloseDatabase(S("login"));
        PgSessionStashFlush();
        AwaitNoSessions(login.Role);
        const QString zone = RestoredState(login.Role).section(S(" | "), 3);
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = login.Role;
        {
            const QSqlDatabase db = OpenDatabase(admin, QString(), S("restorer"));
            QString error;
            QVERIFY2(DbBackup::RestorePostgres(db, admin, backup, error), qPrintable(error));
        }
        CloseDatabase(S("restorer"));
        PgSessionStashFlush();
        AwaitNoSessions(login.Role);
        QCOMPARE(RestoredState(login.Role), S("%1 | %1 | Pult gestern | %2").arg(login.Role, zone));
        const TRun r = RunAdmin({S("zeitzone"), S("Asia/Tokyo")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(RestoredState(login.Role).section(S(" | "), 3), S("Asia/Tokyo"));
    }

    // A backup holds a table of another role beside the hotel's: the hotel's login may neither
    // leave it to that role nor take it from it. Its restore is refused before the database is
    // closed or another one made, naming the table, its owner and the way; the database stays
    // as it was. The server's administrator restores it, and every owner stays.
    void restorePostgres_foreignObjectOfTheBackup_refusedForTheLogin()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestEnvironment env;
        const QString other = S("andere_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        PgServerRun(S("create role %1").arg(other));
        const auto dropRole = qScopeGuard([&] {
            PgSessionStashFlush();
            PgServerRun(S("drop role if exists %1").arg(other));
        });
        TPgLogin login;
        const TRun created = login.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString hotel = login.Role, backup = env.Home() + S("/fremd.backup");
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = hotel;
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel gestern')"));
            SqlRun(db, S("create table public.fremde_liste (x integer)"));
            SqlRun(db, S("alter table public.fremde_liste owner to %1").arg(other));
            QString error;
            QVERIFY2(DbBackup::Backup(db, admin, backup, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Hotel heute'"));
        });
        QStringList statements;
        BeforeSqlStatement = [&statements](const QString &sql) { statements << sql; };
        QString error, details;
        bool restored = true;
        {
            const QSqlDatabase db = OpenDatabase(login.Settings, QString(), S("restorer"));
            restored
                = DbBackup::RestorePostgres(db, login.Settings, backup, error, nullptr, &details);
        }
        BeforeSqlStatement = nullptr;
        CloseDatabase(S("restorer"));
        PgSessionStashFlush();
        QVERIFY(!restored);
        QCOMPARE(error,
                 S("Die Datensicherung \"%1\" enthält Objekte, die nicht zu diesem Programm "
                   "gehören: TABLE public.fremde_liste (Eigentümer \"%2\"). Die Anmeldung \"%3\" "
                   "kann sie ihren Eigentümern nicht lassen (das kann nur ein Superuser, oder der "
                   "Eigentümer der Datenbank, wenn alle Objekte ihm gehören), und sie nimmt sie "
                   "ihnen nicht. Bitte lassen Sie die Datensicherung vom Administrator des "
                   "Datenbankservers wiederherstellen, angemeldet als Superuser (USERNAME in "
                   "gastrion.ini); dann behalten alle Objekte ihre Eigentümer. Die Datenbank "
                   "\"%4\" ist unverändert, es wurde nichts geändert.")
                     .arg(QDir::toNativeSeparators(backup), other, login.Role, hotel));
        for (const QString &sql : statements)
            QVERIFY2(!sql.contains(S("CREATE DATABASE")) && !sql.contains(S("ALLOW_CONNECTIONS")),
                     qPrintable(sql));
        QVERIFY(AcceptsSessions(hotel));
        QCOMPARE(LeftAside(hotel), QStringList());
        QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                 S("%1 | %1 | Hotel heute").arg(login.Role));

        {
            const QSqlDatabase db = OpenDatabase(admin, QString(), S("restorer"));
            QVERIFY2(DbBackup::RestorePostgres(db, admin, backup, error), qPrintable(error));
        }
        CloseDatabase(S("restorer"));
        PgSessionStashFlush();
        AwaitNoSessions(hotel);
        QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                 S("%1 | %1 | Hotel gestern").arg(login.Role));
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            QCOMPARE(Value(db,
                           S("select tableowner from pg_tables where tablename = "
                             "'fremde_liste'")),
                     other);
        });
    }

    // pg_restore refuses the backup (it grants to a login the server no longer has): said in
    // German with what stays, pg_restore's words behind; the database is as it was.
    void restorePostgres_toolRefuses_saysWhatStays()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString ghost = S("geist_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        PgServerRun(S("create role %1").arg(ghost));
        SqlRun(m.Conn(), S("grant select on MANDANT to %1").arg(ghost));
        const QString backup = BackupFile(m, S("geist"));
        QString error, details;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("revoke select on MANDANT from %1").arg(ghost));
        PgServerRun(S("drop role %1").arg(ghost));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        m.Db->CloseKeptConnection();
        const QString db = m.Db->Settings().DATABASE;
        QVERIFY(!DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), backup, error, nullptr,
                                           &details));
        QCOMPARE(error,
                 S("Die Datensicherung \"%1\" konnte nicht wiederhergestellt werden; "
                   "\"pg_restore\" hat sie nicht eingespielt. Die Datenbank \"%2\" ist "
                   "unverändert, es wurde nichts geändert.")
                     .arg(QDir::toNativeSeparators(backup), db));
        QVERIFY2(details.contains(S("pg_restore: error: "))
                     && details.contains(S("role \"%1\" does not exist").arg(ghost)),
                 qPrintable(details));
        QVERIFY(AcceptsSessions(db));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        QCOMPARE(LeftAside(db), QStringList());
    }

    // The safety copy cannot be written: the embedded database refuses the restore and keeps
    // its content; a server database is replaced, and the replaced one stays on the server
    // under the name the message gives.
    void restore_safetyCopyFails_nothingIsLost()
    {
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString backup = BackupFile(m, S("gestern"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        // A file where the folder of the copy would be.
        const QString blocked = m.Env.Home() + S("/Sicherungen");
        {
            QFile f(blocked);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        m.Db->CloseKeptConnection();
        DbBackup::TSafetyCopy copy {blocked + S("/vor_Restore.") + QFileInfo(backup).suffix(),
                                    QString()};
        const bool restored
            = DbBackup::RestoreDatabase(m.Conn(), m.Db->Settings(), backup, error, &copy);
        if (!TestOnPostgres()) {
            QVERIFY(!restored);
            QVERIFY2(error.contains(S("der aktuellen Datenbank ist fehlgeschlagen")),
                     qPrintable(error));
            QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
            return;
        }
        QVERIFY2(restored, qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Gestern"));
        const QStringList kept = LeftAside(m.Db->Settings().DATABASE);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(copy.Problem.contains(S("konnte nicht in")) && copy.Problem.contains(kept.first()),
                 qPrintable(copy.Problem));
        TDbSettings s = m.Db->Settings();
        s.DATABASE = kept.first();
        {
            const QSqlDatabase old = OpenDatabase(s, QString(), S("kept"));
            QCOMPARE(Value(old, S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        }
        CloseDatabase(S("kept"));
        DropDatabase(kept.first());
    }

    // A process killed while it restores leaves the old or the new database, never a mix.
    void restore_killed_leavesOldOrNew()
    {
        if (TestOnPostgres())
            QSKIP("restores the embedded database");
        TTestDataModule m;
        StoreMandant(S("Alt"));
        // A large backup, so that the copy takes a while.
        SqlRun(m.Conn(), S("create table BALLAST (X text)"));
        SqlRun(m.Conn(), S("insert into BALLAST (X) with recursive n(i) as (select 1 union all "
                           "select i + 1 from n where i < 200000) select printf('%0200d', i) "
                           "from n"));
        const QString backup = m.Env.Home() + S("/gross.db");
        QString error;
        QVERIFY(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Neu'"));
        SqlRun(m.Conn(), S("drop table BALLAST"));
        const QString dbFile = m.Db->Settings().SqliteFile(m.Db->DataDir());
        m.Dm.reset(); // the killed process is the only one on the file

        for (int delayMs : {5, 40, 150}) {
            const pid_t child = fork();
            if (child == 0) {
                QSqlDatabase db = QSqlDatabase::addDatabase(S("QSQLITE"), S("child"));
                db.setDatabaseName(dbFile);
                db.open();
                RegisterSqliteUnicode(db);
                QString e;
                DbBackup::RestoreEmbedded(db, backup, e);
                _exit(0);
            }
            QTest::qSleep(delayMs);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);

            QSqlDatabase db = QSqlDatabase::addDatabase(S("QSQLITE"), S("after"));
            db.setDatabaseName(dbFile);
            QVERIFY(db.open());
            RegisterSqliteUnicode(db);
            {
                QCOMPARE(Value(db, S("PRAGMA integrity_check")), S("ok"));
                const QString name = Value(db, S("select M_NAME1 from MANDANT"));
                const QString ballast = Value(db, S("select count(*) from sqlite_schema where "
                                                    "name = 'BALLAST'"));
                // Old: "Neu" without ballast; new: "Alt" with it.
                QVERIFY2((name == u"Neu" && ballast == u"0") || (name == u"Alt" && ballast == u"1"),
                         qPrintable(name + u' ' + ballast));
                if (name == u"Alt") { // back to the old state for the next round
                    SqlRun(db, S("update MANDANT set M_NAME1 = 'Neu'"));
                    SqlRun(db, S("drop table BALLAST"));
                }
            }
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(S("after"));
        }
    }

    // The same for a PostgreSQL restore, killed while pg_restore fills the new database, while
    // it is checked and while the names change.
    void restorePostgres_killed_leavesOldOrNew()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Alt"));
        SqlRun(m.Conn(), S("create table BALLAST (X text)"));
        SqlRun(m.Conn(),
               S("insert into BALLAST (X) select lpad(i::text, 200, '0') from "
                 "generate_series(1, 200000) i"));
        const QString backup = BackupFile(m, S("gross"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Neu'"));
        SqlRun(m.Conn(), S("drop table BALLAST"));
        const TDbSettings settings = m.Db->Settings();
        m.Dm.reset(); // the killed process is the only one on the database
        m.Db->CloseKeptConnection();

        // The first run is not killed: it tells how long a whole restore takes here, and the
        // later ones are killed at parts of that time.
        qint64 wholeMs = 0;
        int leftClosed = 0;
        for (double part : {1.0, 0.1, 0.4, 0.7, 0.9, 0.97}) {
            QElapsedTimer running;
            running.start();
            // The child's server sessions are its own, none kept by this process.
            PgSessionStashFlush();
            const pid_t child = fork();
            if (child == 0) {
                QString e;
                bool ok = false;
                try {
                    const QSqlDatabase db = OpenDatabase(settings, QString(), S("child"));
                    ok = DbBackup::RestorePostgres(db, settings, backup, e);
                } catch (...) {
                }
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            if (part == 1.0) {
                // While a restore works on the closed database, the command that opens a
                // closed one refuses (on a slow machine the restore may have opened the new
                // database first: then the command finds nothing to open).
                QElapsedTimer waiting;
                waiting.start();
                while (AcceptsSessions(settings.DATABASE) && waiting.elapsed() < 20000)
                    QTest::qSleep(20);
                const TRun unlock = RunAdmin({S("unlock")});
                QVERIFY2((unlock.exitCode == 1
                          && unlock.err.contains(S("wird gerade wiederhergestellt")))
                             || (unlock.exitCode == 0
                                 && unlock.out.contains(S("ist für alle Arbeitsplätze geöffnet"))),
                         qPrintable(unlock.out + unlock.err));
            }
            if (part < 1.0) {
                QTest::qSleep(int(part * double(wholeMs)));
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            } else {
                waitpid(child, &status, 0);
                wholeMs = running.elapsed();
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            // What the killed restore left aside (a pg_restore may still fill it) goes.
            for (const QString &left : LeftAside(settings.DATABASE))
                DropDatabase(left);
            // Killed while the database was closed to new sessions: the check says so and how
            // it is opened, and that command opens it.
            if (!AcceptsSessions(settings.DATABASE)) {
                ++leftClosed;
                const TRun check = RunAdmin({S("check")});
                QCOMPARE(check.exitCode, 1);
                QVERIFY2(check.err.contains(S("Eine abgebrochene Wiederherstellung lässt sie so "
                                              "zurück; dann wird sie mit \"gastrion-admin unlock\" "
                                              "wieder für alle Arbeitsplätze geöffnet.")),
                         qPrintable(check.err));
                const TRun unlock = RunAdmin({S("unlock")});
                QVERIFY2(unlock.exitCode == 0, qPrintable(unlock.err));
                QVERIFY2(unlock.out.contains(S("wieder für alle Arbeitsplätze geöffnet")),
                         qPrintable(unlock.out));
            }
            QVERIFY(AcceptsSessions(settings.DATABASE));

            {
                QSqlDatabase db = OpenDatabase(settings, QString(), S("after"));
                const QString name = Value(db, S("select M_NAME1 from MANDANT"));
                const QString ballast = Value(db,
                                              S("select count(*) from pg_class where relname "
                                                "= 'ballast'"));
                // Old: "Neu" without ballast; new: "Alt" with it.
                QVERIFY2((name == u"Neu" && ballast == u"0") || (name == u"Alt" && ballast == u"1"),
                         qPrintable(QString::number(part) + u' ' + name + u' ' + ballast));
                QVERIFY(part < 1.0 || name == u"Alt");
                if (name == u"Alt") {
                    QCOMPARE(Value(db, S("select count(*) from BALLAST")), S("200000"));
                    SqlRun(db, S("update MANDANT set M_NAME1 = 'Neu'"));
                    SqlRun(db, S("drop table BALLAST"));
                }
            }
            CloseDatabase(S("after"));
        }
        // The database is closed for nearly the whole restore.
        QVERIFY(leftClosed > 0);
        // Once opened, it is checked as ever.
        const TRun check = RunAdmin({S("check")});
        QVERIFY2(!check.err.contains(S("Wiederherstellung")), qPrintable(check.err));
    }
};

QTEST_MAIN(TestDbBackup)
#include "tst_dbbackup.moc"
