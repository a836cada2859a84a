// A server database is the one gastrion.ini names, spelled exactly so (capitals, blanks, "="
// and umlauts included), on every path: create, upgrade, zeitzone, check, drop, unlock, the
// program's start, backup and restore. A neighbour whose name differs only in case, with a row,
// a zone and a leftover of its own, stays as it was.

#include "app/servernamesfixtures.h"

GASTRION_DB_TEST

class TestServerNames : public QObject
{
    Q_OBJECT

private:
    QString m_tail = QUuid::createUuid().toString(QUuid::Id128).left(8);

    // Every path on the database named as the row's name, beside the row's neighbour.
    void EveryPathWorksOnTheNamedDatabase()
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
                DropServerDatabase(d);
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

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Each name's paths take a while on the server: the names go in three functions.
    void everyPathWorksOnTheNamedDatabase_data() { SnNames(true, false, false); }
    void everyPathWorksOnTheNamedDatabase() { EveryPathWorksOnTheNamedDatabase(); }
    void everyPathWorksOnTheNamedDatabaseOfUmlauts_data() { SnNames(false, false, true); }
    void everyPathWorksOnTheNamedDatabaseOfUmlauts() { EveryPathWorksOnTheNamedDatabase(); }
    void everyPathWorksOnTheNamedDatabaseOfSigns_data() { SnNames(false, true, false); }
    void everyPathWorksOnTheNamedDatabaseOfSigns() { EveryPathWorksOnTheNamedDatabase(); }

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
