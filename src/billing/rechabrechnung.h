#pragma once

// The steps of the billing dialog that work on invoice and booking alone: the lines made from
// the positions chosen on the accounts, the marks of a deposit invoice, and the rooms that may
// be checked out once a printed invoice leaves nothing open.

#include "foundation/core/datetime.h"

#include <vector>

class TBuchung;
class TLeistKonten;
class TRechnung;
class TReserv;

// Before positions are chosen: the bed tax of an earlier calculation leaves the invoice, so that
// the choice starts from the services alone.
void BettenSteuerVorWahl(TRechnung &Rechnung);

// After positions were chosen: the lines follow the marks of the booking's accounts, sorted by
// the hotel's rule, and the bed tax is worked out by the hotel's settings. False after the bed
// tax's message; the lines are then in step with the marks all the same.
bool ZeilenNachWahl(TRechnung &Rechnung, TBuchung &Buchung);

// The service deposits are posted as (the booking dialog's deposit).
inline constexpr int AnzahlungsLstNr = 12;

// A deposit invoice takes every live position that is not invoiced yet (a parent with its
// children), with NurAnzahlungen only those of the deposit service; everything else loses its
// mark.
void MarkiereAnzahlungsRechnung(TLeistKonten &Konten, bool NurAnzahlungen);

// The checked-in (or moved-in) rooms of the booking whose stay ended by Heute (0:00), provided
// the booking has nothing open left on its accounts (their open balance rounds to 0). Accounts
// the booking has not loaded are read for the balance and left unloaded.
std::vector<TReserv *> AuscheckbareZimmer(TBuchung &Buchung, const TDateTime &Heute);
