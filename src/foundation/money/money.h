#pragma once

#include <QString>

// The program's two ways of rounding money to hundredths. Amounts are binary doubles, so
// whether a decimal "half" rounds up or down depends on the double actually held: 1.005 is
// stored slightly below 1.005 and gives 1.00 under both rules.

// Hundredths with halves to the even neighbour: the amount times 100 in extended precision,
// rounded to a whole number as the processor does by default, times the extended value
// nearest to 0.01. The shared rounding of prices, pro-rata amounts and the like.
double RoundMoney(double value);

// Hundredths with halves away from zero: the amount times 100 in extended precision, rounded
// to a whole number with halves away from zero, divided by 100. Invoice lines and invoice sums.
double RoundMoneyAwayFromZero(double value);

// A balance or sum of amounts, compared and shown only after the money rounding: doubles added
// up drift (ten positions of 0.10 give 0.9999999999999998), the rounded total does not. Every
// balance and every sum of positions is taken through it, every comparison of amounts through
// SameMoney.
class TMoneySum
{
public:
    TMoneySum &operator+=(double amount)
    {
        m_total += amount;
        return *this;
    }
    double Value() const { return RoundMoney(m_total); }
    // The total in the rounding of invoice amounts: a sum of parts that are themselves not
    // rounded (the statistics' net and VAT shares) is rounded once, as a whole.
    double ValueAwayFromZero() const { return RoundMoneyAwayFromZero(m_total); }

private:
    double m_total = 0;
};

// Whether two amounts are the same money: equal after the money rounding.
bool SameMoney(double a, double b);

// Money as the windows and messages show it: thousands separators, two decimals, leading minus.
QString MoneyText(double value);
