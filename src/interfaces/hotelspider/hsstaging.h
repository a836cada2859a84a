#pragma once

#include "foundation/db/datenkorrektur.h"
#include "foundation/db/dbconnection.h"
#include "interfaces/hotelspider/hsreservation.h"

#include <QDateTime>
#include <QSqlDatabase>

#include <functional>
#include <memory>

// The staging tables of delivered reservations, on the calling thread's connection.

// The empty GUID: a link to no row.

// Delivered ids (HSHOTELRESERVATIONID: the type-14 value and source context, the type-34
// value) and the booking's portal columns (BUCH_PORTALID, BUCH_PORTAL) name a reservation
// without their surrounding white space (Unicode's White_Space: UnicodeWhiteSpace) and
// regardless of case (the text columns' one rule: UnicodeNoCaseCompare in C++, citext and
// UNOCASE in SQL, applied after the trimming). Nothing else is made alike: no normalisation,
// no inner space. Every lookup that compares them uses these; bound values and stored ones stay
// as delivered (the confirmation echoes them, trimmed of what QString::trimmed takes).
QString HSIdTrimmed(const QString &Text);
// The value and the source context (none: empty) of the id row Alias, as compared; the value's
// expression is the one the table's index holds (trimmed(HSHR_RESIDVALUE)). Without a kind, of
// the calling thread's connection.
QString HSIdValueSql(const QString &Alias);
QString HSIdValueSql(const QString &Alias, TDbKind Kind);
QString HSIdContextSql(const QString &Alias);
QString HSIdContextSql(const QString &Alias, TDbKind Kind);
// Any other SQL operand of an id, such as the booking's portal columns, as compared; that of
// a column is the expression of its index "trimmed(COL)".
QString HSIdSql(const QString &Operand);
QString HSIdSql(const QString &Operand, TDbKind Kind);
// Whether the delivered ids A and B are the same id, as HSSameIdSql compares them.
bool HSSameId(const THSHotelReservationID &A, const THSHotelReservationID &B);
// Whether the id rows A and B are the same id: the same type and value and, for type 14, the
// same source context (with AnyContext also where B's has none).
QString HSSameIdSql(const QString &A, const QString &B, bool AnyContext = false);
QString HSSameIdSql(const QString &A, const QString &B, TDbKind Kind, bool AnyContext = false);
// Whether A and B are the same unique id (HSRES_UNIQUEID): as the column compares them,
// regardless of case but not trimmed.
bool HSSameUniqueId(const QString &A, const QString &B);

// Stores one reservation with its whole tree in one transaction, marked imported, and fills
// the objects' GUIDs with those the database gave the rows. A reservation delivered again under
// a stored unique id keeps its row and GUID, takes the new values and replaces its child rows;
// the booking made from it (HSRES_QSBUCHNR), the staff's marks (HSRES_QSCONFIRMED,
// HSRES_QSDATASTORNO) and its stays' reservations (HSRS_QSRESNR, matched by period and room
// type) are kept; a row without booking drops the record of the cancellation that marked its
// stays (HSRES_QSCANCELLEDBY, HSRES_QSMARKORDERED), as its stays are written anew. A cancellation
// of a booked reservation under its own unique id keeps the stored stays instead of its own and
// marks those with a reservation that are not past cancelled (HSRS_HSCANCELED). A text longer than
// its column is cut to it. A database error rolls everything back and passes on. Returns a German
// line for each text cut.
QStringList StoreHSReservation(THSReservation &Res);

// The status (THSReservationStatus) of the stored row Res replaces: the one of its unique id, or
// for one without, the one without unique id that carries its portal id (type 14); -1 when none.
int StoredHSResStatus(const THSReservation &Res);

// The booking BuchNr was made from the stored reservation ResGuid alone, which the channel
// cancelled. Its reservations made from a channel's stay that no stay of ResGuid names any more
// (a modification nobody applied dropped their stays) get a stay marked cancelled each, so that
// the cancellation removes them as well; past ones and those the staff added stay. A booking
// made before the record of the channel's rooms was kept (RecordHSChannelRes) loses every
// reservation that is not past, as it did.
void MarkHSDroppedStaysCancelled(const QString &ResGuid, int BuchNr);

// Records the room reservation ResNr of booking BuchNr as made from a channel's stay.
void RecordHSChannelRes(int ResNr, int BuchNr);
// Whether the booking BuchNr still holds a room the channel booked (any room of one made before
// the record of the channel's rooms was kept).
bool HSBookingHasChannelRooms(int BuchNr);
// The same as an SQL condition on the booking number BuchNr (a column or a parameter), for a
// statement that asks it of many bookings at once.
QString HSBookingHasChannelRoomsSql(const QString &BuchNr);

// A lookup the takeover and the inbox run for each delivery, row or booking: the calling thread's
// statement prepared once (KeptQuery), closed when the lookup ends, also by an error.
class TQuery;

class THSKeptLookup
{
public:
    explicit THSKeptLookup(const QString &sql);
    ~THSKeptLookup();
    THSKeptLookup(const THSKeptLookup &) = delete;
    THSKeptLookup &operator=(const THSKeptLookup &) = delete;
    TQuery *operator->() const { return &m_q; }

private:
    TQuery &m_q;
};

// A lookup of texts bound as one list (TextsInSql): for one text kept as THSKeptLookup; for
// several prepared anew, since PostgreSQL keeps one plan for a kept statement after a few runs,
// and that plan compares every row with each text of the list in turn, folding case each time.
class THSListLookup
{
public:
    THSListLookup(const QString &sql, qsizetype texts);
    ~THSListLookup();
    THSListLookup(const THSListLookup &) = delete;
    THSListLookup &operator=(const THSListLookup &) = delete;
    TQuery *operator->() const { return m_q; }

private:
    std::unique_ptr<TQuery> m_own;
    TQuery *m_q;
};

// The moment the channel stamped a delivery with: its last modification, else its creation
// (schema date-time texts); one without zone is taken as UTC. Invalid when it has neither.
QDateTime HSDeliveryStamp(const QString &Created, const QString &Modified);
// Whether a delivery stamped Later is later than one stamped Earlier: only a valid stamp after a
// valid one is. Where the stamps are equal, the delivery that came later is the later one.
bool HSStampedLater(const QDateTime &Later, const QDateTime &Earlier);

// The stamp that orders a delivery among those of its reservation: HSDeliveryStamp, but none
// (invalid) where the channel's stamp was implausible (Void: HSRES_QSSTAMPVOID,
// THSReservation::QSStampVoid), so that the order of arrival decides.
QDateTime HSOrderStamp(const QString &Created, const QString &Modified, bool Void);
QDateTime HSOrderStamp(const THSReservation &Res);

// A stored delivery of a reservation.
struct THSStoredDelivery
{
    QString Guid;
    int Status = 0; // THSReservationStatus
    QString UniqueID;
    QString Stamp; // the channel's text: last modification, else creation
};
// The stored delivery of the same reservation as Res (the same unique id, the same type-14
// value and context, or the same type-34 value) that the channel stamped later than Res (by
// HSOrderStamp): Res is stale and changes nothing. Empty GUID when there is none. Stale
// deliveries kept for the inbox (StoreHSStaleDelivery) are never compared.
THSStoredDelivery StoredLaterHSDelivery(const THSReservation &Res);
// Whether a stored delivery of the same reservation as Res has a stamp that orders it.
bool StoredHSDeliveryStamped(const THSReservation &Res);
// The inbox note (HSRES_QSNOTE) of the stored row Res replaces; empty when none.
QString StoredHSNote(const THSReservation &Res);
// Whether the stale delivery Res would change what the stored delivery Guid did: cancel what
// that one keeps, keep what it cancels, or name other stays.
bool HSDeliveryDiffers(const THSReservation &Res, const QString &Guid);
// Stores the stale delivery Res, older than the stored delivery LaterGuid of its reservation,
// whole in one transaction, to stand in the inbox with Note: marked stale (HSRES_QSSTALE), it
// is never taken over, applied, compared or confirmed on its own (the later one's confirmation
// carries its ids), and no lookup of a stored delivery finds it. Returns false, storing
// nothing, when the same delivery stands there already for LaterGuid.
bool StoreHSStaleDelivery(THSReservation &Res, const QString &LaterGuid, const QString &Note);
// The stored reservation is confirmed again with the next confirmation, which carries its ids:
// the channel manager stops sending a stale delivery that carries one of them.
void ReopenHSConfirmation(const QString &ResGuid);

// A delivery the transfer refused: its unique id (or the key of its refusal), its type-14 and
// type-34 ids and its stamp (invalid when it could not be read).
struct THSRefusedDelivery
{
    QString UniqueID;
    QList<THSHotelReservationID> Ids;
    QDateTime Stamp;
};
THSRefusedDelivery HSRefusedDelivery(const THSReservation &Res);

// The confirmations of every stored reservation not yet confirmed to the channel manager, in
// the order of their GUIDs: each holds the reservation's ids by type and, last, type 10 with the
// GUID (the only id of a reservation that came without any). One of the same reservation as a
// refused delivery (the same unique id, type-14 value and context, or type-34 value) that the
// refused one is not older than waits: its confirmation carries the ids the refused one carries
// too, and the channel manager would send that one no more.
QList<THSResConfirmation> BuildHSConfirmations(const QList<THSRefusedDelivery> &Refused = {});

// Marks the reservations of the confirmations confirmed to the channel manager.
void MarkHSConfirmed(const QList<THSResConfirmation> &Confirmations);

// For the upgrade: marks the stored cancellations that are not marked applied as applied, so
// that the takeover does not apply them again to what was stored after them. Returns how many
// (in a dry run, how many it would mark).
int MarkHSCancellationsApplied(const QSqlDatabase &cn,
                               TKorrekturModus modus = TKorrekturModus::Ausfuehren);
// The moment the upgrade's corrections judge stored stamps by: the current time, unless set (a
// test of deliveries the channel stamped in a year to come sets one).
extern std::function<QDateTime()> HSCorrectionsNow;
// The bound of the upgrade's corrections: a stored stamp after it (more than a day after their
// moment; no answer can have brought it before) is implausible. MarkHSImplausibleStamps marks
// such stamps void, and ClearHSStaleMarks already takes them for void, so that check and upgrade
// judge a row alike.
QDateTime HSImplausibleStampBound();
// Whether the stored stamp (HSDeliveryStamp) counts as none for the upgrade's corrections, beside
// one marked void: missing, or after the bound.
bool HSStoredStampVoid(const QDateTime &Stamp, const QDateTime &Bound);
// For the upgrade: marks the stored deliveries stamped more than a day after the upgrade's
// moment (no answer can have brought them before) as stamped implausibly (HSRES_QSSTAMPVOID),
// and clears such a stamp of a refusal that is more than a day after its last refusal, so
// that they freeze no reservation. Returns how many rows (in a dry run, how many it would
// change).
int MarkHSImplausibleStamps(const QSqlDatabase &cn,
                            TKorrekturModus modus = TKorrekturModus::Ausfuehren);
// For the upgrade: clears the record of the cancellation that marked a staged delivery, booked or
// not (HSRES_QSCANCELLEDBY), where the channel stamped that cancellation before the delivery the
// row holds now: builds before kept it when the reservation was delivered anew, and the mark
// would name a cancellation the delivery came after (for a booked one, count its live booking as
// cancelled). One where a stamp is missing or void (HSStoredStampVoid) stays, and so does one
// stamped no later than its cancellation and one this build made on a booked delivery
// (HSRES_QSMARKORDERED). The stays such a mark left cancelled and not yet removed
// (HSRS_HSCANCELED 1, HSRS_QSCANCELED 0) are reset in the same transaction. Returns how many rows
// (in a dry run, how many it would clear).
int ClearHSStaleMarks(const QSqlDatabase &cn, TKorrekturModus modus = TKorrekturModus::Ausfuehren);
