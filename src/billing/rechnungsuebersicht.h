#pragma once

// The invoice overview's list: every invoice whose customer row exists, in the order of one
// column of the invoice index list, optionally filtered by numbers, dates and open balance.

#include "billing/rechfilter.h"
#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

struct TRechUebersichtZeile
{
    int Nr = 0;
    int BuchNr = 0;
    int KndNr = 0;
    TDateTime Datum;
    QString Name1, Name2;
    double Netto = 0, MwSt = 0, Brutto = 0, Rabatt = 0, Saldo = 0;
    QString Plz, Ort, Land;
    int Kasse = 0;
    bool Fest = false; // printed
};
// A list of 100,000 rows grows by moving its memory, not row by row.
Q_DECLARE_TYPEINFO(TRechUebersichtZeile, Q_RELOCATABLE_TYPE);

namespace RechnungsUebersicht {

// The statement of the list, ordered by the column of RechIndexListe()[SortIndex] (an index
// outside the list orders by number) and then by number, so that equal values keep one order.
QString ListSql(int SortIndex);

// Whether a row passes the filter: the filter's numbers and dates, and with OpenOnly a balance
// of at least one cent either way.
bool Passt(const TRechFilterWerte &Filter, const TRechUebersichtZeile &Zeile);

// A filter that lets every invoice pass.
TRechFilterWerte KeinFilter();

// The rows that pass the filter (every row while Filter is off), in the chosen order. Platz,
// an emptied earlier list, lends its memory: a list of 100,000 invoices is some 20 MB, and
// memory fresh from the system costs a reload more than reading the rows.
QList<TRechUebersichtZeile> Laden(int SortIndex, const TRechFilterWerte &Filter,
                                  QList<TRechUebersichtZeile> Platz = {});

// Where the list stands after a reload: on the invoice it stood on, else on the one that
// followed it; -1 when neither is listed any more (the list then stands where it opened, on
// its last row). 0 for a number: no such row.
int Position(const QList<TRechUebersichtZeile> &Zeilen, int VorherNr, int FolgeNr);

} // namespace RechnungsUebersicht
