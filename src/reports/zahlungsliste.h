#pragma once

#include "reports/listrecords.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The keys the payments are sorted by, in the order the dialog offers them.
enum class TZahlungSortierung {
    Datum,
    Betrag,
    Zahlungsart,
    KundeGast,
    Kundennummer,
    Buchungsnummer,
    Rechnungsnummer,
};

struct TZahlungslisteAuswahl
{
    TListPeriod Period;
    int Kasse = 0; // the cash desk's number; 0: every desk
    TZahlungSortierung Sortierung = TZahlungSortierung::Datum;
    bool Absteigend = false; // only the first key runs descending
};

// The captions of the sort keys, in the order of TZahlungSortierung.
QStringList ZahlungSortierungen();

// The cash desks to choose from: number and name, by number.
QList<QPair<int, QString>> ZahlungslisteKassen();

// Report type "Zahlungen": the payments of the period (the last day whole), of one desk when
// chosen, each with "ZAHLUNG", "BUCH", "KND", "RECHNUNG" and "ZAHLART" ("Satzart" 1); then one
// record per payment method ("ZAHLUNGSUMMEN": ZAHLART, ANZAHL, SUMME; "Satzart" 2); then one per
// method and set of VAT rates of the receipts ("ZAHLUNGSTEUERSUMMEN": ZAHLART, ANZAHL, SUMME and
// NSUMMEn, STSATZn, STSUMMEn of the codes 0 to 9; "Satzart" 3). A receipt carries its share of
// its invoice's net and tax sums: its amount over the sum of all the invoice's receipts, so that
// an invoice paid in parts counts once. "ZAHLART" is the method of every record. Without any
// payment one empty record of "Satzart" 3. "Parameter.DatumVon", "DatumBis" and "RecordCount"
// (the payments and both kinds of sums).
TReportSource ZahlungslisteSource(const TZahlungslisteAuswahl &auswahl);
// The statement that groups the period's payments for both kinds of sums, bound as the
// payments' statement is (":VON", ":BIS", ":KASSE" when a desk is chosen).
QString ZahlungslisteSummenSql(const TZahlungslisteAuswahl &auswahl);
