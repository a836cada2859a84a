// Check-in, check-out, their undoing and room moves of a booking's reservations and guest
// stays, in memory; the caller saves the booking afterwards.

#include "booking/buchung.h"

#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/telverbuch.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/KND.h"
#include "db/tables/RES.h"

namespace {
namespace R = tbl::RES;
namespace K = tbl::KND;

// Arrival by a room move counts as being in, just like a plain check-in. resNone, resNoShow and
// resOffer are neither in nor out, so !IsIn does not imply IsOut.
bool IsIn(TReservStatus s)
{
    return s == resCheckedIn || s == resMovedIn;
}
bool IsOut(TReservStatus s)
{
    return s == resCheckedOut || s == resMovedOut;
}
// The guest overloads read the stay's own status, which can differ from its room's: a guest can
// leave while the room stays checked in.
bool IsIn(TGastStatus s)
{
    return s == gsCheckedIn || s == gsMovedIn;
}
bool IsOut(TGastStatus s)
{
    return s == gsCheckedOut || s == gsMovedOut;
}

void Info(const QString &text)
{
    ShowMsgDlg(text, mtInformation, mbOK);
}

// Only asks; the caller clears the status on yes. On any other answer it stays resNoShow, which
// the later status checks in CheckInRes and CheckInGast turn away.
bool AskNoShow()
{
    return BuchungContext().Ask({TBuchungFrage::NoShowLoeschen,
                                 QStringLiteral("Zuerst muß der Status \"No Show\" gelöscht "
                                                "werden.\rMöchten Sie den Status jetzt löschen ?"),
                                 mbYes | mbNo})
        == mrYes;
}

const QString kOccupied
    = QStringLiteral("Bitte checken Sie zuerst alle vorherigen Buchungen für dieses Zimmer aus.");
const QString kNotFound = QStringLiteral("Reservierung/Gast nicht gefunden.");
const QString kReopenOccupied = QStringLiteral(
    "Re-Check-Out nicht möglich, da bereits eine anderes Check-In für dieses Zimmer vorliegt.");

} // namespace

// First means the order of GastList, whatever the status of the stay, so the guest found may
// already have left or not yet arrived.
TGast *TBuchung::FirstGastOf(const TReserv *res) const
{
    for (const auto &g : GastList)
        if (g->Res == res)
            return g.get();
    return nullptr;
}

// Asks the database, not the reservations in memory, and leaves out this booking's own rows. Two
// reservations of the same booking in one room are therefore not noticed here.
bool TBuchung::IsObjectCheckedIn(int obj) const
{
    // The literals 1 and 4 are resCheckedIn and resMovedIn, the same pair that IsIn accepts; they
    // must change together. Cancelled rows do not occupy a room.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select count(*) as ANZ from %1 where %2 <> 1 and %3 <> :BUCHNR and %4 = "
                       ":OBJ and (%5 = 1 or %5 = 4)")
            .arg(R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR, R::RES_OBJ, R::RES_STATUS));
    q->SetParam(QStringLiteral("BUCHNR"), Nr);
    q->SetParam(QStringLiteral("OBJ"), obj);
    q->Open();
    return q->AsInteger(QStringLiteral("ANZ")) > 0;
}

void TBuchung::SyncExternalRes(const TReserv *Res, const TGast *Gast, bool Freigabe)
{
    // A check-out notice carries no name, so Gast is not looked at and may be null.
    if (!Freigabe) {
        TelNotices.push_back({false, Res->ObjNr, QString()});
        return;
    }
    // A room without guests (a walk-in, not yet stored) is announced under the booking's
    // customer.
    const int knd = Gast ? Gast->KndNr : KndNr;
    // Stays empty when the customer is not found; the notice is queued all the same.
    QString name;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :NR").arg(K::TABLE, K::KND_NR));
    q->SetParam(QStringLiteral("NR"), knd);
    q->Open();
    if (!q->Eof()) {
        // A KND_TYP other than 0 is announced by KND_NAME1 alone. For 0 the four columns are
        // joined in the order given, blank ones left out: "Herr", "", "Max", "Muster" becomes
        // "Herr Max Muster" without a double space.
        if (q->AsInteger(K::KND_TYP) != 0) {
            name = q->AsString(K::KND_NAME1);
        } else {
            QStringList parts;
            for (QLatin1StringView c : {K::KND_ANREDE, K::KND_TITEL, K::KND_NAME2, K::KND_NAME1})
                if (!q->AsString(c).trimmed().isEmpty())
                    parts << q->AsString(c).trimmed();
            name = parts.join(u' ');
        }
    }
    TelNotices.push_back({true, Res->ObjNr, name});
}

void TBuchung::TellTelNotices()
{
    // The queue is taken over and emptied before the first call, so a notice queued while the loop
    // runs waits for the next call and does not disturb the iteration.
    const std::vector<TTelNotice> notices = std::move(TelNotices);
    TelNotices.clear();
    for (const TTelNotice &n : notices) {
        if (n.CheckIn)
            BuchungContext().Tel().CheckIn(n.ObjNr, n.Name);
        else
            BuchungContext().Tel().CheckOut(n.ObjNr);
    }
}

// Checks the room first, then its guests through CheckInGast, and last sets the room's own status.
// True means that the room is in, not that every guest is: a stay that CheckInGast refuses stays
// as it was.
bool TBuchung::CheckInRes(TReserv *res, const TDateTime &CheckInDat)
{
    if (!res) {
        ShowMsgDlg(QStringLiteral("Reservierung nicht gefunden."), mtError, mbOK);
        return false;
    }
    if (res->ObjNr == 0) {
        Info(QStringLiteral("Diese Reservierung ist eine Überbuchung. Bitte zuerst  ein freies "
                            "Zimmer zuordnen."));
        return false;
    }
    if (res->Status == resNoShow && AskNoShow())
        res->Status = resNone;
    if (IsObjectCheckedIn(res->ObjNr)) {
        Info(kOccupied);
        return false;
    }
    // Refuses without a message whatever is not resNone by now: a room already in or out, an
    // offer, or a no-show the user did not want to clear.
    if (res->Status != resNone)
        return false;
    // The second half of a room move can only start once the first is resMovedOut. CheckOutRes
    // sets that status before it calls this for the next room.
    if (res->ResRefVon && res->ResRefVon->Status != resMovedOut) {
        Info(QStringLiteral("Diese Reservierung ist ein Umzug von Zimmer %1. Bitte checken Sie "
                            "dieses zuerst aus.")
                 .arg(res->ResRefVon->ObjNr));
        return false;
    }
    std::vector<TGast *> stays;
    for (const auto &g : GastList)
        if (g->Res == res)
            stays.push_back(g.get());
    // The first guest who gets in also opens the room and queues the telephone notice under his
    // name; the others find it open. With CheckInDat the 3rd, guests arriving on the 3rd are
    // checked in, while one arriving on the 5th stays gsNone and needs his own CheckInGast later.
    for (TGast *g : stays)
        CheckInGast(res, g, CheckInDat);
    // Still resNone means that no guest got in above, so no notice has been queued yet; otherwise
    // the room would be announced twice.
    if (res->Status == resNone)
        SyncExternalRes(res, nullptr, true);
    res->Status = res->ResRefVon ? resMovedIn : resCheckedIn;
    // A guest in the room ends an option: the reservation is firm from now on.
    res->Typ = rtFest;
    return true;
}

bool TBuchung::ReCheckInRes(TReserv *res)
{
    if (!res) {
        ShowMsgDlg(QStringLiteral("Reservierung nicht gefunden."), mtError, mbOK);
        return false;
    }
    if (!IsIn(res->Status)) {
        if (IsOut(res->Status))
            Info(QStringLiteral("Das Zimmer ist bereits ausgecheckt."));
        return false;
    }
    res->Status = resNone;
    // ReCheckInGast resets only stays that are in; a guest who was checked out earlier keeps that
    // status.
    for (const auto &g : GastList)
        if (g->Res == res)
            ReCheckInGast(res, g.get());
    SyncExternalRes(res, FirstGastOf(res), false);
    return true;
}

// Checks out the guests who are in, then the room, and on a planned move checks in the next room
// on the same date. Stays not yet checked in are left untouched.
bool TBuchung::CheckOutRes(TReserv *res, const TDateTime &CheckOutDat)
{
    if (!res) {
        ShowMsgDlg(QStringLiteral("Reservierung nicht gefunden."), mtError, mbOK);
        return false;
    }
    if (!IsIn(res->Status)) {
        if (res->Status == resNone)
            Info(QStringLiteral("Check-In wurde noch nicht durchgeführt."));
        return false;
    }
    std::vector<TGast *> stays;
    for (const auto &g : GastList)
        if (g->Res == res && IsIn(g->Status))
            stays.push_back(g.get());
    // Must run while the room is still in, because CheckOutGast refuses every other room status;
    // hence the room's status changes only after the loop.
    for (TGast *g : stays)
        CheckOutGast(res, g, CheckOutDat);
    // resMovedOut has to be set before CheckInRes, which refuses the next room otherwise. Its
    // result is not used: the check-out stands even when the next room is refused, for instance
    // because it has no room number. If a guest's check-out above already opened that room, the
    // call changes nothing.
    if (res->ResRefZu) {
        res->Status = resMovedOut;
        CheckInRes(res->ResRefZu, CheckOutDat);
    } else {
        res->Status = resCheckedOut;
    }
    SyncExternalRes(res, FirstGastOf(res), false);
    return true;
}

bool TBuchung::AuscheckenTrotzOffenerLeistungen(const std::vector<TReserv *> &rooms,
                                                const TGast *gast) const
{
    // Only what the check-out will do is asked about; its refusals say the rest.
    if (gast && !IsIn(gast->Status))
        return true;
    if (gast)
        for (const auto &g : GastList)
            if (g.get() != gast && g->Res == gast->Res && IsIn(g->Status))
                return true;
    QStringList open;
    // Null entries and rooms that are not in are passed over, as is a reservation without a
    // number: it is not stored yet, so there are no stored positions to look up. The rooms left
    // are named in one question, such as "12, 14".
    for (const TReserv *r : rooms)
        if (r && IsIn(r->Status) && r->Nr > 0 && !TBuchungSpeicher::ResAbgerechnet(r->Nr))
            open << QString::number(r->ObjNr);
    if (open.isEmpty())
        return true;
    const QString text = open.size() == 1
        ? QStringLiteral("Zimmer %1 hat noch nicht abgerechnete Leistungen.").arg(open.first())
        : QStringLiteral("Die Zimmer %1 haben noch nicht abgerechnete Leistungen.")
              .arg(open.join(QStringLiteral(", ")));
    return BuchungContext().Ask({TBuchungFrage::OffeneLeistungenAuschecken,
                                 text + QStringLiteral("\rTrotzdem auschecken ?"), mbYes | mbNo,
                                 mtWarning})
        == mrYes;
}

// Undoes a check-out or move-out of the room together with those of its guests. The checks come
// first, so a refusal leaves both as they were.
bool TBuchung::ReCheckOutRes(TReserv *res)
{
    if (!res) {
        ShowMsgDlg(QStringLiteral("Reservierung nicht gefunden."), mtError, mbOK);
        return false;
    }
    if (!IsOut(res->Status))
        return false;
    // Since the check-out another booking may have checked in to the room.
    if (IsObjectCheckedIn(res->ObjNr)) {
        Info(kReopenOccupied);
        return false;
    }
    // A move can be undone only from its far end: the next room must be back at resNone, or the
    // reservation would be in both rooms at once.
    if (res->Status == resMovedOut && res->ResRefZu && res->ResRefZu->Status != resNone) {
        Info(QStringLiteral("Re-Check-Out nicht möglich, da bereits ein Umzug und Check-In auf "
                            "Zimmer %1 durchgeführt wurde.")
                 .arg(res->ResRefZu->ObjNr));
        return false;
    }
    // Brings back every stay that is out, including a guest who left before the room was checked
    // out. ReCheckOutGast refuses only the one who moved on to a room that is no longer resNone.
    for (const auto &g : GastList)
        if (g->Res == res)
            ReCheckOutGast(res, g.get());
    // A guest's undo opened the room and told the telephone system already.
    const bool opened = IsIn(res->Status);
    res->Status = res->ResRefVon ? resMovedIn : resCheckedIn;
    // The room's own guest, not the booking's first one, who may be in another room.
    if (!opened)
        SyncExternalRes(res, FirstGastOf(res), true);
    return true;
}

// Checks in one stay and, if it is the first in the room, the room with it. True only when the
// guest is in afterwards.
bool TBuchung::CheckInGast(TReserv *res, TGast *gast, const TDateTime &CheckInDat)
{
    if (!res || !gast || gast->Res != res) {
        ShowMsgDlg(kNotFound, mtError, mbOK);
        return false;
    }
    if (res->ObjNr == 0) {
        Info(QStringLiteral("Die Zimmerreservierung ist eine Überbuchung. Bitte zuerst  ein "
                            "freies Zimmer zuordnen."));
        return false;
    }
    if (res->Status == resNoShow && AskNoShow())
        res->Status = resNone;
    if (IsObjectCheckedIn(res->ObjNr)) {
        Info(kOccupied);
        return false;
    }
    // A no-show that was not cleared and an offer are turned away here too, with the same message
    // as a room already checked out.
    if (IsOut(res->Status) || res->Status == resNoShow || res->Status == resOffer) {
        Info(QStringLiteral("Check-Out wurde bereits durchgeführt."));
        return false;
    }
    // Refused without a message. The stay must begin on CheckInDat; CheckInRes relies on this to
    // leave later arrivals alone when it offers every stay of the room.
    if (IsIn(gast->Status) || gast->von != CheckInDat)
        return false;
    // The guest comes from a room that is still in, so his own stay there decides. Moving on the
    // 10th, his earlier stay must end on the 10th and be gsMovedOut, which CheckOutGast sets just
    // before calling this; he then becomes gsMovedIn. Without such a stay his status stays as it
    // is and the result is false. Once the old room itself is out, he is checked in like any
    // arrival.
    if (gast->ResVon && !IsOut(gast->ResVon->Status)) {
        TGast *prev = nullptr;
        for (const auto &g : GastList)
            if (g->KndNr == gast->KndNr && g->Res == gast->ResVon && g->bis == CheckInDat) {
                prev = g.get();
                break;
            }
        if (prev) {
            if (prev->Status == gsMovedOut)
                gast->Status = gsMovedIn;
            else
                Info(QStringLiteral("Der Gast \"%1\" sollte zuerst aus Zimmer %2 ausgezogen sein.")
                         .arg(gast->Name1)
                         .arg(gast->ResVon->ObjNr));
        }
    } else {
        gast->Status = gsCheckedIn;
    }
    if (!IsIn(gast->Status))
        return false;
    // The room was opened by an earlier guest; a second notice would replace the name already
    // queued for it.
    if (res->Status != resNone)
        return true;
    SyncExternalRes(res, gast, true);
    res->Status = res->ResRefVon ? resMovedIn : resCheckedIn;
    res->Typ = rtFest;
    return true;
}

// Resets the stay only. The room's status and the telephone are left alone, even when this was the
// last guest in; ReCheckInRes handles those.
bool TBuchung::ReCheckInGast(TReserv *res, TGast *gast)
{
    if (!res || !gast || gast->Res != res) {
        ShowMsgDlg(kNotFound, mtError, mbOK);
        return false;
    }
    if (IsOut(res->Status) || res->Status == resNoShow || res->Status == resOffer) {
        Info(QStringLiteral("Der Gast ist bereits ausgecheckt."));
        return false;
    }
    if (!IsIn(gast->Status))
        return false;
    gast->Status = gsNone;
    return true;
}

// Ends one stay; the room stays in, and without a notice, until CheckOutRes. A guest with a
// planned move is checked in to his next room in the same step.
bool TBuchung::CheckOutGast(TReserv *res, TGast *gast, const TDateTime &CheckOutDat)
{
    if (!res || !gast || gast->Res != res) {
        ShowMsgDlg(kNotFound, mtError, mbOK);
        return false;
    }
    if (res->Status == resNone) {
        Info(QStringLiteral("Es wurde noch kein Check-In durchgeführt!"));
        return false;
    }
    if (!IsIn(res->Status)) {
        Info(QStringLiteral("Check-Out wurde bereits durchgeführt."));
        return false;
    }
    if (!IsIn(gast->Status)) {
        Info(QStringLiteral("Gast ist noch nicht eingecheckt!"));
        return false;
    }
    if (gast->ResZu && !IsIn(gast->ResZu->Status)) {
        // Set before CheckInGast, which searches GastList for this very stay and accepts the move
        // only if it is already gsMovedOut.
        gast->Status = gsMovedOut;
        // The continuing stay is the same customer's in the next room, starting on CheckOutDat. If
        // there is none, or its check-in is refused, this stay remains moved out.
        for (const auto &g : GastList)
            if (g->KndNr == gast->KndNr && g->Res == gast->ResZu && g->von == CheckOutDat) {
                CheckInGast(gast->ResZu, g.get(), CheckOutDat);
                break;
            }
        return true;
    }
    gast->Status = gsCheckedOut;
    return true;
}

bool TBuchung::ReCheckOutGast(TReserv *res, TGast *gast)
{
    if (!res || !gast || gast->Res != res) {
        ShowMsgDlg(kNotFound, mtError, mbOK);
        return false;
    }
    if (!IsOut(gast->Status))
        return false;
    // Same rule as for the room: once the next room has left resNone, its check-in must be undone
    // first, or the guest would be in two rooms.
    if (gast->Status == gsMovedOut && gast->ResZu && gast->ResZu->Status != resNone) {
        Info(QStringLiteral("Re-Check-Out nicht möglich, da bereits ein Umzug und Check-In auf "
                            "Zimmer %1 durchgeführt wurde.")
                 .arg(gast->ResZu->ObjNr));
        return false;
    }
    // The guest opens the checked-out room again: as for the whole room, only while no other
    // booking is in it, and the telephone system hears of it.
    const bool reopens = IsOut(res->Status);
    if (reopens && IsObjectCheckedIn(res->ObjNr)) {
        Info(kReopenOccupied);
        return false;
    }
    // The earlier status is not remembered but derived again: whoever came from another room is
    // moved in, anyone else checked in.
    gast->Status = gast->ResVon ? gsMovedIn : gsCheckedIn;
    if (reopens) {
        res->Status = res->ResRefVon ? resMovedIn : resCheckedIn;
        SyncExternalRes(res, gast, true);
    }
    return true;
}

bool TBuchung::IsGastCheckedIn(const TReserv *res, const TGast *gast) const
{
    return res && gast && gast->Res == res && IsIn(gast->Status);
}

bool TBuchung::IsGastCheckedOut(const TReserv *res, const TGast *gast) const
{
    return res && gast && gast->Res == res && IsOut(gast->Status);
}

// Splits a stay at MoveDat: the guest keeps the nights before it in resFrom and gets a new, linked
// stay in resTo for the rest. A stay from the 1st to the 8th moved on the 5th becomes 1st to 5th
// and 5th to 8th. Neither room's status nor the telephone is touched; that is left to the caller.
bool TBuchung::MoveGastTo(TReserv *resFrom, TReserv *resTo, TGast *gast, const TDateTime &MoveDat,
                          bool adhoc, bool showMsg)
{
    auto say = [&](const QString &text, TMsgDlgType type) {
        if (showMsg)
            ShowMsgDlg(text, type, mbOK);
    };
    if (!resFrom || !resTo || !gast || gast->Res != resFrom) {
        say(kNotFound, mtError);
        return false;
    }
    if (IsOut(gast->Status)) {
        say(QStringLiteral("Gast ist bereits ausgezogen!"), mtInformation);
        return false;
    }
    if (gast->Res == resTo && IsIn(gast->Status)) {
        say(QStringLiteral("Gast ist in dieses Zimmer bereits eingecheckt!"), mtInformation);
        return false;
    }
    auto n = std::make_unique<TGast>();
    n->KndNr = gast->KndNr;
    n->KndTyp = gast->KndTyp;
    n->Name1 = gast->Name1;
    n->Name2 = gast->Name2;
    n->Strasse = gast->Strasse;
    n->HausNr = gast->HausNr;
    n->Plz = gast->Plz;
    n->Ort = gast->Ort;
    n->Land = gast->Land;
    n->BeSteuer = gast->BeSteuer;
    // Both dates are taken before gast->bis is cut below; afterwards the new stay would end on
    // MoveDat and have no night. For a stay that starts after MoveDat the new one keeps the
    // original dates, and the old one is left without nights, which MoveResTo then deletes.
    n->von = std::max(MoveDat, gast->von);
    n->bis = std::max(MoveDat, gast->bis);
    n->Res = resTo;
    n->ResVon = resFrom;
    gast->bis = std::min(MoveDat, gast->bis);
    gast->ResZu = resTo;
    // Only for a move carried out at once. A planned one leaves the new stay at gsNone, to be
    // checked in when the guest checks out of the old room.
    if (adhoc) {
        gast->Status = gsMovedOut;
        n->Status = gsMovedIn;
    }
    GastList.push_back(std::move(n));
    return true;
}

// Splits the reservation at ab: a second one takes over the details, guests and nights from ab on,
// and the first is shortened to end there. Both are linked, so that a move not carried out now
// happens when CheckOutRes is called for the first.
bool TBuchung::MoveResTo(TReserv *res, const TDateTime &ab, const QString &ObjTyp, int WunschObj)
{
    if (!res)
        return false;
    // A move on the first day or outside the stay would leave one part without a night.
    if (ab <= res->von || ab >= res->bis) {
        Info(QStringLiteral("Der Umzug muß nach dem Anreisetag und vor dem Abreisetag der "
                            "Reservierung liegen."));
        return false;
    }
    // The settings valid on the day of the move start the new reservation; the first detail stands
    // in when none is found for that date.
    const TResDetail *d = res->Details.GetResDetByDate(ab);
    if (!d)
        d = res->Details.First();
    TReserv *res2 = AddRes(res->Typ, ab, res->bis, ObjTyp, TDateTime(), WunschObj, res->Verpflegung,
                           d->AnzErw, d->AnzAK1, d->AnzAK2, d->TaxAnzErw, d->TaxAnzAK1,
                           d->TaxAnzAK2, d->Arrang, d->PreisTyp, d->Preis);
    TResDetailList copies;
    for (int i = 0; i < res->Details.Count(); ++i) {
        const TResDetail &src = *res->Details.Items(i);
        // A detail is over by ab when the next one starts on or before it. With details from the
        // 1st, 4th and 7th and a move on the 5th, the first is skipped, the second is copied with
        // its start raised to the 5th, and the third is copied as it is.
        if (i + 1 < res->Details.Count() && res->Details.Items(i + 1)->von <= ab)
            continue;
        TResDetail *c = copies.Add();
        TResDetailList::CopyResDetData(src, *c);
        if (c->von < ab)
            c->von = ab;
    }
    res2->Details.CopyResDetsFrom(copies);
    // The new reservation keeps its period but is posted again with the copied details; the old
    // one is cut to ab. Guests are not fitted here (checkGast false), since the loop below still
    // needs their full dates to split them. If either change fails, the new reservation is removed
    // again.
    if (!ChangeRes(res2, res2->Typ, res2->von, res2->bis, res2->ObjTyp, res2->Optbis,
                   res2->WunschObj, res2->Verpflegung, nullptr, false)
        || !ChangeRes(res, res->Typ, res->von, ab, res->ObjTyp, res->Optbis, res->WunschObj,
                      res->Verpflegung, nullptr, false)) {
        DeleteRes(res2);
        return false;
    }
    // Only a room with its guest in it can be moved out of at once; the new room passes the
    // guards of a check-in, and the telephone system hears of both rooms.
    bool immediate = false;
    // Offered only when the day of the move has come or is past. Refusing the question, or a new
    // room that cannot be entered, drops just the immediate check-in; the split itself still goes
    // ahead as a planned move.
    if (ab.dateOnly() <= TDateTime::Today() && IsIn(res->Status)
        && BuchungContext().Ask({TBuchungFrage::UmzugSofort,
                                 QStringLiteral("Soll ein automatischer Check-Out und Check-In "
                                                "durchgeführt werden ?"),
                                 mbYes | mbNo})
            == mrYes) {
        if (res2->ObjNr == 0)
            Info(QStringLiteral("Die Zimmerreservierung ist eine Überbuchung. Bitte zuerst  ein "
                                "freies Zimmer zuordnen."));
        else if (IsObjectCheckedIn(res2->ObjNr))
            Info(kOccupied);
        else
            immediate = true;
    }
    // Collected first, because MoveGastTo appends to GastList and DeleteGast erases from it, which
    // would invalidate an iteration over the list. The pointers stay valid, as each stay is its
    // own heap object.
    std::vector<TGast *> stays;
    for (const auto &g : GastList)
        if (g->Res == res)
            stays.push_back(g.get());
    for (TGast *g : stays) {
        // With a move on the 5th, a guest from the 1st to the 8th is split, one leaving on the 4th
        // stays where he is, and one from the 6th to the 8th belongs wholly to the new room, so
        // his old stay goes.
        const bool startsLater = g->von >= ab;
        if (g->bis > ab)
            MoveGastTo(res, res2, g, ab, immediate && IsIn(g->Status), false);
        if (startsLater) {
            // The old stay is about to vanish, so the new one must not point back to it:
            // CheckInGast would look for a stay he moved out of, find none and refuse him while
            // the old room is in.
            for (const auto &o : GastList)
                if (o->ResVon == res && o->KndNr == g->KndNr)
                    o->ResVon = nullptr;
            DeleteGast(IndexOfGast(g));
        }
    }
    res2->ResRefVon = res;
    res->ResRefZu = res2;
    // The statuses are set directly, as MoveGastTo has already switched the guests who were in.
    // The old room's notice is queued before the new one's.
    if (immediate) {
        res->Status = resMovedOut;
        res2->Status = resMovedIn;
        res2->Typ = rtFest;
        SyncExternalRes(res, FirstGastOf(res), false);
        SyncExternalRes(res2, FirstGastOf(res2), true);
    }
    CheckResDet(res, res->von, res->bis, false);
    CheckResDet(res2, res2->von, res2->bis, false);
    return true;
}

// An index outside the list is ignored. Erasing destroys the stay, so pointers to it must not be
// used afterwards.
void TBuchung::DeleteGast(int Index)
{
    if (Index >= 0 && Index < int(GastList.size()))
        GastList.erase(GastList.begin() + Index);
}
