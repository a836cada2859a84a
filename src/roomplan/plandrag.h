#pragma once

// Dragging on the room plan's bar area: which edit a press on the selected bar starts, when a
// drag starts, and the period the drag bar shows while the mouse moves. Times come from the
// row's geometry (XToTime); the window turns the result into a booking change on release.

#include "roomplan/zeitskala.h"

#include <QPoint>

#include <functional>

enum TZimmerPlanMode { ZPM_New, ZPM_Add, ZPM_Edit, ZPM_Move, ZPM_MoveTo };
enum TResEditAction { REA_None, REA_Move, REA_MoveTo, REA_LeftSize, REA_RightSize, REA_Reserve };

// What a drag would do with the mouse at p over the selected bar's rectangle.
TResEditAction EditActionAt(TZimmerPlanMode mode, const TPixRect &bar, const QPoint &p);

// The nearest day boundary (halves to even), and the day of a moment.
TDateTime RoundDay(const TDateTime &t);
TDateTime TruncDay(const TDateTime &t);

class TPlanDrag
{
public:
    TZimmerPlanMode Mode = ZPM_New;
    TResEditAction Action = REA_None;
    QPoint Press;
    bool ExactTimes = false;
    TZf BarTime; // the selected bar's period (every mode but the new ones)

    bool Started = false;
    TZf Time; // the drag bar's period
    TDateTime StartDragTime;
    TDateTime MouseTime; // the time under the mouse at the last move

    // A move with the left button down. xToTime gives the time at x on the row the mode
    // follows: the press row in the new modes and for sizing, the row under the mouse for
    // the moves. hasRow: such a row exists. True when the drag bar changed or started.
    bool Move(const QPoint &p, bool hasRow, const std::function<TDateTime(int x)> &xToTime);

    // Whether the drag leads the days on: 1 forward while the time it is judged by (the end of a
    // new period, the edge being sized, the time under the mouse of a move) lies after the
    // frame's last day begins, -1 backward while it lies before the frame's second day, else 0.
    // A room move keeps its period and never scrolls.
    int ScrollDirection(const TZf &frame) const;

    // On release: whether the drag changed the bar's period (or, in the moves, whether the
    // target room differs, which the caller knows).
    bool HasPeriod() const { return Time.e > Time.a; }
    bool PeriodChanged() const { return Time.a != BarTime.a || Time.e != BarTime.e; }
};
