// A desk that opens while a restore puts the restored database in the place of the hotel's:
// what it is told, and that it works on once the restore has ended.

#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "masterdata/dbbackup.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

GASTRION_DB_TEST

namespace {

// The first value of a statement; empty without a row.
QString OpenFirstValue(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toString() : QString();
}

// Whether a session waits to begin on the database of that name, as the server locks a
// database it renames until the renaming is committed. Run without the statement hook.
bool OpenSessionWaitsFor(const QSqlDatabase &observer, const QString &database)
{
    QSqlQuery q(observer);
    q.prepare(S("SELECT count(*) FROM pg_locks WHERE locktype = 'object' AND classid = "
                "'pg_database'::regclass AND objid = (SELECT oid FROM pg_database WHERE "
                "datname = :NAME) AND NOT granted"));
    q.bindValue(S(":NAME"), database);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

} // namespace

class TestDbBackupOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The server's maintenance database, closed by its administrator while no restore runs
    // (a hotel in "postgres" is served from template1): drop, unlock and the explanation of a
    // failed opening say so, not that a restore works, and give the statement that opens it;
    // run as given, drop goes on.
    void maintenanceDatabaseClosed_saidAsItIs()
    {
        if (!TestOnPostgres())
            QSKIP("a PostgreSQL server's own database");
        TTestEnvironment env;
        TDbSettings settings = TTestDatabase::PgServerSettings();
        settings.DATABASE = S("postgres");
        PgServerRun(S("alter database template1 allow_connections false"));
        auto reopen = qScopeGuard(
            [] { PgServerRun(S("alter database template1 allow_connections true")); });
        const QString statement = S("ALTER DATABASE \"template1\" ALLOW_CONNECTIONS true;");
        const QString said = S("Die Datenbank \"template1\" des Datenbankservers ist für "
                               "Verbindungen geschlossen. Über sie legt das Programm Datenbanken "
                               "an, benennt sie um, entfernt sie und öffnet sie nach einer "
                               "abgebrochenen Wiederherstellung wieder; keine Wiederherstellung "
                               "schließt sie. Ein Administrator des Datenbankservers öffnet sie "
                               "wieder mit: %1")
                                 .arg(statement);
        const QString leftover = S("postgres_neu_0a0b0c0d");
        QString text, details;
        QVERIFY(!DbBackup::DropLeftover(settings, leftover, env.Home(), text));
        QCOMPARE(text, S("Die Datenbank \"%1\" wurde nicht entfernt: %2").arg(leftover, said));
        const EDatabaseError closed(S("geschlossen"));
        QCOMPARE(DbBackup::OpenFailureText(settings, closed, details), said);

        PgServerRun(statement);
        reopen.dismiss();
        QVERIFY(!DbBackup::DropLeftover(settings, leftover, env.Home(), text));
        QCOMPARE(text, S("Die Datenbank \"%1\" gibt es auf dem Server \"%2\" nicht.")
                           .arg(leftover, settings.SERVER.trimmed()));
    }

    // The desk's session begins on the hotel's database while the restore renames it, and
    // waits for the renaming, which the server then refuses it for. While the restore still
    // works the desk is told so, as at the other moments; once it has ended, the desk opens
    // once more and works on the restored database. (The embedded file is replaced under a
    // lock that keeps every desk out, and renames nothing.)
    void deskOpeningWhileTheRestoreRenames_data()
    {
        QTest::addColumn<bool>("restoreEnded");
        QTest::newRow("restore still at work") << false;
        QTest::newRow("restore ended") << true;
    }
    void deskOpeningWhileTheRestoreRenames()
    {
        if (!TestOnPostgres())
            QSKIP("only a restore on the server renames the database");
        QFETCH(bool, restoreEnded);
        TTestDataModule m;
        SqlRun(m.Conn(), S("delete from MANDANT"));
        SqlRun(m.Conn(), S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Gesichert')"));
        const QString backup = m.Env.Home() + S("/gesichert.backup");
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Danach'"));
        m.Db->CloseKeptConnection();
        PgSessionStashFlush();

        const TDbSettings desk = m.Db->Settings();
        TDbSettings server = TTestDatabase::PgServerSettings();
        server.DATABASE = S("postgres");
        QSqlDatabase observer = OpenDatabase(server, QString(), S("open-observer"));
        QThread *const restoring = QThread::currentThread();
        std::unique_ptr<QThread> deskThread;
        QSemaphore restoreDone;
        std::atomic<bool> deskLooked = false;
        bool renaming = false, committing = false, held = false;
        QString deskSaid, deskRead;
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() != restoring) {
                // The desk's first statement is its look at the server after the refusal.
                if (restoreEnded && !deskLooked.exchange(true))
                    restoreDone.acquire();
                return;
            }
            if (sql.contains(S("RENAME TO"))) {
                renaming = true;
                return;
            }
            if (renaming && !committing && sql.trimmed() == u"COMMIT") {
                committing = true;
                PgSessionStashFlush();
                deskThread.reset(QThread::create([&] {
                    try {
                        DbBackup::OpenBesideRestore(
                            desk, [&] { OpenDatabase(desk, QString(), S("open-desk")); });
                        deskRead = OpenFirstValue(QSqlDatabase::database(S("open-desk")),
                                                  S("select M_NAME1 from MANDANT"));
                    } catch (const std::exception &e) {
                        deskSaid = ExceptionText(e);
                    }
                    CloseDatabase(S("open-desk"));
                }));
                deskThread->start();
                // Until the desk's session waits for the renaming to be committed (or the desk
                // is done otherwise, which the checks below name).
                while (!OpenSessionWaitsFor(observer, desk.DATABASE) && !deskThread->isFinished())
                    QThread::msleep(5);
                return;
            }
            // The restore's next statement: it waits for what the desk is told.
            if (committing && !restoreEnded && !held) {
                held = true;
                deskThread->wait();
            }
        };
        const bool restored = DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), backup, error);
        if (restoreEnded)
            restoreDone.release();
        if (deskThread)
            deskThread->wait();
        BeforeSqlStatement = nullptr;
        observer = QSqlDatabase();
        CloseDatabase(S("open-observer"));
        QVERIFY2(restored, qPrintable(error));
        QVERIFY(committing);
        QCOMPARE(OpenFirstValue(m.Conn(), S("select M_NAME1 from MANDANT")), S("Gesichert"));
        if (restoreEnded) {
            QVERIFY2(deskSaid.isEmpty(), qPrintable(deskSaid));
            QCOMPARE(deskRead, S("Gesichert"));
        } else {
            QCOMPARE(deskSaid,
                     S("Die Datenbank \"%1\" wird gerade aus einer Datensicherung "
                       "wiederhergestellt und nimmt bis dahin keine Verbindungen an. "
                       "Bitte versuchen Sie es nach der Wiederherstellung erneut.")
                         .arg(desk.DATABASE));
        }
    }
};

QTEST_MAIN(TestDbBackupOpen)
#include "tst_dbbackupopen.moc"
