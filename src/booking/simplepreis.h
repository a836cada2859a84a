#pragma once

#include "booking/buchung.h"

#include <optional>

// The price of a stored room as the booking's accounts in memory hold it, unsaved postings (a
// changed category, period or price) included; empty while those accounts are not loaded, when
// the stored price is all there is.
std::optional<TSimplePreis> SimplePreisImSpeicher(const TBuchung &b, const TReserv &r);
