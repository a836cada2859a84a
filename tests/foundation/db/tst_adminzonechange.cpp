// The hotel's zone as gastrion-admin upgrade and zeitzone record and change it.

#include "foundation/db/adminfixtures.h"

GASTRION_DB_TEST

class TestAdminZoneChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // upgrade records the upgrading workstation's zone on a database without one only where
    // the desks dated by it until now: the zone their sessions begin with, which the
    // workstation's own PGTZ does not change. Otherwise it names both and why it sets neither,
    // and ends with what is still to do; check names the database without a zone (a note,
    // exit code 0), and "zeitzone" sets one, saying the old and the new.
    void upgradeRecordsTheZoneTheDesksDatedBy_data()
    {
        QTest::addColumn<QString>("tz"); // the upgrading workstation's zone
        QTest::addColumn<QString>("pgtz"); // its PGTZ; empty: none
        QTest::addColumn<QString>("desks"); // the login's zone; empty: the server's, Berlin
        QTest::addColumn<QString>("warum"); // why none is recorded; empty: Berlin is
        QTest::newRow("the server's zone is the workstation's") << "Europe/Berlin"
                                                                << ""
                                                                << ""
                                                                << "";
        QTest::newRow("a workstation with PGTZ in New York time") << "Europe/Berlin"
                                                                  << "America/New_York"
                                                                  << ""
                                                                  << "";
        QTest::newRow("desks in UTC, a workstation with PGTZ in Berlin time")
            << "Europe/Berlin"
            << "Europe/Berlin"
            << "Etc/UTC"
            << "welche der beiden die des Hotels ist, weiß nur der Administrator.";
        QTest::newRow("desks and workstation in UTC")
            << "Etc/UTC"
            << ""
            << "Etc/UTC"
            << "\"Etc/UTC\" ist die Einstellung eines Rechners, keine Zeitzone eines Ortes.";
    }

    void upgradeRecordsTheZoneTheDesksDatedBy()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QString, tz);
        QFETCH(QString, pgtz);
        QFETCH(QString, desks);
        QFETCH(QString, warum);
        TTestEnvironment env;
        TPgLogin login;
        if (!desks.isEmpty())
            PgServerRun(QStringLiteral("alter role %1 set timezone = '%2'").arg(login.Role, desks));
        WritePgIni(login.Settings);
        const TRun created
            = RunAdmin({QStringLiteral("create")}, AdminZoneEnv(QStringLiteral("UTC")));
        QVERIFY2(created.exitCode == 0, qPrintable(created.out + created.err));
        QCOMPARE(AdminRecordedZone(login.Role), QString());

        const QProcessEnvironment workstation = AdminZoneEnv(tz, pgtz);
        const TRun upgraded = RunAdmin({QStringLiteral("upgrade")}, workstation);
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        QVERIFY(!upgraded.out.contains(QStringLiteral("Es fehlte nichts.")));
        if (warum.isEmpty()) {
            QVERIFY2(upgraded.out.contains(AdminZoneLine(QStringLiteral("Europe/Berlin"))),
                     qPrintable(upgraded.out));
            QCOMPARE(AdminRecordedZone(login.Role), QStringLiteral("Europe/Berlin"));
            return;
        }
        QCOMPARE(upgraded.out.trimmed(),
                 QStringLiteral("Keine Zeitzone des Hotels festgelegt: Die Kassen datierten "
                                "bisher nach \"%1\", der Zeitzone, mit der ihre Sitzungen beim "
                                "Datenbankserver beginnen; dieser Rechner ist auf \"%2\" "
                                "eingestellt. \"gastrion-admin upgrade\" legt keine Zeitzone fest, "
                                "denn %3\nEs bleibt zu tun: Legen Sie die Zeitzone des Hotels fest "
                                "mit \"gastrion-admin zeitzone NAME\" (zum Beispiel "
                                "\"gastrion-admin zeitzone Europe/Berlin\"), wenn alle Kassen "
                                "abgeschlossen sind.")
                     .arg(desks, tz, warum));
        QCOMPARE(AdminRecordedZone(login.Role), QString());
        if (tz != u"Europe/Berlin")
            return;

        const QString none = QStringLiteral("In der Datenbank ist keine Zeitzone des Hotels "
                                            "festgelegt");
        TRun check = RunAdmin({QStringLiteral("check")}, workstation);
        QVERIFY2(check.exitCode == 0 && check.out.contains(none),
                 qPrintable(check.out + check.err));

        TRun set
            = RunAdmin({QStringLiteral("zeitzone"), QStringLiteral("europe/berlin")}, workstation);
        QVERIFY2(set.exitCode == 0, qPrintable(set.out + set.err));
        QCOMPARE(set.out.trimmed(),
                 QStringLiteral("Zeitzone des Hotels: bisher keine (die Kassen datierten nach "
                                "\"Etc/UTC\", der Zeitzone, mit der ihre Sitzungen beim "
                                "Datenbankserver beginnen), jetzt \"Europe/Berlin\". Die Kassen "
                                "datieren von nun an nach ihr.\nDie Zeiten der Kassen (letzte "
                                "Eröffnung und letzter Abschluss) sind auf die Uhr der neuen "
                                "Zeitzone umgeschrieben; offene Bewegungen gab es keine."));
        AwaitNoSessions(login.Role);
        check = RunAdmin({QStringLiteral("check")}, workstation);
        QVERIFY2(check.exitCode == 0 && !check.out.contains(none),
                 qPrintable(check.out + check.err));
        set = RunAdmin({QStringLiteral("zeitzone"), QStringLiteral("Mars/Olympus")}, workstation);
        QCOMPARE(set.exitCode, 1);
        AwaitNoSessions(login.Role);

        // With a desk open nothing changes: the desk is named, and how to close it.
        const auto desk = [&](int status) {
            TDbSettings admin = TTestDatabase::PgServerSettings();
            admin.DATABASE = login.Role;
            {
                const QSqlDatabase db = OpenDatabase(admin, QString(), QStringLiteral("desk"));
                SqlRun(db, QStringLiteral("update KASSE set KS_STATUS = %1").arg(status));
            }
            CloseDatabase(QStringLiteral("desk"));
            PgSessionStashFlush();
            AwaitNoSessions(login.Role);
        };
        desk(1);
        set = RunAdmin({QStringLiteral("zeitzone"), QStringLiteral("Asia/Tokyo")}, workstation);
        QCOMPARE(set.exitCode, 1);
        QCOMPARE(set.err.trimmed(),
                 QStringLiteral("Die Kasse 1 (Rezeption) ist eröffnet; die Zeitzone des Hotels "
                                "wurde nicht geändert, denn die Fenster einer offenen Schicht "
                                "halten deren Eröffnung nach der bisherigen Uhr. Schließen Sie "
                                "alle Kassen ab und rufen Sie danach \"gastrion-admin zeitzone "
                                "Asia/Tokyo\" noch einmal auf. Jeder Arbeitsplatz kann eine Kasse "
                                "abschließen: unter \"Optionen\" → \"Rezeptionskasse wählen...\" "
                                "die Kasse wählen und sie unter \"Buchungen\" → "
                                "\"Rezeptionskasse\" mit \"Kassenabschluß\" abschließen."));
        QCOMPARE(AdminRecordedZone(login.Role), QStringLiteral("Europe/Berlin"));
        desk(0);
        set = RunAdmin({QStringLiteral("zeitzone"), QStringLiteral("Asia/Tokyo")}, workstation);
        QVERIFY2(set.out.startsWith(QStringLiteral(
                     "Zeitzone des Hotels: bisher \"Europe/Berlin\", jetzt \"Asia/Tokyo\". Die "
                     "Kassen datieren von nun an nach ihr.")),
                 qPrintable(set.out));
        QCOMPARE(AdminRecordedZone(login.Role), QStringLiteral("Asia/Tokyo"));
    }

    // zeitzone by a login that does not own the database: said in German, with what to do, the
    // server's words behind; nothing changed. The administrator's statements as printed, run
    // in psql as the server's superuser, let the command work, and hand over the program's
    // tables alone: another application's table and sequences in the same schema keep their
    // owner, and tables in the login's own schema ("$user"), which is not the superuser's
    // current one, are found. Running it under the database's owner is named only where its
    // tables are that owner's too.
    void zeitzoneByALoginNotOwningTheDatabase_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("tables of the database's owner") << QString();
        QTest::newRow("tables of another login") << S("tables of another");
        QTest::newRow("another application's table and sequence beside them") << S("foreign");
        QTest::newRow("tables in the login's own schema") << S("user schema");
    }

    void zeitzoneByALoginNotOwningTheDatabase()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        QFETCH(QString, setting);
        TTestEnvironment env;
        TPgLogin owner;
        const TRun created = owner.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        TPgLogin other(false);
        TPgLogin tables(false);
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = owner.Role;
        const auto asSuperuser = [&](const QString &sql) {
            QStringList column;
            {
                const QSqlDatabase db = OpenDatabase(admin, QString(), S("admin"));
                QSqlQuery q = SqlRun(db, sql);
                while (q.isSelect() && q.next())
                    column << q.value(0).toString();
            }
            CloseDatabase(S("admin"));
            return column;
        };
        // Its tables it may change: the database's setting is the owner's alone.
        asSuperuser(S("grant select, insert, update, delete on all tables in schema public to %1")
                        .arg(other.Role));
        if (setting == u"tables of another")
            asSuperuser(S("DO $$DECLARE t regclass; BEGIN FOR t IN SELECT oid FROM pg_class WHERE "
                          "relnamespace = 'public'::regnamespace AND relkind = 'r' LOOP EXECUTE "
                          "format('ALTER TABLE %s OWNER TO %s', t, '%1'); END LOOP; END$$")
                            .arg(tables.Role));
        // Another application's, of the login "tables" here.
        const QString foreignOwners
            = S("SELECT c.relname || ' ' || pg_get_userbyid(c.relowner) FROM pg_class c WHERE "
                "c.relname LIKE 'fremd%' ORDER BY c.relname");
        if (setting == u"foreign") {
            asSuperuser(S("create table fremd (nr integer generated always as identity, x text)"));
            asSuperuser(S("create sequence fremd_zaehler"));
            asSuperuser(S("alter table fremd owner to %1").arg(tables.Role));
            asSuperuser(S("alter sequence fremd_zaehler owner to %1").arg(tables.Role));
        }
        // The hotel's tables in the schema of the login's name, which its search path finds
        // first; the superuser's current schema is an empty "public".
        if (setting == u"user schema") {
            asSuperuser(S("alter schema public rename to %1").arg(other.Role));
            asSuperuser(S("create schema public"));
        }
        const QStringList foreignBefore = asSuperuser(foreignOwners);
        PgSessionStashFlush();
        TDbSettings s = other.Settings;
        s.DATABASE = owner.Role;
        WritePgIni(s);
        TRun r = RunAdmin({S("zeitzone"), S("Asia/Tokyo")});
        // The database's owner owns every table of the schema only where no other login owns
        // one of them.
        const bool ownerOwnsTheTables = setting.isEmpty() || setting == u"user schema";
        const QString orUnderOwner
            = S(" Oder \"gastrion-admin zeitzone NAME\" wird unter der Anmeldung \"%1\" "
                "ausgeführt, der die Datenbank und ihre Tabellen gehören (USERNAME und PASSWORD "
                "in gastrion.ini).")
                  .arg(owner.Role);
        const QString advice = r.err.section(u'\n', 0, 0);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(
            advice.startsWith(
                S("Fehler: Die Anmeldung \"%1\" ist nicht Eigentümerin der Datenbank \"%2\"; um "
                  "die Zeitzone des Hotels festzulegen, müssen ihr die Datenbank und ihre Tabellen "
                  "gehören. Der Administrator des Servers überträgt ihr beides, mit der Datenbank "
                  "\"%2\" verbunden (etwa in psql), mit \"ALTER DATABASE \"%2\" OWNER TO \"%1\";\" "
                  "und \"DO $$DECLARE t regclass; f regprocedure; BEGIN FOR t IN SELECT c.oid "
                  "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                  "n.nspname = '%3' AND ")
                    .arg(other.Role, owner.Role,
                         setting == u"user schema" ? other.Role : S("public")))
                && advice.endsWith((ownerOwnsTheTables ? orUnderOwner : QString())
                                   + S(" Es wurde nichts geändert.")),
            qPrintable(advice));
        QVERIFY2(advice.contains(S("c.relname = ANY (ARRAY['")), qPrintable(advice));
        QVERIFY2(r.err.contains(S("\nMeldung des Servers: "))
                     && r.err.contains(S("must be owner of database")),
                 qPrintable(r.err));
        // The server's words, and no warning of the driver that followed the refusal.
        QVERIFY2(AfterTheServersWordsNothing(r, S("must be owner of database")), qPrintable(r.err));
        QCOMPARE(AdminRecordedZone(owner.Role), S("Europe/Berlin"));

        // The administrator follows the advice word for word.
        const TRun followed = RunAdviceInPsql(advice);
        QVERIFY2(followed.exitCode == 0 && followed.err.contains(S("ALTER DATABASE"))
                     && followed.err.contains(S("\nDO ")),
                 qPrintable(followed.out + followed.err));
        PgSessionStashFlush();
        r = RunAdmin({S("zeitzone"), S("Asia/Tokyo")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(AdminRecordedZone(owner.Role), S("Asia/Tokyo"));
        // Every table of the program is the login's now, and nothing else changed hands.
        QCOMPARE(
            asSuperuser(S("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                          "c.relnamespace WHERE n.nspname = '%1' AND c.relkind = 'r' AND "
                          "c.relname NOT LIKE 'fremd%' AND c.relowner <> '%2'::regrole")
                            .arg(setting == u"user schema" ? other.Role : S("public"), other.Role)),
            QStringList {S("0")});
        if (setting == u"foreign")
            QCOMPARE(
                foreignBefore,
                QStringList({S("fremd %1").arg(tables.Role), S("fremd_nr_seq %1").arg(tables.Role),
                             S("fremd_zaehler %1").arg(tables.Role)}));
        QCOMPARE(asSuperuser(foreignOwners), foreignBefore);
        // The database is the login's now, so it goes before the logins do.
        PgServerRun(S("drop database %1 with (force)").arg(owner.Role));
    }

    // zeitzone that waits for a desk's lock longer than a save may: said in German, the
    // server's words behind, and none of the driver's warnings that follow from the failure.
    void zeitzoneBeyondTheLockWaitSaysTheServersWords()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // The desks' rows wait for a lock the test holds, as they would for a workstation's
        // save, only no longer than a tenth of a second.
        db.Exec({S("create table SPERRPROBE (X integer)"),
                 S("create function SPERRPROBE_WARTEN() returns trigger language plpgsql as $$ "
                   "begin perform set_config('lock_timeout', '100ms', true); lock table "
                   "SPERRPROBE in access exclusive mode; return new; end $$"),
                 S("create trigger SPERRPROBE_WARTEN before update on KASSE for each row execute "
                   "function SPERRPROBE_WARTEN()")});
        db.CloseKeptConnection();
        const QString zone = AdminRecordedZone(db.Settings().DATABASE);
        TRun r;
        {
            const QSqlDatabase holder = db.OpenConnection(S("holder"));
            SqlRun(holder, S("begin"));
            SqlRun(holder, S("lock table SPERRPROBE in access share mode"));
            r = RunAdmin({S("zeitzone"), S("Asia/Tokyo")});
            SqlRun(holder, S("rollback"));
        }
        CloseDatabase(S("holder"));
        QVERIFY2(
            SaysInGerman(r,
                         S("Fehler: Die Datenbank war 30 Sekunden lang durch eine "
                           "andere Speicherung belegt"))
                && AfterTheServersWordsNothing(r, S("canceling statement due to lock timeout")),
            qPrintable(r.out + r.err));
        QCOMPARE(AdminRecordedZone(db.Settings().DATABASE), zone);
    }
};

QTEST_MAIN(TestAdminZoneChange)
#include "tst_adminzonechange.moc"
