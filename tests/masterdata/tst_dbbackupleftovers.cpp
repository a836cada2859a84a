// What a restore cut off leaves: killed anywhere, the old or the new database stays; its
// leftovers are named and dropped by name.

#include "masterdata/dbbackupfixtures.h"

GASTRION_DB_TEST

class TestDbBackupLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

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
        DropServerDatabase(foreign);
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
                DropServerDatabase(name);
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
                DropServerDatabase(name);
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

    // An unmarked "_neu_" of the hotel's owner, as a restore cut off before its mark leaves
    // it, made from template0: drop removes it only while nothing was made in it. Each kind
    // of object alone keeps it, named apart; so does a large object of an oid below the
    // server's own. The login is the hotel's, no superuser.
    void dropLeftover_unmarkedNew_onlyWhenNothingWasMade_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::newRow("empty copy of template0") << QStringList();
        QTest::newRow("table") << QStringList {S("create table public.t (x integer)")};
        QTest::newRow("function")
            << QStringList {S("create function public.f() returns integer language sql as "
                              "'select 1'")};
        QTest::newRow("large object") << QStringList {S("select lo_create(0)")};
        QTest::newRow("large object of a small oid") << QStringList {S("select lo_create(100)")};
        QTest::newRow("type") << QStringList {S("create type public.ampel as enum ('rot')")};
        QTest::newRow("schema") << QStringList {S("create schema leer")};
        QTest::newRow("operator")
            << QStringList {S("create operator public.=== (leftarg = integer, rightarg = "
                              "integer, function = int4eq)")};
        QTest::newRow("sequence") << QStringList {S("create sequence public.folge")};
        QTest::newRow("extension") << QStringList {S("create extension citext")};
        QTest::newRow("default privileges")
            << QStringList {S("alter default privileges grant select on tables to public")};
        QTest::newRow("text search configuration")
            << QStringList {S("create text search configuration public.suche (copy = simple)")};
    }

    void dropLeftover_unmarkedNew_onlyWhenNothingWasMade()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        QFETCH(QStringList, sql);
        TTestEnvironment env;
        TPgLogin login;
        const QString hotel = login.Role, leftover = hotel + S("_neu_0a1b2c3d");
        const auto cleanup = qScopeGuard([&] {
            PgSessionStashFlush();
            DropServerDatabase(leftover);
        });
        PgServerRun(S("create database %1 owner %1").arg(hotel));
        PgServerRun(S("create database %1 template template0 owner %2").arg(leftover, hotel));
        if (!sql.isEmpty())
            AsServerAdmin(leftover, [&](const QSqlDatabase &db) {
                for (const QString &statement : sql)
                    SqlRun(db, statement);
            });
        QString text;
        const bool dropped = DbBackup::DropLeftover(login.Settings, leftover, env.Home(), text);
        PgSessionStashFlush();
        if (sql.isEmpty()) {
            QVERIFY2(dropped, qPrintable(text));
            QCOMPARE(text, S("Die Datenbank \"%1\" ist entfernt.").arg(leftover));
            QCOMPARE(LeftAside(hotel), QStringList());
            return;
        }
        QVERIFY(!dropped);
        QCOMPARE(text, DbBackup::UnmarkedLeftoverText(leftover) + S(" Es wurde nichts geändert."));
        QCOMPARE(LeftAside(hotel), QStringList {leftover});
    }

    // A replaced database a restore left, whose table forces its row policies on its owner,
    // the hotel's login: drop, which writes it to a file first, says in German why pg_dump
    // cannot read it whole and how its owner lifts the policies; done as said, drop writes it
    // to a file and removes it.
    void dropLeftover_forcedRowPolicies_saysWhyAndHow()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestEnvironment env;
        TPgLogin login;
        const QString hotel = login.Role, leftover = hotel + S("_alt_0a1b2c3e");
        const auto cleanup = qScopeGuard([&] {
            PgSessionStashFlush();
            DropServerDatabase(leftover);
        });
        PgServerRun(S("create database %1 owner %1").arg(hotel));
        PgServerRun(S("create database %1 template template0 owner %2").arg(leftover, hotel));
        MarkLeftover(leftover, hotel, true);
        TDbSettings inLeftover = login.Settings;
        inLeftover.DATABASE = leftover;
        const auto asOwner = [&](const QStringList &sql) {
            {
                const QSqlDatabase db = OpenDatabase(inLeftover, QString(), S("owner"));
                for (const QString &statement : sql)
                    SqlRun(db, statement);
            }
            CloseDatabase(S("owner"));
            PgSessionStashFlush();
            AwaitNoSessions(leftover);
        };
        asOwner({S("create table public.buch (x integer)"), S("insert into public.buch values (1)"),
                 S("alter table public.buch enable row level security"),
                 S("alter table public.buch force row level security"),
                 S("create policy keine on public.buch using (false)")});
        QString text;
        QVERIFY(!DbBackup::DropLeftover(login.Settings, leftover, env.Home(), text));
        PgSessionStashFlush();
        const QString statement = S("ALTER TABLE \"public\".\"buch\" DISABLE ROW LEVEL SECURITY;");
        QCOMPARE(text,
                 S("Die Datenbank \"%1\" wurde nicht entfernt: Sie wird zuvor gesichert, aber "
                   "\"pg_dump\" kann ihre Tabellen \"public\".\"buch\" nicht vollständig lesen, "
                   "weil Richtlinien für ihre Zeilen (Row Level Security) auch für diese "
                   "Anmeldung gelten. Der Eigentümer der Tabellen oder ein Superuser hebt sie "
                   "auf, angemeldet an der Datenbank \"%1\": %2 Danach sichert und entfernt "
                   "\"gastrion-admin drop %1\" sie. Es wurde nichts geändert.")
                     .arg(leftover, statement));
        QCOMPARE(LeftAside(hotel), QStringList {leftover});

        asOwner({statement});
        QVERIFY2(DbBackup::DropLeftover(login.Settings, leftover, env.Home(), text),
                 qPrintable(text));
        PgSessionStashFlush();
        QVERIFY2(text.contains(S("gesichert und entfernt")), qPrintable(text));
        QCOMPARE(LeftAside(hotel), QStringList());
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
                DropServerDatabase(left);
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

QTEST_MAIN(TestDbBackupLeftovers)
#include "tst_dbbackupleftovers.moc"
