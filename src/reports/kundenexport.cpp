/*
 * Turns the ranges of a customer selection into one SQL text and the values bound to it, without
 * running the statement. Each range that is set adds a condition and its parameter, and at the end
 * the conditions are joined with "and". Booking count and last booking date come from a grouped
 * subquery b, the last reservation and last stay from subqueries looked up per customer. The
 * database connection is asked only for the way it writes month and day, which the birthday range
 * needs.
 */
#include "kundenexport.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/RES.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "reports/listrecords.h"

#include <QDate>

namespace {

bool IsLeap(int year)
{
    return QDate::isLeapYear(year);
}

// Month and day as one number that sorts in calendar order: 5 March gives 305, 24 December 1224.
int MonthDay(const TDateTime &d)
{
    return d.date().month() * 100 + d.date().day();
}

} // namespace

// KND_TYP must stay in second place: the statement builder replaces select[1] with the expression
// that names the address format.
const QStringList KundenExportColumns = {
    tbl::KND::KND_NR,    tbl::KND::KND_TYP,     tbl::KND::KND_NAME1,  tbl::KND::KND_NAME2,
    tbl::KND::KND_NAME3, tbl::KND::KND_NAME4,   tbl::KND::KND_ANREDE, tbl::KND::KND_BRIEFANREDE,
    tbl::KND::KND_TITEL, tbl::KND::KND_STRASSE, tbl::KND::KND_HAUSNR, tbl::KND::KND_PLZ,
    tbl::KND::KND_ORT,   tbl::KND::KND_LAND,    tbl::KND::KND_TEL1,   tbl::KND::KND_FAX1,
    tbl::KND::KND_EMAIL, tbl::KND::KND_GEBDAT,
};

TKundenExportStatement KundenExportStatement(const TKundenExportAuswahl &a)
{
    namespace K = tbl::KND;
    namespace B = tbl::BUCH;
    namespace R = tbl::RES;
    namespace G = tbl::BUCHGAST;
    QStringList select;
    for (const QString &c : KundenExportColumns)
        select << QStringLiteral("k.") + c;
    // The address format by the names the address form gives it.
    select[1] = QStringLiteral("case k.%1 when 0 then 'Person' when 1 then 'Firma' when 2 then "
                               "'RV' end as %1")
                    .arg(K::KND_TYP);
    TKundenExportStatement s;
    QStringList where = {QStringLiteral("k.%1 >= :VONKND").arg(K::KND_NR)};
    // 0 and 1 both become 2, while 50 stays 50. As this condition is present in every statement,
    // the "where" is never left empty.
    s.Params.insert(QStringLiteral("VONKND"), std::max(a.vonNr, 2));
    // Adds the condition and its value together, so no parameter is bound that the text does not
    // name. The value argument is worked out by the caller even when the bound is not set.
    const auto bound
        = [&](bool set, const QString &condition, const QString &param, const QVariant &value) {
              if (!set)
                  return;
              where << condition;
              s.Params.insert(param, value);
          };
    bound(a.bisNr > 0, QStringLiteral("k.%1 <= :BISKND").arg(K::KND_NR), QStringLiteral("BISKND"),
          a.bisNr);
    bound(!a.vonName.isEmpty(), QStringLiteral("k.%1 >= :VONNAME").arg(K::KND_NAME1),
          QStringLiteral("VONNAME"), a.vonName);
    // The whole text is compared, here and for the postcode: an upper bound "80" leaves out
    // "80331", which sorts after it.
    bound(!a.bisName.isEmpty(), QStringLiteral("k.%1 <= :BISNAME").arg(K::KND_NAME1),
          QStringLiteral("BISNAME"), a.bisName);
    bound(!a.vonPlz.isEmpty(), QStringLiteral("k.%1 >= :VONPLZ").arg(K::KND_PLZ),
          QStringLiteral("VONPLZ"), a.vonPlz);
    bound(!a.bisPlz.isEmpty(), QStringLiteral("k.%1 <= :BISPLZ").arg(K::KND_PLZ),
          QStringLiteral("BISPLZ"), a.bisPlz);
    bound(a.vonBuchAnz > 0, QStringLiteral("b.ANZ >= :VONBUCHANZ"), QStringLiteral("VONBUCHANZ"),
          a.vonBuchAnz);
    bound(a.bisBuchAnz > 0, QStringLiteral("b.ANZ <= :BISBUCHANZ"), QStringLiteral("BISBUCHANZ"),
          a.bisBuchAnz);
    bound(!a.vonLastBuch.isZero(), QStringLiteral("b.LASTDATE >= :VONLASTDATE"),
          QStringLiteral("VONLASTDATE"), QVariant::fromValue(a.vonLastBuch.dateOnly()));
    // The last day counts whole: before the day after it.
    bound(!a.bisLastBuch.isZero(), QStringLiteral("b.LASTDATE < :BISLASTDATE"),
          QStringLiteral("BISLASTDATE"), QVariant::fromValue(a.bisLastBuch.dateOnly().addDays(1)));
    // The last reservation and the last stay: a bound looks the customer's latest date up.
    const auto lastDate = [&](const TDateTime &von, const TDateTime &bis, const QString &latest,
                              const QString &name) {
        // The name forms both the placeholder and the key, which must match: LASTRES gives
        // VONLASTRES and BISLASTRES. With both bounds set, the subquery stands in the condition
        // twice.
        bound(!von.isZero(), QStringLiteral("(%1) >= :VON%2").arg(latest, name),
              QStringLiteral("VON") + name, QVariant::fromValue(von.dateOnly()));
        bound(!bis.isZero(), QStringLiteral("(%1) < :BIS%2").arg(latest, name),
              QStringLiteral("BIS") + name, QVariant::fromValue(bis.dateOnly().addDays(1)));
    };
    // The latest arrival has no upper limit, so a reservation still to come counts as the last
    // one. A null cancellation mark counts as not cancelled.
    lastDate(a.vonLastRes, a.bisLastRes,
             QStringLiteral("select max(r.%1) from %2 r inner join %3 rb on rb.%4 = r.%5 where "
                            "rb.%6 = k.%7 and coalesce(r.%8, 0) <> 1")
                 .arg(R::RES_VON, R::TABLE, B::TABLE, B::BUCH_NR, R::RES_BUCHNR, B::BUCH_KNDNR,
                      K::KND_NR, R::RES_DATASTORNO),
             QStringLiteral("LASTRES"));
    lastDate(a.vonLastGast, a.bisLastGast,
             QStringLiteral("select max(g.%1) from %2 g where g.%3 = k.%4")
                 .arg(G::BG_VON, G::TABLE, G::BG_KNDNR, K::KND_NR),
             QStringLiteral("LASTGAST"));
    // A single birthday bound, or two in the wrong order, adds no condition at all.
    if (!a.vonGeb.isZero() && !a.bisGeb.isZero() && a.vonGeb <= a.bisGeb) {
        const QSqlDatabase db = DDBasic->Connection();
        const QString gebdat = QStringLiteral("k.") + K::KND_GEBDAT;
        // The same month * 100 + day as MonthDay, worked out by the database, so that both sides
        // compare as integers.
        const QString md = QStringLiteral("(%1 * 100 + %2)")
                               .arg(SqlDatePart(db, TDatePart::Month, gebdat),
                                    SqlDatePart(db, TDatePart::Day, gebdat));
        where << QStringLiteral("%1 > :GEBNULL").arg(gebdat);
        // Customers whose birthday is null or the zero moment are left out, even when the span is
        // a year or more and no day is tested.
        s.Params.insert(QStringLiteral("GEBNULL"), QVariant::fromValue(TDateTime()));
        const QDate von = a.vonGeb.date();
        const QDate bis = a.bisGeb.date();
        // A span of a year or more holds every birthday.
        if (von.addYears(1) > bis) {
            // 29 February is the 28th in a year without it.
            const auto inYear = [&md](const QString &param) {
                return QStringLiteral("(case when %1 = 229 then :%2 else %1 end)").arg(md, param);
            };
            // With bounds 20 to 28 February 2023, a birthday on 29 February counts as 228 and is
            // included; with the same days in 2024 it stays 229 and falls outside.
            s.Params.insert(QStringLiteral("FEB29VON"), IsLeap(von.year()) ? 229 : 228);
            s.Params.insert(QStringLiteral("VONMD"), MonthDay(a.vonGeb));
            s.Params.insert(QStringLiteral("BISMD"), MonthDay(a.bisGeb));
            if (von.year() == bis.year()) {
                where << QStringLiteral("%1 between :VONMD and :BISMD")
                             .arg(inYear(QStringLiteral("FEB29VON")));
            } else {
                // Across the turn of the year the span is two pieces: 20 December 2023 to 10
                // January 2024 asks for >= 1220 or <= 110. Each piece treats 29 February by its
                // own year, hence the second parameter.
                s.Params.insert(QStringLiteral("FEB29BIS"), IsLeap(bis.year()) ? 229 : 228);
                where << QStringLiteral("(%1 >= :VONMD or %2 <= :BISMD)")
                             .arg(inYear(QStringLiteral("FEB29VON")),
                                  inYear(QStringLiteral("FEB29BIS")));
            }
        }
    }
    // Trimming only decides whether the bound is set; the key itself is bound as given.
    bound(!a.Herkunft.trimmed().isEmpty() && a.Herkunft != kNullGuid,
          QStringLiteral("k.%1 = :KNDHERKUNFT").arg(K::KND_HERKUNFT), QStringLiteral("KNDHERKUNFT"),
          a.Herkunft);
    bound(!a.Kategorie.trimmed().isEmpty() && a.Kategorie != kNullGuid,
          QStringLiteral("k.%1 = :KNDKATEGORIE").arg(K::KND_KATEGORIE),
          QStringLiteral("KNDKATEGORIE"), a.Kategorie);
    // The grouping gives at most one row of b per customer, so the join repeats nobody. As a left
    // join it also keeps customers without bookings as long as no condition on b is set.
    s.Sql = QStringLiteral(
                "select %1 from %2 k left join (select %3, count(*) as ANZ, max(%4) as "
                "LASTDATE from %5 where coalesce(%6, 0) <> 1 group by %3) b on b.%3 = k.%7 "
                "where %8 order by k.%7")
                .arg(select.join(QStringLiteral(", ")), K::TABLE, B::BUCH_KNDNR, B::BUCH_DATUM,
                     B::TABLE, B::BUCH_DATASTORNO, K::KND_NR, where.join(QStringLiteral(" and ")));
    return s;
}
