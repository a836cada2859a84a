// The server's own databases are no hotel's: create fills neither its maintenance database
// "postgres" nor a template (whose content every database made after it inherits); upgrade,
// zeitzone, the start, the restore, unlock and drop change no template. A hotel that an older
// build made in "postgres" goes on working (upgrade, unlock), and check, upgrade and the restore
// name the way into a database of its own; one in a template is named the administrator's way
// out of it. Tried on a server of the test's own, whose "postgres" and templates it may change
// (a template1 holding tables would reach every other test's CREATE DATABASE).

#include "app/startup.h"
#include "common/adminrun.h"
#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "common/tlspgserver.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dm.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/schema.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/inifile.h"
#include "masterdata/dbbackup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

// gastrion.ini of the data folder naming the database of the server.
void SoWriteIni(const TDbSettings &s)
{
    TIniFile f(QDir(AppConfig->DirAppData()).filePath(S("gastrion.ini")));
    f.WriteString(S("DATABASE"), S("SERVER"), s.SERVER);
    f.WriteString(S("DATABASE"), S("DATABASE"), s.DATABASE);
    f.WriteString(S("DATABASE"), S("USERNAME"), s.USERNAME);
    f.WriteString(S("DATABASE"), S("sslmode"), s.sslmode);
    QVERIFY(f.Save());
}

QString SoRun(const TRun &r)
{
    return S("exit %1\n%2\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// The workstation's zone for the administration program, without a PGTZ of the machine's.
QProcessEnvironment SoEnv()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("TZ"), S("Europe/Berlin"));
    env.remove(S("PGTZ"));
    return env;
}

} // namespace

class TestServersOwnDatabases : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTlsPgServer> m_server;
    bool m_filled = false; // template1 holds a hotel
    std::unique_ptr<QTemporaryDir> m_backup; // its backup

    TDbSettings On(const QString &database, const QString &login = QString()) const
    {
        TDbSettings s = m_server->Settings(S("127.0.0.1"), S("disable"), QString(), database);
        if (!login.isEmpty())
            s.USERNAME = login;
        return s;
    }

    // Runs fn on a session of the named database, closed and flushed afterwards.
    template<typename F> void SoOn(const QString &database, F fn)
    {
        {
            const QSqlDatabase db = OpenDatabase(On(database), QString(), S("so-on"));
            fn(db);
        }
        CloseDatabase(S("so-on"));
        PgSessionStashFlush();
    }

    // A statement on "template1", which stays when "postgres" is replaced.
    void SoServerRun(const QString &sql)
    {
        SoOn(S("template1"), [&](const QSqlDatabase &db) { SqlRun(db, sql); });
    }

    // What a database holds of the program: relations in its schema "public", the extension
    // citext and a zone among its settings, in one line to compare.
    QString Held(const QString &database)
    {
        QString held;
        SoOn(S("template1"), [&](const QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(S("select count(*) from pg_db_role_setting s join pg_database d on d.oid = "
                        "s.setdatabase where d.datname = :NAME"));
            q.bindValue(S(":NAME"), database);
            QVERIFY(q.exec() && q.next());
            held = S("settings %1").arg(q.value(0).toInt());
        });
        if (database == u"template0")
            return held;
        SoOn(database, [&](const QSqlDatabase &db) {
            QSqlQuery q = SqlRun(db, S("select (select count(*) from pg_class where "
                                       "relnamespace = 'public'::regnamespace), (select count(*) "
                                       "from pg_extension where extname = 'citext')"));
            QVERIFY(q.next());
            held += S(", relations %1, citext %2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
        });
        return held;
    }

    // What a refusal leaves of a database as it was: its name, whether it is a template, whether
    // it takes connections and its own settings (the hotel's zone).
    QString Row(const QString &database)
    {
        QString row = S("fehlt");
        SoOn(S("postgres"), [&](const QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(S("select d.datname, d.datistemplate, d.datallowconn, (select "
                        "array_to_string(s.setconfig, ',') from pg_db_role_setting s where "
                        "s.setdatabase = d.oid and s.setrole = 0) from pg_database d where "
                        "d.datname = :NAME"));
            q.bindValue(S(":NAME"), database);
            QVERIFY(q.exec());
            if (q.next())
                row = S("%1 template %2 connections %3 settings %4")
                          .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString());
        });
        return row;
    }

    // What the start writes first where it goes on: the hotel's row, the counters it repairs;
    // with the relations of the database's schema "public", in one line to compare.
    QString Written(const QString &database)
    {
        QString written;
        SoOn(database, [&](const QSqlDatabase &db) {
            QSqlQuery q = SqlRun(db,
                                 S("select count(*), bool_or(relname = 'mandant') from "
                                   "pg_class where relnamespace = 'public'::regnamespace"));
            QVERIFY(q.next());
            written = S("relations %1").arg(q.value(0).toInt());
            if (!q.value(1).toBool())
                return;
            q = SqlRun(db,
                       S("select (select count(*) from MANDANT), (select "
                         "coalesce(sum(DD_AUTOINCVALUE), 0) from DD), (select count(*) from "
                         "VERSION)"));
            QVERIFY(q.next());
            written += S(", hotel rows %1, counters %2, versions %3")
                           .arg(q.value(0).toInt())
                           .arg(q.value(1).toLongLong())
                           .arg(q.value(2).toInt());
        });
        return written;
    }

    // Whose a database is and its comment.
    QString OwnerAndComment(const QString &database)
    {
        QString said;
        SoOn(S("postgres"), [&](const QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(S("select pg_get_userbyid(datdba), shobj_description(oid, 'pg_database') "
                        "from pg_database where datname = :NAME"));
            q.bindValue(S(":NAME"), database);
            QVERIFY(q.exec() && q.next());
            said = S("owner %1 comment %2").arg(q.value(0).toString(), q.value(1).toString());
        });
        return said;
    }

    // Once: the hotel in template1, a copy in an open template of its own, an empty template
    // closed by its administrator, and a backup of the hotel.
    void FillOnce()
    {
        if (m_filled)
            return;
        FillTemplate1();
        // From "postgres": a session on template1 keeps it from being copied.
        SoOn(S("postgres"), [](const QSqlDatabase &db) {
            SqlRun(db,
                   S("create database \"Vorlage Süd\" template template1 owner "
                     "anleger is_template true"));
            SqlRun(db,
                   S("create database \"Vorlage Ost\" is_template true "
                     "allow_connections false"));
        });
        m_backup = std::make_unique<QTemporaryDir>();
        const TDbSettings hotel = On(S("template1"));
        {
            const QSqlDatabase db = OpenDatabase(hotel, QString(), S("so-backup"));
            QString error;
            QVERIFY2(DbBackup::Backup(db, hotel, m_backup->filePath(S("hotel.backup")), error),
                     qPrintable(error));
        }
        CloseDatabase(S("so-backup"));
        PgSessionStashFlush();
        m_filled = true;
    }

    // A login with CREATEDB alone makes a database as every other program does, from template1.
    void PlainCreateWorks()
    {
        PgSessionStashFlush();
        TDbSettings s = On(S("postgres"));
        s.USERNAME = S("anleger");
        {
            const QSqlDatabase db = OpenDatabase(s, QString(), S("so-anleger"));
            try {
                SqlRun(db, S("create database \"Neu vom Anleger\""));
                SqlRun(db, S("drop database \"Neu vom Anleger\""));
            } catch (const std::exception &e) {
                QFAIL(qPrintable(ExceptionText(e) + u' ' + ExceptionDetails(e)));
            }
        }
        CloseDatabase(S("so-anleger"));
        PgSessionStashFlush();
    }

    // What an older build's create left: the program's tables in a template, with the zone.
    void FillTemplate1()
    {
        SoOn(S("template1"), [](const QSqlDatabase &db) {
            DbBuilder::CreateSchema(db, BuiltInSchema());
            HotelZone::Record(db, S("Europe/Berlin"));
        });
    }

    // The way out check names for template1, with the statements it names run as printed:
    // template1 copied into "Hotel Kopie" of the hotel's login, which takes the zone, and made
    // anew from template0 with the comment it had.
    void TakeTemplate1Out(const QString &checked, const QString &comment)
    {
        const QStringList copy {S("CREATE DATABASE \"<neuer Name>\" OWNER \"anleger\" TEMPLATE "
                                  "template1;"),
                                S("ALTER DATABASE \"<neuer Name>\" SET timezone = "
                                  "'Europe/Berlin';")};
        const QStringList anew {S("ALTER DATABASE template1 IS_TEMPLATE false;"),
                                S("DROP DATABASE template1;"),
                                S("CREATE DATABASE template1 TEMPLATE template0 IS_TEMPLATE "
                                  "true;"),
                                S("COMMENT ON DATABASE template1 IS '%1';")
                                    .arg(QString(comment).replace(u'\'', S("''")))};
        QVERIFY2(checked.contains(copy.join(u' ')) && checked.contains(anew.join(u' ')),
                 qPrintable(checked));
        PgSessionStashFlush();
        for (const QString &sql : copy + anew) {
            QString run = sql;
            SoOn(S("postgres"), [&](const QSqlDatabase &db) {
                SqlRun(db, run.replace(S("<neuer Name>"), S("Hotel Kopie")));
            });
        }
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(S("/usr/lib/postgresql/15/bin/initdb")))
            QSKIP("PostgreSQL 15 is not installed");
        m_server = std::make_unique<TTlsPgServer>();
        QVERIFY2(m_server->Problem().isEmpty(), qPrintable(m_server->Problem()));
        SoServerRun(S("create database \"Vorlage Nord\" is_template true"));
        SoServerRun(S("create role anleger login createdb"));
    }

    void cleanupTestCase() { m_server.reset(); }

    void createRefusesTheServersOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isTemplate");
        QTest::newRow("postgres") << S("postgres") << false;
        QTest::newRow("template0") << S("template0") << true;
        QTest::newRow("template1") << S("template1") << true;
        // Marked as a template by the administrator.
        QTest::newRow("Vorlage Nord") << S("Vorlage Nord") << true;
    }
    void createRefusesTheServersOwn()
    {
        QFETCH(QString, name);
        QFETCH(bool, isTemplate);
        TTestEnvironment env;
        const QString before = Held(name);
        SoWriteIni(On(name));
        const TRun r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")}, SoEnv());
        QVERIFY2(r.exitCode == 1 && r.out.isEmpty()
                     && r.err.contains(DbBuilder::ServersOwnDatabaseText(name, isTemplate)
                                       + S(" Bitte tragen Sie in gastrion.ini unter DATABASE "
                                           "einen eigenen Namen für die Datenbank des Hotels "
                                           "ein. Es wurde nichts angelegt.")),
                 qPrintable(SoRun(r)));
        QCOMPARE(Held(name), before);
    }

    // A hotel in a database its administrator marked as a template afterwards: check names
    // it, upgrade adds nothing.
    void upgradeRefusesATemplate()
    {
        TTestEnvironment env;
        SoWriteIni(On(S("Nord")));
        TRun r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")}, SoEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SoRun(r)));
        SoServerRun(S("alter database \"Nord\" is_template true"));
        // Something the upgrade would add again.
        SoOn(S("Nord"), [](const QSqlDatabase &db) { SqlRun(db, S("drop index ix_anrede_1")); });
        // Its owner's way out, after which the hotel works on in it.
        const QString unmark = S("ALTER DATABASE \"Nord\" IS_TEMPLATE false;");
        const QString way = DbBuilder::ServersOwnDatabaseText(S("Nord"), true) + u' '
            + DbBuilder::TemplateWayOutText(S("Nord"), S("Europe/Berlin"), QString(), QString());
        QVERIFY2(way.endsWith(unmark), qPrintable(way));
        r = RunAdmin({S("check")}, SoEnv());
        QVERIFY2(r.exitCode == 1 && r.out.contains(way)
                     && r.out.contains(S("Index auf ANREDE (ANR_OVSTATUS, ANR_ID) fehlt"))
                     && r.out.contains(S("\"gastrion-admin upgrade\" ändert an einer Vorlage des "
                                         "Datenbankservers nichts."))
                     && !r.out.contains(S("ergänzt")),
                 qPrintable(SoRun(r)));
        const QString held = Held(S("Nord"));
        r = RunAdmin({S("upgrade")}, SoEnv());
        QVERIFY2(r.exitCode == 1 && r.err.contains(way + S(" Es wurde nichts geändert.")),
                 qPrintable(SoRun(r)));
        QCOMPARE(Held(S("Nord")), held);
        SoServerRun(unmark);
        r = RunAdmin({S("upgrade")}, SoEnv());
        QVERIFY2(r.exitCode == 0 && !r.out.contains(S("Vorlage")), qPrintable(SoRun(r)));
        SoServerRun(S("drop database \"Nord\""));
    }

    // A hotel an older build made in "postgres": upgrade, restore and unlock work, check and
    // upgrade name the move, and the move as named takes the hotel into a database of its own.
    void aHotelInPostgresKeepsWorking()
    {
        TTestEnvironment env;
        SoWriteIni(On(S("Alt")));
        TRun r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")}, SoEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SoRun(r)));
        SoServerRun(S("drop database postgres"));
        SoServerRun(S("alter database \"Alt\" rename to postgres"));
        const TDbSettings hotel = On(S("postgres"));
        SoWriteIni(hotel);
        const QString way = DbBuilder::ServersOwnDatabaseText(S("postgres"), false)
            + S(" Das Hotel sollte in eine eigene Datenbank umziehen: ")
            + DbBuilder::MoveToOwnDatabaseText(S("Europe/Berlin"));
        r = RunAdmin({S("check")}, SoEnv());
        QVERIFY2(r.exitCode == 0 && r.out.contains(way), qPrintable(SoRun(r)));
        r = RunAdmin({S("upgrade")}, SoEnv());
        QVERIFY2(r.exitCode == 0 && r.out.contains(way), qPrintable(SoRun(r)));
        // The start works in it as before.
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(CheckServerDatabase(dm));
        }
        QVERIFY2(env.Msgs().Texts().isEmpty(), qPrintable(env.Msgs().Texts().join(u'\n')));
        PgSessionStashFlush();

        // A backup; a restore in place would drop what other programs keep in "postgres": it
        // is refused with the move, and the database stays as it is.
        const QString file = QDir(env.Home()).filePath(S("hotel.backup"));
        {
            const QSqlDatabase db = OpenDatabase(hotel, QString(), S("so-hotel"));
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Gestern')"));
            QString error;
            QVERIFY2(DbBackup::Backup(db, hotel, file, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Heute' where M_NR = 1"));
        }
        CloseDatabase(S("so-hotel"));
        PgSessionStashFlush();
        const QString row = Row(S("postgres"));
        {
            const QSqlDatabase db = OpenDatabase(hotel, QString(), S("so-hotel"));
            QString error;
            QVERIFY(!DbBackup::RestorePostgres(db, hotel, file, error));
            QCOMPARE(error, way + S(" Es wurde nichts geändert."));
            QSqlQuery q = SqlRun(db, S("select M_NAME1 from MANDANT where M_NR = 1"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), S("Heute"));
        }
        CloseDatabase(S("so-hotel"));
        PgSessionStashFlush();
        QCOMPARE(Row(S("postgres")), row);

        // Closed, as a restore cut off leaves it: unlock opens it.
        SoServerRun(S("alter database postgres allow_connections false"));
        r = RunAdmin({S("unlock")}, SoEnv());
        QVERIFY2(r.exitCode == 0
                     && r.out.contains(S("Die Datenbank \"postgres\" ist wieder für alle "
                                         "Arbeitsplätze geöffnet.")),
                 qPrintable(SoRun(r)));

        // The move as named: backup, a name of its own, create, restore.
        const TDbSettings own = On(S("Hotel Nord"));
        SoWriteIni(own);
        r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")}, SoEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SoRun(r)));
        PgSessionStashFlush();
        {
            const QSqlDatabase db = OpenDatabase(own, QString(), S("so-own"));
            QString error;
            QVERIFY2(DbBackup::RestorePostgres(db, own, file, error), qPrintable(error));
            QSqlQuery q = SqlRun(QSqlDatabase::database(S("so-own")),
                                 S("select M_NAME1 from MANDANT where M_NR = 1"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), S("Gestern"));
        }
        CloseDatabase(S("so-own"));
        PgSessionStashFlush();
        r = RunAdmin({S("check")}, SoEnv());
        QVERIFY2(r.exitCode == 0 && !r.out.contains(S("umziehen")), qPrintable(SoRun(r)));
    }

    // create refuses a template, so check on an empty one does not advise it.
    void checkOnAnEmptyTemplateAdvisesNoCreate()
    {
        TTestEnvironment env;
        SoWriteIni(On(S("Vorlage Nord")));
        const TRun r = RunAdmin({S("check")}, SoEnv());
        QVERIFY2(r.exitCode == 1
                     && r.out.contains(DbBuilder::ServersOwnDatabaseText(S("Vorlage Nord"), true)
                                       + S(" Sie enthält keine Tabellen des Programms. Bitte "
                                           "tragen Sie in gastrion.ini unter DATABASE einen "
                                           "eigenen Namen für die Datenbank des Hotels ein"))
                     && !r.out.contains(S("werden die Tabellen darin angelegt")),
                 qPrintable(SoRun(r)));
    }

    // No command changes a template: each refusal leaves its name, its mark and whether it
    // takes connections, and another login still makes its databases from template1.
    void nothingChangesATemplate_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("action");
        QTest::newRow("template0 unlock") << S("template0") << S("unlock");
        QTest::newRow("closed template unlock") << S("Vorlage Ost") << S("unlock");
        QTest::newRow("template1 restore") << S("template1") << S("restore");
        QTest::newRow("template1 start") << S("template1") << S("start");
        QTest::newRow("template1 zeitzone") << S("template1") << S("zeitzone");
        QTest::newRow("open template restore") << S("Vorlage Süd") << S("restore");
    }
    void nothingChangesATemplate()
    {
        QFETCH(QString, database);
        QFETCH(QString, action);
        FillOnce();
        TTestEnvironment env;
        const TDbSettings settings = On(database);
        SoWriteIni(settings);
        const QString row = Row(database);
        const QString zone = database == u"template1" ? S("Europe/Berlin") : QString();
        const QString wayOut = DbBuilder::ServersOwnDatabaseText(database, true) + u' '
            + DbBuilder::TemplateWayOutText(database, zone, S("postgres"),
                                            S("default template for new databases"));
        if (action == u"unlock") {
            const TRun r = RunAdmin({S("unlock")}, SoEnv());
            QVERIFY2(r.exitCode == 1 && r.out.isEmpty()
                         && r.err.startsWith(DbBuilder::ServersOwnDatabaseText(database, true)
                                             + S(" Sie ist für Verbindungen geschlossen, und "
                                                 "\"gastrion-admin unlock\" öffnet keine "
                                                 "Vorlage."))
                         && r.err.contains(S("Es wurde nichts geändert.")),
                     qPrintable(SoRun(r)));
        } else if (action == u"restore") {
            {
                const QSqlDatabase db = OpenDatabase(settings, QString(), S("so-restore"));
                QString error;
                QVERIFY(!DbBackup::RestorePostgres(db, settings,
                                                   m_backup->filePath(S("hotel.backup")), error));
                QCOMPARE(error, wayOut + S(" Es wurde nichts geändert."));
            }
            CloseDatabase(S("so-restore"));
        } else if (action == u"start") {
            {
                TDM dm(AppConfig->DirAppData());
                QVERIFY(!CheckServerDatabase(dm));
            }
            const QStringList said = env.Msgs().Texts();
            QVERIFY2(
                said.size() == 1
                    && said.first().startsWith(DbBuilder::ServersOwnDatabaseText(database, true)
                                               + S(" Das Programm schreibt nichts in eine Vorlage"))
                    && said.first().endsWith(S("\rDas Programm wird beendet.")),
                qPrintable(said.join(u'\n')));
        } else {
            const TRun r = RunAdmin({S("zeitzone"), S("Europe/Paris")}, SoEnv());
            QVERIFY2(r.exitCode == 1 && r.out.isEmpty()
                         && r.err.contains(wayOut + S(" Es wurde nichts geändert.")),
                     qPrintable(SoRun(r)));
        }
        PgSessionStashFlush();
        QCOMPARE(Row(database), row);
        PlainCreateWorks();
    }

    // template0 and template1 are the server's templates by their names, marked or not (an
    // earlier restore left template1 unmarked): the start refuses them as it refuses any marked
    // one, before it writes anything, and check exits with 1 wherever the start refuses. What
    // the server copies from the template afterwards holds nothing of the start's.
    void theStartRefusesTheServersTemplates_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("template1 unmarked")
            << S("template1") << S("alter database template1 is_template false")
            << S("alter database template1 is_template true");
        QTest::newRow("template0 open and unmarked")
            << S("template0")
            << S("alter database template0 allow_connections true is_template false")
            << S("alter database template0 allow_connections false is_template true");
        QTest::newRow("marked template of a hotel")
            << S("Vorlage West")
            << S("create database \"Vorlage West\" template template1 is_template true")
            << S("alter database \"Vorlage West\" is_template false; drop database \"Vorlage "
                 "West\"");
    }
    void theStartRefusesTheServersTemplates()
    {
        QFETCH(QString, database);
        QFETCH(QString, before);
        QFETCH(QString, after);
        FillOnce();
        TTestEnvironment env;
        for (const QString &sql : before.split(S("; ")))
            SoOn(S("postgres"), [&](const QSqlDatabase &db) { SqlRun(db, sql); });
        const auto restore = qScopeGuard([&] {
            PgSessionStashFlush();
            try {
                for (const QString &sql : after.split(S("; ")))
                    SoOn(S("postgres"), [&](const QSqlDatabase &db) { SqlRun(db, sql); });
            } catch (const std::exception &e) {
                qWarning("%s", qPrintable(ExceptionText(e) + u' ' + ExceptionDetails(e)));
            }
        });
        const QString written = Written(database);
        SoWriteIni(On(database));
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(!CheckServerDatabase(dm));
        }
        PgSessionStashFlush();
        const QStringList said = env.Msgs().Texts();
        QVERIFY2(said.size() == 1
                     && said.first().startsWith(DbBuilder::ServersOwnDatabaseText(database, true)
                                                + S(" Das Programm schreibt nichts in eine "
                                                    "Vorlage"))
                     && said.first().endsWith(S("\rDas Programm wird beendet.")),
                 qPrintable(said.join(u'\n')));
        QCOMPARE(Written(database), written);
        const TRun r = RunAdmin({S("check")}, SoEnv());
        QVERIFY2(r.exitCode == 1
                     && r.out.contains(DbBuilder::ServersOwnDatabaseText(database, true)),
                 qPrintable(SoRun(r)));
        if (r.out.contains(S("Die Datenbank entspricht den Tabellendefinitionen.")))
            QVERIFY2(r.out.contains(S("Das Programm startet nicht mit einer Vorlage des "
                                      "Datenbankservers.")),
                     qPrintable(SoRun(r)));
        // A database the server makes from it afterwards holds what it held before, no more.
        SoOn(S("postgres"), [&](const QSqlDatabase &db) {
            SqlRun(
                db,
                S("create database \"Kopie danach\" template %1").arg(QuoteServerName(database)));
        });
        QCOMPARE(Written(S("Kopie danach")), written);
        SoServerRun(S("drop database \"Kopie danach\""));
    }

    // A closed template that unlock leaves closed: check, zeitzone, the start and unlock say so
    // and what to do instead, never that unlock opens it: for template0 that DATABASE names
    // the server's own; for another, that its owner unmarks it, then unlock opens it, which
    // works as said.
    void closedTemplatesNameTheirWay_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("way");
        QTest::newRow("template0")
            << S("template0")
            << S("DATABASE in gastrion.ini nennt also keine Datenbank eines Hotels: Bitte tragen "
                 "Sie dort den Namen der Datenbank des Hotels ein.");
        QTest::newRow("closed template of its own")
            << S("Vorlage Zu")
            << S("Liegt das Hotel in ihr, hebt ihr Eigentümer zuerst ihre Kennzeichnung als "
                 "Vorlage auf: ALTER DATABASE \"Vorlage Zu\" IS_TEMPLATE false; danach öffnet "
                 "\"gastrion-admin unlock\" sie wieder für alle Arbeitsplätze.");
    }
    void closedTemplatesNameTheirWay()
    {
        QFETCH(QString, database);
        QFETCH(QString, way);
        TTestEnvironment env;
        if (database != u"template0")
            SoServerRun(S("create database %1 owner anleger is_template true allow_connections "
                          "false")
                            .arg(QuoteServerName(database)));
        SoWriteIni(On(database));
        const QString row = Row(database);
        const QString said = DbBuilder::ServersOwnDatabaseText(database, true)
            + S(" Sie ist für Verbindungen geschlossen, und \"gastrion-admin unlock\" öffnet "
                "keine Vorlage. ")
            + way;
        const auto saysTheWay = [&](const QString &text) {
            return text.contains(said) && !text.contains(S("abgebrochene Wiederherstellung"))
                && !text.contains(S("wiederhergestellt"));
        };
        for (const QStringList &args :
             {QStringList {S("check")}, QStringList {S("zeitzone"), S("Europe/Paris")},
              QStringList {S("unlock")}}) {
            const TRun r = RunAdmin(args, SoEnv());
            QVERIFY2(r.exitCode == 1 && r.out.isEmpty() && saysTheWay(r.err),
                     qPrintable(args.first() + u' ' + SoRun(r)));
        }
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(!CheckServerDatabase(dm));
        }
        const QStringList shown = env.Msgs().Texts();
        QVERIFY2(shown.size() == 1 && saysTheWay(shown.first())
                     && shown.first().endsWith(S("\rDas Programm wird beendet.")),
                 qPrintable(shown.join(u'\n')));
        PgSessionStashFlush();
        QCOMPARE(Row(database), row);
        if (database == u"template0")
            return;
        // As said: its owner unmarks it, then unlock opens it.
        {
            TDbSettings owner = On(S("postgres"), S("anleger"));
            const QSqlDatabase db = OpenDatabase(owner, QString(), S("so-owner"));
            SqlRun(db, S("ALTER DATABASE \"Vorlage Zu\" IS_TEMPLATE false;"));
        }
        CloseDatabase(S("so-owner"));
        PgSessionStashFlush();
        const TRun r = RunAdmin({S("unlock")}, SoEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SoRun(r)));
        QCOMPARE(Row(database), S("Vorlage Zu template false connections true settings "));
        SoServerRun(S("drop database \"Vorlage Zu\""));
    }

    // A hotel in a template: check names the administrator's way out, and as printed it works.
    // A server an earlier restore changed, template1 unmarked beside the replaced hotel kept as
    // a closed template, is named the same way; drop leaves that template unopened until its
    // owner unmarks it. Nothing advises marking a template1 that holds the hotel again.
    void checkNamesTheWayOutOfATemplate()
    {
        QVERIFY(m_filled);
        TTestEnvironment env;
        // Its owner unmarks a template of its own, and the hotel works on in it.
        SoWriteIni(On(S("Vorlage Süd")));
        TRun r = RunAdmin({S("check")}, SoEnv());
        const QString unmark = S("ALTER DATABASE \"Vorlage Süd\" IS_TEMPLATE false;");
        QVERIFY2(r.out.contains(DbBuilder::ServersOwnDatabaseText(S("Vorlage Süd"), true) + u' '
                                + DbBuilder::TemplateWayOutText(S("Vorlage Süd"), QString(),
                                                                QString(), QString()))
                     && r.out.contains(unmark),
                 qPrintable(SoRun(r)));
        {
            TDbSettings owner = On(S("postgres"));
            owner.USERNAME = S("anleger");
            const QSqlDatabase db = OpenDatabase(owner, QString(), S("so-owner"));
            SqlRun(db, unmark);
        }
        CloseDatabase(S("so-owner"));
        PgSessionStashFlush();
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(CheckServerDatabase(dm));
        }
        PgSessionStashFlush();
        SoServerRun(S("drop database \"Vorlage Süd\""));

        // As an earlier restore left it: template1 unmarked, the replaced one a closed
        // template beside it.
        const QString alt = S("template1_alt_0a1b2c3d");
        SoServerRun(S("alter database template1 is_template false"));
        SoServerRun(S("create database %1 template template0 is_template true "
                      "allow_connections false")
                        .arg(alt));
        SoServerRun(S("comment on database %1 is '%2'")
                        .arg(alt, DbBackup::LeftoverMark(S("template1"), true)));
        // Checked under the hotel's login, which the desks use: no administrator.
        SoOn(S("template1"), [](const QSqlDatabase &db) {
            SqlRun(db,
                   S("grant select, insert, update, delete on all tables in schema public to "
                     "anleger"));
            SqlRun(db,
                   S("grant usage, select, update on all sequences in schema public to "
                     "anleger"));
        });
        QString comment;
        SoOn(S("postgres"), [&](const QSqlDatabase &db) {
            QSqlQuery q = SqlRun(db,
                                 S("select shobj_description(oid, 'pg_database') from "
                                   "pg_database where datname = 'template1'"));
            QVERIFY(q.next());
            comment = q.value(0).toString();
        });
        QVERIFY(!comment.isEmpty());
        SoWriteIni(On(S("template1"), S("anleger")));
        r = RunAdmin({S("check")}, SoEnv());
        const QString checked = r.out;
        SoWriteIni(On(S("template1")));
        const QString altUnmark = S("ALTER DATABASE \"%1\" IS_TEMPLATE false;").arg(alt);
        QVERIFY2(r.out.contains(DbBackup::TemplateLeftoverText(alt)) && r.out.contains(altUnmark)
                     && r.out.contains(DbBuilder::ServersOwnDatabaseText(S("template1"), true)
                                       + S(" Sie ist nicht als Vorlage gekennzeichnet"))
                     && r.out.contains(DbBuilder::TemplateWayOutText(
                         S("template1"), S("Europe/Berlin"), S("anleger"), comment))
                     && !r.out.contains(S("ALTER DATABASE template1 IS_TEMPLATE true"))
                     && !r.out.contains(S("umziehen")),
                 qPrintable(SoRun(r)));
        const QString altRow = Row(alt);
        r = RunAdmin({S("drop"), alt}, SoEnv());
        QVERIFY2(r.exitCode == 1
                     && r.err.contains(DbBackup::TemplateLeftoverText(alt)
                                       + S(" Es wurde nichts geändert.")),
                 qPrintable(SoRun(r)));
        QCOMPARE(Row(alt), altRow);
        QVERIFY(DbBackup::LeftoverCopies(AppConfig->DirBackup()).isEmpty());
        QVERIFY(QDir(AppConfig->DirBackup()).entryList(QDir::Files).isEmpty());
        // Unmarked as named, drop takes it, its backup first.
        SoServerRun(altUnmark);
        r = RunAdmin({S("drop"), alt}, SoEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SoRun(r)));
        QCOMPARE(Row(alt), S("fehlt"));

        // The way out of template1, run as printed: the hotel in a database of its own, the
        // zone with it, template1 a template again and empty, another login's create works.
        TakeTemplate1Out(checked, comment);
        SoWriteIni(On(S("Hotel Kopie"), S("anleger")));
        r = RunAdmin({S("check")}, SoEnv());
        QVERIFY2(r.exitCode == 0 && !r.out.contains(S("Vorlage")), qPrintable(SoRun(r)));
        QCOMPARE(Row(S("Hotel Kopie")),
                 S("Hotel Kopie template false connections true settings TimeZone=Europe/Berlin"));
        QCOMPARE(Row(S("template1")), S("template1 template true connections true settings "));
        QCOMPARE(Held(S("template1")), S("settings 0, relations 0, citext 0"));
        QCOMPARE(OwnerAndComment(S("Hotel Kopie")), S("owner anleger comment "));
        QCOMPARE(OwnerAndComment(S("template1")), S("owner postgres comment ") + comment);
        // The hotel's login owns its database: it changes the zone.
        r = RunAdmin({S("zeitzone"), S("Europe/Paris")}, SoEnv());
        QVERIFY2(r.exitCode == 0, qPrintable(SoRun(r)));
        QCOMPARE(Row(S("Hotel Kopie")),
                 S("Hotel Kopie template false connections true settings TimeZone=Europe/Paris"));
        PlainCreateWorks();
    }
};

QTEST_MAIN(TestServersOwnDatabases)
#include "tst_serversowndatabases.moc"
