#pragma once

// The lodging of a stay as the booking dialog posts it: on the stay's account a parent position
// over the stay with one child a night at the given price.

#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/buchung.h"

#include <cmath>
#include <memory>

inline void AddLodging(TBuchung &b, TReserv *res, double perNight)
{
    TLeistKonto *k = b.Konten->GetKonto(0, 0, -1, 0, res);
    auto parent = std::make_unique<TLeistKontoPos>();
    parent->IsNew = true;
    parent->HatUnterPos = true;
    parent->LSTArt = LKA_LOGISOBJTYP;
    parent->vonresRef = res;
    parent->von = res->von;
    parent->bis = res->bis;
    parent->Text = QStringLiteral("Logis");
    const int nights = int(std::lround(res->bis.days() - res->von.days()));
    for (int n = 0; n < nights; ++n) {
        auto night = std::make_unique<TLeistKontoPos>();
        night->IsNew = true;
        night->LSTArt = LKA_LOGISOBJTYP;
        night->vonresRef = res;
        night->von = night->bis = res->von.addDays(n);
        night->Menge = 1;
        night->Summe = perNight;
        night->Text = QStringLiteral("Übernachtung");
        parent->UnterPosList.push_back(std::move(night));
    }
    k->AddPos(std::move(parent));
}
