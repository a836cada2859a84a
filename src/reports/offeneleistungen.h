#pragma once

#include "reports/listrecords.h"

// The service-account positions not invoiced, not cancelled and without sub-positions whose
// service starts from Von (day 0: the earliest) to the end of the day Bis, by customer name and
// number (a booking without customer first), booking and start: "LEISTKONTO", "BUCH", "KND".
TReportSource OffeneLeistungenSource(const TDateTime &Von, const TDateTime &Bis);
