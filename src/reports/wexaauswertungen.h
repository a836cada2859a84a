#pragma once

#include "reports/listrecords.h"

// Two evaluations over the days of a period, one record per day ("Summen.Datum"); a period
// whose end lies before its start has no day and gives one record of day 0 and zeros.

// Per day the reservations (not cancelled) of the categories "EZk", "EZ" and "DZ" (the codes
// as written) that arrive ("Summen.Anreise<cat>"), depart ("Summen.Abreise<cat>") or stay
// over ("Summen.Bleiben<cat>").
TReportSource WexaReinigungSource(const TListPeriod &period);

// Per day the adults and children ("Summen.Erw", "Summen.AK1", "Summen.AK2") of the
// reservations with board (not cancelled) on the mornings after their nights, as the detail of
// the arrival day books them.
TReportSource WexaFruehstueckSource(const TListPeriod &period);
