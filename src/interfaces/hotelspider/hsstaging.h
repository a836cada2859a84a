#pragma once

#include "foundation/db/datenkorrektur.h"
#include "interfaces/hotelspider/hsreservation.h"

#include <QDateTime>
#include <QSqlDatabase>

// The staging tables of delivered reservations, on the calling thread's connection.

// The empty GUID: a link to no row.

// Stores one reservation with its whole tree in one transaction, marked imported, and fills
// the objects' GUIDs with those the database gave the rows. A reservation delivered again under
// a stored unique id keeps its row and GUID, takes the new values and replaces its child rows;
// the booking made from it (HSRES_QSBUCHNR), the staff's marks (HSRES_QSCONFIRMED,
// HSRES_QSDATASTORNO) and its stays' reservations (HSRS_QSRESNR, matched by period and room
// type) are kept. A cancellation of a booked reservation under its own unique id keeps the
// stored stays instead of its own and marks those with a reservation that are not past
// cancelled (HSRS_HSCANCELED). A text longer than its column is cut to it. A database error
// rolls everything back and passes on. Returns a German line for each text cut.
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

// The moment the channel stamped a delivery with: its last modification, else its creation
// (schema date-time texts); one without zone is taken as UTC. Invalid when it has neither.
QDateTime HSDeliveryStamp(const QString &Created, const QString &Modified);
// Whether a delivery stamped Later is later than one stamped Earlier: only a valid stamp after a
// valid one is. Where the stamps are equal, the delivery that came later is the later one.
bool HSStampedLater(const QDateTime &Later, const QDateTime &Earlier);

// A stored delivery of a reservation.
struct THSStoredDelivery
{
    QString Guid;
    int Status = 0; // THSReservationStatus
    QString UniqueID;
};
// The stored delivery of the same reservation as Res (the same unique id, the same type-14
// value and context, or the same type-34 value) that the channel stamped later than Res: Res is
// stale and changes nothing. Empty GUID when there is none.
THSStoredDelivery StoredLaterHSDelivery(const THSReservation &Res);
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
