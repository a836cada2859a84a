#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

// A filter over the invoice file: a range of numbers (NrBis 0: none), a range of dates (a 0
// date: none; the whole last day counts), and open invoices only.
struct TRechFilterWerte
{
    int NrVon = 0;
    int NrBis = 0;
    TDateTime DatumVon;
    TDateTime DatumBis;
    bool Filter = true;
    bool OpenOnly = false;

    // The defaults: on, from the first day of the year to today, all numbers.
    static TRechFilterWerte Vorgabe(const QDate &Heute);
    // Whether an invoice passes (the filter switched off lets every one pass).
    bool Passt(int Nr, const TDateTime &Datum) const;
};

// An invoice is open while its stored balance is at least one cent either way (balances are
// stored in whole cents). OffenSql is the condition on a row of RECHNUNG (the table named
// without alias) that leaves out a cancelled pair as well: the cancelled invoice and its
// cancellation are settled together, whatever each one's balance. Both databases read the
// open invoices through their own index for it.
bool IsOffen(double Saldo);
QString OffenSql();

// The sortable columns of the invoice list, in order: caption and column of RECHNUNG.
struct TRechIndex
{
    QString Name;
    QString FieldName;
};
const QList<TRechIndex> &RechIndexListe();
