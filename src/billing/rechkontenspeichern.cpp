#include "billing/rechkontenspeichern.h"

#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/mwst.h"
#include "frontdesk/zahlungen.h"

#include <vector>

namespace {

// What invoicing changes of a position, kept to be put back when the save rolls back.
struct TRechStand
{
    TLeistKontoPos *Pos;
    bool Abgerechnet;
    TDateTime Am;
    int Auf;
    bool Changed;
};

void MerkeRechStand(TLeistKontoPos &p, std::vector<TRechStand> &out)
{
    out.push_back({&p, p.Abgerechnet, p.Abgerechnetam, p.Abgerechnetauf, p.Changed});
    for (const auto &u : p.UnterPosList)
        MerkeRechStand(*u, out);
}

// Marked positions become invoiced on the invoice; what they were goes back on a rollback.
void RechneMarkierteAb(TLeistKonten &Konten, const TRechnung &Rechnung)
{
    std::vector<TRechStand> vorher;
    for (const auto &k : Konten.KontoList)
        for (const auto &p : k->PosList)
            MerkeRechStand(*p, vorher);
    TTransaction::AfterRollback([vorher] {
        for (const TRechStand &s : vorher) {
            s.Pos->Abgerechnet = s.Abgerechnet;
            s.Pos->Abgerechnetam = s.Am;
            s.Pos->Abgerechnetauf = s.Auf;
            s.Pos->Changed = s.Changed;
        }
    });
    // Only open positions and those of this invoice are invoiced on it: a marked position of
    // another invoice keeps that invoice's number and date.
    const int nr = Rechnung.Data.Nr;
    auto abrechnen = [&](TLeistKontoPos &p) {
        if (!p.IsLive() || !p.Marked() || (p.Abgerechnet && p.Abgerechnetauf != nr))
            return false;
        p.Abgerechnet = true;
        p.Abgerechnetam = Rechnung.Data.Datum;
        p.Abgerechnetauf = nr;
        p.Changed = true;
        return true;
    };
    for (const auto &k : Konten.KontoList)
        for (const auto &p : k->PosList)
            if (abrechnen(*p))
                for (const auto &u : p->UnterPosList)
                    abrechnen(*u);
}

} // namespace

bool RechnungSpeicherbar(const TRechnung &Rechnung)
{
    if (!Rechnung.Data.RechDet.Liste.Items.empty())
        return true;
    ShowMsgDlg(QStringLiteral("Die Rechnung enthält keine Positionen.\nSie kann nicht "
                              "gespeichert werden."),
               mtError, mbOK, 0);
    return false;
}

bool SpeichereRechnung(TRechnung &Rechnung, TBuchung &Buchung, bool Neu, const TNumKreis *Kreis)
{
    if (!RechnungSpeicherbar(Rechnung))
        return false;
    return RunSave(QStringLiteral("Fehler beim Speichern: "), [&] {
        // A walk-in invoice's booking is written first: accounts and invoice carry its number.
        if (Buchung.Nr <= 0) {
            TTransaction::KeepForRollback(Rechnung.Data.BuchNr);
            const int ohneNr = Buchung.Nr;
            if (!Buchung.InsertBuchung())
                return false;
            if (Buchung.Konten) {
                TTransaction::AfterRollback([&Buchung, ohneNr] {
                    if (Buchung.Konten)
                        Buchung.Konten->SetNewBuchNr(ohneNr);
                });
                Buchung.Konten->SetNewBuchNr(Buchung.Nr);
            }
            Rechnung.Data.BuchNr = Buchung.Nr;
            // The lines name their account with the booking's number, which it has only now.
            for (TRechnungsPos &zeile : Rechnung.Data.RechDet.Liste.Items)
                if (zeile.Kto) {
                    TTransaction::KeepForRollback(zeile.LstKtoInfo);
                    zeile.LstKtoInfo = GetKtoInfo(*zeile.Kto, Buchung)
                                           .left(TRechnungsPos::MaxLstKtoInfo);
                }
        }
        if (!(Neu ? Rechnung.Insert(false, Kreis) : Rechnung.Update(false)))
            return false;
        if (Buchung.Konten) {
            RechneMarkierteAb(*Buchung.Konten, Rechnung);
            if (!Buchung.Konten->SaveKonten())
                return false;
            Rechnung.SaveJoinKtoPos();
        }
        auto &details = Rechnung.Data.RechDet;
        auto &zahlungen = Rechnung.Data.Zahlungen;
        return Neu ? details.Insert() && zahlungen.InsertAll()
                   : zahlungen.UpdateAll() && details.Update();
    });
}

bool SpeichereZahlung(TRechnung &Rechnung, TBuchung &Buchung, const TZahlungsPos &Zahlung,
                      const TNumKreis *Kreis)
{
    if (!Rechnung.New)
        return Rechnung.AppendZahlung(Zahlung);
    Rechnung.Data.Zahlungen.Liste.push_back(Zahlung);
    if (!Rechnung.ApplySums(Rechnung.SteuerAmDatum()))
        return false;
    return SpeichereRechnung(Rechnung, Buchung, true, Kreis);
}
