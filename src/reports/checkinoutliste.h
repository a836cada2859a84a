#pragma once

#include "reports/listrecords.h"

// The arrival list: the reservations arriving in the period that are not checked in (no
// check-in yet, or no-show); the departure list: those departing in it, with CheckedInOnly
// only the checked-in and moved-in ones. Cancelled reservations are never listed.
struct TCheckInOutAuswahl
{
    enum TSort { Zimmer, Gast, Datum };

    bool CheckIn = true;
    TListPeriod Period;
    TSort Sort = Zimmer;
    bool CheckedInOnly = true;
};

// One record per reservation: "RES" with "RES.UmzugVon" and "RES.UmzugNach" (the rooms of
// the reservations it was moved from and to, 0 for none), "RESDET" (the detail starting on
// the arrival day), "BUCH", "KND" (the booking's customer), "OBJEKT" (the room) and
// "GAESTE.Liste" (the persons among its guests, "Anrede Name" a line each). The customer's
// name sorts "Gast"; ties go by day, then reservation.
TReportSource CheckInOutSource(const TCheckInOutAuswahl &auswahl);
