#pragma once

#include "reports/listrecords.h"

// The day evaluation of a period: what was posted to the booking accounts (live positions
// without child positions, by their start dates). First every lodging position (kinds 1 and 2)
// on its own, also one whose reservation is cancelled or missing, in the order category, room,
// date, with "LEISTKONTO.", "RES.", "OBJEKT." and "OBJTYP." fields; then the services (kind 0)
// and then every other posting, each summed per kind, service, package, day, tax code and net
// flag ("LEISTKONTO.LK_LSTART", "LK_LSTNR", "LK_REF" the package, "LK_VON" the day, "LK_STKZ",
// "LK_NETTO", "LK_MENGE", "LK_SUMME"), with "LEISTUNG." of the service they name and
// "ARRANGEMENT." of the package (from the posting or its parent). Variables "Steuer.StSatz<k>",
// "Steuer.Brutto<k>", "Steuer.Steuer<k>" for tax codes 0 to 9: the rate valid on the last day,
// and the gross amount and its VAT of the period, each posting at the rate valid on its date
// and a net posting converted to gross, rounded to cents. The detailed variant has a report
// type of its own.
TReportSource TagesAuswertungSource(const TListPeriod &period, bool detail);
