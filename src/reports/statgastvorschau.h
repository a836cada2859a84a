#pragma once

#include "reports/statmonat.h"

// The guest forecast of a month: per room that takes part in the occupancy figures
// ("Objekt." fields) the adults and children of each night ("Tag.<n>.AnzErw", ".AnzAK1",
// ".AnzAK2"; days after the month's end 0) and their sums over the month ("Tag.Summe.AnzErw",
// ".AnzAK1", ".AnzAK2", "Tag.Summe.Gesamt"). A night carries the persons of the reservation's
// detail valid on it; reservations of one room in one night add up. Offers and no-shows bring
// no guest. Empty when the user declined to pass over a reservation whose room no longer exists.
std::optional<TReportSource> GastvorschauSource(const TStatMonatAuswahl &auswahl);
