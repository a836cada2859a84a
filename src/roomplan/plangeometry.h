#pragma once

// Where things lie on the room plan: time to pixels and back, the rectangle and outline of a
// bar, its look and label, the waiting lines, which rows fit, what lies under the mouse and the
// mouse marks. The window paints; these functions compute.

#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"

#include <QList>
#include <QPoint>

#include <array>

// Width of the room-name column left of the bars, and the indent of its texts.
constexpr int PlanLabelWidth = 120;
constexpr int PlanLabelIndent = 4;

// Time and pixels in a row whose bar area runs from L to R, for the visible frame.
struct TPlanGeometry
{
    TZf Zf;
    int L = 0, R = 0;
    bool NoHalfDay = false; // bars from the start of a day (client variant tuvq)
    bool ExactTimes = false; // bars at check-in and check-out times (client variant orvik)

    double PixelsPerDay() const;
    // Half a day column, 0 without the half-day offset.
    int HalfDayOffset() const;
    // The offset XToTime and TimeToX add: the half day, or 0 with exact times.
    int TimeOffset() const;
    TDateTime XToTime(int x) const;
    int TimeToX(const TDateTime &t) const;
    // The bar's rectangle between top and bottom (empty when a time is 0); at least 2 pixels
    // wide. withOffset: reservations (midday), not out-of-order blocks.
    TPixRect CalcBarRect(const TZeitItem &bar, int top, int bottom, bool withOffset) const;
    TPixRect ClipBarRect(TPixRect r) const;
    // The rectangle a reservation bar is painted in: with the offset (none with exact times),
    // clipped, the right edge 1 pixel in.
    TPixRect PaintRect(const TZeitItem &bar, int top, int bottom, bool reservation) const;
};

// The eight points of a bar's outline in its clipped rectangle: square ends where the bar runs
// past the frame, a notch before a front text, an arrow point before a back text, cut corners
// otherwise. k is the row height.
std::array<QPoint, 8> BarOutline(const TPixRect &clipped, int k, bool squareLeft, bool squareRight,
                                 bool hasFront, bool hasBack);
std::array<QPoint, 8> BarOutline(const TZeitItem &bar, const TPixRect &clipped, int k,
                                 const TZf &zf);

// The middle text of a reservation bar: "Meier/Schulz, Eva (2/1)".
QString BarMiddleText(const TBelegItem &r, bool KundeFirst);
// Colours and texts of a bar from the display settings; rqm colours the text by salutation.
void SetBarLook(TZeitItem &bar, const TBPData &bpd, const TBPConfSet &display, bool rqm = false);
// Gives the bars whose look is due (TBPData::TakeNewBars) their look: what a reload renews.
void RenewBarLooks(TBPData &bpd, const TBPConfSet &display, bool rqm = false);
// Every bar anew, after the display settings changed.
void SetAllBarLooks(TBPData &bpd, const TBPConfSet &display, bool rqm = false);
// The room row's label: short name or number, with the category.
QString RoomRowLabel(const TObjektRow &row, const TBPConfSet &display);

// Assigns waiting lines to the bars of the visible waiting rows that lie in the frame; returns
// the number of lines (a visible category without bars takes one).
int LayoutWarteRows(TBPData &bpd, const TZf &zf);

// Rows in display order that the category filter shows: the scroll range, the wheel and the
// hit tests count these, never hidden ones.
QList<TObjektRow *> ShownRoomRows(const TBPData &bpd);
int ShownWarteRowCount(const TBPData &bpd);

// A vertical scroll bar over count lines of lineHeight in a client height.
struct TPlanScroll
{
    int Max = 0; // position range 0..Max
    int LargeChange = 0;
    int Visible = 0; // whole lines that fit
};
TPlanScroll PlanScroll(int count, int clientHeight, int lineHeight);
// Lines painted from the first visible one: those that reach into the client height; rows
// below it are not painted.
int FittingLines(int clientHeight, int lineHeight);

// Hit tests over the shown rows from the scroll position on.
TObjektRow *RoomRowAt(const QList<TObjektRow *> &shown, int scrollPos, int rowHeight, int y);
TZeitItem *BarAt(const TObjektRow &row, const TPlanGeometry &g, const QPoint &p, int rowTop,
                 int rowHeight);
TZeitItem *OutOfOrderAt(const TObjektRow &row, const TPlanGeometry &g, const QPoint &p,
                        int rowTop, int rowHeight);
// The waiting bar under p: line = y div lineHeight + first visible line.
TZeitItem *WaitBarAt(const TBPData &bpd, const TPlanGeometry &g, const QPoint &p, int scrollPos,
                     int lineHeight);

// Mouse marks: the label cell of the row under y (empty below the last shown row; shownCount
// counts the shown rows from the first visible one), and the day column under x in the scale
// (empty left of the label column).
TPixRect RowMarkRect(int y, int lineHeight, int shownCount);
TPixRect ColumnMarkRect(int x, const TZf &zf, int scaleWidth, int zeitskalaRowHeight,
                        int scaleHeight);
// Opacity of a mouse mark, of 255.
constexpr int MouseMarkOpacity = 50;

// The frame a view period shows around a day, and the day a frame is positioned on.
TZf FrameAround(const TDateTime &day, const TBPConfTimeSet &set);
TDateTime FrameAnchor(const TZf &zf, const TBPConfTimeSet &set);
// The same anchor in another period.
TZf SwitchTimeSet(const TZf &zf, const TBPConfTimeSet &from, const TBPConfTimeSet &to);
// Days one step of the continuous scroll moves: a twelfth of the frame, at least 1.
int ScrollStepDays(const TZf &zf);
// The continuous scroll's interval.
constexpr int ScrollIntervalMs = 200;
