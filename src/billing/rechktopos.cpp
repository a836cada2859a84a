/*
 * Keeps invoice lines and account positions in step through the positions' marks. LoadJoin turns
 * stored position numbers into pointers and sets the marks; Abgleichen then adds or removes lines
 * as the marks changed. In a save RechneMarkierteAb stamps the marked positions with the invoice,
 * the accounts are written, and SaveJoin copies the numbers they were stored under into the lines.
 * The pointers go stale if the account set is replaced in between.
 */
#include "billing/rechktopos.h"

#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"

#include <algorithm>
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
    bool OnlyInvoiced;
};

void MerkeRechStand(TLeistKontoPos &p, std::vector<TRechStand> &out)
{
    // Covers the whole tree and must run before a position is stamped, or the rollback would
    // restore the new values.
    out.push_back({&p, p.Abgerechnet, p.Abgerechnetam, p.Abgerechnetauf, p.Changed,
                   p.OnlyInvoiced});
    for (const auto &u : p.UnterPosList)
        MerkeRechStand(*u, out);
}

} // namespace

QString GetKtoInfo(const TLeistKonto &Konto, const TBuchung &Buchung)
{
    QString info;
    if (Konto.ResNr != -1) {
        // A ResNr of 0, or one the booking does not find, falls back on resRef; without either the
        // text is empty.
        const TReserv *res = Konto.ResNr > 0 ? Buchung.ResByNr(Konto.ResNr) : Konto.resRef;
        if (!res)
            res = Konto.resRef;
        info = res ? res->ObjTyp + u' ' + QString::number(res->ObjNr) : QString();
    } else if (Konto.KNDNr == -1) {
        info = QStringLiteral("Buchung %1").arg(Konto.BuchNr);
    } else {
        const TGast *g = Buchung.GetFirstGast(Konto.KNDNr);
        info = g ? g->Name1 + QStringLiteral(", ") + g->Name2 : QStringLiteral("Gast ?");
    }
    if (Konto.UKtoNr > 0)
        info += QStringLiteral(" (%1)").arg(Konto.UKtoNr);
    return info;
}

namespace RechKtoPos {

void LoadJoin(TRechnungsData &Data, TLeistKonten &Konten)
{
    for (TRechnungsPos &p : Data.RechDet.Liste.Items) {
        TLeistKonto *kto = nullptr;
        TLeistKontoPos *pos
            = p.LEISTKTOPOS > 0 ? Konten.GetLstPosByPosNr(p.LEISTKTOPOS, kto) : nullptr;
        // A number that finds nothing clears both pointers, so no line keeps a Kto without its
        // Ktopos; LEISTKTOPOS itself stays.
        p.Ktopos = pos;
        p.Kto = pos ? kto : nullptr;
        if (pos)
            pos->SetMarked(true);
    }
}

void Abgleichen(TRechnungsData &Data, TLeistKonten &Konten, const TBuchung &Buchung)
{
    const bool logisRabatt = WorkContext().Vorgaben().LOGISRABATT;
    TRechPosListe &liste = Data.RechDet.Liste;
    TRabattFlags flags;
    for (const auto &konto : Konten.KontoList) {
        for (const auto &pos : konto->PosList) {
            TLeistKontoPos *kpos = pos.get();
            // Asked before Abgerechnet, so a deleted position loses its line even when it is
            // invoiced.
            if (kpos->Deleted) {
                if (liste.DeleteRechPos(kpos))
                    Data.Changed = true;
                continue;
            }
            if (!kpos->Abgerechnet) {
                if (kpos->Marked()) {
                    if (liste.AddRechPos(Data.Nr, kpos, GetKtoInfo(*konto, Buchung), konto.get(),
                                         logisRabatt, &flags))
                        Data.Changed = true;
                } else if (liste.DeleteRechPos(kpos)) {
                    Data.Changed = true;
                }
                continue;
            }
            // Nr > 0 keeps a new invoice from matching positions whose Abgerechnetauf is 0. On
            // invoice 120 an unmarked position invoiced on 120 is reopened, one on 119 is left
            // alone; one without a line here stays invoiced, since DeleteRechPos must succeed
            // first.
            if (Data.Nr > 0 && kpos->Abgerechnetauf == Data.Nr && !kpos->Marked()
                && liste.DeleteRechPos(kpos)) {
                kpos->SetAbgerechnet(false, 0, TDateTime());
                Data.Changed = true;
            }
        }
    }
}

void SaveJoin(TRechnungsData &Data)
{
    for (TRechnungsPos &p : Data.RechDet.Liste.Items)
        if (p.Ktopos)
            p.LEISTKTOPOS = p.Ktopos->Pos;
}

void Sortieren(TRechnungsData &Data)
{
    const bool logisZuerst = WorkContext().Vorgaben().VGRECHPOSSORT == 1;
    const auto logis = [](const TRechnungsPos &p) { return IsLogisPosArt(p.POSART); };
    // Stable, because lines equal in account and lodging have no further key and must keep the
    // order they were added in.
    std::stable_sort(Data.RechDet.Liste.Items.begin(), Data.RechDet.Liste.Items.end(),
                     [&](const TRechnungsPos &a, const TRechnungsPos &b) {
                         const int info = a.LstKtoInfo.compare(b.LstKtoInfo, Qt::CaseInsensitive);
                         if (logisZuerst && logis(a) != logis(b))
                             return logis(a);
                         if (info != 0)
                             return info < 0;
                         // Reached only within one account, where lodging goes first.
                         return logis(a) && !logis(b);
                     });
}

bool IsStorno(const TRechnungsData &Data)
{
    return std::any_of(Data.RechDet.Liste.Items.begin(), Data.RechDet.Liste.Items.end(),
                       [](const TRechnungsPos &p) {
                           return p.Ktopos && (p.Ktopos->Storno || p.Ktopos->Storniert);
                       });
}

void RechneMarkierteAb(const TRechnungsData &Data, TLeistKonten &Konten)
{
    std::vector<TRechStand> vorher;
    for (const auto &k : Konten.KontoList)
        for (const auto &p : k->PosList)
            MerkeRechStand(*p, vorher);
    // The list is copied into the handler because that runs after this function has returned; the
    // raw Pos pointers need the accounts to live until the transaction ends.
    TTransaction::AfterRollback([vorher] {
        for (const TRechStand &s : vorher) {
            s.Pos->Abgerechnet = s.Abgerechnet;
            s.Pos->Abgerechnetam = s.Am;
            s.Pos->Abgerechnetauf = s.Auf;
            s.Pos->Changed = s.Changed;
            s.Pos->OnlyInvoiced = s.OnlyInvoiced;
        }
    });
    // Only open positions and those of this invoice are invoiced on it: a marked position of
    // another invoice keeps that invoice's number and date.
    const int nr = Data.Nr;
    auto abrechnen = [&](TLeistKontoPos &p) {
        if (!p.IsLive() || !p.Marked() || (p.Abgerechnet && p.Abgerechnetauf != nr))
            return false;
        // A stored position changed by nothing else is written in its invoice columns alone.
        if (!p.Changed && !p.IsNew)
            p.OnlyInvoiced = true;
        p.Abgerechnet = true;
        p.Abgerechnetam = Data.Datum;
        p.Abgerechnetauf = nr;
        // Set after the OnlyInvoiced test, which needs Changed as it was before invoicing.
        p.Changed = true;
        return true;
    };
    // Sub-positions are tried only under a parent that was invoiced just now, and each still needs
    // its own mark.
    for (const auto &k : Konten.KontoList)
        for (const auto &p : k->PosList)
            if (abrechnen(*p))
                for (const auto &u : p->UnterPosList)
                    abrechnen(*u);
}

} // namespace RechKtoPos
