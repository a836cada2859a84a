#pragma once

#include "booking/buchung.h"

#include <QStringList>

// The room assignment by hand: the free rooms a reservation may take, and giving or taking a
// room. Only a reservation no guest has checked in to or out of changes its room here; a room
// move changes the room of an occupied one.

// The rooms of the reservation's category free in its period as the booking's save counts them
// (the booking's own stored rows block nothing), without those that a reservation of this
// booking in memory holds in an overlapping period.
QStringList FreieZimmer(const TBuchung &b, const TReserv &res);

// Whether the reservation's room may change here.
bool ZimmerAenderbar(const TReserv &res);

// Gives the reservation the room (taken from the waiting list), or takes it away (0: it waits
// for one). False, changing nothing, for a reservation whose room may not change here.
bool ZimmerZuordnen(TReserv &res, int ObjNr);
