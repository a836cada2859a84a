#pragma once

// Options: room reservations held until a deadline (RES_OPTBIS) without a firm commitment,
// watched by the option monitor and confirmed there as firm reservations.

#include "foundation/core/datetime.h"

#include <QString>

#include <vector>

struct TOptionZeile
{
    int BuchNr = 0;
    int KndNr = 0;
    QString KndName1;
    int ResNr = 0;
    TDateTime OptBis;
    QString ObjTyp;
    int Obj = 0;
    TDateTime Von, Bis;
    TDateTime BuchDatum;
    QString BText;
    double Anzahlung = 0;
    TDateTime AnzFaellig, AnzBezahlt; // day 0: none
    QString Bemerkung;
};

// The live option reservations by deadline, arrival and booking. NurAbgelaufen: only those
// whose deadline lies before Heute's day; an option due on that day has not expired yet.
std::vector<TOptionZeile> LoadOptionen(bool NurAbgelaufen, const TDateTime &Heute);

// Makes the option reservation ResNr of booking BuchNr firm and saves the booking. False when
// the booking or its reservation cannot be loaded (nothing happens) or the save failed (its
// message was shown).
bool OptionBestaetigen(int BuchNr, int ResNr);

// Confirming an option changes a booking: it needs the right of new bookings (303) besides
// the option monitor's own (310).
inline constexpr int OptionMonitorRecht = 310;
inline constexpr int BuchungAendernRecht = 303;
