/*
 * Cuts a text at a separator and strips control characters from a text.
 */
#include "foundation/core/textroutines.h"

#include <algorithm>

void SplitAtSeparator(const QString &Text, const QString &Sep, QString &Left, QString &Right)
{
    // indexOf finds an empty text at 0, which would move the whole text to Right; -1 keeps it in
    // Left.
    const qsizetype i = Sep.isEmpty() ? -1 : Text.indexOf(Sep);
    if (i < 0) {
        Left = Text;
        Right.clear();
        return;
    }
    Left = Text.left(i);
    Right = Text.mid(i + Sep.size());
}

QString WithoutControlChars(const QString &Text, bool *removed)
{
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    const bool any = std::any_of(Text.cbegin(), Text.cend(), control);
    if (removed)
        *removed = any;
    if (!any)
        return Text;
    QString out = Text;
    out.removeIf(control);
    return out;
}
