/*
 * Composes the texts shown for a bar or an out-of-order block and works out where the contact hint
 * window goes. Both text functions take their date and time formats from the global FormatSettings
 * and send remarks or the completion text through WrapHintText. BarHintText gathers lines in a
 * list, with THintArt deciding which optional ones appear. Nothing is kept between calls.
 */
#include "roomplan/planhint.h"

#include "foundation/settings/formatsettings.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString kSeparator = QString::fromUtf8("——————");

QString HintDateText(const TDateTime &t)
{
    return t.date().toString(FormatSettings.ShortDateFormat);
}

QString DateTimeText(const TDateTime &t)
{
    return HintDateText(t) + QLatin1Char(' ') + t.time().toString(FormatSettings.ShortTimeFormat);
}

void AddRemark(QStringList &lines, const QString &remark)
{
    if (remark.isEmpty())
        return;
    lines << kSeparator << WrapHintText(remark);
}

} // namespace

// Copies character by character and breaks late: only when a line has outgrown width is a newline
// inserted at the last break position. The break character stays at the end of its line and counts
// towards width, so with width 10 "aaaa bbbbb cc" becomes "aaaa " and "bbbbb cc". A word longer
// than width stays whole.
QString WrapHintText(const QString &text, int width)
{
    QString out;
    int lineStart = 0; // in out
    int lastBreak = -1; // in out: the position after the last break character of this line
    for (const QChar c : text) {
        if (c == u'\n') {
            out += c;
            lineStart = int(out.size());
            lastBreak = -1;
            continue;
        }
        out += c;
        if (int(out.size()) - lineStart > width && lastBreak > lineStart) {
            out.insert(lastBreak, u'\n');
            lineStart = lastBreak + 1;
            lastBreak = -1;
        }
        // Noted after the length check, so that a blank which itself overflows the line cannot
        // serve as that line's break. Taking the size here also counts a newline inserted just
        // above.
        if (c == u' ' || c == u'\t' || c == u'-')
            lastBreak = int(out.size());
    }
    return out;
}

QString BarHintText(const TBelegItem &r, const QString &room, THintArt art)
{
    const bool warte = art == THintArt::Warte;
    QStringList lines;
    if (!warte && !r.BuchText.isEmpty())
        lines << r.BuchText;
    lines << (r.KndName2.isEmpty() ? r.KndName1 : r.KndName1 + QStringLiteral(", ") + r.KndName2);
    for (const QString &gast : {r.GastName1, r.GastName2})
        if (!gast.isEmpty())
            lines << QString::fromUtf8("• ") + gast;
    if (!warte)
        lines << room + QStringLiteral(" (") + r.ResObjTyp + QLatin1Char(')');
    lines << QStringLiteral("vom ") + HintDateText(r.Resvon) + QStringLiteral(" bis ")
            + HintDateText(r.Resbis);
    lines << QStringLiteral("Pers. %1/%2/%3").arg(r.ResAnzErw).arg(r.ResAnzAK1).arg(r.ResAnzAK2);
    if (!warte && r.ResTyp == 1)
        lines << (r.ResOptBis.msecs() <= 0
                      ? QStringLiteral("Option nicht befristet")
                      : QStringLiteral("Option bis ") + HintDateText(r.ResOptBis));
    if (art == THintArt::Plan && !r.Portal.isEmpty())
        lines << kSeparator << r.Portal + QLatin1Char(' ') + r.PortalID;
    AddRemark(lines, r.BuchBemerkung);
    AddRemark(lines, r.KndBemerkung);
    return lines.join(u'\n');
}

QString OutOfOrderHintText(const TOutOfOrderItem &o)
{
    QString s = QString::fromUtf8("Zimmer nicht verfügbar\n") + DateTimeText(o.Von)
        + QStringLiteral(" - ") + DateTimeText(o.Bis);
    if (!o.Grund.isEmpty())
        s += QStringLiteral("\n\n") + o.Grund;
    s += QStringLiteral("\nErledigt: ") + (o.Erledigt ? QStringLiteral("Ja") : QStringLiteral("Nein"));
    if (!o.ErledigtText.isEmpty())
        s += QLatin1Char('\n') + kSeparator + QLatin1Char('\n') + WrapHintText(o.ErledigtText);
    return s;
}

QRect ContactHintBounds(const QPoint &cursor, const QRect &desktop)
{
    int left = cursor.x(), top = cursor.y() + 20;
    const int right = cursor.x() + 300;
    int bottom = cursor.y() + 170;
    if (top + 150 > desktop.height())
        top = desktop.height() - 150;
    if (left + 300 > desktop.width())
        left = desktop.width() - 300;
    left = std::max(left, desktop.left());
    bottom = std::max(bottom, desktop.top());
    // Built from a size because QRect's two-point constructor counts the bottom right pixel in and
    // would come out one larger each way.
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}
