#pragma once

#include <QString>

// Numbers as the user types and reads them in the editors: a decimal comma or point, no
// thousands separators ("19,5", "19.5" and "19" are numbers, "1.000,5" is none).
bool ParseDecimalText(const QString &text, double &value);
// German text of a number: with a fixed count of decimals, or as short as it goes (-1).
QString DecimalText(double value, int decimals = -1);
