#pragma once

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

class TBuchung;
class TDateTime;

// What the save of a booking needs besides the booking's own operations: the input checks,
// the room locks that keep two saves from handing out one room, the room queries and the
// switches installed by the layers above.
namespace TBuchungSpeicher {

// Whether the channel-manager interface is switched on: then every delete of a booking's rows
// first copies its reservation rows into RESSTORNO. Asked on any thread; installed by the
// bookings' installer (booking/ui/bookinginstall.h) as ChannelManagerSwitchOn.
extern std::function<bool()> ChannelManagerActive;
// Called between the statements of a save (tests make a save fail there). It may replace or
// clear itself: a copy runs.
extern std::function<void(TBuchung &, int)> BeforeStatement;
inline void Step(TBuchung &b, int n)
{
    if (BeforeStatement) {
        const auto step = BeforeStatement;
        step(b, n);
    }
}

// What the embedded database holds, as far as this connection can tell: its data version,
// which every other connection's commit counts up, and this connection's own changes. Two
// equal marks mean nothing was stored in between. PostgreSQL keeps no such mark; there the
// mark is empty and never equal to another.
struct TStoredMark
{
    qint64 DataVersion = -1;
    qint64 OwnChanges = -1;

    static TStoredMark Read();
    bool SameAs(const TStoredMark &other) const
    {
        return DataVersion >= 0 && DataVersion == other.DataVersion
            && OwnChanges == other.OwnChanges;
    }
};

// Bad input, with its message: false stores nothing.
bool CheckInput(const TBuchung &b);
// Inside the save's transaction: refuses (after its message, unless Melden is false) a booking
// that another workstation saved or deleted after this object was loaded; the message of a
// deleted one is in the words of the window the save was started from
// (TPositionsAbweisung::BuchungGeloescht). The booking's row stays locked.
bool LockForSave(const TBuchung &b, bool Melden = true);
// Inside a save that deletes, invoices, pays or posts on bookings, as its first lock (after the
// cash desks' rows of a payment): takes the rows of the bookings named (numbers above 0) before
// any invoice, payment or room row. PostgreSQL: `select … for update`, in ascending order, so
// that two such saves wait for each other in one order; SQLite: the rows are read, the save's
// write lock serialises the saves already. The booking's version stays as it is: an open
// booking window is not made stale by a payment or a posting. A booking the transaction holds
// already (locked, or written by its own save) is not asked again. Answers the numbers named
// that have no booking row once locked (deleted meanwhile), ascending.
QList<int> LockBuchungen(const QList<int> &nrs);
// The refusal of a save that writes positions or payments on booking nr, which LockBuchungen
// found deleted: its message (GeloeschtText), then ESilentAbort; nothing is stored.
[[noreturn]] void RefuseGeloescht(int nr, const QString &Nachsatz);
// "Die Buchung Nr. nr wurde inzwischen gelöscht. " followed by what was not stored (Nachsatz).
QString GeloeschtText(int nr, const QString &Nachsatz);
// Booking nr has no row: deleted, as the statement sees it (inside a save: what committed
// before it, and its own deletions).
bool Geloescht(int nr);
// The open transaction holds booking nr: its save locked or wrote the row.
void HoldsBuchung(int nr);
// Inside the save's transaction, after LockForSave: locks the rooms the save takes and checks
// each again under its lock (on SQLite the save's write lock serialises the saves; unchanged:
// nothing was stored since the assignment was checked). A room kept as set (chosen by the
// user, a checked-in stay lengthened) is waited for and refused with its message when taken;
// a room the save handed out itself that another save holds or took is replaced by the next
// free one, and the messages of the assignment come again when it differs from checked.
// fresh: the save's transaction is its own, so that giving the room locks back may end it and
// begin it anew when it had neither written nor locked a row before them (PostgreSQL: no
// transaction id yet). False after its message.
bool TakeRooms(TBuchung &b, const QList<int> &checked, bool unchanged, bool fresh = false);
// Each reservation's room, -1 for the waiting list.
QList<int> Assignment(const TBuchung &b);
// How often, in this process, a save found a room it had handed out held or taken by another
// save and took the next free one.
qint64 RoomLocksLost();

// The active rooms of the category that no live reservation occupies in [von, bis), leaving
// out the reservations listed; ascending.
QStringList ObjectsAvailable(const QString &ObjTyp, const TDateTime &von, const TDateTime &bis,
                             const QStringList &oldRes);
// The condition that the room O.OBJ_NR (the statement's room table under the alias O) is held by
// no live reservation in [:VON, :BIS): the free-room search's own test, for statements that read
// more of the free rooms than their numbers.
QString RoomFreeCondition();
// Live reservations of the category without a room that overlap [von, bis), of any type but
// ResTypAnfrage, leaving out those listed.
int GetUeberbuchAnzahl(const QString &ObjTyp, const TDateTime &von, const TDateTime &bis,
                       const QStringList &oldRes, int ResTypAnfrage);
// How many reservations of the category may be without a room.
int GetMaxUeberbuchAnzahl(const QString &ObjTyp);
// True when the reservation has no live service position that is not invoiced.
bool ResAbgerechnet(int ResNr);

} // namespace TBuchungSpeicher
