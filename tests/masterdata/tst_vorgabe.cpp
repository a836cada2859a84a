/*
 * Checks the rules behind the house-wide settings and the tax rates: how choices are turned into
 * column values, which combinations are refused and what a save writes. The conversions of plain
 * values need no database, the bed tax and validation tests fill a record in memory without
 * storing it, and the save and rate tests write rows and query them again. Records start either
 * from InitData, for a new row, or from Load, for an existing one, and Vorgabe::Save is told by
 * its second argument which of the two it has.
 */
#include "common/testdb.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/mandant.h"
#include "masterdata/settingstest.h"
#include "masterdata/taxrates.h"
#include "masterdata/vorgabe.h"

#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

using namespace SettingsTest;

namespace {

// Both times of a case fall on the same day, so comparing them compares the clock times alone.
TDateTime At(int h, int m)
{
    return TDateTime::fromDate(TDateTime::DayZeroDate(), QTime(h, m));
}

} // namespace

class TestVorgabe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The tick and the number of days share one stored number. Zero is a real value, discard on
    // expiry, so "unticked" needs -1; the 5 days entered beside an empty tick are dropped.
    void optionsFinal_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("stored");
        QTest::newRow("unticked") << false << 5 << -1;
        QTest::newRow("ticked, on expiry") << true << 0 << 0;
        QTest::newRow("ticked, three days") << true << 3 << 3;
    }
    void optionsFinal()
    {
        QFETCH(bool, discard);
        QFETCH(int, days);
        QFETCH(int, stored);
        QCOMPARE(Vorgabe::OptionsFinal(discard, days), stored);
        // The way back: -1 gives false, while 0 and 3 give true.
        QCOMPARE(Vorgabe::OptionsDiscarded(stored), discard);
    }

    // The bed tax's mode lives in two columns; "not charged" leaves the second as it was.
    void bettenSteuerMode_data()
    {
        // Mode 0 is not charged, 1 included and 2 separate. Modes 1 and 2 both set the first
        // column to 1 and differ in the second.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("inklBefore");
        QTest::addColumn<int>("steuer");
        QTest::addColumn<int>("inkl");
        QTest::newRow("not charged keeps included") << 0 << 1 << 0 << 1;
        QTest::newRow("not charged keeps separate") << 0 << 0 << 0 << 0;
        QTest::newRow("included") << 1 << 0 << 1 << 1;
        QTest::newRow("separate") << 2 << 1 << 1 << 0;
    }
    void bettenSteuerMode()
    {
        QFETCH(int, mode);
        QFETCH(int, inklBefore);
        QFETCH(int, steuer);
        QFETCH(int, inkl);
        TTestDataModule m;
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        rec.InitData();
        // Starting at 1 makes mode 0 prove that it writes the 0. Likewise, the rows for modes 1
        // and 2 start with the opposite second column, so an unwritten value would show up.
        rec.FieldValues.SetValue(S("M_BETTENSTEUER"), 1);
        rec.FieldValues.SetValue(S("M_BETTENSTEUERINKL"), inklBefore);
        Vorgabe::SetBettenSteuerMode(rec.FieldValues, mode);
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUER")).toInt(), steuer);
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERINKL")).toInt(), inkl);
        // Reading back must ignore the second column when the first is 0: the pairs 0/1 and 0/0
        // both give mode 0, whereas 1/1 gives 1 and 1/0 gives 2.
        QCOMPARE(Vorgabe::BettenSteuerMode(steuer, inkl), mode == 0 ? 0 : mode);
    }

    void check_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("second");
        QTest::addColumn<TDateTime>("in");
        QTest::addColumn<TDateTime>("out");
        QTest::addColumn<int>("bedTax");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("problem"); // the column named, empty: none
        // The check needs just an id that is neither empty nor kNullGuid; this test stores no
        // service under it.
        const QString service = S("{11111111-2222-3333-4444-555555555555}");
        QTest::newRow("sound") << "EUR" << "CHF" << At(14, 0) << At(11, 0) << 0 << kNullGuid << "";
        QTest::newRow("no second currency")
            << "EUR" << "" << At(14, 0) << At(11, 0) << 0 << kNullGuid << "M_ZWEITWAEHRUNG";
        QTest::newRow("no lead currency")
            << "" << "CHF" << At(14, 0) << At(11, 0) << 0 << kNullGuid << "M_LEITWAEHRUNG";
        // Check-in must be strictly later than check-out, so 11:00 against 11:00 is refused just
        // like 10:00 against 11:00.
        QTest::newRow("check-in as check-out")
            << "EUR" << "CHF" << At(11, 0) << At(11, 0) << 0 << kNullGuid << "M_VGCHECKINZEIT";
        QTest::newRow("check-in before check-out")
            << "EUR" << "CHF" << At(10, 0) << At(11, 0) << 0 << kNullGuid << "M_VGCHECKINZEIT";
        // A bed tax charged separately needs a service to be booked on. The null id and an empty
        // text both count as no service, and the problem is reported on the mode's column, not on
        // the service's.
        QTest::newRow("separate without service")
            << "EUR" << "CHF" << At(14, 0) << At(11, 0) << 2 << kNullGuid << "M_BETTENSTEUER";
        QTest::newRow("separate without any text")
            << "EUR" << "CHF" << At(14, 0) << At(11, 0) << 2 << "" << "M_BETTENSTEUER";
        QTest::newRow("separate with service")
            << "EUR" << "CHF" << At(14, 0) << At(11, 0) << 2 << service << "";
        QTest::newRow("included without service")
            << "EUR" << "CHF" << At(14, 0) << At(11, 0) << 1 << kNullGuid << "";
    }
    void check()
    {
        QFETCH(QString, lead);
        QFETCH(QString, second);
        QFETCH(TDateTime, in);
        QFETCH(TDateTime, out);
        QFETCH(int, bedTax);
        QFETCH(QString, service);
        QFETCH(QString, problem);
        TTestDataModule m;
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        rec.InitData();
        TDDFieldValues &v = rec.FieldValues;
        v.SetValue(S("M_LEITWAEHRUNG"), lead);
        v.SetValue(S("M_ZWEITWAEHRUNG"), second);
        v.SetValue(S("M_VGCHECKINZEIT"), QVariant::fromValue(in));
        v.SetValue(S("M_VGCHECKOUTZEIT"), QVariant::fromValue(out));
        Vorgabe::SetBettenSteuerMode(v, bedTax);
        v.SetValue(S("M_BETTENSTEUERLST"), service);
        const Vorgabe::TProblem found = Vorgabe::Check(v);
        QCOMPARE(found.Column, problem);
        // Column and text go together: a problem has both, a sound record neither.
        QCOMPARE(found.Text.isEmpty(), problem.isEmpty());
    }

    // The settings and "Hoteldaten" on two workstations at once: each stores only its own
    // columns, so both changes are kept.
    void save_keepsTheOtherWindowsColumns()
    {
        TTestDataModule m;
        StoreMandant();
        TDDAccess settings(S("MANDANT"), {S("M_NR")});
        TDDAccess hotel(S("MANDANT"), {S("M_NR")});
        // Both records are loaded before either is stored, so the settings record still holds the
        // old M_NAME1 when it is saved last. Writing the full row would put that old name back.
        QVERIFY(settings.Load({1}));
        QVERIFY(hotel.Load({1}));
        settings.FieldValues.SetValue(S("M_VGNETTO"), 1);
        settings.FieldValues.SetValue(S("M_VGCHECKINZEIT"), QVariant::fromValue(At(15, 30)));
        hotel.FieldValues.SetValue(S("M_NAME1"), S("Hotel Seeblick"));
        QVERIFY(hotel.UpdateColumns({S("M_NAME1")}));
        QVERIFY(Vorgabe::Save(settings, false));
        QCOMPARE(Value(m, S("select M_NAME1 from MANDANT")), S("Hotel Seeblick"));
        QCOMPARE(Value(m, S("select M_VGNETTO from MANDANT")), S("1"));
        // Columns() is the list that keeps the two windows apart; adding a column that
        // "Hoteldaten" edits would let the settings overwrite it with a stale value.
        QVERIFY(!Vorgabe::Columns().contains(S("M_NAME1")));
        QVERIFY(Vorgabe::Columns().contains(S("M_BETTENSTEUERAK2BETRAG")));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void save_newRowGetsNumberOne()
    {
        TTestDataModule m;
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        rec.InitData();
        rec.FieldValues.SetValue(S("M_VGOPTIONSFINAL"), -1);
        // M_NR is not set here, so the 1 read back comes from the save. The -1 must arrive
        // unchanged, as it means that options are not discarded.
        QVERIFY(Vorgabe::Save(rec, true));
        QCOMPARE(Value(m, S("select M_NR from MANDANT")), S("1"));
        QCOMPARE(Value(m, S("select M_VGOPTIONSFINAL from MANDANT")), S("-1"));
    }

    // A row another workstation deleted meanwhile is named, and nothing is written.
    void save_rowGone_refused()
    {
        TTestDataModule m;
        StoreMandant();
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        QVERIFY(rec.Load({1}));
        // The loaded record stays filled after the delete, so the save can only notice the loss in
        // the database. The count of 0 shows that it does not insert the row again.
        SqlRun(m.Conn(), S("delete from MANDANT"));
        QVERIFY(!Vorgabe::Save(rec, false));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {RowGoneText()});
        QCOMPARE(Value(m, S("select count(*) from MANDANT")), S("0"));
    }

    void kurtaxeDayTaken_data()
    {
        QTest::addColumn<bool>("stored"); // a rate stored from the day
        QTest::addColumn<int>("inaktiv");
        QTest::addColumn<int>("storno");
        QTest::addColumn<QString>("own"); // the rate checked: "new", the stored one, "other"
        QTest::addColumn<bool>("taken");
        // A day is taken only by an active, uncancelled rate other than the one being checked;
        // otherwise editing a stored rate would collide with itself.
        QTest::newRow("free day") << false << 0 << 0 << "new" << false;
        QTest::newRow("new rate on a taken day") << true << 0 << 0 << "new" << true;
        QTest::newRow("the rate itself") << true << 0 << 0 << "stored" << false;
        QTest::newRow("another stored rate") << true << 0 << 0 << "other" << true;
        QTest::newRow("inactive rate") << true << 1 << 0 << "new" << false;
        QTest::newRow("cancelled rate") << true << 0 << 1 << "new" << false;
    }
    void kurtaxeDayTaken()
    {
        QFETCH(bool, stored);
        QFETCH(int, inaktiv);
        QFETCH(int, storno);
        QFETCH(QString, own);
        QFETCH(bool, taken);
        TTestDataModule m;
        const TDateTime day = TDateTime::fromDate(QDate(2026, 5, 1));
        int nr = 0;
        if (stored) {
            TDDAccess rate(S("KURTAXE"), {S("KT_NR")});
            rate.InitData();
            rate.FieldValues.SetValue(S("KT_BEZ"), S("Satz"));
            rate.FieldValues.SetValue(S("KT_GUELTIGAB"), QVariant::fromValue(day));
            rate.FieldValues.SetValue(S("KT_INAKTIV"), inaktiv);
            rate.FieldValues.SetValue(S("KT_DATASTORNO"), storno);
            QVERIFY(rate.Insert());
            // The number is not set above, so it is read back after the insert to serve as the
            // rate's own number.
            nr = rate.FieldValues.GetValue(S("KT_NR")).toInt();
        }
        // An invalid QVariant stands for a rate that has no number yet, and nr + 1 for any rate
        // other than the stored one.
        const QVariant ownNr = own == u"stored" ? QVariant(nr)
                                                : (own == u"other" ? QVariant(nr + 1) : QVariant());
        const QString text = TaxRates::KurtaxeDayTaken(day, ownNr);
        QCOMPARE(!text.isEmpty(), taken);
        // The message has to name the day, written as day, month and year.
        if (taken)
            QVERIFY(text.contains(S("01.05.2026")));
    }

    void negative_refused()
    {
        // Zero is allowed; the refusal starts right below it, as -0.01 shows.
        QVERIFY(TaxRates::NegativeText(S("Betrag"), 0).isEmpty());
        QVERIFY(TaxRates::NegativeText(S("Betrag"), 2.5).isEmpty());
        QCOMPARE(TaxRates::NegativeText(S("Betrag"), -0.01),
                 S("Das Feld \"Betrag\" darf nicht negativ sein."));
    }
};

QTEST_MAIN(TestVorgabe)
#include "tst_vorgabe.moc"
