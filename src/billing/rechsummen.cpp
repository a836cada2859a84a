#include "billing/rechsummen.h"

#include "foundation/money/money.h"
#include "foundation/money/mwst.h"

namespace RechSummen {

double NettoSumme(const TRechnungsData &Data, int StKz, const TMwst &Steuer)
{
    double sum = 0;
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items)
        if (p.STKZ == StKz)
            sum += p.GetRechPosSums(Data.Rabatt, Steuer).SumNetto;
    return RoundMoneyAwayFromZero(sum);
}

double SteuerSumme(const TRechnungsData &Data, int StKz, const TMwst &Steuer)
{
    // The tax of a code comes from its gross sum, whether its lines are net or gross: rounding
    // each line's tax first would be off by cents.
    double gross = 0;
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items)
        if (p.STKZ == StKz)
            gross += p.GetRechPosSums(Data.Rabatt, Steuer).SumBrutto;
    return RoundMoneyAwayFromZero(Steuer.SteuerVonBrutto(StKz, gross));
}

TRechSums Summen(const TRechnungsData &Data, const TMwst &Steuer)
{
    // The gross amounts, the codes' taxes and the payments are whole cents: their sums are
    // money sums. The net amounts before discount and the discounts of gross lines are not
    // rounded yet and are added as they are.
    TRechSums s;
    TMoneySum brutto;
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items) {
        const TRechPosSums ps = p.GetRechPosSums(Data.Rabatt, Steuer);
        s.SumNettoOR += ps.SumNettoOR;
        brutto += ps.SumBrutto;
        s.SumRabatt += ps.SumRabatt;
    }
    TMoneySum mwst;
    for (int kz = 0; kz < TMwst::KzCount; ++kz)
        mwst += SteuerSumme(Data, kz, Steuer);
    s.SumBrutto = brutto.Value();
    s.SumMwst = mwst.Value();
    s.SumNetto = s.SumBrutto - s.SumMwst;
    s.SumBettenSteuer = Data.BettenSteuer;
    s.SumZahl = Data.Zahlungen.GetZahlungsSumme();
    TMoneySum saldo;
    saldo += s.SumBrutto;
    saldo += -s.SumZahl;
    s.Saldo = saldo.Value();
    return s;
}

void SteuerSaetze(TRechnungsData &Data, const TMwst &Steuer)
{
    for (int kz = 0; kz < TMwst::KzCount; ++kz)
        Data.StSatz[kz] = Steuer.Satz(kz);
}

void CodeSummen(TRechnungsData &Data, const TMwst &Steuer)
{
    for (int kz = 0; kz < TMwst::KzCount; ++kz) {
        Data.StSumme[kz] = SteuerSumme(Data, kz, Steuer);
        Data.NettoSumme[kz] = NettoSumme(Data, kz, Steuer);
    }
}

bool Anwenden(TRechnungsData &Data, const TMwst &Steuer)
{
    if (Data.Fest)
        return false;
    const TRechSums s = Summen(Data, Steuer);
    Data.Summe_Rabatt = RoundMoneyAwayFromZero(s.SumRabatt);
    Data.Summe_Netto = RoundMoneyAwayFromZero(s.SumNetto);
    Data.Summe_Brutto = RoundMoneyAwayFromZero(s.SumBrutto);
    Data.Summe_MWST = RoundMoneyAwayFromZero(s.SumMwst);
    Data.Saldo = RoundMoneyAwayFromZero(s.Saldo);
    SteuerSaetze(Data, Steuer);
    CodeSummen(Data, Steuer);
    return true;
}

} // namespace RechSummen
