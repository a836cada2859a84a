#include "foundation/core/textroutines.h"

void SplitAtSeparator(const QString &Text, const QString &Sep, QString &Left, QString &Right)
{
    const qsizetype i = Sep.isEmpty() ? -1 : Text.indexOf(Sep);
    if (i < 0) {
        Left = Text;
        Right.clear();
        return;
    }
    Left = Text.left(i);
    Right = Text.mid(i + Sep.size());
}
