#pragma once

#include "reports/statmonat.h"

// What the accommodation statistics of a month count.
struct TBeherbergungAuswahl
{
    TStatMonat Monat;
    bool OhneCheckIn = false; // reservations not yet checked in count as well
    bool LeereAusblenden = false; // rows without a stay, an arrival or a departure are left out
    int Haus = 0; // the rooms of this house only; 0: every house
    // A country without a row counts in the row of the highest line number (client variant);
    // otherwise in "Unbekannt / Ohne Zuordnung".
    bool LetzteZeile = false;
};

// The accommodation statistics of a month: per country of LAENDER with a line number (in the
// order line number, id), then "Unbekannt / Ohne Zuordnung" ("--", code 0), the room nights,
// person nights (adults and children of class 1), arriving and departing persons
// ("Beherbergung.Land", ".Bezeichnung", ".Code", ".Zimmertage", ".Personentage", ".Anreisen",
// ".Abreisen"). Firm reservations that are not cancelled, in rooms that count for the
// statistics, checked in up to moved in (or not yet checked in when asked for), count for
// their customer's country; a guest from another country takes over his arrival, departure
// and person nights and, once a night, the room night, never more than the reservation put
// in. A continued room move brings no arrival or departure. Without any row: one row "---",
// "Kein Ergebnis" of zeros.
TReportSource BeherbergungSource(const TBeherbergungAuswahl &auswahl);
