#pragma once

// The day lists of the front desk: the rooms that arrive on a day and still wait for their
// check-in (or for one of their guests), the checked-in rooms that leave on a day, and the
// guests of one such room; and the check-in and check-out of a listed room or guest.

#include "foundation/core/datetime.h"

#include <QString>

#include <vector>

enum class TTagesArt { Anreise, Abreise };

// One listed reservation with its booking and customer. Version is the booking's save count
// when the list was read.
struct TTagesRes
{
    int BuchNr = 0;
    QString BText;
    double Anzahlung = 0;
    int KndNr = 0;
    QString KndName1;
    int ResNr = 0;
    TDateTime Von, Bis;
    QString ObjTyp;
    int Obj = 0;
    int Version = 0;
};

// One listed guest stay of a reservation.
struct TTagesGast
{
    int BuchNr = 0;
    int ResNr = 0;
    int KndNr = 0;
    QString Name1, Name2;
    TDateTime Von, Bis;
    int Version = 0;
};

// Arrivals: the live reservations arriving on the day that are still reserved or hold a guest
// not yet checked in. Departures: the checked-in (or moved-in) reservations leaving on the
// day. Both ordered by the customer's name, then the room. Tag's time of day is ignored.
std::vector<TTagesRes> LoadTagesRes(TTagesArt Art, const TDateTime &Tag);
// The statement LoadTagesRes runs (parameters :VON and :BIS, the day and the next; for
// departures :STATUS1 and :STATUS2); the benchmark runs it plainly.
QString TagesResStatement(TTagesArt Art);
// Arrivals: the reservation's guests arriving on the day, not yet checked in. Departures: its
// checked-in guests leaving on the day. Ordered by arrival and name.
std::vector<TTagesGast> LoadTagesGaeste(TTagesArt Art, int ResNr, const TDateTime &Tag);

enum class TTagesErgebnis {
    Erledigt, // checked in or out and saved
    Fehler, // the step's message was shown; nothing stored
    Veraendert, // another workstation changed the booking since the list was read: reload
};

// Check-in of the listed room at its own arrival (with its guests) or check-out at its own
// departure; the check-in question is the caller's. Loads the booking, refuses when it was
// saved elsewhere since the list was read or no longer holds the reservation, and saves.
TTagesErgebnis ZimmerCheckIn(const TTagesRes &Res);
TTagesErgebnis ZimmerCheckOut(const TTagesRes &Res);
// Check-in of the listed guest at the guest's own arrival, check-out at the guest's departure.
TTagesErgebnis GastCheckIn(const TTagesGast &Gast);
TTagesErgebnis GastCheckOut(const TTagesGast &Gast);

// The text shown when the booking was changed elsewhere since the list was read.
QString TagesVeraendertText(int BuchNr);
