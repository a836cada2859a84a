#include "foundation/money/money.h"

#include <QLocale>

#include <cmath>

double RoundMoney(double value)
{
    // rintl follows the current rounding mode; the program never changes it from the
    // default (to nearest, ties to even), which is the rule wanted here. nearbyintl rounds
    // alike but saves and restores the floating-point state each time, many times slower in
    // the lists that compare every amount of every row.
    const long double hundredths = std::rintl(static_cast<long double>(value) * 100.0L);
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
    // Mostly an amount against nothing that is nothing itself.
    return a == b || RoundMoney(a) == RoundMoney(b);
}

QString MoneyText(double value)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', 2);
}
