// A name of gastrion.ini the server would cut, or one too long for a restore, is refused with
// its reason before anything changes; the advice to hand a database made by hand to the login
// hands the named one alone.

#include "app/servernamesfixtures.h"

GASTRION_DB_TEST

class TestServerNameRefusals : public QObject
{
    Q_OBJECT

private:
    QString m_tail = QUuid::createUuid().toString(QUuid::Id128).left(8);

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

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
            DropServerDatabase(other);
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
    void ownerAdviceRunAsPrinted_data() { SnNames(); }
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
            DropServerDatabase(hotel);
            DropServerDatabase(other);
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
        const auto cleanup = qScopeGuard([&] { DropServerDatabase(longer); });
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
};

QTEST_MAIN(TestServerNameRefusals)
#include "tst_servernamerefusals.moc"
