#pragma once

#include <functional>

// The monthly price model of a room or room-category price in the client variant VKT: a day
// price in the first month up to a maximum month price, the day from which the month price is
// charged, and a day price for the following months. Stored and edited only; the price lookup
// and the posting walk do not read it. Database errors pass on to the price's save or delete.
class TVKTPreisRegel
{
public:
    TVKTPreisRegel() { InitRegel(); }

    int PreisNr = 0; // 0 for a price never saved
    double PreisTag = 0; // VKTPR_PREIS
    double PreisMonat = 0; // VKTPR_PREISMONAT
    double PreisFolgeMonat = 0; // VKTPR_PREISFOLGEMONAT
    int MonatsBasis = 0; // VKTPR_MONATBASIS
    bool PreisExists = false;

    void InitRegel();
    // Loads the model of the price; false (and a reset model) when there is none. PreisNr is
    // the given number afterwards in both cases.
    bool LoadRegel(int NewPreisNr);
    // Writes the model when it belongs to a saved price and has a first-month price;
    // otherwise writes nothing.
    void SaveRegel();
    void DeleteRegel();
    // Opens the model's dialog through the booking context; true when it was confirmed.
    bool EditRegel();
};
