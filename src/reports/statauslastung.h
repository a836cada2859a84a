#pragma once

#include "reports/statmonat.h"

// The occupancy statistics of a month: per room that takes part in them ("Objekt." fields)
// whether each night is occupied ("Tag.1" to "Tag.31", 1 or 0; days after the month's end 0)
// and its occupied nights ("Tag.Summe"). A reservation occupies its room in each of its nights
// unless it is an offer; overlapping reservations occupy a night once. Empty when the user
// declined to pass over a reservation whose room no longer exists.
std::optional<TReportSource> AuslastungSource(const TStatMonatAuswahl &auswahl);
