#include "steuerverteilung.h"

#include "db/rows/RECHNUNG.h"

TReportSource SteuerverteilungSource(const TSteuerverteilungAuswahl &a)
{
    namespace R = tbl::RECHNUNG;
    TListStatement s;
    s.Columns.Table(QStringLiteral("RECH"), R::TABLE, R::Columns, QStringLiteral("r"));
    s.From
        = QStringLiteral("from %1 r where r.%2 >= :VON and r.%2 < :BIS").arg(R::TABLE, R::R_DATUM);
    s.Bindings = {{QStringLiteral("VON"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("BIS"), QVariant::fromValue(a.Period.End())}};
    if (a.NrBis != 0) {
        s.From += QStringLiteral(" and r.%1 >= :NRVON and r.%1 <= :NRBIS").arg(R::R_NR);
        s.Bindings.insert(QStringLiteral("NRVON"), a.NrVon);
        s.Bindings.insert(QStringLiteral("NRBIS"), a.NrBis);
    }
    s.From += a.NachDatum ? QStringLiteral(" order by r.%1, r.%2").arg(R::R_DATUM, R::R_NR)
                          : QStringLiteral(" order by r.%1").arg(R::R_NR);
    TReportSource src = s.Source(QStringLiteral("Steuerverteilungsliste"));
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())},
                  {QStringLiteral("NrVon"), a.NrVon},
                  {QStringLiteral("NrBis"), a.NrBis},
                  {QStringLiteral("OpenOnly"), a.OpenOnly}};
    return src;
}
