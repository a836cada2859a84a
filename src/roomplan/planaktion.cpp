/*
 * Carries out what the user asks for on the room plan, from the table of menu actions to the
 * stored booking. An action on a bar loads its booking into B, checks that the reservation still
 * matches what the plan showed, asks, changes B and saves. Load sets FRes to the reservation
 * inside B, and the steps after it work on that pointer. Actions that can be undone call Push
 * before Save; Save completes the undo entry, or Drop removes it when nothing was stored. Room
 * states are written after a successful save. Two methods differ: NeueReservierungen fills B
 * without saving, and Loeschen deletes without Save.
 */
#include "roomplan/planaktion.h"

#include "booking/accounts/positionsabweisung.h"
#include "booking/buchungspeicher.h"
#include "db/tables/ARRANGEMENT.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/workcontext.h"
#include "roomplan/bpconf.h"
#include "roomplan/planundo.h"

#include <optional>

namespace {

const QString kNichtGeladen = QStringLiteral("Buchung konnte nicht geladen werden.");

// Booking nr did not load. Deleted at another workstation, it is said so, and the plan, which
// still shows it, is read anew (Stale); otherwise NotLoaded, with the message unless silent.
TPlanResult NichtGeladen(int nr, bool silent)
{
    // A number of 0 or less belongs to no booking and is not looked up as deleted. The message
    // about a deleted booking appears even with silent set, because silent covers the plain load
    // error alone.
    if (nr > 0 && TBuchungSpeicher::Geloescht(nr)) {
        ShowMsgDlg(TBuchungSpeicher::GeloeschtText(
                       nr, QStringLiteral("Der Belegungsplan wird neu geladen.")),
                   mtWarning, mbOK);
        return TPlanResult::Stale;
    }
    if (!silent)
        ShowMsgDlg(kNichtGeladen, mtError, mbOK);
    return TPlanResult::NotLoaded;
}

// An offer has the option type too and differs by its status resOffer. It is left out here, so
// confirming options passes over offers.
bool IsOption(const TReserv &r)
{
    return r.Typ == rtOption && r.Status != resOffer;
}

} // namespace

// The list is built on the first call and lives until the program ends, so pointers into it stay
// valid. In each entry the number is the right the action needs, 0 for none, and the last flag
// says whether a bar must be selected. In the menu texts a single & marks the shortcut letter and
// && shows as one &.
const QList<TPlanActionDef> &PlanActionDefs()
{
    static const QList<TPlanActionDef> defs = [] {
        const auto S = [](const char *t) { return QString::fromUtf8(t); };
        return QList<TPlanActionDef> {
            {S("BuchungNeu"), S("&Neue Buchung"), S("Neue Buchung"), 303, false},
            {S("BuchungEdit"), S("Buchung &bearbeiten"), S("Buchung bearbeiten"), 303, true},
            {S("BuchungDruck"), S("Buchung &drucken"), S("Buchung drucken"), 0, true},
            {S("BuchungDelete"), S("Buchung löschen"), S("Buchung löschen"), 303, true},
            {S("acMeldeschein"), S("Meldeschein..."), S("Meldeschein ausdrucken"), 0, false},
            {S("BuchungCheckIn"), S("Check-&In"), S("Check-In durchführen"), 304, true},
            {S("BuchungCheckOut"), S("Check-&Out"), S("Check-Out durchführen"), 305, true},
            {S("BuchungReCheckIn"), S("Check-In rückgängig"), S("Check-In rückgängig machen"), 304, true},
            {S("BuchungReCheckOut"), S("Check-Out rückgängig"), S("Check-Out rückgängig machen"), 305, true},
            {S("BuchungOptionBest"), S("Option bestätigen"), S("Optionale Reservierung bestätigen"), 303, true},
            {S("BuchungGruppenCheckIn"), S("Gruppen Check-In"), S("Gruppen Check-In durchführen"), 304, true},
            {S("BuchungGruppenCheckOut"), S("Gruppen Check-Out"), S("Gruppen Check-Out durchführen"), 305, true},
            {S("BuchungGruppenOptionBest"), S("Gruppen Option bestätigen"), S("Alle optionalen Reservierungen bestätigen"), 303, true},
            {S("BuchungLeistErfassung"), S("&Leistungen && Logis"), S("Leistungen & Logis"), 306, true},
            {S("BuchungRechnung"), S("&Rechnung erstellen"), S("Rechnung erstellen/bearbeiten"), 307, true},
            {S("BuchungSuche"), S("Buchung/Gast &suchen"), S("Buchung/Gast suchen"), 303, false},
            {S("BuchungNoShow"), S("Show / No Show"), S("No Show - Status ändern"), 303, true},
            {S("BuchungAngebot"), S("Angebot"), S("Kennzeichnung Angebot"), 303, true},
            {S("KurkartenDrucken"), S("Kurkarten drucken"), S("Ausdrucken der Kurkarten"), 0, false},
            {S("BuchungPlandruck"), S("Belegungsplan drucken"), S("Belegungsplan drucken"), 0, false},
            {S("ModeNew"), S("Modus Neuanlage"), S("Neue Reservierung anlegen"), 303, false},
            {S("ModeAdd"), S("Modus Hinzufügen"), S("Reservierung zur Buchung hinzufügen"), 303, false},
            {S("ModeEdit"), S("Modus Bearbeiten"), S("Reservierung verkürzen oder verlängern"), 303, false},
            {S("ModeMove"), S("Modus Umbuchen"), S("Reservierung auf anderes Zimmer umbuchen"), 303, false},
            {S("ModeMoveTo"), S("Modus Umziehen"), S("Umziehen auf anderes Zimmer"), 303, false},
        };
    }();
    return defs;
}

// The name must match exactly, including case. An unknown name gives null, which the caller has to
// test.
const TPlanActionDef *PlanActionDef(const QString &Name)
{
    for (const TPlanActionDef &d : PlanActionDefs())
        if (d.Name == Name)
            return &d;
    return nullptr;
}

// hasRight is the caller's answer for d.Right and does not matter when that is 0. So BuchungDruck
// needs just a selected bar, BuchungNeu just right 303, and BuchungCheckIn both right 304 and a
// bar.
bool PlanActionEnabled(const TPlanActionDef &d, bool hasRight, bool barSelected)
{
    return (d.Right == 0 || hasRight) && (!d.Bar || barSelected);
}

// Copies by value what Load later compares, so the snapshot stays usable when the plan's cache,
// which owns the item, is emptied in the meantime.
TBarSeen TBarSeen::Of(const TBelegItem &b)
{
    TBarSeen s;
    s.BuchNr = b.BuchNr;
    s.ResNr = b.ResNr;
    s.Von = b.Resvon;
    s.Bis = b.Resbis;
    s.ObjTyp = b.ResObjTyp;
    s.ObjNr = b.ResObjNr;
    s.Status = b.ResStatus;
    s.Typ = b.ResTyp;
    return s;
}

TPlanResult TPlanAktion::Load(const TBarSeen &seen, bool silent)
{
    // Traces of the previous action go first. A failed load then leaves no pointer into an earlier
    // booking, and a later Drop cannot remove an entry that is not this action's.
    FRes = nullptr;
    FPushed = false;
    Rooms.clear();
    if (seen.BuchNr <= 0 || !B.LoadBuchung(seen.BuchNr))
        return NichtGeladen(seen.BuchNr, silent);
    TReserv *r = B.ResByNr(seen.ResNr);
    // A difference in dates, room, category, status or type means the user decided on an outdated
    // picture. If the bar showed room 12 and another desk has since moved the stay to 14, the
    // action ends as Stale before anything is changed. A cancelled reservation counts as gone.
    // This message ignores silent.
    if (!r || r->DataStorno || r->von != seen.Von || r->bis != seen.Bis || r->ObjNr != seen.ObjNr
        || r->ObjTyp.compare(seen.ObjTyp, Qt::CaseInsensitive) != 0 || int(r->Status) != seen.Status
        || int(r->Typ) != seen.Typ) {
        ShowMsgDlg(QStringLiteral("Die Reservierung wurde inzwischen an einem anderen Arbeitsplatz "
                                  "geändert oder storniert. Der Belegungsplan wird neu geladen."),
                   mtInformation, mbOK);
        return TPlanResult::Stale;
    }
    // Set after every check has passed, so actions may use FRes without a null test once Load
    // returned Done.
    FRes = r;
    return TPlanResult::Done;
}

// Anything but Yes counts as a refusal. withCancel adds a button, but No and Cancel lead to the
// same result.
bool TPlanAktion::Confirm(const QString &key, const QString &text, bool withCancel) const
{
    return WorkContext().Ask({key, text, withCancel ? mbYes | mbNo | mbCancel : mbYes | mbNo})
        == mrYes;
}

// FPushed records whether an entry was really made; without an undo list it stays false, and Save
// and Drop then leave Undo alone. The room number is the one FRes holds at this moment, so
// Umbuchen, which calls this before its change, records the old room.
void TPlanAktion::Push(const QString &menuText)
{
    FPushed = Undo
        && Undo->Push(menuText, false, B.Nr, FRes ? QString::number(FRes->ObjNr) : QString());
}

void TPlanAktion::Drop()
{
    // Only the entry this action recorded; an older one stays.
    if (FPushed)
        Undo->Drop();
    // Cleared so that a second Drop cannot take an older entry off the list.
    FPushed = false;
}

TPlanResult TPlanAktion::Save()
{
    // What the save changes in the accounts is recorded inside it, under the booking's lock,
    // which every posting waits for: what another desk posted before or after it is not the
    // action's, and its undo leaves it alone.
    std::optional<TKontoMitschnitt> saves;
    // Set up before SaveBuchung, since it has to be there while the save runs. Without an undo
    // entry there is nothing to record for.
    if (FPushed)
        saves.emplace(B.Nr);
    // Each action reads the booking anew.
    const TPositionsAbweisung worte(
        QStringLiteral("Die Änderung im Belegungsplan wurde nicht gespeichert."),
        QStringLiteral("Bitte führen Sie die Aktion erneut aus."));
    // A refused save takes its entry back, or the undo list would offer to reverse something that
    // was never stored.
    if (!B.SaveBuchung()) {
        Drop();
        return TPlanResult::Refused;
    }
    // Comes after the save because the entry needs the version the booking was stored under.
    if (saves)
        Undo->Settle(B.StoredVersion, *saves);
    // The entry now belongs to the undo list, so a later Drop must not touch it.
    FPushed = false;
    return TPlanResult::Done;
}

// ObjNr 0 is a reservation without a room and is skipped. Rooms collects the states that were
// really written, and Load empties it for the next action.
void TPlanAktion::SetRoomStatus(int ObjNr, int Status)
{
    // A status that cannot be written leaves the stored booking as it is.
    if (ObjNr != 0 && DMCommon && DMCommon->SetObjektStatus(ObjNr, Status, false))
        Rooms.append({ObjNr, Status});
}

TPlanResult TPlanAktion::Veraendern(const TBarSeen &seen, const TDateTime &von,
                                    const TDateTime &bis)
{
    if (const TPlanResult l = Load(seen, false); l != TPlanResult::Done)
        return l;
    // Pushed before the question, which is why a No or a refused change has to call Drop below.
    // The || lets ChangeRes run after a Yes only.
    Push(QStringLiteral("Änderung"));
    // Type, category, option date, wished room and board are passed on unchanged; the dates alone
    // are new, cut to whole days.
    if (!Confirm(FrageVeraenderung, QStringLiteral("Veränderung wirklich durchführen ?"), true)
        || !B.ChangeRes(FRes, FRes->Typ, von.dateOnly(), bis.dateOnly(), FRes->ObjTyp, FRes->Optbis,
                        FRes->WunschObj, FRes->Verpflegung, nullptr, true)) {
        Drop();
        return TPlanResult::Refused;
    }
    return Save();
}

// Works like Veraendern but passes the target category and room along with the dates, so the
// reservation as a whole changes room. Umziehen is the one that starts from a day within the stay.
TPlanResult TPlanAktion::Umbuchen(const TBarSeen &seen, const TDateTime &von, const TDateTime &bis,
                                  const QString &ObjTyp, int ObjNr)
{
    if (const TPlanResult l = Load(seen, false); l != TPlanResult::Done)
        return l;
    Push(QStringLiteral("Umbuchung"));
    if (!Confirm(FrageUmbuchung, QStringLiteral("Umbuchung wirklich durchführen ?"), true)
        || !B.ChangeRes(FRes, FRes->Typ, von.dateOnly(), bis.dateOnly(), ObjTyp, FRes->Optbis,
                        ObjNr, FRes->Verpflegung, nullptr, true)) {
        Drop();
        return TPlanResult::Refused;
    }
    return Save();
}

TPlanResult TPlanAktion::Umziehen(const TBarSeen &seen, const TDateTime &ab, const QString &ObjTyp,
                                  int ObjNr)
{
    if (const TPlanResult l = Load(seen, false); l != TPlanResult::Done)
        return l;
    if (!Confirm(FrageUmzug, QStringLiteral("Umzug wirklich durchführen ?"), true)
        || !B.MoveResTo(FRes, ab.dateOnly(), ObjTyp, ObjNr))
        return TPlanResult::Refused;
    // Pushed after the move succeeded, so the refusal above has no entry to drop. It still has to
    // precede Save, which looks at FPushed before it starts recording.
    Push(QStringLiteral("Umzug"));
    return Save();
}

// At least one adult even for a room listed with 0 beds. With MaxPersonen 3 beds give 3 adults,
// without it 1.
int TPlanAktion::NeueErwachsene(int Betten, bool MaxPersonen)
{
    return MaxPersonen ? std::max(1, Betten) : 1;
}

// Adds one firm reservation per period, in list order, to booking BuchNr, or to a new booking when
// BuchNr is 0 or less. Done means that B is ready; nothing is stored yet, so the caller must still
// save it.
TPlanResult TPlanAktion::NeueReservierungen(const QList<TNeuePeriode> &perioden, int BuchNr)
{
    B.InitBuchung();
    if (BuchNr > 0 && !B.LoadBuchung(BuchNr))
        return NichtGeladen(BuchNr, false);
    namespace A = tbl::ARRANGEMENT;
    const QString standard = QStringLiteral("select %1 from %2 where %3 = 1 order by %1")
                                 .arg(A::ARR_NR, A::TABLE, A::ARR_STANDARD);
    for (const TNeuePeriode &p : perioden) {
        // Stays 0 when no arrangement is marked as standard; with several, the lowest number is
        // taken.
        int arrang = 0;
        {
            auto q = DDBasic->NewQuery(standard);
            q->Open();
            if (!q->Eof())
                arrang = q->AsInteger(A::ARR_NR);
        }
        const int erw = NeueErwachsene(p.Betten, PlanSwitches.ResSetMaxPersAnzahl);
        B.AddRes(rtFest, p.Von.dateOnly(), p.Bis.dateOnly(), p.ObjTyp, TDateTime(), p.ObjNr,
                 TReserv::VerpflegungDefault, erw, 0, 0, erw, 0, 0, arrang,
                 QStringLiteral("STANDARD"), 0);
    }
    return TPlanResult::Done;
}

TPlanResult TPlanAktion::CheckIn(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    // The question depends on the room, so DMCommon asks it in place of Confirm; without DMCommon
    // the check-in is refused. Up to here just B in memory has changed, so returning early leaves
    // the database as it was.
    if (!DMCommon || !DMCommon->AskForCheckInRes(FRes->ObjNr)
        || !B.CheckInRes(FRes, FRes->von))
        return TPlanResult::Refused;
    Push(QStringLiteral("Check-In"));
    // Read before the save, so that the step after it does not depend on FRes.
    const int room = FRes->ObjNr;
    const TPlanResult saved = Save();
    // The occupied room becomes dirty (1), but not when the save failed: the room state would then
    // tell of a check-in that did not happen.
    if (saved == TPlanResult::Done)
        SetRoomStatus(room, 1);
    return saved;
}

TPlanResult TPlanAktion::CheckOut(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, false); l != TPlanResult::Done)
        return l;
    // The order matters: first the user's yes, then the check on open services, and the change to
    // the reservation last. A refusal at any point ends the action before Save.
    if (!Confirm(FrageCheckOut, QStringLiteral("Check-Out durchführen ?"))
        || !B.AuscheckenTrotzOffenerLeistungen({FRes})
        || !B.CheckOutRes(FRes, FRes->bis))
        return TPlanResult::Refused;
    Push(QStringLiteral("Check-Out"));
    const int room = FRes->ObjNr;
    const TPlanResult saved = Save();
    if (saved == TPlanResult::Done)
        SetRoomStatus(room, 1);
    return saved;
}

// Makes no undo entry, as Push is not called. The room goes back to clean (0), the reverse of what
// CheckIn sets, and again after a successful save only.
TPlanResult TPlanAktion::ReCheckIn(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    if (!Confirm(FrageReCheckIn, QStringLiteral("Möchten Sie den Check-In rückgängig machen ?"))
        || !B.ReCheckInRes(FRes))
        return TPlanResult::Refused;
    const int room = FRes->ObjNr;
    const TPlanResult saved = Save();
    if (saved == TPlanResult::Done)
        SetRoomStatus(room, 0);
    return saved;
}

// Leaves the room state alone: the room stays as dirty or clean as it is now. There is no undo
// entry either.
TPlanResult TPlanAktion::ReCheckOut(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, false); l != TPlanResult::Done)
        return l;
    if (!Confirm(FrageReCheckOut, QStringLiteral("Möchten Sie den Check-Out rückgängig machen ?"))
        || !B.ReCheckOutRes(FRes))
        return TPlanResult::Refused;
    return Save();
}

TPlanResult TPlanAktion::OptionBestaetigen(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    // A firm reservation or an offer is refused without a question or message.
    if (!IsOption(*FRes)
        || !Confirm(FrageOption, QStringLiteral("Optionale Reservierung bestätigen ?")))
        return TPlanResult::Refused;
    FRes->OptionBestaetigen();
    return Save();
}

TPlanResult TPlanAktion::GruppenCheckIn(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    QList<TReserv *> group;
    bool clean = true;
    for (const auto &r : B.ReservList) {
        // The group is every reservation of the booking that is not cancelled and arrives on the
        // same day as the clicked bar. With arrivals on 3, 3 and 5 May and a click on the first,
        // two are checked in.
        if (r->DataStorno || r->von != FRes->von)
            continue;
        group << r.get();
        // One room that is not clean is enough to change the question, but it does not block the
        // check-in. Without DMCommon the rooms count as clean.
        if (DMCommon && DMCommon->GetObjektStatus(r->ObjNr) != 0)
            clean = false;
    }
    const QString question = clean ? QStringLiteral("Check-In durchführen?")
                                   : QStringLiteral("Nicht alle Zimmer sind gereinigt. Trotzdem "
                                                    "Check-In durchführen?");
    if (!Confirm(FrageGruppe, question))
        return TPlanResult::Refused;
    QList<int> done;
    // A reservation that refuses the check-in is left out and the others go on. done holds the
    // rooms of those that succeeded, with 0 for one without a room, which SetRoomStatus skips.
    for (TReserv *r : std::as_const(group))
        if (B.CheckInRes(r, r->von))
            done << r->ObjNr;
    return SaveAndMarkDirty(done);
}

// Last step of both group actions. An empty list means that no reservation changed, so nothing is
// saved and the result is Refused. A room state that cannot be written does not alter the result,
// because the booking is stored by then.
TPlanResult TPlanAktion::SaveAndMarkDirty(const QList<int> &rooms)
{
    // Only what was stored makes rooms dirty.
    if (rooms.isEmpty() || Save() != TPlanResult::Done)
        return TPlanResult::Refused;
    for (int room : rooms)
        SetRoomStatus(room, 1);
    return TPlanResult::Done;
}

TPlanResult TPlanAktion::GruppenCheckOut(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    if (!Confirm(FrageGruppe, QStringLiteral("Gruppen Check-Out durchführen ?")))
        return TPlanResult::Refused;
    QList<TReserv *> group;
    // Here the group is formed by the departure day, where GruppenCheckIn goes by the arrival day.
    for (const auto &r : B.ReservList)
        if (!r->DataStorno && r->bis == FRes->bis)
            group << r.get();
    // Asked once for the whole group, so a refusal stops all of them; in the loop below a refusal
    // affects a single reservation.
    if (!B.AuscheckenTrotzOffenerLeistungen({group.begin(), group.end()}))
        return TPlanResult::Refused;
    QList<int> done;
    for (TReserv *r : std::as_const(group))
        if (B.CheckOutRes(r, r->bis))
            done << r->ObjNr;
    return SaveAndMarkDirty(done);
}

// Collects options from the whole booking whatever their dates; the clicked bar need not be an
// option itself.
TPlanResult TPlanAktion::GruppenOptionBestaetigen(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    QList<TReserv *> options;
    for (const auto &r : B.ReservList)
        if (!r->DataStorno && IsOption(*r))
            options << r.get();
    const int n = int(options.size());
    // Fills both places marked %2: 1 gives "Reservierung" and "Option", 3 gives "Reservierungen"
    // and "Optionen".
    const QString s = n > 1 ? QStringLiteral("en") : QString();
    // With no option found the || ends the action before a question appears.
    if (n == 0
        || !Confirm(FrageOption, QStringLiteral("Die Buchung enthält %1 optionale Reservierung%2. "
                                                "Option%2 bestätigen ?")
                                     .arg(n)
                                     .arg(s)))
        return TPlanResult::Refused;
    for (TReserv *r : std::as_const(options))
        r->OptionBestaetigen();
    return Save();
}

TPlanResult TPlanAktion::NoShow(const TBarSeen &seen)
{
    // Tested on the plan's snapshot to spare a load. The answer still holds afterwards, because
    // Load insists on the same status. An offer has a status of its own and is turned away here as
    // well.
    if (seen.Status != resNone && seen.Status != resNoShow) {
        ShowMsgDlg(QStringLiteral("Reservierungen, die bereits auf Check-In oder Check-Out gesetzt "
                                  "sind,\rkönnen nicht auf \"No Show\" gesetzt werden."),
                   mtInformation, mbOK);
        return TPlanResult::Refused;
    }
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    // The action is a switch: a no-show goes back to resNone, a reservation without status becomes
    // a no-show. Question and new status both follow from this one value.
    const bool noShow = FRes->Status == resNoShow;
    if (!Confirm(FrageStatus,
                 noShow ? QStringLiteral("Soll der Reservierungsstatus auf \"show\" zurückgesetzt "
                                         "werden ?")
                        : QStringLiteral("Soll der Reservierungsstatus auf \"no show\" gesetzt "
                                         "werden ?")))
        return TPlanResult::Refused;
    Push(QStringLiteral("Buchungsstatus"));
    FRes->Status = noShow ? resNone : resNoShow;
    return Save();
}

TPlanResult TPlanAktion::Angebot(const TBarSeen &seen)
{
    // Decided on the snapshot before loading, as in NoShow; Load then makes sure that the stored
    // type is the same.
    if (seen.Typ != rtOption) {
        ShowMsgDlg(QStringLiteral("Es können nur Optionsbuchungen zur Angebotserstellung "
                                  "gekennzeichnet werden!"),
                   mtInformation, mbOK);
        return TPlanResult::Refused;
    }
    if (const TPlanResult l = Load(seen, true); l != TPlanResult::Done)
        return l;
    const bool offer = FRes->Status == resOffer;
    if (!Confirm(FrageStatus,
                 offer ? QStringLiteral("Soll die Angebotskennzeichnung zurückgesetzt werden ?")
                       : QStringLiteral("Soll die Reservierung als Angebot gekennzeichnet "
                                        "werden ?")))
        return TPlanResult::Refused;
    // Withdrawing the offer leaves the option type in place, so the reservation can be confirmed
    // as an option again. No undo entry is made.
    FRes->Status = offer ? resNone : resOffer;
    return Save();
}

TPlanResult TPlanAktion::Loeschen(const TBarSeen &seen)
{
    if (const TPlanResult l = Load(seen, false); l != TPlanResult::Done)
        return l;
    // The open positions that go with the booking, as they stand when the person is asked:
    // one another desk posts or changes after this keeps the booking.
    TKontoStand gesehen;
    try {
        gesehen = TKontoStand::ReadPositionen(B.Nr);
    } catch (const std::exception &) {
        // The booking was loaded a moment ago, so a failed read may mean that another desk has
        // deleted it. NichtGeladen finds out and returns Stale in that case, otherwise NotLoaded
        // with the error message.
        return NichtGeladen(B.Nr, false);
    }
    // DeleteBuchung receives the positions read before the question, so it can compare them with
    // the stored ones. It writes to the database itself, hence no Save, and the deletion gets no
    // undo entry.
    if (!Confirm(FrageLoeschen, QStringLiteral("Möchten Sie die Buchung wirklich löschen ?"), true)
        || !B.DeleteBuchung(B.Nr, &gesehen))
        return TPlanResult::Refused;
    return TPlanResult::Done;
}
