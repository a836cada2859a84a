// The protocol of loading and saving a booking as a whole: the rows of BUCH, RES, RESDET and
// BUCHGAST (their mapping in buchungrows.cpp) and the booking's service accounts. A save deletes
// the booking's rows and writes them anew, all in one transaction, so a failure at any statement
// leaves the stored booking as it was; only the booking's row and the row of a reservation that
// stays in the booking stay in place, set to the values the new row would hold where it differs
// (the reservation table's many indexes grow deeper with the hotel's history).

#include "booking/buchungspeicher.h"
#include "booking/buchung.h"
#include "booking/buchungrows.h"
#include "booking/freeroomsearches.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchungcontext.h"
#include "booking/telverbuch.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/rowgather.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/numberblocks.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "db/tables/RESSTORNO.h"
#include "db/tables/ZAHLUNG.h"

#include <QScopeGuard>

#include <algorithm>

namespace {
namespace B = tbl::BUCH;
namespace R = tbl::RES;
namespace D = tbl::RESDET;
namespace G = tbl::BUCHGAST;
namespace L = tbl::LEISTKONTO;
namespace Z = tbl::ZAHLUNG;

const QString kSaveError = QStringLiteral("Fehler beim Speichern der Buchung: ");
const QString kDeleteError = QStringLiteral("Fehler beim Löschen der Buchung: ");

// Runs a statement of the save on the booking's number; the connection keeps it prepared for
// the next save.
void Exec(const QString &sql, int BuchNr)
{
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("NR"), BuchNr);
    q.ExecSQL();
}

// The numbers of the booking's stored live reservations.
QSet<int> StoredResNrs(int BuchNr)
{
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :NR and %4 <> 1")
                                       .arg(R::RES_NR, R::TABLE, R::RES_BUCHNR, R::RES_DATASTORNO));
    q.SetParam(QStringLiteral("NR"), BuchNr);
    q.Open();
    QSet<int> nrs;
    for (; !q.Eof(); q.Next())
        nrs.insert(q.Field(0).toInt());
    q.Close();
    return nrs;
}

// The rows of the booking itself: stays, details and live reservations, and the booking row.
// kept: null when every live reservation row goes; otherwise the booking's stored live
// reservations, of which the rows of those the object still holds stay (kept is left with
// their numbers) and the others go, and the row of a stored booking stays as well.
void DeleteRows(TBuchung &b, int BuchNr, QSet<int> *kept = nullptr)
{
    Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(G::TABLE, G::BG_BUCHNR), BuchNr);
    Exec(QStringLiteral("delete from %1 where %2 in (select %3 from %4 where %5 <> 1 and %6 = :NR)")
             .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR),
         BuchNr);
    if (TBuchungSpeicher::ChannelManagerActive && TBuchungSpeicher::ChannelManagerActive())
        b.HSResCopy(BuchNr);
    if (!kept) {
        Exec(QStringLiteral("delete from %1 where %2 <> 1 and %3 = :NR")
                 .arg(R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR),
             BuchNr);
    } else {
        QSet<int> held;
        for (const auto &r : b.ReservList)
            if (r->Nr != 0)
                held.insert(r->Nr);
        for (auto it = kept->begin(); it != kept->end();) {
            if (held.contains(*it)) {
                ++it;
                continue;
            }
            Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(R::TABLE, R::RES_NR), *it);
            it = kept->erase(it);
        }
    }
    // A save's booking row stays (its version checked and counted up under its lock).
    if (!kept || b.StoredVersion < 0)
        Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(B::TABLE, B::BUCH_NR), BuchNr);
}

// What the object had before a save drew numbers, put back when the save fails, so that a
// rolled-back number is never used again by this object.
struct TNumbers
{
    int BuchNr;
    QList<std::array<int, 3>> Res;
    QStringList OldResNrs;
    QList<bool> TimeChanged;

    explicit TNumbers(const TBuchung &b) : BuchNr(b.Nr), OldResNrs(b.oldResNrs)
    {
        for (const auto &r : b.ReservList) {
            Res << std::array<int, 3> {r->Nr, r->ResNrVon, r->ResNrZu};
            TimeChanged << r->timeChanged;
        }
    }
    void Restore(TBuchung &b) const
    {
        b.Nr = BuchNr;
        b.oldResNrs = OldResNrs;
        for (size_t i = 0; i < b.ReservList.size() && int(i) < Res.size(); ++i) {
            b.ReservList[i]->Nr = Res[i][0];
            b.ReservList[i]->ResNrVon = Res[i][1];
            b.ReservList[i]->ResNrZu = Res[i][2];
            b.ReservList[i]->timeChanged = TimeChanged[i];
        }
    }
};

// Open lodging was posted with the room the reservation had then; the save may have given it
// another one (or one off the waiting list): the positions name the room it is stored with.
void LodgingFollowsRooms(TBuchung &b)
{
    // The booking's accounts hold only its own positions (the writer stores the account's
    // booking as their origin): a new booking's were posted before it had a number.
    auto follow = [&](const TReserv &r, TLeistKontoPos &p) {
        // Lodging posted without a room (on the waiting list, or before the save's assignment)
        // names none (-1); a reservation still without one leaves it so.
        const bool noRoom = r.ObjNr == 0 && (p.ZObjNr == 0 || p.ZObjNr == -1);
        if (noRoom || p.ZObjNr == r.ObjNr || p.Deleted || p.Abgerechnet || p.Storno || p.Storniert
            || !p.IsLogisPos(p.vonBuchNr, r.Nr, &r))
            return;
        // A rolled-back save leaves the position as it was posted.
        TTransaction::AfterRollback([&p, obj = p.ZObjNr, changed = p.Changed] {
            p.ZObjNr = obj;
            p.Changed = changed;
        });
        p.ZObjNr = r.ObjNr;
        p.Changed = true;
    };
    if (b.Konten) {
        for (const auto &r : b.ReservList)
            for (const auto &k : b.Konten->KontoList)
                for (const auto &p : k->PosList) {
                    follow(*r, *p);
                    for (const auto &c : p->UnterPosList)
                        follow(*r, *c);
                }
        return;
    }
    // The accounts are not loaded: the stored open lodging of a stored reservation whose room
    // changed.
    static const QString where
        = QStringLiteral(" where %1 = :BUCHNR and %2 = :RESNR and %3 in (%4, %5, %6, %7) and %8 = "
                         "0 and %9 = 0 and %10 = 0 and %11 <> 1")
              .arg(L::LK_VONBUCHNR, L::LK_VONRESNR, L::LK_LSTART)
              .arg(int(LKA_LOGISOBJNR))
              .arg(int(LKA_LOGISOBJTYP))
              .arg(int(LKA_ARRLOGIS))
              .arg(int(LKA_ARRLOGISPAUSCHAL))
              .arg(L::LK_ABGERECHNET, L::LK_STORNO, L::LK_STORNIERT, L::LK_DATASTORNO);
    const bool recorded = TKontoMitschnitt::Aufnahme() == b.Nr;
    for (const auto &r : b.ReservList) {
        if (r->ObjNr == r->StoredObjNr || !b.oldResNrs.contains(QString::number(r->Nr)))
            continue;
        // The rows as they were, for the window that records this save's change.
        std::vector<L::TRow> before;
        if (recorded) {
            TQuery &sel = DDBasic->KeptQuery(
                QStringLiteral("select %1 from %2").arg(L::SelectList(), L::TABLE) + where);
            sel.SetParam(QStringLiteral("BUCHNR"), b.Nr);
            sel.SetParam(QStringLiteral("RESNR"), r->Nr);
            for (sel.Open(); !sel.Eof(); sel.Next())
                L::Read(sel, before.emplace_back());
            sel.Close();
        }
        TQuery &q = DDBasic->KeptQuery(
            QStringLiteral("update %1 set %2 = :OBJ").arg(L::TABLE, L::LK_OBJNR) + where);
        q.SetParam(QStringLiteral("OBJ"), r->ObjNr);
        q.SetParam(QStringLiteral("BUCHNR"), b.Nr);
        q.SetParam(QStringLiteral("RESNR"), r->Nr);
        q.ExecSQL();
        for (const L::TRow &row : before) {
            L::TRow after = row;
            after.LK_OBJNR = r->ObjNr;
            TKontoMitschnitt::Position(&row, &after);
        }
    }
}

// PostgreSQL: the booking's customer row, locked against its deletion until the save ends;
// the statement that writes the booking's rows takes the lock.
QString CustomerLockSql()
{
    namespace K = tbl::KND;
    return QStringLiteral("select %1 from %2 where %1 = :GUARD_KNDNR for share")
        .arg(K::KND_NR, K::TABLE);
}

// SQLite: whether the booking's customer is stored; the save holds the one write lock anyway.
bool CustomerStored(int kndNr)
{
    namespace K = tbl::KND;
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1 from %2 where %1 = :KNDNR").arg(K::KND_NR, K::TABLE));
    q.SetParam(QStringLiteral("KNDNR"), kndNr);
    q.Open();
    const bool stored = !q.Eof();
    q.Close();
    return stored;
}

} // namespace

TBuchungSpeicher::TStoredMark TBuchungSpeicher::TStoredMark::Read()
{
    const QSqlDatabase db = DDBasic->Connection();
    if (DbKindOf(db) != TDbKind::Sqlite)
        return {};
    // Kept prepared: every save and every room assignment reads it.
    // The pragma straight, not through its table function: that one prepares the pragma anew
    // on every run. The connection's own changes come from the library without a statement.
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("PRAGMA data_version"));
    q.Open();
    const TStoredMark mark
        = q.Eof() ? TStoredMark() : TStoredMark {q.Field(0).toLongLong(), SqliteTotalChanges(db)};
    q.Close();
    return mark;
}

std::function<bool()> TBuchungSpeicher::ChannelManagerActive;
std::function<void(TBuchung &, int)> TBuchungSpeicher::BeforeStatement;

bool TBuchung::LoadBuchung(int BuchNr)
{
    try {
        if (!InTelGebTemp)
            BuchungContext().Tel().ReadTelGebuehren();
        InitBuchung();
        return TBuchungRows::Load(*this, BuchNr);
    } catch (const std::exception &) {
        return false;
    }
}

namespace {
// InsertBuchung, but the rows of the live reservations StoredRes names, and the booking's row
// when storedBooking, are stored: they stay in place and take the values that differ.
bool WriteRows(TBuchung &b, const QSet<int> &StoredRes, bool storedBooking)
{
    return RunSave(
        kSaveError,
        [&] {
            // A rolled-back number is never used again by this object.
            TTransaction::AfterRollback([&b, before = TNumbers(b)] { before.Restore(b); });
            TTransaction::KeepForRollback(b.StoredVersion);
            const int version = b.StoredVersion < 0 ? 0 : b.StoredVersion + 1;
            TBuchungRows::TWriter writer;
            if (b.Nr == 0)
                b.Nr = DDBasic->GetAutoIncValue(B::TABLE, B::BUCH_NR, 1, TNumberDraw::MayHaveGaps,
                                                b.NumberBlocks);
            if (!storedBooking)
                TKontoMitschnitt::Angelegt(b.Nr);
            // Written by this save: a posting or payment of it in the same transaction takes
            // no further lock of it.
            TBuchungSpeicher::HoldsBuchung(b.Nr);
            // The new reservations' numbers as one block.
            const int newRes = int(std::count_if(b.ReservList.begin(), b.ReservList.end(),
                                                 [](const auto &r) { return r->Nr == 0; }));
            int nextResNr = newRes > 0
                ? DDBasic->GetAutoIncValue(R::TABLE, R::RES_NR, newRes, TNumberDraw::MayHaveGaps,
                                           b.NumberBlocks)
                : 0;
            TBuchungSpeicher::Step(b, 1);
            writer.Buch(b, version, storedBooking);
            // Every reservation has its number before any row is written, so that each row
            // names the reservations it links to, also those after it in the list.
            for (const auto &r : b.ReservList)
                if (r->Nr == 0)
                    r->Nr = nextResNr++;
            for (const auto &r : b.ReservList) {
                r->ResNrVon = r->ResRefVon ? r->ResRefVon->Nr : 0;
                r->ResNrZu = r->ResRefZu ? r->ResRefZu->Nr : 0;
                if (StoredRes.contains(r->Nr))
                    writer.StoredRes(b, *r);
                else
                    writer.Res(b, *r);
                for (int i = 0; i < r->Details.Count(); ++i)
                    writer.Detail(*r, *r->Details.Items(i));
            }
            writer.Flush();
            TBuchungSpeicher::Step(b, 2);
            for (const auto &g : b.GastList)
                writer.Gast(b, *g);
            writer.Flush();
            TBuchungSpeicher::Step(b, 3);
            b.StoredVersion = version;
            return true;
        },
        mbOK);
}
} // namespace

bool TBuchung::InsertBuchung()
{
    return WriteRows(*this, {}, false);
}

bool TBuchung::DeleteBuchung(int BuchNr, const TKontoStand *Gesehen)
{
    return RunSave(
        kDeleteError,
        [&] {
            // The booking's row before the checks: a desk that invoices, pays or posts on it
            // meanwhile waits for the deletion, or the checks see what it stored.
            TBuchungSpeicher::LockBuchungen({BuchNr});
            // An invoiced position may only be cancelled by a counter-position, so a booking
            // with one stays; its open positions go with it.
            auto inv = DDBasic->NewQuery(
                QStringLiteral("select count(*) as ANZ from %1 where %2 = :NR and %3 <> 1 and "
                               "(%4 <> 0 or %5 <> 0)")
                    .arg(L::TABLE, L::LK_BUCHNR, L::LK_DATASTORNO, L::LK_ABGERECHNET,
                         L::LK_ABGERECHNETAUF));
            inv->SetParam(QStringLiteral("NR"), BuchNr);
            inv->Open();
            const int invoiced = inv->AsInteger(QStringLiteral("ANZ"));
            inv->Close();
            if (invoiced > 0) {
                ShowMsgDlg(QStringLiteral("Die Buchung enthält bereits abgerechnete Leistungen "
                                          "und kann daher nicht gelöscht werden."),
                           mtWarning, mbOK);
                return false;
            }
            // A deposit or receipt stays tied to its booking for the cash desk's records.
            auto paid
                = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZ from %1 where %2 = :NR")
                                        .arg(Z::TABLE, Z::Z_BUCHNR));
            paid->SetParam(QStringLiteral("NR"), BuchNr);
            paid->Open();
            const int payments = paid->AsInteger(QStringLiteral("ANZ"));
            paid->Close();
            if (payments > 0) {
                ShowMsgDlg(QStringLiteral("Für die Buchung sind bereits Zahlungen erfasst. Sie "
                                          "kann daher nicht gelöscht werden."),
                           mtWarning, mbOK);
                return false;
            }
            // A guest in a room is checked out, not deleted with the booking; a stay the guest
            // has had (checked out, or left for another room) stays as the record of what was
            // used.
            auto stay = DDBasic->NewQuery(
                QStringLiteral("select %1, %2 from %3 where %4 = :NR and %5 <> 1 and %2 in (%6, "
                               "%7, %8, %9) order by %1")
                    .arg(R::RES_OBJ, R::RES_STATUS, R::TABLE, R::RES_BUCHNR, R::RES_DATASTORNO)
                    .arg(int(resCheckedIn))
                    .arg(int(resMovedIn))
                    .arg(int(resCheckedOut))
                    .arg(int(resMovedOut)));
            stay->SetParam(QStringLiteral("NR"), BuchNr);
            // A room the guest is in is named before one the guest has left.
            int inRoom = 0, leftRoom = 0;
            for (stay->Open(); !stay->Eof(); stay->Next()) {
                const int status = stay->AsInteger(R::RES_STATUS);
                int &room = status == resCheckedIn || status == resMovedIn ? inRoom : leftRoom;
                if (room == 0)
                    room = stay->AsInteger(R::RES_OBJ);
            }
            stay->Close();
            if (inRoom != 0 || leftRoom != 0) {
                ShowMsgDlg(QStringLiteral("Die Belegung von Zimmer %1 ist bereits %2. Die Buchung "
                                          "kann daher nicht gelöscht werden.")
                               .arg(inRoom != 0 ? inRoom : leftRoom)
                               .arg(inRoom != 0 ? QStringLiteral("eingecheckt")
                                                : QStringLiteral("ausgecheckt")),
                           mtWarning, mbOK);
                return false;
            }
            // The open positions go with the booking only as the person was asked about them:
            // one another desk posted or changed since is looked at first.
            if (Gesehen) {
                const TKontoStand jetzt = TKontoStand::ReadPositionen(BuchNr);
                int neu = 0, geaendert = 0;
                for (size_t i = 0; i < jetzt.Rows.size(); ++i) {
                    const L::TRow &row = jetzt.Rows[i];
                    // Removed by another desk meanwhile: nothing the person did not see is lost.
                    if (row.LK_DATASTORNO == 1)
                        continue;
                    const int seen = Gesehen->IndexOf(row.LK_POS);
                    if (seen < 0 || Gesehen->Rows[seen].LK_DATASTORNO == 1) {
                        if (neu == 0)
                            neu = row.LK_POS;
                    } else if (Gesehen->Values[seen] != jetzt.Values[i] && geaendert == 0) {
                        geaendert = row.LK_POS;
                    }
                }
                if (neu != 0 || geaendert != 0) {
                    const int pos = neu != 0 ? neu : geaendert;
                    const QString text = jetzt.Rows[jetzt.IndexOf(pos)].LK_TEXT.trimmed();
                    const QString name = text.isEmpty()
                        ? QStringLiteral("die Position Nr. %1").arg(pos)
                        : QStringLiteral("die Leistung \"%1\"").arg(text);
                    ShowMsgDlg((neu != 0 ? QStringLiteral("Auf die Buchung Nr. %1 wurde "
                                                          "inzwischen %2 gebucht.")
                                         : QStringLiteral("Auf der Buchung Nr. %1 wurde "
                                                          "inzwischen %2 geändert."))
                                       .arg(BuchNr)
                                       .arg(name)
                                   + QStringLiteral(" Die Buchung wurde nicht gelöscht. Bitte "
                                                    "prüfen Sie die Buchung und löschen Sie "
                                                    "sie danach erneut."),
                               mtWarning, mbOK);
                    return false;
                }
            }
            DeleteRows(*this, BuchNr);
            Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(L::TABLE, L::LK_BUCHNR),
                 BuchNr);
            if (BuchNr == Nr)
                TTransaction::AfterCommit([this] { StoredVersion = -1; });
            return true;
        },
        mbOK);
}

void TBuchung::HSResCopy(int BuchNr)
{
    // Both column lists come from the table definitions: RS_x is the copy of RES_x.
    static const QString sql = [] {
        QStringList target, source;
        for (const TColumnDef &c : BuiltInSchema().Table(tbl::RESSTORNO::TABLE)->Columns) {
            target << c.Name;
            source << c.Name.left(1) + u'E' + c.Name.mid(1);
        }
        return QStringLiteral("insert into %1 (%2) select %3 from %4 where %5 = :NR")
            .arg(tbl::RESSTORNO::TABLE, target.join(u", "), source.join(u", "), R::TABLE,
                 R::RES_BUCHNR);
    }();
    Exec(sql, BuchNr);
}

void TBuchung::SetKontenResRefs()
{
    if (!Konten)
        return;
    for (const auto &r : ReservList)
        for (const auto &k : Konten->KontoList) {
            k->SetResNrByRef(r.get(), r->Nr);
            k->SetvonResNrByRef(r.get(), r->Nr);
        }
    Konten->SetNewBuchNr(Nr);
}

bool TBuchung::SaveBuchung()
{
    if (KndNr == 0) {
        ShowMsgDlg(QStringLiteral("Bitte zuerst einen Master bzw. Kunden wählen."), mtInformation,
                   mbOK);
        return false;
    }
    if (!TBuchungSpeicher::CheckInput(*this))
        return false;
    // Only a save that hands out rooms searches for them.
    const bool searches = std::any_of(ReservList.begin(), ReservList.end(),
                                      [](const auto &r) { return !IsFixed(*r); });
    // What the check hands out ("… erhält Zimmer 12") is said inside the save, and goes with it
    // when it rolls back.
    TStoredNoticeDefer notices;
    if (!ValidateRes(true))
        return false;
    // The mark the check's searches stood on, read before them: an earlier mark that still
    // stands means nothing was stored since.
    const TBuchungSpeicher::TStoredMark checked = searches && m_freeRoomSearches
        ? m_freeRoomSearches->Mark
        : TBuchungSpeicher::TStoredMark();
    TBuchungSpeicher::Step(*this, 0);
    const QList<int> assigned = TBuchungSpeicher::Assignment(*this);
    // A transaction of this save alone, in which nothing comes before the rooms' locks when the
    // booking is new.
    const bool fresh = !DDBasic->InTransaction() && StoredVersion < 0;
    // Where the window or action that saves says nothing of its own.
    const TPositionsAbweisung worte(
        QStringLiteral("Die Buchung wurde nicht gespeichert."),
        QStringLiteral("Bitte laden Sie die Buchung neu."),
        QStringLiteral("Bitte laden Sie die Buchung neu und geben Sie Ihre Änderung erneut ein."));
    return RunSave(
        kSaveError,
        [&] {
            notices.Say();
            TTransaction::AfterRollback(
                [this, before = TNumbers(*this)] { before.Restore(*this); });
            // Once stored, the object equals the stored booking: its rows block their rooms for
            // no one but themselves, and its reservations are fixed as if loaded.
            TTransaction::AfterCommit([this] {
                oldResNrs.clear();
                for (const auto &r : ReservList) {
                    oldResNrs << QString::number(r->Nr);
                    r->timeChanged = false;
                    r->StoredObjNr = r->ObjNr;
                    r->ObjChosen = false;
                    r->HSStatus = THSStatus::Changed;
                }
                // The telephone hears of check-ins and check-outs only once they are stored.
                TellTelNotices();
                BuchungContext().Tel().WriteKassenBelegungen();
                // Posted: from a worker the windows learn of it on the main thread.
                if (GlobalRefresher)
                    GlobalRefresher->SendRefreshMsg(nullptr, WM_BUCHUNG_CHANGED, 0, Nr);
            });
            // The transaction holds the embedded database's write lock from its start: when
            // nothing was stored since the check above, its rooms stand and need no second
            // search.
            const bool unchanged
                = searches && TBuchungSpeicher::TStoredMark::Read().SameAs(checked);
            if (!TBuchungSpeicher::LockForSave(*this))
                throw ESilentAbort();
            // The numbers of the booking, its new reservations and positions, drawn together
            // before any room is locked: a draw that waits for another save's draw then keeps
            // no room from the other desks. A save that ends without storing leaves gaps.
            TNumberBlocks drawn;
            const bool drawAhead = NumberBlocks == nullptr;
            const auto forget = qScopeGuard([&] {
                if (drawAhead)
                    NumberBlocks = nullptr;
            });
            if (drawAhead) {
                int positions = 0;
                if (Konten)
                    for (const auto &k : Konten->KontoList)
                        positions += k->CountNewPos();
                DDBasic->DrawAhead({{B::TABLE, B::BUCH_NR, Nr == 0 ? 1 : 0},
                                    {R::TABLE, R::RES_NR,
                                     int(std::count_if(ReservList.begin(), ReservList.end(),
                                                       [](const auto &r) { return r->Nr == 0; }))},
                                    {L::TABLE, L::LK_POS, positions}},
                                   drawn);
                NumberBlocks = &drawn;
            }
            // PostgreSQL: the rows of the booking and its accounts go in one statement at the
            // end.
            TRowGather gather(DDBasic->Connection(), [](const QString &sql) -> TQuery & {
                return DDBasic->KeptQuery(sql);
            });
            // Deleted meanwhile, or chosen in a database that a restore replaced since.
            const auto customerGone = [this] {
                ShowMsgDlg(QStringLiteral("Die Adresse Nr. %1 ist nicht mehr vorhanden. Bitte "
                                          "wählen Sie einen anderen Master bzw. Kunden.")
                               .arg(KndNr),
                           mtWarning, mbOK);
                throw ESilentAbort();
            };
            if (TRowGather::Current() == &gather)
                gather.Guard(CustomerLockSql(), {{QStringLiteral("GUARD_KNDNR"), KndNr}},
                             customerGone);
            else if (!CustomerStored(KndNr))
                customerGone();
            // Another save may have taken rooms since the check above: each room is taken
            // under its own lock, a lost one replaced.
            if (!TBuchungSpeicher::TakeRooms(*this, assigned, unchanged, fresh))
                return false;
            // A booking without number has no rows yet.
            QSet<int> kept;
            if (Nr != 0) {
                kept = StoredResNrs(Nr);
                DeleteRows(*this, Nr, &kept);
            }
            if (!WriteRows(*this, kept, Nr != 0 && StoredVersion >= 0))
                return false;
            if (Konten)
                SetKontenResRefs();
            LodgingFollowsRooms(*this);
            if (Konten && !Konten->SaveKonten(NumberBlocks))
                throw ESilentAbort();
            gather.Run();
            TBuchungSpeicher::Step(*this, 4);
            return true;
        },
        mbOK);
}
