#pragma once

// The invoice list (report type "Rechnungsliste"): the invoices of a date range, optionally of
// a number range, by number or by date, each followed by its payments. Whether only open
// invoices and whether the payments show is the layout's choice ("Parameter.OpenOnly",
// "Parameter.Payments"); every invoice and payment of the range is delivered.

#include "foundation/core/datetime.h"
#include "printing/druckrows.h"
#include "printing/engine/l20.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TRechListeWerte
{
    TDateTime DatumVon, DatumBis; // the whole last day counts
    int NrVon = 0;
    int NrBis = 0; // 0: every number
    bool OpenOnly = false;
    bool ShowPayments = false;
    bool NachDatum = false; // sorted by date (then number) instead of by number

    // Why these values cannot make a list (a range that ends before it begins, a negative
    // number), or empty.
    QString Fehler() const;
    // The lines handed to the print manager: "Von=", "Bis=" (yyyy,mm,dd), "NrVon=", "NrBis=",
    // "OpenOnly=", "Payments=".
    QStringList Params() const;
};

class TRechnungsListe
{
public:
    // One record of the report: an invoice, or one of its payments.
    struct TSatz
    {
        int Rech = -1;
        int Zahlung = -1; // -1: the invoice's own record
    };

    explicit TRechnungsListe(const TRechListeWerte &Werte);

    // Reads the invoices and, in one ordered statement, their payments.
    void Open();
    // Lets the user choose, preview, print or design the list; true when a print ended
    // without error.
    bool Drucken();

    const QList<TSatz> &Saetze() const { return m_saetze; }
    const TDruckRows &Rechnungen() const { return m_rech; }
    const TDruckRows &Zahlungen() const { return m_zahl; }

    TL20_ LL;

private:
    void DefineVariables(TL20_ *ll);
    void DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord);

    TRechListeWerte m_werte;
    TDruckRows m_rech;
    TDruckRows m_zahl;
    QList<TSatz> m_saetze;
    int m_next = 0;
    int m_done = 0; // invoices defined so far, for the progress
};
