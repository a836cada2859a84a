/*
 * Turns a time frame and a pixel width into the columns and band labels of the time scale, as
 * plain data for a painter. ZeitSkalaLayout chooses a day or an hour layout. Either one fixes the
 * column width, derives label form and step from it, and then walks the frame once, adding columns
 * and closing the labels of both bands on the way. The walk goes one pass beyond the last column,
 * only to close the labels still open. The functions before it supply German names, label texts
 * and the choice of what fits.
 */
#include "zeitskala.h"

#include <QLocale>

#include <cmath>

namespace {

const QLocale &German()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

// Qt writes German abbreviations with a full stop ("Mo.", "Jan."); the plan's narrow columns
// show them without.
QString WithoutStop(QString s)
{
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

constexpr qint64 MSecsPerHour = 3600000;

TDateTime Plus(const TDateTime &t, qint64 msecs)
{
    return TDateTime::fromMSecs(t.msecs() + msecs);
}

} // namespace

QString TZeitItem::tiText() const
{
    QString s = tiTextf;
    if (!s.isEmpty())
        s += QLatin1Char(' ');
    s += tiTextm;
    if (!tiTextb.isEmpty())
        s += QLatin1Char(' ') + tiTextb;
    return s;
}

QString LongMonthName(int month)
{
    return German().monthName(month, QLocale::LongFormat);
}

QString ShortMonthName(int month)
{
    return WithoutStop(German().monthName(month, QLocale::ShortFormat));
}

QString ShortDayName(int dayOfWeek)
{
    return WithoutStop(German().dayName(dayOfWeek, QLocale::ShortFormat));
}

QString MonthTabText(const QDate &day)
{
    return ShortMonthName(day.month()) + QLatin1Char(' ') + QString::number(day.year());
}

int MonthLabelForm(double monthWidth, const TTextWidth &textWidth)
{
    // Both are maxima: the widest long and the widest short month name. The three Z reserve room
    // for what MonthLabel appends, a blank and two year digits; form 3 is measured by five, as
    // long as "12/26". Form 4 is what remains and is not measured.
    int longest = 0, shortest = 0;
    for (int m = 1; m <= 12; ++m) {
        longest = std::max(longest, textWidth(LongMonthName(m) + QStringLiteral("ZZZ")));
        shortest = std::max(shortest, textWidth(ShortMonthName(m) + QStringLiteral("ZZZ")));
    }
    if (longest < monthWidth)
        return 1;
    if (shortest < monthWidth)
        return 2;
    if (textWidth(QStringLiteral("ZZZZZ")) < monthWidth)
        return 3;
    return 4;
}

QString MonthLabel(int form, const QDate &day)
{
    const QString yy = QStringLiteral("%1").arg(day.year() % 100, 2, 10, QLatin1Char('0'));
    switch (form) {
    case 1:
        return LongMonthName(day.month()) + QLatin1Char(' ') + yy;
    case 2:
        return ShortMonthName(day.month()) + QLatin1Char(' ') + yy;
    case 3:
        return QString::number(day.month()) + QLatin1Char('/') + yy;
    default:
        return QString::number(day.month());
    }
}

QString WeekLabel(int form, const QDate &day)
{
    const int week = day.weekNumber();
    return form == 1 ? QStringLiteral("%1. Woche").arg(week) : QStringLiteral("%1. W.").arg(week);
}

int DayLabelStep(int z, double w)
{
    // A label may spread over as many columns as its step. With z = 20, columns of 25 pixels label
    // each day, 12 pixels each second day (20 < 24), 2 pixels give step 15 (20 < 30), 1 pixel step
    // 30, and half a pixel no labels.
    if (z < w)
        return 1;
    if (z < 2 * w)
        return 2;
    if (z < 15 * w)
        return 15;
    if (z < 30 * w)
        return 30;
    return 0;
}

int HourLabelStep(int z, double v)
{
    if (z < v)
        return 1;
    if (z < 2 * v)
        return 2;
    if (z < 6 * v)
        return 6;
    if (z < 12 * v)
        return 12;
    return 0;
}

TCellGaps CellBandGaps(int rowHeight, int fontSize)
{
    // The free height is split in three, the last part staying below the second line. A remainder
    // of 1 goes to the middle gap, one of 2 to the two outer parts: row height 20 and font size 10
    // leave 17, so the gaps are 6 and 5, with 6 below.
    const int free = 2 * rowHeight - 3 - 2 * fontSize;
    // Floor and a non-negative remainder, so that a font too large for its row still splits.
    const int g = int(std::floor(free / 3.0));
    const int r = free - 3 * g;
    if (r == 1)
        return {g, g + 1};
    if (r == 2)
        return {g + 1, g};
    return {g, g};
}

namespace {

// A band whose labels close at each boundary and once more at the frame's end.
struct TBandWalk
{
    // The first label starts at the left edge, boundary or not. A frame that begins on a boundary
    // therefore closes a label from 0 to 0 in its first pass.
    int s = 0;
    int e = -1;

    // boundary: the cursor stands on a boundary of the band; last: the pass closes the frame.
    bool Step(bool last, bool boundary, int x)
    {
        if (last && e == -1)
            e = x;
        if (boundary) {
            if (s == -1)
                s = x;
            else
                e = x;
        }
        return s != -1 && e != -1;
    }
    void Close(QList<TSkalaLabel> &into, const QString &text)
    {
        into.append({s, e, text});
        s = e;
        e = -1;
    }
};

bool IsLabelledDay(int step, int i, const QDate &d)
{
    // Step 2 counts columns from the frame's start and takes the second, the fourth and so on; 15
    // and 30 go by the day of the month, so their labels keep their dates when the frame moves.
    switch (step) {
    case 1:
        return true;
    case 2:
        return i % 2 == 1;
    case 15:
        return d.day() == 1 || d.day() == 15;
    case 30:
        return d.day() == 1;
    default:
        return false;
    }
}

TSkalaLayout DayLayout(const TZf &zf, int width, const TTextWidth &textWidth,
                       const std::function<bool(const QDate &)> &isHoliday, const QDate &today)
{
    TSkalaLayout out;
    const int n = int(zf.Days());
    if (n <= 0 || width <= 0)
        return out;
    const double w = double(width) / n;
    out.ColumnWidth = w;
    out.Form = MonthLabelForm(31 * w, textWidth);
    const int z = textWidth(QStringLiteral("00")) + 2;
    out.Step = DayLabelStep(z, w);
    // Each edge is cut from the full product, so rounding does not add up and a column ends where
    // the next begins: 7 days on 100 pixels start at 0, 14, 28, 42, 57.
    auto x = [w](int i) { return int(i * w); };

    TBandWalk month, week;
    TDateTime cursor = zf.a;
    for (int i = 0; cursor <= zf.e; ++i, cursor = cursor.addDays(1)) {
        const QDate day = cursor.date();
        const bool last = cursor.addDays(1) > zf.e;
        if (month.Step(last, day.day() == 1, x(i))) {
            // A label closed at a boundary belongs to the day before it; one closed by the frame's
            // end within a month is named by the day itself.
            const QDate named = last && day.day() != 1 ? day : day.addDays(-1);
            month.Close(out.TopBand, MonthLabel(out.Form, named));
        }
        if (week.Step(last, day.dayOfWeek() == Qt::Monday, x(i))) {
            const QDate named = last && day.dayOfWeek() != Qt::Monday ? day : day.addDays(-1);
            week.Close(out.SecondBand, WeekLabel(out.Form, named));
        }
        if (i >= n)
            continue; // the pass at the end only closes the labels
        TSkalaColumn c;
        c.X0 = x(i);
        c.X1 = x(i + 1);
        c.Labelled = IsLabelledDay(out.Step, i, day);
        c.Line = c.Labelled || w > 4;
        c.Saturday = day.dayOfWeek() == Qt::Saturday;
        c.Sunday = day.dayOfWeek() == Qt::Sunday;
        c.Holiday = isHoliday && isHoliday(day);
        c.Today = day == today;
        c.Red = c.Sunday || c.Holiday;
        if (c.Labelled) {
            c.Top = ShortDayName(day.dayOfWeek());
            c.Bottom = QString::number(day.day());
        }
        // The order decides: the first column stays grey even if it is today. Today and tomorrow
        // together mark both edges of today's column, Sunday and Monday both edges of Sunday's.
        if (i == 0)
            c.BodyLine = 0;
        else if (day == today || day == today.addDays(1))
            c.BodyLine = 1;
        else if (c.Sunday || day.dayOfWeek() == Qt::Monday)
            c.BodyLine = 2;
        else
            c.BodyLine = 3;
        out.Columns.append(c);
    }
    return out;
}

TSkalaLayout HourLayout(const TZf &zf, int width, const TTextWidth &textWidth, const QDate &today)
{
    TSkalaLayout out;
    out.Hours = true;
    const int h = int(zf.Days() * 24);
    if (h <= 0 || width <= 0)
        return out;
    // An hour gets at least one pixel, and columns that do not fit are cut off: 48 hours on 30
    // pixels keep 30 columns, while the band labels still run to 48.
    const double v = width < h ? 1.0 : double(width) / h;
    out.ColumnWidth = v;
    out.Form = MonthLabelForm(24 * v, textWidth);
    out.DateLabels = 24 * v > textWidth(German().toString(today, QLocale::LongFormat)) + 2;
    const int z = textWidth(QStringLiteral("00")) + 2;
    out.Step = HourLabelStep(z, v);
    auto x = [v](int i) { return int(i * v); };

    TBandWalk week, date;
    TDateTime cursor = zf.a;
    for (int i = 0; cursor <= zf.e; ++i, cursor = Plus(cursor, MSecsPerHour)) {
        // The hour as it stands: where the clocks skip midnight in spring, no local moment.
        const QDate day = cursor.date();
        const QDate before = Plus(cursor, -MSecsPerHour).date();
        const bool last = Plus(cursor, MSecsPerHour) > zf.e;
        const bool midnight = cursor.time().hour() == 0;
        const bool monday = midnight && day.dayOfWeek() == Qt::Monday;
        if (week.Step(last, monday, x(i)))
            week.Close(out.TopBand, WeekLabel(out.Form, last && !monday ? day : before));
        if (date.Step(last, midnight, x(i))) {
            const QDate named = last && !midnight ? day : before;
            date.Close(out.SecondBand, out.DateLabels
                                           ? German().toString(named, QLocale::LongFormat)
                                           : QString());
        }
        if (i >= h || x(i) >= width)
            continue; // closing pass, or cut off at the right edge
        TSkalaColumn c;
        c.X0 = x(i);
        c.X1 = std::min(x(i + 1), width);
        // Step 0 means no labels and must not reach the modulo.
        c.Labelled = out.Step == 1 || (out.Step > 1 && i % out.Step == 0);
        c.Line = c.Labelled || v > 4;
        if (c.Labelled)
            c.Top = QString::number(cursor.time().hour());
        c.BodyLine = 3;
        out.Columns.append(c);
    }
    return out;
}

} // namespace

TSkalaLayout ZeitSkalaLayout(const TZf &zf, int width, const TTextWidth &textWidth,
                             const std::function<bool(const QDate &)> &isHoliday,
                             const QDate &today)
{
    // A frame of exactly two days is still an hour scale. That layout marks no holidays and uses
    // today only to measure a long date.
    if (zf.Days() > 2)
        return DayLayout(zf, width, textWidth, isHoliday, today);
    return HourLayout(zf, width, textWidth, today);
}
