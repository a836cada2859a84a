#pragma once

// The client-variant switches that the front desk reads. The program copies them from its
// client variants at start-up; they do not change while it runs.
struct TFrontdeskVarianten
{
    bool Prospekt = false; // the address form prints a brochure of the address
    bool KndSucheSpaltenfolge = false; // the customer search shows address and phone first
};

extern TFrontdeskVarianten FrontdeskVarianten;
