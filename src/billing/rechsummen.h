#pragma once

// The sums of an invoice, with the VAT at the invoice's own date (TRechnung::SteuerAmDatum):
// per line with the invoice's discount; per tax code, the VAT from the code's gross sum
// (rounding each line's tax first would be off by cents); net = gross - VAT; balance = gross -
// payments.

#include "billing/rechnung.h"

namespace RechSummen {

TRechSums Summen(const TRechnungsData &Data, const TMwst &Steuer);
// The net sum and the VAT of tax code StKz, rounded to cents away from zero.
double NettoSumme(const TRechnungsData &Data, int StKz, const TMwst &Steuer);
double SteuerSumme(const TRechnungsData &Data, int StKz, const TMwst &Steuer);
// The rates of the ten codes.
void SteuerSaetze(TRechnungsData &Data, const TMwst &Steuer);
// The net sums and VAT sums of the ten codes.
void CodeSummen(TRechnungsData &Data, const TMwst &Steuer);
// Puts the sums, the per-code sums and rates and the balance into the header; refused (false,
// nothing changed) for a final invoice.
bool Anwenden(TRechnungsData &Data, const TMwst &Steuer);

} // namespace RechSummen
