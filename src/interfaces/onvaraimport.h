#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class TBuchung;

// A booking made on the web portal that reception has not handled yet.
struct TOVBooking
{
    int Id = 0;    // OVOB_ID
    int KndId = 0; // OVOK_ID of its online customer
    QString Name1, Name2;
};

// A room line of such a booking.
struct TOVResLine
{
    int Id = 0;
    QString ObjTyp;
    int ObjNr = 0;
    TDateTime Anreise, Abreise;
    int Erw = 0, Kind1 = 0, Kind2 = 0;
    double Preis = 0;
};

// The open portal bookings (the rule of CountOVBookings), in the order of their ids.
QList<TOVBooking> LoadOpenOVBookings(const QSqlDatabase &cn);
// Every room line of one portal booking.
QList<TOVResLine> LoadOVResLines(const QSqlDatabase &cn, int OvobId);

// Takes one portal booking over: a new address from its online customer, a booking with one firm
// reservation per room line on the price list "STANDARD" at the line's price, and the online rows
// marked for the portal, all in one transaction. Buchung holds the saved booking afterwards.
// False, with the reason shown, when anything failed: then nothing is stored or marked.
[[nodiscard]] bool TakeOverOVBooking(const TOVBooking &ov, TBuchung &Buchung);

// Refuses one portal booking: it and its room lines are marked refused for the portal, in one
// transaction; the online customer stays as it is. False, with the reason shown, on failure.
[[nodiscard]] bool RefuseOVBooking(const TOVBooking &ov);
