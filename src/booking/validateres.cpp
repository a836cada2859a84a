// Room assignment and the overbooking rule of a booking's reservations, the input checks of a
// save and the room locks under which a save takes its rooms.

#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/freeroomsearches.h"

#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/formatsettings.h"

#include "db/tables/BUCH.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>

namespace {
namespace O = tbl::OBJEKT;
namespace T = tbl::OBJTYP;
namespace R = tbl::RES;

QString DateText(const TDateTime &d)
{
    return d.date().toString(FormatSettings.ShortDateFormat.isEmpty()
                                 ? QStringLiteral("dd.MM.yyyy")
                                 : FormatSettings.ShortDateFormat);
}

// The places a list of n values takes in a statement: the next power of two, the places
// beyond the values repeating the last one. The connection keeps every statement it ran
// prepared; so it keeps a few of each kind, not one for every length of list a save met.
qsizetype Places(qsizetype n)
{
    return n == 0 ? 0 : qsizetype(std::bit_ceil(size_t(n)));
}

// " and R.RES_NR not in (:X0, :X1 ...)" for as many numbers, bound one by one.
QString Exclusion(qsizetype count, const QString &column)
{
    if (count == 0)
        return {};
    QStringList params;
    for (qsizetype i = 0; i < Places(count); ++i)
        params << QStringLiteral(":X%1").arg(i);
    return QStringLiteral(" and %1 not in (%2)").arg(column, params.join(u", "));
}

void BindExclusion(TQuery &q, const QStringList &oldRes)
{
    for (qsizetype i = 0; i < Places(oldRes.size()); ++i)
        q.SetParam(QStringLiteral("X%1").arg(i), oldRes[std::min(i, oldRes.size() - 1)].toInt());
}

// No live reservation holds the room O.OBJ_NR in [:VON, :BIS), leaving out the excluded
// reservations (:X0 ...).
QString RoomFree(qsizetype excluded)
{
    return QStringLiteral("not exists (select 1 from %1 R where R.%2 = O.%3 and R.%4 <> 1 and "
                          "R.%5 < :BIS and R.%6 > :VON%7)")
        .arg(R::TABLE, R::RES_OBJ, O::OBJ_NR, R::RES_DATASTORNO, R::RES_VON, R::RES_BIS,
             Exclusion(excluded, QStringLiteral("R.") + R::RES_NR));
}

bool OnPostgres()
{
    return DbKindOf(DDBasic->Connection()) == TDbKind::Postgres;
}

// SQLite: whether the stays departing after :VON are no more than three times the category's
// rooms, so that walking them along the departures' index costs no more than looking each room
// up. A room's lookup costs about as much as walking three departures at 10,000 stored stays,
// and more as the history grows and the room's index gains a level; counting the departures
// up to the limit costs a few nanoseconds each.
QString FewDeparturesAfterStart()
{
    return QStringLiteral("not exists (select 1 from %1 D where D.%2 > :VON limit 1 offset "
                          "3 * (select count(*) from %3 C where C.%4 = :INAKTIV and C.%5 = "
                          ":OBJTYP))")
        .arg(R::TABLE, R::RES_BIS, O::TABLE, O::OBJ_INAKTIV, O::OBJ_TYP);
}

// The active rooms of a category that no live reservation occupies in [:VON, :BIS), leaving
// out the excluded reservations (:X0 ...); ascending.
// Each room's lookup in the room's index goes one level deeper as the years of stays grow.
// SQLite therefore first asks whether few stays depart after the period's start (a period at
// the end of the bookings): then one walk along the departures' index finds the rooms in use,
// which costs the same however long the history. Otherwise each room is looked up; neither
// way walks the past. The server weighs the two ways itself.
QString FreeRoomsSql(qsizetype excluded)
{
    QString free = RoomFree(excluded);
    if (!OnPostgres())
        free = QStringLiteral("case when %1 then O.%2 not in (select R.%3 from %4 R where R.%5 > "
                              ":VON and +R.%6 < :BIS and R.%7 <> 1%8) else %9 end")
                   .arg(FewDeparturesAfterStart(), O::OBJ_NR, R::RES_OBJ, R::TABLE, R::RES_BIS,
                        R::RES_VON, R::RES_DATASTORNO,
                        Exclusion(excluded, QStringLiteral("R.") + R::RES_NR), free);
    return QStringLiteral("select O.%1 from %2 O where O.%3 = :INAKTIV and O.%4 = :OBJTYP and %5")
        .arg(O::OBJ_NR, O::TABLE, O::OBJ_INAKTIV, O::OBJ_TYP, free);
}

// The active rooms of the category that no live reservation occupies in [von, bis), leaving
// out the reservations listed; ascending.
std::vector<int> FreeRoomNumbers(const QString &objTyp, const TDateTime &von, const TDateTime &bis,
                                 const QStringList &oldRes)
{
    TQuery &q = DDBasic->KeptQuery(FreeRoomsSql(oldRes.size())
                                   + QStringLiteral(" order by O.%1").arg(O::OBJ_NR));
    q.SetParam(QStringLiteral("INAKTIV"), 0);
    q.SetParam(QStringLiteral("OBJTYP"), objTyp);
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(bis));
    BindExclusion(q, oldRes);
    std::vector<int> rooms;
    for (q.Open(); !q.Eof(); q.Next())
        rooms.push_back(VariantToInt(q.Field(0)));
    q.Close();
    return rooms;
}

bool Overlaps(const TReserv *a, const TDateTime &von, const TDateTime &bis)
{
    return a->von < bis && a->bis > von;
}

bool IsCheckedInStatus(TReservStatus s)
{
    return s == resCheckedIn || s == resCheckedOut || s == resMovedOut || s == resMovedIn;
}

// A checked-in reservation whose period changed: it keeps its room, which the room assignment
// therefore does not test.
bool IsExtendedInRoom(const TReserv &r)
{
    return r.ObjNr != 0 && (r.Status == resCheckedIn || r.Status == resMovedIn) && r.timeChanged;
}

// A room that the assignment keeps without searching for it, though its nights are not stored
// yet: other reservations must not be given it, and the save checks it under its lock.
bool IsKeptUnstored(const TReserv &r)
{
    return IsExtendedInRoom(r) || TBuchung::IsChosen(r);
}

// Whether another reservation holds r's room on one of r's nights: another one of the booking
// in memory, or a live row of another booking (the booking's own rows are all written anew).
bool IsRoomTaken(const TBuchung &b, const TReserv &r)
{
    const bool inBooking
        = std::any_of(b.ReservList.begin(), b.ReservList.end(), [&](const auto &o) {
              return o.get() != &r && o->ObjNr == r.ObjNr && !o->WarteListe
                  && Overlaps(o.get(), r.von, r.bis);
          });
    if (inBooking)
        return true;
    static const QString sql
        = QStringLiteral("select count(*) as ANZ from %1 where %2 = :OBJ and %3 <> 1 "
                         "and %4 < :BIS and %5 > :VON and %6 <> :BUCHNR")
              .arg(R::TABLE, R::RES_OBJ, R::RES_DATASTORNO, R::RES_VON, R::RES_BIS,
                   R::RES_BUCHNR);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("OBJ"), r.ObjNr);
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(r.von));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(r.bis));
    q.SetParam(QStringLiteral("BUCHNR"), b.Nr);
    q.Open();
    const bool taken = q.AsInteger(QStringLiteral("ANZ")) > 0;
    q.Close();
    return taken;
}

void ShowChosenRoomTaken(const TReserv &r)
{
    ShowMsgDlg(QStringLiteral("Zimmer %1 ist vom %2 bis %3 nicht frei: eine andere Reservierung "
                              "belegt es. Bitte wählen Sie ein anderes Zimmer.")
                   .arg(QString::number(r.ObjNr), DateText(r.von), DateText(r.bis)),
               mtWarning, mbOK);
}

// The rooms chosen by the user are free on their nights; false after the message.
bool ChosenRoomsFree(const TBuchung &b)
{
    for (const auto &r : b.ReservList) {
        if (TBuchung::IsChosen(*r) && IsRoomTaken(b, *r)) {
            ShowChosenRoomTaken(*r);
            return false;
        }
    }
    return true;
}

// Under the save's lock: a room kept without a search must still be free of every other
// reservation on its nights (a checked-in room's added nights, a room the user chose); a
// second reservation on the room would go unseen.
bool KeptRoomsStayFree(const TBuchung &b)
{
    for (const auto &r : b.ReservList) {
        if (!IsExtendedInRoom(*r))
            continue;
        if (IsRoomTaken(b, *r)) {
            ShowMsgDlg(QStringLiteral("Zimmer %1 ist vom %2 bis %3 nicht durchgehend frei: eine "
                                      "andere Reservierung belegt es. Die eingecheckte Belegung "
                                      "kann daher nicht verlängert werden. Bitte ändern Sie Ihre "
                                      "Eingabe.")
                           .arg(QString::number(r->ObjNr), DateText(r->von), DateText(r->bis)),
                       mtWarning, mbOK);
            return false;
        }
    }
    return ChosenRoomsFree(b);
}

std::atomic<qint64> roomsLost {0};

// A room the save handed out itself (searched for, or the wished one): when another save has
// it, the reservation takes the next free one.
bool IsHandedOut(const TReserv &r)
{
    return r.ObjNr != 0 && !r.WarteListe && !TBuchung::IsFixed(r) && !IsKeptUnstored(r);
}

// " in (:R0, :R1 ...)" for the rooms, bound one by one.
QString RoomList(const QList<int> &rooms)
{
    QStringList params;
    for (qsizetype i = 0; i < Places(rooms.size()); ++i)
        params << QStringLiteral(":R%1").arg(i);
    return QStringLiteral(" in (%1)").arg(params.join(u", "));
}

void BindRooms(TQuery &q, const QList<int> &rooms)
{
    for (qsizetype i = 0; i < Places(rooms.size()); ++i)
        q.SetParam(QStringLiteral("R%1").arg(i), rooms[std::min(i, rooms.size() - 1)]);
}

// PostgreSQL: locks the rooms' rows until the save ends, in one order for every save. A room
// that another save holds is waited for, or skipped (so that the saves of a category, which
// all want its lowest free room, do not queue up behind one another). Returns the rooms
// locked.
QSet<int> LockRooms(QList<int> rooms, bool skipLocked)
{
    QSet<int> locked;
    std::sort(rooms.begin(), rooms.end());
    rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
    if (rooms.isEmpty())
        return locked;
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1 from %2 where %1%3 order by %1 for update%4")
            .arg(O::OBJ_NR, O::TABLE, RoomList(rooms),
                 skipLocked ? QStringLiteral(" skip locked") : QString()));
    BindRooms(q, rooms);
    for (q.Open(); !q.Eof(); q.Next())
        locked.insert(q.AsInteger(O::OBJ_NR));
    q.Close();
    return locked;
}

// The handed-out rooms that a live reservation of another booking holds on one of the nights
// they were handed out for: stored since the check.
QSet<int> RoomsTakenMeanwhile(const TBuchung &b, const std::vector<const TReserv *> &handed)
{
    QSet<int> taken;
    if (handed.empty())
        return taken;
    QList<int> rooms;
    TDateTime von = handed.front()->von, bis = handed.front()->bis;
    for (const TReserv *r : handed) {
        if (!rooms.contains(r->ObjNr))
            rooms << r->ObjNr;
        von = std::min(von, r->von);
        bis = std::max(bis, r->bis);
    }
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1, %2, %3 from %4 where %1%5 and %6 <> 1 and %3 > :VON and "
                       "%2 < :BIS and %7 <> :BUCHNR")
            .arg(R::RES_OBJ, R::RES_VON, R::RES_BIS, R::TABLE, RoomList(rooms), R::RES_DATASTORNO,
                 R::RES_BUCHNR));
    BindRooms(q, rooms);
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(bis));
    q.SetParam(QStringLiteral("BUCHNR"), b.Nr);
    for (q.Open(); !q.Eof(); q.Next()) {
        const int room = q.AsInteger(R::RES_OBJ);
        const TDateTime storedVon = q.AsDateTime(R::RES_VON);
        const TDateTime storedBis = q.AsDateTime(R::RES_BIS);
        for (const TReserv *r : handed)
            if (r->ObjNr == room && Overlaps(r, storedVon, storedBis))
                taken.insert(room);
    }
    q.Close();
    return taken;
}

// The handed-out rooms this save cannot have: held by another save (PostgreSQL; also named in
// heldElsewhere) or stored since the check. The others are locked until the save ends; held:
// the rooms this save has locked already, which it need not lock again (a save that lost a
// room checks its rooms once more after taking the next free one).
QSet<int> RoomsNotHeld(const TBuchung &b, QSet<int> &heldElsewhere, QSet<int> &held)
{
    std::vector<const TReserv *> handed;
    QList<int> rooms;
    for (const auto &r : b.ReservList) {
        if (IsHandedOut(*r)) {
            handed.push_back(r.get());
            rooms << r->ObjNr;
        }
    }
    QSet<int> lost;
    if (OnPostgres()) {
        QList<int> toLock;
        for (int room : std::as_const(rooms))
            if (!held.contains(room))
                toLock << room;
        held.unite(LockRooms(toLock, true));
        for (int room : std::as_const(rooms))
            if (!held.contains(room))
                lost.insert(room);
        heldElsewhere = lost;
        std::erase_if(handed, [&](const TReserv *r) { return lost.contains(r->ObjNr); });
    }
    return lost.unite(RoomsTakenMeanwhile(b, handed));
}

// PostgreSQL: up to n of the category's free rooms on [von, bis) that no other save holds,
// the lowest first, locked until the save ends, in one statement: a save that lost its room
// to another does not try the rooms that save holds one by one. Leaves out the reservations
// excluded (the booking's own rows, written anew) and the rooms to avoid.
QList<int> LockFreeRooms(const QString &objTyp, const TDateTime &von, const TDateTime &bis,
                         const QStringList &excluded, const QList<int> &avoid, int n)
{
    QString sql = FreeRoomsSql(excluded.size());
    if (!avoid.isEmpty())
        sql += QStringLiteral(" and O.%1 not").arg(O::OBJ_NR) + RoomList(avoid);
    sql += QStringLiteral(" order by O.%1 limit :N for update of O skip locked").arg(O::OBJ_NR);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("INAKTIV"), 0);
    q.SetParam(QStringLiteral("OBJTYP"), objTyp);
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(bis));
    q.SetParam(QStringLiteral("N"), n);
    BindExclusion(q, excluded);
    BindRooms(q, avoid);
    QList<int> rooms;
    for (q.Open(); !q.Eof(); q.Next())
        rooms << q.AsInteger(O::OBJ_NR);
    q.Close();
    return rooms;
}

// PostgreSQL: the reservations whose handed-out room is gone get the next free rooms no other
// save holds, one statement for each category and period. Returns the reservations moved, or
// nothing when too few rooms were found (and then moves none): the assignment is worked out
// anew.
std::vector<TReserv *> ReplaceGoneRooms(TBuchung &b, const QSet<int> &gone, const QSet<int> &lost,
                                        QSet<int> &held)
{
    std::vector<TReserv *> moving;
    for (const auto &r : b.ReservList)
        if (IsHandedOut(*r) && gone.contains(r->ObjNr))
            moving.push_back(r.get());
    // The booking's own rows are written anew, except those of the rooms it keeps.
    QStringList excluded = b.oldResNrs;
    for (const auto &r : b.ReservList)
        if (TBuchung::IsFixed(*r))
            excluded.removeAll(QString::number(r->Nr));
    std::vector<TReserv *> moved;
    std::vector<int> was; // the rooms of the reservations moved, in their order
    auto isMoved = [&](const TReserv *r) {
        return std::find(moved.begin(), moved.end(), r) != moved.end();
    };
    while (moved.size() < moving.size()) {
        const TReserv *first = *std::find_if_not(moving.begin(), moving.end(), isMoved);
        std::vector<TReserv *> group;
        for (TReserv *r : moving)
            if (!isMoved(r) && r->ObjTyp == first->ObjTyp && r->von == first->von
                && r->bis == first->bis)
                group.push_back(r);
        // The booking's other rooms on these nights and every room lost so far stay out.
        QList<int> avoid(lost.begin(), lost.end());
        for (const auto &o : b.ReservList)
            if (o->ObjNr != 0 && !o->WarteListe && !lost.contains(o->ObjNr)
                && std::find(group.begin(), group.end(), o.get()) == group.end()
                && Overlaps(o.get(), first->von, first->bis) && !avoid.contains(o->ObjNr))
                avoid << o->ObjNr;
        std::sort(avoid.begin(), avoid.end());
        const QList<int> rooms = LockFreeRooms(first->ObjTyp, first->von, first->bis, excluded,
                                               avoid, int(group.size()));
        held.unite(QSet<int>(rooms.begin(), rooms.end()));
        if (rooms.size() < qsizetype(group.size())) {
            // The search that follows starts from the rooms as they were.
            for (size_t i = 0; i < moved.size(); ++i)
                moved[i]->ObjNr = was[i];
            return {};
        }
        for (size_t i = 0; i < group.size(); ++i) {
            was.push_back(group[i]->ObjNr);
            group[i]->ObjNr = rooms[qsizetype(i)];
            moved.push_back(group[i]);
        }
    }
    return moved;
}

// PostgreSQL: locks the handed-out rooms until the save ends, one statement for each category
// and period; a room that another save holds is replaced in the same statement by the next of
// the rooms the assignment found free after them, lowest first, as a new search would give it
// (a room stored since the assignment is found by the check that follows every lock). Rooms
// without such a replacement are left to the locking rounds. Returns the reservations moved;
// held gains the rooms locked.
std::vector<TReserv *> TakeHandedOutRooms(TBuchung &b, QSet<int> &held)
{
    std::vector<TReserv *> moved;
    std::vector<TReserv *> handed;
    for (const auto &r : b.ReservList)
        if (IsHandedOut(*r) && !held.contains(r->ObjNr))
            handed.push_back(r.get());
    std::vector<bool> done(handed.size());
    for (size_t g = 0; g < handed.size(); ++g) {
        if (done[g])
            continue;
        const TReserv *first = handed[g];
        std::vector<TReserv *> group;
        QList<int> given;
        for (size_t i = g; i < handed.size(); ++i) {
            if (!done[i] && handed[i]->ObjTyp == first->ObjTyp && handed[i]->von == first->von
                && handed[i]->bis == first->bis) {
                done[i] = true;
                group.push_back(handed[i]);
                given << handed[i]->ObjNr;
            }
        }
        // Rooms the booking's other reservations have on these nights stay out.
        auto usedByOther = [&](int room) {
            return std::any_of(b.ReservList.begin(), b.ReservList.end(), [&](const auto &o) {
                return o->ObjNr == room && !o->WarteListe && Overlaps(o.get(), first->von, first->bis)
                    && std::find(group.begin(), group.end(), o.get()) == group.end();
            });
        };
        const qsizetype places = Places(given.size() + 3);
        QList<int> candidates = given;
        for (int room : first->NextFree)
            if (candidates.size() < places && !candidates.contains(room) && !usedByOther(room))
                candidates << room;
        if (candidates.size() == given.size())
            continue;
        QStringList rooms, ownRooms;
        for (qsizetype i = 0; i < places; ++i) {
            rooms << QStringLiteral(":R%1").arg(i);
            ownRooms << QStringLiteral(":G%1").arg(i);
        }
        // The rooms given come first; skipped, they make way for the next ones.
        TQuery &q = DDBasic->KeptQuery(
            QStringLiteral("select %1 from %2 where %1 in (%3) order by case when %1 in (%4) then "
                           "0 else 1 end, %1 limit :N for update skip locked")
                .arg(O::OBJ_NR, O::TABLE, rooms.join(u", "), ownRooms.join(u", ")));
        for (qsizetype i = 0; i < places; ++i) {
            q.SetParam(QStringLiteral("R%1").arg(i), candidates[std::min(i, candidates.size() - 1)]);
            q.SetParam(QStringLiteral("G%1").arg(i), given[std::min(i, given.size() - 1)]);
        }
        q.SetParam(QStringLiteral("N"), int(given.size()));
        QSet<int> locked;
        for (q.Open(); !q.Eof(); q.Next())
            locked.insert(q.AsInteger(O::OBJ_NR));
        q.Close();
        held.unite(locked);
        QList<int> replacements;
        for (int room : std::as_const(candidates))
            if (locked.contains(room) && !given.contains(room))
                replacements << room;
        std::sort(replacements.begin(), replacements.end());
        for (TReserv *r : group) {
            if (locked.contains(r->ObjNr) || replacements.isEmpty())
                continue;
            r->ObjNr = replacements.takeFirst();
            moved.push_back(r);
        }
    }
    roomsLost += qint64(moved.size());
    return moved;
}

// A category's free rooms in ascending order of their numbers.
class TFreeRooms
{
public:
    // rooms: ascending, as the search returns them.
    explicit TFreeRooms(std::vector<int> rooms) : m_rooms(std::move(rooms)) { }
    bool contains(int room) const
    {
        return std::binary_search(m_rooms.begin(), m_rooms.end(), room);
    }
    void erase(int room)
    {
        const auto it = std::lower_bound(m_rooms.begin(), m_rooms.end(), room);
        if (it != m_rooms.end() && *it == room)
            m_rooms.erase(it);
    }
    bool empty() const { return m_rooms.empty(); }
    size_t size() const { return m_rooms.size(); }
    int lowest() const { return m_rooms.front(); }
    std::vector<int> first(size_t n) const
    {
        return {m_rooms.begin(), m_rooms.begin() + qsizetype(std::min(n, m_rooms.size()))};
    }

private:
    std::vector<int> m_rooms;
};

void ShowWishNotFree(const TReserv &m)
{
    ShowStoredNotice(QStringLiteral("Das Wunschzimmer %1 ist vom %2 bis %3 nicht verfügbar. "
                                    "Die Reservierung erhält Zimmer %4.")
                         .arg(QString::number(m.WunschObj), DateText(m.von), DateText(m.bis),
                              QString::number(m.ObjNr)));
}

} // namespace

TBuchung::TFreeRoomSearches &
TBuchung::TFreeRoomSearches::Under(std::shared_ptr<TFreeRoomSearches> &kept,
                                   const TBuchungSpeicher::TStoredMark &mark)
{
    if (!kept)
        kept = std::make_shared<TFreeRoomSearches>();
    const QString connection = DDBasic->Connection().connectionName();
    if (!mark.SameAs(kept->Mark) || connection != kept->Connection) {
        kept->Found.clear();
        kept->Mark = mark;
        kept->Connection = connection;
        // A rollback takes back what this connection stored in the transaction, but not its
        // count of changes: the same mark would then stand for other rows.
        if (mark.DataVersion >= 0)
            TTransaction::AfterRollback([weak = std::weak_ptr<TFreeRoomSearches>(kept)] {
                if (const auto searches = weak.lock()) {
                    searches->Found.clear();
                    searches->Mark = {};
                }
            });
    }
    return *kept;
}

std::vector<int> TBuchung::TFreeRoomSearches::FreeRooms(const QString &objTyp,
                                                        const TDateTime &von,
                                                        const TDateTime &bis,
                                                        const QStringList &oldRes)
{
    // Without a mark (PostgreSQL) every search asks the database.
    if (Mark.DataVersion < 0)
        return FreeRoomNumbers(objTyp, von, bis, oldRes);
    const QString key = objTyp + QChar(0x1f) + QString::number(von.msecs()) + QChar(0x1f)
        + QString::number(bis.msecs()) + QChar(0x1f) + oldRes.join(u',');
    auto it = Found.constFind(key);
    if (it == Found.constEnd())
        it = Found.insert(key, FreeRoomNumbers(objTyp, von, bis, oldRes));
    return *it;
}

QList<int> TBuchungSpeicher::Assignment(const TBuchung &b)
{
    QList<int> rooms;
    for (const auto &r : b.ReservList)
        rooms << (r->WarteListe ? -1 : r->ObjNr);
    return rooms;
}

qint64 TBuchungSpeicher::RoomLocksLost()
{
    return roomsLost.load();
}

namespace {

// PostgreSQL: whether the calling thread's open transaction has a transaction id, which it
// gets with its first write or row lock. Asked before the first room lock, so that the rooms'
// own locks do not count.
bool TransactionHasId()
{
    QSqlQuery q = SqlRun(DDBasic->Connection(),
                         QStringLiteral("select pg_current_xact_id_if_assigned() is not null"));
    return q.next() && q.value(0).toBool();
}

} // namespace

bool TBuchungSpeicher::TakeRooms(TBuchung &b, const QList<int> &checked, bool unchanged,
                                 bool fresh)
{
    const bool pg = OnPostgres();
    // A save of several rooms may come to wait for a room another save holds while it holds
    // rooms itself: it then gives its room locks back to this point and takes them all again
    // in the one order, so two saves never wait for each other. A transaction of its own that
    // has neither written nor locked a row yet gives them back by beginning anew, which spares
    // such a save the statement of a savepoint; any other takes the savepoint, so that a write
    // made before the rooms never goes with their locks.
    const bool severalRooms = pg && b.ReservList.size() > 1;
    const bool savepoint = severalRooms && (!fresh || TransactionHasId());
    if (savepoint)
        SqlRun(DDBasic->Connection(), QStringLiteral("SAVEPOINT TAKEROOMS"));
    const auto giveRoomsBack = [&] {
        if (savepoint) {
            SqlRun(DDBasic->Connection(), QStringLiteral("ROLLBACK TO SAVEPOINT TAKEROOMS"));
            return;
        }
        // Beginning anew takes back whatever the transaction wrote, beneath the transaction
        // protocol: it had no id before the first room lock, so it holds nothing but rooms.
        SqlRun(DDBasic->Connection(), QStringLiteral("ROLLBACK"));
        SqlRun(DDBasic->Connection(), QStringLiteral("BEGIN"));
    };
    // The rooms kept as set (a checked-in stay lengthened, a room the user chose): their locks
    // are waited for, in one order for every save and before any other lock of rooms, so two
    // saves never wait for each other; then they are checked, and refused when taken.
    auto keptRooms = [&] {
        QList<int> kept;
        for (const auto &r : b.ReservList)
            if (IsKeptUnstored(*r))
                kept << r->ObjNr;
        return kept;
    };
    if (pg)
        LockRooms(keptRooms(), false);
    if (!KeptRoomsStayFree(b))
        return false;
    // SQLite: nothing was stored since the check, and the save's write lock keeps it so.
    if (unchanged)
        return true;
    // Each handed-out room is locked and checked again; a lost one is replaced by the next
    // free room, and the assignment's messages come again only when it changed since the
    // check. Every lost room is left out of the next search, so the rounds end.
    QSet<int> lost;
    // PostgreSQL: rooms another save held, waited for once no other room could take their
    // place. The lock is the room's, whatever the nights: the other save may store nights
    // that only touch these, and once it has ended its stored rows decide.
    QSet<int> waited;
    // PostgreSQL: the rooms this save has locked; a rollback to the savepoint gives them back.
    QSet<int> held;
    bool shown = Assignment(b) == checked;
    if (pg) {
        for (const TReserv *m : TakeHandedOutRooms(b, held))
            if (shown && m->WunschObj != 0 && m->WunschObj != m->ObjNr)
                ShowWishNotFree(*m);
    }
    for (;;) {
        QSet<int> heldElsewhere;
        const QSet<int> gone = RoomsNotHeld(b, heldElsewhere, held);
        if (gone.isEmpty()) {
            if (shown)
                return true;
            if (!b.ValidateRes(true, lost))
                return false;
            shown = true;
            continue;
        }
        roomsLost += gone.size();
        lost.unite(gone);
        // PostgreSQL: the next free rooms no other save holds take their place at once. The
        // reservations moved are the assignment's only change: what the user learns of it
        // is a wished room no longer had.
        const std::vector<TReserv *> moved
            = OnPostgres() ? ReplaceGoneRooms(b, gone, lost, held) : std::vector<TReserv *>();
        if (!moved.empty()) {
            if (shown)
                for (const TReserv *m : moved)
                    if (m->WunschObj != 0 && m->WunschObj != m->ObjNr)
                        ShowWishNotFree(*m);
            continue;
        }
        QSet<int> toWaitFor = heldElsewhere.subtract(waited);
        if (!toWaitFor.isEmpty()) {
            waited.unite(toWaitFor);
            lost.subtract(toWaitFor);
            if (severalRooms) {
                giveRoomsBack();
                QList<int> rooms = keptRooms();
                for (const auto &r : b.ReservList)
                    if (IsHandedOut(*r))
                        rooms << r->ObjNr;
                rooms << QList<int>(toWaitFor.begin(), toWaitFor.end());
                held = LockRooms(rooms, false);
                if (!KeptRoomsStayFree(b))
                    return false;
            } else {
                held.unite(LockRooms(QList<int>(toWaitFor.begin(), toWaitFor.end()), false));
            }
            continue;
        }
        b.ValidateRes(false, lost);
        shown = Assignment(b) == checked;
    }
}

QStringList TBuchungSpeicher::ObjectsAvailable(const QString &ObjTyp, const TDateTime &von,
                                               const TDateTime &bis, const QStringList &oldRes)
{
    QStringList rooms;
    for (int room : FreeRoomNumbers(ObjTyp, von, bis, oldRes))
        rooms << QString::number(room);
    return rooms;
}

QString TBuchungSpeicher::RoomFreeCondition()
{
    return RoomFree(0);
}

int TBuchungSpeicher::GetUeberbuchAnzahl(const QString &ObjTyp, const TDateTime &von,
                                         const TDateTime &bis, const QStringList &oldRes,
                                         int ResTypAnfrage)
{
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral(
            "select count(*) as ANZAHL from %1 where %2 <> 1 and %3 < :BIS and %4 > :VON "
            "and %5 = :OBJTYP and %6 <> :RESTYPANFRAGE and %7 = 0%8")
            .arg(R::TABLE, R::RES_DATASTORNO, R::RES_VON, R::RES_BIS, R::RES_OBJTYP, R::RES_TYP,
                 R::RES_OBJ, Exclusion(oldRes.size(), R::RES_NR)));
    q.SetParam(QStringLiteral("OBJTYP"), ObjTyp);
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(bis));
    q.SetParam(QStringLiteral("RESTYPANFRAGE"), ResTypAnfrage);
    BindExclusion(q, oldRes);
    q.Open();
    const int count = q.AsInteger(QStringLiteral("ANZAHL"));
    q.Close();
    return count;
}

int TBuchungSpeicher::GetMaxUeberbuchAnzahl(const QString &ObjTyp)
{
    static const QString sql
        = QStringLiteral("select count(*) as ANZAHL, %1 from %2, %3 where %4 = :OBJTYP and %5 = %4 "
                         "group by %1")
              .arg(T::OBJT_UEBERBSPANNE, O::TABLE, T::TABLE, O::OBJ_TYP, T::OBJT_KUERZEL);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("OBJTYP"), ObjTyp);
    q.Open();
    const bool none = q.Eof();
    const int m = none ? 0 : q.AsInteger(T::OBJT_UEBERBSPANNE);
    const int n = none ? 0 : q.AsInteger(QStringLiteral("ANZAHL"));
    q.Close();
    if (m == 0)
        return 0;
    // Halves go to the even neighbour.
    return int(std::nearbyint(double(m) * double(n) / 100.0));
}

bool TBuchungSpeicher::ResAbgerechnet(int ResNr)
{
    namespace L = tbl::LEISTKONTO;
    static const QString sql
        = QStringLiteral("select count(*) as ANZ from %1 where %2 <> 1 and %3 = 0 and %4 = :RESNR")
              .arg(L::TABLE, L::LK_DATASTORNO, L::LK_ABGERECHNET, L::LK_RESNR);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("RESNR"), ResNr);
    q.Open();
    const bool none = q.AsInteger(QStringLiteral("ANZ")) == 0;
    q.Close();
    return none;
}

bool TBuchungSpeicher::CheckInput(const TBuchung &b)
{
    for (const auto &r : b.ReservList) {
        if (r->bis <= r->von) {
            ShowMsgDlg(QStringLiteral("Die Abreise (%1) der Reservierung vom Typ \"%2\" muß nach "
                                      "der Anreise (%3) liegen.")
                           .arg(DateText(r->bis), r->ObjTyp, DateText(r->von)),
                       mtWarning, mbOK);
            return false;
        }
    }
    for (const auto &g : b.GastList) {
        if (g->Res && (g->von < g->Res->von || g->bis > g->Res->bis || g->bis <= g->von)) {
            ShowMsgDlg(QStringLiteral("Das An- und Abreisedatum muß im Reservierungszeitraum des "
                                      "Zimmers liegen."),
                       mtWarning, mbOK);
            return false;
        }
    }
    // The same guest is in one room a night: a lengthened stay must not reach into a stay of
    // the same guest in another room.
    for (const auto &g : b.GastList) {
        if (!g->Res)
            continue;
        for (const auto &o : b.GastList) {
            if (o.get() != g.get() && o->Res && o->KndNr == g->KndNr && o->von < g->bis
                && g->von < o->bis) {
                ShowMsgDlg(QStringLiteral("Der gleiche Gast kann sich nicht zur gleichen Zeit "
                                          "zweimal im Hotel aufhalten."),
                           mtError, mbOK);
                return false;
            }
        }
    }
    // A room that the save keeps, and a wished room, must belong to the reservation's
    // category: the lodging is priced at the wished room.
    auto ofCategory = [&](int room, const QString &category) {
        static const QString sql = QStringLiteral("select %1 from %2 where %3 = :OBJNR")
                                       .arg(O::OBJ_TYP, O::TABLE, O::OBJ_NR);
        TQuery &q = DDBasic->KeptQuery(sql);
        q.SetParam(QStringLiteral("OBJNR"), room);
        q.Open();
        const bool known = !q.Eof();
        const QString typ = known ? q.AsString(O::OBJ_TYP) : QString();
        q.Close();
        return known && typ == category;
    };
    for (const auto &r : b.ReservList) {
        // A stored room that nothing changed was checked when it was stored.
        const bool guestInRoom = r->Status == resCheckedIn || r->Status == resMovedIn;
        if (TBuchung::IsFixed(*r) && !guestInRoom)
            continue;
        if (r->ObjNr != 0 && !ofCategory(r->ObjNr, r->ObjTyp)) {
            ShowMsgDlg(QStringLiteral("Zimmer %1 gehört nicht zur Kategorie \"%2\". Bitte ändern "
                                      "Sie Ihre Eingabe.")
                           .arg(r->ObjNr)
                           .arg(r->ObjTyp),
                       mtWarning, mbOK);
            return false;
        }
        if (r->WunschObj != 0 && !guestInRoom && !ofCategory(r->WunschObj, r->ObjTyp)) {
            ShowMsgDlg(QStringLiteral("Das Wunschzimmer %1 gehört nicht zur Kategorie \"%2\". "
                                      "Bitte ändern Sie Ihre Eingabe.")
                           .arg(r->WunschObj)
                           .arg(r->ObjTyp),
                       mtWarning, mbOK);
            return false;
        }
    }
    return true;
}

bool TBuchungSpeicher::LockForSave(const TBuchung &b, bool Melden)
{
    namespace B = tbl::BUCH;
    if (b.StoredVersion >= 0) {
        static const QString sql
            = QStringLiteral("update %1 set %2 = %2 + 1 where %3 = :NR and %2 = :VERSION")
                  .arg(B::TABLE, B::BUCH_VERSION, B::BUCH_NR);
        TQuery &q = DDBasic->KeptQuery(sql);
        q.SetParam(QStringLiteral("NR"), b.Nr);
        q.SetParam(QStringLiteral("VERSION"), b.StoredVersion);
        if (q.ExecSQL() != 1) {
            if (!Melden)
                return false;
            // A deleted booking cannot be loaded again.
            if (Geloescht(b.Nr))
                ShowMsgDlg(TPositionsAbweisung::BuchungGeloescht(b.Nr), mtWarning, mbOK);
            else
                ShowMsgDlg(QStringLiteral("Die Buchung Nr. %1 wurde inzwischen an einem anderen "
                                          "Arbeitsplatz geändert oder gelöscht. Ihre Änderungen "
                                          "wurden nicht gespeichert. Bitte laden Sie die Buchung "
                                          "neu.")
                               .arg(b.Nr),
                           mtWarning, mbOK);
            return false;
        }
        HoldsBuchung(b.Nr);
    }
    return true;
}

bool TBuchung::IsFixed(const TReserv &r)
{
    if (r.ObjNr == 0 || r.ObjNr != r.StoredObjNr)
        return false;
    // A guest in the stored room keeps it, whatever else changed.
    if (r.Status == resCheckedIn || r.Status == resMovedIn)
        return true;
    return !r.WarteListe && !r.timeChanged;
}

bool TBuchung::IsChosen(const TReserv &r)
{
    // A guest checked in to a room not yet stored (a walk-in) stays in it as if chosen.
    const bool guestIn = r.Status == resCheckedIn || r.Status == resMovedIn;
    return r.ObjNr != 0 && (r.ObjChosen || guestIn) && !IsFixed(r);
}

bool TBuchung::ValidateRes(bool ShowMsg)
{
    return ValidateRes(ShowMsg, {});
}

bool TBuchung::ValidateRes(bool ShowMsg, const QSet<int> &taken)
{
    bool result = true;
    QStringList excl = oldResNrs;
    std::vector<TReserv *> work;
    for (const auto &r : ReservList) {
        r->NextFree.clear();
        if (IsFixed(*r)) {
            r->validiert = true;
            excl.removeAll(QString::number(r->Nr));
        } else if (IsChosen(*r)) {
            // Its stored row, of another room or period, blocks nothing.
            r->validiert = true;
        } else {
            r->validiert = false;
            work.push_back(r.get());
        }
    }
    std::stable_sort(work.begin(), work.end(), [](const TReserv *a, const TReserv *b) {
        return CompareResForValidate(a, b) < 0;
    });
    TFreeRoomSearches *searches = work.empty() ? nullptr
                                               : &TFreeRoomSearches::Under(
                                                     m_freeRoomSearches,
                                                     TBuchungSpeicher::TStoredMark::Read());
    size_t start = 0;
    while (start < work.size()) {
        TReserv *q = work[start];
        size_t end = start + 1;
        while (end < work.size() && work[end]->ObjTyp == q->ObjTyp && work[end]->von == q->von
               && work[end]->bis == q->bis)
            ++end;
        int w = 0;
        for (size_t i = start; i < end; ++i)
            if (work[i]->WarteListe)
                ++w;
        // The free rooms by number, lowest first: a large booking takes and tests many of
        // them, each a search in the ordered numbers.
        TFreeRooms free(searches->FreeRooms(q->ObjTyp, q->von, q->bis, excl));
        for (int room : taken)
            free.erase(room);
        for (size_t i = 0; i < start; ++i)
            if (work[i]->ObjNr != 0 && Overlaps(work[i], q->von, q->bis))
                free.erase(work[i]->ObjNr);
        // A checked-in room lengthened in this booking, and a room chosen by the user, hold
        // their nights before they are stored.
        for (const auto &o : ReservList)
            if (IsKeptUnstored(*o) && Overlaps(o.get(), q->von, q->bis))
                free.erase(o->ObjNr);
        int r = int(end - start);
        auto take = [&](TReserv *m, int room) {
            free.erase(room);
            m->validiert = true;
            --r;
        };
        // A new reservation keeps the room it was given, unless its wished room, changed
        // since, is free.
        for (size_t i = start; i < end; ++i) {
            TReserv *m = work[i];
            const bool wishFree
                = m->WunschObj != 0 && m->WunschObj != m->ObjNr && free.contains(m->WunschObj);
            if (m->Nr == 0 && m->timeChanged && m->ObjNr != 0 && !wishFree
                && free.contains(m->ObjNr))
                take(m, m->ObjNr);
        }
        for (size_t i = start; i < end; ++i) {
            TReserv *m = work[i];
            if (!m->validiert && IsCheckedInStatus(m->Status) && m->ObjNr != 0
                && free.contains(m->ObjNr))
                take(m, m->ObjNr);
        }
        for (size_t i = start; i < end; ++i) {
            TReserv *m = work[i];
            if (!m->WarteListe && !m->validiert && m->WunschObj != 0
                && free.contains(m->WunschObj)) {
                m->ObjNr = m->WunschObj;
                take(m, m->WunschObj);
            }
        }
        for (size_t i = start; i < end; ++i) {
            TReserv *m = work[i];
            if (m->validiert)
                continue;
            if (m->WarteListe && r > int(free.size())) {
                m->ObjNr = 0;
                m->validiert = true;
                --r;
            } else if (!free.empty()) {
                const int room = free.lowest();
                m->ObjNr = room;
                if (m->WarteListe) {
                    m->WarteListe = false;
                    --w;
                }
                take(m, room);
            } else {
                m->WarteListe = true;
                m->ObjNr = 0;
                m->validiert = true;
                ++w;
                --r;
            }
        }
        // A few more than the group could lose to other saves at once.
        const std::vector<int> next = free.first(end - start + 4);
        for (size_t i = start; i < end; ++i)
            work[i]->NextFree = next;
        if (ShowMsg) {
            for (size_t i = start; i < end; ++i) {
                const TReserv *m = work[i];
                if (m->WunschObj == 0 || m->WunschObj == m->ObjNr || m->WarteListe)
                    continue;
                ShowWishNotFree(*m);
            }
        }
        // A reservation stored on the waiting list and not changed since is no new shortage:
        // it must not block the save of the rest of its booking.
        int wNew = 0;
        for (size_t i = start; i < end; ++i)
            if (work[i]->WarteListe && (work[i]->Nr == 0 || work[i]->timeChanged))
                ++wNew;
        if (ShowMsg && wNew > 0) {
            const QString head
                = QStringLiteral("Für %1 Reservierung(en) vom Typ \"%2\" sind vom %3 "
                                 "bis %4 keine Zimmer mehr verfügbar. ")
                      .arg(w)
                      .arg(q->ObjTyp, DateText(q->von), DateText(q->bis));
            if (BuchungContext().Vorgaben().UEBERBUCHEN) {
                int before = 0;
                for (size_t i = 0; i < start; ++i)
                    if (work[i]->WarteListe && work[i]->ObjTyp == q->ObjTyp
                        && Overlaps(work[i], q->von, q->bis))
                        ++before;
                const int total
                    = TBuchungSpeicher::GetUeberbuchAnzahl(q->ObjTyp, q->von, q->bis, excl, 2) + w
                    + before;
                const int max = TBuchungSpeicher::GetMaxUeberbuchAnzahl(q->ObjTyp);
                if (total > max) {
                    ShowMsgDlg(
                        head
                            + QStringLiteral("Die Überbuchungsspanne ist um %1 Zimmer "
                                             "überschritten. Bitte ändern Sie Ihre Eingabe. ")
                                  .arg(total - max),
                        mtError, mbOK);
                    result = false;
                } else {
                    ShowStoredNotice(head.trimmed()
                                         + QStringLiteral(" Es wurde eine Wartelisten-Reservierung "
                                                          "vorgenommen."),
                                     mtConfirmation);
                }
            } else {
                ShowMsgDlg(head + QStringLiteral("Bitte ändern Sie Ihre Eingabe. "), mtError, mbOK);
                result = false;
            }
        }
        start = end;
    }
    if (ShowMsg && !ChosenRoomsFree(*this))
        result = false;
    return result;
}
