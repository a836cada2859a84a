#pragma once

#include "reports/listrecords.h"

// The guests in the house on a day: every guest stay of a checked-in (or moved-in) room
// reservation that is not cancelled and covers the day, from its arrival moment up to its
// departure day; unless only named guests are asked for, one line "Gastname nicht erfasst"
// for each booked person of such a reservation for whom no guest was entered.
struct TGaesteAuswahl
{
    TDateTime Tag;
    bool NachName = false; // by the guest's name, then room; otherwise by room
    bool NurNamentlich = true;
};

// Fields: "BUCHGAST" (the stay, and "BUCHGAST.RES_OBJ"; a placeholder has BG_KNDNR -1 and the
// reservation's values), "BUCH", "RES", "RESDET" (the detail valid on the day), "OBJEKT",
// "GAST" (the guest's address), "KND" (the booking's customer). By name the placeholders follow
// the named guests in room order.
TReportSource GaesteSource(const TGaesteAuswahl &auswahl);

inline const QString GastnameNichtErfasst = QStringLiteral("Gastname nicht erfasst");
