/*
 * Reads the cash desk closings into a list in one pass, leaving the sorting to the statement.
 */
#include "kassenabschluesse.h"

#include "db/tables/KASSENABSCHLUSS.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

QList<TKassenAbschlussZeile> LoadKassenAbschluesse()
{
    namespace A = tbl::KASSENABSCHLUSS;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2, %3, %4 from %5 order by %4 desc, %2 asc")
                 .arg(A::KAS_GUID, A::KAS_KSNR, A::KAS_EROEFFNUNG, A::KAS_ABSCHLUSS, A::TABLE));
    q.Open();
    QList<TKassenAbschlussZeile> rows;
    // Fields are read by position, so the select list and this initializer must keep the same
    // order.
    for (; !q.Eof(); q.Next())
        rows << TKassenAbschlussZeile {q.Field(0).toString(), VariantToInt(q.Field(1)),
                                       VariantToDateTime(q.Field(2)),
                                       VariantToDateTime(q.Field(3))};
    return rows;
}
