#pragma once

#include "reports/statmonat.h"
#include "reports/statumsatz.h"

// Which of the three booked-revenue lists: services, or the lodging list and the master list,
// which both count lodging per posting text.
enum class TUmsatzListe { Leistung, Logis, Master };

struct TUmsatzLeistungAuswahl
{
    TListPeriod Period;
    TUmsatzListe Liste = TUmsatzListe::Leistung;
    bool IndiText = false; // the service list per posting text instead of per service
    TStatHerkunft Herkunft;
    TStatUmsatzAnzeige Anzeige;
    QString Jahr; // "Parameter.Jahr", as the year box shows it
};

// The revenue posted in the period (live postings without child postings, by their start
// dates), one record per service (named after it, empty when it no longer exists) or per
// posting text without surrounding blanks, in the order of the names: "Umsatz.LeistMenge",
// ".LeistText", ".Netto", ".MwSt", ".Brutto" (each posting at the rate valid on its date, net or
// gross by its flag, a row's sums rounded to cents halves away from zero) and each sum's share
// of the total in percent (".NettoAnteil", ".MwStAnteil", ".BruttoAnteil"; 0 when the total is
// 0). Without any row one record of zeros and an empty text. Variables "Parameter.RecordCount",
// ".Jahr", ".DatumVon", ".DatumBis" and those of StatUmsatzVariablen.
TReportSource UmsatzLeistungSource(const TUmsatzLeistungAuswahl &auswahl);
