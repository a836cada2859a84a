/*
 * Builds the report source of the arrival or departure list from one selection. The main statement
 * is only put together here and handed to the source, while the guests' names are read at once
 * into a hash by reservation number. Both statements share the condition text and the bindings, so
 * the condition may name no alias but r. For each record the field callback then looks the names
 * up by the record's reservation number.
 */
#include "checkinoutliste.h"

#include "db/rows/BUCH.h"
#include "db/rows/KND.h"
#include "db/rows/OBJEKT.h"
#include "db/rows/RES.h"
#include "db/rows/RESDET.h"
#include "db/tables/BUCHGAST.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"

TReportSource CheckInOutSource(const TCheckInOutAuswahl &a)
{
    namespace R = tbl::RES;
    namespace D = tbl::RESDET;
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
    namespace O = tbl::OBJEKT;
    namespace G = tbl::BUCHGAST;
    TListStatement s;
    s.Columns.Table(QStringLiteral("RES"), R::TABLE, R::Columns, QStringLiteral("r"))
        .Value(QStringLiteral("RES.UmzugVon"), QStringLiteral("coalesce(uv.%1, 0)").arg(R::RES_OBJ),
               TFieldClass::Integer)
        .Value(QStringLiteral("RES.UmzugNach"),
               QStringLiteral("coalesce(uz.%1, 0)").arg(R::RES_OBJ), TFieldClass::Integer)
        .Table(QStringLiteral("RESDET"), D::TABLE, D::Columns, QStringLiteral("d"))
        .Table(QStringLiteral("BUCH"), B::TABLE, B::Columns, QStringLiteral("b"))
        .Table(QStringLiteral("KND"), K::TABLE, K::Columns, QStringLiteral("k"))
        .Table(QStringLiteral("OBJEKT"), O::TABLE, O::Columns, QStringLiteral("o"));

    // One choice of column drives both the condition and the sort. The period is half open: a
    // moment equal to :BIS no longer counts.
    const QLatin1StringView day = a.CheckIn ? R::RES_VON : R::RES_BIS;
    QString where
        = QStringLiteral("r.%1 <> 1 and r.%2 >= :VON and r.%2 < :BIS").arg(R::RES_DATASTORNO, day);
    // Arrivals take status 0 or 5 whatever CheckedInOnly says; departures take 1 or 4 with that
    // flag and have no status test without it.
    if (a.CheckIn)
        where += QStringLiteral(" and (r.%1 = 0 or r.%1 = 5)").arg(R::RES_STATUS);
    else if (a.CheckedInOnly)
        where += QStringLiteral(" and (r.%1 = 1 or r.%1 = 4)").arg(R::RES_STATUS);
    // Inner joins: a reservation whose booking or customer is not found drops out. The left joins
    // added below keep it, with null columns.
    const QString from
        = QStringLiteral("from %1 r inner join %2 b on b.%3 = r.%4 inner join %5 k on k.%6 = b.%7 ")
              .arg(R::TABLE, B::TABLE, B::BUCH_NR, R::RES_BUCHNR, K::TABLE, K::KND_NR,
                   B::BUCH_KNDNR);
    // The first arg call fills %1 to %9 and the second the remaining %10 and %11, so the two calls
    // cannot change places.
    s.From = from
        + QStringLiteral("left join %1 uv on r.%2 <> 0 and uv.%3 = r.%2 "
                         "left join %1 uz on r.%4 <> 0 and uz.%3 = r.%4 "
                         "left join %5 d on d.%6 = r.%3 and d.%7 = r.%8 "
                         "left join %9 o on o.%10 = r.%11 ")
              .arg(R::TABLE, R::RES_RESVON, R::RES_NR, R::RES_RESZU, D::TABLE, D::RDET_RESNR,
                   D::RDET_VON, R::RES_VON, O::TABLE)
              .arg(O::OBJ_NR, R::RES_OBJ)
        + QStringLiteral("where ") + where + QStringLiteral(" order by ");
    // Each case ends in a comma because the reservation number is appended after the switch; it
    // settles ties and keeps the clause complete.
    switch (a.Sort) {
    case TCheckInOutAuswahl::Gast:
        s.From += QStringLiteral("k.%1, r.%2, ").arg(K::KND_NAME1, day);
        break;
    case TCheckInOutAuswahl::Zimmer:
        s.From += QStringLiteral("r.%1, r.%2, ").arg(R::RES_OBJ, day);
        break;
    case TCheckInOutAuswahl::Datum:
        s.From += QStringLiteral("r.%1, ").arg(day);
        break;
    }
    s.From += QStringLiteral("r.%1").arg(R::RES_NR);
    s.Bindings = {{QStringLiteral("VON"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("BIS"), QVariant::fromValue(a.Period.End())}};

    // The persons among the guests of the listed reservations, read in one statement.
    // A guest of a reservation the list leaves out is never asked for: the booking and its
    // customer need not be joined.
    const QString guestSql
        = QStringLiteral("select g.%1, gk.%2, gk.%3 from %4 r ")
              .arg(G::BG_RESNR, K::KND_ANREDE, K::KND_NAME1, R::TABLE)
        + QStringLiteral("inner join %1 g on g.%2 = r.%3 inner join %4 gk on gk.%5 = g.%6 "
                         "and gk.%7 = 0 where ")
              .arg(G::TABLE, G::BG_RESNR, R::RES_NR, K::TABLE, K::KND_NR, G::BG_KNDNR, K::KND_TYP)
        + where
        + QStringLiteral(" order by g.%1, g.%2, g.%3").arg(G::BG_RESNR, G::BG_VON, G::BG_KNDNR);
    // Trimming drops the space that an empty Anrede would leave in front of the name.
    const QHash<int, QStringList> guests = ListTexts(guestSql, s.Bindings, [](const TQuery &q) {
        return (q.Field(1).toString() + QLatin1Char(' ') + q.Field(2).toString()).trimmed();
    });

    // The mark must be set before Source is called, which copies the marks into the report's
    // columns.
    const int resNr = s.Columns.Need(QStringLiteral("RES.RES_NR"));
    TReportSource src = s.Source(a.CheckIn ? QStringLiteral("Check-In-Liste")
                                           : QStringLiteral("Check-Out-Liste"));
    src.ReadsByPosition = true;
    // The hash is captured by value, as the callback outlives this call. A reservation without
    // guests finds an empty list and gets an empty text.
    src.DefineFields = [guests, resNr](TL20_ *ll, const TReportRow &row, bool empty) {
        LLDefineFieldText(
            ll, QStringLiteral("GAESTE.Liste"),
            empty ? QString()
                  : guests.value(VariantToInt(row.At(resNr))).join(QLatin1Char('\n')));
    };
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())}};
    src.CountParam = true;
    return src;
}
