/*
 * Counts reservations per day of a period and hands the result over as report records held in
 * memory. Both public functions take the same path: TDayCounts lays out a table of zeros, one
 * query fetches the stays that touch the period, each stay is walked day by day through Add, and
 * Source turns the table into records. Source copies the counts, so it has to come after the last
 * Add.
 */
#include "wexaauswertungen.h"

#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/indexhint.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <QSqlField>

namespace {

namespace R = tbl::RES;
namespace D = tbl::RESDET;

// The days of the period as records of the counters named, all 0.
struct TDayCounts
{
    TDateTime Von;
    QStringList Names;
    // The outer index is the day's offset from Von, the inner one the counter's position in Names.
    QList<QList<int>> Days;

    TDayCounts(const TListPeriod &p, const QStringList &names) : Von(p.Start()), Names(names)
    {
        // End() is exclusive: a start on the 1st and an End() on the 4th give n = 3, the days 1 to
        // 3. A negative n leaves Days empty.
        const qint64 n = (p.End().msecs() - p.Start().msecs()) / TDateTime::MSecsPerDay;
        for (qint64 i = 0; i < n; ++i)
            Days << QList<int>(names.size(), 0);
    }
    // Adds to counter c of the day when the period holds it.
    void Add(const TDateTime &day, int c, int amount)
    {
        // Callers pass whole stays, so days outside the period arrive here and are dropped. The
        // comparison with Von is needed beside the index check, as a day before the period gives a
        // negative i, which is also below Days.size().
        const qint64 i = (day.dateOnly().msecs() - Von.msecs()) / TDateTime::MSecsPerDay;
        if (day.dateOnly() >= Von && i < Days.size())
            Days[i][c] += amount;
    }

    TReportSource Source(const QString &repTyp, const TListPeriod &p) const
    {
        TListColumns c;
        c.Value(QStringLiteral("Summen.Datum"), QString(), TFieldClass::Date);
        QSqlRecord blank;
        // Columns and blank record are filled in the same order: the date at position 0, counter k
        // at k + 1.
        blank.append(QSqlField(QStringLiteral("Datum"), QMetaType::fromType<TDateTime>()));
        for (const QString &n : Names) {
            c.Value(QStringLiteral("Summen.") + n, QString(), TFieldClass::Integer);
            blank.append(QSqlField(n, QMetaType::fromType<int>()));
        }
        TReportSource src;
        src.RepTyp = repTyp;
        for (int i = 0; i < Days.size(); ++i) {
            QSqlRecord r = blank;
            r.setValue(0, QVariant::fromValue(Von.addDays(i)));
            for (int k = 0; k < Names.size(); ++k)
                r.setValue(k + 1, Days[i][k]);
            src.Rows << r;
        }
        src.DefineFields
            = [c](TL20_ *ll, const QSqlRecord &row, bool empty) { c.Define(ll, row, empty); };
        // The layout gets the last day itself, not the exclusive End() that bounds the queries.
        src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(p.Start())},
                      {QStringLiteral("DatumBis"), QVariant::fromValue(p.Bis.dateOnly())}};
        return src;
    }
};

void BindPeriod(TQuery &q, const TListPeriod &p)
{
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(p.Start()));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(p.End()));
}

} // namespace

TReportSource WexaReinigungSource(const TListPeriod &period)
{
    const QStringList categories
        = {QStringLiteral("EZk"), QStringLiteral("EZ"), QStringLiteral("DZ")};
    // Three names per category, in the order arrival, departure, staying over; the index computed
    // in the loop below depends on it.
    QStringList names;
    for (const QString &cat : categories)
        names << QStringLiteral("Anreise") + cat << QStringLiteral("Abreise") + cat
              << QStringLiteral("Bleiben") + cat;
    TDayCounts counts(period, names);
    // The period's stays are sought by their departure, not by walking the arrivals of the
    // years before it.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2, %3 from %4 where %5 <> 1 and %6%2 < :BIS and %3 >= :VON")
                 .arg(R::RES_OBJTYP, R::RES_VON, R::RES_BIS, R::TABLE, R::RES_DATASTORNO,
                      SqliteIndexOff(DDBasic->Connection())));
    BindPeriod(q, period);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        // The codes compare as written: the database's comparison ignores case.
        const int cat = int(categories.indexOf(q.Field(0).toString()));
        if (cat < 0)
            continue;
        const TDateTime von = VariantToDateTime(q.Field(1)).dateOnly();
        const TDateTime bis = VariantToDateTime(q.Field(2)).dateOnly();
        // The departure day is included. For "DZ" (cat 2) a departure adds to counter 2 * 3 + 1 =
        // 7, "AbreiseDZ". A stay that ends on its arrival day counts as an arrival only, because d
        // == von is tested first.
        for (TDateTime d = von; d <= bis; d = d.addDays(1))
            counts.Add(d, cat * 3 + (d == von ? 0 : d == bis ? 1 : 2), 1);
    }
    return counts.Source(QStringLiteral("Reinigung - Auswertung"), period);
}

TReportSource WexaFruehstueckSource(const TListPeriod &period)
{
    TDayCounts counts(period,
                      {QStringLiteral("Erw"), QStringLiteral("AK1"), QStringLiteral("AK2")});
    // Only the detail that starts on the arrival day is joined, so its head counts hold for the
    // whole stay, and a reservation without such a detail is left out. The first arg call fills %1
    // to %9, the second %10 to %13.
    TQuery q(
        DDBasic->Connection(),
        QStringLiteral("select r.%1, r.%2, d.%3, d.%4, d.%5 from %6 r inner join %7 d on d.%8 = "
                       "r.%9 and d.%10 = r.%1 where r.%11 <> 1 and r.%12 = 1 and %13r.%1 < :BIS "
                       "and r.%2 >= :VON")
            .arg(R::RES_VON, R::RES_BIS, D::RDET_ANZERW, D::RDET_ANZAK1, D::RDET_ANZAK2, R::TABLE,
                 D::TABLE, D::RDET_RESNR, R::RES_NR)
            .arg(D::RDET_VON, R::RES_DATASTORNO, R::RES_VERPFLEGUNG,
                 SqliteIndexOff(DDBasic->Connection())));
    BindPeriod(q, period);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const TDateTime von = VariantToDateTime(q.Field(0)).dateOnly();
        const TDateTime bis = VariantToDateTime(q.Field(1)).dateOnly();
        // Starts on the day after arrival: a stay from the 3rd to the 5th counts on the 4th and
        // 5th, one without a night not at all. Counter k takes column 2 + k, so the names above
        // follow the select's order.
        for (TDateTime d = von.addDays(1); d <= bis; d = d.addDays(1))
            for (int k = 0; k < 3; ++k)
                counts.Add(d, k, VariantToInt(q.Field(2 + k)));
    }
    return counts.Source(QStringLiteral("Frühstück - Auswertung"), period);
}
