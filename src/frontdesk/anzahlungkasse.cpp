#include "frontdesk/anzahlungkasse.h"

bool KassiereAnzahlung(const TKassenWege &Wege, TZahlungsPos &Zahlung)
{
    if (!Wege.IsKasseOffen || !Wege.AskKasseOeffnen || !Wege.ExecZahlung)
        return false;
    TDateTime offenSeit;
    if (!Wege.IsKasseOffen(offenSeit)) {
        if (!Wege.AskKasseOeffnen())
            return false;
        // Opened just now: its opening time is the one the desk stored.
        if (!Wege.IsKasseOffen(offenSeit))
            return false;
    }
    Zahlung.Typ = Z_ANZAHLUNG;
    if (!Wege.ExecZahlung(Zahlung))
        return false;
    ZahlungInSchicht(Zahlung, offenSeit);
    return true;
}
