/*
 * Cuts hint texts into lines and shares out a page's spare pixels by plain arithmetic, without
 * touching a widget.
 */
#include "frontdesk/buchungsinfo.h"

#include <QStringList>

#include <algorithm>

namespace {

// n equal parts of the pixels; those left over go to the first parts.
void Teile(int pixels, int *parts, int n)
{
    // The parts add up to the pixels again: 17 over 6 gives 3, 3, 3, 3, 3, 2.
    for (int i = 0; i < n; ++i)
        parts[i] = pixels / n + (i < pixels % n ? 1 : 0);
}

} // namespace

QString WrapHintText(const QString &text)
{
    constexpr qsizetype kWidth = 50;
    QStringList lines;
    qsizetype start = 0;
    while (text.size() - start > kWidth) {
        // Starts at the line's 50th character. With a blank at index 52 the line has 52 characters
        // and the next starts at 53; without one the rest stays whole.
        const qsizetype blank = text.indexOf(u' ', start + kWidth - 1);
        if (blank < 0)
            break;
        lines << text.mid(start, blank - start);
        start = blank + 1;
    }
    lines << text.mid(start);
    return lines.join(QStringLiteral("\n\r"));
}

TInfoSeiteTeilung InfoSeiteTeilung(int extraBreite, int extraHoehe, bool gruppenFelder)
{
    TInfoSeiteTeilung t;
    const int breite = std::max(0, extraBreite);
    const int hoehe = std::max(0, extraHoehe);
    Teile(hoehe, t.Memo, 2);
    if (!gruppenFelder) {
        t.MemoBreite = breite;
        return t;
    }
    Teile(hoehe, t.Feld, 6);
    int halves[2];
    Teile(breite, halves, 2);
    t.MemoBreite = halves[0];
    t.FeldBreite = halves[1];
    return t;
}
