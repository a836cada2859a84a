/*
 * Tests the life of TDM, the object that opens the database and builds the data layer behind
 * globals such as DDBasic, Mwst and CurrencyCalc. A typical test makes an environment and a
 * database, alters the rows or gastrion.ini, and only then calls DMCreate, because that call reads
 * both. It then checks the return value, the globals and the messages recorded in the environment,
 * which stand in for dialogs. Further tests cover tearing down and building again, reconnecting,
 * the time limits of a session and the rule for local server names.
 */
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/db/versioncheck.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QTest>

GASTRION_DB_TEST

namespace {
// A small table with an automatic number, so that tests can watch the counter and a rollback
// without touching the program's own tables.
const QString kTables = QStringLiteral(R"(
TABLE TESTREC
KEY TR_NR
COL TR_NR    integer    "Nummer"  autoinc mandatory
)");

const QString kOpenFailed = QStringLiteral("Fehler beim Öffnen der Datenbank: ");
// %1 takes the version that was found, not the expected one. This text comes as a second message
// after kOlder or kNewer, which give the reason.
const QString kSupport = QStringLiteral("Versionsanpassung der Datenbank fehlgeschlagen.\rBitte "
                                        "informieren Sie den technischen Support (%1) !");
const QString kOlder
    = QStringLiteral("Die Aktualisierung der Datenbank kann nicht automatisch erfolgen.");
const QString kNewer
    = QStringLiteral("Die aktuelle Datenbank ist neuer als die zu erstellende Version.");
// Asked by ReConnect after a failed attempt, with Yes and No as the answers.
const QString kReconnect = QStringLiteral("Dovran Gastrion 2018 konnte keine Verbindung mit der "
                                          "Datenbank herstellen.\rErneut versuchen?");

// Changes one key and leaves the rest of the file as it was read. Call it before DMCreate or
// ReConnect, since these take their settings from the file. QVERIFY leaves only this helper, so a
// failed save is recorded while the calling test goes on.
void WriteDatabaseKey(const QString &dataDir, const QString &key, const QString &value)
{
    TIniFile ini(QDir(dataDir).filePath(QStringLiteral("gastrion.ini")));
    ini.WriteString(QStringLiteral("DATABASE"), key, value);
    QVERIFY(ini.Save());
}
} // namespace

class TestDM : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Goes through creation, destruction and a second creation with the same TDM. The number drawn
    // from the counter shows whether state in the database outlives the layer.
    void buildsAndTearsDown()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.AddTables(kTables);
        // The TESTREC row goes in behind the counter's back, by plain SQL. The MANDANT row is
        // needed because DMCreate gives up without a company row when no dialog is set.
        db.Exec({QStringLiteral("insert into TESTREC (TR_NR) values (12)"),
                 QStringLiteral("insert into MANDANT (M_NR) values (1)")});
        TDM dm(db.DataDir());
        QVERIFY(dm.DMCreate());
        QVERIFY(dm.Built() && dm.Connected());
        QVERIFY(DDBasic);
        // The highest stored number is 12. Creation has brought the counter up to it, so the next
        // number is 13.
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR")), 13);
        QVERIFY(env.Msgs().Requests().isEmpty());

        dm.DMDestroy();
        dm.DMDestroy(); // twice frees nothing twice
        QVERIFY(!DDBasic && !dm.Built() && !dm.Connected());
        // A rebuild runs the whole creation again; its counter repair never lowers a counter,
        // so the number drawn before stays drawn.
        QVERIFY(dm.DMCreate());
        QVERIFY(DDBasic);
        // Number 13 was drawn but never stored, so the table still ends at 12. A counter set back
        // to the table's maximum would hand out 13 a second time; 14 shows that it was kept.
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR")), 14);
        dm.DMDestroy();
    }

    // Objects registered by name are created in the order of registration and freed in reverse, so
    // a later one may rely on an earlier one for its whole life. The log holds "+name" for a
    // creation and "-name" for a release.
    void layerObjectsLiveWithTheLayer()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.AddTables(kTables);
        db.Exec({QStringLiteral("insert into MANDANT (M_NR) values (1)")});
        // The registry lives as long as the program, so what it calls must too.
        static QStringList log;
        // The list is static and keeps its entries between runs of this function.
        log.clear();
        // The text is captured by value because the registry keeps the closures after this
        // function has returned. log needs no capture, being static.
        const auto record = [](const QString &what) { return [what] { log << what; }; };
        RegisterLayerObject(QStringLiteral("first"), record("+first"), record("-first"));
        RegisterLayerObject(QStringLiteral("second"), record("+second"), record("-second"));
        // The name "first" is taken, so this registration is dropped: neither "+again" nor
        // "-again" turns up in a later log.
        RegisterLayerObject(QStringLiteral("first"), record("+again"), record("-again"));
        QVERIFY(log.isEmpty()); // nothing is built yet

        TDM dm(db.DataDir());
        TDM *const previous = DM;
        // DM points to a local object from here on. The last line puts the former value back, so
        // that no pointer to a dead object is left for the tests that follow.
        DM = &dm;
        QVERIFY(dm.DMCreate());
        QCOMPARE(log, QStringList({"+first", "+second"}));
        // Registered while the layer stands: created at once, freed first.
        RegisterLayerObject(QStringLiteral("third"), record("+third"), record("-third"));
        QCOMPARE(log.last(), QStringLiteral("+third"));
        log.clear();
        dm.DMDestroy();
        dm.DMDestroy();
        // Three entries from two calls: the second DMDestroy finds nothing left to free.
        QCOMPARE(log, QStringList({"-third", "-second", "-first"}));
        log.clear();
        QVERIFY(dm.DMCreate());
        // The registry outlives the layer. On the rebuild "third" takes its place in the normal
        // order, although it was first created late.
        QCOMPARE(log, QStringList({"+first", "+second", "+third"}));
        dm.DMDestroy();
        DM = previous;
    }

    // Without a row in MANDANT the outcome hangs on the callback alone. It stores no row even in
    // the completed case, so DMCreate goes by the returned true.
    void missingCompanyRow_data()
    {
        QTest::addColumn<int>("dialog"); // 0 none, 1 cancelled, 2 completed
        QTest::addColumn<bool>("built");
        QTest::newRow("no dialog") << 0 << false;
        QTest::newRow("dialog cancelled") << 1 << false;
        QTest::newRow("dialog completed") << 2 << true;
    }
    void missingCompanyRow()
    {
        QFETCH(int, dialog);
        QFETCH(bool, built);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        TDM dm(db.DataDir());
        int asked = 0;
        // For 0 the callback stays unset, which DMCreate has to treat like a cancelled dialog.
        if (dialog)
            dm.OnMissingCompanyRow = [&] {
                ++asked;
                return dialog == 2;
            };
        QCOMPARE(dm.DMCreate(), built);
        // A cancelled dialog is not offered again within the same call.
        QCOMPARE(asked, dialog ? 1 : 0);
        // Ending for want of hotel data says nothing of its own.
        QVERIFY(env.Msgs().Requests().isEmpty());
        QCOMPARE(dm.Built(), built);
        QCOMPARE(DDBasic != nullptr, built);
        // Called whatever the outcome was, since destroying a layer that was never built is
        // allowed.
        dm.DMDestroy();
    }

    // The values of the company row are ready as soon as DMCreate returns. The tax and currency
    // objects come and go with the layer, so code must not hold on to them past DMDestroy.
    void companyRowIsLoadedWithTheLayer()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Seehof')")});
        TDM dm(db.DataDir());
        QVERIFY(dm.DMCreate());
        QCOMPARE(MandantVorgaben->NAME1, QStringLiteral("Seehof"));
        QVERIFY(Mwst && CurrencyCalc);
        dm.DMDestroy();
        QVERIFY(!Mwst && !CurrencyCalc);
    }

    // The company row is there but names a currency that the currency table of the test database
    // lacks. The start ends with one message and leaves no half-built layer behind.
    void leadCurrencyMissingEndsTheStart()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral(
            "insert into MANDANT (M_NR, M_NAME1, M_LEITWAEHRUNG) values (1, 'Seehof', 'USD')")});
        TDM dm(db.DataDir());
        bool asked = false;
        // Records the call and answers yes in one expression, so an offered dialog would show up
        // in asked.
        dm.OnMissingCompanyRow = [&] { return asked = true; };
        QVERIFY(!dm.DMCreate());
        // The missing currency is named once; the company dialog is not offered.
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral("Leitwährung fehlt in Währungstabelle!")});
        QVERIFY(!asked);
        QVERIFY(!dm.Built() && !DDBasic && !CurrencyCalc);
    }

    // Calls the reading of the settings directly, twice on the same TDM and without DMCreate.
    void settingsAreKeptWhenTheFileLacksThem()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        TDM dm(db.DataDir());
        dm.cnMainBeforeConnect();
        const TDbSettings first = dm.Settings;
        // A key missing later keeps the value held from the previous opening.
        TIniFile ini(dm.IniFileName());
        // The file has to go before partial is made, because partial would otherwise read the old
        // keys and save them again.
        QFile::remove(dm.IniFileName());
        TIniFile partial(dm.IniFileName());
        partial.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"),
                            QStringLiteral("neu"));
        QVERIFY(partial.Save());
        dm.cnMainBeforeConnect();
        QCOMPARE(dm.Settings.DATABASE, first.DATABASE);
        QCOMPARE(dm.Settings.SERVER, first.SERVER);
        QCOMPARE(dm.Settings.USERNAME, QStringLiteral("neu"));
        // DMCreate is not called in this test, and the database name is still empty although
        // Settings already holds one.
        QCOMPARE(dm.GetDatabaseName(), QString());
    }

    // The highest number in VERSION decides, and 201801 is the accepted one. Each refusal gives
    // two messages, the reason and then the support text with the number found. A table without
    // rows counts as 0, a missing table as 200500.
    void refusesOtherSchemaVersions_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("older") << QStringList {QStringLiteral("delete from VERSION"),
                                               QStringLiteral(
                                                   "insert into VERSION (Version) values (201606)")}
                               << QStringList {kOlder, kSupport.arg(201606)};
        // The row with 201801 stays in the table; the higher number beside it is what refuses the
        // start.
        QTest::newRow("newer") << QStringList {QStringLiteral(
            "insert into VERSION (Version) values (201901)")}
                               << QStringList {kNewer, kSupport.arg(201901)};
        QTest::newRow("empty") << QStringList {QStringLiteral("delete from VERSION")}
                               << QStringList {kOlder, kSupport.arg(0)};
        QTest::newRow("missing") << QStringList {QStringLiteral("drop table VERSION")}
                                 << QStringList {kOlder, kSupport.arg(200500)};
        // Only SQLite stores a number beyond the column's 32 bits; read in 32 it passed as 201801.
        if (!TestOnPostgres())
            QTest::newRow("beyond 32 bits")
                << QStringList {QStringLiteral("insert into VERSION (Version) values (4295169097)")}
                << QStringList {kNewer, kSupport.arg(Q_INT64_C(4295169097))};
        // 200501 stands beside 201801 and does no harm, as only the highest counts. The empty
        // message list stands for a start that succeeds.
        QTest::newRow("old rows and the current one")
            << QStringList {QStringLiteral("insert into VERSION (Version) values (200501)")}
            << QStringList {};
    }
    void refusesOtherSchemaVersions()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, messages);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec(setup);
        TDM dm(db.DataDir());
        // The test database has no company row. Without this answer the accepted version would
        // fail as well, for another reason.
        dm.OnMissingCompanyRow = [] { return true; };
        // The expected messages double as the expected result: none means that the layer is built.
        QCOMPARE(dm.DMCreate(), messages.isEmpty());
        QCOMPARE(env.Msgs().Texts(), messages);
        for (const TMsgRequest &r : env.Msgs().Requests()) {
            QCOMPARE(r.DlgType, mtError);
            QCOMPARE(r.Buttons, int(mbOK));
        }
        QCOMPARE(DDBasic != nullptr, messages.isEmpty());
        dm.DMDestroy();
    }

    // A creation cut off before its tables were committed leaves an empty database: it is named
    // for what it is, with the way to fill it, instead of a version nobody wrote.
    void emptyDatabaseIsNamed()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.DropAllTables();
        TDM dm(db.DataDir());
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        const QString shown = env.Msgs().Texts().first();
        QVERIFY2(shown.startsWith(kOpenFailed) && shown.contains(u"ist leer")
                     && shown.contains(u"\"gastrion-admin create\""),
                 qPrintable(shown));
        // 200500 is what a lone missing VERSION table is reported as. It must not appear here,
        // where all the tables are gone.
        QVERIFY(!shown.contains(u"200500"));
        QVERIFY(!dm.Built() && !DDBasic);
    }

    // A damaged gastrion.ini with a server name of a megabyte: the message names its start.
    void overlongServerIsCut()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // 1 << 20 is 1048576 characters. The message has to stay under 300 characters and still
        // give that full length as a number.
        WriteDatabaseKey(db.DataDir(), QStringLiteral("SERVER"), QString(1 << 20, u'x'));
        TDM dm(db.DataDir());
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        const QString shown = env.Msgs().Texts().first();
        QVERIFY2(shown.size() < 300, qPrintable(shown.left(300)));
        QVERIFY2(shown.startsWith(kOpenFailed) && shown.contains(u"1048576 Zeichen"),
                 qPrintable(shown));
    }

    // One value breaks the way to the server, the other the name of the database. The test writes
    // either one over a gastrion.ini that is otherwise good.
    void openingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("unreachable server") << "SERVER"
                                            << "127.0.0.1:1";
        QTest::newRow("missing database") << "DATABASE"
                                          << "gibtesnicht";
    }
    void openingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        WriteDatabaseKey(db.DataDir(), key, value);
        TDM dm(db.DataDir());
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        QVERIFY2(env.Msgs().Texts().first().startsWith(kOpenFailed),
                 qPrintable(env.Msgs().Texts().first()));
        // Something must follow the fixed beginning, so that the user learns the cause and not
        // just the fact.
        QVERIFY(env.Msgs().Texts().first().size() > kOpenFailed.size());
        QVERIFY(!dm.Built() && !DDBasic);
    }

    // No TTestDatabase is made here, so nothing has written a gastrion.ini into the data folder.
    void missingIniFile()
    {
        TTestEnvironment env;
        TDM dm(AppConfig->DirAppData());
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        QVERIFY(env.Msgs().Texts().first().startsWith(kOpenFailed));
    }

    // A password in a gastrion.ini that every user can read is warned of once; the program
    // goes on.
    void readableIniWithPasswordIsWarnedOf_data()
    {
        // The modes are octal as in Unix. A warning needs both a password and read permission for
        // others: 0644 has the bit 04 and warns, 0640 has only the group's bit 040 and does not.
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("warned");
        QTest::newRow("password, readable by all") << "geheim" << 0644 << true;
        QTest::newRow("password, owner only") << "geheim" << 0600 << false;
        QTest::newRow("password, group") << "geheim" << 0640 << false;
        QTest::newRow("no password, readable by all") << "" << 0644 << false;
    }
    void readableIniWithPasswordIsWarnedOf()
    {
        QFETCH(QString, password);
        QFETCH(int, mode);
        QFETCH(bool, warned);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into MANDANT (M_NR) values (1)")});
        const QString ini = QDir(db.DataDir()).filePath(QStringLiteral("gastrion.ini"));
        // The test server trusts its loopback logins, so any password opens it.
        WriteDatabaseKey(db.DataDir(), QStringLiteral("PASSWORD"), password);
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (mode & 040)
            permissions |= QFileDevice::ReadGroup;
        if (mode & 04)
            permissions |= QFileDevice::ReadOther;
        // Set after the last write to the file, so that saving the password cannot change the
        // permissions under test.
        QVERIFY(QFile::setPermissions(ini, permissions));
        TDM dm(db.DataDir());
        QVERIFY(dm.DMCreate());
        // Reconnecting goes through the settings a second time. The count below therefore shows
        // that the warning is not repeated.
        QVERIFY(dm.ReConnect());
        const QStringList texts = env.Msgs().Texts();
        QCOMPARE(texts.size(), warned ? 1 : 0);
        if (warned) {
            QVERIFY(texts.first().contains(ini));
            QCOMPARE(env.Msgs().Requests().first().DlgType, mtWarning);
        }
        dm.DMDestroy();
    }

    // The program's connection bounds its waits, so that a silent server does not freeze a
    // window: a statement that runs out of its time counts as a lost connection. Maintenance
    // runs lift the bounds for their time.
    void interactiveWaitsAreBounded()
    {
        TTestDataModule m;
        if (!TestOnPostgres())
            return; // the embedded database bounds its waits by its busy timeout
        // SHOW takes no bound parameter, so the name is put into the statement text. PostgreSQL
        // answers in the largest unit that fits, hence "1min" and not 60000.
        auto show = [&](const char *name) {
            QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("SHOW %1").arg(QLatin1String(name)));
            return q.next() ? q.value(0).toString() : QString();
        };
        QCOMPARE(show("statement_timeout"), QStringLiteral("1min"));
        QCOMPARE(show("lock_timeout"), QStringLiteral("30s"));
        {
            // The object needs a name to live until the end of the block; an unnamed one would be
            // gone at once. Its end brings the former limits back, and 0 means no limit to
            // PostgreSQL.
            const TUnboundedWaits unbounded(m.Conn());
            QCOMPARE(show("statement_timeout"), QStringLiteral("0"));
            QCOMPARE(show("lock_timeout"), QStringLiteral("0"));
        }
        QCOMPARE(show("statement_timeout"), QStringLiteral("1min"));
        QCOMPARE(show("lock_timeout"), QStringLiteral("30s"));

        // A bare number counts as milliseconds: 50 ms against a sleep of 2 s, so the server
        // cancels the statement long before it could finish.
        SqlRun(m.Conn(), QStringLiteral("SET statement_timeout = 50"));
        try {
            SqlRun(m.Conn(), QStringLiteral("select pg_sleep(2)"));
            QFAIL("the statement ran past its time");
        } catch (const EDatabaseError &e) {
            // True although the connection still works, as the query after the catch shows. Code
            // that reacts to ConnectionLost must not conclude that the session is gone.
            QVERIFY(e.ConnectionLost());
            QCOMPARE(e.Message(), QStringLiteral("Der Datenbankserver hat die Anweisung "
                                                 "abgebrochen (Zeitüberschreitung oder durch "
                                                 "einen Administrator)."));
        }
        // The session itself stands.
        QVERIFY(SqlRun(m.Conn(), QStringLiteral("select 1")).next());
    }

    // The row is inserted within an open transaction and never committed. Reconnecting ends that
    // transaction, so the count afterwards is 0 and DDBasic no longer reports one.
    void reconnectRollsBackAndReadsSettingsAgain()
    {
        TTestDataModule m(kTables);
        TQuery insert(m.Conn(), QStringLiteral("insert into TESTREC (TR_NR) values (1)"));
        DDBasic->BeginTrans();
        insert.ExecSQL();
        QVERIFY(DDBasic->InTransaction());
        QVERIFY(m.Dm->ReConnect());
        QVERIFY(!DDBasic->InTransaction());
        QVERIFY(m.Dm->Connected());
        // The new connection keeps the old name, so both DDBasic and the test module still reach
        // it.
        QCOMPARE(DDBasic->cnBasis.connectionName(), m.Conn().connectionName());
        QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select count(*) from TESTREC"));
        q.next();
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(m.Env.Msgs().Requests().isEmpty());
    }

    void reconnectAsksUntilTheUserGivesUp()
    {
        TTestDataModule m(kTables);
        WriteDatabaseKey(m.Db->DataDir(), QStringLiteral("SERVER"), QStringLiteral("127.0.0.1:1"));
        // The first attempt fails and is answered with yes, the second fails too and is answered
        // with no. That makes two equal questions and a false result.
        m.Env.Msgs().QueueAnswer(mrYes);
        m.Env.Msgs().QueueAnswer(mrNo);
        QVERIFY(!m.Dm->ReConnect());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList({kReconnect, kReconnect}));
        QCOMPARE(m.Env.Msgs().Requests().first().Buttons, int(mbYes | mbNo));
        // With the file mended, the next attempt succeeds.
        m.Db->WriteIni();
        // No answer is queued for this call, so it has to succeed without asking.
        QVERIFY(m.Dm->ReConnect());
    }

    // The second argument of DBIsLocal is the name of this computer, EMPFANG in the test. Upper
    // and lower case make no difference, and an instance after a backslash or a port after a comma
    // is allowed. The rule is narrower than a general loopback test: a single dot, localhost and
    // an empty name are expected to give false.
    void dbIsLocal_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("local");
        QTest::newRow("(local) with instance") << "(Local)\\SQLEXPRESS" << true;
        QTest::newRow("loopback with port") << "127.0.0.1,1433" << true;
        QTest::newRow("single dot") << "." << false;
        QTest::newRow("loopback name") << "localhost" << false;
        QTest::newRow("computer with instance") << "empfang\\SQL" << true;
        QTest::newRow("other computer") << "server2" << false;
        QTest::newRow("empty") << "" << false;
    }
    void dbIsLocal()
    {
        QFETCH(QString, server);
        QFETCH(bool, local);
        QCOMPARE(TDM::DBIsLocal(server, QStringLiteral("EMPFANG")), local);
    }
};

QTEST_MAIN(TestDM)
#include "tst_dm.moc"
