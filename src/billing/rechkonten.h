#pragma once

// The booking's accounts as the billing dialog needs them: loaded once for a new or changed
// invoice, their missing parent positions repaired first where the installation asks for it.

class TBuchung;
class TRechnung;

// Loads the booking's accounts when they are not loaded yet (a walk-in booking without number
// gets an empty set) and, with Rechnung, links its lines to their positions. False after
// "Fehler beim Laden der Konten !"; the booking then has no accounts.
bool EnsureKonten(TBuchung &Buchung, TRechnung *Rechnung = nullptr);

// The accounts for a new invoice. With the cash devices' variant the missing parent positions
// of every booking are repaired first, so that an account broken elsewhere loads again.
bool KontenFuerNeueRechnung(TBuchung &Buchung, bool Reparieren);
