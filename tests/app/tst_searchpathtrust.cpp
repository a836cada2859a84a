// No statement of the program runs a function or operator another login made. Another login
// plants overloads that fit better than PostgreSQL's own where the server lets it (the
// maintenance database "postgres" open to all, as clusters upgraded from before version 15
// keep it; the hotel's schema granted to another login; "public" of the hotel's database
// owned by "postgres" and open to PUBLIC; a "$user" schema another login made; a function
// planted before the grant was revoked); each overload counts its calls. check, drop, unlock,
// upgrade, zeitzone and the start with a number drawn call none of them, under the hotel's
// login that is no superuser: the maintenance database is read with pg_catalog alone, and the
// hotel's database is refused until the statements the refusal prints, run as printed by a
// superuser, have made it safe. A database made by create, and one the administrator made as
// the README says, start. Tried on a server of the test's own, whose "postgres" it may open.

#include "app/startup.h"
#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "common/tlspgserver.h"
#include "db/tables/RECHNUNG.h"
#include "foundation/db/dm.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/inifile.h"
#include "masterdata/dbbackup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <memory>

GASTRION_DB_TEST

namespace {

const QString kSpLogin = S("hotelier"), kSpHostile = S("boese"), kSpHotel = S("hotel"),
              kSpTemplate = S("hotel_vorlage"), kSpLeftover = S("hotel_neu_0a0b0c0d");

QProcessEnvironment SpEnv()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("TZ"), S("Europe/Berlin"));
    env.remove(S("PGTZ"));
    return env;
}

QString SpRun(const TRun &r)
{
    return S("exit %1\n%2\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// The statements a refusal prints, one a line after "… aus:", as they stand.
QStringList SpStatements(const QString &said)
{
    QStringList statements;
    bool in = false;
    for (const QString &line : said.split(u'\n')) {
        if (in && line.endsWith(u';'))
            statements << line;
        else if (in)
            break;
        else if (line.endsWith(S("aus:")))
            in = true;
    }
    return statements;
}

} // namespace

class TestSearchPathTrust : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTlsPgServer> m_server;

    TDbSettings On(const QString &database, const QString &login = S("postgres")) const
    {
        TDbSettings s = m_server->Settings(S("127.0.0.1"), S("disable"), QString(), database);
        s.USERNAME = login;
        return s;
    }

    // Runs the statements on the named database under the login, on a session closed after.
    void SpExec(const QString &database, const QStringList &statements,
                const QString &login = S("postgres"))
    {
        {
            const QSqlDatabase db = OpenDatabase(On(database, login), QString(), S("sp-exec"));
            for (const QString &sql : statements)
                SqlRun(db, sql);
        }
        CloseDatabase(S("sp-exec"));
        PgSessionStashFlush();
    }

    // Waits until the hotel's login has no session left, whose counts of calls the server
    // takes when it ends.
    void AwaitLoginGone() { AwaitNoSessionsOn(On(S("postgres")), kSpLogin, true); }

    // The calls of the hostile login's functions, on the hotel's and the maintenance database.
    qint64 Calls()
    {
        AwaitLoginGone();
        qint64 calls = 0;
        for (const QString &database : {kSpHotel, S("postgres")}) {
            {
                const QSqlDatabase db = OpenDatabase(On(database), QString(), S("sp-calls"));
                QSqlQuery q = SqlRun(db,
                                     S("select coalesce(sum(s.calls), 0) from "
                                       "pg_stat_user_functions s join pg_proc p on p.oid = "
                                       "s.funcid where pg_get_userbyid(p.proowner) = 'boese'"));
                if (q.next())
                    calls += q.value(0).toLongLong();
            }
            CloseDatabase(S("sp-calls"));
        }
        PgSessionStashFlush();
        return calls;
    }

    void WriteIni(const QString &database)
    {
        const TDbSettings s = On(database, kSpLogin);
        TIniFile f(QDir(AppConfig->DirAppData()).filePath(S("gastrion.ini")));
        f.WriteString(S("DATABASE"), S("SERVER"), s.SERVER);
        f.WriteString(S("DATABASE"), S("DATABASE"), s.DATABASE);
        f.WriteString(S("DATABASE"), S("USERNAME"), s.USERNAME);
        f.WriteString(S("DATABASE"), S("sslmode"), s.sslmode);
        QVERIFY(f.Save());
    }

    // The hotel's database as create made it, with the hotel's zone, and a leftover of a
    // restore of it for drop.
    void FreshHotel()
    {
        AwaitLoginGone(); // the template takes no copy while a session is on it
        SpExec(S("postgres"),
               {S("drop database if exists hotel with (force)"),
                S("drop database if exists hotel_neu_0a0b0c0d with (force)"),
                S("create database hotel template hotel_vorlage owner hotelier"),
                S("alter database hotel set timezone = 'Europe/Berlin'"),
                S("create database hotel_neu_0a0b0c0d template template0 owner hotelier"),
                S("comment on database hotel_neu_0a0b0c0d is '%1'")
                    .arg(DbBackup::LeftoverMark(kSpHotel, false).replace(u'\'', S("''")))});
    }

    // The start, and where it lets the program on, a number drawn as for an invoice paid at
    // the desk; what it said.
    bool StartAndDraw(TTestEnvironment &env, QString &said)
    {
        bool started = false;
        {
            TDM dm(AppConfig->DirAppData());
            started = CheckServerDatabase(dm);
            if (started) {
                dm.OnMissingCompanyRow = [] { return true; };
                started = dm.DMCreate()
                    && DDBasic->GetAutoIncValue(tbl::RECHNUNG::TABLE, tbl::RECHNUNG::R_NR) >= 0;
            }
        }
        PgSessionStashFlush();
        said = env.Msgs().Texts().join(u'\n');
        env.Msgs().Clear();
        return started;
    }

    // The columns of a situation: statements on "postgres" as its superuser, then as the
    // hostile login; on the hotel's database as superuser, as the hostile login, as superuser
    // again; and what the refusal names (none: no refusal).
    static void Columns()
    {
        QTest::addColumn<QStringList>("onPostgres");
        QTest::addColumn<QStringList>("plantInPostgres");
        QTest::addColumn<QStringList>("onHotel");
        QTest::addColumn<QStringList>("plantInHotel");
        QTest::addColumn<QStringList>("afterPlanting");
        QTest::addColumn<QStringList>("findings");
    }

    // A function of the hostile login in the schema named that fits the citext columns better
    // than PostgreSQL's upper(text).
    static QString PlantedUpper(const QString &schema)
    {
        return S("create function %1.upper(public.citext) returns text language plpgsql as "
                 "$$begin return pg_catalog.upper($1::pg_catalog.text); end$$")
            .arg(schema);
    }

    // Each command under the hotel's login calls none of the planted overloads; where the
    // hotel's database is not safe, check, upgrade, zeitzone and the start refuse it, naming
    // each finding, and the statements printed let the next command work.
    void RunSituation()
    {
        QFETCH(QStringList, onPostgres);
        QFETCH(QStringList, plantInPostgres);
        QFETCH(QStringList, onHotel);
        QFETCH(QStringList, plantInHotel);
        QFETCH(QStringList, afterPlanting);
        QFETCH(QStringList, findings);
        TTestEnvironment env;
        FreshHotel();
        const auto cleanup = qScopeGuard([&] {
            // The maintenance database as the server made it.
            try {
                SpExec(S("postgres"),
                       {S("drop function if exists public.starts_with(name, text)"),
                        S("drop function if exists public.shobj_description(oid, text)"),
                        S("revoke create on schema public from public"),
                        S("alter schema public owner to pg_database_owner")});
            } catch (const std::exception &) {
            }
        });
        SpExec(S("postgres"), onPostgres);
        SpExec(S("postgres"), plantInPostgres, kSpHostile);
        SpExec(kSpHotel, onHotel);
        SpExec(kSpHotel, plantInHotel, kSpHostile);
        SpExec(kSpHotel, afterPlanting);
        SpExec(S("postgres"), {S("select pg_stat_reset()")});
        SpExec(kSpHotel, {S("select pg_stat_reset()")});
        WriteIni(kSpHotel);
        const bool refused = !findings.isEmpty();
        QCOMPARE(Calls(), 0);

        // The start, with a number drawn; each command's calls are counted before what it
        // said is looked at.
        QString said;
        const bool started = StartAndDraw(env, said);
        QCOMPARE(Calls(), 0);
        QCOMPARE(started, !refused);
        if (refused)
            QVERIFY2(said.contains(S("nicht sicher"))
                         && said.endsWith(S("Das Programm wird beendet.")),
                     qPrintable(said));

        // check, upgrade and zeitzone: refused with every finding, or done.
        QString advice;
        for (const QStringList &args : {QStringList {S("check")}, QStringList {S("upgrade")},
                                        QStringList {S("zeitzone"), S("Europe/Paris")}}) {
            const TRun r = RunAdmin(args, SpEnv());
            QCOMPARE(Calls(), 0);
            if (!refused) {
                QVERIFY2(r.exitCode == 0, qPrintable(SpRun(r)));
                continue;
            }
            QVERIFY2(r.exitCode == 1
                         && r.err.contains(S("Die Datenbank \"hotel\" ist für die Anmeldung "
                                             "\"hotelier\" nicht sicher"))
                         && r.err.contains(S("Es wurde nichts geändert.")),
                     qPrintable(SpRun(r)));
            for (const QString &finding : std::as_const(findings))
                QVERIFY2(r.err.contains(S("\n- ") + finding + u'\n'), qPrintable(SpRun(r)));
            if (advice.isEmpty())
                advice = r.err;
        }

        // drop and unlock work on the maintenance database alone.
        TRun r = RunAdmin({S("drop"), kSpLeftover}, SpEnv());
        QCOMPARE(Calls(), 0);
        QVERIFY2(r.exitCode == 0, qPrintable(SpRun(r)));
        SpExec(S("postgres"), {S("alter database hotel allow_connections false")});
        r = RunAdmin({S("unlock")}, SpEnv());
        QCOMPARE(Calls(), 0);
        QVERIFY2(r.exitCode == 0 && r.out.contains(S("wieder für alle Arbeitsplätze geöffnet")),
                 qPrintable(SpRun(r)));
        if (!refused)
            return;

        // The statements as printed, run by a superuser, let the next commands work.
        const QStringList statements = SpStatements(advice);
        QVERIFY2(!statements.isEmpty(), qPrintable(advice));
        SpExec(kSpHotel, statements);
        r = RunAdmin({S("check")}, SpEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SpRun(r)));
        QVERIFY2(StartAndDraw(env, said), qPrintable(said));
        QCOMPARE(Calls(), 0);
    }

private slots:
    void initTestCase()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database has no search path nor other logins");
        if (!QFileInfo::exists(S("/usr/lib/postgresql/15/bin/initdb")))
            QSKIP("PostgreSQL 15 is not installed");
        m_server = std::make_unique<TTlsPgServer>();
        QVERIFY2(m_server->Problem().isEmpty(), qPrintable(m_server->Problem()));
        // Calls of functions written in PL/pgSQL are counted by the server.
        SpExec(S("postgres"),
               {S("alter system set track_functions = 'all'"), S("select pg_reload_conf()"),
                S("create role hotelier login createdb"), S("create role boese login")});
        TTestEnvironment env;
        WriteIni(kSpTemplate);
        const TRun r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")}, SpEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SpRun(r)));
        PgSessionStashFlush();
    }

    void cleanupTestCase() { m_server.reset(); }

    void maintenanceDatabaseRunsNothing_data()
    {
        Columns();
        QTest::newRow("postgres open to all")
            << QStringList {S("alter schema public owner to postgres"),
                            S("grant all on schema public to public")}
            << QStringList {S("create function public.starts_with(name, text) returns boolean "
                              "language plpgsql as $$begin return pg_catalog.starts_with("
                              "$1::pg_catalog.text, $2); end$$"),
                            S("create function public.shobj_description(oid, text) returns text "
                              "language plpgsql as $$begin return pg_catalog.shobj_description("
                              "$1, $2::pg_catalog.name); end$$")}
            << QStringList() << QStringList() << QStringList() << QStringList();
    }

    // check, drop and unlock read the maintenance database "postgres", open to all as on an
    // upgraded cluster, with pg_catalog alone; the hotel's clean database is not refused.
    void maintenanceDatabaseRunsNothing() { RunSituation(); }

    void openSchemaIsRefused_data()
    {
        Columns();
        QTest::newRow("the hotel's schema granted to another login")
            << QStringList() << QStringList()
            << QStringList {S("grant create on schema public to boese")}
            << QStringList {PlantedUpper(S("public"))} << QStringList()
            << QStringList {S("Im Schema \"public\" darf die Anmeldung \"boese\" Objekte anlegen."),
                            S("Im Schema \"public\" liegt die Funktion \"upper(public.citext)\" "
                              "der Anmeldung \"boese\".")};
        QTest::newRow("public open to PUBLIC")
            << QStringList() << QStringList()
            << QStringList {S("alter schema public owner to postgres"),
                            S("grant all on schema public to public")}
            << QStringList {PlantedUpper(S("public"))} << QStringList()
            << QStringList {S("Im Schema \"public\" darf jede Anmeldung (PUBLIC) Objekte anlegen."),
                            S("Im Schema \"public\" liegt die Funktion \"upper(public.citext)\" "
                              "der Anmeldung \"boese\".")};
    }

    // A schema of the hotel's search path that another login may create in.
    void openSchemaIsRefused() { RunSituation(); }

    void aFunctionPlantedBeforeTheRevokeIsRefused_data()
    {
        Columns();
        QTest::newRow("a function planted before the REVOKE")
            << QStringList() << QStringList()
            << QStringList {S("grant create on schema public to boese")}
            << QStringList {PlantedUpper(S("public"))}
            << QStringList {S("revoke create on schema public from boese")}
            << QStringList {S("Im Schema \"public\" liegt die Funktion \"upper(public.citext)\" "
                              "der Anmeldung \"boese\".")};
    }

    // A function another login made while it could, in a schema it may no longer create in.
    void aFunctionPlantedBeforeTheRevokeIsRefused() { RunSituation(); }

    void schemaCreationIsRefused_data()
    {
        Columns();
        QTest::newRow("a $user schema another login made")
            << QStringList() << QStringList()
            << QStringList {S("grant create on database hotel to boese")}
            << QStringList {S("create schema hotelier"),
                            S("grant usage on schema hotelier to public"),
                            PlantedUpper(S("hotelier")),
                            S("create function hotelier.gleich(public.citext, public.citext) "
                              "returns boolean language plpgsql as $$begin return "
                              "public.citext_eq($1, $2); end$$"),
                            S("create operator hotelier.= (leftarg = public.citext, rightarg = "
                              "public.citext, function = hotelier.gleich)")}
            << QStringList()
            << QStringList {S("Das Schema \"hotelier\" gehört der Anmeldung \"boese\"."),
                            S("Im Schema \"hotelier\" liegt der Operator \"=(public.citext, "
                              "public.citext)\" der Anmeldung \"boese\"."),
                            S("Im Schema \"hotelier\" liegt die Funktion \"upper(public.citext)\" "
                              "der Anmeldung \"boese\"."),
                            S("In der Datenbank darf die Anmeldung \"boese\" Schemas anlegen, "
                              "also auch das Schema \"hotelier\" des Suchpfads wieder.")};
        QTest::newRow("CREATE on the database, $user not yet made")
            << QStringList() << QStringList()
            << QStringList {S("grant create on database hotel to public")} << QStringList()
            << QStringList()
            << QStringList {S("Das Schema \"hotelier\" des Suchpfads gibt es nicht, und in der "
                              "Datenbank darf jede Anmeldung (PUBLIC) Schemas anlegen.")};
    }

    // Another login may create schemas in the hotel's database: the "$user" of the search path.
    void schemaCreationIsRefused() { RunSituation(); }

    // The restore judges the restored database before it takes the hotel's place: a backup
    // whose schema "public" is open to PUBLIC is refused, and the hotel's database stays. The
    // hotel's login restores only the program's own entries and refuses the grant as listed; a
    // superuser keeps every owner and grant, and the restored database is judged as the start
    // judges it.
    void theRestoreJudgesTheRestoredDatabase_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("the hotel's login")
            << kSpLogin << QStringList {S("ACL SCHEMA public"), S("ist kein Superuser")};
        QTest::newRow("a superuser")
            << S("postgres")
            << QStringList {S("nicht sicher"), S("\n- Im Schema \"public\" darf jede Anmeldung "
                                                 "(PUBLIC) Objekte anlegen.\n")};
    }
    void theRestoreJudgesTheRestoredDatabase()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, said);
        TTestEnvironment env;
        FreshHotel();
        SpExec(kSpHotel,
               {S("alter schema public owner to postgres"),
                S("grant all on schema public to public")});
        const TDbSettings hotel = On(kSpHotel, kSpLogin);
        const QString file = QDir(env.Home()).filePath(S("offen.backup"));
        {
            const QSqlDatabase db = OpenDatabase(hotel, QString(), S("sp-backup"));
            QString error;
            QVERIFY2(DbBackup::Backup(db, hotel, file, error), qPrintable(error));
        }
        CloseDatabase(S("sp-backup"));
        FreshHotel();
        const auto hotelOid = [this] {
            QString oid;
            {
                const QSqlDatabase db = OpenDatabase(On(S("postgres")), QString(), S("sp-oid"));
                QSqlQuery q = SqlRun(db, S("select oid from pg_database where datname = 'hotel'"));
                if (q.next())
                    oid = q.value(0).toString();
            }
            CloseDatabase(S("sp-oid"));
            return oid;
        };
        const QString before = hotelOid();
        {
            const TDbSettings restoring = On(kSpHotel, login);
            const QSqlDatabase db = OpenDatabase(restoring, QString(), S("sp-restore"));
            QString error;
            QVERIFY(!DbBackup::RestorePostgres(db, restoring, file, error));
            for (const QString &part : said)
                QVERIFY2(error.contains(part), qPrintable(error));
        }
        CloseDatabase(S("sp-restore"));
        PgSessionStashFlush();
        QCOMPARE(hotelOid(), before);
    }

    // A database the administrator made as the README says, handed to the login, is filled by
    // create and starts (one made by create started above). Where its "public" is open to
    // PUBLIC, create fills nothing until the statements printed have run.
    void aDatabaseTheAdministratorMadeStarts()
    {
        TTestEnvironment env;
        SpExec(S("postgres"),
               {S("drop database if exists hotel_admin with (force)"),
                S("create database hotel_admin template template0 encoding 'UTF8' lc_collate "
                  "'C.UTF-8' lc_ctype 'C.UTF-8'")});
        SpExec(S("hotel_admin"),
               {S("create extension citext"), S("alter schema public owner to postgres"),
                S("grant all on schema public to public")});
        SpExec(S("postgres"), {S("alter database hotel_admin owner to hotelier")});
        WriteIni(S("hotel_admin"));
        TRun r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")}, SpEnv());
        QVERIFY2(r.exitCode == 1
                     && r.err.contains(S("\n- Im Schema \"public\" darf jede Anmeldung (PUBLIC) "
                                         "Objekte anlegen.\n")),
                 qPrintable(SpRun(r)));
        qint64 tables = -1;
        {
            const QSqlDatabase db = OpenDatabase(On(S("hotel_admin")), QString(), S("sp-tables"));
            QSqlQuery q
                = SqlRun(db, S("select count(*) from pg_tables where schemaname = 'public'"));
            if (q.next())
                tables = q.value(0).toLongLong();
        }
        CloseDatabase(S("sp-tables"));
        QCOMPARE(tables, 0);
        SpExec(S("hotel_admin"), SpStatements(r.err));
        r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")}, SpEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SpRun(r)));
        QString said;
        QVERIFY2(StartAndDraw(env, said), qPrintable(said));
    }
};

QTEST_MAIN(TestSearchPathTrust)
#include "tst_searchpathtrust.moc"
