/*
 * Checks the arithmetic behind moving through the room plan: the strip of month tabs, the period
 * each tab stands for, a freely chosen period and the height of the waiting area. TMonthTabs keeps
 * one date per tab in Days and the chosen index in Selected, with -1 for none. Tab widths come
 * from a function passed in, so the tests decide how many fit without measuring text. The other
 * functions under test take plain values and return plain values.
 */
#include "roomplan/bpconf.h"
#include "roomplan/plannavigation.h"

#include <QTest>

namespace {

TDateTime Day(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

// Every tab 60 pixels wide.
int Sixty(const QDate &)
{
    // With a constant width the number of tabs that fit is simply the strip's width divided by 60.
    return 60;
}

QStringList Months(const TMonthTabs &tabs)
{
    // Full dates are compared, not just months, so the tests also pin each tab to the 15th, a day
    // that exists in every month.
    QStringList out;
    for (const QDate &d : tabs.Days)
        out << d.toString(QStringLiteral("yyyy-MM-dd"));
    return out;
}

} // namespace

class TestPlanNavigation : public QObject
{
    Q_OBJECT

private slots:
    // Months before in front; following months while the tabs fit, the one that overflows stays.
    void fill()
    {
        TMonthTabs tabs;
        // January to May take 5 x 60 = 300 pixels and fill the strip exactly; June is the extra
        // one that overflows. Fill also clears the selection.
        tabs.Fill(QDate(2027, 3, 9), 2, Sixty, 300);
        QCOMPARE(Months(tabs), QStringList({"2027-01-15", "2027-02-15", "2027-03-15",
                                            "2027-04-15", "2027-05-15", "2027-06-15"}));
        QCOMPARE(tabs.Selected, -1);
        // Exactly full: one more that overflows.
        tabs.Fill(QDate(2027, 3, 9), 0, Sixty, 120);
        QCOMPARE(tabs.Days.size(), 3);
        // Growing the strip adds months; shrinking keeps them.
        tabs.AddMore(Sixty, 240);
        QCOMPARE(tabs.Days.size(), 5);
        tabs.AddMore(Sixty, 60);
        QCOMPARE(tabs.Days.size(), 5);
        // A strip without width still ends.
        tabs.Fill(QDate(2027, 3, 9), 1, [](const QDate &) { return 0; }, 100);
        QVERIFY(tabs.Days.size() <= 120);
    }

    void tabOfAnchor()
    {
        TMonthTabs tabs;
        // Gives February, March and April, which fill 180 pixels, and May as the overflow.
        tabs.Fill(QDate(2027, 3, 9), 1, Sixty, 180);
        QCOMPARE(tabs.TabOf(Day(2027, 2, 1)), 0);
        // The last millisecond of February still belongs to its tab.
        QCOMPARE(tabs.TabOf(TDateTime::fromDate(QDate(2027, 2, 28), QTime(23, 59, 59, 999))), 0);
        QCOMPARE(tabs.TabOf(Day(2027, 3, 1)), 1);
        // The year counts too: March 2026 finds no tab although March 2027 is there.
        QCOMPARE(tabs.TabOf(Day(2026, 3, 9)), -1);
    }

    // "<" and ">" beside the tabs, as a table: tabs Feb..May 2027, the selected one, the frame's
    // start; the tab then selected and the first and last months afterwards.
    void backForward_data()
    {
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("selected");
        QTest::addColumn<TDateTime>("frameStart");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Index 2 is April. The plan already stands on 1 April, so "<" leads to March at index 1.
        QTest::newRow("< on a month start goes back") << true << 2 << Day(2027, 4, 1) << 1
                                                      << "2027-02-15" << "2027-05-15";
        QTest::newRow("< before the month goes back") << true << 2 << Day(2027, 3, 29) << 1
                                                      << "2027-02-15" << "2027-05-15";
        // From 10 April the first "<" keeps the tab, so that the plan can return to 1 April; only
        // a further one leaves the month.
        QTest::newRow("< inside the month: its start") << true << 2 << Day(2027, 4, 10) << 2
                                                       << "2027-02-15" << "2027-05-15";
        // With no tab to the left, all months move back by one and the selection stays at index 0,
        // which is now January.
        QTest::newRow("< on the first tab shifts") << true << 0 << Day(2027, 2, 1) << 0
                                                   << "2027-01-15" << "2027-04-15";
        // Without a selection the call returns -1 and leaves the months alone.
        QTest::newRow("< without selection") << true << -1 << Day(2027, 2, 1) << -1
                                             << "2027-02-15" << "2027-05-15";
        QTest::newRow("> next") << false << 1 << Day(2027, 3, 1) << 2 << "2027-02-15"
                                << "2027-05-15";
        QTest::newRow("> on the last tab shifts") << false << 3 << Day(2027, 5, 1) << 3
                                                  << "2027-03-15" << "2027-06-15";
    }

    void backForward()
    {
        QFETCH(bool, back);
        QFETCH(int, selected);
        QFETCH(TDateTime, frameStart);
        QFETCH(int, result);
        QFETCH(QString, first);
        QFETCH(QString, last);
        TMonthTabs tabs;
        // Days is filled by hand because Fill would add an overflowing tab, and the rows rely on
        // exactly four.
        for (int m = 2; m <= 5; ++m)
            tabs.Days << QDate(2027, m, 15);
        tabs.Selected = selected;
        QCOMPARE(back ? tabs.Back(frameStart) : tabs.Forward(), result);
        // Shifting drops a month at one end for the one added at the other, so the strip keeps its
        // length.
        QCOMPARE(tabs.Days.size(), 4);
        QCOMPARE(Months(tabs).first(), first);
        QCOMPARE(Months(tabs).last(), last);
    }

    void yearsAndCaptions()
    {
        TMonthTabs tabs;
        tabs.Days = {QDate(2027, 1, 15), QDate(2027, 12, 15)};
        tabs.Selected = 1;
        // Every date moves by a whole year and the selection stays on the same tab.
        tabs.ShiftYears(-1);
        QCOMPARE(Months(tabs), QStringList({"2026-01-15", "2026-12-15"}));
        QCOMPARE(tabs.Selected, 1);
        // German names whatever the workstation speaks.
        QLocale::setDefault(QLocale(QLocale::English));
        QCOMPARE(tabs.Captions(), QStringList({"Jan 2026", "Dez 2026"}));
        // The default locale belongs to the whole process, so it is put back for the tests that
        // run afterwards.
        QLocale::setDefault(QLocale::system());
    }

    void monthFrame()
    {
        TBPConfTimeSet days31{QStringLiteral("31 Tage"), 31, 3, 2};
        // February 2027 has 28 days, so 31 days from the 1st end before 4 March, the exclusive
        // end. The 15th in the argument only names the month.
        const TZf zf = MonthFrame(QDate(2027, 2, 15), days31);
        QCOMPARE(zf.a, Day(2027, 2, 1));
        QCOMPARE(zf.e, Day(2027, 3, 4));
    }

    // "?": the end is the last day shown; a start not before it gives one day.
    void chosenPeriod_data()
    {
        QTest::addColumn<TDateTime>("start");
        QTest::addColumn<TDateTime>("end");
        QTest::addColumn<TDateTime>("varE");
        QTest::addColumn<TDateTime>("aktE");
        // In these rows AktZf ends one day after VarZf: the chosen last day is 10 March, and the
        // shown frame needs the 11th as its exclusive end.
        QTest::newRow("ten days") << Day(2027, 3, 1) << Day(2027, 3, 10) << Day(2027, 3, 10)
                                  << Day(2027, 3, 11);
        QTest::newRow("same day") << Day(2027, 3, 1) << Day(2027, 3, 1) << Day(2027, 3, 2)
                                  << Day(2027, 3, 3);
        // An end before the start is replaced by the day after the start, 6 March, and AktZf again
        // ends one day later.
        QTest::newRow("end before start") << Day(2027, 3, 5) << Day(2027, 3, 1)
                                          << Day(2027, 3, 6) << Day(2027, 3, 7);
    }

    void chosenPeriod()
    {
        QFETCH(TDateTime, start);
        QFETCH(TDateTime, end);
        QFETCH(TDateTime, varE);
        QFETCH(TDateTime, aktE);
        const TChosenPeriod p = ChosenPeriod(start, end);
        QCOMPARE(p.VarZf.a, start);
        QCOMPARE(p.AktZf.a, start);
        QCOMPARE(p.VarZf.e, varE);
        QCOMPARE(p.AktZf.e, aktE);
    }

    // The stored waiting-area height: taken only below main - scale - 50; 0 counts as 1.
    void warteHeight_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        // main 600, scale 100: below 450.
        QTest::newRow("fits") << 120 << 120;
        QTest::newRow("just below") << 449 << 449;
        // The limit itself is out: 600 - 100 - 50 = 450 has to be undercut, and a height that
        // fails falls back to 50, the last argument of the call.
        QTest::newRow("at the limit") << 450 << 50;
        QTest::newRow("too high") << 900 << 50;
        QTest::newRow("zero counts as one") << 0 << 1;
        // A negative height is not raised to 1 like zero but replaced by the fallback.
        QTest::newRow("negative") << -5 << 50;
    }

    void warteHeight()
    {
        QFETCH(int, stored);
        QFETCH(int, expected);
        QCOMPARE(RestoredWarteHeight(stored, 600, 100, 50), expected);
    }
};

QTEST_MAIN(TestPlanNavigation)
#include "tst_plannavigation.moc"
