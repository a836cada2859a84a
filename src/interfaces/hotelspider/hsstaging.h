#pragma once

#include "interfaces/hotelspider/hsreservation.h"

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

// The confirmations of every stored reservation not yet confirmed to the channel manager, in
// the order of their GUIDs: each holds the reservation's ids by type and, last, type 10 with the
// GUID (the only id of a reservation that came without any).
QList<THSResConfirmation> BuildHSConfirmations();

// Marks the reservations of the confirmations confirmed to the channel manager.
void MarkHSConfirmed(const QList<THSResConfirmation> &Confirmations);
