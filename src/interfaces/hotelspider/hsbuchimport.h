#pragma once

#include "foundation/core/datetime.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <vector>

// The takeover of channel reservations into the hotel's own data. It runs on the calling
// thread's connection under the booking context installed there (on the transfer worker one made
// by HSTakeoverContextAnswers); the model's messages go to that context's collector.

// How the worker answers the booking model's questions: No to each, so nothing is cancelled or
// rebooked unseen (a room account's positions move to the booking's account).
QHash<QString, int> HSTakeoverAnswers();

// Staged reservations that are stored whole, confirmed to the channel manager, not dismissed,
// created on or after ReadResFromDate and that name a customer with a surname take part:
// 1. a cancellation marks the stays of every new or modified reservation that carries an id of
//    the value of its type-34 id cancelled;
// 2. a cancelled stay that became a room reservation is removed from its booking (the booking
//    stays): those pass 1 marked, and those a cancellation under the reservation's own unique
//    id keeps marked (see StoreHSReservation), also where the staff dismissed the row; a stay
//    that took place (guests checked in or out) stays in its booking and is not tried, and one
//    whose reservation the model refuses to remove stays as it is and is tried again next time;
// 3. a new reservation (status 1) the reading did not take over (one confirmed before the
//    reading took new ones over itself) becomes a new customer (the company of a profile, the
//    person as its contact; else the person) and an option booking with one reservation per stay at
//    the stay's price per night, or the channel's price per day from its rate rows, saved as the
//    booking dialog saves it (rooms taken under the save's lock, lodging on the booking's
//    account), all with the write-back of its numbers in one transaction, so a failed save
//    leaves nothing behind and a saved one is never made twice. So does one sent anew after its
//    booking was cancelled that its reading could not book and that HSSentAnew books now. The new
//    reservations are read with a few statements for all of them; customer, booking, reservation
//    and position numbers are drawn ahead for the reservations still to come, and each stay's room
//    is searched for once, by the save.
// A connection lost on the way ends the takeover at once: the save it broke is rolled back,
// nothing is counted as refused, and the error passes on.
// Finally WM_PLAN_CHANGED goes to every window, also when an error ends it early (the error
// passes on). Returns German lines for the log: reservations left out and why.
QStringList ImportHSReservations(const TDateTime &ReadResFromDate);

// Why the takeover would never take the stored reservation ResGuid once it is confirmed (a
// German clause: no guest with a surname, created before the start date, a new one without the
// portal's booking number or without a stay); empty when it takes it, has taken it or it is a
// cancellation or modification it handles. A new one is any delivery the reading takes over
// (see TakeOverHSDelivery); a modification of it that drops every stay books nothing and is
// not refused for that. The reading asks it before the reservation is confirmed, so that the
// channel manager never hears of one accepted that becomes nothing.
QString HSTakeoverRefusal(const QString &ResGuid, const TDateTime &ReadResFromDate);

// Takes the delivery ResGuid just stored over as a new reservation, in the caller's transaction,
// before it is confirmed: when it is the reservation itself (no booking was made from a delivery
// with its type-14 portal id, no other staged reservation with a booking shares its type-34 id)
// or sent anew after its booking was cancelled (HSSentAnew), has no booking,
// is no cancellation, is not handled by the staff and has a stay left, it becomes a customer
// and an option booking as in pass 3 above, from this latest delivery whatever its status.
// Returns why it could not be booked (a German clause: a room type without category, no room
// free, a failed save), empty when it was booked or is none to take; the caller then rolls
// back. Texts cut to their columns add notes to Notes. A lost connection passes on.
QString TakeOverHSDelivery(const QString &ResGuid, QStringList &Notes);

// Before a delivery replaces the stored cancellation of the booked reservation UniqueID:
// removes from the booking, in the caller's transaction, the room reservations that
// cancellation still has to remove (as pass 2 above), so that what follows a cancellation in
// the same answer finds them gone, as it would in a later transfer. A stay that took place
// (guests checked in or out) stays in its booking and is not tried; KeptIn (may be null) then
// takes that booking's number, else 0. Returns why another one stays (a German clause with the
// model's words), empty when none is left. A lost connection passes on.
QString ApplyHSPendingCancellation(const QString &UniqueID, int *KeptIn = nullptr);

// The log's lines for the stays the stored cancellation CancelGuid (named CancelName) marked in
// a booking that took place (guests checked in or out): no transfer removes them, which the log
// says once, when the cancellation comes.
QStringList HSCancelledStaysKept(const QString &CancelGuid, const QString &CancelName);

// How the channel's stamps (HSOrderStamp) order a booked delivery against the cancellation under
// another unique id that marked its stays: before it, after it (an older build's mark, which the
// upgrade clears: ClearHSStaleMarks), or nothing orders them (a stamp missing or void). Asked of
// an older build's mark (HSRES_QSMARKORDERED 0) only; where nothing orders it, the transfer
// removes none of its rooms and its row says why (HSUnorderedMarkNote). A mark this build made
// was ordered when its cancellation came.
enum class THSMarkOrder { Before, After, Unordered };
THSMarkOrder HSMarkOrder(const QDateTime &Delivery, const QDateTime &Cancellation);
// The word of the transfer, stored with such a delivery, where nothing orders it.
QString HSUnorderedMarkNote(const QString &CancelName, int BuchNr);

// How the log names a room reservation: "Zimmer 101 vom 01.05.2027 bis 03.05.2027", one without
// a room by its number ResNr.
QString HSRoomText(int ResNr, int Room, const TDateTime &Von, const TDateTime &Bis);

// The inbox's word on a delivery the channel sent after the cancellation of the booking BuchNr
// whose stays took place: it is stored, not booked, for booked it would book those stays twice.
QString HSSentAfterKeptStayNote(int BuchNr);

// Applies the cancellation CancelGuid just stored, in the caller's transaction, once, to what is
// stored of its reservation under other unique ids (new or modified deliveries carrying its
// type-34 value; without such, those of the one booking made from deliveries with its type-14
// value and non-empty source context that still holds a room of the channel, recorded in
// HSRES_QSPORTALBUCHNR) that the channel stamped no later than it: their stays are marked cancelled
// and their room reservations removed from their bookings (one the model refuses to remove is tried
// again by the takeover); the cancellation is marked applied. A delivery whose stays an earlier
// cancellation marked, every one, is left alone. Returns a line for the log for each reservation
// it cancelled, naming the rooms it removed. A lost connection passes on.
QStringList ApplyHSCancellation(const QString &CancelGuid, const QString &CancelName);

// How many messages the installed work context holds; the model's last word since then
// (without its full stop), for a save refused with ESilentAbort inside the takeover's
// transaction.
qsizetype HSSaidSoFar();
QString HSLastSaid(qsizetype before);

// The key the takeover counts the refusals of the staged reservation ResGuid under
// (HSRefusalKey): its unique id, or without one a key of its channel, stays and surname.
QString HSStagedRefusalKey(const QString &ResGuid);

// Whether the stored cancellation ResGuid finds a booking to cancel: its own (delivered under
// the unique id of a booked reservation), one of a new or modified reservation that carries
// an id of the value of its type-34 id, or the one it was applied to by the portal's id.
bool HSCancellationFindsBooking(const QString &ResGuid);
// Those of the stored cancellations ResGuids that find a booking, asked in one statement: their
// GUIDs in lower case (UnicodeLower). WithoutOwnBooking: the caller read that none of them has
// its own booking or the portal's, so only their type-34 ids are asked.
QSet<QString> HSCancellationsFindingBooking(const QStringList &ResGuids,
                                            bool WithoutOwnBooking = false);

// What a stored cancellation that finds no booking to cancel (HSCancellationFindsBooking false)
// met among the bookings its ids name (HSCancellationCandidates), which the inbox's row and the
// transfer's log name alike.
struct THSNothingToCancel
{
    QList<int> Open; // still hold rooms of the channel: not assigned to it
    QList<int> Emptied; // an earlier cancellation emptied them
    QList<int> Deleted; // deleted at the hotel
    // "keine Buchung gefunden", "Buchung N bereits storniert", "Buchung N im Hotel gelöscht".
    QString Clause() const;
};
THSNothingToCancel HSNothingToCancel(const QString &CancelGuid);

// What became of a staged reservation without booking that the channel sent under a new unique
// id: sent anew after the booking of its reservation (one made from a delivery that shares its
// type-14 or type-34 id) was cancelled, news of a booking that stands, cancelled, or news of a
// booking the staff deleted. A booking another of them was booked anew in place of
// (HSRES_QSANEWOF) is not asked about: the reservation went on in the new one. A cancellation
// counts for a booking where it came under the unique id of a delivery the booking was made from
// or was applied to it by the portal's id, applied yet or not, and, through a type-34 id, where
// it marked such a delivery. The inbox's rows, the log and the takeover read this one answer.
struct THSSentAnew
{
    bool AfterCancellation = false; // every booking it shares an id with was cancelled
    bool Books = false; // booked anew: each of them lost the channel's rooms to a cancellation
                        // the channel stamped before it
    QString WhyNot; // otherwise why not (a German clause)
    bool Waits = false; // not booked only because a cancellation waits to be applied: the
                        // takeover books it once it is
    // Not booked because stays the cancellation of its booking (BuchNr) marked took place: that
    // booking keeps them, and nothing books the delivery.
    bool StayKept = false;
    int BuchNr = 0; // the last booking made of those it shares an id with
    // News of the bookings nobody cancelled (AfterCancellation false) where its ids also name a
    // cancelled booking, or one another was booked anew in place of: those that stand, by number.
    QList<int> NewsOf;
    // Of the bookings it names, those the staff deleted at the hotel: the cancelled one it was
    // sent anew after (BuchNr) or cancelled with (CancelledWith), or, with nothing else to say,
    // those it is news of (none standing): the channel holds the reservation confirmed, and
    // nothing books it.
    QList<int> Deleted;
    // Cancelled (AfterCancellation false): a cancellation covered the delivery itself, as the
    // delivery records (HSRES_QSCANCELLEDBY; this decides first), or, of the booking it is news
    // of, as the channel stamped it no later. How that cancellation is named, and the booking it
    // was cancelled with; 0 where the cancellation counts for no booking (that of another
    // re-send without booking).
    QString CancelledBy;
    int CancelledWith = 0;
    bool Cancelled() const { return !CancelledBy.isEmpty(); }
};
// What the takeover makes of the staged reservation ResGuid: nothing (AfterCancellation false)
// for news of a booking nobody cancelled or deleted, for a cancelled delivery, and for rows
// stored before this rule (the staff may have booked them by hand).
THSSentAnew HSSentAnew(const QString &ResGuid);

// Whether the takeover books the staged delivery ResGuid, stored without booking, anew at a
// later transfer: stored by a build that books anew, not handled by the staff, with a stay left,
// and HSSentAnew books it or waits only for a cancellation to be applied.
bool HSTakeoverBooksAnew(const QString &ResGuid);

// The reservations the takeover booked anew in place of the cancelled booking BuchNr (recorded
// when it booked them; none for rows stored before): their unique ids and new bookings.
QList<QPair<QString, int>> HSBookedAnew(int BuchNr);
// One reservation booked anew (HSBookedAnew): its unique id, the new booking and whether the
// staff deleted that since.
struct THSBookedAnew
{
    QString UniqueId;
    int BuchNr = 0;
    bool Deleted = false;
};
// HSBookedAnew of each of the cancelled bookings BuchNrs, asked in one statement.
QHash<int, QList<THSBookedAnew>> HSBookedAnewOf(const std::vector<int> &BuchNrs);

// The bookings the stored cancellation CancelGuid counts for (see THSSentAnew), by number.
QList<int> HSCancelledBookings(const QString &CancelGuid);
// HSCancelledBookings of each of the stored cancellations CancelGuids, asked in one statement
// (and one more for each whose marks were not kept), by their GUIDs in lower case (UnicodeLower).
QHash<QString, QList<int>> HSCancelledBookingsOf(const QStringList &CancelGuids);

// How the cancellation that marked the stays of the staged delivery ResGuid is named (its unique
// id, else as staged), as the delivery records it (HSRES_QSCANCELLEDBY); empty where none did.
QString HSCancelledByName(const QString &ResGuid);

// The bookings the stored cancellation CancelGuid may name, by the ids of the deliveries they
// were made from (type 14 with its source context as delivered, any when it has none; or type
// 34), stamped no later than it: each with whether it still holds a room of the channel.
QList<QPair<int, bool>> HSCancellationCandidates(const QString &CancelGuid);

// Whether the staged reservation ResGuid, without booking, is news of a reservation booked under
// another unique id (a booking carries its portal id, or a booked staged reservation shares its
// type-34 id): the takeover never books it.
bool HSIsNewsOfABooking(const QString &ResGuid);
