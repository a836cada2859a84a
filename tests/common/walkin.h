#pragma once

// A walk-in invoice as the cash desk writes it: services on the account of a booking without
// number, all marked, and the invoice's lines taken from them; its save stores the booking too.

#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/buchung.h"
#include "foundation/core/datetime.h"
#include "frontdesk/zahlungen.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// Fills the booking's account without number with one marked service of today for each text and
// amount, and the invoice of customer 1 with them; gives the account.
inline TLeistKonto *FillWalkIn(TBuchung &b, TRechnung &r,
                               const QList<QPair<QString, double>> &services)
{
    b.KndNr = 1;
    b.Konten = std::make_unique<TLeistKonten>();
    TLeistKonto *k = b.Konten->GetKonto(0, -1, -1, 0, nullptr);
    for (const auto &[text, summe] : services) {
        auto p = std::make_unique<TLeistKontoPos>();
        p->IsNew = true;
        p->Text = text;
        p->Summe = summe;
        p->Menge = 1;
        p->STKZ = 1;
        p->LSTArt = LKA_LEISTUNG;
        p->LSTNr = 21;
        p->von = p->bis = TDateTime::Today();
        k->AddPos(std::move(p))->SetMarked(true);
    }
    r.Init();
    r.Data.KNDNr = 1;
    r.Data.BuchNr = 0;
    r.Data.Datum = TDateTime::Today();
    RechKtoPos::Abgleichen(r.Data, *b.Konten, b);
    return k;
}

// A payment at desk 1 now.
inline void AddWalkInPayment(TRechnung &r, double betrag)
{
    TZahlungsPos z;
    z.Betrag = betrag;
    z.Kasse = 1;
    z.Zeitpunkt = TDateTime::Now();
    r.Data.Zahlungen.Liste.push_back(z);
}
