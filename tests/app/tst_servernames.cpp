// A server database is the one gastrion.ini names, spelled exactly so (capitals, blanks, "="
// and umlauts included), on every path: create, upgrade, zeitzone, check, drop, unlock, the
// program's start, backup and restore. A neighbour whose name differs only in case, with a row,
// a zone and a leftover of its own, stays as it was.

#include "app/startup.h"
#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dm.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/serverrights.h"
#include "masterdata/dbbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

GASTRION_DB_TEST

namespace {

// A database of the test server by its exact name: whether there is one, whether it takes new
// sessions, and its owner.
struct TSnDatabase
{
    bool Exists = false;
    bool Open = false;
    QString Owner;
};

TSnDatabase SnDatabase(const QString &name)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    TSnDatabase d;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("sn-ask"));
        QSqlQuery q(db);
        q.prepare(S("select datallowconn, pg_get_userbyid(datdba) from pg_database where "
                    "datname = :NAME"));
        q.bindValue(S(":NAME"), name);
        if (q.exec() && q.next()) {
            d.Exists = true;
            d.Open = q.value(0).toBool();
            d.Owner = q.value(1).toString();
        }
    }
    CloseDatabase(S("sn-ask"));
    return d;
}

// Runs fn on a session of the named database, closed and flushed afterwards, so that no session
// of the test stays on it.
template<typename F> void SnOn(const QString &name, F fn)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = name;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("sn-on"));
        fn(db);
    }
    CloseDatabase(S("sn-on"));
    PgSessionStashFlush();
    AwaitNoSessions(name);
}

QString SnZone(const QString &name)
{
    QString zone;
    SnOn(name, [&](const QSqlDatabase &db) { zone = HotelZone::Recorded(db); });
    return zone;
}

void SnDrop(const QString &name)
{
    PgSessionStashFlush();
    try {
        PgServerRun(S("drop database if exists %1 with (force)").arg(QuoteServerName(name)));
    } catch (const std::exception &) {
    }
}

void SnMake(const QString &name)
{
    PgServerRun(S("create database %1 template template0 encoding 'UTF8' lc_collate 'C.UTF-8' "
                  "lc_ctype 'C.UTF-8'")
                    .arg(QuoteServerName(name)));
}

void SnAllow(const QString &name, bool allow)
{
    PgServerRun(S("alter database %1 allow_connections %2")
                    .arg(QuoteServerName(name), allow ? S("true") : S("false")));
}

// A leftover of a restore of database, made and marked as the restore makes and marks it.
void SnMakeLeftover(const QString &leftover, const QString &database, bool replaced)
{
    SnMake(leftover);
    PgServerRun(S("comment on database %1 is '%2'")
                    .arg(QuoteServerName(leftover),
                         DbBackup::LeftoverMark(database, replaced).replace(u'\'', S("''"))));
}

// The neighbour: a row, a zone and a leftover of a restore of its own.
void SnMakeNeighbour(const QString &name)
{
    SnMake(name);
    SnOn(name, [](const QSqlDatabase &db) {
        SqlRun(db, S("create table nachbar (wer text)"));
        SqlRun(db, S("insert into nachbar values ('Nachbar')"));
        HotelZone::Record(db, S("Asia/Tokyo"));
    });
    SnMakeLeftover(name + S("_alt_0a1b2c3d"), name, true);
}

// What the neighbour holds, in one line to compare.
QString SnNeighbourState(const QString &name)
{
    const TSnDatabase d = SnDatabase(name);
    if (!d.Exists)
        return S("fehlt");
    QString rows;
    SnOn(name, [&](const QSqlDatabase &db) {
        QSqlQuery q = SqlRun(db, S("select string_agg(wer, ',') from nachbar"));
        rows = q.next() ? q.value(0).toString() : QString();
    });
    return S("%1 %2 %3 %4")
        .arg(rows, SnZone(name), d.Open ? S("offen") : S("geschlossen"),
             SnDatabase(name + S("_alt_0a1b2c3d")).Exists ? S("Rest") : S("ohne Rest"));
}

// The rows and the zone of a database made with a table "nachbar", in one line to compare.
QString SnNeighbourRows(const QString &name)
{
    QString rows;
    SnOn(name, [&](const QSqlDatabase &db) {
        QSqlQuery q = SqlRun(db, S("select string_agg(wer, ',') from nachbar"));
        rows = q.next() ? q.value(0).toString() : QString();
    });
    return rows + u' ' + SnZone(name);
}

// gastrion.ini of the data folder naming the database, under the login given or the test's.
void SnWriteIni(const QString &database, const QString &login = QString())
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = database;
    if (!login.isEmpty()) {
        s.USERNAME = login;
        s.PASSWORD.clear();
    }
    WritePgIni(s);
}

QProcessEnvironment SnZoneEnv(const QString &tz)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("TZ"), tz);
    env.remove(S("PGTZ"));
    return env;
}

QString SnRun(const TRun &r)
{
    return S("exit %1\n%2\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// The sessions the server has counted on the named database; those of the test itself ended
// and counted first.
qint64 SnSessions(const QString &name)
{
    PgSessionStashFlush();
    AwaitNoSessions(name);
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    qint64 sessions = -1;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("sn-count"));
        QSqlQuery q(db);
        q.prepare(S("select sessions from pg_stat_database where datname = :NAME"));
        q.bindValue(S(":NAME"), name);
        if (q.exec() && q.next())
            sessions = q.value(0).toLongLong();
    }
    CloseDatabase(S("sn-count"));
    return sessions;
}

// A name of exactly 63 bytes in UTF-8: the head, umlauts and a letter to fill.
QString SnName63(const QString &head, QChar umlaut)
{
    QString name = head;
    while (name.toUtf8().size() + 2 <= 63)
        name += umlaut;
    while (name.toUtf8().size() < 63)
        name += u'x';
    return name;
}

// Names of this run: the table's name with a tail of its own, the neighbour's alike.
QString SnUnique(const QString &name, const QString &tail)
{
    return name + u'_' + tail;
}

} // namespace

class TestServerNames : public QObject
{
    Q_OBJECT

private:
    QString m_tail = QUuid::createUuid().toString(QUuid::Id128).left(8);

    static void Names()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("neighbour");
        QTest::newRow("Nord") << S("Nord") << S("nord");
        QTest::newRow("Hotel Süd") << S("Hotel Süd") << S("hotel süd");
        QTest::newRow("Gäste-2026") << S("Gäste-2026") << S("gäste-2026");
        QTest::newRow("Hotel=Nord") << S("Hotel=Nord") << S("hotel=nord");
        QTest::newRow("nord beside Nord") << S("nord") << S("Nord");
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void everyPathWorksOnTheNamedDatabase_data() { Names(); }
    void everyPathWorksOnTheNamedDatabase()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database is a file named as written");
        QFETCH(QString, name);
        QFETCH(QString, neighbour);
        const QString hotel = SnUnique(name, m_tail), other = SnUnique(neighbour, m_tail);
        TTestEnvironment env;
        const auto cleanup = qScopeGuard([&] {
            for (const QString &d :
                 {hotel, other, other + S("_alt_0a1b2c3d"), hotel + S("_neu_4e5f6a7b")})
                SnDrop(d);
        });
        SnMakeNeighbour(other);
        const QString before = SnNeighbourState(other);
        QCOMPARE(before, S("Nachbar Asia/Tokyo offen Rest"));
        SnWriteIni(hotel);

        // create makes the database of that name and records the zone in it.
        TRun r = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")});
        QVERIFY2(r.exitCode == 0
                     && r.out.contains(S("Datenbank angelegt: \"%1\" auf dem Server").arg(hotel)),
                 qPrintable(SnRun(r)));
        QVERIFY(SnDatabase(hotel).Exists);
        QCOMPARE(SnZone(hotel), S("Europe/Berlin"));

        // upgrade records the zone the desks dated by.
        PgServerRun(S("alter database %1 reset timezone").arg(QuoteServerName(hotel)));
        PgServerRun(S("alter role %1 in database %2 set timezone = 'Europe/Paris'")
                        .arg(QuoteServerName(TTestDatabase::PgServerSettings().USERNAME),
                             QuoteServerName(hotel)));
        r = RunAdmin({S("upgrade")}, SnZoneEnv(S("Europe/Paris")));
        PgServerRun(S("alter role %1 in database %2 reset timezone")
                        .arg(QuoteServerName(TTestDatabase::PgServerSettings().USERNAME),
                             QuoteServerName(hotel)));
        QVERIFY2(r.exitCode == 0, qPrintable(SnRun(r)));
        QCOMPARE(SnZone(hotel), S("Europe/Paris"));

        // zeitzone changes it.
        r = RunAdmin({S("zeitzone"), S("Europe/London")});
        QVERIFY2(r.exitCode == 0, qPrintable(SnRun(r)));
        QCOMPARE(SnZone(hotel), S("Europe/London"));

        // check lists the hotel's leftovers alone, and drop takes only those.
        const QString ownLeftover = hotel + S("_neu_4e5f6a7b");
        SnMakeLeftover(ownLeftover, hotel, false);
        r = RunAdmin({S("check")});
        QVERIFY2(r.out.contains(S("Datenbank \"%1\"").arg(ownLeftover))
                     && !r.out.contains(S("_alt_0a1b2c3d"))
                     && !r.out.contains(S("wiederhergestellt")),
                 qPrintable(SnRun(r)));
        r = RunAdmin({S("drop"), other + S("_alt_0a1b2c3d")});
        QVERIFY2(r.exitCode == 1 && r.err.contains(S("keine übrig gebliebene Datenbank")),
                 qPrintable(SnRun(r)));
        r = RunAdmin({S("drop"), ownLeftover});
        QVERIFY2(r.exitCode == 0, qPrintable(SnRun(r)));
        QVERIFY(!SnDatabase(ownLeftover).Exists);

        // Backup and restore, while a restore of the neighbour holds its mark.
        TDbSettings settings = TTestDatabase::PgServerSettings();
        settings.DATABASE = hotel;
        const QString file = QDir(env.Home()).filePath(S("hotel.backup"));
        {
            const QSqlDatabase db = OpenDatabase(settings, QString(), S("sn-hotel"));
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Gestern')"));
            QString error;
            QVERIFY2(DbBackup::Backup(db, settings, file, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Heute'"));
        }
        CloseDatabase(S("sn-hotel"));
        PgSessionStashFlush();
        AwaitNoSessions(hotel);
        TDbSettings maintenance = TTestDatabase::PgServerSettings();
        maintenance.DATABASE = S("postgres");
        {
            const QSqlDatabase marking = OpenDatabase(maintenance, QString(), S("sn-mark"));
            QSqlQuery mark(marking);
            mark.prepare(S("select pg_advisory_lock(1195463508, hashtext(:NAME))"));
            mark.bindValue(S(":NAME"), other);
            QVERIFY(mark.exec());
            {
                const QSqlDatabase db = OpenDatabase(settings, QString(), S("sn-hotel"));
                QString error;
                QVERIFY2(DbBackup::RestorePostgres(db, settings, file, error), qPrintable(error));
                // Opened again under its name by the restore.
                QSqlQuery q = SqlRun(QSqlDatabase::database(S("sn-hotel")),
                                     S("select M_NAME1, current_database() from MANDANT"));
                QVERIFY(q.next());
                QCOMPARE(q.value(0).toString(), S("Gestern"));
                QCOMPARE(q.value(1).toString(), hotel);
            }
            CloseDatabase(S("sn-hotel"));
        }
        CloseDatabase(S("sn-mark"));
        PgSessionStashFlush();
        AwaitNoSessions(hotel);
        QCOMPARE(SnZone(hotel), S("Europe/London"));

        // Closed, as a cut-off restore leaves it (the neighbour too): the start and check say
        // so, and unlock opens the hotel's alone.
        SnAllow(hotel, false);
        SnAllow(other, false);
        const QString closed
            = S("Die Datenbank \"%1\" ist für Verbindungen geschlossen.").arg(hotel);
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(!CheckServerDatabase(dm));
        }
        QVERIFY2(env.Msgs().Texts().size() == 1 && env.Msgs().Texts().first().startsWith(closed),
                 qPrintable(env.Msgs().Texts().join(u'\n')));
        r = RunAdmin({S("check")});
        QVERIFY2(r.err.contains(closed), qPrintable(SnRun(r)));
        r = RunAdmin({S("unlock")});
        QVERIFY2(r.exitCode == 0
                     && r.out.contains(
                         S("Die Datenbank \"%1\" ist wieder für alle Arbeitsplätze geöffnet.")
                             .arg(hotel)),
                 qPrintable(SnRun(r)));
        QVERIFY(SnDatabase(hotel).Open);
        QVERIFY(!SnDatabase(other).Open);
        SnAllow(other, true);
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(CheckServerDatabase(dm));
            QSqlQuery q = SqlRun(dm.cnMain(), S("select current_database()"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), hotel);
        }
        PgSessionStashFlush();
        QCOMPARE(SnNeighbourState(other), before);
    }

    // A name of gastrion.ini that the server would cut to its 63 bytes names another database
    // or login: every path refuses it with the same sentence before it connects, and the
    // database the cut name would reach keeps its row, its zone and its sessions' count.
    void aNameTheServerCutsIsRefusedEverywhere_data()
    {
        QTest::addColumn<bool>("login");
        QTest::newRow("DATABASE") << false;
        QTest::newRow("USERNAME") << true;
    }
    void aNameTheServerCutsIsRefusedEverywhere()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database is a file named as written");
        QFETCH(bool, login);
        TTestEnvironment env;
        const QString other = SnName63(S("Nord ") + m_tail + u' ', u'ä');
        const QString role = SnName63(S("L ") + m_tail + u' ', u'ö');
        QCOMPARE(other.toUtf8().size(), 63);
        QCOMPARE(role.toUtf8().size(), 63);
        const auto cleanup = qScopeGuard([&] {
            SnDrop(other);
            try {
                PgServerRun(S("drop role if exists %1").arg(QuoteServerName(role)));
            } catch (const std::exception &) {
            }
        });
        SnMake(other);
        SnOn(other, [](const QSqlDatabase &db) {
            SqlRun(db, S("create table nachbar (wer text)"));
            SqlRun(db, S("insert into nachbar values ('Nachbar')"));
            HotelZone::Record(db, S("Asia/Tokyo"));
        });
        PgServerRun(S("create role %1 login").arg(QuoteServerName(role)));
        // The name of gastrion.ini: 64 bytes, whose first 63 the server would take.
        TDbSettings settings = TTestDatabase::PgServerSettings();
        settings.DATABASE = other;
        if (login) {
            settings.USERNAME = role + u'z';
            settings.PASSWORD.clear();
        } else {
            settings.DATABASE = other + u'y';
        }
        WritePgIni(settings);
        const QString problem = ServerSettingsProblem(settings);
        QVERIFY2(problem.contains(S("ist mit 64 Bytes (in UTF-8) länger als die 63 Bytes"))
                     && problem.contains(S("Er kürzt ihn zu \"%1\"").arg(login ? role : other)),
                 qPrintable(problem));
        // Counted: the sessions that made its row and zone.
        const qint64 sessions = SnSessions(other);
        QVERIFY2(sessions > 0, qPrintable(QString::number(sessions)));

        const QString leftover = settings.DATABASE + S("_neu_0a1b2c3d");
        for (const QStringList &command :
             {QStringList {S("create")},
              QStringList {S("create"), S("--zeitzone"), S("Europe/Paris")},
              QStringList {S("upgrade")}, QStringList {S("zeitzone"), S("Europe/Paris")},
              QStringList {S("check")}, QStringList {S("drop"), leftover}}) {
            const TRun r = RunAdmin(command);
            QVERIFY2(r.exitCode == 1 && r.err.contains(problem) && r.out.isEmpty(),
                     qPrintable(command.join(u' ') + u'\n' + SnRun(r)));
        }
        // The start, which the desks' payments and the backup in the program follow.
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(!CheckServerDatabase(dm));
        }
        QVERIFY2(env.Msgs().Texts().size() == 1 && env.Msgs().Texts().first().startsWith(problem),
                 qPrintable(env.Msgs().Texts().join(u'\n')));
        // The backup and the leftovers of a restore, asked with these settings.
        const QString file = QDir(env.Home()).filePath(S("cut.backup"));
        TDbSettings maintenance = TTestDatabase::PgServerSettings();
        maintenance.DATABASE = S("postgres");
        {
            const QSqlDatabase db = OpenDatabase(maintenance, QString(), S("sn-cut"));
            QString error;
            QVERIFY(!DbBackup::Backup(db, settings, file, error));
            QCOMPARE(error, problem);
        }
        CloseDatabase(S("sn-cut"));
        QVERIFY(!QFileInfo::exists(file));
        bool restoreRuns = false;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, DbBackup::Leftovers(settings, restoreRuns));
        QCOMPARE(DbBackup::ClosedDatabaseText(settings), QString());

        // Closed, as a restore cut off leaves it: the unlock does not open it.
        SnAllow(other, false);
        TRun r = RunAdmin({S("unlock")});
        QVERIFY2(r.exitCode == 1 && r.err == problem + u'\n', qPrintable(SnRun(r)));
        QVERIFY(!SnDatabase(other).Open);
        SnAllow(other, true);

        QCOMPARE(SnSessions(other), sessions);
        QCOMPARE(SnNeighbourRows(other), S("Nachbar Asia/Tokyo"));
    }

    // The advice to hand a database made by hand to the login, run as printed, hands the named
    // one to the named login, and no neighbour.
    void ownerAdviceRunAsPrinted_data() { Names(); }
    void ownerAdviceRunAsPrinted()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database has no owner");
        QFETCH(QString, name);
        QFETCH(QString, neighbour);
        const QString hotel = SnUnique(name, m_tail), other = SnUnique(neighbour, m_tail);
        TTestEnvironment env;
        // A login named with capitals and a blank as well, without the right to make databases.
        const QString login = S("Kasse ") + hotel;
        PgServerRun(S("create role %1 login").arg(QuoteServerName(login)));
        const auto cleanup = qScopeGuard([&] {
            SnDrop(hotel);
            SnDrop(other);
            try {
                PgServerRun(S("drop owned by %1").arg(QuoteServerName(login)));
                PgServerRun(S("drop role if exists %1").arg(QuoteServerName(login)));
            } catch (const std::exception &) {
            }
        });
        SnMake(hotel);
        SnMake(other);
        const QString admin = SnDatabase(other).Owner;
        SnWriteIni(hotel, login);
        TRun r = RunAdmin({S("create")});
        const QString said = r.err;
        const qsizetype from = said.indexOf(S("\"ALTER DATABASE "));
        const qsizetype to = said.indexOf(S(";\""), from);
        QVERIFY2(r.exitCode == 1 && from >= 0 && to > from, qPrintable(SnRun(r)));
        const QString statement = said.mid(from + 1, to - from);
        PgServerRun(statement);
        QCOMPARE(SnDatabase(hotel).Owner, login);
        QCOMPARE(SnDatabase(other).Owner, admin);
        r = RunAdmin({S("create")});
        QVERIFY2(r.exitCode == 0, qPrintable(SnRun(r)));
        PgSessionStashFlush();
    }

    // A name longer than the restore's databases beside it leave room for is refused with the
    // reason and the way out; nothing changes.
    void restoreRefusesALongName()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database is restored in place");
        // 51 bytes in UTF-8, 30 characters.
        const QString longer = S("Ä").repeated(21) + u'_' + m_tail;
        QCOMPARE(longer.toUtf8().size(), 51);
        TTestEnvironment env;
        const auto cleanup = qScopeGuard([&] { SnDrop(longer); });
        SnMake(longer);
        TDbSettings settings = TTestDatabase::PgServerSettings();
        settings.DATABASE = longer;
        QString error;
        {
            const QSqlDatabase db = OpenDatabase(settings, QString(), S("sn-long"));
            QVERIFY(
                !DbBackup::RestorePostgres(db, settings, QDir(env.Home()).filePath(S("x")), error));
        }
        CloseDatabase(S("sn-long"));
        QVERIFY2(error.contains(S("mit 51 Bytes (in UTF-8) länger als 50 Bytes"))
                     && error.contains(S("Geben Sie der Datenbank einen kürzeren Namen"))
                     && error.contains(S("Es wurde nichts geändert.")),
                 qPrintable(error));
        QVERIFY(SnDatabase(longer).Open);
    }

    // The embedded database is the file named, beside one whose name differs only in case.
    void embeddedFileAsNamed()
    {
        if (TestOnPostgres())
            QSKIP("the server's databases are tried above");
        TTestEnvironment env;
        const QString dir = AppConfig->DirAppData();
        QFile neighbour(QDir(dir).filePath(S("nord.db")));
        QVERIFY(neighbour.open(QIODevice::WriteOnly));
        neighbour.write("Nachbar");
        neighbour.close();
        QFile ini(QDir(dir).filePath(S("gastrion.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[DATABASE]\nDATABASE=Nord.db\n");
        ini.close();
        const TRun r = RunAdmin({S("create")});
        QVERIFY2(r.exitCode == 0, qPrintable(SnRun(r)));
        QVERIFY(QFileInfo(QDir(dir).filePath(S("Nord.db"))).size() > 0);
        QVERIFY(neighbour.open(QIODevice::ReadOnly));
        QCOMPARE(neighbour.readAll(), QByteArray("Nachbar"));
    }
};

QTEST_MAIN(TestServerNames)
#include "tst_servernames.moc"
