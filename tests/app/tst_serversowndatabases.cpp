// The server's own databases are no hotel's: create fills neither its maintenance database
// "postgres" nor a template (whose content every database made after it inherits), and upgrade
// adds nothing to a template. A hotel that an older build made in "postgres" goes on working
// (upgrade, restore, unlock), and check and upgrade name the way into a database of its own.
// Tried on a server of the test's own, whose "postgres" and templates it may change.

#include "common/adminrun.h"
#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "common/tlspgserver.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/hotelzone.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/inifile.h"
#include "masterdata/dbbackup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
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

    TDbSettings On(const QString &database) const
    {
        return m_server->Settings(S("127.0.0.1"), S("disable"), QString(), database);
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

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(S("/usr/lib/postgresql/15/bin/initdb")))
            QSKIP("PostgreSQL 15 is not installed");
        m_server = std::make_unique<TTlsPgServer>();
        QVERIFY2(m_server->Problem().isEmpty(), qPrintable(m_server->Problem()));
        SoServerRun(S("create database \"Vorlage Nord\" is_template true"));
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
        const QString way = DbBuilder::ServersOwnDatabaseText(S("Nord"), true)
            + S(" Das Hotel sollte in eine eigene Datenbank umziehen: ")
            + DbBuilder::MoveToOwnDatabaseText(S("Europe/Berlin"));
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
        SoServerRun(S("alter database \"Nord\" is_template false"));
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

        // Backup and restore in place.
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
        {
            const QSqlDatabase db = OpenDatabase(hotel, QString(), S("so-hotel"));
            QString error;
            QVERIFY2(DbBackup::RestorePostgres(db, hotel, file, error), qPrintable(error));
            QSqlQuery q = SqlRun(QSqlDatabase::database(S("so-hotel")),
                                 S("select M_NAME1, current_database() from MANDANT where "
                                   "M_NR = 1"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), S("Gestern"));
            QCOMPARE(q.value(1).toString(), S("postgres"));
            QCOMPARE(HotelZone::Recorded(QSqlDatabase::database(S("so-hotel"))),
                     S("Europe/Berlin"));
        }
        CloseDatabase(S("so-hotel"));
        PgSessionStashFlush();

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
};

QTEST_MAIN(TestServersOwnDatabases)
#include "tst_serversowndatabases.moc"
