#include "masterdata/saisonaccess.h"

#include "db/tables/SAISON.h"
#include "db/tables/VERANSTALTUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

namespace {

QStringList DistinctSorted(QLatin1StringView table, QLatin1StringView column)
{
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select distinct %1 from %2 where %1 is not null order by %1")
                 .arg(column, table));
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.Field(0).toString();
    out.sort(Qt::CaseInsensitive);
    out.removeDuplicates();
    return out;
}

} // namespace

QStringList GetSaisonKuerzelList()
{
    return DistinctSorted(tbl::SAISON::TABLE, tbl::SAISON::SS_KUERZEL);
}

QStringList GetKalenderList()
{
    return DistinctSorted(tbl::VERANSTALTUNG::TABLE, tbl::VERANSTALTUNG::VA_BEZ);
}
