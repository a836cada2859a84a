/*
 * Checks how the telephone settings are loaded and saved and when an extension record is accepted,
 * by running TTelConfig and TTelZuordAccess against a test database and reading the rows back with
 * plain SQL. Each test builds its own TTestDataModule from kBase, then judges the outcome by the
 * return value, the messages gathered in m.Env and the rows left in the table. BeforeSqlStatement
 * is global state shared by the tests, so it has to be null again before the next one starts.
 */
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "masterdata/settingstest.h"
#include "masterdata/telconfig.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

GASTRION_DB_TEST

using namespace SettingsTest;

namespace {

// The cases rely on service 40 and room 101 existing, and on 41, 102 and 999 not existing; adding
// one of those here would turn an expected refusal into a success.
const QStringList kBase {
    S("insert into LEISTUNG (LST_NR, LST_BEZ) values (40, 'Telefon')"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_BEZ, OBJ_TYP, OBJ_SORTIERUNG) values (1, 101, "
      "'101', 'DZ', 1)"),
};

// The column order fixes the position of each value in the strings joined with "|" below, and the
// sort puts row 0 before row 1.
const QString kStored = S("select TC_ANLAGE, TC_AN, TC_LSTNR, TC_ZEITZEIGEN, TC_NRZEIGEN, "
                          "TC_STELLENKZG, TC_SOCKELBETR, TC_SOCKELALSEINH, TC_SOCKELANRECH from "
                          "TELCONF order by TC_ANLAGE");

} // namespace

class TestTelConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Qt calls this after each test function, even one left early by a failed check, so a hook
    // that throws cannot leak into the next test.
    void cleanup() { BeforeSqlStatement = nullptr; }

    void noRow_defaults()
    {
        TTestDataModule m(QString(), kBase);
        const TTelConfig c = TTelConfig::Load();
        // These defaults have billing on with service 0, a combination that Save refuses until a
        // service is chosen.
        QVERIFY(c.An);
        QVERIFY(c.ZeitZeigen);
        QVERIFY(!c.NrZeigen);
        QCOMPARE(c.LstNr, 0);
    }

    // The program's row is replaced; another system's row and the hidden base amounts stay.
    void save_replacesTheProgramsRow()
    {
        TTestDataModule m(QString(), kBase);
        SqlRun(m.Conn(), S("insert into TELCONF (TC_ANLAGE, TC_AN, TC_LSTNR, TC_SOCKELBETR, "
                           "TC_SOCKELALSEINH) values (0, 1, 40, 0.25, 1)"));
        SqlRun(m.Conn(), S("insert into TELCONF (TC_ANLAGE, TC_AN, TC_LSTNR, TC_STELLENKZG, "
                           "TC_SOCKELBETR) values (1, 0, 40, 2, 0.5)"));
        TTelConfig c = TTelConfig::Load();
        // 0.25 belongs to row 0 and 0.5 to row 1, so this proves which row Load picked.
        QCOMPARE(c.SockelBetr, 0.25);
        c.NrZeigen = true;
        c.StellenKzg = 3;
        QVERIFY(c.Save());
        // In row 0 only the fourth and fifth flags and digits set above differ: TC_NRZEIGEN is 1
        // and TC_STELLENKZG is 3. TC_ZEITZEIGEN stays 0, as the default of true applies when there
        // is no row, not when a row lacks the value.
        QCOMPARE(Rows(m, kStored),
                 (QStringList {S("0|1|40|0|1|3|0.25|1|0"), S("1|0|40|0|0|2|0.5|0|0")}));
        QCOMPARE(TTelConfig::Load(), c);
    }

    // A write that fails after the delete leaves the stored row as it was.
    void failedInsert_keepsRow()
    {
        TTestDataModule m(QString(), kBase);
        SqlRun(m.Conn(), S("insert into TELCONF (TC_ANLAGE, TC_AN, TC_LSTNR) values (0, 1, 40)"));
        // Set after the row is prepared, since that insert would match too. It lets the delete
        // through and throws at the insert, so the old row survives only if both are undone
        // together.
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(S("insert into"), Qt::CaseInsensitive) && sql.contains(S("TELCONF")))
                throw EDatabaseError(S("Schreibfehler"));
        };
        TTelConfig c = TTelConfig::Load();
        c.An = false;
        QVERIFY(!c.Save());
        BeforeSqlStatement = nullptr;
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts()[0].startsWith(S("Fehler beim Speichern der Konfigurationsdaten: ")));
        QCOMPARE(Rows(m, S("select TC_AN, TC_LSTNR from TELCONF")), QStringList {S("1|40")});
    }

    void billingOn_needsService_data()
    {
        QTest::addColumn<int>("lstNr");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("stored");
        QTest::newRow("on without service") << 0 << true << false;
        QTest::newRow("on with a service that is gone") << 41 << true << false;
        QTest::newRow("on with service") << 40 << true << true;
        QTest::newRow("off without service") << 0 << false << true;
    }
    void billingOn_needsService()
    {
        QFETCH(int, lstNr);
        QFETCH(bool, on);
        QFETCH(bool, stored);
        TTestDataModule m(QString(), kBase);
        TTelConfig c;
        c.An = on;
        c.LstNr = lstNr;
        QCOMPARE(c.Save(), stored);
        // A refused save must not leave a row behind, and a message appears exactly when the save
        // is refused.
        QCOMPARE(Rows(m, S("select count(*) from TELCONF")), QStringList {stored ? S("1") : S("0")});
        QCOMPARE(m.Env.Msgs().Texts().isEmpty(), stored);
    }

    void extension_refusesUnknownRoomOrService_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("message");
        QTest::newRow("both exist") << 101 << 40 << QString();
        // Zero counts as "not given" and is accepted, unlike a number that is not found.
        QTest::newRow("neither given") << 0 << 0 << QString();
        QTest::newRow("no such room")
            << 102 << 40 << S("Ein Zimmer mit der Nummer 102 ist nicht vorhanden.");
        QTest::newRow("no such service")
            << 101 << 41 << S("Eine Leistung mit der Nummer 41 ist nicht vorhanden.");
    }
    void extension_refusesUnknownRoomOrService()
    {
        QFETCH(int, room);
        QFETCH(int, service);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kBase);
        TTelZuordAccess a;
        a.InitData();
        a.FieldValues.SetValue(S("TZ_NEBENST"), 21);
        a.FieldValues.SetValue(S("TZ_OBJNR"), room);
        a.FieldValues.SetValue(S("TZ_LSTNR"), service);
        QCOMPARE(a.Insert(), message.isEmpty());
        QCOMPARE(m.Env.Msgs().Texts(), message.isEmpty() ? QStringList() : QStringList {message});
        QCOMPARE(Rows(m, S("select count(*) from TELZUORD")),
                 QStringList {message.isEmpty() ? S("1") : S("0")});
        if (!message.isEmpty())
            return;
        // Accepted rows go on to test Update: room 999 does not exist, so the change is refused
        // and the stored room stays, 101 or 0 depending on the case.
        a.FieldValues.SetValue(S("TZ_OBJNR"), 999);
        QVERIFY(!a.Update());
        QCOMPARE(Rows(m, S("select TZ_OBJNR from TELZUORD")), QStringList {QString::number(room)});
    }
};

QTEST_MAIN(TestTelConfig)
#include "tst_telconfig.moc"
