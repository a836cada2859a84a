/*
 * Checks how a mouse drag in the room plan becomes a period of days, with rows of integers and
 * doubles in place of a real widget. The helpers lay a ruler of 20 pixels a day over a fixed
 * calendar, so pixel and day convert by hand. Each drag test fills a fresh TPlanDrag with Mode,
 * Action, Press and BarTime, then feeds positions to Move together with XToTime. Results are read
 * back from Started, Time and ScrollDirection, so the four inputs have to be set before the first
 * Move.
 */
#include "roomplan/plandrag.h"

#include <QTest>

namespace {

// 20 pixels a day, x = 0 at the start of day 0 of the test's calendar.
TDateTime Base()
{
    return TDateTime::fromDate(QDate(2027, 3, 1));
}

// Day counts from Base() and may have a fraction or be negative: DragAt(2.5) is noon on 3 March
// 2027, DragAt(-2) is midnight on 27 February. The product is cut to whole milliseconds.
TDateTime DragAt(double day)
{
    return TDateTime::fromMSecs(Base().msecs() + qint64(day * TDateTime::MSecsPerDay));
}

// Stands in for the plan's own pixel conversion and is handed to Move as a function. The divisor
// has to be 20.0, since an integer division would lose the part of the day that rounding depends
// on: x 105 is day 5.25.
TDateTime XToTime(int x)
{
    return DragAt(x / 20.0);
}

} // namespace

class TestPlanDrag : public QObject
{
    Q_OBJECT

private slots:
    void editActionAt_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("action");
        // The bar runs from x 100 to 160.
        QTest::newRow("edit, right edge") << int(ZPM_Edit) << 158 << int(REA_RightSize);
        QTest::newRow("edit, left edge") << int(ZPM_Edit) << 101 << int(REA_LeftSize);
        QTest::newRow("edit, middle") << int(ZPM_Edit) << 130 << int(REA_None);
        QTest::newRow("move") << int(ZPM_Move) << 130 << int(REA_Move);
        QTest::newRow("room move") << int(ZPM_MoveTo) << 130 << int(REA_MoveTo);
        QTest::newRow("new") << int(ZPM_New) << 130 << int(REA_None);
        // x 170 lies 10 pixels past the right edge, so even a mode that takes hold of the whole
        // bar yields no action.
        QTest::newRow("outside") << int(ZPM_Move) << 170 << int(REA_None);
    }
    void editActionAt()
    {
        // Enums travel through the table as int and are cast back at the call, so the columns need
        // no metatype of their own and a failed QCOMPARE prints plain numbers.
        QFETCH(int, mode);
        QFETCH(int, x);
        QFETCH(int, action);
        const TPixRect bar {100, 10, 160, 30};
        QCOMPARE(int(EditActionAt(TZimmerPlanMode(mode), bar, QPoint(x, 20))), action);
    }

    // (mode, press x, moves) -> whether a drag runs and the drag bar's period in days; the bar
    // of the selected reservation runs from day 5 to day 8.
    void drag_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("press");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<bool>("started");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // clang-format off
        QTest::newRow("two pixels start nothing") << int(ZPM_New) << int(REA_None) << 50 << QList<int>{52} << false << 0.0 << 0.0;
        // The call that starts a drag leaves the period empty: 53 is day 2.65, yet the end stays
        // on day 2. Press 50 is day 2.5, which half-to-even rounding would take to day 3, so the
        // expected 2.0 means the start is cut down to its day.
        QTest::newRow("the third pixel starts") << int(ZPM_New) << int(REA_None) << 50 << QList<int>{53} << true << 2.0 << 2.0;
        QTest::newRow("left of the press never") << int(ZPM_New) << int(REA_None) << 50 << QList<int>{40, 20} << false << 0.0 << 0.0;
        QTest::newRow("released early in day 5") << int(ZPM_New) << int(REA_None) << 50 << QList<int>{53, 105} << true << 2.0 << 5.0;
        // x 20 is day 1, before the start; the end is held at the start instead of turning the
        // period round.
        QTest::newRow("back before the start") << int(ZPM_New) << int(REA_None) << 50 << QList<int>{53, 20} << true << 2.0 << 2.0;
        QTest::newRow("lengthen at the right") << int(ZPM_Edit) << int(REA_RightSize) << 158 << QList<int>{159, 205} << true << 5.0 << 10.0;
        // x 20 is day 1, but the departure stops one night after the arrival on day 5. The next
        // row is the mirror image: x 300 is day 15 and the arrival stops at day 7.
        QTest::newRow("shorten at the right to one night") << int(ZPM_Edit) << int(REA_RightSize) << 158 << QList<int>{159, 20} << true << 5.0 << 6.0;
        QTest::newRow("shorten at the left to one night") << int(ZPM_Edit) << int(REA_LeftSize) << 101 << QList<int>{102, 300} << true << 7.0 << 8.0;
        QTest::newRow("edit in the middle") << int(ZPM_Edit) << int(REA_None) << 130 << QList<int>{150} << false << 0.0 << 0.0;
        // From 130 to 172 is 42 pixels or 2.1 days, which counts as two whole days: 5 to 8 becomes
        // 7 to 10 and the length of three nights is kept.
        QTest::newRow("move two days on") << int(ZPM_Move) << int(REA_Move) << 130 << QList<int>{131, 132, 172} << true << 7.0 << 10.0;
        QTest::newRow("move one day back") << int(ZPM_Move) << int(REA_Move) << 130 << QList<int>{131, 132, 108} << true << 4.0 << 7.0;
        // Press 125 is day 6.25, so the part from day 6 to the departure changes room. The later x
        // 300 leaves the period alone.
        QTest::newRow("room move from day 6") << int(ZPM_MoveTo) << int(REA_MoveTo) << 125 << QList<int>{126, 300} << true << 6.0 << 8.0;
        QTest::newRow("room move on the arrival day") << int(ZPM_MoveTo) << int(REA_MoveTo) << 101 << QList<int>{150} << false << 0.0 << 0.0;
        // 159 is day 7.95, nearest to the end at day 8, where no night is left to move.
        QTest::newRow("room move on the departure day") << int(ZPM_MoveTo) << int(REA_MoveTo) << 159 << QList<int>{150} << false << 0.0 << 0.0;
        // clang-format on
    }
    void drag()
    {
        QFETCH(int, mode);
        QFETCH(int, action);
        QFETCH(int, press);
        QFETCH(QList<int>, moves);
        QFETCH(bool, started);
        QFETCH(double, from);
        QFETCH(double, to);
        TPlanDrag d;
        d.Mode = TZimmerPlanMode(mode);
        d.Action = TResEditAction(action);
        d.Press = QPoint(press, 20);
        d.BarTime = {DragAt(5), DragAt(8)};
        for (int x : std::as_const(moves))
            d.Move(QPoint(x, 20), true, XToTime);
        QCOMPARE(d.Started, started);
        // Rows without a drag carry 0.0 as filler, so Time is compared only once a drag has
        // started.
        if (started) {
            QCOMPARE(d.Time.a, DragAt(from));
            QCOMPARE(d.Time.e, DragAt(to));
        }
    }

    // A drag held at the frame's first or last day leads the days on, judged by the end of a
    // new period, the edge being sized or the time under the mouse; a room move never scrolls.
    // The frame shows days 0 to 9 (x 0 to 200). atStart: the direction once the drag started,
    // before its next move (a move started in the middle stays where it is).
    void scrollDirection_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("atStart");
        // clang-format off
        QTest::newRow("new, inside") << int(ZPM_New) << int(REA_None) << 50 << 150 << 0 << 0;
        // 185 is day 9.25 and rounds to 9, short of the frame's end; 195 is day 9.75 and rounds to
        // 10, which reaches it.
        QTest::newRow("new, the last day's first half") << int(ZPM_New) << int(REA_None) << 50 << 185 << 0 << 0;
        QTest::newRow("new, the last day's second half") << int(ZPM_New) << int(REA_None) << 50 << 195 << 1 << 0;
        QTest::newRow("new, beyond the right edge") << int(ZPM_New) << int(REA_None) << 50 << 260 << 1 << 0;
        // The press lies on day 0, so the new period touches the first day as soon as the drag
        // starts, hence -1 already in atStart.
        QTest::newRow("new from the first day, back") << int(ZPM_New) << int(REA_None) << 5 << -40 << -1 << -1;
        QTest::newRow("lengthen to the edge") << int(ZPM_Edit) << int(REA_RightSize) << 158 << 199 << 1 << 0;
        QTest::newRow("lengthen inside") << int(ZPM_Edit) << int(REA_RightSize) << 158 << 170 << 0 << 0;
        QTest::newRow("the arrival to the first day") << int(ZPM_Edit) << int(REA_LeftSize) << 101 << 5 << -1 << 0;
        QTest::newRow("the arrival inside") << int(ZPM_Edit) << int(REA_LeftSize) << 101 << 60 << 0 << 0;
        // The same x 185 that leaves a new period still scrolls here, because the time under the
        // mouse, day 9.25, already lies on the last day.
        QTest::newRow("move to the last day") << int(ZPM_Move) << int(REA_Move) << 130 << 185 << 1 << 0;
        QTest::newRow("move to the first day") << int(ZPM_Move) << int(REA_Move) << 130 << 15 << -1 << 0;
        QTest::newRow("move inside") << int(ZPM_Move) << int(REA_Move) << 130 << 100 << 0 << 0;
        QTest::newRow("room move at the edge") << int(ZPM_MoveTo) << int(REA_MoveTo) << 125 << 199 << 0 << 0;
        // clang-format on
    }
    void scrollDirection()
    {
        QFETCH(int, mode);
        QFETCH(int, action);
        QFETCH(int, press);
        QFETCH(int, x);
        QFETCH(int, direction);
        QFETCH(int, atStart);
        TPlanDrag d;
        d.Mode = TZimmerPlanMode(mode);
        d.Action = TResEditAction(action);
        d.Press = QPoint(press, 20);
        d.BarTime = {DragAt(5), DragAt(8)};
        // The end is exclusive: day 10 at x 200 is the first moment no longer shown.
        const TZf frame {DragAt(0), DragAt(10)};
        QCOMPARE(d.ScrollDirection(frame), 0);
        // Three pixels to the right come first because a new period starts in that direction only;
        // the row that goes on to x -40 would otherwise not start at all.
        d.Move(QPoint(press + 3, 20), true, XToTime);
        QCOMPARE(d.ScrollDirection(frame), d.Started ? atStart : 0);
        d.Move(QPoint(x, 20), true, XToTime);
        QVERIFY(d.Started);
        QCOMPARE(d.ScrollDirection(frame), direction);
    }

    // The tie is settled by the day number, not by the offset from Base(): 46449.5 goes up and
    // 46450.5 goes down, so both end on day 3, number 46450.
    void roundDayHalvesToEven()
    {
        // Day 2 of the calendar is the odd day number 46449.
        QCOMPARE(RoundDay(DragAt(2.5)), DragAt(3));
        QCOMPARE(RoundDay(DragAt(3.5)), DragAt(3));
        QCOMPARE(RoundDay(DragAt(3.49)), DragAt(3));
        QCOMPARE(TruncDay(DragAt(3.99)), DragAt(3));
    }
};

QTEST_GUILESS_MAIN(TestPlanDrag)
#include "tst_plandrag.moc"
