#include "billing/rechkontenspeichern.h"

#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/mwst.h"
#include "frontdesk/zahlungen.h"

#include <vector>

namespace {

// Whether the stored invoice takes no payment since it was cancelled; with Melden after the
// message that Zahlung is to be given back. A read that fails counts as not cancelled: the
// payment is then kept as after any other failure.
bool StorniertAbgewiesen(const TRechnung &Rechnung, const TZahlungsPos &Zahlung, bool Melden)
{
    try {
        return Melden ? Rechnung.ZahlungAbweisen(Zahlung)
                      : Rechnung.StornoStand() != TStornoStand::Keiner;
    } catch (const std::exception &) {
        return false;
    }
}

// The writes of an invoice's save, inside its transaction.
bool SchreibeRechnung(TRechnung &Rechnung, TBuchung &Buchung, bool Neu, const TNumKreis *Kreis)
{
    // The desks of its new payments before any other row (as every save of payments).
    LockKassen(Rechnung.Data.Zahlungen.NeueKassen());
    // Every booking it names before the invoice, its payments and positions.
    const QList<int> geloescht = LockRechnungsBuchungen(Rechnung, Buchung);
    // The stored sums are those of the lines as they are saved.
    TTransaction::KeepForRollback(Rechnung.Data);
    RechSummen::Anwenden(Rechnung.Data, Rechnung.SteuerAmDatum());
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
                zeile.LstKtoInfo
                    = GetKtoInfo(*zeile.Kto, Buchung).left(TRechnungsPos::MaxLstKtoInfo);
            }
    }
    // A new invoice is written in this order:
    //  1. the header, on the server under a stand-in number (the counter stays locked from
    //     its draw to the commit, so the number comes last and the desks' invoices wait
    //     for each other only that long); the embedded database writes one save at a
    //     time, so there the number is drawn at once and nothing is renumbered;
    //  2. the account positions invoiced on it, its lines and its own payments;
    //  3. the number, drawn now where the header has a stand-in, reaching the header,
    //     lines, payments and positions (NumberLast);
    //  4. the booking's loaded open deposits, moved onto the invoice's own number (a
    //     closing that covers a deposit lets it move once, from no invoice), and the
    //     balance counting them.
    // Payments come after the positions: refused there, they were not booked either.
    const TPositionenNachsatz nachsatz([&] { return PositionenNachsatz(Rechnung.Data.Zahlungen); });
    // Its booking deleted at another workstation: refused as such, with its new payments, not
    // by the first of its positions found gone.
    if (geloescht.contains(Rechnung.Data.BuchNr)) {
        ShowMsgDlg(TPositionsAbweisung::BuchungGeloescht(Rechnung.Data.BuchNr), mtWarning, mbOK);
        throw ESilentAbort();
    }
    const bool numberLast = DbKindOf(DDBasic->Connection()) == TDbKind::Postgres;
    if (!(Neu ? Rechnung.Insert(false, Kreis, numberLast) : Rechnung.Update(false)))
        return false;
    if (Buchung.Konten) {
        RechKtoPos::RechneMarkierteAb(Rechnung.Data, *Buchung.Konten);
        if (!Buchung.Konten->SaveKonten())
            return false;
        RechKtoPos::SaveJoin(Rechnung.Data);
    }
    if (!Rechnung.StoreDetails(Neu))
        return false;
    if (Neu)
        Rechnung.NumberLast(Kreis, Buchung.Konten.get());
    return true;
}

// After a save refused a payment for good: the refusal said to hand the money back, so the
// payment leaves the invoice, where a later save would store it. The save's rollback left the
// list as it was, so the refused payment stands where the refusal named it; a payment the
// save only added is gone with the rollback already.
void AbgewiesenVerwerfen(TRechnung &Rechnung, const TZahlungAbgewiesen &Abgewiesen)
{
    std::vector<TZahlungsPos> &liste = Rechnung.Data.Zahlungen.Liste;
    const int stelle = Abgewiesen.Stelle();
    if (Abgewiesen.Abgewiesen() && stelle >= 0 && stelle < int(liste.size())
        && !liste[size_t(stelle)].IsStored())
        liste.erase(liste.begin() + stelle);
}

// What the billing window says of its invoice's save that a position changed meanwhile refused,
// and what to do there: the window holds the positions as it read them.
TPositionsAbweisung RechnungAbweisung(const TRechnung &Rechnung, bool Neu)
{
    if (Neu)
        return TPositionsAbweisung(
            QStringLiteral("Die Rechnung wurde nicht gespeichert."),
            QStringLiteral("Bitte klicken Sie auf \"Verwerfen\", dann auf \"Neu\", und erstellen "
                           "Sie die Rechnung mit den Positionen, wie sie jetzt stehen."));
    return TPositionsAbweisung(
        QStringLiteral("Die Änderungen der Rechnung Nr. %1 wurden nicht gespeichert.")
            .arg(Rechnung.Data.Nr),
        QStringLiteral("Bitte klicken Sie auf \"Verwerfen\", dann auf \"Bearbeiten\", und "
                       "ändern Sie die Rechnung mit den Positionen, wie sie jetzt stehen."));
}

} // namespace

bool RechnungSpeicherbar(const TRechnung &Rechnung)
{
    if (!Rechnung.Data.RechDet.Liste.Items.empty())
        return true;
    // The booking's positions went with it when another workstation deleted it: that is why
    // there is nothing to bill.
    if (const int nr = Rechnung.Data.BuchNr; nr > 0 && TBuchungSpeicher::Geloescht(nr)) {
        const TPositionsAbweisung worte = RechnungAbweisung(Rechnung, Rechnung.New);
        ShowMsgDlg(TPositionsAbweisung::BuchungGeloescht(nr), mtWarning, mbOK, 0);
        return false;
    }
    ShowMsgDlg(QStringLiteral("Die Rechnung enthält keine Positionen.\nSie kann nicht "
                              "gespeichert werden."),
               mtError, mbOK, 0);
    return false;
}

bool SpeichereRechnung(TRechnung &Rechnung, TBuchung &Buchung, bool Neu, const TNumKreis *Kreis)
{
    if (!RechnungSpeicherbar(Rechnung))
        return false;
    TZahlungAbgewiesen abgewiesen;
    const TPositionsAbweisung worte = RechnungAbweisung(Rechnung, Neu);
    // A refusal (a full range, for instance) is confirmed with "OK": the user then goes on.
    if (RunSave(
            QStringLiteral("Fehler beim Speichern: "),
            [&] { return SchreibeRechnung(Rechnung, Buchung, Neu, Kreis); }, mbOK))
        return true;
    AbgewiesenVerwerfen(Rechnung, abgewiesen);
    return false;
}

bool SpeichereZahlung(TRechnung &Rechnung, TBuchung &Buchung, const TZahlungsPos &Zahlung,
                      bool Geaendert, const TNumKreis *Kreis)
{
    TZahlungAbgewiesen abgewiesen;
    const TPositionsAbweisung worte = RechnungAbweisung(Rechnung, Rechnung.New);
    bool gespeichert = false;
    const bool anhaengen = !Rechnung.New && !Geaendert;
    if (anhaengen) {
        gespeichert = Rechnung.AppendZahlung(Zahlung);
    } else {
        const auto speichern = [&] {
            if (!RechnungSpeicherbar(Rechnung))
                return false;
            TTransaction::KeepForRollback(Rechnung.Data);
            Rechnung.Data.Zahlungen.Liste.push_back(Zahlung);
            if (!RechSummen::Anwenden(Rechnung.Data, Rechnung.SteuerAmDatum()))
                return false;
            return SchreibeRechnung(Rechnung, Buchung, Rechnung.New, Kreis);
        };
        gespeichert = RunSave(QStringLiteral("Fehler beim Speichern: "), speichern, mbOK);
    }
    if (gespeichert)
        return true;
    // Refused for good (its desk not set up, its booking deleted): the refusal said to hand
    // the money back, so it waits for no save. Where the refusal was about a payment already
    // waiting on the invoice, that one leaves it and this one waits.
    if (abgewiesen.Abgewiesen()) {
        const int stelle = abgewiesen.Stelle();
        if (stelle < 0 || stelle >= int(Rechnung.Data.Zahlungen.Liste.size()))
            return false;
        AbgewiesenVerwerfen(Rechnung, abgewiesen);
    }
    // Cancelled meanwhile, the invoice takes no payment: the money goes back to the payer and
    // waits for no save (the append said so already).
    if (!Rechnung.New && StorniertAbgewiesen(Rechnung, Zahlung, !anhaengen))
        return false;
    // The money has been taken: it waits with the invoice for its next save.
    TZahlungsPos offen = Zahlung;
    offen.RNr = Rechnung.Data.Nr;
    Rechnung.Data.Zahlungen.Liste.push_back(offen);
    return false;
}
