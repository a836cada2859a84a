#pragma once

#include <QString>

// How money amounts are shown everywhere: thousands separators, two decimals, leading minus.
extern QString CurrencyDisplayFormat;
// The current user's reception cash desk; 1 until the login sets it.
extern int UserKassenNr;
