#pragma once

#include "reports/statmonat.h"

// The category mirror of a month: per room category with rooms in the list, in the order of
// its short code, its rooms ("Kategorie.Anzahl") and the rooms occupied in each night
// ("Kategorie.Tag.<n>"), "Satzart" "D"; then the summary rows "Angebote", "Optionen",
// "Fest/Definitiv" and "Überbuchungen" ("Summe.KurzBez", "Summe.Bez", "Summe.Tag.<n>",
// "Satzart" "S") that count the reservations of each night: each reservation with a room in
// one row (an offer, else an option, else a firm one), each without a room in "Überbuchungen".
// Inactive rooms count in no category. Empty when the user declined to pass over a
// reservation whose room no longer exists.
std::optional<TReportSource> KategoriespiegelSource(const TStatMonatAuswahl &auswahl);
