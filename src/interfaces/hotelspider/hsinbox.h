#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

// The online-booking inbox: the stays of delivered reservations nobody has confirmed or
// dismissed yet, one row per stay, on the calling thread's connection.

struct THSInboxRow
{
    QString ResGuid; // HSRES_GUID
    QString StayGuid; // HSRS_GUID
    int BuchNr = 0; // 0 while not taken over; of a cancellation applied by the portal's id, the
                    // booking it was applied to
    int ResNr = 0;
    int ResStatus = 0;
    QString Herkunft; // the channel (source context of the type-14 id)
    QString ResIdDate; // schema date-time text
    QString Kategorie; // the room type's description
    TDateTime Von, Bis;
    QString Name, Ort, Land;
    bool NoBooking = false; // a cancellation that finds no booking to cancel
    // a new reservation without booking that is news of one booked under another unique id
    bool NewsOfABooking = false;
    QString HeldReason; // why its reservation is held back; empty when it is not
    // a cancellation without booking of its own whose reservation's booking an earlier
    // cancellation emptied
    int CancelledBuchNr = 0;
    // of such a cancellation: what it met, as its category names it (THSNothingToCancel)
    QString NothingFound;
    // a reservation the channel sent anew under a new unique id after its booking was
    // cancelled, and that was not booked: the note says why
    bool SentAnew = false;
    // a delivery without booking of its own whose note says all that became of it: news of the
    // bookings it names, cancelled, or news of a booking the staff deleted; or a cancellation
    // without booking of its own that was carried out in the bookings it names
    bool NoteSaysAll = false;
    // of a booked reservation's stay: the channel's room type no room category is mapped to
    QString UnmappedRoomType;
    // What the staff should know beside the row: for a cancellation, the rooms of the booking it
    // cancels that the channel did not book and that stay, or the bookings of its reservation it
    // found none of its own among, or (carried out, without booking of its own) the booking it
    // changed and the rooms it removed; for a delivery of a booked reservation, that its booking
    // holds no room for it any more (and, where the channel cancelled its stay, by which
    // cancellation), or that its room type has no category; for the rows of a
    // cancelled booking, the booking its reservation, sent anew, became; for one sent anew and
    // not booked, why; for one cancelled with the booking it is news of, that booking and the
    // cancellation; for news of the bookings it opens, which they are. Before that, what the
    // reading told of the delivery (an implausible or missing stamp of the channel).
    QString Note;
    // Of a cancellation without booking of its own (BuchNr 0), of a reservation sent under a
    // new unique id that is news of bookings its ids share with a cancelled one, or of one
    // cancelled with the booking it is news of: the bookings its Note names, which a double click
    // opens; confirming or dismissing it does not touch them.
    QList<int> Bookings;
    // A delivery older than the stored one of its reservation, which was not applied (the Note
    // says what): BuchNr is the later one's booking, confirming it only marks it.
    bool Stale = false;
};

// Stays of reservations stored whole, with a type-14 id and a customer's surname, neither
// confirmed nor dismissed, whose end is not before Now; by the id's date, then reservation by
// reservation, so that the stays of one reservation stand together. A cancellation or a
// modification stands there also without a type-14 id, and without any stay as one row
// without a stay (StayGuid empty).
QList<THSInboxRow> LoadHSInbox(const TDateTime &Now);

// The grid's columns and the texts of a row's cells.
QStringList HSInboxHeaders();
QStringList HSInboxCells(const THSInboxRow &Row);
// "Neue Online-Buchungen / Reservierungen (reservations/rows)".
QString HSInboxCaption(const QList<THSInboxRow> &Rows);

// What the inbox tells of a row that has no booking to open: why, and what to do.
QString HSInboxNoBookingText(const THSInboxRow &Row);

// What confirming a row did.
enum class THSConfirmOutcome {
    Confirmed, // marked (and, for a new reservation, its option made firm)
    NotTakenOver, // a new reservation that has no booking yet: nothing done
    Gone, // its booking or room reservation no longer exists (a later cancellation or a
          // deletion took it): nothing marked
    Refused, // the booking could not be saved (its message shown): nothing marked
    Nothing, // a status that has nothing to confirm
};

// Confirms a row: a new reservation's option becomes firm (an offer or a firm reservation stays
// as it is) and the booking is saved, then the stay is marked confirmed, and the reservation
// once none of its stays is left unconfirmed, all in one transaction. A modification, a
// cancellation or a stale delivery is only marked.
THSConfirmOutcome ConfirmHSInboxRow(const THSInboxRow &Row);
// Dismisses a row: the stay is marked, and the reservation once none of its stays is left; no
// booking is touched.
void DismissHSInboxRow(const THSInboxRow &Row);
