#pragma once

#include <QString>

// Splits Text at the first Sep: Left before it, Right after it; without Sep, Left is the whole
// text and Right empty.
void SplitAtSeparator(const QString &Text, const QString &Sep, QString &Left, QString &Right);

// The text without control characters (U+0000 to U+001F and U+007F): bytes of another
// program's record or file that are no text, and that the database refuses (U+0000). removed,
// when given, is set to whether any was taken out.
QString WithoutControlChars(const QString &Text, bool *removed = nullptr);
