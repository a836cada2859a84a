/*
 * Gives a booking its account set on first need and joins an invoice's lines to it; a set already
 * there is reused, so marks made in it survive.
 */
#include "billing/rechkonten.h"

#include "billing/oberposreparatur.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "foundation/messages/msgdlg.h"

bool EnsureKonten(TBuchung &Buchung, TRechnung *Rechnung)
{
    if (!Buchung.Konten) {
        auto konten = std::make_unique<TLeistKonten>();
        if (Buchung.Nr > 0 && !konten->LoadKonten(Buchung.Nr)) {
            ShowMsgDlg(QStringLiteral("Fehler beim Laden der Konten !"), mtError, mbCancel, 0);
            return false;
        }
        // Handed over only after a successful load, so a failure leaves Konten empty and the next
        // call tries again.
        Buchung.Konten = std::move(konten);
        Buchung.SetKontenResRefs();
    }
    if (Rechnung)
        RechKtoPos::LoadJoin(Rechnung->Data, *Buchung.Konten);
    return true;
}

bool KontenFuerNeueRechnung(TBuchung &Buchung, bool Reparieren)
{
    // A failed repair has shown its message; the load then tells whether the accounts are usable.
    if (Reparieren)
        RepairMissingOberPos();
    return EnsureKonten(Buchung);
}
