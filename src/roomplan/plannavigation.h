#pragma once

// How the room plan moves through time besides its period buttons: the month tabs, the period
// chosen with "?", and the remembered height of the waiting area. The window shows and clicks;
// these functions decide.

#include "roomplan/zeitskala.h"

#include <QDate>
#include <QList>
#include <QStringList>

#include <functional>

struct TBPConfTimeSet;

// The tabs of the month strip, each standing for the 15th of its month, and the selected one
// (-1 for none).
struct TMonthTabs
{
    QList<QDate> Days;
    int Selected = -1;

    // Where a tab click leads: nothing to do when the tab's month holds the anchor already.
    bool HoldsAnchor(int index, const TDateTime &anchor) const;
    // The first tab whose month holds the anchor, -1 for none.
    int TabOf(const TDateTime &anchor) const;

    // Empties the strip, puts monthsBefore months before today's month in front and appends
    // today's month and the following ones while the sum of the tab widths is at most
    // clientWidth: the tab that makes the sum exceed it stays.
    void Fill(const QDate &today, int monthsBefore, const std::function<int(const QDate &)> &width,
              int clientWidth);
    // Appends following months by the same rule; tabs are never removed here.
    void AddMore(const std::function<int(const QDate &)> &width, int clientWidth);

    // "<": the tab to select (whose month the plan then jumps to). The previous tab when the
    // frame starts on or before the selected month's first day, else the selected tab itself
    // (back to the start of its month). On the first tab a month is put in front and the last
    // one dropped. -1 when no tab is selected: nothing happens.
    int Back(const TDateTime &frameStart);
    // ">": the next tab; on the last tab a month is appended and the first one dropped.
    int Forward();
    // "<<" and ">>": every tab a year back or forward; the same index stays selected.
    void ShiftYears(int years);

    QStringList Captions() const;
};

// The 15th of the day's month.
QDate MonthTabDay(const QDate &day);

// The 31-day frame a month tab jumps to: from the first of its month.
TZf MonthFrame(const QDate &tabDay, const TBPConfTimeSet &days31);

// The period chosen with "?" (whole days, the end being its last day): a start not before the
// end makes it one day long. VarZf keeps the chosen days, the frame shows them.
struct TChosenPeriod
{
    TZf VarZf;
    TZf AktZf;
};
TChosenPeriod ChosenPeriod(const TDateTime &start, const TDateTime &end);

// The stored height of the waiting area, or current when it does not fit: a stored height is
// taken only when it is less than the main panel's height minus the scale's minus 50. A stored
// 0 counts as 1.
int RestoredWarteHeight(int stored, int mainHeight, int skalaHeight, int current);

// The short names of the room categories for the plan's category filter, in the order the
// database gives them; throws EDatabaseError.
QStringList PlanKategorien();
