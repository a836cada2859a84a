/*
 * Turns the postings of a period into the record list of a booked-revenue report: one query reads
 * them, a map gathers them into rows, and the rows are sorted, rounded and written as records.
 * Amounts are added unrounded within a row, and the total is summed from the rounded rows, so the
 * printed rows add up to it. The total has to be complete before the first record is made, because
 * the shares divide by it.
 */
#include "statumsatzleistung.h"

#include "db/tables/BUCH.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/LEISTUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/mwst.h"

#include <QMap>

#include <algorithm>

namespace {

namespace UlL = tbl::LEISTKONTO;
namespace UlS = tbl::LEISTUNG;
namespace UlB = tbl::BUCH;
namespace UlK = tbl::KND;

struct UmsatzLeistungZeile
{
    QString Text;
    qint64 Menge = 0;
    TStatSumme Summe;
    TStatBetrag Gerundet; // the sum's three parts in cents
};

} // namespace

TReportSource UmsatzLeistungSource(const TUmsatzLeistungAuswahl &a)
{
    // The lodging list and the master list read the same postings; the service list negates the
    // lodging condition in the query below.
    const TStatUmsatzArt art
        = a.Liste == TUmsatzListe::Leistung ? TStatUmsatzArt::Service : TStatUmsatzArt::Logis;
    // Lodging is grouped by posting text whatever IndiText says; the flag matters for the service
    // list alone.
    const bool nachText = a.Liste != TUmsatzListe::Leistung || a.IndiText;
    QHash<QString, QVariant> bindings
        = {{QStringLiteral("VON"), QVariant::fromValue(a.Period.Start())},
           {QStringLiteral("NACH"), QVariant::fromValue(a.Period.End())}};
    // The loop reads these columns by position, from 0, the service number, to 7, the service
    // name. The left joins keep postings whose service, booking or customer no longer exists.
    const QString sql
        = QStringLiteral("select l.%1, l.%2, l.%3, l.%4, l.%5, l.%6, l.%7, s.%8 from %9 l ")
              .arg(UlL::LK_LSTNR, UlL::LK_TEXT, UlL::LK_MENGE, UlL::LK_VON, UlL::LK_STKZ,
                   UlL::LK_NETTO, UlL::LK_SUMME, UlS::LST_BEZ, UlL::TABLE)
        + QStringLiteral("left join %1 s on s.%2 = l.%3 left join %4 b on b.%5 = l.%6 left join "
                         "%7 k on k.%8 = b.%9 ")
              .arg(UlS::TABLE, UlS::LST_NR, UlL::LK_LSTNR, UlB::TABLE, UlB::BUCH_NR, UlL::LK_BUCHNR,
                   UlK::TABLE, UlK::KND_NR, UlB::BUCH_KNDNR)
        + QStringLiteral("where l.%1 <> 1 and l.%2 = 0 and l.%3 >= :VON and l.%3 < :NACH and ")
              .arg(UlL::LK_DATASTORNO, UlL::LK_HATUNTERPOS, UlL::LK_VON)
        + (art == TStatUmsatzArt::Service ? QStringLiteral("not ") : QString())
        + StatLogisBedingung(QStringLiteral("l"))
        + a.Herkunft.Where(QStringLiteral("b"), QStringLiteral("k"), bindings);
    // Read before the postings: PostgreSQL keeps one open result per connection.
    const TMwstSaetze mwst(DDBasic->Connection());
    TQuery q(DDBasic->Connection(), sql);
    q.SetParams(bindings);
    q.Open();
    // Texts that differ only in surrounding blanks print alike and are one row.
    QMap<QString, UmsatzLeistungZeile> zeilen;
    for (; !q.Eof(); q.Next()) {
        const QString text = nachText ? q.Field(1).toString().trimmed() : q.Field(7).toString();
        // Without texts the service number is the key, so two services of the same name stay two
        // rows.
        const QString key = nachText ? text : QString::number(VariantToInt(q.Field(0)));
        UmsatzLeistungZeile &z = zeilen[key];
        z.Text = text;
        z.Menge += VariantToInt(q.Field(2));
        const TDateTime von = VariantToDateTime(q.Field(3));
        z.Summe += TStatBetrag::Of(q.Field(6).toDouble(), VariantToInt(q.Field(5)) == 1,
                                   mwst.Satz(VariantToInt(q.Field(4)), von));
    }
    // The map hands out the rows by key, and the stable sort keeps that order among names that
    // differ at most in case.
    QList<UmsatzLeistungZeile> rows = zeilen.values();
    std::stable_sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) {
        return x.Text.compare(y.Text, Qt::CaseInsensitive) < 0;
    });
    TStatSumme summe;
    for (UmsatzLeistungZeile &z : rows) {
        // Rounded once per row: two gross postings of 10.00 at 7 percent give a net of 18.6916 and
        // so 18.69, where rounding each to 9.35 first would give 18.70.
        z.Gerundet = z.Summe.Gerundet();
        summe += z.Gerundet;
    }
    const TStatBetrag gesamt = summe.Value();
    // Counted before the blank row is added, so RecordCount is 0 for an empty period although one
    // record is handed out.
    const int anzahl = int(rows.size());
    if (rows.isEmpty())
        rows.append(UmsatzLeistungZeile());

    TStatRecords records;
    records.Field(QStringLiteral("Umsatz.LeistMenge"), TFieldClass::Integer);
    records.Field(QStringLiteral("Umsatz.LeistText"), TFieldClass::Text);
    for (const char *n : {"Netto", "MwSt", "Brutto", "NettoAnteil", "MwStAnteil", "BruttoAnteil"})
        records.Field(QStringLiteral("Umsatz.") + QLatin1String(n), TFieldClass::Float);
    // 25 of a total of 200 gives 12.5. The test for 0 also covers a VAT total of 0 beside a net
    // total that is not.
    auto anteil = [](double x, double total) { return total == 0 ? 0.0 : x * 100 / total; };
    for (const UmsatzLeistungZeile &z : rows) {
        QSqlRecord r = records.NewRow();
        // The order has to match the Field calls above, since the values are set by index.
        const QVariant values[] = {z.Menge,
                                   z.Text,
                                   z.Gerundet.Netto,
                                   z.Gerundet.MwSt,
                                   z.Gerundet.Brutto,
                                   anteil(z.Gerundet.Netto, gesamt.Netto),
                                   anteil(z.Gerundet.MwSt, gesamt.MwSt),
                                   anteil(z.Gerundet.Brutto, gesamt.Brutto)};
        for (int i = 0; i < 8; ++i)
            r.setValue(i, values[i]);
        records.Rows << r;
    }
    TReportSource src = records.Source(QStringLiteral("Leistung / Gebuchter Umsatz"));
    src.Params = {{QStringLiteral("RecordCount"), anzahl},
                  {QStringLiteral("Jahr"), a.Jahr.trimmed()},
                  {QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())}};
    StatUmsatzVariablen(src, art, a.Anzeige);
    return src;
}
