/*
 * Turns times into pixels and back, and builds on that the look, the outline, the line layout and
 * the hit testing of the plan's bars. TPlanGeometry maps the frame Zf onto the pixels L to R, and
 * painting and hit testing share its rectangles, so that a click finds the bar where it is drawn.
 * SetBarLook has to run before BarOutline is asked for a bar's shape, because the link texts it
 * sets choose the ends. LayoutWarteRows has to run before WaitBarAt, which looks bars up by the
 * line number stored there. The functions at the end derive marks and new frames from the current
 * one.
 */
#include "plangeometry.h"

#include "booking/buchung.h"

#include <algorithm>
#include <cmath>

namespace {

// Delphi's Round: halves to the even neighbour.
int RoundEven(double x)
{
    return int(std::nearbyint(x));
}

// The end counts inclusively: a reservation ending at the frame's start still reaches half a day
// into the first column when the half-day offset applies.
bool InFrameReservation(const TZeitItem &bar, const TZf &zf)
{
    return bar.Time.a < zf.e && bar.Time.e >= zf.a;
}

// Here the end is exclusive, because these bars are drawn without an offset and one ending at the
// frame's start would have no width inside it.
bool InFrameOutOfOrder(const TZeitItem &bar, const TZf &zf)
{
    return bar.Time.a < zf.e && bar.Time.e > zf.a;
}

} // namespace

double TPlanGeometry::PixelsPerDay() const
{
    const double days = Zf.Days();
    // An empty or reversed frame gives 0, which XToTime has to catch before dividing.
    return days > 0 ? (R - L) / days : 0.0;
}

int TPlanGeometry::HalfDayOffset() const
{
    // At 25 pixels per day the half is 12.5 and becomes 12; at 27 it is 13.5 and becomes 14.
    return NoHalfDay ? 0 : RoundEven(PixelsPerDay() / 2);
}

// Bars dated by whole days start and end in the middle of a day's column; with exact times the
// clock time itself gives the place, so nothing is added.
int TPlanGeometry::TimeOffset() const
{
    return ExactTimes ? 0 : HalfDayOffset();
}

TDateTime TPlanGeometry::XToTime(int x) const
{
    const double p = PixelsPerDay();
    if (p <= 0)
        return Zf.a;
    const double days = (x - TimeOffset() - L) / p;
    // Rounded to whole milliseconds; the offset was taken off first, which undoes TimeToX up to
    // its cut to whole pixels.
    return TDateTime::fromMSecs(Zf.a.msecs() + qint64(std::llround(days * TDateTime::MSecsPerDay)));
}

int TPlanGeometry::TimeToX(const TDateTime &t) const
{
    return int(DaysBetween(Zf.a, t) * PixelsPerDay()) + L + TimeOffset();
}

TPixRect TPlanGeometry::CalcBarRect(const TZeitItem &bar, int top, int bottom, bool withOffset) const
{
    // A bar lacking either time has no place on the scale.
    if (bar.Time.a.isZero() || bar.Time.e.isZero())
        return {};
    const double p = PixelsPerDay();
    const int d = withOffset ? HalfDayOffset() : 0;
    TPixRect r{int(DaysBetween(Zf.a, bar.Time.a) * p) + L + d, top,
               int(DaysBetween(Zf.a, bar.Time.e) * p) + L + d, bottom};
    // Start and end on the same pixel would leave nothing to see; of the two pixels given here one
    // remains after PaintRect takes its own off.
    if (r.Right == r.Left)
        r.Right = r.Left + 2;
    return r;
}

// Expects a bar that touches the frame: one lying wholly outside comes back with Right below Left.
TPixRect TPlanGeometry::ClipBarRect(TPixRect r) const
{
    r.Left = std::max(r.Left, L);
    r.Right = std::min(r.Right, R);
    return r;
}

TPixRect TPlanGeometry::PaintRect(const TZeitItem &bar, int top, int bottom, bool reservation) const
{
    TPixRect r = ClipBarRect(CalcBarRect(bar, top, bottom, reservation && !ExactTimes));
    // Taken off after clipping, so the painted bar ends one pixel before the rectangle used for
    // hit testing.
    r.Right -= 1;
    return r;
}

// The points run down the left side and then up the right side, always four each; simpler ends
// repeat points to keep the count. A square end wins over a link. With k = 21 and a height of 30,
// a front link cuts a notch 7 pixels deep at half height, a back link forms a point just as long,
// and a plain end is bevelled by 3 pixels across and 10 down.
std::array<QPoint, 8> BarOutline(const TPixRect &c, int k, bool squareLeft, bool squareRight,
                                 bool hasFront, bool hasBack)
{
    const int x0 = c.Left, x1 = c.Right, y0 = c.Top, y1 = c.Bottom;
    const int m = y0 + (y1 - y0) / 2;
    const int q = (y1 - y0) / 3;
    std::array<QPoint, 8> p;
    if (squareLeft)
        p = {QPoint(x0, y0), QPoint(x0, y0), QPoint(x0, y1), QPoint(x0, y1)};
    else if (hasFront)
        p = {QPoint(x0, y0), QPoint(x0 + k / 3, m), QPoint(x0 + k / 3, m), QPoint(x0, y1)};
    else
        p = {QPoint(x0 + k / 7, y0), QPoint(x0, y0 + q), QPoint(x0, y1 - q),
             QPoint(x0 + k / 7, y1)};
    if (squareRight) {
        p[4] = QPoint(x1, y1);
        p[5] = QPoint(x1, y1);
        p[6] = QPoint(x1, y0);
        p[7] = QPoint(x1, y0);
    } else if (hasBack) {
        p[4] = QPoint(x1 - k / 3, y1);
        p[5] = QPoint(x1, m);
        p[6] = QPoint(x1, m);
        p[7] = QPoint(x1 - k / 3, y0);
    } else {
        p[4] = QPoint(x1 - k / 7, y1);
        p[5] = QPoint(x1, y1 - q);
        p[6] = QPoint(x1, y0 + q);
        p[7] = QPoint(x1 - k / 7, y0);
    }
    return p;
}

// An end cut off by the frame is drawn square, so it does not look like the real start or end of
// the stay.
std::array<QPoint, 8> BarOutline(const TZeitItem &bar, const TPixRect &clipped, int k, const TZf &zf)
{
    return BarOutline(clipped, k, bar.Time.a < zf.a, bar.Time.e >= zf.e, !bar.tiTextf.isEmpty(),
                      !bar.tiTextb.isEmpty());
}

// With KundeFirst, customer "Meier" and guest "Meier Anna" give just "Meier", since the guest's
// name begins with the customer's; guest "Schulz" gives "Meier/Schulz". Two adults and one child
// of the first group then add " (2/1)". Without KundeFirst the customer appears only if both guest
// names are blank.
QString BarMiddleText(const TBelegItem &r, bool KundeFirst)
{
    QString s;
    if (KundeFirst) {
        s = r.KndName1;
        if (s.isEmpty())
            s = r.GastName1.trimmed();
        else if (!r.GastName1.isEmpty() && !r.GastName1.startsWith(r.KndName1, Qt::CaseInsensitive))
            s += QLatin1Char('/') + r.GastName1;
    } else {
        const QString g1 = r.GastName1.trimmed(), g2 = r.GastName2.trimmed();
        if (g1.isEmpty())
            s = g2;
        else if (g2.isEmpty())
            s = g1;
        else
            s = g1 + QLatin1Char('/') + g2;
        if (s.isEmpty())
            s = r.KndName1;
    }
    s += QStringLiteral(" (") + QString::number(r.ResAnzErw);
    if (r.ResAnzAK1 > 0)
        s += QLatin1Char('/') + QString::number(r.ResAnzAK1);
    if (r.ResAnzAK2 > 0)
        s += QLatin1Char('/') + QString::number(r.ResAnzAK2);
    return s + QLatin1Char(')');
}

namespace {

int StatusFill(const TBelegItem &r, const TBPConfObjects &o)
{
    // Tested before the status: a reservation without a room takes the overbooking colour even
    // when checked in.
    if (r.ResObjNr == 0)
        return o.Ueberbuchung.BColor;
    switch (r.ResStatus) {
    case resCheckedIn:
    case resMovedIn:
        return o.CheckedIn.BColor;
    case resCheckedOut:
    case resMovedOut:
        return o.CheckedOut.BColor;
    default:
        return r.ResTyp == rtOption ? o.Option.BColor : o.reserviert.BColor;
    }
}

// Empty for no link, for a reservation that is not found and for one without a room; BarOutline
// then draws that end without notch or point.
QString RoomOf(const TBPData &bpd, int resNr)
{
    if (resNr == 0)
        return QString();
    const TBelegItem *other = bpd.GetBelegItemByResNr(resNr);
    if (!other || other->ResObjNr == 0)
        return QString();
    return QString::number(other->ResObjNr);
}

} // namespace

void SetBarLook(TZeitItem &bar, const TBPData &bpd, const TBPConfSet &display, bool rqm)
{
    const int grey = WinRGB(128, 128, 128);
    // A closure needs only its reason as text and must not reach the reservation part, which reads
    // Beleg.
    if (bar.OutOfOrder) {
        bar.RColor = grey;
        bar.tiTextm = bar.OutOfOrder->Grund;
        return;
    }
    if (!bar.Beleg)
        return;
    const TBelegItem &r = *bar.Beleg;
    bar.RColor = grey;
    bar.GColor = StatusFill(r, display.Objects);
    // Other salutations leave TColor as it is.
    if (rqm) {
        if (r.GastAnrede.compare(QStringLiteral("Schwester"), Qt::CaseInsensitive) == 0)
            bar.TColor = WinRGB(128, 0, 128);
        else if (r.GastAnrede.compare(QStringLiteral("Bruder"), Qt::CaseInsensitive) == 0)
            bar.TColor = WinRGB(0, 128, 0);
    }
    bar.tiTextm = BarMiddleText(r, display.KundeFirst);
    bar.tiTextf = RoomOf(bpd, r.ResNrVon);
    bar.tiTextb = RoomOf(bpd, r.ResNrZu);
}

void RenewBarLooks(TBPData &bpd, const TBPConfSet &display, bool rqm)
{
    for (TZeitItem *bar : bpd.TakeNewBars())
        SetBarLook(*bar, bpd, display, rqm);
}

void SetAllBarLooks(TBPData &bpd, const TBPConfSet &display, bool rqm)
{
    // The result is dropped on purpose, as the loops below go through the bars of all rows, hidden
    // ones included.
    bpd.TakeNewBars();
    for (auto &row : bpd.ObjRows) {
        for (auto &bar : row->tl)
            SetBarLook(*bar, bpd, display, rqm);
        for (auto &bar : row->OutOfOrder)
            SetBarLook(*bar, bpd, display, rqm);
    }
    for (auto &row : bpd.WarteRows)
        for (auto &bar : row->tl)
            SetBarLook(*bar, bpd, display, rqm);
}

QString RoomRowLabel(const TObjektRow &row, const TBPConfSet &display)
{
    const QString kurz = row.ObjKBez.trimmed();
    // A blank short name falls back to the room number. The category follows in brackets with
    // ShowKurzBez, as in "12 (DZ)", and otherwise after a tab, which separates two columns.
    QString s = display.ShowKurzBez && !kurz.isEmpty() ? kurz : QString::number(row.ObjNr);
    if (display.ShowKategorie) {
        if (display.ShowKurzBez)
            s += QStringLiteral(" (") + row.ObjTyp + QLatin1Char(')');
        else
            s += QLatin1Char('\t') + row.ObjTyp;
    }
    return s;
}

int LayoutWarteRows(TBPData &bpd, const TZf &zf)
{
    // -1 means not yet placed. Line numbers from an earlier layout would make the loop below skip
    // their bars.
    for (auto &w : bpd.WarteRows)
        for (auto &bar : w->tl)
            bar->row = -1;
    int l = -1;
    for (auto &w : bpd.WarteRows) {
        w->row = -1;
        if (!w->visible)
            continue;
        w->row = l + 1;
        ++l;
        // Each pass fills one line with bars that start no earlier than the last one placed there
        // ends. Bars from day 1 to 5, 3 to 8 and 5 to 9 give one line with the first and third and
        // a second line with the other. The first open bar always fits an empty line, so the loop
        // ends.
        for (;;) {
            const TZeitItem *last = nullptr;
            bool leftBehind = false;
            for (auto &bar : w->tl) {
                if (bar->row != -1 || !InFrameReservation(*bar, zf))
                    continue;
                if (!last || bar->Time.a >= last->Time.e) {
                    bar->row = l;
                    last = bar.get();
                } else {
                    leftBehind = true;
                }
            }
            if (!leftBehind)
                break;
            ++l;
        }
    }
    // Lines are numbered across all visible rows, and a visible row without bars still takes one.
    bpd.WarteRowCount = l + 1;
    return l + 1;
}

// The pointers belong to bpd and follow its current order, so the list must be built anew after
// BPlanFilter or a change of the rows.
QList<TObjektRow *> ShownRoomRows(const TBPData &bpd)
{
    QList<TObjektRow *> shown;
    shown.reserve(int(bpd.ObjRows.size()));
    for (const auto &row : bpd.ObjRows)
        if (row->visible)
            shown.append(row.get());
    return shown;
}

// Counts rows, not lines: a row with overlapping bars counts once here but several times in
// WarteRowCount.
int ShownWarteRowCount(const TBPData &bpd)
{
    return int(std::count_if(bpd.WarteRows.begin(), bpd.WarteRows.end(),
                             [](const auto &w) { return w->visible; }));
}

TPlanScroll PlanScroll(int count, int clientHeight, int lineHeight)
{
    TPlanScroll s;
    if (lineHeight <= 0)
        return s;
    // Only full lines count. With 30 lines of 20 pixels in a height of 205, Visible is 10, Max 20
    // and LargeChange 9, which keeps one line in view when paging.
    s.Visible = clientHeight / lineHeight;
    if (clientHeight < count * lineHeight) {
        s.Max = count - s.Visible;
        s.LargeChange = std::max(1, s.Visible - 1);
    }
    return s;
}

int FittingLines(int clientHeight, int lineHeight)
{
    if (lineHeight <= 0)
        return 0;
    // Rounded up so that a partly visible last line is included: 205 pixels at 20 per line give
    // 11.
    return std::max(1, (clientHeight + lineHeight - 1) / lineHeight);
}

TObjektRow *RoomRowAt(const QList<TObjektRow *> &shown, int scrollPos, int rowHeight, int y)
{
    // Division cuts towards zero, so a y slightly above the first row would otherwise hit it.
    if (y < 0 || rowHeight <= 0)
        return nullptr;
    const int i = scrollPos + y / rowHeight;
    return i >= 0 && i < shown.size() ? shown[i] : nullptr;
}

namespace {

TZeitItem *FirstHit(const TZeitItems &bars, const TPlanGeometry &g, const QPoint &p, int top,
                    int bottom, bool reservation)
{
    for (const auto &bar : bars) {
        const bool inFrame = reservation ? InFrameReservation(*bar, g.Zf)
                                         : InFrameOutOfOrder(*bar, g.Zf);
        if (!inFrame)
            continue;
        // The offset must follow the same rule as in PaintRect, or clicks would land beside the
        // painted bar. Where bars overlap, the first in the list wins.
        const TPixRect r = g.ClipBarRect(
            g.CalcBarRect(*bar, top, bottom, reservation && !g.ExactTimes));
        if (r.Contains(p))
            return bar.get();
    }
    return nullptr;
}

} // namespace

TZeitItem *BarAt(const TObjektRow &row, const TPlanGeometry &g, const QPoint &p, int rowTop,
                 int rowHeight)
{
    return FirstHit(row.tl, g, p, rowTop, rowTop + rowHeight, true);
}

TZeitItem *OutOfOrderAt(const TObjektRow &row, const TPlanGeometry &g, const QPoint &p,
                        int rowTop, int rowHeight)
{
    return FirstHit(row.OutOfOrder, g, p, rowTop, rowTop + rowHeight, false);
}

TZeitItem *WaitBarAt(const TBPData &bpd, const TPlanGeometry &g, const QPoint &p, int scrollPos,
                     int lineHeight)
{
    if (p.y() < 0 || lineHeight <= 0)
        return nullptr;
    // bar->row counts from the first line of the layout, hence the scroll position is added here
    // and taken off again for the pixel position.
    const int line = p.y() / lineHeight + scrollPos;
    const int top = (line - scrollPos) * lineHeight;
    for (const auto &w : bpd.WarteRows) {
        if (!w->visible)
            continue;
        for (const auto &bar : w->tl) {
            if (bar->row != line || !InFrameReservation(*bar, g.Zf))
                continue;
            const TPixRect r = g.ClipBarRect(
                g.CalcBarRect(*bar, top, top + lineHeight, !g.ExactTimes));
            if (r.Contains(p))
                return bar.get();
        }
    }
    return nullptr;
}

TPixRect RowMarkRect(int y, int lineHeight, int shownCount)
{
    // Below the last shown row there is nothing to mark.
    if (y < 0 || lineHeight <= 0 || y >= shownCount * lineHeight)
        return {};
    const int i = y / lineHeight;
    return {0, i * lineHeight, PlanLabelWidth, (i + 1) * lineHeight};
}

TPixRect ColumnMarkRect(int x, const TZf &zf, int scaleWidth, int zeitskalaRowHeight,
                        int scaleHeight)
{
    const int n = int(zf.Days());
    if (x < PlanLabelWidth || n <= 0 || scaleWidth <= PlanLabelWidth)
        return {};
    const double p = double(scaleWidth - PlanLabelWidth) / n;
    const int d = int((x - PlanLabelWidth) / p);
    // Both edges are computed from the frame's start, so cutting to whole pixels does not add up
    // over the columns. With 50 pixels per day, an x 120 pixels right of the labels gives day 2
    // and the edges 100 and 151.
    return {int(d * p) + PlanLabelWidth, 2 * zeitskalaRowHeight + 3,
            int((d + 1) * p) + PlanLabelWidth + 1, scaleHeight};
}

TZf FrameAround(const TDateTime &day, const TBPConfTimeSet &set)
{
    const TDateTime d = day.dateOnly();
    // The end is exclusive. With ShowDays 14 and ShowDaysBefore 3, day 10 gives a frame from 7 to
    // 21.
    return {d.addDays(-set.ShowDaysBefore), d.addDays(set.ShowDays - set.ShowDaysBefore)};
}

// Reverses FrameAround: a frame starting on day 7 with 3 days before leads back to day 10.
TDateTime FrameAnchor(const TZf &zf, const TBPConfTimeSet &set)
{
    return zf.a.addDays(set.ShowDaysBefore);
}

TZf SwitchTimeSet(const TZf &zf, const TBPConfTimeSet &from, const TBPConfTimeSet &to)
{
    // The anchor day is kept while the span around it changes: from 3 days before to 7 before and
    // 28 shown, a frame starting on day 7 becomes 3 to 31.
    const TDateTime a = FrameAnchor(zf, from).addDays(-to.ShowDaysBefore);
    return {a, a.addDays(to.ShowDays)};
}

int ScrollStepDays(const TZf &zf)
{
    // A frame of 28 days moves by 2; below 24 days the step is one day, never zero.
    return std::max(1, int(zf.Days() / 12));
}
