#pragma once

#include "billing/bettensteuer.h"
#include "reports/listrecords.h"

#include <QMap>
#include <QSet>

#include <functional>

class TBuchung;
class TMwst;
class TRechnung;

// The overnight tax figures of one invoice's lodging, both methods.
struct TBeStListeWerte
{
    // Relative (percentage) method: person nights of each class, those not taxed, and the
    // lodging amounts of the taxed and the untaxed person nights.
    int SumAnz = 0, SumAnzErw = 0, SumAnzAK1 = 0, SumAnzAK2 = 0;
    int SumAnzErwExBeSt = 0, SumAnzAK1ExBeSt = 0, SumAnzAK2ExBeSt = 0;
    double SumAnzBetrag = 0; // net lodging (rounded per tax code as the invoice) less the tax
    double SumAnzErwBetrag = 0, SumAnzAK1Betrag = 0, SumAnzAK2Betrag = 0;
    double SumAnzErwExBeStBetrag = 0, SumAnzAK1ExBeStBetrag = 0, SumAnzAK2ExBeStBetrag = 0;
    double Steuer = 0; // the tax of the lodging as the invoice computes it
    // Absolute (fixed amount) method: person nights, untaxed ones, taxed ones per step
    // threshold.
    int Uebernachtungen = 0;
    int Steuerfrei = 0;
    QMap<double, int> Stufen;
};

// Evaluates the lodging lines of the invoice (joined to the booking's accounts) night by
// night as the invoice's bed tax does (BettenSteuerZeile): a line of M nights from its
// position's start, or one night per day of its position's children, with the persons and exempt guests of the line's reservation on that night; the
// VAT at the invoice's date (Steuer). A night without persons, a booking not taxed or more
// exempt guests than persons never give taxed person nights below 0.
TBeStListeWerte BeStListeAuswerten(const TRechnung &Rechnung, const TBuchung &Buchung,
                                   const TBeStEinstellung &E, const TMwst &Steuer,
                                   const TBeStTabelle &Tabelle, const QSet<int> &LogisLeistungen);

struct TBeStListeAuswahl
{
    TListPeriod Period;
    bool NurMitSteuer = true; // invoices whose stored overnight tax is 0 are left out
};

// The overnight tax list: every invoice dated in the period (by date and number) with its
// "RECHNUNG." columns; under the relative method (E.Prozentual) the fields
// "RECHNUNG.Uebernachtungen.Satzart" ("R"), ".Sum", ".Erw", ".AK1", ".AK2", ".ErwExBeSt", ...,
// ".SumBetrag", ".ErwBetrag", ... and the first guest's "Gast.AdrZeile1" to "4", "Gast.von",
// "Gast.bis"; under the absolute method "RECHNUNG.Uebernachtungen.Summe", ".Steuerfrei" and per
// step threshold (ascending, every threshold stored once) ".Set<k>", ".Set<k>.Bottom",
// ".Set<k>.Top"
// ("..." for the last). Variables "Parameter.DatumVon", ".DatumBis", ".RecordCount",
// ".Message", "Steuer.*" (0) and, absolute, "RECHNUNG.Uebernachtungen.ColumnCount". Progress
// reports each invoice as it is evaluated (number, count). An invoice that cannot be loaded
// counts nothing.
TReportSource BettenSteuerListeSource(const TBeStListeAuswahl &Auswahl, const TBeStEinstellung &E,
                                      const std::function<void(int, int)> &Progress = {});
