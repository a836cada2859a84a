#pragma once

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
