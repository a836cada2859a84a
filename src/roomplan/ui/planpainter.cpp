/*
 * Paints the areas of the plan: the heading strip, the season and event strip, the room rows and
 * the overbooking lines. An area function fills its background, lets PaintZeitSkala draw the grid
 * right of the label column, and then lays any bars over it, placed by a TPlanGeometry with the
 * same left and right edges. The caches of font numbers and text widths are static and unguarded,
 * so painting must stay on one thread. Painting also writes to the data: booking bars get visible
 * and R, room rows get r.
 */
#include "roomplan/ui/planpainter.h"

#include "booking/buchung.h"
#include "roomplan/ui/plancolors.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

const QColor Grey(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor Red(255, 0, 0);
const QColor IndiColor2(225, 205, 108);

// Looked up on each call and not kept as a constant like the greys, because the palette can change
// while the application runs and is not ready when this file's constants are initialised.
QColor InfoBackground()
{
    return PlanColor(clInfoBk);
}

// Halves go to the even neighbour under the default rounding mode: 22.5 gives 22 and 23.5 gives
// 24.
int RoundEven(double x)
{
    return int(std::nearbyint(x));
}

QPolygon Outline(const std::array<QPoint, 8> &points)
{
    QPolygon poly;
    for (const QPoint &pt : points)
        poly << pt;
    return poly;
}

// A text at its baseline, centred between two x positions.
void CentredAt(QPainter &p, int x0, int x1, int baseline, const QString &text)
{
    const int tw = p.fontMetrics().horizontalAdvance(text);
    p.drawText(x0 + (x1 - x0) / 2 - tw / 2, baseline, text);
}

void PaintBandLabels(QPainter &p, const QList<TSkalaLabel> &labels, int L, int y0, int y1, int F)
{
    for (const TSkalaLabel &l : labels) {
        const QRect section(L + l.X0, y0, l.X1 - l.X0, y1 - y0);
        p.save();
        // A name wider than its section starts left of it, since CentredAt does not limit the
        // width; the clip keeps it out of the neighbouring sections.
        p.setClipRect(section);
        p.fillRect(section, InfoBackground());
        p.setPen(Qt::black);
        // The baseline centres a line of height F: in a band 15 high with F 9 it lies (15 - 9) / 2
        // + 9 = 12 pixels below y0.
        CentredAt(p, L + l.X0, L + l.X1, y0 + ((y1 - y0) - F) / 2 + F, l.Text);
        p.restore();
        // Drawn after the restore and after the fill, which would otherwise cover this dividing
        // line.
        p.fillRect(QRect(L + l.X0, y0, 1, y1 - y0), Grey);
    }
}

void PaintDayScale(QPainter &p, const QRect &r, const TSkalaLayout &lay, bool scaleMode,
                   const TBPConfSet &display)
{
    const int H = display.ScaleSets.Zeitskala.RowHeight;
    const int F = display.ScaleSets.Zeitskala.FontSize;
    const int L = r.x(), T = r.y(), B = r.y() + r.height();
    if (scaleMode) {
        // The heading is stacked up from the bottom edge. With H 15 and B 60 the top band takes
        // rows 1 to 15, its rule 16, the second band 17 to 31, its rule 32, and the day cells 33
        // to 59.
        PaintBandLabels(p, lay.TopBand, L, B - 4 * H + 1, B - 3 * H + 1, F);
        PaintBandLabels(p, lay.SecondBand, L, B - 3 * H + 2, B - 2 * H + 2, F);
        const TCellGaps gaps = CellBandGaps(H, F);
        for (const TSkalaColumn &c : lay.Columns) {
            if (c.Line)
                p.fillRect(QRect(L + c.X0, B - 2 * H + 3, 1, 2 * H - 3), Grey);
            if (!c.Labelled)
                continue;
            const int top1 = B - 2 * H + 3 + gaps.Upper - 1;
            const int top2 = top1 + F + 1 + gaps.Middle - 1;
            p.setPen(c.Red ? Red : QColor(Qt::black));
            p.drawText(QRect(L + c.X0, top1, c.X1 - c.X0, F + 1), Qt::AlignCenter | Qt::TextDontClip,
                       c.Top);
            p.drawText(QRect(L + c.X0, top2, c.X1 - c.X0, F + 1), Qt::AlignCenter | Qt::TextDontClip,
                       c.Bottom);
            p.setPen(Qt::black);
        }
        p.fillRect(QRect(L, B - 3 * H + 1, r.width(), 1), Grey);
        p.fillRect(QRect(L, B - 2 * H + 2, r.width(), 1), Grey);
        return;
    }
    const TBPConfColorSets &areas = display.ColorSets;
    for (const TSkalaColumn &c : lay.Columns) {
        if (!c.Line)
            continue;
        const QRect col(L + c.X0, T, c.X1 - c.X0, B - T);
        // Later fills lie over earlier ones.
        if (c.Sunday)
            p.fillRect(col, PlanPatternBrush(0, PlanColor(areas.Wochenende.BColor)));
        if (c.Saturday)
            p.fillRect(col, PlanPatternBrush(1, PlanColor(areas.Wochenende.BColor)));
        // The white pixels of a pattern are opaque too, so a holiday on a Sunday shows the holiday
        // pattern alone, and today's pattern replaces both.
        if (c.Holiday)
            p.fillRect(col, PlanPatternBrush(1, PlanColor(areas.Feiertage.BColor)));
        if (c.Today)
            p.fillRect(col, PlanPatternBrush(0, PlanColor(areas.Heute.BColor)));
        p.fillRect(QRect(L + c.X0, T, 1, B - T), c.BodyLine == 0 ? Grey : Silver);
    }
}

void PaintHourScale(QPainter &p, const QRect &r, const TSkalaLayout &lay, bool scaleMode,
                    const TBPConfSet &display)
{
    const int H = display.ScaleSets.Zeitskala.RowHeight;
    const int F = display.ScaleSets.Zeitskala.FontSize;
    const int L = r.x(), T = r.y(), B = r.y() + r.height();
    const int k = (H - 3) / 4;
    // Measured in the font that PaintZeitSkala has set, so that font must be in place before this
    // call.
    const int z = p.fontMetrics().horizontalAdvance(QStringLiteral("00")) + 2;
    if (scaleMode) {
        PaintBandLabels(p, lay.TopBand, L, B - 4 * H + 1, B - 3 * H + 1, F);
        PaintBandLabels(p, lay.SecondBand, L, B - 3 * H + 2, B - 2 * H + 2, F);
    }
    for (const TSkalaColumn &c : lay.Columns) {
        if (!c.Line)
            continue;
        const int x = L + c.X0;
        const QColor tick = scaleMode ? Grey : Silver;
        p.fillRect(QRect(x, 2 * H + 3, 1, k), tick);
        if (scaleMode)
            p.fillRect(QRect(x, B - k, 1, k), tick);
        else
            p.fillRect(QRect(x, T, 1, B - T), tick);
        if (scaleMode && c.Labelled) {
            // The box is an odd number of pixels wide so that the hour line runs through its
            // middle: z 12 gives 13 pixels from x - 6 to x + 6. One free row separates it from the
            // tick above and the tick below.
            const QRect box(x - z / 2, 2 * H + 3 + k + 1, z / 2 * 2 + 1, (B - k - 1) - (2 * H + 3 + k + 1));
            p.fillRect(box, InfoBackground());
            p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, c.Top);
        }
    }
    if (scaleMode) {
        p.fillRect(QRect(L, B - 3 * H + 1, r.width(), 1), Grey);
        p.fillRect(QRect(L, B - 2 * H + 2, r.width(), 1), Grey);
    }
}

// The painter's number for its font on its device: what a bar's measured widths hold to.
int FontNumber(const QPainter &p)
{
    // Never freed: a font must not outlive the application's font cache.
    static auto *fonts = new QList<std::pair<QFont, int>>;
    const QFont &font = p.font();
    // The same font can measure differently on a device of another resolution, so the resolution
    // is part of the key.
    const int dpi = p.device() ? p.device()->logicalDpiX() : 0;
    for (qsizetype i = 0; i < fonts->size(); ++i)
        if ((*fonts)[i].second == dpi && (*fonts)[i].first == font)
            return int(i) + 1;
    fonts->append({font, dpi});
    // Numbers start at 1 and keep their meaning because entries are never removed; 0 is left to
    // stand for no font yet.
    return int(fonts->size());
}

// The text of a bar inside its rectangle, as far as it fits. The widths are measured once per
// text and font: a scroll step repaints every bar it shows.
void PaintBarTexts(QPainter &p, const TZeitItem &bar, const QRect &text, bool withEnds)
{
    // The measures live on the bar and hold for one font and one middle text; a change of either
    // starts them afresh.
    TZeitItem::TTextMeasure &m = bar.Measured;
    const int font = FontNumber(p);
    if (m.Font != font || m.Middle != bar.tiTextm) {
        m.Font = font;
        m.Middle = bar.tiTextm;
        m.MiddleWidth = p.fontMetrics().horizontalAdvance(bar.tiTextm);
        // A negative width marks the full text as unmeasured, so it is measured only when a caller
        // wants the end texts.
        m.WholeWidth = -1;
    }
    // Too long even alone: the text is set left and clipped, so its beginning stays readable and
    // the end texts are dropped.
    if (m.MiddleWidth > text.width()) {
        p.save();
        p.setClipRect(text);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, bar.tiTextm);
        p.restore();
        return;
    }
    const bool ends = !bar.tiTextf.isEmpty() || !bar.tiTextb.isEmpty();
    if (withEnds && ends
        && (m.WholeWidth < 0 || m.Front != bar.tiTextf || m.Back != bar.tiTextb)) {
        m.Front = bar.tiTextf;
        m.Back = bar.tiTextb;
        m.WholeWidth = p.fontMetrics().horizontalAdvance(bar.tiText());
    }
    if (withEnds && ends && m.WholeWidth <= text.width()) {
        // The end texts use their own small font; the bar's font must come back before the middle
        // text, whose width was measured with it.
        const QFont before = p.font();
        p.setFont(PlanFont(QStringLiteral("Tahoma"), 7));
        p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, bar.tiTextf);
        p.drawText(text, Qt::AlignRight | Qt::AlignTop, bar.tiTextb);
        p.setFont(before);
    }
    p.drawText(text, Qt::AlignCenter, bar.tiTextm);
}

// The billed mark: a small tick.
void PaintBilledMark(QPainter &p, int x, int y)
{
    p.save();
    p.setPen(QPen(QColor(0, 100, 0), 2));
    p.drawLine(x, y + 4, x + 3, y + 7);
    p.drawLine(x + 3, y + 7, x + 8, y);
    p.restore();
}

void PaintOutOfOrder(QPainter &p, const TPlanGeometry &g, const TZeitItem &bar, int top,
                     int bottom, int k, const QColor &hatch, const TZf &zf)
{
    const TPixRect r = g.PaintRect(bar, top, bottom, false);
    if (r.IsEmpty())
        return;
    p.save();
    p.setPen(PlanColor(bar.RColor));
    // Between the lines of a pattern brush the ground stays as it is, so the row's shading shows
    // through the hatching.
    p.setBrush(QBrush(hatch, Qt::DiagCrossPattern));
    p.drawPolygon(Outline(BarOutline(bar, r, k, zf)));
    // The text keeps k / 3 clear at either end: with k 20 and a bar 60 wide that is 6 pixels each,
    // leaving 48. A bar of 12 pixels or less gets no text.
    const QRect text(r.Left + k / 3, r.Top, r.Width() - 2 * (k / 3), r.Height());
    if (text.width() > 0) {
        p.setPen(PlanColor(bar.RColor));
        TZeitItem plain;
        plain.tiTextm = bar.tiTextm;
        PaintBarTexts(p, plain, text, false);
    }
    p.restore();
}

// Small pictures of the room label: cleaning status and non-smoking.
void PaintStatusIcon(QPainter &p, int x, int y, int status)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Status 0 is green; any other value is brown.
    p.setBrush(status == 0 ? QColor(40, 160, 60) : QColor(170, 110, 40));
    p.drawEllipse(QRect(x + 3, y + 3, 9, 9));
    p.restore();
}

void PaintNoSmokeIcon(QPainter &p, int x, int y)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 0, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(x + 1, y + 2, 10, 10));
    p.drawLine(x + 3, y + 10, x + 10, y + 3);
    p.restore();
}

} // namespace

// L and R are the pixel edges of the time range. The area functions pass the same edges to
// PaintZeitSkala, which keeps bars and grid lines in step.
TPlanGeometry TPlanView::Geometry(int L, int R) const
{
    TPlanGeometry g;
    g.Zf = Zf;
    g.L = L;
    g.R = R;
    g.NoHalfDay = NoHalfDay;
    g.ExactTimes = ExactTimes;
    return g;
}

QFont PlanFont(const QString &name, int size)
{
    QFont f(name.isEmpty() ? QStringLiteral("Tahoma") : name);
    // The size counts as points at 96 dots per inch and is set in pixels, so the device's
    // resolution does not alter it: 7 points become 9.33, thus 9 pixels. The lower limit of 1 is
    // there because Qt rejects a pixel size of 0.
    f.setPixelSize(std::max(1, RoundEven(size * 96.0 / 72.0)));
    return f;
}

// Draws either the heading with its labels (scaleMode) or the grid and day shading of an area. An
// empty width or time range draws nothing. The caller's font and pen are restored at the end,
// which PaintBelegArea relies on when it calls this between rows.
void PaintZeitSkala(QPainter &p, const QRect &r, const TZf &zf, bool scaleMode,
                    const TBPConfSet &display, const std::function<bool(const QDate &)> &isHoliday,
                    const QDate &today)
{
    if (r.width() <= 0 || zf.e <= zf.a)
        return;
    p.save();
    const TBPConfScaleSet &set = display.ScaleSets.Zeitskala;
    p.setFont(PlanFont(set.Fontname, set.FontSize));
    p.setPen(Qt::black);
    // The layout measures the same few labels (month names, "00") for every area and paint.
    static QHash<QString, int> widths;
    // The cached widths belong to this one font number; since FontNumber starts at 1, the first
    // call always finds a change. The font must be set on the painter before the comparison.
    static int widthsFont = 0;
    if (const int font = FontNumber(p); font != widthsFont) {
        widths.clear();
        widthsFont = font;
    }
    const QFontMetrics fm = p.fontMetrics();
    const auto width = [&fm](const QString &s) {
        const auto known = widths.constFind(s);
        if (known != widths.constEnd())
            return *known;
        const int w = fm.horizontalAdvance(s);
        widths.insert(s, w);
        return w;
    };
    const TSkalaLayout lay = ZeitSkalaLayout(zf, r.width(), width, isHoliday, today);
    if (lay.Hours)
        PaintHourScale(p, r, lay, scaleMode, display);
    else
        PaintDayScale(p, r, lay, scaleMode, display);
    p.restore();
}

void PaintSkalaStrip(QPainter &p, const QRect &client, const TPlanView &v)
{
    p.fillRect(client, InfoBackground());
    PaintZeitSkala(p, QRect(PlanLabelWidth, 0, client.width() - PlanLabelWidth, client.height()),
                   v.Zf, true, v.Display, [&v](const QDate &d) { return v.IsHoliday(d); },
                   v.Today);
    // Drawn last so that neither the background nor the scale covers the top line.
    p.fillRect(QRect(0, 0, client.width(), 1), Grey);
}

void PaintSaisonStrip(QPainter &p, const QRect &client, const TPlanView &v)
{
    const int width = client.width();
    p.fillRect(client, InfoBackground());
    PaintZeitSkala(p, QRect(PlanLabelWidth, 0, width - PlanLabelWidth, client.height()), v.Zf,
                   false, v.Display, [&v](const QDate &d) { return v.IsHoliday(d); }, v.Today);
    const TBPConfScaleSet &saison = v.Display.ScaleSets.Saisonskala;
    const TBPConfScaleSet &veranst = v.Display.ScaleSets.Veranstaltungskala;
    // One free row parts the two lines: with a season row height of 16, seasons take 2 to 18 and
    // events begin at 19.
    const int sTop = 2, sBottom = sTop + saison.RowHeight;
    const int eTop = sBottom + 1, eBottom = eTop + veranst.RowHeight;
    p.save();
    p.setFont(PlanFont(saison.Fontname, saison.FontSize));
    p.setPen(Qt::black);
    p.drawText(QRect(PlanLabelIndent, sTop, PlanLabelWidth, saison.RowHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Saisonzeiten"));
    p.drawText(QRect(PlanLabelIndent, eTop, PlanLabelWidth, veranst.RowHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Veranstaltungen"));

    const TPlanGeometry g = v.Geometry(PlanLabelWidth, width);
    const int h = g.HalfDayOffset();
    if (v.Bpd) {
        for (const auto &bar : v.Bpd->SaisonRow.tl) {
            // Both comparisons are strict, so a season that merely touches an end of the shown
            // range is left out.
            if (!(bar->Time.a < v.Zf.e && bar->Time.e > v.Zf.a))
                continue;
            TPixRect r = g.ClipBarRect(g.CalcBarRect(*bar, sTop, sBottom, true));
            // Noted before the edges move: a bar that reaches the right edge of the area gives up
            // just one pixel, while one that ends inside is shortened by twice the half-day
            // offset. With h 5, a bar from 300 to 360 is drawn from 301 to 350.
            const bool atRight = r.Right >= g.R;
            r.Left = std::max(r.Left, PlanLabelWidth) + 1;
            r.Right -= atRight ? 1 : 2 * h;
            if (r.Right <= r.Left)
                continue;
            p.setPen(PlanColor(bar->RColor));
            p.setBrush(PlanColor(bar->GColor));
            // The pen adds one pixel to the right and below the given size, hence the - 1.
            p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
            const int tw = p.fontMetrics().horizontalAdvance(bar->tiTextm);
            if (tw > 0) {
                // The name is repeated as often as it fits: 100 pixels and a name of 30 give 98 /
                // 30 = 3 times. A bar narrower than its name stays without text.
                const int n = (r.Width() - 2) / tw;
                p.setPen(PlanColor(bar->TColor));
                const int y = r.Top + 1 + (saison.RowHeight - saison.FontSize - 6) / 2;
                p.drawText(QRect(r.Left + 1, y, r.Width() - 2, r.Height() - 2),
                           Qt::AlignLeft | Qt::AlignTop, bar->tiTextm.repeated(std::max(0, n)));
            }
        }
        p.setFont(PlanFont(veranst.Fontname, veranst.FontSize));
        for (const auto &bar : v.Bpd->VeranstRow.tl) {
            if (!(bar->Time.a < v.Zf.e && bar->Time.e > v.Zf.a))
                continue;
            TPixRect r = g.ClipBarRect(g.CalcBarRect(*bar, eTop, eBottom, true));
            const bool atRight = r.Right >= g.R;
            // Unlike seasons, events move left by the half-day offset at both ends: with h 5, a
            // bar from 300 to 360 runs from 296 to 355. The label column still limits the left
            // edge.
            r.Left = std::max(PlanLabelWidth, r.Left - h) + 1;
            r.Right -= atRight ? 1 : h;
            if (r.Right <= r.Left)
                continue;
            p.setPen(PlanColor(bar->RColor));
            p.setBrush(PlanColor(bar->GColor));
            p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
            p.setPen(PlanColor(bar->TColor));
            const QRect text(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2);
            // A name that does not fit is set left, so that the clip cuts its end and not its
            // beginning.
            const bool fits = p.fontMetrics().horizontalAdvance(bar->tiTextm) <= text.width();
            p.save();
            p.setClipRect(text);
            p.drawText(text, (fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
                       bar->tiTextm);
            p.restore();
        }
    }
    p.restore();
    p.fillRect(QRect(0, 0, width, 1), Grey);
    p.fillRect(QRect(0, client.height() - 1, width, 1), Grey);
}

void PaintBar(QPainter &p, const TPlanGeometry &g, TZeitItem &bar, int top, int bottom,
              const TPlanView &v)
{
    if (!bar.visible)
        return;
    const TPixRect r = g.PaintRect(bar, top, bottom, true);
    // Stored even when empty, so no earlier rectangle lingers for a bar that has moved out of
    // view. A bar with visible false returns before this, so its R must not be relied on.
    bar.R = r;
    if (r.IsEmpty())
        return;
    const int k = v.RowHeight();
    const TBelegItem *res = bar.Beleg;
    const bool selected = res && res->ResNr == v.SelResNr;
    // The test for a positive number keeps bars without a booking number from matching when no
    // booking is selected.
    const bool sameBooking = res && v.SelBuchNr > 0 && res->BuchNr == v.SelBuchNr;
    QPen pen(selected ? QColor(Qt::black) : PlanColor(bar.RColor));
    pen.setStyle(selected || sameBooking ? Qt::DotLine : Qt::SolidLine);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen);
    p.setBrush(PlanColor(bar.GColor));
    const QPolygon outline = Outline(BarOutline(bar, r, k, v.Zf));
    p.drawPolygon(outline);

    // Marks: a band of the polygon in the mark's colour.
    const auto band = [&](const QRect &clip, const QColor &color) {
        // Redrawing the whole outline under a clip makes the band follow slanted ends, which a
        // plain rectangle would overrun.
        p.save();
        p.setClipRect(clip);
        p.setBrush(color);
        p.drawPolygon(outline);
        p.restore();
    };
    if (res) {
        const TBPConfObjects &o = v.Display.Objects;
        // Four rows up to and including r.Bottom: with Bottom 40 these are 37 to 40. The extra
        // column takes in the outline at r.Right.
        const QRect bottomBand(r.Left, r.Bottom - 3, r.Width() + 1, 4);
        if (res->ResStatus == resNoShow || res->ResStatus == resOffer)
            band(bottomBand, PlanColor(o.NoShow.BColor));
        // This uses the same band as the status above and is drawn later, so the flag's colour
        // wins where both apply.
        if (res->ResFlag == rfIndi1)
            band(bottomBand, Qt::black);
        else if (res->ResFlag == rfIndi2)
            band(bottomBand, IndiColor2);
        // A colour of 0 counts as unset, as does the standard colour of reservations; neither gets
        // a band.
        if (res->BuchColor != 0 && res->BuchColor != o.reserviert.BColor)
            band(QRect(r.Left, r.Top, r.Width() + 1, 4), PlanColor(res->BuchColor));
        if (res->ResColor != 0 && res->ResColor != res->BuchColor
            && res->ResColor != o.reserviert.BColor) {
            // The reservation's own colour takes the right half of the top band, leaving the
            // booking's colour visible on the left. With Left 100 and width 45 the half begins at
            // 122 and runs through 145, 24 pixels.
            const int half = r.Left + RoundEven(r.Width() / 2.0);
            band(QRect(half, r.Top, r.Right - half + 1, 4), PlanColor(res->ResColor));
        }
    }

    const QRect text(r.Left + k / 3, r.Top, r.Width() - 2 * (k / 3), r.Height());
    if (text.width() > 0) {
        p.setPen(selected ? PlanColor(bar.TColor) : PlanColor(bar.RColor));
        p.setBrush(Qt::NoBrush);
        PaintBarTexts(p, bar, text, true);
        // The tick is 8 pixels across and starts 12 before the end of the text area: for text from
        // 100 to 150 it begins at 138. It is drawn after the text and may lie over it.
        if (v.AbgerechetStatus && res && res->Abgerechnet)
            PaintBilledMark(p, text.right() + 1 - 12, r.Top + 4);
    }
    p.restore();
}

void PaintBelegArea(QPainter &p, const QRect &client, const TPlanView &v,
                    const QList<TObjektRow *> &shown, int firstShown)
{
    const int width = client.width();
    const int rowH = v.RowHeight();
    p.fillRect(client, Qt::white);
    const auto holiday = [&v](const QDate &d) { return v.IsHoliday(d); };
    PaintZeitSkala(p, QRect(PlanLabelWidth, 0, width - PlanLabelWidth, client.height()), v.Zf,
                   false, v.Display, holiday, v.Today);
    const TBPConfScaleSet &font = v.Display.ScaleSets.Buchung;
    p.setFont(PlanFont(font.Fontname, font.FontSize));
    const TPlanGeometry g = v.Geometry(PlanLabelWidth, width);
    int y = 0;
    // A negative firstShown starts at the first row. Without the test of rowH a height of 0 would
    // never move y on, and every remaining row would be painted in the same place.
    for (int i = std::max(0, firstShown); i < shown.size() && y < client.height() && rowH > 0;
         ++i, y += rowH) {
        TObjektRow &row = *shown[i];
        p.fillRect(QRect(0, y, PlanLabelWidth, rowH), Qt::white);
        p.setPen(Qt::black);
        p.drawText(QRect(PlanLabelIndent, y, PlanLabelWidth - PlanLabelIndent, rowH),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextSingleLine,
                   RoomRowLabel(row, v.Display));
        PaintStatusIcon(p, PlanLabelWidth - 16, y, row.Status);
        if (row.NoSmoke)
            PaintNoSmokeIcon(p, PlanLabelWidth - 28, y);
        p.fillRect(QRect(0, y + rowH, width, 1), Silver);
        // Set only for rows painted in this pass; rows scrolled out of view keep the rectangle of
        // an earlier one.
        row.r = {PlanLabelWidth, y, width, y + rowH};
        QColor hatch = Silver;
        if (row.BGColor != clNone) {
            // Leaves the separating lines free: for a row at y 40 with height 20 it covers 41 to
            // 59, between the lines at 40 and 60.
            const QRect shade(PlanLabelWidth, y + 1, width - PlanLabelWidth, rowH - 1);
            p.fillRect(shade, PlanPatternBrush(0, PlanColor(row.BGColor)));
            // The shading has just covered the grid painted for the whole area, so this row needs
            // it again on top.
            PaintZeitSkala(p, shade, v.Zf, false, v.Display, holiday, v.Today);
            hatch = PlanColor(row.BGColor).darker(150);
        }
        // Out-of-order blocks come before the bookings, so a booking at the same time lies over
        // the hatching.
        for (auto &ooo : row.OutOfOrder) {
            ooo->visible = ooo->Time.a < v.Zf.e && ooo->Time.e > v.Zf.a;
            if (ooo->visible)
                PaintOutOfOrder(p, g, *ooo, y, y + rowH, rowH, hatch, v.Zf);
        }
        for (auto &bar : row.tl) {
            // A booking that ends exactly at the start of the range still counts as visible here,
            // unlike the blocks above; PaintBar drops it if its rectangle turns out empty.
            bar->visible = bar->Time.a < v.Zf.e && bar->Time.e >= v.Zf.a;
            PaintBar(p, g, *bar, y, y + rowH, v);
        }
    }
    p.fillRect(QRect(0, client.height() - 1, width, 1), Grey);
}

void PaintWarteArea(QPainter &p, const QRect &client, const TPlanView &v, int firstLine)
{
    const int width = client.width();
    const int lineH = v.WarteHeight();
    p.fillRect(client, Qt::white);
    PaintZeitSkala(p, QRect(PlanLabelWidth, 0, width - PlanLabelWidth, client.height()), v.Zf,
                   false, v.Display, [&v](const QDate &d) { return v.IsHoliday(d); }, v.Today);
    // Without data or a usable line height only the background and the grid are shown.
    if (!v.Bpd || lineH <= 0)
        return;
    const TBPConfScaleSet &font = v.Display.ScaleSets.Ueberbuchung;
    p.setFont(PlanFont(font.Fontname, font.FontSize));
    const TPlanGeometry g = v.Geometry(PlanLabelWidth, width);
    for (const auto &w : v.Bpd->WarteRows) {
        if (!w->visible)
            continue;
        int f = w->row >= firstLine ? w->row : -1;
        for (auto &bar : w->tl) {
            // Only the line decides here, not the time; a bar outside the time range is left to
            // PaintBar's test for an empty rectangle.
            bar->visible = bar->row >= firstLine && bar->row >= 0;
            if (!bar->visible)
                continue;
            const int y = (bar->row - firstLine) * lineH;
            // Skips this bar alone, since a later one in the list may lie on a higher line. Its
            // visible stays true although it is not painted, and it cannot supply the label's
            // line.
            if (y >= client.height())
                continue;
            PaintBar(p, g, *bar, y, y + lineH, v);
            if (f == -1)
                f = bar->row;
        }
        if (f == -1)
            continue;
        const int y = (f - firstLine) * lineH;
        if (y >= client.height())
            continue;
        if (f == 0)
            p.fillRect(QRect(0, 0, width, 1), Grey);
        p.fillRect(QRect(0, y, PlanLabelWidth, lineH), Qt::white);
        p.setPen(Qt::black);
        p.drawText(QRect(PlanLabelIndent, y, PlanLabelWidth - PlanLabelIndent, lineH),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("Überbuchungen ") + w->ObjTyp);
        p.fillRect(QRect(0, y + lineH, width, 1), Silver);
    }
}

void PaintMouseMark(QPainter &p, const QRect &r, const QColor &color)
{
    QColor c = color;
    // Replaces any transparency the colour brought along, so the plan under the mark stays visible
    // to the same degree for every colour.
    c.setAlpha(MouseMarkOpacity);
    p.fillRect(r, c);
}
