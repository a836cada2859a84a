#include "gaesteliste.h"

#include "db/rows/BUCH.h"
#include "db/rows/BUCHGAST.h"
#include "db/rows/KND.h"
#include "db/rows/OBJEKT.h"
#include "db/rows/RES.h"
#include "db/rows/RESDET.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/indexhint.h"
#include "foundation/dictionary/ddbasic.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

namespace G = tbl::BUCHGAST;
namespace R = tbl::RES;
namespace D = tbl::RESDET;
namespace B = tbl::BUCH;
namespace K = tbl::KND;
namespace O = tbl::OBJEKT;

// The columns of a named guest's rows; without the guest, those of a placeholder's, whose
// guest fields the reservation's values fill.
TListColumns GaesteColumns(bool withGuest)
{
    TListColumns c;
    if (withGuest)
        c.Table(QStringLiteral("BUCHGAST"), G::TABLE, G::Columns, QStringLiteral("g"));
    else
        c.Absent(QStringLiteral("BUCHGAST"), G::TABLE, G::Columns);
    c.Value(QStringLiteral("BUCHGAST.RES_OBJ"), QStringLiteral("r.%1").arg(R::RES_OBJ),
            TFieldClass::Integer)
        .Table(QStringLiteral("BUCH"), B::TABLE, B::Columns, QStringLiteral("b"))
        .Table(QStringLiteral("RES"), R::TABLE, R::Columns, QStringLiteral("r"))
        .Table(QStringLiteral("RESDET"), D::TABLE, D::Columns, QStringLiteral("d"))
        .Table(QStringLiteral("OBJEKT"), O::TABLE, O::Columns, QStringLiteral("o"));
    if (withGuest)
        c.Table(QStringLiteral("GAST"), K::TABLE, K::Columns, QStringLiteral("gk"));
    else
        c.Absent(QStringLiteral("GAST"), K::TABLE, K::Columns);
    c.Table(QStringLiteral("KND"), K::TABLE, K::Columns, QStringLiteral("k"));
    return c;
}

// Booking, detail of the day, room and booking customer of the reservation r.
QString ReservationJoins()
{
    return QStringLiteral("left join %1 b on b.%2 = r.%3 ").arg(B::TABLE, B::BUCH_NR, R::RES_BUCHNR)
        + QStringLiteral("left join %1 d on d.%2 = r.%3 and d.%4 = (select max(d2.%4) from %1 d2 "
                         "where d2.%2 = r.%3 and d2.%4 < :TAGNACH) ")
              .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, D::RDET_VON)
        + QStringLiteral("left join %1 o on o.%2 = r.%3 and r.%3 > 0 ")
              .arg(O::TABLE, O::OBJ_NR, R::RES_OBJ)
        + QStringLiteral("left join %1 k on k.%2 = b.%3 ").arg(K::TABLE, K::KND_NR, B::BUCH_KNDNR);
}

// The reservations checked in: those in the house, a few for each room, reached through their
// status. SQLite would rather walk the rooms' reservations of all the years in room order (or
// the arrivals before the day); the sort and the dates are kept off their indexes
// (SqliteIndexOff in front of each).
QString CheckedIn()
{
    return QStringLiteral("r.%1 <> 1 and (r.%2 = 1 or r.%2 = 4)")
        .arg(R::RES_DATASTORNO, R::RES_STATUS);
}

int IntAt(const QSqlRecord &row, int i)
{
    return VariantToInt(row.value(i));
}

} // namespace

TReportSource GaesteSource(const TGaesteAuswahl &a)
{
    const TListPeriod tag = TListPeriod::Day(a.Tag);
    const QString off = SqliteIndexOff(DDBasic->Connection());
    TListStatement named;
    named.Columns = GaesteColumns(true);
    // A guest arriving at 14:00 is in the house that day; one leaving that day too.
    named.From = QStringLiteral("from %1 g inner join %2 r on r.%3 = g.%4 ")
                     .arg(G::TABLE, R::TABLE, R::RES_NR, G::BG_RESNR)
        + QStringLiteral("left join %1 gk on gk.%2 = g.%3 ").arg(K::TABLE, K::KND_NR, G::BG_KNDNR)
        + ReservationJoins()
        + QStringLiteral("where %1 and g.%2 < :TAGNACH2 and g.%3 >= :TAG ")
              .arg(CheckedIn(), G::BG_VON, G::BG_BIS)
        + (a.NachName ? QStringLiteral("order by gk.%1, %2r.%3, ").arg(K::KND_NAME1, off, R::RES_OBJ)
                      : QStringLiteral("order by %1r.%2, ").arg(off, R::RES_OBJ))
        + QStringLiteral("g.%1, g.%2, g.%3").arg(G::BG_RESNR, G::BG_VON, G::BG_KNDNR);
    named.Bindings = {{QStringLiteral("TAG"), QVariant::fromValue(tag.Start())},
                      {QStringLiteral("TAGNACH"), QVariant::fromValue(tag.End())},
                      {QStringLiteral("TAGNACH2"), QVariant::fromValue(tag.End())}};
    const QList<QPair<QString, QVariant>> params
        = {{QStringLiteral("Datum"), QVariant::fromValue(tag.Start())}};
    if (a.NurNamentlich) {
        // The named guests alone come in the statement's order: the feed reads the columns the
        // layout uses straight from it, not every column of seven tables into memory.
        TReportSource src = named.Source(QStringLiteral("Gästeliste"));
        src.Params = params;
        return src;
    }
    QList<QSqlRecord> rows = named.ReadRows();

    const TListColumns &c = named.Columns;
    // One line per person booked on the day and not named, per reservation.
    QHash<int, int> namedPerRes;
    const int bgRes = c.IndexOf(QStringLiteral("BUCHGAST.BG_RESNR"));
    for (const QSqlRecord &r : std::as_const(rows))
        ++namedPerRes[IntAt(r, bgRes)];
    TListStatement res;
    res.Columns = GaesteColumns(false);
    res.From = QStringLiteral("from %1 r ").arg(R::TABLE) + ReservationJoins()
        + QStringLiteral("where %1 and %6r.%2 < :TAGNACH2 and %6r.%3 >= :TAG order by %6r.%4, "
                         "r.%2, r.%5")
              .arg(CheckedIn(), R::RES_VON, R::RES_BIS, R::RES_OBJ, R::RES_NR, off);
    res.Bindings = named.Bindings;
    const auto at = [&c](const char *name) { return c.IndexOf(QString::fromLatin1(name)); };
    const QList<QPair<int, int>> copied = {
        {at("BUCHGAST.BG_BUCHNR"), at("RES.RES_BUCHNR")},
        {at("BUCHGAST.BG_VON"), at("RES.RES_VON")},
        {at("BUCHGAST.BG_BIS"), at("RES.RES_BIS")},
        {at("BUCHGAST.BG_RESNR"), at("RES.RES_NR")},
        {at("BUCHGAST.BG_STATUS"), at("RES.RES_STATUS")},
        {at("BUCHGAST.BG_RESNRVON"), at("RES.RES_RESVON")},
        {at("BUCHGAST.BG_RESNRZU"), at("RES.RES_RESZU")},
    };
    QList<QSqlRecord> placeholders;
    for (QSqlRecord r : res.ReadRows()) {
        const int persons = IntAt(r, at("RESDET.RDET_ANZERW"))
            + IntAt(r, at("RESDET.RDET_ANZAK1")) + IntAt(r, at("RESDET.RDET_ANZAK2"));
        const int missing = persons - namedPerRes.value(IntAt(r, at("RES.RES_NR")));
        for (const auto &[to, from] : copied)
            r.setValue(to, r.value(from));
        r.setValue(at("BUCHGAST.BG_KNDNR"), -1);
        r.setValue(at("GAST.KND_NAME1"), GastnameNichtErfasst);
        for (int i = 0; i < missing; ++i)
            placeholders << r;
    }
    rows << placeholders;
    if (!a.NachName) {
        // Each row's room read once: a record's value is made anew on every read.
        const int obj = at("BUCHGAST.RES_OBJ");
        std::vector<std::pair<int, qsizetype>> order;
        order.reserve(size_t(rows.size()));
        for (qsizetype i = 0; i < rows.size(); ++i)
            order.emplace_back(IntAt(rows[i], obj), i);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        QList<QSqlRecord> sorted;
        sorted.reserve(rows.size());
        for (const auto &[room, i] : order)
            sorted << rows[i];
        rows = std::move(sorted);
    }

    TReportSource src;
    src.RepTyp = QStringLiteral("Gästeliste");
    src.Rows = rows;
    src.DefineFields
        = [c](TL20_ *ll, const QSqlRecord &row, bool empty) { c.Define(ll, row, empty); };
    src.Params = params;
    return src;
}
