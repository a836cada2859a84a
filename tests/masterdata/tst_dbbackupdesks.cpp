// The restore beside desks at work: what they save is kept or refused, never lost.

#include "masterdata/dbbackupfixtures.h"

GASTRION_DB_TEST

class TestDbBackupDesks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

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
};

QTEST_MAIN(TestDbBackupDesks)
#include "tst_dbbackupdesks.moc"
