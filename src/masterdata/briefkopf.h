#pragma once

#include <QString>

// The letterhead "Briefkopf" that the hotel's documents share: a report of its own type in the
// print manager, where the user chooses, previews, prints or designs it. It gets the shared
// variables, "Parameter.Datum" = today and one record without fields. The block's name is
// kept for the caller's list; the report type is always "Briefkopf".
bool PrintBriefkopf(const QString &baustein);
