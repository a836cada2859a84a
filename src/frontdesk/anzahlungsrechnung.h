#pragma once

// The deposit invoice of a booking whose deposit was just paid: the deposit stands as the
// deposit service on the booking account while the billing dialog invoices it; once invoiced,
// a counter position "Anzahlung #<invoice>" of minus the amount keeps the account's balance
// from billing the deposit again as revenue. When the billing dialog ends without invoicing
// it, the open deposit position goes again.

#include <functional>

// The deposit service.
inline constexpr int AnzahlungsLeistung = 12;

// Posts the deposit Betrag on the booking account of BuchNr, hands the booking to Rechnung
// (the billing dialog as a deposit invoice), then books the counter position or removes the
// open deposit. False when nothing was posted (the reason shown) or a save failed.
bool StelleAnzahlungInRechnung(int BuchNr, double Betrag, const std::function<void(int)> &Rechnung);
