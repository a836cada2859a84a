#pragma once

#include <QString>

// How money amounts are shown everywhere: thousands separators, two decimals, leading minus.
extern QString CurrencyDisplayFormat;
