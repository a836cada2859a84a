/*
 * Lays out the occupancy plan for paper and returns it as pages of lines, rectangles, polygons and
 * texts in millimetres. Layout works out the geometry in printer pixels from the sheet, the
 * margins and the font heights; Pages adds the time scale and then walks the rooms, opening a page
 * with title, scale, strips, legend and footer whenever the last one is full. TSeite turns pixel
 * positions into page items, so the drawing code itself reckons in pixels. RowsPerPage uses the
 * same Layout, so its count agrees with what Pages prints.
 */
#include "roomplan/plandruck.h"

#include "booking/buchung.h"
#include "foundation/settings/formatsettings.h"
#include "roomplan/bpdata.h"
#include "roomplan/plangeometry.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Whole pixels of the printer, halves to even as the printer's arithmetic rounds.
int RoundPx(double v)
{
    return int(std::nearbyint(v));
}

TFontSpec Font(const char *family, double size, bool bold = false)
{
    TFontSpec f;
    f.Family = QString::fromLatin1(family);
    f.Size = size;
    f.Bold = bold;
    return f;
}

QColor ColorOf(int winRgb)
{
    if (IsSystemColor(winRgb) || winRgb == clNone)
        return QColor(Qt::black);
    // The red part sits in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
    return QColor(winRgb & 0xFF, (winRgb >> 8) & 0xFF, (winRgb >> 16) & 0xFF);
}

QString DateText(const TDateTime &t)
{
    return t.date().toString(FormatSettings.ShortDateFormat);
}

// The fill of a reservation by its status: reserved (also no-show and offered) yellow, an
// option aqua, checked in lime, everything else silver.
QColor ReservationFill(const TBelegItem &r)
{
    switch (r.ResStatus) {
    case resNone:
    case resNoShow:
    case resOffer:
        // Only these three statuses look at the reservation type; an option that is checked in is
        // lime like any other.
        return r.ResTyp == rtOption ? QColor(0, 255, 255) : QColor(255, 255, 0);
    case resCheckedIn:
    case resMovedIn:
        return QColor(0, 255, 0);
    default:
        return QColor(192, 192, 192);
    }
}

// Items of one page, placed in printer pixels of the printable area.
class TSeite
{
public:
    // Keeps a reference to the page, not a copy, so it must not be used after the page list has
    // grown. At 254 dpi one pixel is 0.1 mm.
    TSeite(TReportPage &page, double dpi, const QPointF &origin)
        : FPage(page), FMmPerPx(25.4 / dpi), FOrigin(origin)
    {
    }

    double Mm(double px) const { return px * FMmPerPx; }
    QPointF Pt(double x, double y) const { return FOrigin + QPointF(Mm(x), Mm(y)); }

    void Line(int x0, int y0, int x1, int y1, double widthPx = 1,
              const QColor &color = QColor())
    {
        TPageItem i;
        i.Kind = TPageItem::piLine;
        i.Rect = QRectF(Pt(x0, y0), Pt(x1, y1));
        i.LineWidth = Mm(widthPx);
        i.Color = color;
        FPage.Items.append(i);
    }
    void Frame(int l, int t, int r, int b, double widthPx)
    {
        TPageItem i;
        i.Kind = TPageItem::piRect;
        i.Rect = QRectF(Pt(l, t), Pt(r, b));
        i.LineWidth = Mm(widthPx);
        FPage.Items.append(i);
    }
    void Fill(int l, int t, int r, int b, const QColor &color)
    {
        TPageItem i;
        i.Kind = TPageItem::piFilledRect;
        i.Rect = QRectF(Pt(l, t), Pt(r, b));
        i.Color = color;
        FPage.Items.append(i);
    }
    void Polygon(const QList<QPointF> &px, const QColor &fill, bool outline)
    {
        TPageItem i;
        i.Kind = TPageItem::piPolygon;
        for (const QPointF &p : px)
            i.Points << Pt(p.x(), p.y());
        i.Color = fill;
        // A width of 0 stands for a polygon without an outline.
        i.LineWidth = outline ? Mm(1) : 0;
        FPage.Items.append(i);
    }
    // A text on one line with its top left corner at (x, y), as wide as it needs.
    void Text(const QString &text, const TFontSpec &font, double x, double y,
              const QColor &color = QColor(), TAlign align = TAlign::Left, double widthPx = -1)
    {
        if (text.isEmpty())
            return;
        TPageItem i;
        i.Kind = TPageItem::piText;
        i.Text = text;
        i.Font = font;
        i.Align = align;
        i.Color = color;
        // A little room to spare, so that the line never wraps.
        const double need = PageRender::TextWidth(text, font) + 0.5;
        // The rectangle is never narrower than the text. A text wider than its box therefore
        // sticks out: in a box of 10 mm a text needing 14 mm starts 2 mm to the left when centred
        // and 4 mm when right aligned. Callers that must stay inside cut the text first.
        const double w = std::max(widthPx < 0 ? 0.0 : Mm(widthPx), need);
        double left = FOrigin.x() + Mm(x);
        if (align == TAlign::Right && widthPx >= 0)
            left += Mm(widthPx) - w;
        else if (align == TAlign::Center && widthPx >= 0)
            left += (Mm(widthPx) - w) / 2;
        i.Rect = QRectF(left, FOrigin.y() + Mm(y), w, PageRender::TextHeight(text, font, w));
        FPage.Items.append(i);
    }

private:
    TReportPage &FPage;
    double FMmPerPx;
    QPointF FOrigin;
};

// The text cut at the end where it is wider than widthMm. A longer start of a text is never
// narrower than a shorter one, so the longest start that fits is found by halving: a thousand
// rooms' bars measure a few starts each instead of one a character.
QString Cut(const QString &text, const TFontSpec &font, double widthMm)
{
    if (PageRender::TextWidth(text, font) <= widthMm)
        return text;
    // The start of length fits is taken to fit and that of length tooWide is known not to. With 8
    // characters of which 5 fit, mid goes 4, 6, 5 and the result is 5. When not even one character
    // fits, or the width is negative, the result is empty.
    qsizetype fits = 0, tooWide = text.size();
    while (tooWide - fits > 1) {
        const qsizetype mid = fits + (tooWide - fits) / 2;
        if (PageRender::TextWidth(text.left(mid), font) <= widthMm)
            fits = mid;
        else
            tooWide = mid;
    }
    return text.left(fits);
}

// The segments of a diagonal cross hatch with the given spacing inside a rectangle.
QList<QLineF> CrossHatch(const QRectF &r, double spacing)
{
    QList<QLineF> lines;
    if (r.width() <= 0 || r.height() <= 0 || spacing <= 0)
        return lines;
    const double w = r.width(), h = r.height();
    // Lines x - y = c (falling to the right) and x + y = c (rising), in the rectangle's own
    // coordinates, for every c on the spacing's grid.
    for (double c = -h + std::fmod(h, spacing); c < w; c += spacing) {
        // Clips the line to the rectangle: y = x - c must lie between 0 and h, so x runs from c to
        // c + h, and also within 0 to w. The first c is a multiple of the spacing: a height of 30
        // with spacing 8 starts at -24.
        const double x0 = std::max(0.0, c), x1 = std::min(w, c + h);
        if (x1 > x0)
            lines << QLineF(r.left() + x0, r.top() + x0 - c, r.left() + x1, r.top() + x1 - c);
    }
    for (double c = spacing; c < w + h; c += spacing) {
        // Here y = c - x, so x runs from c - h to c. Segments that only touch a corner have no
        // length and are left out.
        const double x0 = std::max(0.0, c - h), x1 = std::min(w, c);
        if (x1 > x0)
            lines << QLineF(r.left() + x0, r.top() + c - x0, r.left() + x1, r.top() + c - x1);
    }
    return lines;
}

} // namespace

TBPDruckProp TBPDruckProp::Standard()
{
    return TBPDruckProp();
}

void TBPDruckProp::MindestensSiebenTage()
{
    // The last day is printed too, so six days after the first make seven. A period from the 1st
    // to the 3rd becomes the 1st to the 7th; an end before the start is raised the same way.
    if (bis.days() - von.days() < 7)
        bis = von.addDays(6);
}

// The page's geometry in printer pixels of the printable area.
struct TPlanDruck::TLayout
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // the page inside the margins
    int FrameTop = 0, FrameBottom = 0; // the frame around strips, rows and legend
    int WL = 0, WT = 0, WR = 0, WB = 0; // inside the frame
    int ColRight = 0; // the name column's right edge
    int H = 0, XWidth = 0; // the body font's "X"
    int ScaleBottom = 0, StripBottom = 0; // the scale and the season and event strip
    int RowsTop = 0, RowsBottom = 0, RowHeight = 0, Rows = 0;
    int LegendTop = 0, LegendHeight = 0;
    // Left empty by Layout and filled by Pages, which alone has the holidays.
    TSkalaLayout Skala; // on the rows' width right of the name column
};

TPlanDruck::TPlanDruck(const TBPDruckProp &p, const TPlanDruckBlatt &blatt,
                       const TPlanDruckKopf &kopf, const TPlanDruckArt &art)
    : P(p), Blatt(blatt), Kopf(kopf), Art(art)
{
}

TZf TPlanDruck::Frame() const
{
    // The end is exclusive, at midnight after the last printed day. Printing the 1st to the 7th
    // gives the 1st up to the 8th, seven days.
    return {P.von.dateOnly(), P.bis.dateOnly().addDays(1)};
}

QString TPlanDruck::NoRowText()
{
    return QStringLiteral("Bei diesen Rändern bleibt auf der Seite kein Platz für die Zimmer. "
                          "Bitte verkleinern Sie die Ränder.");
}

int TPlanDruck::RowsPerPage() const
{
    return std::max(0, Layout().Rows);
}

TPlanDruck::TLayout TPlanDruck::Layout() const
{
    TLayout l;
    const double dpi = Blatt.Dpi;
    const auto mm = [dpi](double v) { return RoundPx(v / 25.4 * dpi); };
    const auto px = [dpi](double mmValue) { return RoundPx(mmValue / 25.4 * dpi); };
    const int offX = px(Blatt.Druckbereich.left()), offY = px(Blatt.Druckbereich.top());
    const int printW = px(Blatt.Druckbereich.width()), printH = px(Blatt.Druckbereich.height());
    const int paperW = px(Blatt.Papier.width()), paperH = px(Blatt.Papier.height());
    // Margins count from the paper's edge but drawing starts at the printable area, so its offset
    // is taken off. With 5 mm unprintable, a margin of 10 mm puts Left at 5 mm; a margin smaller
    // than the offset ends at 0.
    l.Left = mm(P.links) - offX;
    if (l.Left < 1)
        l.Left = 0;
    l.Top = mm(P.oben) - offY;
    if (l.Top < 1)
        l.Top = 0;
    // Reckoned from the paper's far edge and capped at the printable size, so a small margin
    // cannot lead beyond what the printer reaches.
    l.Right = std::min(printW, paperW - mm(P.rechts) - offX);
    l.Bottom = std::min(printH, paperH - mm(P.unten) - offY);
    const auto textH = [&](const QString &t, const TFontSpec &f) {
        return px(PageRender::TextHeight(t, f, 1000));
    };
    l.FrameTop = l.Top + mm(15);
    // Leaves the footer line and a gap of 1 mm below the frame. pageFrame places the footer with
    // the same font and sample text, so the two must change together.
    l.FrameBottom = l.Bottom - (mm(1) + textH(QStringLiteral("fg"), Font("Arial", 9)));
    l.WL = l.Left + 2;
    l.WT = l.FrameTop + 2;
    l.WR = l.Right - 2;
    l.WB = l.FrameBottom - 2;
    const TFontSpec body = Font("Arial", 7);
    l.H = textH(QStringLiteral("X"), body);
    l.XWidth = px(PageRender::TextWidth(QStringLiteral("X"), body));
    l.ColRight = l.WL + mm(35);
    // Every text line gets one and a half times the font height: four lines for the scale, two for
    // the strip. With H 10 the scale is 60 pixels high, the strip 30 and a room row 15.
    l.ScaleBottom = l.WT + int(4 * l.H * 1.5);
    l.StripBottom = l.ScaleBottom + int(2 * l.H * 1.5);
    l.RowsTop = l.StripBottom + 1;
    l.LegendHeight = int(l.H * 1.5);
    l.LegendTop = l.WB - l.LegendHeight;
    l.RowsBottom = l.WB - l.LegendHeight - 1;
    l.RowHeight = std::max(1, int(l.H * 1.5));
    // Only whole rows count. Margins that leave no width beside the name column or no height
    // between strip and legend give 0, which makes Pages return nothing.
    l.Rows = l.WR > l.ColRight && l.RowsBottom > l.RowsTop
        ? int((l.RowsBottom - l.RowsTop) / double(l.RowHeight))
        : 0;
    return l;
}

TPageList TPlanDruck::Pages(const TBPData &data, const std::function<bool(int)> &progress) const
{
    // An empty list means that no row fits or that progress stopped the run; a plan without rooms
    // still gives one page.
    const TLayout base = Layout();
    if (base.Rows < 1)
        return {};
    TLayout l = base;
    const double dpi = Blatt.Dpi;
    const auto px = [dpi](double mmValue) { return RoundPx(mmValue / 25.4 * dpi); };
    const TZf frame = Frame();
    const double frameDays = frame.Days();
    const TFontSpec scaleFont = Font("Tahoma", 7);
    const TFontSpec body = Font("Arial", 7);
    // The labels are measured in the font they are later drawn in, and the positions count from
    // the name column's right edge, which is why drawing adds ColRight.
    l.Skala = ZeitSkalaLayout(
        frame, l.WR - l.ColRight,
        [&](const QString &t) { return px(PageRender::TextWidth(t, scaleFont)); },
        [&data](const QDate &d) { return data.IsFeiertag(d); }, Kopf.Jetzt.date());
    const int textH = px(PageRender::TextHeight(QStringLiteral("X"), body, 1000));
    const auto middle = [&](int top, int bottom, int h) { return top + (bottom - top - h) / 2; };

    // The day scale (scale mode: months, weeks, days and their lines) or only its day lines.
    const auto scale = [&](TSeite &s, int top, int bottom, bool scaleMode) {
        const int x0 = l.ColRight;
        if (scaleMode) {
            // The height is split into quarters: top band, second band, then the two lines of the
            // day columns. With 60 pixels their texts start near 0, 15, 30 and 45.
            const int q = (bottom - top) / 4;
            // A label is cut to its box, as the window clips it: a month that only ends at the
            // frame's start shows nothing.
            const auto label = [&](const TSkalaLabel &lab, int boxTop, int boxBottom) {
                s.Line(x0 + lab.X0, boxTop + 3, x0 + lab.X0, boxBottom - 3);
                // Three pixels stay free on each side. A label without room loses its text but
                // keeps its separating line.
                const int room = lab.X1 - lab.X0 - 6;
                const QString text = room > 0 ? Cut(lab.Text, scaleFont, s.Mm(room)) : QString();
                s.Text(text, scaleFont, x0 + lab.X0 + 3, boxTop + 3, QColor(), TAlign::Center,
                       room);
            };
            for (const TSkalaLabel &lab : l.Skala.TopBand)
                label(lab, top, top + q);
            for (const TSkalaLabel &lab : l.Skala.SecondBand)
                label(lab, top + q, top + 3 * q);
            for (const TSkalaColumn &c : l.Skala.Columns) {
                if (c.Labelled) {
                    const QColor color = c.Red ? QColor(255, 0, 0) : QColor();
                    s.Text(c.Top, scaleFont, x0 + c.X0 + 1, top + 2 * q + 1, color,
                           TAlign::Center, std::max(0, c.X1 - c.X0 - 2));
                    s.Text(c.Bottom, scaleFont, x0 + c.X0 + 1, top + 3 * q + 1, color,
                           TAlign::Center, std::max(0, c.X1 - c.X0 - 2));
                }
                if (c.Line)
                    s.Line(x0 + c.X0, top + 2 * q, x0 + c.X0, bottom);
            }
            for (int y : {top + q, top + 2 * q, bottom})
                s.Line(x0, y, l.WR, y);
            return;
        }
        for (const TSkalaColumn &c : l.Skala.Columns) {
            if (!c.Line)
                continue;
            QColor color;
            if (c.BodyLine == 1)
                color = QColor(0, 0, 255);
            else if (c.BodyLine == 2)
                color = QColor(255, 0, 0);
            // Starts one pixel higher, on the bottom line of the row above, so that the day lines
            // run through the rows without gaps.
            s.Line(x0 + c.X0, top - 1, x0 + c.X0, bottom, 1, color);
        }
    };

    // A bar's rectangle on a row: from midday to midday for reservations (shift), cut to the
    // row's width, the right edge one pixel in.
    const double perDay = (l.WR - l.ColRight) / frameDays;
    // Stays run from midday to midday, so a departure and an arrival on the same day share the
    // day's column. With 40 pixels a day, a stay from the 3rd to the 5th in a frame starting on
    // the 1st reaches from 100 to 180 before the right edge is drawn in.
    const int halfDay = Art.NoHalfDay ? 0 : RoundPx(perDay / 2);
    const auto barRect = [&](const TZf &t, int top, int bottom, int shift, int minLeft) {
        TPixRect r;
        if (t.a.isZero() || t.e.isZero())
            return r;
        r.Left = l.ColRight + RoundPx(DaysBetween(frame.a, t.a) * perDay) + shift;
        r.Right = l.ColRight + RoundPx(DaysBetween(frame.a, t.e) * perDay) + shift;
        // A bar whose ends round to the same pixel is widened so that one pixel remains after the
        // inset below. This comes before the clipping, so that a bar clipped down to nothing is
        // not widened again.
        if (r.Left == r.Right)
            r.Right += 2;
        r.Left = std::max(r.Left, minLeft);
        r.Right = std::min(r.Right, l.WR) - 1;
        r.Top = top;
        r.Bottom = bottom;
        return r;
    };
    const auto outline = [](const std::array<QPoint, 8> &pts) {
        QList<QPointF> out;
        for (const QPoint &p : pts)
            out << QPointF(p);
        return out;
    };

    // Draws what every page repeats: heading, footer, frame, scale, both strips and the legend.
    // Only the page number differs from page to page.
    const auto pageFrame = [&](TSeite &s, int pageNo) {
        const TFontSpec title = Font("Arial", 16, true);
        const TFontSpec period = Font("Arial", 11);
        const TFontSpec company = Font("Arial", 12, true);
        const TFontSpec foot = Font("Arial", 9);
        s.Text(QStringLiteral("Belegungsplan"), title, l.Left, l.Top);
        // The period stands below the title, lowered by the height of a line in the title's font.
        s.Text(QStringLiteral("vom %1 bis %2").arg(DateText(P.von), DateText(P.bis)), period,
               l.Left, l.Top + px(PageRender::TextHeight(QStringLiteral("X"), title, 1000)));
        s.Text(Kopf.Firma, company, l.Left, l.Top, QColor(), TAlign::Right, l.Right - l.Left);
        s.Text(Kopf.Ort, company, l.Left,
               l.Top + px(PageRender::TextHeight(QStringLiteral("X"), company, 1000)), QColor(),
               TAlign::Right, l.Right - l.Left);
        const int footTop = l.Bottom - px(PageRender::TextHeight(QStringLiteral("fg"), foot, 1000));
        s.Text(Kopf.Produkt, foot, l.Left, footTop);
        s.Text(Kopf.Jetzt.toString(FormatSettings.ShortDateFormat + QLatin1Char(' ')
                                   + FormatSettings.ShortTimeFormat)
                   + QString::fromUtf8(" • Seite %1").arg(pageNo),
               foot, l.Left, footTop, QColor(), TAlign::Right, l.Right - l.Left);
        s.Frame(l.Left, l.FrameTop, l.Right, l.FrameBottom, 2);

        // The scale, then the season and event strip.
        scale(s, l.WT, l.ScaleBottom, true);
        s.Line(l.WL, l.WT, l.WR, l.WT);
        // The upper half of the strip holds the seasons, the lower half the events.
        const int stripTop = l.ScaleBottom, half = stripTop + (l.StripBottom - stripTop) / 2;
        s.Text(QStringLiteral("Saisonzeiten"), body, l.WL + l.XWidth,
               middle(stripTop, half, textH));
        s.Text(QStringLiteral("Veranstaltungen"), body, l.WL + l.XWidth,
               middle(half, l.StripBottom, textH));
        scale(s, stripTop, l.StripBottom, false);
        for (const auto &bar : data.SaisonRow.tl) {
            // Both comparisons are strict: a bar that ends just as the frame starts, or starts
            // just as it ends, is not drawn.
            if (!(bar->Time.a < frame.e && bar->Time.e > frame.a))
                continue;
            const TPixRect r = barRect(bar->Time, stripTop + 2, half - 2, 0, l.ColRight + 2);
            const double w = PageRender::TextWidth(bar->tiTextm, body);
            // The width check also guards the division below, since a season without a text
            // measures nothing.
            if (r.IsEmpty() || w <= 0)
                continue;
            // The season's name is repeated as often as it fits whole: 50 mm with a name of 12 mm
            // gives four. A name wider than its bar gives none, and Text skips the empty result.
            const int n = int(s.Mm(r.Width()) / w);
            s.Text(bar->tiTextm.repeated(std::max(0, n)), body, r.Left,
                   middle(r.Top, r.Bottom, textH), QColor(128, 128, 128));
        }
        for (const auto &bar : data.VeranstRow.tl) {
            if (!(bar->Time.a < frame.e && bar->Time.e > frame.a))
                continue;
            const TPixRect r = barRect(bar->Time, half + px(0.5), l.StripBottom - px(0.5), 0,
                                       l.ColRight + 1);
            if (r.IsEmpty())
                continue;
            s.Fill(r.Left, r.Top, r.Right, r.Bottom, ColorOf(bar->GColor));
            // One pixel stays free on each side of the event's name, matching the box it is
            // centred in.
            const double room = s.Mm(r.Width() - 2);
            const QString text = Cut(bar->tiTextm, body, room);
            s.Text(text, body, r.Left + 1, middle(r.Top + 2, r.Bottom - 2, textH),
                   ColorOf(bar->RColor), TAlign::Center, r.Width() - 2);
        }
        s.Line(l.WL, l.StripBottom, l.WR, l.StripBottom);
        s.Line(l.WL, stripTop, l.WR, stripTop);

        // The legend.
        s.Line(l.WL, l.LegendTop, l.WR, l.LegendTop);
        const int e = l.LegendHeight;
        const int legendText = middle(l.LegendTop, l.WB, textH);
        const QString legende = QStringLiteral("Legende");
        s.Text(legende, body, l.WL + l.XWidth, legendText);
        // x walks along the legend: each entry takes 7 mm for its sample, 2 mm of gap, its text
        // and 5 mm to the next.
        int x = l.WL + l.XWidth + px(PageRender::TextWidth(legende, body)) + px(10);
        const struct
        {
            const char *Text;
            QColor Color;
        } items[] = {{"Reserviert", QColor(255, 255, 0)},
                     {"Checked-In", QColor(0, 255, 0)},
                     {"Checked-Out", QColor(192, 192, 192)}};
        for (const auto &item : items) {
            // The sample fills the middle half of the legend's height, leaving a quarter free
            // above and below.
            const int top = l.LegendTop + e / 4, bottom = l.WB - e / 4;
            const int c = e / 8; // the corners' rounding
            s.Polygon({QPointF(x + c, top), QPointF(x + px(7) - c, top),
                       QPointF(x + px(7), top + c), QPointF(x + px(7), bottom - c),
                       QPointF(x + px(7) - c, bottom), QPointF(x + c, bottom),
                       QPointF(x, bottom - c), QPointF(x, top + c)},
                      item.Color, true);
            const QString text = QString::fromLatin1(item.Text);
            s.Text(text, body, x + px(7) + px(2), legendText);
            x += px(7) + px(2) + px(PageRender::TextWidth(text, body)) + px(5);
        }
    };

    // Draws one room: name column, day lines, closures, reservations and last the line below.
    // Later items are added on top of earlier ones, so the bars must follow the day lines.
    const auto roomRow = [&](TSeite &s, const TObjektRow &row, int top) {
        const int h = l.RowHeight;
        // The row includes its bottom line, so the next row starts on the pixel right below it.
        const int bottom = top + h - 1;
        QString label = Art.ShowKurzBez ? row.ObjKBez.trimmed() : QString();
        // A room without a short name falls back to its number, so no row stays unnamed.
        if (label.isEmpty())
            label = QString::number(row.ObjNr);
        if (Art.ShowKurzBez && Art.ShowKategorie)
            label += QStringLiteral(" (") + row.ObjTyp + QLatin1Char(')');
        const int textTop = middle(top, bottom, textH);
        s.Text(Cut(label, body, s.Mm(px(35) - l.XWidth)), body, l.WL + l.XWidth, textTop);
        // Beside plain numbers the category gets a column of its own, nine letter widths in, so
        // that it lines up from row to row. With short names it follows the name in brackets
        // instead.
        if (Art.ShowKategorie && !Art.ShowKurzBez)
            s.Text(row.ObjTyp, body, l.WL + 9 * l.XWidth, textTop);
        // The cleaning status: a dot 1 mm across, red for a room to clean.
        const QPointF dot(l.WL + px(35) - l.XWidth / 2.0, top + (bottom - top) / 2.0);
        const double radius = px(0.5);
        QList<QPointF> circle;
        // Sixteen corners, one every 22.5 degrees, pass for a circle at this size.
        for (int i = 0; i < 16; ++i)
            circle << dot + QPointF(radius * std::cos(i * M_PI / 8), radius * std::sin(i * M_PI / 8));
        s.Polygon(circle, row.Status != 0 ? QColor(255, 0, 0) : QColor(0, 128, 0), true);
        scale(s, top, bottom, false);

        for (const auto &bar : row.OutOfOrder) {
            // The record is checked here because its reason is read further down; a bar without
            // one is skipped.
            if (!(bar->Time.a < frame.e && bar->Time.e > frame.a) || !bar->OutOfOrder)
                continue;
            // Closures get no half-day shift: they cover whole days from midnight to midnight.
            const TPixRect r = barRect(bar->Time, top, bottom, 0, l.ColRight);
            if (r.IsEmpty())
                continue;
            s.Polygon(outline(BarOutline(r, h, bar->Time.a < frame.a, bar->Time.e >= frame.e,
                                         false, false)),
                      QColor(), true);
            for (const QLineF &line : CrossHatch(QRectF(r.Left, r.Top, r.Width(), r.Height()), 8))
                s.Line(RoundPx(line.x1()), RoundPx(line.y1()), RoundPx(line.x2()),
                       RoundPx(line.y2()), 1, QColor(128, 128, 128));
            // A third of the row's height stays free at each end of the bar, keeping the text off
            // its shaped ends.
            const int room = r.Width() - 2 * (h / 3);
            if (room > 0) {
                const QString text = bar->OutOfOrder->Grund;
                // A reason that is too long is cut and set from the left; one that fits is
                // centred.
                const bool wide = s.Mm(room) < PageRender::TextWidth(text, body);
                s.Text(wide ? Cut(text, body, s.Mm(room)) : text, body, r.Left + h / 3, textTop,
                       QColor(), wide ? TAlign::Left : TAlign::Center, room);
            }
        }
        for (const auto &bar : row.tl) {
            if (!(bar->Time.a < frame.e && bar->Time.e > frame.a) || !bar->Beleg)
                continue;
            const TBelegItem &res = *bar->Beleg;
            const TPixRect r = barRect(bar->Time, top, bottom, halfDay, l.ColRight);
            if (r.IsEmpty())
                continue;
            // Gives the room of a linked reservation as text. Number 0 or a reservation not in the
            // data gives an empty text, which also tells the outline below that the bar has no
            // link on that side.
            const auto roomOf = [&data](int resNr) {
                const TBelegItem *other = resNr ? data.GetBelegItemByResNr(resNr) : nullptr;
                return other ? QString::number(other->ResObjNr) : QString();
            };
            const QString front = roomOf(res.ResNrVon), back = roomOf(res.ResNrZu);
            // An end exactly on the frame's end already counts as running on, because the half-day
            // shift pushes that bar's right edge past the row.
            s.Polygon(outline(BarOutline(r, h, bar->Time.a < frame.a, bar->Time.e >= frame.e,
                                         !front.isEmpty(), !back.isEmpty())),
                      ReservationFill(res), true);
            if (res.ResStatus == resNoShow) {
                // A no-show keeps its fill and gets a magenta band over the lowest fifth. With a
                // row height of 21 the band is 4 pixels high and drawn in by 3 at each side.
                const int band = int((r.Bottom - r.Top) / 5.0);
                s.Fill(r.Left + h / 7, r.Bottom - band, r.Right - h / 7, r.Bottom,
                       QColor(255, 0, 255));
            }
            QColor color;
            // Any other form of address keeps the default text colour, as does every guest while
            // the switch is off.
            if (Art.AnredeFarben) {
                if (res.GastAnrede.compare(QStringLiteral("Schwester"), Qt::CaseInsensitive) == 0)
                    color = QColor(128, 0, 128);
                else if (res.GastAnrede.compare(QStringLiteral("Bruder"), Qt::CaseInsensitive) == 0)
                    color = QColor(0, 128, 0);
            }
            const int room = r.Width() - 2 * (h / 3);
            if (room <= 0)
                continue;
            const QString mid = BarMiddleText(res, Art.KundeFirst);
            const int x = r.Left + h / 3;
            // When even the middle text does not fit, it is cut and the linked rooms' numbers are
            // left out.
            if (s.Mm(room) < PageRender::TextWidth(mid, body)) {
                s.Text(Cut(mid, body, s.Mm(room)), body, x, textTop, color);
                continue;
            }
            QStringList whole;
            for (const QString &part : {front, mid, back})
                if (!part.isEmpty())
                    whole << part;
            // The linked rooms are shown only when all the texts would fit side by side with
            // blanks between them. The room before goes to the lower left and the room after to
            // the upper right, with the middle text centred between.
            if (s.Mm(room) >= PageRender::TextWidth(whole.join(QLatin1Char(' ')), body)) {
                s.Text(front, body, x, bottom - textH, color);
                s.Text(back, body, x, top, color, TAlign::Right, room);
            }
            s.Text(mid, body, x, textTop, color, TAlign::Center, room);
        }
        s.Line(l.WL, bottom, l.WR, bottom);
    };

    TPageList pages;
    const QPointF origin = Blatt.Druckbereich.topLeft();
    const int total = int(data.ObjRows.size());
    int onPage = l.Rows; // the first room starts a page
    // The page is appended before it is drawn, because TSeite writes straight into the list's
    // element and the page number is the list's new size.
    const auto newPage = [&] {
        TReportPage page;
        page.Width = Blatt.Papier.width();
        page.Height = Blatt.Papier.height();
        pages.append(page);
        TSeite s(pages.last(), dpi, origin);
        pageFrame(s, int(pages.size()));
        onPage = 0;
    };
    for (int i = 0; i < total; ++i) {
        if (onPage >= l.Rows)
            newPage();
        // Made anew for each room: appending a page may move the earlier ones in memory, and a
        // TSeite kept from before would then point to the old place.
        TSeite s(pages.last(), dpi, origin);
        roomRow(s, *data.ObjRows[size_t(i)], l.RowsTop + onPage * l.RowHeight);
        ++onPage;
        // Reports the percentage after each room, cut to whole numbers: the third of eight gives
        // 37. When progress answers false, the pages finished so far are dropped as well.
        if (progress && !progress(total ? (i + 1) * 100 / total : 100))
            return {};
    }
    // Without rooms the loop never opens a page, so one is made here with heading, scale, strips
    // and legend but no rows.
    if (pages.isEmpty())
        newPage();
    return pages;
}
