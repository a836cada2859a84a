#pragma once

// Taking a deposit at the reception cash desk. The desk is made sure of before the payment
// dialog, because that dialog opens the cash drawer on OK: money taken must always be
// recorded on an open desk. A payment never lies before the desk's opening, so that it belongs
// to the shift that took it.

#include "frontdesk/zahlungen.h"

#include <functional>

// The cash desk as the windows reach it (BillingEntry's routines; tests hand in their own).
struct TKassenWege
{
    std::function<bool(TDateTime &OffenSeit)> IsKasseOffen;
    std::function<bool()> AskKasseOeffnen;
    // The payment dialog for a deposit; true after a confirmed payment, which is then in Zahlung.
    std::function<bool(TZahlungsPos &Zahlung)> ExecZahlung;
};

// The desk first (opened on the user's Yes), then the payment dialog; a payment time before
// the desk's opening is raised to it. False, with nothing taken, when the desk stays closed or
// the payment dialog was cancelled.
bool KassiereAnzahlung(const TKassenWege &Wege, TZahlungsPos &Zahlung);
