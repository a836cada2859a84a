#pragma once

#include <QString>

// Splits Text at the first Sep: Left before it, Right after it; without Sep, Left is the whole
// text and Right empty.
void SplitAtSeparator(const QString &Text, const QString &Sep, QString &Left, QString &Right);
