// The backup: its file, its copy while written, and the files a restore refuses.

#include "masterdata/dbbackupfixtures.h"

GASTRION_DB_TEST

class TestDbBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void proposedFile_namedAfterTheMoment()
    {
        // Hour, minute and second have one digit each, so the expected 090507 shows that they are
        // padded with zeros. The flag chooses the ending: true gives .db, as for the embedded
        // database, false gives .backup.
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
        // The mask keeps the four read and write bits of group and others; an empty rest means
        // none of them is set, whatever the owner's bits are.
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
        // These have the shape of a killed run's files: the backup's name, a dot, eight lower-case
        // hex digits and .tmp, with -journal behind it for a journal. The last journal stands
        // without its copy and must be found all the same. The order counts, as the list is
        // compared entry by entry with what LeftoverCopies returns.
        const QStringList killed {dir + S("/alt") + ext + S(".0123abcd.tmp"),
                                  dir + S("/alt") + ext + S(".0123abcd.tmp-journal"),
                                  dir + S("/nur") + ext + S(".4567cdef.tmp-journal")};
        // Each name misses that shape in its own way: the first has no hex digits, the second goes
        // on after .tmp, the third has capitals in its digits. None may be listed or removed.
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
        // The start values of size and mode would fail the checks below if the hook never got as
        // far as setting them. The lists start empty, which those checks would accept, so hookRan
        // and ownTemp are checked before them.
        qint64 ownTempSize = -1;
        QFileDevice::Permissions ownTempMode = QFileDevice::ReadOther;
        QStringList killedLeft, listedMeanwhile;
        SetFileSetStepHook([&](const QString &step) {
            // The backup started inside the hook reaches this same step again. hookRan is set
            // before that call, so the inner run passes straight through instead of starting a
            // third backup.
            if (step != u"backup copy created" || hookRan)
                return;
            hookRan = true;
            const QStringList temps = QDir(dir).entryList({S("eigen*.tmp")}, QDir::Files);
            if (temps.size() != 1)
                return;
            ownTemp = dir + u'/' + temps.first();
            ownTempSize = QFileInfo(ownTemp).size();
            ownTempMode = OthersMay(ownTemp);
            // Looked at before the second backup runs, so that the removal of the killed copies is
            // the outer run's doing and not that of the inner one.
            for (const QString &f : killed)
                if (QFileInfo::exists(f))
                    killedLeft << f;
            // The outer run's copy exists in dir at this moment but is in use, so an empty list is
            // expected: a held copy does not count as a leftover.
            listedMeanwhile = DbBackup::LeftoverCopies(dir);
            besideWritten = DbBackup::Backup(m.Conn(), m.Db->Settings(), beside, besideError);
            ownHeld = QFileInfo::exists(ownTemp);
        });
        // A failed QVERIFY returns from the function at once, so a guard removes the hook on every
        // way out. Declared after the locals that the hook refers to, it runs before they are
        // destroyed.
        const auto noHook = qScopeGuard([] { SetFileSetStepHook(nullptr); });
        if (restore) {
            m.Db->CloseKeptConnection();
            // Here own is the restore's safety copy, so the checks below hold for it just as for a
            // plain backup. Trouble with that copy is reported in Problem, apart from the
            // restore's error.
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
        // Copied now because m.Dm is given up before the fork; the child and the later backup open
        // their connections from these two values.
        const TDbSettings settings = m.Db->Settings();
        const QString dataDir = m.Db->DataDir();
        m.Db->WriteIni();
        // The check command below is given no folder, so the copy has to lie in the configured one
        // to be found.
        const QString dir = AppConfig->DirBackup();
        const QString ext = Extension();
        const QString source = BackupFile(m, S("quelle"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), settings, source, error), qPrintable(error));
        // The killed process is the only one on the database.
        m.Dm.reset();
        // An SQLite connection must not be carried over a fork, and a server session would be
        // shared by both processes, so nothing may be open when the child starts.
        m.Db->CloseKeptConnection();
        if (TestOnPostgres())
            PgSessionStashFlush();

        // The usual umask lets everybody read what it makes.
        const mode_t mask = ::umask(022);
        // The child inherits the umask set just before. With 022 a file created as 0666 comes out
        // as 0644, readable by all, so a private copy at the end shows that its mode was set on
        // purpose.
        const pid_t child = fork();
        if (child == 0) {
            // Set in the child only, so the parent's later backup is not killed. SIGKILL cannot be
            // caught: no destructor or handler gets to remove the copy, as in a real crash.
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
            // Reached only if the kill did not happen. _exit leaves without running the exit
            // handlers or the destructors of objects copied from the parent, and its normal status
            // makes the WIFSIGNALED check fail.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ::umask(mask);
        QVERIFY2(WIFSIGNALED(status), "killed while it wrote its copy");
        // The killed restore cannot clear up databases it had set up beside the real one, so the
        // test drops those that LeftAside finds.
        if (TestOnPostgres())
            for (const QString &left : LeftAside(settings.DATABASE))
                DropServerDatabase(left);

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
            // The handle ends with this block, since Qt wants no handle left when the connection
            // is removed by name afterwards.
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
        // Only the settings name a database that does not exist; the open connection is left as it
        // is. The failure thus comes from the tool that works from the settings, and the error has
        // to name it.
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
        // Needed beside the next check: every text contains the empty string, so for the sound row
        // that check passes even with a problem reported. This line is what demands an empty
        // result there.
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
                // Leaves the first 8192 bytes, so the beginning still reads as a database. The
                // rest is overwritten in full length: a file of 40960 bytes gets 32768 new ones
                // and keeps its size.
                QVERIFY(f.seek(2 * 4096));
                f.write(QByteArray(int(size - 2 * 4096), '\xA5'));
            }
        }
        // Changed after the backup, so that a restore that went through in spite of the damage
        // would show as Hotel Gestern.
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        QVERIFY(!DbBackup::RestoreEmbedded(m.Conn(), backup, error));
        QVERIFY2(error.contains(S("keine Datensicherung dieses Programms")), qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        // The connection writes on.
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Morgen'"));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Morgen"));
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
        // The note itself gets the name, so it must be refused as before. It is passed without a
        // path, because only then does the argument begin with dashes; the current folder makes it
        // findable.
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
        // The row is moved to number 2 instead of deleted: the check misses company number 1, and
        // the undo can bring back the same row.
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
        // The change is in the database only while the backup is taken. After the undo the
        // database is sound again, so the refusal can only be due to the archive's content.
        SqlRun(m.Conn(), change);
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), undo);
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        m.Db->CloseKeptConnection();
        QVERIFY(!DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), backup, error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // The archive holds Hotel Am See, so Hotel Heute shows that the live database was not
        // exchanged.
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        QCOMPARE(LeftAside(m.Db->Settings().DATABASE), QStringList());
    }
};

QTEST_MAIN(TestDbBackup)
#include "tst_dbbackup.moc"
