/*
 * Builds two lists with a line per room for one day. RoomDayStatement supplies the columns, joins,
 * order and bindings they share; each public function adds its own columns before it calls Source
 * on the statement. The board list also runs a second query over the same rooms and day, and looks
 * up the guests' names by reservation number while the records are printed.
 */
#include "zimmertagslisten.h"

#include "db/rows/BUCH.h"
#include "db/rows/KND.h"
#include "db/rows/OBJEKT.h"
#include "db/rows/RES.h"
#include "db/rows/RESDET.h"
#include "db/tables/BUCHGAST.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"

namespace {

// The aliases o, r, d and b given to the columns have to match those in the text of RoomDayJoins.
// From already ends in its order by, so a caller can add columns but cannot append another join.
TListStatement RoomDayStatement(const TDateTime &tag)
{
    namespace O = tbl::OBJEKT;
    namespace R = tbl::RES;
    namespace D = tbl::RESDET;
    namespace B = tbl::BUCH;
    TListStatement s;
    s.Columns.Table(QStringLiteral("OBJEKT"), O::TABLE, O::Columns, QStringLiteral("o"))
        .Table(QStringLiteral("RES"), R::TABLE, R::Columns, QStringLiteral("r"))
        .Table(QStringLiteral("RESDET"), D::TABLE, D::Columns, QStringLiteral("d"))
        .Table(QStringLiteral("BUCH"), B::TABLE, B::Columns, QStringLiteral("b"));
    s.From = QStringLiteral("from %1 o ").arg(O::TABLE) + RoomDayJoins()
        + QStringLiteral("order by o.%1").arg(O::OBJ_NR);
    RoomDayBindings(s.Bindings, tag);
    return s;
}

// A customer's name as the kitchen reads it: a firm's first line, a person's first and last
// name.
QString DisplayName(const QString &alias)
{
    namespace K = tbl::KND;
    // The coalesce calls keep a missing part from making the whole name null, and trim removes the
    // blank it leaves: "Anna" and "Muster" give "Anna Muster", a null first name gives "Muster". A
    // null type fails the test and is read as a person.
    return QStringLiteral("case when %1.%2 <> 0 then coalesce(%1.%3, '') else "
                          "trim(coalesce(%1.%4, '') || ' ' || coalesce(%1.%3, '')) end")
        .arg(alias, K::KND_TYP, K::KND_NAME1, K::KND_NAME2);
}

} // namespace

TReportSource BelegungsSource(const TDateTime &tag, bool showAll)
{
    namespace K = tbl::KND;
    TListStatement s = RoomDayStatement(tag);
    // Only columns are added here; the alias k comes from the shared joins.
    s.Columns.Table(QStringLiteral("KND"), K::TABLE, K::Columns, QStringLiteral("k"));
    TReportSource src = s.Source(QStringLiteral("Belegungsliste"));
    src.Params = {{QStringLiteral("Datum"), QVariant::fromValue(tag.dateOnly())},
                  {QStringLiteral("ShowAll"), showAll}};
    return src;
}

TReportSource VerpflegungsSource(const TDateTime &tag)
{
    namespace K = tbl::KND;
    namespace R = tbl::RES;
    namespace O = tbl::OBJEKT;
    namespace G = tbl::BUCHGAST;
    TListStatement s = RoomDayStatement(tag);
    s.Columns.Value(QStringLiteral("Gaeste.Master"),
                    QStringLiteral("case when k.%1 is null then '' else %2 end")
                        .arg(K::KND_NR, DisplayName(QStringLiteral("k"))),
                    TFieldClass::Text);
    // The guests of every room's reservation of the day, in one statement.
    const QString guestSql = QStringLiteral("select g.%1, %2 from %3 o ")
                                 .arg(G::BG_RESNR, DisplayName(QStringLiteral("gk")), O::TABLE)
        + RoomDayJoins()
        + QStringLiteral("inner join %1 g on g.%2 = r.%3 and g.%4 = r.%5 "
                         "inner join %6 gk on gk.%7 = g.%8 order by g.%2, g.%9, g.%8")
              .arg(G::TABLE, G::BG_RESNR, R::RES_NR, G::BG_BUCHNR, R::RES_BUCHNR, K::TABLE,
                   K::KND_NR, G::BG_KNDNR, G::BG_VON);
    // Reuses the statement's bindings, so both queries look at the same day. The names are read
    // once, while the source is built, and come by start date and then customer number within a
    // reservation.
    const QHash<int, QStringList> guests
        = ListTexts(guestSql, s.Bindings, [](const TQuery &q) { return q.Field(1).toString(); });
    // Looked up by name, so columns added before it do not shift the position used below.
    const int resNr = s.Columns.Need(QStringLiteral("RES.RES_NR"));
    TReportSource src = s.Source(QStringLiteral("Verpflegungsliste"));
    src.ReadsByPosition = true;
    // Guests and position are captured by value because the function outlives this call. A
    // reservation without guests finds no entry and gets an empty text; the field is defined even
    // when there is no record, and the row is not read then.
    src.DefineFields = [guests, resNr](TL20_ *ll, const TReportRow &row, bool empty) {
        QString list;
        if (!empty)
            for (const QString &name : guests.value(VariantToInt(row.At(resNr))))
                if (!name.isEmpty())
                    list += name + QStringLiteral("\r\n");
        LLDefineFieldText(ll, QStringLiteral("Gaeste.Gaesteliste"), list);
    };
    src.Params = {{QStringLiteral("Datum"), QVariant::fromValue(tag.dateOnly())}};
    return src;
}
