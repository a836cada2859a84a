#pragma once

// A service posted by hand today, as the service-accounts window adds it.

#include "booking/accounts/leistkonto.h"
#include "foundation/core/datetime.h"

#include <QString>

#include <memory>

// Adds one new piece of Text at Summe (VAT code 1) to the account; gives the position.
inline TLeistKontoPos *AddLeistungHeute(TLeistKonto &Konto, const QString &Text, double Summe)
{
    auto p = std::make_unique<TLeistKontoPos>();
    p->IsNew = true;
    p->LSTArt = LKA_LEISTUNG;
    p->von = p->bis = TDateTime::Today();
    p->Menge = 1;
    p->Summe = Summe;
    p->STKZ = 1;
    p->Text = Text;
    return Konto.AddPos(std::move(p));
}
