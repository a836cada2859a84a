#pragma once

// Time on the plans: the frame, the bar and the row of bars, and the layout of the time scale
// (months, weeks, weekdays and day numbers, or dates and hours). The windows paint what these
// functions compute; nothing here needs a widget or a font, text widths come from the caller.

#include "foundation/core/datetime.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct TBelegItem;
struct TOutOfOrderItem;

// A colour as stored: red | green << 8 | blue << 16, or a system colour (high byte set).
constexpr int WinRGB(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}
// The tooltip background as the settings store it.
constexpr int clInfoBk = -16777192;
// No colour (a room row without shading).
constexpr int clNone = 0x1FFFFFFF;
inline bool IsSystemColor(int color)
{
    return (color & 0xFF000000) != 0 && color != clNone;
}

// A time frame from a to e. From day D to day D + N (both at midnight) it covers N day columns.
struct TZf
{
    TDateTime a, e;

    double Days() const { return (e.msecs() - a.msecs()) / double(TDateTime::MSecsPerDay); }
    friend bool operator==(const TZf &, const TZf &) = default;
};

// Days from one moment to another, with the time of day as fraction.
inline double DaysBetween(const TDateTime &from, const TDateTime &to)
{
    return (to.msecs() - from.msecs()) / double(TDateTime::MSecsPerDay);
}

// A rectangle whose right and bottom edges lie outside it, as the plan's arithmetic counts:
// a bar from x = 50 to x = 90 covers the pixels 50 to 89.
struct TPixRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(const QPoint &p) const
    {
        return p.x() >= Left && p.x() < Right && p.y() >= Top && p.y() < Bottom;
    }
    friend bool operator==(const TPixRect &, const TPixRect &) = default;
};

// End of a bar that has no following bar in its row.
inline const TDateTime NoSuccessor = TDateTime::fromDays(2147483647.0);

// One bar on a plan row: a reservation, an out-of-order period, a season or an event.
struct TZeitItem
{
    TZf Time;
    TDateTime Pred; // end of the bar before it in its row, 0 for none
    TDateTime Succ = NoSuccessor; // start of the bar after it in its row
    int RColor = 0; // frame
    int GColor = WinRGB(255, 255, 255); // fill
    int TColor = 0; // text
    int symbol = -1;
    // What the bar shows; at most one is set. Owned by the plan data's caches.
    TBelegItem *Beleg = nullptr;
    TOutOfOrderItem *OutOfOrder = nullptr;
    QString tiTextf, tiTextb, tiTextm; // front, back and middle text
    TPixRect R; // where it was painted last
    int row = -1; // its waiting line, -1 for none
    bool visible = false;

    // The painter's last measure of the texts, so that a repaint shapes no text only to learn
    // its width: the font measured in (the painter's number for it, 0 none), the texts as
    // measured and their widths (WholeWidth -1: not measured).
    struct TTextMeasure
    {
        int Font = 0;
        QString Front, Middle, Back;
        int MiddleWidth = 0, WholeWidth = -1;
    };
    mutable TTextMeasure Measured;

    // Front text, blank, middle text, blank, back text; blanks only beside non-empty parts.
    QString tiText() const;
};

using TZeitItems = std::vector<std::unique_ptr<TZeitItem>>;

// A row of bars that owns them.
struct TZeitRow
{
    TZeitItems tl;
    void ClearRow() { tl.clear(); }
};

// Width of a text in the font the caller paints with.
using TTextWidth = std::function<int(const QString &)>;

// German month and weekday names, whatever language the workstation speaks.
QString LongMonthName(int month);
QString ShortMonthName(int month);
QString ShortDayName(int dayOfWeek); // 1 Monday .. 7 Sunday
// A month tab's caption: short month name, blank, four-digit year ("Jan 2027").
QString MonthTabText(const QDate &day);

// How a month is labelled, from the width of a 31-day month (or of one day on the hour scale):
// 1 "März 26", 2 "Mär 26", 3 "3/26", 4 "3".
int MonthLabelForm(double monthWidth, const TTextWidth &textWidth);
QString MonthLabel(int form, const QDate &day);
// "%d. Woche" in form 1, "%d. W." otherwise, with the ISO 8601 week of the day.
QString WeekLabel(int form, const QDate &day);
// Every how many days a day is labelled: 1, 2, 15, 30, or 0 for none. z is the width of
// "00" plus 2, w the width of a day column.
int DayLabelStep(int z, double w);
// Every how many hours an hour is labelled: 1, 2, 6, 12, or 0 for none.
int HourLabelStep(int z, double v);

// The cell band's free height split into the gap above the first text line and the gap between
// the two lines (band height 2H - 3, two lines of font size F).
struct TCellGaps
{
    int Upper = 0, Middle = 0;
};
TCellGaps CellBandGaps(int rowHeight, int fontSize);

// A label between two boundaries of the top or second band; x relative to the area's left edge.
// The boundary line is drawn at X0.
struct TSkalaLabel
{
    int X0 = 0, X1 = 0;
    QString Text;
    friend bool operator==(const TSkalaLabel &, const TSkalaLabel &) = default;
};

// One day column (or hour column) of the scale and of the body below it.
struct TSkalaColumn
{
    int X0 = 0, X1 = 0; // relative to the area's left edge
    bool Labelled = false; // carries texts in the scale
    bool Line = false; // has its vertical line (scale and body)
    QString Top, Bottom; // weekday name and day number; hour number on the hour scale in Top
    bool Red = false; // Sunday or holiday
    bool Saturday = false, Sunday = false, Holiday = false, Today = false;
    // Colour of the body's day line: 0 grey (first column), 1 today or tomorrow, 2 Sunday or
    // Monday, 3 any other day; the three last are silver.
    int BodyLine = 3;
};

// What the scale painter draws for a frame in an area of a given width.
struct TSkalaLayout
{
    bool Hours = false; // frames of up to two days are an hour scale
    int Form = 1; // month label form
    int Step = 1; // label step (days or hours)
    double ColumnWidth = 0; // w (days) or v (hours)
    bool DateLabels = true; // hour scale: dates are written in the second band
    QList<TSkalaLabel> TopBand; // months (day scale) or weeks (hour scale)
    QList<TSkalaLabel> SecondBand; // weeks (day scale) or dates (hour scale)
    QList<TSkalaColumn> Columns; // the columns inside the area, cut at its right edge
};

// Lays out the scale of frame zf on an area width pixels wide. isHoliday answers for a date;
// today is the workstation's date.
TSkalaLayout ZeitSkalaLayout(const TZf &zf, int width, const TTextWidth &textWidth,
                             const std::function<bool(const QDate &)> &isHoliday,
                             const QDate &today);
