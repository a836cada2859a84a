#pragma once

#include "reports/listrecords.h"

// Lists of every room (inactive ones too, by number) with its reservation of the day (see
// RoomDayJoins): the occupancy list and the kitchen's board list. Neither decides whether a
// room is occupied; the layout reads that from the reservation.

// "OBJEKT", "RES", "RESDET", "BUCH", "KND"; "Parameter.Datum" and "Parameter.ShowAll", with
// which the layout hides free rooms.
TReportSource BelegungsSource(const TDateTime &tag, bool showAll);

// "OBJEKT", "RES", "RESDET", "BUCH", then "Gaeste.Master" (the booking customer's name: a
// firm's first line, a person's first and last name) and "Gaeste.Gaesteliste" (the names of
// the reservation's guests, each ending in a line break; empty names left out).
TReportSource VerpflegungsSource(const TDateTime &tag);
