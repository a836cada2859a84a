#include "billing/rechfilter.h"

#include "db/tables/RECHNUNG.h"
#include "foundation/money/money.h"

namespace R = tbl::RECHNUNG;

TRechFilterWerte TRechFilterWerte::Vorgabe(const QDate &Heute)
{
    TRechFilterWerte f;
    f.DatumVon = TDateTime::fromDate(QDate(Heute.year(), 1, 1));
    f.DatumBis = TDateTime::fromDate(Heute);
    return f;
}

bool TRechFilterWerte::Passt(int Nr, const TDateTime &Datum) const
{
    if (!Filter)
        return true;
    if (NrBis != 0 && (Nr < NrVon || Nr > NrBis))
        return false;
    if (!DatumBis.isZero() && (Datum < DatumVon.dateOnly() || Datum >= DatumBis.dateOnly().addDays(1)))
        return false;
    return true;
}

QString OffenSql()
{
    // The balance's condition is the one of the open invoices' index, "%2 > 0" the one of the
    // cancellations' index (RECHNUNG.tbl), each as written there: a cancellation is looked up
    // for each open invoice only.
    return QStringLiteral("(%1 <= -0.005 OR %1 >= 0.005) and %2 <= 0 and not exists (select 1 "
                          "from %4 S where S.%2 > 0 and S.%2 = %4.%3)")
        .arg(R::R_SALDO, R::R_STORNOVON, R::R_NR, R::TABLE);
}

bool IsOffen(double Saldo)
{
    return !SameMoney(Saldo, 0.0);
}

const QList<TRechIndex> &RechIndexListe()
{
    static const QList<TRechIndex> list = {
        {QStringLiteral("Nummer"), R::R_NR},          {QStringLiteral("Buch-Nr."), R::R_BUCHNR},
        {QStringLiteral("Knd-Nr."), R::R_KNDNR},      {QStringLiteral("Datum"), R::R_DATUM},
        {QStringLiteral("Name1"), R::R_NAME1},        {QStringLiteral("Name2"), R::R_NAME2},
        {QStringLiteral("Brutto"), R::R_SUMME_BRUTTO}, {QStringLiteral("Mwst"), R::R_SUMME_MWST},
        {QStringLiteral("Netto"), R::R_SUMME_NETTO},   {QStringLiteral("Saldo"), R::R_SALDO},
    };
    return list;
}
