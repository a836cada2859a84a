/*
 * Pins down the arithmetic of the room plan and the storage of its settings, with no window or
 * real font. The first tests feed fixed March 2027 frames and a made-up text width to the time
 * scale, the bar geometry and the label functions, and compare pixels and texts. The later ones
 * write settings, load them into a fresh TBPConf and compare the two. Loading and saving also
 * touch process-wide values such as TBuchung::NewBookingColor, PlanSwitches and PreisVarianten, so
 * tests that change these put them back at the end. The settings tests each create their own
 * TTestEnvironment first.
 */
#include "booking/buchung.h"
#include "booking/prices/preisvarianten.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/settings/configstatus.h"
#include "roomplan/bpconf.h"
#include "roomplan/plangeometry.h"
#include "roomplan/zeitskala.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Six pixels a character: the widths the scale decides by, without a font.
int FakeWidth(const QString &s)
{
    return 6 * int(s.size());
}

// Fills in only the time span, start first. A test that needs room texts or other fields sets them
// on the returned bar.
TZeitItem CoreBar(const TDateTime &a, const TDateTime &e)
{
    TZeitItem bar;
    bar.Time = {a, e};
    return bar;
}

// Runs the real layout with the fake text width. The holiday list is captured by value, so the
// callback owns its copy. The last argument is a constant that lies years before the frames tested
// here, which keeps the results independent of the day of the run.
TSkalaLayout Scale(const TZf &zf, int width, const QList<QDate> &holidays = {})
{
    return ZeitSkalaLayout(zf, width, FakeWidth,
                           [holidays](const QDate &d) { return holidays.contains(d); },
                           QDate(2020, 1, 1));
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot of the same name without that ending, which then runs once for each row.
class TestPlanCore : public QObject
{
    Q_OBJECT

private slots:
    void germanNamesOnAnyWorkstation()
    {
        // A US default locale must not reach the plan's texts: the names below have to stay
        // German. The German default is set again at the end for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(LongMonthName(3), QStringLiteral("März"));
        QCOMPARE(ShortDayName(7), QStringLiteral("So"));
        QCOMPARE(MonthTabText(QDate(2027, 1, 15)), QStringLiteral("Jan 2027"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void monthLabelForms_data()
    {
        QTest::addColumn<double>("monthWidth");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("label");
        // The widest long name is "September" + "ZZZ" (72), the widest short one "Sept" + "ZZZ"
        // (42), then "ZZZZZ" (30); each must be narrower than the month.
        QTest::newRow("long name") << 73.0 << 1 << "Januar 27";
        // The comparison is strict: a 72 pixel month does not hold the 72 pixel long name, so form
        // 2 is taken. In the same way 42 falls through to form 3 and 30 to form 4.
        QTest::newRow("just too narrow for the long name") << 72.0 << 2 << "Jan 27";
        QTest::newRow("short name") << 43.0 << 2 << "Jan 27";
        QTest::newRow("number and year") << 42.0 << 3 << "1/27";
        QTest::newRow("number") << 30.0 << 4 << "1";
    }
    void monthLabelForms()
    {
        QFETCH(double, monthWidth);
        QFETCH(int, form);
        QFETCH(QString, label);
        QCOMPARE(MonthLabelForm(monthWidth, FakeWidth), form);
        // The day of the month plays no part in the label: 20 January gives the same text as any
        // other January day would.
        QCOMPARE(MonthLabel(form, QDate(2027, 1, 20)), label);
    }

    void isoWeeks()
    {
        // 1 January 2027 is a Friday and belongs to the last week of 2026.
        QCOMPARE(WeekLabel(1, QDate(2027, 1, 1)), QStringLiteral("53. Woche"));
        // Form 2 is the short wording of form 1. Monday 4 January 2027 opens ISO week 1, three
        // days after the date that still counted as week 53.
        QCOMPARE(WeekLabel(2, QDate(2027, 1, 4)), QStringLiteral("1. W."));
    }

    // The rows fit a label of 14 pixels that needs step times day width to reach its size: 1 * 20,
    // 2 * 10, 15 * 1 and 30 * 0.5 do, while 30 * 0.4 = 12 does not, so step 0 means no labels.
    void dayLabelSteps_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<int>("step");
        QTest::newRow("every day") << 20.0 << 1;
        QTest::newRow("every other day") << 10.0 << 2;
        QTest::newRow("1st and 15th") << 1.0 << 15;
        QTest::newRow("1st") << 0.5 << 30;
        QTest::newRow("none") << 0.4 << 0;
    }
    void dayLabelSteps()
    {
        QFETCH(double, w);
        QFETCH(int, step);
        QCOMPARE(DayLabelStep(14, w), step);
    }

    // The expected gaps agree with 2 * (rowHeight - fontSize) - 3 pixels split three ways. 13 and
    // 7 leave 9, so 3 each; 16 and 8 leave 13, and the odd pixel goes to the middle; 14 and 7
    // leave 11, and the two odd pixels go to the outer gaps, making the upper one 4.
    void cellBandGaps_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("middle");
        QTest::newRow("remainder 0") << 13 << 7 << 3 << 3;
        QTest::newRow("remainder 1") << 16 << 8 << 4 << 5;
        QTest::newRow("remainder 2") << 14 << 7 << 4 << 3;
        // A font larger than its row gives negative gaps instead of being clamped to 0: 2 * (13 -
        // 15) - 3 = -7, which is -2 with -1 left over for the middle.
        QTest::newRow("font too large") << 13 << 15 << -2 << -3;
    }
    void cellBandGaps()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, fontSize);
        QFETCH(int, upper);
        QFETCH(int, middle);
        const TCellGaps g = CellBandGaps(rowHeight, fontSize);
        QCOMPARE(g.Upper, upper);
        QCOMPARE(g.Middle, middle);
    }

    // 31 days from Monday 1 March in 620 pixels: 20 pixels a day, every day labelled.
    void dayScaleOfAMonth()
    {
        const TSkalaLayout s = Scale({Day(1), Day(32)}, 620, {QDate(2027, 3, 15)});
        QVERIFY(!s.Hours);
        QCOMPARE(s.ColumnWidth, 20.0);
        QCOMPARE(s.Step, 1);
        QCOMPARE(s.Form, 1);
        // The frame starts on the 1st: an empty label for February at the left edge; the last
        // label closes at the right edge on the boundary and names the month that ended.
        QCOMPARE(s.TopBand, (QList<TSkalaLabel> {{0, 0, "Februar 27"}, {0, 620, "März 27"}}));
        // Week labels join without holes, each starting where the one before ends. Full weeks are
        // 7 * 20 = 140 pixels wide; week 13 is cut to the three days from 29 to 31 March, 60
        // pixels.
        QCOMPARE(s.SecondBand,
                 (QList<TSkalaLabel> {{0, 0, "8. Woche"},
                                      {0, 140, "9. Woche"},
                                      {140, 280, "10. Woche"},
                                      {280, 420, "11. Woche"},
                                      {420, 560, "12. Woche"},
                                      {560, 620, "13. Woche"}}));
        // Column i stands for day i + 1 of March and starts at i * 20, so column 5 is Saturday the
        // 6th, from 100 to 120.
        QCOMPARE(s.Columns.size(), 31);
        QCOMPARE(s.Columns[5].X0, 100);
        QCOMPARE(s.Columns[5].X1, 120);
        QCOMPARE(s.Columns[5].Top, QStringLiteral("Sa"));
        QVERIFY(!s.Columns[5].Red);
        QVERIFY(s.Columns[5].Saturday);
        QCOMPARE(s.Columns[6].Bottom, QStringLiteral("7"));
        QVERIFY(s.Columns[6].Red); // Sunday
        // 15 March 2027 is a Monday, so its red can only come from the holiday callback.
        QVERIFY(s.Columns[14].Red); // holiday
        QVERIFY(s.Columns[14].Holiday);
        // BodyLine tells the kinds of vertical line apart: 0 at the left edge of the frame, 2
        // where a week begins and 3 on an ordinary day. The first column is a Monday too, yet the
        // edge wins.
        QCOMPARE(s.Columns[0].BodyLine, 0);
        QCOMPARE(s.Columns[7].BodyLine, 2); // Monday
        QCOMPARE(s.Columns[8].BodyLine, 3);
        for (const TSkalaColumn &c : s.Columns)
            QVERIFY(c.Line && c.Labelled);
    }

    void lastLabelNamesItsOwnMonthOffABoundary()
    {
        // The frame runs from 10 March up to 10 April. 1 April is 22 days in, at 22 * 20 = 440,
        // and Monday 5 April is 26 days in, at 520. As the frame ends inside April, the closing
        // label names April and not the month before.
        const TSkalaLayout s = Scale({Day(10), Day(41)}, 620);
        QCOMPARE(s.TopBand, (QList<TSkalaLabel> {{0, 440, "März 27"}, {440, 620, "April 27"}}));
        QCOMPARE(s.SecondBand.last(), (TSkalaLabel {520, 620, "14. Woche"}));
    }

    void narrowColumnsLabelFewerDays()
    {
        // 93 days in 186 pixels: 2 pixels a day, the 1st and 15th labelled, no other lines.
        const TSkalaLayout s = Scale({Day(1), Day(94)}, 186);
        QCOMPARE(s.Step, 15);
        // A month is about 60 pixels wide here: too narrow for the 72 of the long names, wide
        // enough for the 42 of the short ones, hence form 2.
        QCOMPARE(s.Form, 2);
        QCOMPARE(s.SecondBand.first().Text, QStringLiteral("8. W."));
        int labelled = 0;
        for (const TSkalaColumn &c : s.Columns) {
            // With days left out, a column gets its line only together with its label.
            QCOMPARE(c.Line, c.Labelled);
            labelled += c.Labelled;
        }
        QCOMPARE(labelled, 7); // 1 and 15 March, April, May, and 1 June
    }

    void hourScale()
    {
        // Exactly two days are 48 hours; two days and an hour are a day scale.
        const TSkalaLayout two = Scale({Day(1), Day(3)}, 480);
        QVERIFY(two.Hours);
        QCOMPARE(two.Columns.size(), 48);
        QCOMPARE(two.ColumnWidth, 10.0);
        // Hours are 10 pixels wide, so every second one is labelled: column 12 carries its number
        // and column 13 stays empty.
        QCOMPARE(two.Step, 2);
        QCOMPARE(two.Columns[12].Top, QStringLiteral("12"));
        QVERIFY(two.Columns[13].Top.isEmpty());
        QCOMPARE(two.SecondBand.size(), 3); // the day before (empty), 1 and 2 March
        // The first full day ends after 24 columns of 10 pixels. Entry 0 is the empty label at the
        // left edge, so 1 March is entry 1.
        QCOMPARE(two.SecondBand[1].X1, 240);
        const TSkalaLayout more = Scale({Day(1), TDateTime::fromMSecs(Day(3).msecs() + 3600000)}, 480);
        QVERIFY(!more.Hours);
        // Narrower than the hours: one pixel each, cut off at the right edge.
        const TSkalaLayout cut = Scale({Day(1), Day(3)}, 30);
        QCOMPARE(cut.ColumnWidth, 1.0);
        QCOMPARE(cut.Columns.size(), 30);
        QVERIFY(!cut.DateLabels);
    }

    // 31 days in a 620-pixel bar area right of the label column.
    void barGeometry()
    {
        // The bar area goes from x = 120 to 740. Day(3) is two days in, 120 + 2 * 20 = 160, and
        // the half-day offset of 10 moves it to 170; Day(5) goes from 200 to 210 in the same way.
        TPlanGeometry g {{Day(1), Day(32)}, 120, 740};
        QCOMPARE(g.PixelsPerDay(), 20.0);
        QCOMPARE(g.HalfDayOffset(), 10);
        const TZeitItem r = CoreBar(Day(3), Day(5));
        QCOMPARE(g.CalcBarRect(r, 0, 16, true), (TPixRect {170, 0, 210, 16}));
        // The painted rectangle ends one pixel before the calculated one, so bars that meet at 210
        // do not paint over each other.
        QCOMPARE(g.PaintRect(r, 0, 16, true), (TPixRect {170, 0, 209, 16})); // painted to 89
        QCOMPARE(g.CalcBarRect(r, 0, 16, false), (TPixRect {160, 0, 200, 16}));
        QCOMPARE(g.TimeToX(Day(3)), 170);
        // XToTime must undo TimeToX, offset included: 170 leads back to the start of Day(3), and
        // 10 pixels further on is half a day later.
        QCOMPARE(g.XToTime(170), Day(3));
        QCOMPARE(g.XToTime(180), TDateTime::fromMSecs(Day(3).msecs() + TDateTime::MSecsPerDay / 2));
        // A bar reaching beyond the frame is clipped to the bar area.
        QCOMPARE(g.PaintRect(CoreBar(Day(-5), Day(40)), 0, 16, true), (TPixRect {120, 0, 739, 16}));
        // No date: no rectangle.
        QVERIFY(g.CalcBarRect(CoreBar(TDateTime(), Day(3)), 0, 16, true).IsEmpty());

        TPlanGeometry noHalfDay = g;
        noHalfDay.NoHalfDay = true;
        QCOMPARE(noHalfDay.PaintRect(r, 0, 16, true), (TPixRect {160, 0, 199, 16}));
        TPlanGeometry exact = g;
        // With exact times the position comes from the time alone, so the offset drops to 0 and
        // midnight of Day(3) lies at 160 even though the half-day argument is true.
        exact.ExactTimes = true;
        QCOMPARE(exact.TimeOffset(), 0);
        QCOMPARE(exact.PaintRect(CoreBar(Day(3).addDays(0), Day(5)), 0, 16, true).Left, 160);

        // A year in 100 pixels: one night would have no width and gets two pixels.
        TPlanGeometry year {{Day(1), Day(366)}, 0, 100};
        // 365 days share 100 pixels, about 0.27 a day, so start and end would mostly land on the
        // same pixel. The minimum width keeps such a bar visible.
        const TPixRect one = year.CalcBarRect(CoreBar(Day(10), Day(11)), 0, 16, false);
        QCOMPARE(one.Width(), 2);
    }

    // Each outline has eight points, four down the left side and four back up the right, whatever
    // the shape of the ends. Simpler ends repeat points to keep that number.
    void barOutlines_data()
    {
        QTest::addColumn<TDateTime>("from");
        QTest::addColumn<TDateTime>("to");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::newRow("cut corners") << Day(3) << Day(5) << QString() << QString()
                                     << QList<QPoint> {{52, 0}, {50, 5}, {50, 11}, {52, 16},
                                                       {87, 16}, {89, 11}, {89, 5}, {87, 0}};
        // The bar starts before Day(1) and ends after Day(32). Ends outside the frame are drawn
        // straight, and this takes precedence over the room texts, which would otherwise give a
        // notch and an arrow.
        QTest::newRow("square ends beyond the frame")
            << Day(-2) << Day(40) << "101" << "102"
            << QList<QPoint> {{50, 0}, {50, 0}, {50, 16}, {50, 16},
                              {89, 16}, {89, 16}, {89, 0}, {89, 0}};
        // Text in tiTextf shapes the left end and text in tiTextb the right one. Both points are 5
        // pixels deep and lie at half the height, 16 / 2 = 8.
        QTest::newRow("notch and arrow of a room move")
            << Day(3) << Day(5) << "101" << "102"
            << QList<QPoint> {{50, 0}, {55, 8}, {55, 8}, {50, 16},
                              {84, 16}, {89, 8}, {89, 8}, {84, 0}};
    }
    void barOutlines()
    {
        QFETCH(TDateTime, from);
        QFETCH(TDateTime, to);
        QFETCH(QString, front);
        QFETCH(QString, back);
        QFETCH(QList<QPoint>, points);
        TZeitItem bar = CoreBar(from, to);
        bar.tiTextf = front;
        bar.tiTextb = back;
        const auto p = BarOutline(bar, {50, 0, 89, 16}, 16, {Day(1), Day(32)});
        QCOMPARE(QList<QPoint>(p.begin(), p.end()), points);
    }

    void barTexts_data()
    {
        QTest::addColumn<bool>("kundeFirst");
        QTest::addColumn<QString>("gast1");
        QTest::addColumn<QString>("gast2");
        QTest::addColumn<int>("ak2");
        QTest::addColumn<QString>("text");
        QTest::newRow("customer, guest") << true << "Schulz, Eva" << "" << 0
                                         << "Meier/Schulz, Eva (2/1)";
        // The surname before the comma is compared with the customer's name regardless of case; on
        // a match the name is printed once, as the customer's record spells it.
        QTest::newRow("guest is the customer") << true << "meier, Hans" << "" << 0 << "Meier (2/1)";
        // Guest names are trimmed before use. With kundeFirst off the customer is left out as long
        // as there is a guest.
        QTest::newRow("guest / guest") << false << " Schulz, Eva " << "Zweit, Otto" << 0
                                       << "Schulz, Eva/Zweit, Otto (2/1)";
        QTest::newRow("second guest alone") << false << "" << "Zweit, Otto" << 0
                                            << "Zweit, Otto (2/1)";
        // Without any guest the customer's name stands in, even with kundeFirst off, so the bar is
        // never nameless. The third figure appears only when ResAnzAK2 is not 0.
        QTest::newRow("no guest: the customer") << false << "" << "" << 1 << "Meier (2/1/1)";
    }
    void barTexts()
    {
        QFETCH(bool, kundeFirst);
        QFETCH(QString, gast1);
        QFETCH(QString, gast2);
        QFETCH(int, ak2);
        QFETCH(QString, text);
        TBelegItem r;
        r.KndName1 = QStringLiteral("Meier");
        r.GastName1 = gast1;
        r.GastName2 = gast2;
        r.ResAnzErw = 2;
        r.ResAnzAK1 = 1;
        r.ResAnzAK2 = ak2;
        QCOMPARE(BarMiddleText(r, kundeFirst), text);
    }

    void guestNameWithoutComma()
    {
        QCOMPARE(PlanGastName(QStringLiteral("Schulz"), QStringLiteral("Eva")),
                 QStringLiteral("Schulz, Eva"));
        // The comma is written only between two names that are both present.
        QCOMPARE(PlanGastName(QStringLiteral("Schulz"), QString()), QStringLiteral("Schulz"));
        QCOMPARE(PlanGastName(QString(), QStringLiteral("Eva")), QStringLiteral("Eva"));
    }

    void scrollingCountsLines()
    {
        // 160 pixels hold 10 lines of 16, so the last scroll position is 100 - 10 = 90. A page
        // moves 9 lines, which leaves one line of the old page in view.
        const TPlanScroll s = PlanScroll(100, 160, 16);
        QCOMPARE(s.Visible, 10);
        QCOMPARE(s.Max, 90);
        QCOMPARE(s.LargeChange, 9);
        // When all lines fit, the range is 0 and not 5 - 10 = -5.
        QCOMPARE(PlanScroll(5, 160, 16).Max, 0);
        QCOMPARE(FittingLines(160, 16), 10);
        // FittingLines rounds up: one pixel more than ten lines already counts an eleventh, partly
        // visible line.
        QCOMPARE(FittingLines(161, 16), 11);
    }

    void mouseMarks()
    {
        // y = 20 falls into row 1, from 16 to 32, across the 120 pixel label column. y = 48 is the
        // first pixel below three rows of 16 and marks nothing.
        QCOMPARE(RowMarkRect(20, 16, 3), (TPixRect {0, 16, 120, 32}));
        QVERIFY(RowMarkRect(48, 16, 3).IsEmpty());
        // 31 days on a 740-pixel scale: the first day column, 29 pixels from the top (H = 13).
        QCOMPARE(ColumnMarkRect(130, {Day(1), Day(32)}, 740, 13, 52),
                 (TPixRect {120, 29, 141, 52}));
        // x = 119 still belongs to the label column, one pixel left of the first day.
        QVERIFY(ColumnMarkRect(119, {Day(1), Day(32)}, 740, 13, 52).IsEmpty());
    }

    void periodsKeepTheAnchor()
    {
        const TBPConfTimeSets sets = DefaultBPConf().Display.TimeSets;
        // A 7-day frame from the 9th (one day before the 10th) becomes a 31-day frame from
        // the 7th (three days before the 10th).
        const TZf week {Day(9), Day(16)};
        QCOMPARE(FrameAnchor(week, sets.Days07), Day(10));
        // Switching keeps the anchor day and not the first day. The anchor is the frame start plus
        // the days shown before it, 9 + 1 = 10; the new frame starts at 10 - 3 = 7 and lasts 31
        // days.
        QCOMPARE(SwitchTimeSet(week, sets.Days07, sets.Days31), (TZf {Day(7), Day(38)}));
        // The time of day is dropped, so the five seconds do not shift the frame. Two days before
        // the 10th give the 8th, and 14 days end at the 22nd.
        QCOMPARE(FrameAround(TDateTime::fromMSecs(Day(10).msecs() + 5000), sets.Days14),
                 (TZf {Day(8), Day(22)}));
        QCOMPARE(ScrollStepDays({Day(1), Day(32)}), 2);
        QCOMPARE(ScrollStepDays({Day(1), Day(8)}), 1);
    }

    void settingsDefaultsAndSevenDayKeys()
    {
        TTestEnvironment env;
        TBPConf conf;
        LoadBPlanConfig(conf);
        // With nothing stored yet, loading must give exactly the defaults.
        QCOMPARE(conf, DefaultBPConf());
        QCOMPARE(conf.Display.Objects.Saison.BColor, clInfoBk);
        QCOMPARE(conf.Display.TimeSets.Days07.Name, QStringLiteral(" 7 Tage"));
        QCOMPARE(TBuchung::NewBookingColor, WinRGB(255, 255, 0));
        SaveBPlanConfig(conf);
        auto s = OpenUserSettings();
        s->beginGroup(QStringLiteral("Settings/Belegungsplan/Display/TimeSet"));
        // The leading blank belongs to the stored key. Trimming the name would make settings that
        // are already saved under it unreachable.
        QVERIFY(s->childKeys().contains(QStringLiteral(" 7 Tage.ShowDays")));
        // The hourly set is never written, so a change to it lasts only as long as the TBPConf
        // that holds it.
        QVERIFY(!s->childKeys().contains(QStringLiteral("Stundenweise.ShowDays")));
        TBuchung::NewBookingColor = 0;
    }

    void settingsRoundTrip()
    {
        TTestEnvironment env;
        TBPConf conf = DefaultBPConf();
        conf.Display.ShowKurzBez = true;
        conf.Display.KundeFirst = false;
        conf.Display.Objects.reserviert.BColor = WinRGB(1, 2, 3);
        conf.Display.ColorSets.Wochenende.BColor = WinRGB(9, 9, 9);
        conf.Display.ScaleSets.Buchung = {21, 15, QStringLiteral("Arial")};
        conf.Display.TimeSets.Days14.ShowDaysBefore = 5;
        conf.Display.FilterSet = {false, QStringLiteral("DZ"), psoEtage};
        conf.Display.TimeSets.Hours.ShowDaysBefore = 1; // not stored
        SaveBPlanConfig(conf);
        TBPConf loaded;
        LoadBPlanConfig(loaded);
        // The hourly set comes back with its default, so the expected value is put back to 0
        // before the whole Display is compared.
        conf.Display.TimeSets.Hours.ShowDaysBefore = 0;
        QCOMPARE(loaded.Display, conf.Display);
        // The colour for new bookings follows Objects.reserviert.BColor; it is a static of
        // TBuchung and outlives this test, hence the reset below.
        QCOMPARE(TBuchung::NewBookingColor, WinRGB(1, 2, 3));
        TBuchung::NewBookingColor = 0;
    }

    // Stored values the settings dialog could not have written keep their defaults.
    void settingsOutOfRangeKeepDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("row height 0") << "ScaleSet/Buchung.RowHeight" << QVariant(0);
        QTest::newRow("font 40") << "ScaleSet/Buchung.FontSize" << QVariant(40);
        QTest::newRow("font too large for its row") << "ScaleSet/Zeitskala.FontSize" << QVariant(15);
        QTest::newRow("no days") << "TimeSet/31 Tage.ShowDays" << QVariant(0);
        // The days shown before the anchor must be fewer than the days shown: 7 of 7 would leave
        // the anchor day outside its own frame.
        QTest::newRow("days before all days") << "TimeSet/ 7 Tage.ShowDaysBefore" << QVariant(7);
        QTest::newRow("negative months") << "TimeSet/14 Tage.ShowMonthsBefore" << QVariant(-1);
        QTest::newRow("colour as text") << "ColorSet/Reserviert.BColor" << QVariant("gelb");
        // 0x1000000 is one above 0xFFFFFF, the largest value that fits three colour bytes.
        QTest::newRow("colour out of range") << "ColorSet/Today.BColor" << QVariant(0x1000000);
        QTest::newRow("switch 2") << "ZLKateg" << QVariant(2);
        QTest::newRow("sort order 9") << "FilterSet/SortOrder" << QVariant(9);
        // ShowAll off needs a category to filter by. None is stored here, so the filter stays off.
        QTest::newRow("filter on no category") << "FilterSet/ShowAll" << QVariant(0);
    }
    void settingsOutOfRangeKeepDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        TTestEnvironment env;
        {
            auto s = OpenUserSettings();
            s->setValue(QStringLiteral("Settings/Belegungsplan/Display/") + key, value);
        }
        TBPConf conf;
        LoadBPlanConfig(conf);
        // The whole configuration is compared, so a rejected value must not disturb its neighbours
        // either.
        QCOMPARE(conf, DefaultBPConf());
        TBuchung::NewBookingColor = 0;
    }

    // Row height and font size are kept in step with 6 pixels between them: font 15 raises the row
    // from 13 to 21, and row 13 lowers the font from 15 to 7. A row that is already tall enough,
    // such as 33, stays as it is.
    void scaleSetCoupling()
    {
        QCOMPARE(WithFontSize({13, 7, {}}, 15).RowHeight, 21);
        QCOMPARE(WithRowHeight({21, 15, {}}, 13).FontSize, 7);
        QCOMPARE(WithFontSize({33, 7, {}}, 15).RowHeight, 33);
    }

    void resetOnePage()
    {
        TTestEnvironment env;
        TBPConf conf = DefaultBPConf();
        conf.Display.ShowKurzBez = true;
        conf.Display.Objects.Option.BColor = WinRGB(5, 5, 5);
        SaveBPlanConfig(conf);
        // Erasing one page removes only that page's keys: the label switch returns to its default
        // while the changed colour survives until its own page is erased.
        QVERIFY(EraseBPlanConfigPage(TBPConfPage::Beschriftungen));
        TBPConf loaded;
        LoadBPlanConfig(loaded);
        QVERIFY(!loaded.Display.ShowKurzBez);
        QCOMPARE(loaded.Display.Objects.Option.BColor, WinRGB(5, 5, 5));
        QVERIFY(EraseBPlanConfigPage(TBPConfPage::Farben));
        QVERIFY(EraseBPlanConfigPage(TBPConfPage::Farben)); // nothing left: still done
        LoadBPlanConfig(loaded);
        QCOMPARE(loaded, DefaultBPConf());
        auto s = OpenUserSettings();
        // Neither page covers the periods, so their saved keys are still there after both have
        // been erased.
        QVERIFY(s->contains(QStringLiteral("Settings/Belegungsplan/Display/TimeSet/31 Tage.ShowDays")));
        TBuchung::NewBookingColor = 0;
    }

    void customColors()
    {
        TTestEnvironment env;
        // The old registry form of the path, with backslashes and the program prefix, must lead to
        // the same group as the short form used for writing below.
        const QString key = QStringLiteral(
            "\\Software\\Quendel\\Dovran Gastrion\\2018\\Settings\\dlgBPlanConfig\\ColorDialog\\");
        {
            auto s = OpenUserSettings();
            s->setValue(QStringLiteral("Settings/dlgBPlanConfig/ColorDialog/CustomColor0"), "A");
            s->setValue(QStringLiteral("Settings/dlgBPlanConfig/ColorDialog/CustomColor2"), "C");
        }
        // CustomColor1 is missing on purpose: a gap is skipped and does not end the list, so "C"
        // moves up to second place.
        QCOMPARE(LoadCustomColors(key), QStringList({"A", "C"}));
        SaveCustomColors(QStringLiteral("Settings/dlgBuchung/ColorDialog"), {"X", "Y"});
        QCOMPARE(LoadCustomColors(QStringLiteral("Settings/dlgBuchung/ColorDialog")),
                 QStringList({"X", "Y"}));
        QVERIFY(LoadCustomColors(QStringLiteral("Settings/dlgObjekt/ColorDialog")).isEmpty());
    }

    void orvikIni()
    {
        TTestEnvironment env;
        const QString dir = env.Home();
        QFile ini(QDir(dir).filePath(QStringLiteral("orvik.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Both values are the opposite of the defaults in PlanSwitches, so each check below shows
        // whether the file was read.
        ini.write("[Parameter]\r\nResSetMaxPersAnzahl=1\r\nAbgerechetStatus=0\r\n");
        ini.close();
        const TPreisVarianten saved = PreisVarianten;
        LoadPlanSwitches(dir); // without the variant the file is not read
        QVERIFY(!PlanSwitches.ResSetMaxPersAnzahl);
        QVERIFY(PlanSwitches.AbgerechetStatus);
        PreisVarianten.orvik = true;
        LoadPlanSwitches(dir);
        // Put back before the checks, because a failing QVERIFY leaves the function at once and
        // would carry the changed variant into later code.
        PreisVarianten = saved;
        QVERIFY(PlanSwitches.ResSetMaxPersAnzahl);
        QVERIFY(!PlanSwitches.AbgerechetStatus);
        PlanSwitches = TPlanSwitches();
    }
};

// Provides a main with a QCoreApplication only, so no display is needed. The moc file has to be
// included after the class because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPlanCore)
#include "tst_plancore.moc"
