#pragma once

#include <QString>

// Behaviour of their own that a few installations need. A switch is on when its marker file
// lies in the program's folder at start-up; the file's content is never read. The switches
// are read once, before the configuration exists, and do not change while the program runs.
struct TClientVariants
{
    bool kelvara = false; // "kelvara.dat": registration office reports, brochure button
    bool VKT = false; // "vkt.dat": monthly price model of rooms and categories
    bool qpt = false; // "qpt.dat": prorated monthly postings, collective invoicing
    bool WEXA = false; // "wexa.dat": cleaning and breakfast evaluations
    bool tuvq = false; // "tuvq.dat": plan bars from the start of a day
    bool vunt = false; // "vunt.dat": deposit computation in the booking dialog
    bool maelor = false; // "maelor.dat": deposit invoices (no invoice is deleted)
    bool orvik = false; // "orvik.dat": exact check-in and check-out times on the plan
    bool selvin = false; // "selvin.dat": summed invoice export
    bool rqm = false; // "rqm.dat": customer display, salutation colours on the plan
    bool Verpflegung = false; // "verpflegung.dat": new reservations start with board
    bool PersonenSumme = false; // "personensumme.dat": person rules count adults and children
    bool DatevZahlungskonto = false; // "datevzahlungskonto.dat": DATEV counter account from the payment
    bool DatevFestDebitor = false; // "datevfestdebitor.dat": DATEV fixed debtor and lodging accounts
    bool LexwareLogis5014 = false; // "lexware5014.dat": Lexware lodging without room account on 5014
    bool NumKreise = false; // "numkreise.dat": invoice numbers from three number ranges

    friend bool operator==(const TClientVariants &, const TClientVariants &) = default;
};

// The marker files, in the order they are read.
inline constexpr const char *ClientVariantMarkers[] = {
    "kelvara.dat",
    "vkt.dat",
    "qpt.dat",
    "wexa.dat",
    "tuvq.dat",
    "vunt.dat",
    "maelor.dat",
    "orvik.dat",
    "selvin.dat",
    "rqm.dat",
    "verpflegung.dat",
    "personensumme.dat",
    "datevzahlungskonto.dat",
    "datevfestdebitor.dat",
    "lexware5014.dat",
    "numkreise.dat",
};

// The switches as the marker files in the folder set them. A link counts when its target is a
// file; a folder of a marker's name does not count.
TClientVariants ReadClientVariants(const QString &programDir);

// Reads the switches of the program's folder (the running program's folder when empty) into
// ClientVariant.
void LoadClientVariants(const QString &programDir = QString());

// The switches of this run.
extern TClientVariants ClientVariant;
