/*
 * Adds up a year's revenue in twelve month sums, from postings or from invoices, and turns them
 * into the records of a monthly overview. Both sources share the year bounds and the record
 * builder and differ in how they fill the array, whose index is the month less one. Postings are
 * added unrounded; invoice lines are first gathered and rounded per invoice, which depends on
 * reading them in invoice order. Two further queries find the years that can be chosen.
 */
#include "statumsatzmonat.h"

#include "db/tables/BUCH.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RECHDET.h"
#include "db/tables/RECHNUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/mwst.h"

#include <QSqlField>

#include <array>

namespace {

namespace UmL = tbl::LEISTKONTO;
namespace UmB = tbl::BUCH;
namespace UmK = tbl::KND;
namespace UmRe = tbl::RECHNUNG;
namespace UmRd = tbl::RECHDET;

using UmsatzMonate = std::array<TStatSumme, 12>;

// The bounds are half open: for 2024 they are 1 January 2024 and 1 January 2025, so a posting at
// 18:00 on 31 December still counts and one at midnight after it does not.
QHash<QString, QVariant> UmsatzJahrBindings(int jahr)
{
    return {
        {QStringLiteral("VON"), QVariant::fromValue(TDateTime::fromDate(QDate(jahr, 1, 1)))},
        {QStringLiteral("NACH"), QVariant::fromValue(TDateTime::fromDate(QDate(jahr + 1, 1, 1)))}};
}

// Makes a record for each month, also for those without revenue, so the chart has its twelve
// points in every year.
TReportSource UmsatzMonatSource(const QString &repTyp, const TUmsatzMonatAuswahl &a,
                                const UmsatzMonate &monate)
{
    static const char *const names[]
        = {"Jahr", "Quartal", "Monat", "SummeNetto", "SummeMwSt", "SummeBrutto"};
    TListColumns chart;
    TListColumns umsatz;
    // An empty record with typed fields, copied for each month. Its fields, both column sets and
    // the values below follow the order of the names, with the three integers first.
    QSqlRecord blank;
    for (int i = 0; i < 6; ++i) {
        const TFieldClass c = i < 3 ? TFieldClass::Integer : TFieldClass::Float;
        chart.Value(QStringLiteral("Chart.") + QLatin1String(names[i]), QString(), c);
        umsatz.Value(QStringLiteral("Umsatz.") + QLatin1String(names[i]), QString(), c);
        blank.append(QSqlField(QLatin1String(names[i]),
                               i < 3 ? QMetaType::fromType<int>() : QMetaType::fromType<double>()));
    }
    TReportSource src;
    src.RepTyp = repTyp;
    for (int m = 0; m < 12; ++m) {
        QSqlRecord row = blank;
        // The rounding that booked revenue gets here is its only one; sums made of invoice amounts
        // in cents come through unchanged.
        const TStatBetrag b = monate[m].Gerundet();
        // Index 7 is August: 7 / 3 + 1 gives quarter 3, and 7 + 1 gives month 8.
        const QVariant values[] = {a.Jahr, m / 3 + 1, m + 1, b.Netto, b.MwSt, b.Brutto};
        for (int i = 0; i < 6; ++i)
            row.setValue(i, values[i]);
        src.Rows << row;
    }
    // The column sets are captured by value because the function has returned by the time the
    // report is printed. The chart fields have to be filled before the chart row is declared, as
    // the declaration takes their current contents.
    src.DefineFields = [chart, umsatz](TL20_ *ll, const QSqlRecord &row, bool empty) {
        chart.Define(ll, row, empty);
        ll->LlPrintDeclareChartRow(1);
        umsatz.Define(ll, row, empty);
    };
    src.Params = {{QStringLiteral("Jahr"), QString::number(a.Jahr)}};
    StatUmsatzVariablen(src, a.Art, a.Anzeige);
    return src;
}

// The given year in front of or behind the years found.
QList<int> UmsatzMitAktuellem(QList<int> jahre, int aktuell)
{
    // The years have to come in ascending order. The test for an empty list comes first because
    // first() and last() need an element. With 2019 and 2021 found, 2022 is appended, while 2020
    // lies between them and is not added.
    if (jahre.isEmpty() || aktuell < jahre.first())
        jahre.prepend(aktuell);
    else if (aktuell > jahre.last())
        jahre.append(aktuell);
    return jahre;
}

} // namespace

TReportSource UmsatzGebuchtSource(const TUmsatzMonatAuswahl &a)
{
    QHash<QString, QVariant> bindings = UmsatzJahrBindings(a.Jahr);
    QString sql = QStringLiteral("select l.%1, l.%2, l.%3, l.%4 from %5 l left join %6 b on b.%7 "
                                 "= l.%8 left join %9 k on ")
                      .arg(UmL::LK_VON, UmL::LK_STKZ, UmL::LK_NETTO, UmL::LK_SUMME, UmL::TABLE,
                           UmB::TABLE, UmB::BUCH_NR, UmL::LK_BUCHNR, UmK::TABLE)
        + QStringLiteral("k.%1 = b.%2 where l.%3 <> 1 and l.%4 = 0 and l.%5 >= :VON and l.%5 < "
                         ":NACH")
              .arg(UmK::KND_NR, UmB::BUCH_KNDNR, UmL::LK_DATASTORNO, UmL::LK_HATUNTERPOS,
                   UmL::LK_VON);
    // Total revenue needs no condition on the kind; lodging and service split the same postings by
    // one condition and its negation.
    if (a.Art != TStatUmsatzArt::Gesamt)
        sql += (a.Art == TStatUmsatzArt::Logis ? QStringLiteral(" and ")
                                               : QStringLiteral(" and not "))
            + StatLogisBedingung(QStringLiteral("l"));
    // Where also adds the values of its filters to the bindings, so it has to run before
    // SetParams.
    sql += a.Herkunft.Where(QStringLiteral("b"), QStringLiteral("k"), bindings);
    const TMwstSaetze mwst(DDBasic->Connection());
    TQuery q(DDBasic->Connection(), sql);
    q.SetParams(bindings);
    q.Open();
    UmsatzMonate monate {};
    for (; !q.Eof(); q.Next()) {
        const TDateTime von = VariantToDateTime(q.Field(0));
        // The date is never null here, since a null start date fails the range in the query; the
        // index therefore stays within 0 to 11.
        monate[von.date().month() - 1]
            += TStatBetrag::Of(q.Field(3).toDouble(), VariantToInt(q.Field(2)) == 1,
                               mwst.Satz(VariantToInt(q.Field(1)), von));
    }
    return UmsatzMonatSource(QStringLiteral("Umsatzübersicht (gebucht/monatlich)"), a, monate);
}

TReportSource UmsatzFakturiertSource(const TUmsatzMonatAuswahl &a)
{
    QHash<QString, QVariant> bindings = UmsatzJahrBindings(a.Jahr);
    // Both queries below use this text, so the total and its split by kind cover the same
    // invoices. The condition on the net total also drops invoices where it is null.
    const QString fromWhere
        = QStringLiteral("from %1 r left join %2 b on b.%3 = r.%4 left join %5 k on k.%6 = r.%7 ")
              .arg(UmRe::TABLE, UmB::TABLE, UmB::BUCH_NR, UmRe::R_BUCHNR, UmK::TABLE, UmK::KND_NR,
                   UmRe::R_KNDNR)
        + QStringLiteral("where r.%1 <> 0 and r.%2 >= :VON and r.%2 < :NACH")
              .arg(UmRe::R_SUMME_NETTO, UmRe::R_DATUM)
        + a.Herkunft.Where(QStringLiteral("b"), QStringLiteral("k"), bindings);
    const TMwstSaetze mwst(DDBasic->Connection());
    UmsatzMonate monate {};
    // The total takes the amounts stored with the invoice and calculates no VAT, so it can differ
    // by cents from lodging and service added together.
    if (a.Art == TStatUmsatzArt::Gesamt) {
        TQuery q(DDBasic->Connection(),
                 QStringLiteral("select r.%1, r.%2, r.%3, r.%4 %5")
                     .arg(UmRe::R_DATUM, UmRe::R_SUMME_NETTO, UmRe::R_SUMME_MWST,
                          UmRe::R_SUMME_BRUTTO, fromWhere));
        q.SetParams(bindings);
        q.Open();
        for (; !q.Eof(); q.Next())
            monate[VariantToDateTime(q.Field(0)).date().month() - 1] += TStatBetrag {
                q.Field(1).toDouble(), q.Field(2).toDouble(), q.Field(3).toDouble()};
        return UmsatzMonatSource(QStringLiteral("Umsatzübersicht (fakturiert/monatlich)"), a,
                                 monate);
    }
    // The lines of each invoice in order; a line's kind is its position's, else its own.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select r.%1, r.%2, d.%3, d.%4, d.%5, d.%6, d.%7, l.%8, l.%9 ")
                     .arg(UmRe::R_NR, UmRe::R_DATUM, UmRd::RD_DATUM, UmRd::RD_STKZ, UmRd::RD_NETTO,
                          UmRd::RD_SUMME, UmRd::RD_POSART, UmL::LK_LSTART, UmL::LK_REF)
                 + fromWhere.left(fromWhere.indexOf(QStringLiteral("where ")))
                 + QStringLiteral("inner join %1 d on d.%2 = r.%3 left join %4 l on l.%5 = d.%6 ")
                       .arg(UmRd::TABLE, UmRd::RD_RNR, UmRe::R_NR, UmL::TABLE, UmL::LK_POS,
                            UmRd::RD_LEISTKTOPOS)
                 + fromWhere.mid(fromWhere.indexOf(QStringLiteral("where ")))
                 + QStringLiteral(" order by r.%1").arg(UmRe::R_NR));
    q.SetParams(bindings);
    q.Open();
    const bool logis = a.Art == TStatUmsatzArt::Logis;
    // 0 means that no invoice has been started, so the first call of close adds nothing.
    int rechNr = 0;
    int monat = 0;
    TStatSumme rechnung;
    // Books the finished invoice into its month, rounded to cents, and empties the sum for the
    // next one.
    auto close = [&] {
        if (rechNr)
            monate[monat] += rechnung.Gerundet();
        rechnung = {};
    };
    for (; !q.Eof(); q.Next()) {
        // A new number ends the invoice before it. This relies on the order by of the query: with
        // mixed lines an invoice would be rounded in several parts.
        if (VariantToInt(q.Field(0)) != rechNr) {
            close();
            rechNr = VariantToInt(q.Field(0));
            monat = VariantToDateTime(q.Field(1)).date().month() - 1;
        }
        // A line without a position gets the reference -1, so kind 0 counts as service there,
        // while kind 0 with a position whose reference is 7 is lodging. Kind 2 is lodging either
        // way.
        const bool positioned = !q.Field(7).isNull();
        const int art = positioned ? VariantToInt(q.Field(7)) : VariantToInt(q.Field(6));
        const int ref = positioned ? VariantToInt(q.Field(8)) : -1;
        if (StatIstLogis(art, ref) != logis)
            continue;
        // The line's own date picks the rate, while the invoice date has picked the month: a
        // December night invoiced in January counts in January at December's rate.
        const TDateTime datum = VariantToDateTime(q.Field(2));
        rechnung += TStatBetrag::Of(q.Field(5).toDouble(), VariantToInt(q.Field(4)) == 1,
                                    mwst.Satz(VariantToInt(q.Field(3)), datum));
    }
    // No further number follows the last invoice, so it is booked here.
    close();
    return UmsatzMonatSource(QStringLiteral("Umsatzübersicht (fakturiert/monatlich)"), a, monate);
}

QList<int> UmsatzGebuchtJahre(int aktuell)
{
    // The year is taken from the date in SQL, and the same expression serves to select, group and
    // sort, which gives each year once and in ascending order.
    const QString jahr
        = SqlDatePart(DDBasic->Connection(), TDatePart::Year, QStringLiteral("l.") + UmL::LK_VON);
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1 from %2 l where l.%3 is not null group by %1 having "
                            "sum(l.%4) <> 0 order by %1")
                 .arg(jahr, UmL::TABLE, UmL::LK_VON, UmL::LK_SUMME));
    q.Open();
    QList<int> jahre;
    for (; !q.Eof(); q.Next())
        jahre << VariantToInt(q.Field(0));
    return UmsatzMitAktuellem(jahre, aktuell);
}

QList<int> UmsatzFakturiertJahre(int aktuell)
{
    TQuery q(
        DDBasic->Connection(),
        QStringLiteral("select min(r.%1), max(r.%1) from %2 r").arg(UmRe::R_DATUM, UmRe::TABLE));
    q.Open();
    QList<int> jahre;
    // Without invoices min and max still return one row, with nulls, and the given year alone is
    // offered. Otherwise the years between are filled in: invoices from 2019 and 2022 also offer
    // 2020 and 2021.
    if (!q.Eof() && !q.Field(0).isNull())
        for (int j = VariantToDateTime(q.Field(0)).date().year();
             j <= VariantToDateTime(q.Field(1)).date().year(); ++j)
            jahre << j;
    return UmsatzMitAktuellem(jahre, aktuell);
}
