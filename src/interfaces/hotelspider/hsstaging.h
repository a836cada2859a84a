#pragma once

#include "interfaces/hotelspider/hsreservation.h"

// The staging tables of delivered reservations, on the calling thread's connection.

// The empty GUID: a link to no row.

// Stores one reservation with its whole tree in one transaction, marked imported, and fills
// the objects' GUIDs with those the database gave the rows. A reservation delivered again under
// a stored unique id keeps its row and GUID, takes the new values and replaces its child rows;
// the booking made from it (HSRES_QSBUCHNR) and its stays' reservations (HSRS_QSRESNR, matched
// by period and room type) are kept. A text longer than its column is cut to it. A database
// error rolls everything back and passes on. Returns a German line for each text cut.
QStringList StoreHSReservation(THSReservation &Res);

// The confirmations of every stored reservation not yet confirmed to the channel manager, in
// the order of their GUIDs: each holds the reservation's ids by type and, last, type 10 with the
// GUID (the only id of a reservation that came without any).
QList<THSResConfirmation> BuildHSConfirmations();

// Marks the reservations of the confirmations confirmed to the channel manager.
void MarkHSConfirmed(const QList<THSResConfirmation> &Confirmations);
