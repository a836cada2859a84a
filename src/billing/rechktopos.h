#pragma once

// How an invoice's lines stand to the positions of the booking's service accounts: a line is a
// frozen copy of one marked top-level position, and the position is invoiced on the invoice
// once the invoice is stored. The caller owns the booking and its accounts and keeps them while
// the lines point into them.

#include "billing/rechnung.h"

namespace RechKtoPos {

// Links each line to its account position and marks it; a line whose position is gone stays
// without one.
void LoadJoin(TRechnungsData &Data, TLeistKonten &Konten);
// Brings the lines in step with the marks: a marked open top-level position gets its lines, an
// unmarked or deleted one loses them, and a position invoiced on this invoice that lost its mark
// is open again. Positions invoiced elsewhere stay alone.
void Abgleichen(TRechnungsData &Data, TLeistKonten &Konten, const TBuchung &Buchung);
// After the accounts were saved: each linked line takes its position's stored number.
void SaveJoin(TRechnungsData &Data);
// Orders the lines by the hotel's setting: lodging first, then by account, or by account with
// its lodging first; the lines of one position stay together in their order.
void Sortieren(TRechnungsData &Data);
// Whether a joined line's position is a cancellation or cancelled already.
bool IsStorno(const TRechnungsData &Data);
// Inside the save, once the invoice has its number: the marked open positions, and those of
// this invoice, become invoiced on it; a rollback puts them back as they were.
void RechneMarkierteAb(const TRechnungsData &Data, TLeistKonten &Konten);

} // namespace RechKtoPos
