#pragma once

#include "booking/buchung.h"

// The deposit terms the booking dialog proposes.

// The largest deposit the dialog takes.
inline constexpr double AnzahlungMax = 16777215;

// The due date when a deposit amount was entered: the earliest arrival not before today (the
// first reservation's, whatever its date), then with Typ 0 that arrival minus Tage, with Typ 1
// the booking date plus Tage, never before today; another Typ keeps the arrival. Without
// reservations: today.
TDateTime AnzFaelligVorschlag(const TReservList &list, const TDateTime &BuchDatum,
                              const TDateTime &heute, int Tage, int Typ);

// "Anz. berechn.": a quarter of the open balance of all the booking's accounts, due in 14 days.
struct TAnzahlungVorschlag
{
    double Betrag = 0;
    TDateTime Faellig;
};
TAnzahlungVorschlag AnzahlungVorschlag(double offenerSaldo, const TDateTime &heute);
