/*
 * Builds the report source for service positions still to be invoiced: one statement joins each
 * position to its booking and customer, and nothing is computed in memory.
 */
#include "offeneleistungen.h"

#include "db/rows/BUCH.h"
#include "db/rows/KND.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/dictionary/ddbasic.h"

TReportSource OffeneLeistungenSource(const TDateTime &Von, const TDateTime &Bis)
{
    namespace L = tbl::LEISTKONTO;
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
    TListStatement s;
    s.Columns.Table(QStringLiteral("LEISTKONTO"), L::TABLE, L::Columns, QStringLiteral("l"))
        .Table(QStringLiteral("BUCH"), B::TABLE, B::Columns, QStringLiteral("b"))
        .Table(QStringLiteral("KND"), K::TABLE, K::Columns, QStringLiteral("k"));
    const QString nullsFirst = SqlNullsFirst(DDBasic->Connection());
    // Left joins keep a position whose booking or customer is missing; its customer name is then
    // null, and nullsFirst puts it at the head of the list.
    s.From
        = QStringLiteral("from %1 l left join %2 b on b.%3 = l.%4 left join %5 k on k.%6 = b.%7 ")
              .arg(L::TABLE, B::TABLE, B::BUCH_NR, L::LK_BUCHNR, K::TABLE, K::KND_NR, B::BUCH_KNDNR)
        + QStringLiteral(
              "where l.%1 <> 1 and l.%2 = 0 and l.%3 = 0 and l.%4 >= :VON and l.%4 < :BIS ")
              .arg(L::LK_DATASTORNO, L::LK_ABGERECHNET, L::LK_HATUNTERPOS, L::LK_VON)
        + QStringLiteral("order by k.%1%2, k.%3%2, b.%4, l.%5, l.%6")
              .arg(K::KND_NAME1, nullsFirst, K::KND_NR, B::BUCH_NR, L::LK_VON, L::LK_POS);
    const TDateTime von = Von.isZero() ? TDateTime() : Von.dateOnly();
    // The bound is exclusive: with Bis at 5 March 18:00 it is 6 March 0:00, so a service starting
    // on 5 March at 23:00 is still listed.
    const TDateTime bis = Bis.dateOnly().addDays(1);
    s.Bindings = {{QStringLiteral("VON"), QVariant::fromValue(von)},
                  {QStringLiteral("BIS"), QVariant::fromValue(bis)}};
    TReportSource src = s.Source(QStringLiteral("Offene Leistungen"));
    // The layout gets the last day itself, not the statement's exclusive bound.
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(von)},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(Bis.dateOnly())}};
    return src;
}
