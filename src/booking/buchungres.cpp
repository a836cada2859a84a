// Adding, changing and cancelling reservations, and posting their lodging and spa tax into the
// booking's service accounts in memory.

#include "booking/buchung.h"

#include "booking/accounts/leistkonten.h"
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/buchungcontext.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/KURTAXE.h"

#include <algorithm>

namespace {
namespace KT = tbl::KURTAXE;

// Not yet cancelled: neither a counter-position nor cancelled by one.
bool IsOpenLive(const TLeistKontoPos &p)
{
    // An invoiced position still passes here; whoever cancels it leaves the choice between
    // deleting and a counter-position to DeletePos.
    return !p.Deleted && !p.Storno && !p.Storniert;
}

// One row of the spa tax table. The index of both arrays is 0 for adults, 1 and 2 for the two
// child groups, the same order as the head counts and KurtaxeLstNr in VerbucheKurtaxe.
struct TKurtaxeSatz
{
    // First day of validity. There is no end: a rate holds until a newer one begins.
    TDateTime ab;
    int abNacht = 1; // charged from this night of the stay on
    double Betrag[3] = {0, 0, 0};
    QString Bez[3];
};

} // namespace

// The accounts are read once and then kept for the life of Konten. A booking without a number has
// nothing stored and starts with empty accounts.
bool TBuchung::LoadKontenOnDemand()
{
    if (Konten)
        return true;
    Konten = std::make_unique<TLeistKonten>();
    if (Nr != 0 && !Konten->LoadKonten(Nr, -1, -1)) {
        // The half-read accounts are thrown away, so that the next call tries the load again
        // instead of taking them for complete.
        Konten.reset();
        return false;
    }
    return true;
}

// Posts one price request per detail into the room's account, then the spa tax. It does not remove
// earlier lodging: a caller that posts a changed reservation runs StorniereRes first. Pass
// assignRooms as false when the rooms have just been assigned for several reservations together.
bool TBuchung::VerbucheRes(TReserv *Res, bool assignRooms)
{
    if (!LoadKontenOnDemand())
        return false;
    TLeistKonto *konto = Konten->GetKonto(Nr, Res->Nr, -1, 0, Res);
    // The lodging names the room the reservation has now; posting changes no room.
    if (assignRooms && !RoomsFromSave && Res->Details.Count() > 0)
        ValidateRes(false);
    bool result = true;
    for (int i = 0; i < Res->Details.Count(); ++i) {
        const TResDetail &d = *Res->Details.Items(i);
        TPreisParam p;
        p.von = d.von;
        // A detail has no end of its own: it runs to the start of the next one, the last to the
        // departure. For a stay from the 1st to the 8th with details from the 1st and the 5th, the
        // periods are 1 to 5 and 5 to 8.
        p.bis = i + 1 < Res->Details.Count() ? Res->Details.Items(i + 1)->von : Res->bis;
        p.PreisListe = d.PreisTyp;
        p.Preis = d.Preis;
        p.anz_Erw = d.AnzErw;
        p.anz_Kind1 = d.AnzAK1;
        p.anz_Kind2 = d.AnzAK2;
        p.Rhythmus = -1;
        p.Zusammen = true;
        p.NullVerb = false;
        // The source of the price is chosen in this order: the detail's arrangement, else the
        // requested room, else the room category. Only an arrangement is also given the arrival
        // and departure of the whole stay, since the detail may cover just a part of it.
        if (d.Arrang != 0) {
            p.Kenner = pkArrangement;
            p.KeyValue = d.Arrang;
            p.AnreiseTag = Res->von;
            p.AbreiseTag = Res->bis;
        } else if (Res->WunschObj != 0) {
            p.Kenner = pkObjekt;
            p.KeyValue = Res->WunschObj;
        } else {
            p.Kenner = pkObjektTyp;
            p.KeyValue = Res->ObjTyp;
        }
        p.ObjTyp = Res->ObjTyp;
        p.WObjNr = Res->WunschObj;
        p.ZObjNr = Res->ObjNr;
        TLeistKontoPos *newPos = nullptr;
        // A failure is remembered, but the remaining details are still posted; the caller learns
        // only that something is incomplete.
        if (!VerbuchePreisParam(konto, p, newPos, false, PreisQuelle))
            result = false;
    }
    // The spa tax reports its own problems by message and has no influence on the result, which
    // speaks of the lodging alone.
    if (BuchungContext().Vorgaben().KURTAXE == 2)
        VerbucheKurtaxe(Res);
    return result;
}

// Reads the rates, cancels the spa tax already in the room's account, and posts it anew in runs of
// nights that share one rate, with one request for each group of persons present.
void TBuchung::VerbucheKurtaxe(TReserv *Res)
{
    // Every rate that applies to a night of the stay: the newest valid on that night's date.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 <> 1 and %3 <> 1 and %4 < :BIS order by %4")
            .arg(KT::TABLE, KT::KT_INAKTIV, KT::KT_DATASTORNO, KT::KT_GUELTIGAB));
    // The query has no lower bound: a rate that began long before the arrival may still be the
    // valid one. Its ascending order by start date is what rateAt relies on.
    q->SetParam(QStringLiteral("BIS"), QVariant::fromValue(Res->bis));
    QList<TKurtaxeSatz> rates;
    for (q->Open(); !q->Eof(); q->Next()) {
        TKurtaxeSatz s;
        s.ab = q->AsDateTime(KT::KT_GUELTIGAB);
        // A minimum below 1 counts as 1, so the rate applies from the first night.
        s.abNacht = std::max(q->AsInteger(KT::KT_MININTANZ), 1);
        s.Betrag[0] = q->AsFloat(KT::KT_ERWBETRAG);
        s.Betrag[1] = q->AsFloat(KT::KT_AK1BETRAG);
        s.Betrag[2] = q->AsFloat(KT::KT_AK2BETRAG);
        s.Bez[0] = q->AsString(KT::KT_ERWBEZ);
        s.Bez[1] = q->AsString(KT::KT_AK1BEZ);
        s.Bez[2] = q->AsString(KT::KT_AK2BEZ);
        rates << s;
    }
    q->Close();
    // The rate charged for a night: the newest valid on its date, from the rate's minimum
    // night of the stay on (counted from the arrival, the first night is 1); none before the
    // first rate or before that night.
    auto rateAt = [&](const TDateTime &night) -> const TKurtaxeSatz * {
        // The rates ascend by start date, so the last match is the newest. Sorted otherwise, an
        // outdated rate could win.
        const TKurtaxeSatz *found = nullptr;
        for (const TKurtaxeSatz &s : rates)
            if (s.ab <= night)
                found = &s;
        // With arrival on the 10th and a minimum night of 3, the 10th counts 1, the 11th 2 and the
        // 12th 3, so the tax starts on the 12th. Before that the night is free; an older rate does
        // not step in.
        if (found && Res->von.date().daysTo(night.date()) + 1 < found->abNacht)
            return nullptr;
        return found;
    };
    // This leaves before any account is loaded or changed.
    if (rates.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Für den Buchungszeitraum wurde keine Orts-/Kurtaxe definiert. "
                                  "Ergänzen Sie die Angaben oder deaktivieren Sie Berechnung der "
                                  "Orts-/Kurtaxe."),
                   mtInformation, mbOK);
        return;
    }
    if (!LoadKontenOnDemand())
        return;
    TLeistKonto *konto = Konten->GetKonto(Nr, Res->Nr, -1, 0, Res);
    // The earlier tax in this account goes first, so that posting again replaces it and does not
    // charge it twice.
    StorniereKurtaxe(konto);
    const TResDetail *first = Res->Details.First();
    // The counts of the first detail hold for the whole stay; they are the tax counts, kept apart
    // from the counts that price the lodging.
    const int counts[3] = {first->TaxAnzErw, first->TaxAnzAK1, first->TaxAnzAK2};
    // The nights in runs of one rate; nights without one are not charged.
    for (TDateTime night = Res->von; night < Res->bis;) {
        const TKurtaxeSatz *s = rateAt(night);
        TDateTime end = night.addDays(1);
        // Runs are found by comparing pointers into rates, which does not change any more at this
        // point. For a stay from the 1st to the 6th with a new rate from the 4th, the runs are 1
        // to 4 and 4 to 6. Nights without a rate form runs too, with a null pointer.
        while (end < Res->bis && rateAt(end) == s)
            end = end.addDays(1);
        // A null rate ends this loop at once, so a run without a rate is passed over, not posted
        // with an amount of zero.
        for (int k = 0; s && k < 3; ++k) {
            if (counts[k] <= 0)
                continue;
            TPreisParam p;
            p.Kenner = pkLeistung;
            p.KeyValue = KurtaxeLstNr[k];
            p.PreisListe = QStringLiteral("Kurtaxe (Intern)");
            p.Preis = s->Betrag[k];
            p.von = night;
            p.bis = end;
            p.AnreiseTag = Res->von;
            p.AbreiseTag = Res->bis;
            p.Menge = counts[k];
            p.Rhythmus = 3;
            p.Text = s->Bez[k];
            p.Zusammen = true;
            p.NullVerb = false;
            TLeistKontoPos *newPos = nullptr;
            // A group that cannot be posted is reported and the others go on.
            if (!VerbuchePreisParam(konto, p, newPos, false))
                ShowMsgDlg(QStringLiteral("Orts-/Kurtaxe wurde nicht verbucht."), mtInformation,
                           mbOK);
        }
        night = end;
    }
}

// Goes over the top-level positions of one account. The caller chooses the account:
// VerbucheKurtaxe clears the one it posts to, StorniereRes every sub-account of a cancelled room.
void TBuchung::StorniereKurtaxe(TLeistKonto *konto)
{
    // Open positions go, invoiced ones are cancelled by counter-positions; positions already
    // cancelled stay as they are.
    for (size_t i = 0; i < konto->PosList.size(); ++i) {
        TLeistKontoPos *p = konto->PosList[i].get();
        if (IsKurtaxeLstNr(p->LSTNr) && IsOpenLive(*p)) {
            TLeistKontoPos *counter = nullptr;
            konto->DeletePos(p, nullptr, counter, false);
        }
    }
}

// Works in two parts. The first cancels the room's lodging in whatever account of the booking it
// lies. The second, only with MoveToMainKto, clears the room's own accounts: other services are
// cancelled or moved to the booking's account, as the user answers. ChangeRes leaves the second
// part out, because the room remains and its other services with it.
bool TBuchung::StorniereRes(TReserv *Res, bool MoveToMainKto)
{
    if (!LoadKontenOnDemand())
        return false;
    bool result = true;
    // Cancels p (a child of parent, or top-level) when it is open lodging of this room; true
    // when it was such a position.
    auto cancelLodging = [&](TLeistKonto &k, TLeistKontoPos *p, TLeistKontoPos *parent) {
        if (!IsOpenLive(*p)
            || !(p->IsLogisPos(Nr, Res->Nr, Res) || p->IsArrLeistPos(Nr, Res->Nr, Res)))
            return false;
        TLeistKontoPos *counter = nullptr;
        // A failed cancellation goes into the result of the whole method; the lambda still returns
        // true, as the position was lodging and must not be searched for children.
        if (!k.DeletePos(p, parent, counter, true))
            result = false;
        return true;
    };
    // Cancelling a child lifts it to the top level and re-sorts the account: each walk goes
    // over the positions as they stood, so that none slips past it.
    auto asTheyStand = [](const auto &list) {
        // Only the pointers are copied; the positions still belong to their account.
        std::vector<TLeistKontoPos *> positions;
        for (const auto &p : list)
            positions.push_back(p.get());
        return positions;
    };
    for (const auto &k : Konten->KontoList) {
        for (TLeistKontoPos *p : asTheyStand(k->PosList)) {
            // The order matters: a position that is lodging itself is cancelled here as a whole,
            // and only one that is not has its children looked at singly.
            if (!IsOpenLive(*p) || cancelLodging(*k, p, nullptr) || p->UnterPosList.empty())
                continue;
            for (TLeistKontoPos *c : asTheyStand(p->UnterPosList))
                cancelLodging(*k, c, p);
            // A parent goes when no child is left that counts, be it that all are marked deleted
            // or that the list is empty because they were lifted out. With one other service still
            // below it, it stays.
            if (std::none_of(p->UnterPosList.begin(), p->UnterPosList.end(),
                             [](const auto &c) { return !c->Deleted; }))
                p->Deleted = true;
        }
    }
    if (!MoveToMainKto)
        return result;
    // Every sub-account of the room is emptied, also when the room's main account holds
    // nothing (its positions were all moved to sub-accounts).
    const int n = Konten->GetMaxUKto(Nr, Res->Nr, -1, Res);
    TLeistKonto *main = nullptr;
    bool asked = false, cancelAll = false;
    for (int u = 0; u <= n; ++u) {
        // Numbers without an account are passed over.
        if (!Konten->KontoExists(Nr, Res->Nr, -1, u, Res))
            continue;
        TLeistKonto *k = Konten->GetKonto(Nr, Res->Nr, -1, u, Res);
        // A cancelled room takes its spa tax along, wherever invoicing put it.
        StorniereKurtaxe(k);
        for (size_t i = 0; i < k->PosList.size(); ++i) {
            TLeistKontoPos *p = k->PosList[i].get();
            if (p->Deleted || !TLeistKontoPos::CheckForStorno(p, false))
                continue;
            // The question comes up only when a position needs it, and just once: the answer then
            // holds for all further positions and sub-accounts of the room.
            if (!asked) {
                asked = true;
                cancelAll = BuchungContext().Ask(
                                {TBuchungFrage::ZimmerkontoStornieren,
                                 QStringLiteral("Es befinden sich noch Leistungspositionen auf "
                                                "dem Zimmerkonto. Möchten Sie diese auch "
                                                "stornieren ? (bei \"Nein\" wird auf das "
                                                "Buchungskonto verschoben)."),
                                 mbYes | mbNo})
                    == mrYes;
            }
            // On No nothing happens here; the open positions are moved further down.
            if (cancelAll) {
                TLeistKontoPos *counter = nullptr;
                k->DeletePos(p, nullptr, counter, false);
            }
        }
        // The booking's own account, without a reservation, is fetched when the first sub-account
        // of the room is handled and then reused.
        if (!main)
            main = Konten->GetKonto(Nr, -1, -1, 0, nullptr);
        // Open positions move; invoiced and cancelled ones keep their account and keys.
        // Positions to be deleted go along, so that the save still deletes their rows once
        // this account is gone.
        std::vector<TLeistKontoPos *> moving, deleted;
        // The positions are sorted out first and moved afterwards, because each move takes an
        // element out of the list this loop runs over.
        for (const auto &p : k->PosList) {
            if (p->Deleted)
                deleted.push_back(p.get());
            else if (!p->Abgerechnet && !p->Storno && !p->Storniert)
                moving.push_back(p.get());
        }
        for (TLeistKontoPos *p : moving)
            k->MovePosToKonto(p, main);
        for (TLeistKontoPos *p : deleted) {
            std::unique_ptr<TLeistKontoPos> taken = TakePos(k->PosList, p);
            // A position still marked IsNew has no stored row to delete; it is freed here when
            // taken goes out of scope.
            if (!taken->IsNew)
                main->AddPos(std::move(taken));
        }
        // An account that keeps invoiced or cancelled positions remains; only an empty one goes.
        // Erasing it frees it, so k must not be used after this.
        if (k->PosList.empty()) {
            auto &list = Konten->KontoList;
            list.erase(std::find_if(list.begin(), list.end(),
                                    [&](const auto &e) { return e.get() == k; }));
        }
    }
    return result;
}

namespace {

// Builds a reservation that belongs to no booking yet: it is neither in ReservList nor posted. The
// callers do both.
std::unique_ptr<TReserv> NewRes(TReservTyp Typ, const TDateTime &von, const TDateTime &bis,
                                const QString &ObjTyp, const TDateTime &Optbis, int WunschObj,
                                bool Verpflegung, int AnzErw, int AnzAK1, int AnzAK2,
                                int TaxAnzErw, int TaxAnzAK1, int TaxAnzAK2, int Arrang,
                                const QString &PreisTyp, double Preis)
{
    auto res = std::make_unique<TReserv>();
    res->Typ = Typ;
    res->von = von;
    res->bis = bis;
    // Half a day is added to the given time, so a plain date gives 12:00 on that day as the
    // expected check-in, and likewise for check-out.
    res->ResCheckInZeit = TDateTime::fromMSecs(von.msecs() + TDateTime::MSecsPerDay / 2);
    res->ResCheckOutZeit = TDateTime::fromMSecs(bis.msecs() + TDateTime::MSecsPerDay / 2);
    res->ObjTyp = ObjTyp;
    res->Optbis = Optbis;
    res->WunschObj = WunschObj;
    res->Verpflegung = Verpflegung;
    // The head counts, price and arrangement go into the first detail, which starts with the stay
    // and so covers all of it until others are added.
    TResDetail *d = res->Details.First();
    d->von = von;
    d->AnzErw = AnzErw;
    d->AnzAK1 = AnzAK1;
    d->AnzAK2 = AnzAK2;
    d->TaxAnzErw = TaxAnzErw;
    d->TaxAnzAK1 = TaxAnzAK1;
    d->TaxAnzAK2 = TaxAnzAK2;
    d->PreisTyp = PreisTyp;
    d->Preis = Preis;
    // A price other than 0 counts as entered by hand; 0 leaves the price unmarked.
    d->Manuell = Preis != 0;
    d->Arrang = Arrang;
    return res;
}

void ShowLodgingIncomplete()
{
    ShowMsgDlg(QStringLiteral("Logisleistungen konnten nicht vollständig verbucht werden! "
                              "Bitte überprüfen."),
               mtError, mbOK);
}

} // namespace

// Adds one reservation and posts it at once. A null result means that the given details did not
// fit and the booking is unchanged. Incomplete lodging is only reported: the reservation stays and
// is returned.
TReserv *TBuchung::AddRes(TReservTyp Typ, const TDateTime &von, const TDateTime &bis,
                          const QString &ObjTyp, const TDateTime &Optbis, int WunschObj,
                          bool Verpflegung, int AnzErw, int AnzAK1, int AnzAK2, int TaxAnzErw,
                          int TaxAnzAK1, int TaxAnzAK2, int Arrang, const QString &PreisTyp,
                          double Preis, const TResDetailList *Details)
{
    std::unique_ptr<TReserv> added = NewRes(Typ, von, bis, ObjTyp, Optbis, WunschObj, Verpflegung,
                                            AnzErw, AnzAK1, AnzAK2, TaxAnzErw, TaxAnzAK1,
                                            TaxAnzAK2, Arrang, PreisTyp, Preis);
    // Given at once, the details are posted once.
    if (Details) {
        TResDetailList fitted;
        fitted.CopyResDetsFrom(*Details);
        // Old and new period are the same here, so FitDetails shifts the details until the first
        // starts at von and drops those that start at bis or later. The caller's list is left as
        // it was, since a copy is fitted.
        if (!FitDetails(fitted, von, bis, von, bis))
            return nullptr;
        added->Details.CopyResDetsFrom(fitted);
    }
    ReservList.push_back(std::move(added));
    // The list holds the reservations by unique pointer, so this address stays valid when the list
    // grows.
    TReserv *r = ReservList.back().get();
    if (!VerbucheRes(r))
        ShowLodgingIncomplete();
    return r;
}

// Adds several equal reservations. Normally all are entered first, the rooms are assigned once,
// and then each is posted; with a reservation on the waiting list each goes through the single
// AddRes with its own assignment. A count of 0 or less adds nothing.
std::vector<TReserv *> TBuchung::AddRes(int Anzahl, TReservTyp Typ, const TDateTime &von,
                                        const TDateTime &bis, const QString &ObjTyp,
                                        const TDateTime &Optbis, int WunschObj, bool Verpflegung,
                                        int AnzErw, int AnzAK1, int AnzAK2, int TaxAnzErw,
                                        int TaxAnzAK1, int TaxAnzAK2, int Arrang,
                                        const QString &PreisTyp, double Preis)
{
    std::vector<TReserv *> added;
    // A new reservation keeps the room the assignment gave it, so that one assignment after
    // all of them ends as one after each. Not so for a reservation on the waiting list: each
    // run may take it off the list while rooms are short.
    const bool waiting = std::any_of(ReservList.begin(), ReservList.end(),
                                     [](const auto &r) { return r->WarteListe; });
    if (waiting) {
        for (int i = 0; i < Anzahl; ++i)
            added.push_back(AddRes(Typ, von, bis, ObjTyp, Optbis, WunschObj, Verpflegung, AnzErw,
                                   AnzAK1, AnzAK2, TaxAnzErw, TaxAnzAK1, TaxAnzAK2, Arrang,
                                   PreisTyp, Preis));
        return added;
    }
    for (int i = 0; i < Anzahl; ++i) {
        ReservList.push_back(NewRes(Typ, von, bis, ObjTyp, Optbis, WunschObj, Verpflegung,
                                    AnzErw, AnzAK1, AnzAK2, TaxAnzErw, TaxAnzAK1, TaxAnzAK2,
                                    Arrang, PreisTyp, Preis));
        added.push_back(ReservList.back().get());
    }
    // The rooms are assigned before any posting, because the lodging names the room. The accounts
    // are loaded first, as in VerbucheRes; if that fails no rooms are assigned and each posting
    // below reports its failure.
    if (!added.empty() && LoadKontenOnDemand())
        ValidateRes(false);
    for (TReserv *r : added)
        if (!VerbucheRes(r, false))
            ShowLodgingIncomplete();
    return added;
}

// All refusals come before the first change, so false leaves the reservation as it was. After that
// the order is fixed: details and guests are fitted while res still has its old period, then the
// new values are written, and last the lodging is cancelled and posted anew.
bool TBuchung::ChangeRes(TReserv *res, TReservTyp Typ, const TDateTime &von, const TDateTime &bis,
                         const QString &ObjTyp, const TDateTime &Optbis, int WunschObj,
                         bool Verpflegung, const TResDetailList *Details, bool checkGast)
{
    if (!res)
        return false;
    const bool vonChanged = von != res->von;
    const bool bisChanged = bis != res->bis;
    const bool checkedIn = res->Status == resCheckedIn || res->Status == resMovedIn;
    if (res->Status == resCheckedOut || res->Status == resMovedOut) {
        ShowMsgDlg(QStringLiteral("Die Belegung ist bereits ausgecheckt und kann nicht mehr "
                                  "verändert werden."),
                   mtWarning, mbOK);
        return false;
    }
    if (vonChanged || bisChanged) {
        if (res->Status == resCheckedIn && vonChanged) {
            ShowMsgDlg(QStringLiteral("Die Belegung ist bereits eingecheckt. Der Beginn kann daher "
                                      "zeitlich nicht verändert werden."),
                       mtWarning, mbOK);
            return false;
        }
        // The start of a part that follows a room move is tied to the end of the part before it;
        // changed alone, it would leave a gap or an overlap.
        if (vonChanged && res->ResRefVon) {
            ShowMsgDlg(
                QStringLiteral("Diese Belegung resultiert aus einem Umzug von Zimmer %1. Der "
                               "Beginn kann daher zeitlich nicht verändert werden.")
                    .arg(res->ResRefVon->ObjNr),
                mtWarning, mbOK);
            return false;
        }
        // A moved-in part without its previous part is still checked in.
        if (res->Status == resMovedIn && vonChanged) {
            ShowMsgDlg(QStringLiteral("Die Belegung ist bereits eingecheckt. Der Beginn kann daher "
                                      "zeitlich nicht verändert werden."),
                       mtWarning, mbOK);
            return false;
        }
        // The same holds for the end when a further room is already planned.
        if (bisChanged && res->ResRefZu) {
            ShowMsgDlg(QStringLiteral("Es wurde bereits ein Umzug auf Zimmer %1 eingeplant. Die "
                                      "Reservierung kann daher zeitlich nicht verändert werden.")
                           .arg(res->ResRefZu->ObjNr),
                       mtWarning, mbOK);
            return false;
        }
    }
    const bool categoryChanged = ObjTyp != res->ObjTyp;
    // The guest of a checked-in room stays in it: its category changes by a room move only.
    if (categoryChanged && checkedIn) {
        ShowMsgDlg(QStringLiteral("Die Belegung ist bereits eingecheckt. Die Zimmerkategorie kann "
                                  "daher nur durch einen Umzug geändert werden."),
                   mtWarning, mbOK);
        return false;
    }
    // Only a reservation with a number is asked about; one not yet stored changes its category
    // without a question. Anything but Yes, Cancel included, refuses the whole change.
    if (categoryChanged && res->Nr != 0
        && BuchungContext().Ask({TBuchungFrage::KategorieUmbuchen,
                                 QStringLiteral("Möchten Sie die Zimmerkategorie wirklich von "
                                                "%1 auf %2 umbuchen?")
                                     .arg(res->ObjTyp, ObjTyp),
                                 mbYes | mbNo | mbCancel})
            != mrYes)
        return false;
    // The details are fitted on a copy, so that a refusal leaves the reservation unchanged.
    TResDetailList fitted;
    // Without details from the caller the reservation's own are fitted to the new period.
    fitted.CopyResDetsFrom(Details ? *Details : res->Details);
    if (!FitDetails(fitted, res->von, res->bis, von, bis))
        return false;
    res->Details.CopyResDetsFrom(fitted);
    // Besides a new period or category, a newly requested room also sets the mark, but only while
    // the reservation has the status resNone and does not already have that room.
    if (vonChanged || bisChanged || categoryChanged
        || (res->Status == resNone && WunschObj != 0 && WunschObj != res->ObjNr))
        res->timeChanged = true;
    // This must run before von and bis are overwritten below: FitGaeste recognises the stays to
    // adjust by the old dates.
    if (checkGast)
        FitGaeste(res, von, bis);
    res->Typ = Typ;
    res->von = von;
    res->bis = bis;
    res->ResCheckInZeit = TDateTime::fromMSecs(von.msecs() + TDateTime::MSecsPerDay / 2);
    res->ResCheckOutZeit = TDateTime::fromMSecs(bis.msecs() + TDateTime::MSecsPerDay / 2);
    // A room chosen in the old category is no choice in the new one.
    if (categoryChanged)
        res->ObjChosen = false;
    res->ObjTyp = ObjTyp;
    res->WunschObj = WunschObj;
    res->Verpflegung = Verpflegung;
    res->Optbis = Optbis;
    // Posting reads period, category and requested room from res, so it comes after all
    // assignments. With false as second argument the other services stay on the room's accounts.
    if (StorniereRes(res, false) && !VerbucheRes(res))
        ShowMsgDlg(QStringLiteral("Logisleistungen konnten nicht korrekt verbucht werden! Bitte "
                                  "überprüfen."),
                   mtError, mbOK);
    return true;
}

// Fits the details to a new period, so that the first starts at newvon and none starts at or after
// newbis. The list may already be altered when it returns false; the callers therefore pass a
// copy.
bool TBuchung::FitDetails(TResDetailList &details, const TDateTime &oldvon, const TDateTime &oldbis,
                          const TDateTime &newvon, const TDateTime &newbis)
{
    if (details.Count() == 0) {
        ShowMsgDlg(QStringLiteral("Interner Fehler: ResDetails"), mtError, mbCancel);
        return false;
    }
    TResDetail *f = details.First();
    // A later arrival or an unchanged length shifts all details together: with details from the
    // 1st and the 5th, a stay moved from 1 to 8 to 3 to 10 has them from the 3rd and the 7th.
    // Otherwise only the first is drawn to the new start: details from the 10th and the 14th
    // become 8 and 14 when the guest comes two days earlier and the departure stays.
    if (newvon > f->von || newbis.msecs() - newvon.msecs() == oldbis.msecs() - oldvon.msecs()) {
        const qint64 shift = newvon.msecs() - f->von.msecs();
        for (int i = 0; i < details.Count(); ++i)
            details.Items(i)->von = TDateTime::fromMSecs(details.Items(i)->von.msecs() + shift);
    } else {
        f->von = newvon;
    }
    // A stay shortened to end on the 12th loses a detail from the 14th, and also one from the
    // 12th, which would have no night left.
    while (details.Count() > 0 && details.Last()->von >= newbis)
        details.Delete(details.Count() - 1);
    // The first detail now starts at newvon, so the list runs empty when the new departure is not
    // after the new arrival.
    if (details.Count() == 0) {
        ShowMsgDlg(QStringLiteral("Interner Fehler: ResDetails"), mtError, mbCancel);
        return false;
    }
    return true;
}

// Fits details and, if wanted, guests, but does not write the new period into res. The caller must
// do that afterwards, not before, since both steps compare with the old one.
bool TBuchung::CheckResDet(TReserv *res, const TDateTime &newvon, const TDateTime &newbis,
                           bool checkGast)
{
    TResDetailList fitted;
    fitted.CopyResDetsFrom(res->Details);
    if (!FitDetails(fitted, res->von, res->bis, newvon, newbis))
        return false;
    res->Details.CopyResDetsFrom(fitted);
    if (checkGast)
        FitGaeste(res, newvon, newbis);
    return true;
}

// Lets the guests follow a changed period. Only a date equal to the reservation's old one moves; a
// guest's own date stays. With a room from the 1st to the 8th extended to the 10th, a guest
// staying 3 to 8 now stays 3 to 10. Call it while res still holds the old period.
void TBuchung::FitGaeste(TReserv *res, const TDateTime &newvon, const TDateTime &newbis)
{
    bool differs = false;
    for (const auto &g : GastList) {
        if (g->Res != res)
            continue;
        // Compared before the dates are adjusted, afterwards the difference could no longer be
        // seen. The user is told only when some guest had dates of his own.
        if (g->von != res->von || g->bis != res->bis)
            differs = true;
        if (g->von == res->von)
            g->von = newvon;
        if (g->bis == res->bis)
            g->bis = newbis;
        // A stay left without any time loses its room but remains in the booking's list.
        if (g->bis <= g->von)
            g->Res = nullptr;
    }
    // Stays that just lost their room may now repeat one that already had none.
    DropDoubleGaeste();
    if (differs)
        ShowMsgDlg(QStringLiteral("Die Gastanreise und -abreise wurde angepaßt.  Bitte überprüfen "
                                  "Sie die Änderungen in der Buchung."),
                   mtInformation, mbOK);
}

// Of two equal stays the earlier in the list survives. The other is freed, so a TGast pointer
// taken before this call may no longer be valid.
void TBuchung::DropDoubleGaeste()
{
    // A stay repeats another when the same customer has a stay in the same room (or both are
    // without room); the linked stays of a room move are in different rooms and stay.
    for (size_t i = 0; i < GastList.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (GastList[j]->KndNr == GastList[i]->KndNr && GastList[j]->Res == GastList[i]->Res
                && !GastList[i]->ResVon && !GastList[i]->ResZu) {
                GastList.erase(GastList.begin() + qsizetype(i));
                // The next stay has moved up to this index, and the loop's increment would skip
                // it. i is at least 1 here, because j is smaller, so it cannot wrap below zero.
                --i;
                break;
            }
        }
    }
}

// Removes a reservation nobody has checked in to. The accounts are cleared first, while the
// reservation can still be found by them; then the links of a room move, the guests and the
// accounts let go of it, and at last it is erased. Its guests stay in the booking without a room.
bool TBuchung::DeleteRes(TReserv *res)
{
    if (!res)
        return false;
    if (res->Status == resCheckedOut || res->Status == resMovedOut) {
        ShowMsgDlg(QStringLiteral("Die Belegung ist bereits ausgecheckt und kann daher nicht "
                                  "storniert werden."),
                   mtWarning, mbOK);
        return false;
    }
    if (res->Status == resCheckedIn || res->Status == resMovedIn) {
        ShowMsgDlg(QStringLiteral("Die Belegung ist bereits eingecheckt und kann daher nicht "
                                  "storniert werden."),
                   mtWarning, mbOK);
        return false;
    }
    // Only the last part of a chain of room moves can be cancelled; otherwise the following part
    // would lose the one it continues.
    if (res->ResRefZu) {
        ShowMsgDlg(QStringLiteral("Dieser Belegung folgt ein Umzug auf Zimmer %1. Es kann daher "
                                  "keine Stornierung durchgeführt werden.")
                       .arg(res->ResRefZu->ObjNr),
                   mtWarning, mbOK);
        return false;
    }
    if (!StorniereRes(res, true))
        return false;
    // The cancelled part was the target of a move, so the part before it becomes the end of the
    // stay: a moved-out status turns into checked out, for the room here and for its guests below.
    if (TReserv *p = res->ResRefVon) {
        if (p->Status == resMovedOut)
            p->Status = resCheckedOut;
        for (const auto &g : GastList) {
            if (g->ResZu == res) {
                g->ResZu = nullptr;
                if (g->Status == gsMovedOut)
                    g->Status = gsCheckedOut;
            }
            // The continuation of that stay continues nothing any more: both links go.
            if (g->Res == res && g->ResVon == p)
                g->ResVon = nullptr;
        }
        // The link is kept as pointer and as number, on both sides; each must go, or the earlier
        // part would still refuse changes as one with a planned move.
        p->ResRefZu = nullptr;
        p->ResNrZu = 0;
        res->ResRefVon = nullptr;
        res->ResNrVon = 0;
    }
    for (const auto &g : GastList) {
        if (g->Res == res)
            g->Res = nullptr;
        if (g->ResVon == res)
            g->ResVon = nullptr;
    }
    // Guests set free above may repeat a stay that already had no room.
    DropDoubleGaeste();
    // This compares addresses and so must come before the erase, which frees res; the caller's
    // pointer is invalid afterwards.
    ForgetResInKonten(res);
    const int i = IndexOfRes(res);
    if (i >= 0)
        ReservList.erase(ReservList.begin() + i);
    return true;
}

void TBuchung::ForgetResInKonten(const TReserv *res)
{
    // Accounts and positions name a reservation without number by its object; once that is
    // freed, a later reservation at the same address must not take them over.
    if (!Konten)
        return;
    for (const auto &k : Konten->KontoList) {
        if (k->resRef == res)
            k->resRef = nullptr;
        for (const auto &p : k->PosList) {
            if (p->vonresRef == res)
                p->vonresRef = nullptr;
            // The children carry a reference of their own, so clearing that of the parent is not
            // enough.
            for (const auto &c : p->UnterPosList)
                if (c->vonresRef == res)
                    c->vonresRef = nullptr;
        }
    }
}
