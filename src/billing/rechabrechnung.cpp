/*
 * Carries the invoice through the choice of positions and, at the end, finds the rooms ready for
 * check-out. BettenSteuerVorWahl runs before the choice, ZeilenNachWahl after it; the marks on the
 * booking's accounts are what links the choice, or MarkiereAnzahlungsRechnung, to the invoice
 * lines.
 */
#include "billing/rechabrechnung.h"

#include "billing/bettensteuer.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"

void BettenSteuerVorWahl(TRechnung &Rechnung)
{
    ReCalcBettenSteuer(Rechnung, Rechnung.SteuerAmDatum());
}

bool ZeilenNachWahl(TRechnung &Rechnung, TBuchung &Buchung)
{
    // Without accounts there are no marks to follow; the lines stay as they are and this counts as
    // success.
    if (!Buchung.Konten)
        return true;
    RechKtoPos::Abgleichen(Rechnung.Data, *Buchung.Konten, Buchung);
    RechKtoPos::Sortieren(Rechnung.Data);
    const TMwst steuer = Rechnung.SteuerAmDatum();
    // Without the company's bed-tax settings (not loaded yet) nothing is charged.
    const TBeStEinstellung einstellung = BettenSteuerInfo
        ? TBeStEinstellung::From(WorkContext().Vorgaben(), *BettenSteuerInfo)
        : TBeStEinstellung();
    bool ok = true;
    if (einstellung.Aktiv)
        ok = CalcBettenSteuer(Rechnung, Buchung, einstellung, steuer, TBeStTabelle::Load());
    // The sums come last and also after a failed bed tax, so they fit the lines as they then
    // stand.
    RechSummen::Anwenden(Rechnung.Data, steuer);
    return ok;
}

void MarkiereAnzahlungsRechnung(TLeistKonten &Konten, bool NurAnzahlungen)
{
    Konten.MarkAll(false);
    for (const auto &k : Konten.KontoList)
        for (const auto &p : k->PosList)
            if (p->IsLive() && !p->Abgerechnet && (!NurAnzahlungen || p->LSTNr == AnzahlungsLstNr))
                p->SetMarked(true);
}

std::vector<TReserv *> AuscheckbareZimmer(TBuchung &Buchung, const TDateTime &Heute)
{
    // Owns accounts read only for this call; they go with it, and the booking keeps none.
    std::unique_ptr<TLeistKonten> geladen;
    const TLeistKonten *konten = Buchung.Konten.get();
    if (!konten) {
        geladen = std::make_unique<TLeistKonten>();
        // If the accounts cannot be read the balance is unknown, so no room is offered.
        if (!geladen->LoadKonten(Buchung.Nr))
            return {};
        konten = geladen.get();
    }
    if (RoundMoney(konten->GetGesamtSaldo(true, false)) != 0)
        return {};
    std::vector<TReserv *> out;
    const TDateTime tag = Heute.dateOnly();
    // The day of departure itself counts: a stay with bis on 10 June is included from 10 June on.
    // The pointers returned still belong to the booking's ReservList.
    for (const auto &r : Buchung.ReservList)
        if (!r->DataStorno && (r->Status == resCheckedIn || r->Status == resMovedIn)
            && tag >= r->bis)
            out.push_back(r.get());
    return out;
}
