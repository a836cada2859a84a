#pragma once

// The client-variant switches that the front desk reads. The program copies them from its
// client variants at start-up; they do not change while it runs.
struct TFrontdeskVarianten
{
    bool Prospekt = false; // the address form prints a brochure of the address
    bool KndSucheSpaltenfolge = false; // the customer search shows address and phone first
    bool AnzahlungBerechnen = false; // the booking dialog proposes the deposit from the accounts
    bool Buchungscode = false; // the booking dialog shows the booking code
    bool BuchungIndividual = false; // the booking dialog shows the six group texts
    bool ResMarken = false; // the reservation editor offers the marks of two treatments
    bool AnzahlungsRechnung = false; // a deposit taken in the booking dialog may be invoiced
};

extern TFrontdeskVarianten FrontdeskVarianten;
