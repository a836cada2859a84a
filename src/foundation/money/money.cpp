#include "foundation/money/money.h"

#include <cmath>

double RoundMoney(double value)
{
    // nearbyintl follows the current rounding mode; the program never changes it from the
    // default (to nearest, ties to even), which is the rule wanted here.
    const long double hundredths = std::nearbyintl(static_cast<long double>(value) * 100.0L);
    return static_cast<double>(hundredths * 0.01L);
}

double RoundMoneyAwayFromZero(double value)
{
    // roundl is whole part plus the whole part of twice the fraction, done exactly.
    const long double hundredths = std::roundl(static_cast<long double>(value) * 100.0L);
    return static_cast<double>(hundredths / 100.0L);
}

bool SameMoney(double a, double b)
{
    return RoundMoney(a) == RoundMoney(b);
}
