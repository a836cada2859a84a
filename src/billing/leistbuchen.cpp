/*
 * Posts one service in three steps: it settles the target account, translates the input into a
 * price parameter for VerbuchePreisParam, and marks the positions that came of it. A refusal shows
 * an information message and returns early with its own result code.
 */
#include "billing/leistbuchen.h"

#include "booking/accounts/leistkonten.h"
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/buchung.h"
#include "booking/prices/preisverbuchung.h"
#include "foundation/messages/msgdlg.h"

#include <QSet>

namespace {

void Info(const QString &text)
{
    ShowMsgDlg(text, mtInformation, mbOK, 0);
}

} // namespace

TLeistBuchen BucheLeistung(TBuchung &Buchung, TLeistKonto *AktKto,
                           const TLeistBuchenEingabe &Eingabe, TPreisQuelle *Quelle)
{
    TLeistBuchen out;
    out.Konto = AktKto;
    if (!AktKto || !Buchung.Konten) {
        Info(QStringLiteral("Bitte erst ein Buchungskonto auswählen."));
        out.Ergebnis = TLeistBuchenErgebnis::KeinKonto;
        return out;
    }
    // A reservation not yet saved has no number: its account counts as one without reservation.
    const TReserv *res = AktKto->ResNr > 0 ? Buchung.ResByNr(AktKto->ResNr) : nullptr;
    TLeistKonto *ziel = AktKto;
    if (Eingabe.Logis && !res) {
        // Only a single reservation leaves no doubt where the lodging belongs; with none or
        // several the user has to choose.
        const TReserv *einzige
            = Buchung.ReservList.size() == 1 ? Buchung.ReservList.front().get() : nullptr;
        // The reservation must also be saved, and a sub-account above 0 would again leave more
        // than one possible target.
        if (!einzige || einzige->Nr <= 0
            || Buchung.Konten->GetMaxUKto(Buchung.Nr, einzige->Nr, -1, nullptr) > 0) {
            Info(QStringLiteral("Bitte ordnen Sie Logis-Leistungen einer Reservierung zu!"));
            out.Ergebnis = TLeistBuchenErgebnis::LogisOhneReservierung;
            return out;
        }
        res = einzige;
        ziel = Buchung.Konten->GetKonto(Buchung.Nr, einzige->Nr, -1, 0, nullptr);
    }

    TPreisParam param;
    // Without a reservation the service's own period stands in for the stay.
    SetLeistPreisParam(param, Eingabe.LstNr, Eingabe.PreisListe,
                       Eingabe.PreisManuell ? Eingabe.Preis : 0, Eingabe.von, Eingabe.bis,
                       Eingabe.Rhythmus, Eingabe.Menge, res ? res->von : Eingabe.von,
                       res ? res->bis : Eingabe.bis, Eingabe.Text, Eingabe.Zusammen);
    // Tells a deliberate price of 0 from the 0 passed above when no manual price was given.
    param.NullVerb = Eingabe.PreisManuell && Eingabe.Preis == 0;

    // A posting over several days makes a position per day: each of them is marked.
    QSet<const TLeistKontoPos *> vorher;
    for (const auto &p : ziel->PosList)
        vorher.insert(p.get());
    TLeistKontoPos *neu = nullptr;
    if (!VerbuchePreisParam(ziel, param, neu, false, Quelle)) {
        Info(QStringLiteral("Leistung wurde nicht verbucht."));
        // The target may differ from the chosen account, and it becomes the current one even
        // though nothing was posted.
        out.Konto = ziel;
        out.Ergebnis = TLeistBuchenErgebnis::NichtGebucht;
        return out;
    }
    if (Eingabe.Markieren) {
        for (const auto &p : ziel->PosList)
            if (!vorher.contains(p.get()))
                p->SetMarked(true);
        // Covers a returned position that is not itself a new entry of PosList.
        if (neu)
            neu->SetMarked(true);
    }
    out.NeuePos = neu;
    out.Ergebnis = TLeistBuchenErgebnis::Gebucht;
    return out;
}
