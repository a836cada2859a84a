// gastrion-admin create, check and upgrade: what they make, name and refuse of a database.

#include "foundation/db/adminfixtures.h"

GASTRION_DB_TEST

class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void createsOnceAndChecks()
    {
        TTestEnvironment env;
        const QString ini = QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini"));
        QString dbName;
        if (TestOnPostgres()) {
            const TDbSettings s = TTestDatabase::PgServerSettings();
            dbName
                = QStringLiteral("ga_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
            TIniFile f(ini);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), s.SERVER);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), dbName);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), s.USERNAME);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("PASSWORD"), s.PASSWORD);
            QVERIFY(f.Save());
        } else {
            QVERIFY(!QFileInfo::exists(ini));
        }
        const TRun created = RunAdmin({QStringLiteral("create")});
        QCOMPARE(created.exitCode, 0);
        // It names what it made, and that it wrote gastrion.ini for the embedded database.
        const QString made = TestOnPostgres()
            ? QStringLiteral("Datenbank angelegt: \"%1\" auf dem Server \"%2\"")
                  .arg(dbName, TTestDatabase::PgServerSettings().SERVER)
            : QStringLiteral("Datenbank angelegt: eingebettete Datenbank \"%1\"")
                  .arg(QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.db")));
        QVERIFY2(created.out.contains(made), qPrintable(created.out));
        QCOMPARE(created.out.contains(QStringLiteral("Keine gastrion.ini gefunden: ") + ini),
                 !TestOnPostgres());
        // The embedded default was written with owner-only rights.
        QVERIFY(QFileInfo::exists(ini));
        QCOMPARE(QFileInfo(ini).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        const QString file = QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.db"));
        const QByteArray before = TestOnPostgres() ? QByteArray() : Hash(file);
        const TRun again = RunAdmin({QStringLiteral("create")});
        QVERIFY(again.exitCode != 0);
        QVERIFY2(again.err.contains(QStringLiteral("existiert bereits")), qPrintable(again.err));
        if (!TestOnPostgres())
            QCOMPARE(Hash(file), before);

        const TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 0);
        QVERIFY(check.out.contains(QStringLiteral("Schemaversion: 201801")));
        if (TestOnPostgres())
            DropServerDatabase(dbName);
    }

    // A server database that lowers text otherwise than the program (its lower(), by which
    // citext compares, makes of "İIẞ" other than "iiß") compares ids and names otherwise:
    // create fills such a database made by hand and names that, as check does.
    void createAndCheckNameAnotherCaseRule_data()
    {
        QTest::addColumn<QString>("locale"); // of CREATE DATABASE
        QTest::addColumn<QString>("lowered"); // empty: the program's rule
        QTest::newRow("C") << S("lc_collate 'C' lc_ctype 'C'") << S("İiẞ");
        QTest::newRow("ICU") << S(
            "locale_provider icu icu_locale 'und' lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                             << S("i\u0307iß");
        QTest::newRow("ICU, Turkish")
            << S("locale_provider icu icu_locale 'tr' lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
            << S("iıß");
        QTest::newRow("C.UTF-8") << S("lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'") << QString();
    }

    void createAndCheckNameAnotherCaseRule()
    {
        if (!TestOnPostgres())
            QSKIP("a server database's locale");
        QFETCH(QString, locale);
        QFETCH(QString, lowered);
        TTestEnvironment env;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.DATABASE
            = QStringLiteral("gc_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        PgServerRun(QStringLiteral("create database %1 template template0 encoding 'UTF8' %2")
                        .arg(s.DATABASE, locale));
        WritePgIni(s);
        const QString named = S("lower('İIẞ') ergibt '%1' statt 'iiß'").arg(lowered);
        const TRun created = RunAdmin({QStringLiteral("create")});
        const TRun check = RunAdmin({QStringLiteral("check")});
        PgSessionStashFlush();
        AwaitNoSessions(s.DATABASE);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        DropServerDatabase(s.DATABASE);
        QVERIFY2(created.out.contains(S("Datenbank angelegt")), qPrintable(created.err));
        QCOMPARE(created.exitCode, lowered.isEmpty() ? 0 : 1);
        QCOMPARE(check.exitCode, lowered.isEmpty() ? 0 : 1);
        QCOMPARE(upgrade.exitCode, lowered.isEmpty() ? 0 : 1);
        if (lowered.isEmpty()) {
            QVERIFY2(!created.out.contains(S("lower(")), qPrintable(created.out));
            QVERIFY2(!check.out.contains(S("lower(")), qPrintable(check.out));
            QVERIFY2(upgrade.out.contains(S("Es fehlte nichts.\n")), qPrintable(upgrade.out));
            return;
        }
        QVERIFY2(created.out.contains(named), qPrintable(created.out));
        // The note ends as a sentence, with what the administrator does; the upgrade leaves
        // the rule as it is, and neither promises otherwise.
        const QString remedy = S("Die Wiederherstellung einer Datensicherung legt eine "
                                 "Datenbank mit LC_CTYPE C.UTF-8 an: Bitte sichern Sie "
                                 "die Datenbank im Programm mit \"Datei\" → \"Backup\" und "
                                 "stellen Sie die Sicherung als ADMIN mit \"Datei\" → "
                                 "\"Restore\" wieder her.\n");
        QVERIFY2(check.out.contains(named)
                     && check.out.contains(S("vergleicht sie wie das Programm.\n"))
                     && check.out.contains(remedy)
                     && check.out.contains(
                         S("1 Unterschied(e) ändert \"gastrion-admin upgrade\" nicht.\n"))
                     && !check.out.contains(S("ergänzt, was fehlt")),
                 qPrintable(check.out));
        QVERIFY2(!upgrade.out.contains(S("Es fehlte nichts.\n"))
                     && upgrade.out.contains(
                         S("Es fehlte nichts, was \"gastrion-admin upgrade\" ergänzen kann."))
                     && upgrade.err.contains(S("Nicht geändert: Die Datenbank schreibt Text"))
                     && upgrade.err.contains(remedy),
                 qPrintable(upgrade.out + upgrade.err));
    }

    // Rows that a database of the program's rule would hold equal in a unique key ("İ-1" and
    // "i-1" in a database of the C locale) are named by check, since the restore it proposes
    // refuses them; one of them changed, the restore makes a database of the program's rule.
    void checkNamesKeysTheProgramsRuleMakesEqual()
    {
        if (!TestOnPostgres())
            QSKIP("a server database's locale");
        TTestEnvironment env;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.DATABASE
            = QStringLiteral("gk_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        PgServerRun(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                   "lc_collate 'C' lc_ctype 'C'")
                        .arg(s.DATABASE));
        WritePgIni(s);
        QCOMPARE(RunAdmin({QStringLiteral("create")}).exitCode, 1);
        const QString conn = S("case-keys");
        const auto run = [&](const QString &sql) {
            {
                const QSqlDatabase db = OpenDatabase(s, QString(), conn);
                SqlRun(db, sql);
            }
            CloseDatabase(conn);
        };
        run(S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel')"));
        run(S("insert into DBPARAM (DBP_NAME) values ('İ-1'), ('i-1'), ('İ-2')"));
        TRun check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 1
                     && check.out.contains(S("In einer Datenbank mit LC_CTYPE C.UTF-8 wären "
                                             "gespeicherte Zeilen in einem eindeutigen "
                                             "Schlüssel gleich:\nDBPARAM (DBP_NAME): 'i-1' "
                                             "und 'İ-1'\nBitte ändern Sie zuerst je eine "
                                             "davon; die Wiederherstellung unten scheitert "
                                             "sonst"))
                     && !check.out.contains(S("İ-2")),
                 qPrintable(check.out));

        // The restore as proposed, before and after one of them is changed.
        const QString backup = env.Home() + S("/hotel.backup");
        const auto restore = [&](QString &error) {
            PgSessionStashFlush();
            AwaitNoSessions(s.DATABASE);
            bool restored = false;
            {
                const QSqlDatabase db = OpenDatabase(s, QString(), conn);
                restored = DbBackup::Backup(db, s, backup, error)
                    && DbBackup::RestorePostgres(db, s, backup, error);
            }
            CloseDatabase(conn);
            return restored;
        };
        QString error;
        const bool refused = !restore(error);
        const QString refusal = error;
        run(S("update DBPARAM set DBP_NAME = 'i-3' where DBP_NAME = 'i-1'"));
        error.clear();
        const bool restored = restore(error);
        PgSessionStashFlush();
        check = RunAdmin({QStringLiteral("check")});
        DropServerDatabase(s.DATABASE);
        QVERIFY2(refused && refusal.contains(S("pg_restore")), qPrintable(refusal));
        QVERIFY2(restored, qPrintable(error));
        QVERIFY2(check.exitCode == 0 && !check.out.contains(S("lower(")),
                 qPrintable(check.out + check.err));
    }

    // An empty database (made by the administrator, or by a creation cut off) is named for
    // what it is by the check, the upgrade and the zone's correction, which change nothing.
    void checkAndUpgradeNameAnEmptyDatabase_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("check") << QStringList {QStringLiteral("check")};
        QTest::newRow("upgrade") << QStringList {QStringLiteral("upgrade")};
        QTest::newRow("zeitzone") << QStringList {QStringLiteral("zeitzone"),
                                                  QStringLiteral("Europe/Berlin")};
    }

    void checkAndUpgradeNameAnEmptyDatabase()
    {
        QFETCH(QStringList, command);
        if (command.first() == u"zeitzone" && !TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.DropAllTables();
        db.WriteIni();
        db.CloseKeptConnection();
        const TRun r = RunAdmin(command);
        const QString said = r.out + r.err;
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(said.contains(u"ist leer") && said.contains(u"\"gastrion-admin create\""),
                 qPrintable(said));
        QVERIFY2(!said.contains(u"200500") && !said.contains(u"Schemaversion")
                     && !said.contains(u"does not exist"),
                 qPrintable(said));
        bool stillEmpty = false;
        {
            const QSqlDatabase after = db.OpenConnection(QStringLiteral("empty"));
            stillEmpty = !EmptyDatabaseText(after).isEmpty();
        }
        CloseDatabase(QStringLiteral("empty"));
        QVERIFY(stillEmpty);
    }

    // The upgrade runs only on a database no other program works on, also on a login that
    // sees another login's sessions without their kind.
    void upgradeOnOwnLogin_refusedBesideAnotherLogin()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        TPgLogin login;
        const TRun created = login.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        TDbSettings other = TTestDatabase::PgServerSettings();
        other.DATABASE = login.Settings.DATABASE;
        {
            const QSqlDatabase desk = OpenDatabase(other, QString(), QStringLiteral("desk"));
            const TRun refused = RunAdmin({QStringLiteral("upgrade")});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains(QStringLiteral("von einem anderen Programm benutzt")),
                     qPrintable(refused.out + refused.err));
        }
        CloseDatabase(QStringLiteral("desk"));
        PgSessionStashFlush();
        AwaitNoSessions(login.Settings.DATABASE);
        const TRun upgraded = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
    }

    // A correction of the upgrade meets a failure of the server (a trigger stands in for it):
    // the balance correction a serialization failure, which it runs again after; the Onvara
    // ids a refused write in their second statement, which ends the upgrade with nothing
    // written. The output holds the program's German lines alone, no warning of the database
    // driver about a statement freed in the aborted transaction.
    void upgradeCorrectionFailsQuietly_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("balances retried")
            << S("RECHNUNG") << S("R_SALDO") << S("40001")
            << QStringList {S("insert into RECHNUNG (R_NR, R_KNDNR, R_FEST, R_SUMME_BRUTTO, "
                              "R_SALDO) values (1, 1, 0, 100, 99.99999999999999)"),
                            S("insert into RECHNUNG (R_NR, R_KNDNR, R_FEST, R_SUMME_BRUTTO, "
                              "R_SALDO) values (2, 1, 0, 50, 50.00000000000001)")}
            << 0 << S("Rechnungssalden in ganzen Cent neu gesetzt: 2\n");
        QTest::newRow("Onvara ids refused")
            << S("RES") << S("RES_ID") << S("P0001")
            << QStringList {S("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 1)"),
                            S("insert into RES (RES_NR, RES_BUCHNR) values (1, 1)")}
            << 1 << S("Fehler: ");
    }

    void upgradeCorrectionFailsQuietly()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, sqlState);
        QFETCH(QStringList, rows);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        if (!TestOnPostgres())
            QSKIP("the server's failures");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // Fails the first write of the column.
        db.Exec(rows
                + QStringList {
                    S("create sequence KORREKTUR_EINMAL"),
                    S("create function KORREKTUR_STOERUNG() returns trigger language plpgsql as "
                      "$$ begin if nextval('KORREKTUR_EINMAL') = 1 then raise exception 'gestoert' "
                      "using errcode = '%1'; end if; return new; end $$")
                        .arg(sqlState),
                    S("create trigger KORREKTUR_STOERUNG before update of %1 on %2 for each row "
                      "execute function KORREKTUR_STOERUNG()")
                        .arg(column, table)});
        db.CloseKeptConnection();
        PgSessionStashFlush();
        AwaitNoSessions(db.Settings().DATABASE);
        const TRun r = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
        QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
        QVERIFY2(!r.err.contains(S("Unable to free")) && !r.err.contains(S("Technische Meldung")),
                 qPrintable(r.err));
        if (exitCode == 0)
            QCOMPARE(r.err, QString());
        int unset = -1;
        {
            const QSqlDatabase after = db.OpenConnection(S("after"));
            QSqlQuery q = SqlRun(after, S("select count(*) from BUCH where BUCH_ID is null"));
            unset = q.next() ? q.value(0).toInt() : -1;
        }
        CloseDatabase(S("after"));
        // The Onvara ids' first statement, on BUCH, went back with the refused second.
        QCOMPARE(unset, exitCode == 0 ? 0 : 1);
    }

    // A copy a killed backup left in the backup folder is named by the check, as holding the
    // database's data only where it holds something.
    void checkNamesALeftoverBackupCopy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("; sie ist leer. Die nächste");
        QTest::newRow("with data") << QByteArray("SQLite format 3")
                                   << QStringLiteral("; sie enthält Daten der Datenbank. Die "
                                                     "nächste");
    }

    void checkNamesALeftoverBackupCopy()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.CloseKeptConnection();
        QVERIFY(QDir().mkpath(AppConfig->DirBackup()));
        const QString left
            = QDir(AppConfig->DirBackup()).filePath(QStringLiteral("gastrion_x.db.0a1b2c3d.tmp"));
        QFile f(left);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const TRun r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(r.out.contains(QStringLiteral("Übrig von einer abgebrochenen Datensicherung: "
                                               "Datei \"%1\"")
                                    .arg(left)
                                + said),
                 qPrintable(r.out + r.err));
        QCOMPARE(r.out.contains(QStringLiteral("enthält Daten")), !content.isEmpty());
    }

    void checkWithoutDatabaseFails()
    {
        TTestEnvironment env;
        TIniFile f(QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini")));
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                      QStringLiteral("fehlt.db"));
        QVERIFY(f.Save());
        const TRun r = RunAdmin({QStringLiteral("check")});
        QVERIFY(r.exitCode != 0);
        // "Fehler" once, not "Fehler: Fehler beim Öffnen ...".
        QVERIFY2(r.err.startsWith(QStringLiteral("Fehler beim Öffnen der Datenbank: ")),
                 qPrintable(r.err));
        QVERIFY(RunAdmin({QStringLiteral("unbekannt")}).exitCode != 0);
    }
};

QTEST_MAIN(TestAdmin)
#include "tst_admin.moc"
