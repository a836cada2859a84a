/*
 * Turns mouse moves over a bar into the period the drag bar shows. EditActionAt names the gesture,
 * which Move reads from Action together with Mode, Press and, outside the new modes, BarTime, so
 * these must be set before the first Move. The first accepted Move fixes the starting period and
 * sets Started; later ones change Time, and ScrollDirection judges what the last Move left. No
 * method here clears Started or StartDragTime, so each drag needs a fresh state.
 */
#include "roomplan/plandrag.h"

#include <cmath>

namespace {

TDateTime ShiftDays(const TDateTime &t, qint64 days)
{
    return TDateTime::fromMSecs(t.msecs() + days * TDateTime::MSecsPerDay);
}

// Whole days of a difference, towards zero.
qint64 TruncDays(qint64 msecs)
{
    return msecs / TDateTime::MSecsPerDay;
}

} // namespace

TResEditAction EditActionAt(TZimmerPlanMode mode, const TPixRect &bar, const QPoint &p)
{
    const bool inside = p.x() >= bar.Left && p.x() < bar.Right && p.y() >= bar.Top
        && p.y() < bar.Bottom;
    if (!inside)
        return REA_None;
    switch (mode) {
    case ZPM_Edit:
        // The right edge is tested first and wins on a very narrow bar. With Left 10 and Right 50,
        // x 48 and 49 size the right edge, and 10 to 12 the left one.
        if (p.x() > bar.Right - 3)
            return REA_RightSize;
        if (p.x() < bar.Left + 3)
            return REA_LeftSize;
        return REA_None;
    case ZPM_Move:
        return REA_Move;
    case ZPM_MoveTo:
        return REA_MoveTo;
    default:
        return REA_None;
    }
}

TDateTime RoundDay(const TDateTime &t)
{
    // Day 2.5 gives 2 and day 3.5 gives 4.
    return TDateTime::fromMSecs(qint64(std::nearbyint(t.days())) * TDateTime::MSecsPerDay);
}

TDateTime TruncDay(const TDateTime &t)
{
    return TDateTime::fromMSecs(TruncDays(t.msecs()) * TDateTime::MSecsPerDay);
}

bool TPlanDrag::Move(const QPoint &p, bool hasRow, const std::function<TDateTime(int x)> &xToTime)
{
    const auto snap = [this](const TDateTime &t) { return ExactTimes ? t : RoundDay(t); };
    if (!Started) {
        switch (Mode) {
        case ZPM_New:
        case ZPM_Add:
            // The third pixel to the right starts a new period, on the press day.
            if (p.x() <= Press.x() + 2 || !hasRow)
                return false;
            Time.a = TruncDay(xToTime(Press.x()));
            // With exact times a new period starts at midday of the press day instead of midnight.
            if (ExactTimes)
                Time.a = TDateTime::fromMSecs(Time.a.msecs() + TDateTime::MSecsPerDay / 2);
            Time.e = Time.a;
            break;
        case ZPM_Edit:
            if (Action != REA_LeftSize && Action != REA_RightSize)
                return false;
            Time = BarTime;
            break;
        case ZPM_Move:
            if (Action != REA_Move)
                return false;
            Time = BarTime;
            break;
        case ZPM_MoveTo:
            if (Action != REA_MoveTo || !hasRow)
                return false;
            StartDragTime = RoundDay(xToTime(Press.x()));
            // Only a day strictly inside the stay splits it.
            if (!(StartDragTime > BarTime.a && StartDragTime < BarTime.e))
                return false;
            Time = {StartDragTime, BarTime.e};
            break;
        }
        Started = true;
        // The time under the mouse from the start on: a move judged before its next step
        // leads the days nowhere.
        MouseTime = xToTime(p.x());
        return true;
    }
    if (!hasRow)
        return false;
    const TZf before = Time;
    const TDateTime t = xToTime(p.x());
    MouseTime = t;
    switch (Mode) {
    case ZPM_New:
    case ZPM_Add:
        // Dragging left of the start leaves an empty period, for which HasPeriod is false.
        Time.e = std::max(Time.a, snap(t));
        break;
    case ZPM_Edit:
        // A reservation keeps one night at least.
        if (Action == REA_RightSize)
            Time.e = std::max(ShiftDays(Time.a, 1), snap(t));
        else
            Time.a = std::min(ShiftDays(Time.e, -1), snap(t));
        break;
    case ZPM_Move: {
        // Days are counted from the first step after the start, not from the press.
        if (StartDragTime.isZero())
            StartDragTime = t;
        // Both branches cut towards zero, so the bar jumps only after a full day: 1.9 days either
        // way shift it by one. Shifting BarTime rather than Time keeps the steps from adding up.
        const qint64 shift = p.x() - Press.x() < 1
            ? -TruncDays(StartDragTime.msecs() - t.msecs())
            : TruncDays(t.msecs() - StartDragTime.msecs());
        Time = {ShiftDays(BarTime.a, shift), ShiftDays(BarTime.e, shift)};
        break;
    }
    case ZPM_MoveTo:
        break; // the period stays; only the row follows the mouse
    }
    return Time.a != before.a || Time.e != before.e;
}

int TPlanDrag::ScrollDirection(const TZf &frame) const
{
    if (!Started)
        return 0;
    TDateTime judged;
    switch (Mode) {
    case ZPM_New:
    case ZPM_Add:
        judged = Time.e;
        break;
    case ZPM_Edit:
        judged = Action == REA_RightSize ? Time.e : Time.a;
        break;
    case ZPM_Move:
        judged = MouseTime;
        break;
    case ZPM_MoveTo:
        return 0;
    }
    // With a frame from the 1st up to the 11th, times after the 10th lead forward and times before
    // the 2nd lead back.
    if (judged > ShiftDays(frame.e, -1))
        return 1;
    if (judged < ShiftDays(frame.a, 1))
        return -1;
    return 0;
}
