#pragma once

#include "booking/prices/preisstamm.h"
#include "foundation/core/datetime.h"

#include <QVariant>

class TPreis;

// Follows a changed lodging tax code of a room category (Kenner pkObjektTyp) or a room
// (pkObjekt) into the stored lodging positions from Datum on, after asking. Only positions that
// are open (not invoiced, cancelled, a counter-position or deleted) change. A parent keeps one
// tax code: it follows its children when they all carry the new code, and is dissolved
// otherwise; a package parent, which may hold several codes, keeps the code of its lodging.
// Asks before its transaction; runs in one transaction of its own, after the master data's save,
// which locks every booking whose positions it changes, ascending, before writing, and is work
// for others to a window that records its change (TKontoMitschnitt::TFremd). When that fails
// (another save holds a booking past the wait, any error) the message says that the code is
// stored and how many positions still carry the old one, and offers to try again at once, as
// often as asked: each try counts and asks before it takes a lock, then reads the positions
// again under the locks. A repeat carried out says how many of the positions it asked about it
// moved, and of the others how many were invoiced meanwhile with the old code (and on which
// invoices), cancelled, deleted, or keep a code. Given up, it says how many positions of which
// bookings keep the old code, and returns false; true otherwise (also when nothing was found or
// the user said no at first).
[[nodiscard]] bool UpdateLeistKontoSteuerKz(TPreisKenner Kenner, const QVariant &KeyValue,
                                            int OldStKz, const TDateTime &Datum, int NewStKz);

// The editors' entry after a price's tax code changed: follows the new code of a room category's
// or a room's price (other kinds of price do nothing) into the positions from Datum on.
[[nodiscard]] bool UpdatePreisSteuerKz(const TPreis &Preis, int OldStKz, const TDateTime &Datum);
