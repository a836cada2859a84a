#pragma once

#include "reports/statumsatz.h"

// What a monthly revenue overview shows.
struct TUmsatzMonatAuswahl
{
    int Jahr = 2000;
    TStatUmsatzArt Art = TStatUmsatzArt::Gesamt;
    TStatHerkunft Herkunft;
    TStatUmsatzAnzeige Anzeige;
};

// The revenue posted in each month of the year by the postings' start dates (live postings
// without child postings), twelve records in month order: "Chart.Jahr", ".Quartal", ".Monat",
// ".SummeNetto", ".SummeMwSt", ".SummeBrutto", declared as a chart row, then the same as
// "Umsatz.". Each posting at the VAT rate of its tax code valid on its date, net or gross by
// its flag; a month's sums rounded once to cents, halves away from zero. The filters apply to
// the posting's booking and that booking's customer. Variables "Parameter.Jahr" (text),
// "Parameter.Brutto", ".Netto", ".MwSt", "Filter.LogisUmsatz", "Filter.ServiceUmsatz",
// "Filter.BuchHerkunft", "Filter.BuchKategorie", "Filter.KndHerkunft", "Filter.KndKategorie".
TReportSource UmsatzGebuchtSource(const TUmsatzMonatAuswahl &auswahl);

// The revenue invoiced in each month of the year by the invoice date, the same records, of the
// invoices whose net total is not 0: their stored totals, or for lodging or service their lines
// of that kind (each line classed by its account position, a line without one by its own kind)
// at the rate valid on the line's date, each invoice's sums rounded to cents before the month's.
// The filters apply to the invoice's booking and to the invoice's own customer.
TReportSource UmsatzFakturiertSource(const TUmsatzMonatAuswahl &auswahl);

// The years offered: with postings that do not sum to 0, or from the first to the last
// invoice; the given year in front or at the end when it lies outside them.
QList<int> UmsatzGebuchtJahre(int aktuell);
QList<int> UmsatzFakturiertJahre(int aktuell);
