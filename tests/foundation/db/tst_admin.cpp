#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/psqladvice.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/serverrights.h"
#include "foundation/db/versioncheck.h"
#include "foundation/settings/inifile.h"
#include "masterdata/dbbackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

GASTRION_DB_TEST

Q_DECLARE_METATYPE(TDbSettings)

namespace {

QByteArray Hash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void DropPg(const QString &name)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = QStringLiteral("postgres");
    {
        QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("admin-drop"));
        SqlRun(
            db,
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QuoteServerName(name)));
    }
    CloseDatabase(QStringLiteral("admin-drop"));
}

// A refusal said in the start's German on its first line, the server's words behind.
bool SaysInGerman(const TRun &r, const QString &sentence)
{
    return r.exitCode == 1 && r.err.section(u'\n', 0, 0).contains(sentence)
        && r.err.contains(QStringLiteral("\nMeldung des Servers: "));
}

// The text behind "Meldung des Servers" is the server's alone, naming what: it ends with the
// SQLSTATE in brackets, and no warning of a library follows.
bool AfterTheServersWordsNothing(const TRun &r, const QString &what)
{
    const QString words = r.err.section(QStringLiteral("\nMeldung des Servers: "), 1);
    return words.contains(what) && !words.contains(QStringLiteral("Technische Meldung"))
        && QRegularExpression(QStringLiteral("\\n\\([0-9A-Z]{5}\\)\\n$")).match(words).hasMatch();
}

// The server's refusal of a right the login lacks, in its words behind the German sentence.
bool ServerRefused(const TRun &r)
{
    const QString words = r.err.section(QStringLiteral("\nMeldung des Servers: "), 1);
    return words.contains(QStringLiteral("permission denied"));
}

// The server database named by the settings, made by the server's superuser and closed to new
// sessions, as a restore cut off leaves it.
void MakeClosedDatabase(const QString &name)
{
    PgServerRun(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                               "lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                    .arg(name));
    PgServerRun(QStringLiteral("alter database %1 allow_connections false").arg(name));
}

// The environment of gastrion-admin on a workstation set to zone tz, with PGTZ pgtz if given.
QProcessEnvironment AdminZoneEnv(const QString &tz, const QString &pgtz = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), tz);
    if (pgtz.isEmpty())
        env.remove(QStringLiteral("PGTZ"));
    else
        env.insert(QStringLiteral("PGTZ"), pgtz);
    return env;
}

// The hotel's zone recorded for the server database; no session of the test stays on it.
QString AdminRecordedZone(const QString &database)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = database;
    QString zone;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("admin-zone"));
        zone = HotelZone::Recorded(db);
    }
    CloseDatabase(QStringLiteral("admin-zone"));
    PgSessionStashFlush();
    AwaitNoSessions(database);
    return zone;
}

// Whether the server holds a database of the name.
bool AdminDatabaseExists(const QString &database)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = QStringLiteral("postgres");
    bool exists = false;
    {
        QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("admin-exists"));
        QSqlQuery q(db);
        SqlPrepare(q, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = :NAME"));
        BindValue(q, QStringLiteral(":NAME"), database);
        SqlExec(q);
        exists = q.next() && q.value(0).toInt() > 0;
    }
    CloseDatabase(QStringLiteral("admin-exists"));
    return exists;
}

// What create and upgrade print of a zone recorded.
QString AdminZoneLine(const QString &zone)
{
    return QStringLiteral("Zeitzone des Hotels: \"%1\", in der Datenbank festgelegt; die Kassen "
                          "datieren nach ihr. Ändern mit \"gastrion-admin zeitzone NAME\" (zum "
                          "Beispiel \"gastrion-admin zeitzone Europe/Berlin\"), wenn alle Kassen "
                          "abgeschlossen sind.")
        .arg(zone);
}
} // namespace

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
            DropPg(dbName);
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
        DropPg(s.DATABASE);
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
        DropPg(s.DATABASE);
        QVERIFY2(refused && refusal.contains(S("pg_restore")), qPrintable(refusal));
        QVERIFY2(restored, qPrintable(error));
        QVERIFY2(check.exitCode == 0 && !check.out.contains(S("lower(")),
                 qPrintable(check.out + check.err));
    }

    void refusesBadSettings()
    {
        if (!TestOnPostgres())
            QSKIP("server settings only");
        TTestEnvironment env;
        const QString ini = QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini"));
        const TDbSettings s = TTestDatabase::PgServerSettings();
        TIniFile f(ini);
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), s.SERVER);
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), s.USERNAME);
        QVERIFY(f.Save());
        TRun r = RunAdmin({QStringLiteral("create")});
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.contains(QStringLiteral("DATABASE")));

        // A name the server takes is a name, never SQL: the database of exactly that name is
        // made, and "postgres" stays.
        const QString hostile = QStringLiteral("x\"; DROP DATABASE postgres; --");
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), hostile);
        QVERIFY(f.Save());
        r = RunAdmin({QStringLiteral("create")});
        PgSessionStashFlush();
        const auto exists = [](const QString &name) {
            TDbSettings server = TTestDatabase::PgServerSettings();
            server.DATABASE = QStringLiteral("postgres");
            bool found = false;
            {
                const QSqlDatabase db = OpenDatabase(server, QString(), QStringLiteral("exists"));
                QSqlQuery q(db);
                q.prepare(QStringLiteral("select 1 from pg_database where datname = :NAME"));
                q.bindValue(QStringLiteral(":NAME"), name);
                found = q.exec() && q.next();
            }
            CloseDatabase(QStringLiteral("exists"));
            return found;
        };
        const bool made = exists(hostile);
        DropPg(hostile);
        QVERIFY2(r.exitCode == 0 && made, qPrintable(r.out + r.err));
        QVERIFY(exists(QStringLiteral("postgres")));

        // A name with a control character is refused; nothing is made.
        const QString tab = QStringLiteral("Nord\tSüd");
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), tab);
        QVERIFY(f.Save());
        r = RunAdmin({QStringLiteral("create")});
        QVERIFY2(r.exitCode != 0 && r.err.contains(QStringLiteral("Steuerzeichen")),
                 qPrintable(r.err));
        QVERIFY(!exists(tab));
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

    // What keeps the unlock from opening the database is said in the German of check and
    // create, the server's words behind: a server that does not answer, a login it does not
    // take, a database not on it (with the command that makes it), a login that does not own
    // it (with the command that hands it over), a login the maintenance database "postgres"
    // refuses, through which the unlock works. Once mended, the unlock opens the database.
    void unlockRefusalsInGerman()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.SERVER = QStringLiteral("127.0.0.1:1");
        s.DATABASE = QStringLiteral("gastrion");
        WritePgIni(s);
        TRun r = RunAdmin({QStringLiteral("unlock")});
        QVERIFY2(SaysInGerman(r,
                              QStringLiteral("Der Datenbankserver \"127.0.0.1:1\" ist nicht "
                                             "erreichbar")),
                 qPrintable(r.err));

        s = TTestDatabase::PgServerSettings();
        s.USERNAME
            = QStringLiteral("niemand_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        s.DATABASE = QStringLiteral("gastrion");
        WritePgIni(s);
        r = RunAdmin({QStringLiteral("unlock")});
        QVERIFY2(
            SaysInGerman(r, QStringLiteral("nimmt die Anmeldung \"%1\" nicht an").arg(s.USERNAME)),
            qPrintable(r.err));

        s = TTestDatabase::PgServerSettings();
        s.DATABASE = QStringLiteral("fehlt_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        WritePgIni(s);
        r = RunAdmin({QStringLiteral("unlock")});
        QVERIFY2(r.exitCode == 1
                     && r.err.contains(QStringLiteral("Die Datenbank \"%1\" gibt es auf dem "
                                                      "Server")
                                           .arg(s.DATABASE))
                     && r.err.contains(QStringLiteral("\"gastrion-admin create\"")),
                 qPrintable(r.err));

        {
            TPgLogin login(false);
            MakeClosedDatabase(login.Role);
            WritePgIni(login.Settings);
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(
                SaysInGerman(r,
                             QStringLiteral("ist nicht Eigentümerin der Datenbank \"%1\"; "
                                            "um sie wieder für alle Arbeitsplätze zu "
                                            "öffnen")
                                 .arg(login.Role))
                    && r.err.contains(QStringLiteral("\"ALTER DATABASE \"%1\" OWNER TO \"%1\";\"")
                                          .arg(login.Role))
                    // The owner may open it too.
                    && r.err.contains(
                        QStringLiteral("Oder \"gastrion-admin unlock\" wird unter der Anmeldung "
                                       "\"%1\" ausgeführt, der die Datenbank gehört")
                            .arg(TTestDatabase::PgServerSettings().USERNAME)),
                qPrintable(r.err));
            PgServerRun(QStringLiteral("alter database %1 owner to %1").arg(login.Role));
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(r.exitCode == 0
                         && r.out.contains(QStringLiteral("ist wieder für alle Arbeitsplätze "
                                                          "geöffnet")),
                     qPrintable(r.out + r.err));
        }
        {
            // The server refuses the login's sessions on "postgres" alone (a hotel's server by a
            // missing CONNECT grant or pg_hba.conf line; here by a library it cannot load
            // there), and takes it elsewhere.
            TPgLogin login(false);
            MakeClosedDatabase(login.Role);
            PgServerRun(QStringLiteral("alter database %1 owner to %1").arg(login.Role));
            PgServerRun(QStringLiteral("alter role %1 in database postgres set "
                                       "session_preload_libraries = 'gastrion_fehlt'")
                            .arg(login.Role));
            WritePgIni(login.Settings);
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(SaysInGerman(r,
                                  QStringLiteral("Die Anmeldung \"%1\" darf sich auf dem Server "
                                                 "\"%2\" nicht mit der Datenbank "
                                                 "\"postgres\" verbinden")
                                      .arg(login.Role, login.Settings.SERVER))
                         && r.err.contains(QStringLiteral("\"GRANT CONNECT ON DATABASE postgres "
                                                          "TO \"%1\";\"")
                                               .arg(login.Role)),
                     qPrintable(r.err));
            // Opened by the administrator, the database needs no unlock.
            PgServerRun(QStringLiteral("alter database %1 allow_connections true").arg(login.Role));
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(r.exitCode == 0
                         && r.out.contains(QStringLiteral("ist für alle Arbeitsplätze geöffnet")),
                     qPrintable(r.out + r.err));
        }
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

    // What the server refuses is said in the start's German, the server's words behind: a
    // wrong server, a missing database, a database left closed, a login without CREATEDB, a
    // database the administrator made and did not hand over (until the README's command does),
    // and a restore by a login without CREATEDB.
    void serverRefusalsInGerman()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        const auto german = SaysInGerman;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.SERVER = QStringLiteral("127.0.0.1:1");
        s.DATABASE = QStringLiteral("gastrion");
        WritePgIni(s);
        TRun r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(german(r, QStringLiteral("Der Datenbankserver \"127.0.0.1:1\" ist nicht erreichbar")),
                 qPrintable(r.err));
        r = RunAdmin({QStringLiteral("create")});
        QVERIFY2(german(r, QStringLiteral("ist nicht erreichbar")), qPrintable(r.err));

        s = TTestDatabase::PgServerSettings();
        s.DATABASE = QStringLiteral("fehlt_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        WritePgIni(s);
        r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(german(r, QStringLiteral("Die Datenbank \"%1\" gibt es auf dem Server").arg(s.DATABASE)),
                 qPrintable(r.err));

        // A login that may not create databases.
        {
            TPgLogin login(false);
            r = login.Create();
            QVERIFY2(german(r, QStringLiteral("darf auf dem Server \"%1\" keine Datenbanken "
                                              "anlegen (ihr fehlt das Recht CREATEDB)")
                                   .arg(login.Settings.SERVER)),
                     qPrintable(r.err));
            // The administrator makes the database, as the README says, without handing it over.
            PgServerRun(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                       "lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                            .arg(login.Role));
            TDbSettings admin = TTestDatabase::PgServerSettings();
            admin.DATABASE = login.Role;
            {
                const QSqlDatabase db = OpenDatabase(admin, QString(), QStringLiteral("admin"));
                SqlRun(db, QStringLiteral("create extension citext"));
            }
            CloseDatabase(QStringLiteral("admin"));
            r = login.Create();
            QVERIFY2(
                german(r,
                       QStringLiteral("ist nicht Eigentümerin der Datenbank \"%1\"; um die "
                                      "Tabellen darin anzulegen")
                           .arg(login.Role))
                    && r.err.contains(QStringLiteral("\"ALTER DATABASE \"%1\" OWNER TO \"%1\";\"")
                                          .arg(login.Role)),
                qPrintable(r.err));
            PgServerRun(QStringLiteral("alter database %1 owner to %1").arg(login.Role));
            r = login.Create();
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));

            // Its restore from the program: the right it lacks, in German; nothing changed.
            QString error;
            bool restored = true;
            {
                QSqlDatabase db = OpenDatabase(login.Settings, QString(), QStringLiteral("own"));
                SqlRun(db, QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Pult')"));
                const QString backup = env.Home() + QStringLiteral("/pult.backup");
                QVERIFY2(DbBackup::Backup(db, login.Settings, backup, error), qPrintable(error));
                restored = DbBackup::RestorePostgres(db, login.Settings, backup, error);
            }
            CloseDatabase(QStringLiteral("own"));
            QVERIFY(!restored);
            QVERIFY2(error.startsWith(
                         QStringLiteral("Die Anmeldung \"%1\" darf auf dem Server").arg(login.Role))
                         && error.contains(QStringLiteral("keine Datensicherung wiederherstellen"))
                         && error.contains(
                             QStringLiteral("\"ALTER ROLE \"%1\" CREATEDB;\"").arg(login.Role)),
                     qPrintable(error));
            r = RunAdmin({QStringLiteral("check")});
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));

            // Closed to connections, by a restore cut off or by its administrator: create and
            // check say what is known and the way out of either.
            PgServerRun(QStringLiteral("alter database %1 allow_connections false").arg(login.Role));
            for (const QString &command : {QStringLiteral("create"), QStringLiteral("check")}) {
                r = RunAdmin({command});
                QVERIFY2(german(r,
                                QStringLiteral("Die Datenbank \"%1\" ist für Verbindungen "
                                               "geschlossen. Eine abgebrochene Wiederherstellung "
                                               "lässt sie so zurück; dann wird sie mit "
                                               "\"gastrion-admin unlock\" wieder für alle "
                                               "Arbeitsplätze geöffnet. Hat ein Administrator sie "
                                               "geschlossen, fragen Sie ihn bitte zuerst.")
                                    .arg(login.Role)),
                         qPrintable(command + u' ' + r.err));
            }
            PgServerRun(QStringLiteral("alter database %1 allow_connections true").arg(login.Role));
        }
    }

    // Values of gastrion.ini that no connection can take are said as they are, whole and the
    // same, by the start and every command of gastrion-admin that connects, without asking the
    // server (none listens on the port named), never as a server that does not answer or as a
    // certificate: the key, its value (never the password's) and what to enter.
    void settingsRefusedBeforeConnecting_data()
    {
        QTest::addColumn<TDbSettings>("settings");
        QTest::addColumn<QString>("said");
        TDbSettings fine;
        fine.SERVER = S("127.0.0.1:1");
        fine.DATABASE = S("gastrion");
        fine.USERNAME = S("gastrion");
        fine.PASSWORD = S("geheim");
        const auto with = [&](auto change) {
            TDbSettings s = fine;
            change(s);
            return s;
        };
        const QString entry = S("Der Eintrag %1 im Abschnitt [DATABASE] von gastrion.ini");
        const QString server
            = S("den Namen oder die Adresse des Datenbankservers, wo er nicht am Port 5432 wartet "
                "mit dem Port nach einem Doppelpunkt (etwa \"dbserver:5433\"; eine IPv6-Adresse "
                "mit Port in eckigen Klammern, etwa \"[2001:db8::1]:5433\")");
        const QString modes = S("eine der Stufen disable, allow, prefer, require, verify-ca oder "
                                "verify-full (klein geschrieben)");
        const QString semicolon
            = entry + S(" enthält ein Semikolon, das die Verbindung nicht weitergeben kann. ");
        const QString control = entry
            + S("%2 enthält ein Steuerzeichen (etwa einen Zeilenumbruch), das keine "
                "Verbindung weitergeben kann. Bitte tragen Sie dort %3 ohne "
                "Steuerzeichen ein.");
        const QString shown = S(" (\"%1\", das Steuerzeichen hier mit \\ geschrieben)");
        const QString port = entry.arg(S("SERVER"))
            + S(" (\"%1\") nennt %2; ein Port ist eine Zahl von 1 bis 65535. Bitte tragen Sie "
                "dort %3 ein.");
        const QString bracket = entry.arg(S("SERVER"))
            + S(" (\"%1\") schließt die eckige Klammer der Adresse nicht, oder nach ihr folgt "
                "etwas anderes als ein Doppelpunkt und der Port. Bitte tragen Sie dort %2 ein.");
        const QString mode = entry.arg(S("sslmode"))
            + S(" (\"%1\") ist keine Stufe der Verschlüsselung, die die Verbindung kennt. Bitte "
                "tragen Sie dort %2 ein, oder entfernen Sie den Eintrag für die Voreinstellung "
                "prefer.");
        const QChar nul(u'\0');

        QTest::newRow("semicolon in sslmode")
            << with([](TDbSettings &s) { s.sslmode = S("verify-full;x"); })
            << semicolon.arg(S("sslmode"))
                + S("Bitte tragen Sie dort nur die Stufe ein, etwa \"verify-full\".");
        const TDbSettings semicolonInPath = with([](TDbSettings &s) {
            s.sslmode = S("verify-full");
            s.sslrootcert = S("/etc/ssl/hotel;2.crt");
        });
        QTest::newRow("semicolon in sslrootcert") << semicolonInPath
                                                  << semicolon.arg(S("sslrootcert"))
                + S("Bitte legen Sie das Stammzertifikat unter einem Pfad ohne Semikolon ab "
                    "und tragen Sie diesen dort ein.");
        QTest::newRow("overlong SERVER")
            << with([](TDbSettings &s) { s.SERVER = QString(301, u'h'); })
            << S("Der Server \"%1…\" aus gastrion.ini ist mit 301 Zeichen kein gültiger "
                 "Servername. Bitte tragen Sie dort unter SERVER den Namen des Datenbankservers "
                 "ein.")
                   .arg(QString(40, u'h'));
        for (const auto &[name, value, named] :
             {std::tuple {"port beyond 65535", "127.0.0.1:99999", "als Port \"99999\""},
              std::tuple {"port of letters", "127.0.0.1:abc", "als Port \"abc\""},
              std::tuple {"port 0", "dbserver:0", "als Port \"0\""},
              std::tuple {"port with a sign", "dbserver:+5432", "als Port \"+5432\""},
              std::tuple {"no port after the colon",
                          "dbserver:", "nach dem Doppelpunkt keinen Port"},
              std::tuple {"bracketed address, empty port",
                          "[::1]:", "nach dem Doppelpunkt keinen Port"},
              std::tuple {"bracketed address, port 65536", "[2001:db8::1]:65536",
                          "als Port \"65536\""}})
            QTest::newRow(name) << with([&](TDbSettings &s) { s.SERVER = S(value); })
                                << port.arg(S(value), S(named), server);
        for (const char *value : {"[::1", "[::1]5432", "[::1]x:5432"})
            QTest::newRow(value) << with([&](TDbSettings &s) { s.SERVER = S(value); })
                                 << bracket.arg(S(value), server);
        for (const char *value :
             {"verfy-full", "require, disable", "verify-full'", "'require'", "Verify-Full"})
            QTest::newRow(value) << with([&](TDbSettings &s) { s.sslmode = S(value); })
                                 << mode.arg(S(value), modes);
        QTest::newRow("line break in sslmode")
            << with([](TDbSettings &s) { s.sslmode = S("require\rdisable"); })
            << control.arg(S("sslmode"), shown.arg(S("require\\rdisable")), modes);
        QTest::newRow("NUL in SERVER")
            << with([&](TDbSettings &s) { s.SERVER = S("127.0.0.1") + nul + S(":5432"); })
            << control.arg(S("SERVER"), shown.arg(S("127.0.0.1\\0:5432")), server);
        QTest::newRow("NUL in DATABASE") << with([&](TDbSettings &s) {
            s.DATABASE = S("gast") + nul + S("rion");
        }) << control.arg(S("DATABASE"), shown.arg(S("gast\\0rion")), S("den Namen der Datenbank"));
        QTest::newRow("escape in USERNAME")
            << with([](TDbSettings &s) { s.USERNAME = S("kasse\x1b[0m"); })
            << control.arg(S("USERNAME"), shown.arg(S("kasse\\x1B[0m")),
                           S("den Namen der Anmeldung am Datenbankserver"));
        QTest::newRow("NUL in PASSWORD, never shown")
            << with([&](TDbSettings &s) { s.PASSWORD = S("ge") + nul + S("heim"); })
            << control.arg(S("PASSWORD"), QString(), S("das Kennwort der Anmeldung"));
        // The server keeps 63 bytes of a name: what it would take instead is named, cut at a
        // whole character, and a long value is shown cut.
        const QString cutText = entry
            + S(" (\"%2\") ist mit %3 Bytes (in UTF-8) länger als die 63 Bytes, die der "
                "Datenbankserver von einem Namen behält: Er kürzt ihn zu \"%4\" und meint damit "
                "womöglich eine andere %5 als die des Hotels. Bitte tragen Sie dort %6 mit "
                "höchstens 63 Bytes ein; %7, ist es dieser Name.");
        const auto cutDatabase = [&](const QString &shown, int bytes, const QString &cut) {
            return cutText.arg(S("DATABASE"), shown, QString::number(bytes), cut, S("Datenbank"),
                               S("den Namen der Datenbank"),
                               S("arbeitet das Hotel bisher mit der Datenbank \"%1\"").arg(cut));
        };
        const QString umlauts = S("ä").repeated(28);
        QTest::newRow("DATABASE of 64 bytes")
            << with([&](TDbSettings &s) { s.DATABASE = S("Hotel ") + umlauts + S("xy"); })
            << cutDatabase(S("Hotel ") + umlauts + S("xy"), 64, S("Hotel ") + umlauts + S("x"));
        QTest::newRow("DATABASE cut within a character")
            << with([&](TDbSettings &s) { s.DATABASE = S(" Hotel ") + umlauts + S("ö "); })
            << cutDatabase(S("Hotel ") + umlauts + S("ö"), 64, S("Hotel ") + umlauts);
        QTest::newRow("DATABASE of 100000 characters")
            << with([](TDbSettings &s) { s.DATABASE = QString(100000, u'n'); })
            << cutDatabase(QString(80, u'n') + S("…"), 100000, QString(63, u'n'));
        const QString kasse = S("Kasse ") + S("ü").repeated(28);
        QTest::newRow("USERNAME of 64 bytes")
            << with([&](TDbSettings &s) { s.USERNAME = kasse + S("ab"); })
            << cutText.arg(S("USERNAME"), kasse + S("ab"), S("64"), kasse + S("a"), S("Anmeldung"),
                           S("den Namen der Anmeldung am Datenbankserver"),
                           S("meldet sich das Hotel bisher als \"%1\" an").arg(kasse + S("a")));
        QTest::newRow("tab in sslrootcert")
            << with([](TDbSettings &s) { s.sslrootcert = S("/etc/ssl/root\t.crt"); })
            << control.arg(S("sslrootcert"), shown.arg(S("/etc/ssl/root\\t.crt")),
                           S("den Pfad des Stammzertifikats"));
    }
    void settingsRefusedBeforeConnecting()
    {
        QFETCH(TDbSettings, settings);
        QFETCH(QString, said);
        TTestEnvironment env;
        const TDbSettings &s = settings;
        WritePgIni(s);
        QCOMPARE(ServerSettingsProblem(s), said);

        // The start's words.
        try {
            OpenDatabase(s, QString(), S("refused-settings"));
            QFAIL("the settings were taken");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), said);
            QString details;
            QCOMPARE(DbBackup::OpenFailureText(s, e, details), said);
            QVERIFY2(details.isEmpty(), qPrintable(details));
        }
        CloseDatabase(S("refused-settings"));
        QString text, details;
        QVERIFY(!DbBackup::OpenClosedDatabase(s, text, details));
        QCOMPARE(text, said);
        QVERIFY2(details.isEmpty(), qPrintable(details));
        // Asked on the settings as read also where the maintenance database is reached instead:
        // the leftovers of a restore, whether the database exists.
        const auto refusal = [](auto ask) {
            try {
                ask();
            } catch (const EDatabaseError &e) {
                return e.Message();
            }
            return S("taken");
        };
        QCOMPARE(refusal([&] {
                     bool restoreRuns = false;
                     DbBackup::Leftovers(s, restoreRuns);
                 }),
                 said);
        QCOMPARE(refusal([&] { DbBuilder::DatabaseExists(s, QString()); }), said);

        // Read back from gastrion.ini by every command that connects. create, as the start,
        // checks the file first, and a NUL byte makes it no text file.
        const bool nul = (s.SERVER + s.DATABASE + s.PASSWORD).contains(QChar(u'\0'));
        const QString ini = QDir(AppConfig->DirAppData()).filePath(S("gastrion.ini"));
        for (const QStringList &command :
             {QStringList {S("check")}, QStringList {S("unlock")}, QStringList {S("create")},
              QStringList {S("upgrade")}, QStringList {S("zeitzone"), S("Europe/Berlin")}}) {
            const TRun r = RunAdmin(command);
            QCOMPARE(r.exitCode, 1);
            const QString notText = ini
                + S(": Die Datei ist keine Textdatei in UTF-8 (vielleicht als UTF-16 "
                    "gespeichert).");
            const QString expected = nul && command.first() == u"create" ? notText : said;
            // Some commands put "Fehler: " before what they could not do.
            QCOMPARE(r.err.startsWith(S("Fehler: ")) ? r.err.mid(8) : r.err, expected + u'\n');
        }
    }

    // SERVER written as an address in brackets with its port reaches the server.
    void bracketedAddressConnects()
    {
        if (!TestOnPostgres())
            QSKIP("server settings only");
        TDbSettings s = TTestDatabase::PgServerSettings();
        const TServerAddress address = ServerAddress(s);
        QVERIFY(address.portGiven);
        s.SERVER = S("[%1]:%2").arg(address.host, address.port);
        s.DATABASE = S("postgres");
        QCOMPARE(ServerSettingsProblem(s), QString());
        {
            const QSqlDatabase db = OpenDatabase(s, QString(), S("bracketed"));
            QSqlQuery q = SqlRun(db, S("select inet_server_port()"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), address.port);
        }
        CloseDatabase(S("bracketed"));
    }

    // A login that neither owns the program's tables nor was given a right on them: check and
    // upgrade say so, name the login they belong to (and, for the check, the grant that lets it
    // read them), with the server's words behind, and never print a version they could not
    // read; the program's own version read still answers its stand-in. Read rights alone let
    // the check work, while the upgrade still needs the owner. The unlock names the database's
    // owner.
    void aLoginWithoutRightsOnTheTables()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        TPgLogin owner;
        const TRun created = owner.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        TPgLogin reader(false);
        TDbSettings s = reader.Settings;
        s.DATABASE = owner.Settings.DATABASE;
        WritePgIni(s);
        const QString noRead
            = QStringLiteral("Die Anmeldung \"%1\" darf die Tabellen der Datenbank \"%2\" nicht "
                             "lesen (etwa die Tabelle \"")
                  .arg(reader.Role, owner.Role);
        const auto underOwner = [&](const QString &command) {
            return QStringLiteral("\"gastrion-admin %1\" wird unter der Anmeldung \"%2\" "
                                  "ausgeführt, der die Tabellen gehören (USERNAME und PASSWORD in "
                                  "gastrion.ini)")
                .arg(command, owner.Role);
        };
        TRun r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(SaysInGerman(r, noRead) && r.err.contains(underOwner(QStringLiteral("check")))
                     && r.err.contains(QStringLiteral("oder der Administrator des Servers gibt "
                                                      "ihr das Recht, mit der Datenbank \"%1\" "
                                                      "verbunden (etwa in psql), mit \"GRANT "
                                                      "SELECT ON \"public\".\"anrede\", ")
                                           .arg(owner.Role))
                     && r.err.section(u'\n', 0, 0)
                            .endsWith(QStringLiteral(" TO \"%1\";\".").arg(reader.Role))
                     && ServerRefused(r),
                 qPrintable(r.out + r.err));
        const QString grantAdvice = r.err.section(u'\n', 0, 0);
        QVERIFY2(!r.out.contains(QStringLiteral("Schemaversion")), qPrintable(r.out));

        r = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(SaysInGerman(r, noRead) && r.err.contains(underOwner(QStringLiteral("upgrade")))
                     && r.err.section(u'\n', 0, 0).endsWith(
                         QStringLiteral("Es wurde nichts geändert."))
                     && !r.err.contains(QStringLiteral("200500")),
                 qPrintable(r.out + r.err));

        {
            const QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("reader"));
            QCOMPARE(TDMVersionskontrolle(db).CurrentVersion(), qint64(UnreadableDbVersion));
        }
        CloseDatabase(QStringLiteral("reader"));

        // Given the right to read them as the advice says, run as printed in psql, the check
        // works; the upgrade still needs their owner.
        const TRun granted = RunAdviceInPsql(grantAdvice);
        QVERIFY2(granted.exitCode == 0 && granted.err.contains(QStringLiteral("GRANT SELECT")),
                 qPrintable(granted.out + granted.err));
        PgSessionStashFlush();
        r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Schemaversion: 201801")),
                 qPrintable(r.out + r.err));
        AwaitNoSessions(owner.Role);
        r = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(SaysInGerman(r,
                              QStringLiteral("Die Anmeldung \"%1\" darf die Tabellen der "
                                             "Datenbank \"%2\" nicht ändern; ergänzen kann die "
                                             "Datenbank nur die Anmeldung, der ihre Tabellen "
                                             "gehören. ")
                                  .arg(reader.Role, owner.Role)
                                  + underOwner(QStringLiteral("upgrade"))
                                  + QStringLiteral(". Es wurde nichts geändert."))
                     && ServerRefused(r),
                 qPrintable(r.out + r.err));

        // Closed by a restore cut off, the database is opened again by its owner.
        AwaitNoSessions(owner.Role);
        PgServerRun(QStringLiteral("alter database %1 allow_connections false").arg(owner.Role));
        r = RunAdmin({QStringLiteral("unlock")});
        PgServerRun(QStringLiteral("alter database %1 allow_connections true").arg(owner.Role));
        QVERIFY2(SaysInGerman(r,
                              QStringLiteral("Die Anmeldung \"%1\" ist nicht Eigentümerin der "
                                             "Datenbank \"%2\"; um sie wieder für alle "
                                             "Arbeitsplätze zu öffnen")
                                  .arg(reader.Role, owner.Role))
                     && r.err.contains(QStringLiteral("Oder \"gastrion-admin unlock\" wird unter "
                                                      "der Anmeldung \"%1\" ausgeführt, der die "
                                                      "Datenbank gehört")
                                           .arg(owner.Role)),
                 qPrintable(r.out + r.err));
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

    // create records the hotel's zone in the server database: a zone its administrator set
    // stays, else the one named, else the workstation's, unless that is UTC; a name the server
    // does not know is refused, and so is a zone named where the administrator set another,
    // with the way to set it.
    void createRecordsTheHotelsZone_data()
    {
        QTest::addColumn<QString>("preset"); // set on the database before; empty: none
        QTest::addColumn<QString>("named"); // with --zeitzone; empty: none
        QTest::addColumn<QString>("tz"); // the workstation's zone
        QTest::addColumn<QString>("recorded"); // empty: none
        QTest::addColumn<QString>("refused"); // what it says on refusing (exit code 1)
        QTest::newRow("the workstation's zone") << ""
                                                << ""
                                                << "Europe/Berlin"
                                                << "Europe/Berlin"
                                                << "";
        QTest::newRow("a zone named") << ""
                                      << "america/new_york"
                                      << "Europe/Berlin"
                                      << "America/New_York"
                                      << "";
        QTest::newRow("the administrator's zone stays")
            << "America/New_York"
            << "Europe/Berlin"
            << "Europe/Berlin"
            << "America/New_York"
            << "Die Zeitzone \"Europe/Berlin\" ist nicht übernommen: Der Administrator des "
               "Datenbankservers hat für diese Datenbank schon \"America/New_York\" festgelegt, "
               "und diese Einstellung bleibt. Soll das Hotel nach \"Europe/Berlin\" datieren, "
               "legen Sie die Zeitzone fest mit \"gastrion-admin zeitzone Europe/Berlin\".";
        QTest::newRow("the administrator's zone named") << "Asia/Tokyo"
                                                        << "asia/tokyo"
                                                        << "Europe/Berlin"
                                                        << "Asia/Tokyo"
                                                        << "";
        QTest::newRow("an unknown zone where the administrator set one")
            << "Asia/Tokyo"
            << "Europe/Olympus"
            << "Europe/Berlin"
            << "Asia/Tokyo"
            << "Die Zeitzone \"Europe/Olympus\" kennt der Datenbankserver nicht; es bleibt "
               "\"Asia/Tokyo\", die der Administrator des Datenbankservers für diese Datenbank "
               "schon festgelegt hat. Ändern mit \"gastrion-admin zeitzone NAME\"";
        QTest::newRow("a workstation in UTC") << ""
                                              << ""
                                              << "UTC"
                                              << ""
                                              << "";
        QTest::newRow("a workstation on a rule") << ""
                                                 << ""
                                                 << "EST5EDT"
                                                 << ""
                                                 << "";
        QTest::newRow("a workstation in an old country's name") << ""
                                                                << ""
                                                                << "Japan"
                                                                << "Japan"
                                                                << "";
        QTest::newRow("an unknown zone named")
            << ""
            << "Europe/Olympus"
            << "Europe/Berlin"
            << ""
            << "Die Zeitzone \"Europe/Olympus\" kennt der Datenbankserver nicht; es ist keine "
               "Zeitzone des Hotels festgelegt.";
    }
    void createRecordsTheHotelsZone()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QString, preset);
        QFETCH(QString, named);
        QFETCH(QString, tz);
        QFETCH(QString, recorded);
        QFETCH(QString, refused);
        TTestEnvironment env;
        TPgLogin login;
        if (!preset.isEmpty()) {
            PgServerRun(QStringLiteral("create database %1 owner %1 template template0 encoding "
                                       "'UTF8' lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                            .arg(login.Role));
            PgServerRun(
                QStringLiteral("alter database %1 set timezone = '%2'").arg(login.Role, preset));
        }
        WritePgIni(login.Settings);
        QStringList args {QStringLiteral("create")};
        if (!named.isEmpty())
            args << QStringLiteral("--zeitzone") << named;
        const TRun r = RunAdmin(args, AdminZoneEnv(tz));
        QVERIFY2(r.exitCode == (refused.isEmpty() ? 0 : 1), qPrintable(r.out + r.err));
        QCOMPARE(AdminRecordedZone(login.Role), recorded);
        if (!refused.isEmpty())
            QVERIFY2(r.err.contains(refused), qPrintable(r.err));
        else
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        if (!recorded.isEmpty())
            QVERIFY2(r.out.contains(AdminZoneLine(recorded)), qPrintable(r.out));
        else if (refused.isEmpty())
            QVERIFY2(r.out.contains(
                         QStringLiteral("Keine Zeitzone des Hotels festgelegt: dieser Rechner "
                                        "ist auf \"%1\" eingestellt, keine Zeitzone eines Ortes. "
                                        "Legen Sie die Zeitzone des Hotels fest mit "
                                        "\"gastrion-admin zeitzone NAME\"")
                             .arg(tz)),
                     qPrintable(r.out));
    }

    // The hotel's zone is a place. create --zeitzone and zeitzone refuse every other name
    // before they change anything; a zone that is no place, set on the database by its
    // administrator, is named by create, upgrade and check as at the start, with zeitzone as
    // the remedy, which takes a place's name in every form of the zone database.
    void aHotelsZoneIsAPlace()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestEnvironment env;
        TPgLogin login;
        WritePgIni(login.Settings);
        const QProcessEnvironment berlin = AdminZoneEnv(QStringLiteral("Europe/Berlin"));
        const QString refused = QStringLiteral(
            "\"%1\" ist keine Zeitzone eines Ortes. Die Zeitzone des Hotels ist die des Ortes, an "
            "dem es liegt, benannt nach Gebiet und Ort, zum Beispiel \"Europe/Berlin\"; ein "
            "Hotel, dessen Uhr das ganze Jahr UTC zeigt, nennt ebenso seinen Ort, zum Beispiel "
            "\"Atlantic/Reykjavik\". Es wurde nichts %2.");
        const QStringList none {
            QStringLiteral("posix/CET"), QStringLiteral("Etc/UTC"),   QStringLiteral("EST5EDT"),
            QStringLiteral("Factory"),   QStringLiteral("localtime"), QStringLiteral("CET"),
            QStringLiteral("EST"),       QStringLiteral("MET"),       QStringLiteral("EET"),
            QStringLiteral("UTC"),       QStringLiteral("Etc/GMT+5"), QStringLiteral("posixrules")};
        for (const QString &name : none) {
            const TRun r
                = RunAdmin({QStringLiteral("create"), QStringLiteral("--zeitzone"), name}, berlin);
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err.trimmed(), refused.arg(name, QStringLiteral("angelegt")));
            QCOMPARE(r.out, QString());
            QVERIFY2(!AdminDatabaseExists(login.Role), qPrintable(name));
        }

        PgServerRun(QStringLiteral("create database %1 owner %1 template template0 encoding "
                                   "'UTF8' lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                        .arg(login.Role));
        PgServerRun(QStringLiteral("alter database %1 set timezone = 'CET'").arg(login.Role));
        const QString note = QStringLiteral(
            "Als Zeitzone des Hotels ist in der Datenbank \"CET\" festgelegt, keine Zeitzone "
            "eines Ortes. Die Kassen lesen sie wie der Datenbankserver als UTC+01:00 im Januar "
            "und UTC+02:00 im Juli; Versionen dieses Programms vor dieser lasen sie als "
            "UTC+01:00 und datierten die Kassen danach. Der Administrator legt die Zeitzone des "
            "Ortes fest, an dem das Hotel liegt, mit \"gastrion-admin zeitzone NAME\" (zum "
            "Beispiel \"gastrion-admin zeitzone Europe/Berlin\"), wenn alle Kassen "
            "abgeschlossen sind.");
        const TRun created = RunAdmin({QStringLiteral("create")}, berlin);
        QVERIFY2(created.exitCode == 0 && created.err.isEmpty(),
                 qPrintable(created.out + created.err));
        QVERIFY2(created.out.endsWith(u'\n' + note + u'\n'), qPrintable(created.out));
        AwaitNoSessions(login.Role);
        const TRun upgraded = RunAdmin({QStringLiteral("upgrade")}, berlin);
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        QCOMPARE(upgraded.out.trimmed(), note);
        AwaitNoSessions(login.Role);
        const TRun checked = RunAdmin({QStringLiteral("check")}, berlin);
        QVERIFY2(checked.exitCode == 0 && checked.out.contains(u'\n' + note + u'\n'),
                 qPrintable(checked.out + checked.err));
        AwaitNoSessions(login.Role);

        for (const QString &name : none) {
            const TRun r = RunAdmin({QStringLiteral("zeitzone"), name}, berlin);
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err.trimmed(), refused.arg(name, QStringLiteral("geändert")));
            QCOMPARE(r.out, QString());
        }
        QCOMPARE(AdminRecordedZone(login.Role), QStringLiteral("CET"));
        for (const QString &place :
             {QStringLiteral("US/Eastern"), QStringLiteral("Japan"),
              QStringLiteral("America/Argentina/Buenos_Aires"), QStringLiteral("Europe/Berlin")}) {
            const TRun r = RunAdmin({QStringLiteral("zeitzone"), place}, berlin);
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
            QCOMPARE(AdminRecordedZone(login.Role), place);
        }
    }

    // create of the embedded database with a zone named makes the database and says that it
    // keeps no zone, as "zeitzone" does, and that the zone named was not taken.
    void createOfTheEmbeddedDatabaseSaysItKeepsNoZone()
    {
        if (TestOnPostgres())
            QSKIP("of the embedded database");
        TTestEnvironment env;
        const TRun r = RunAdmin(
            {QStringLiteral("create"), QStringLiteral("--zeitzone"), QStringLiteral("Nowhere/Bad")},
            AdminZoneEnv(QStringLiteral("Europe/Berlin")));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("Datenbank angelegt: eingebettete Datenbank")),
                 qPrintable(r.out));
        QCOMPARE(r.err.trimmed(),
                 QStringLiteral("Die eingebettete Datenbank hält keine Zeitzone: Sie arbeitet "
                                "nach der Uhr und der Zeitzone des Rechners, und dieser ist auf "
                                "\"Europe/Berlin\" eingestellt. Die Zeitzone \"Nowhere/Bad\" ist "
                                "nicht übernommen; stellen Sie die Zeitzone des Hotels an diesem "
                                "Rechner ein."));
        QVERIFY(QFileInfo::exists(
            QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.db"))));
    }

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
                  "und \"DO $$DECLARE t regclass; BEGIN FOR t IN SELECT c.oid FROM pg_class c "
                  "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%3' AND ")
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

    // check notes a workstation whose zone is not the hotel's, and keeps its exit code.
    void checkNotesAWorkstationInAnotherZone()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestEnvironment env;
        TPgLogin login;
        const QProcessEnvironment berlin = AdminZoneEnv(QStringLiteral("Europe/Berlin"));
        WritePgIni(login.Settings);
        QCOMPARE(RunAdmin({QStringLiteral("create")}, berlin).exitCode, 0);
        AwaitNoSessions(login.Role);
        const TRun here = RunAdmin({QStringLiteral("check")}, berlin);
        QVERIFY2(here.exitCode == 0 && !here.out.contains(QStringLiteral("Zeitzone")),
                 qPrintable(here.out));
        const TRun london
            = RunAdmin({QStringLiteral("check")}, AdminZoneEnv(QStringLiteral("Europe/London")));
        QVERIFY2(london.exitCode == 0
                     && london.out.contains(QStringLiteral(
                         ": Seine Zeitzone \"Europe/London\" ist nicht die in der Datenbank "
                         "festgelegte Zeitzone des Hotels, \"Europe/Berlin\". Stellen Sie an "
                         "diesem Arbeitsplatz die Zeitzone \"Europe/Berlin\" ein, wenn das Hotel "
                         "in ihr liegt;"))
                     && london.out.contains(QStringLiteral(
                         "Liegt das Hotel in \"Europe/London\", so ist in der Datenbank die "
                         "falsche Zeitzone festgelegt: Der Administrator ändert sie mit "
                         "\"gastrion-admin zeitzone Europe/London\", wenn alle Kassen "
                         "abgeschlossen sind."))
                     && london.out.contains(
                         QStringLiteral("Die Datenbank entspricht den Tabellendefinitionen.")),
                 qPrintable(london.out));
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
