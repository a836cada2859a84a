#pragma once

#include <QString>

// Test data with umlauts, written as plain literals.
inline QString S(const char *text)
{
    return QString::fromUtf8(text);
}
