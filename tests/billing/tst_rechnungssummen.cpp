/*
 * Checks the arithmetic of invoices without a database: rounding, sums per line and per tax code,
 * the next invoice number, the filter of the pick list and the number ranges. Invoices and tax
 * rates are built in memory by Line and Steuer and handed to the functions under test. Most checks
 * are tables of input and expected values, in which a _data function fills the rows for the test
 * of the same name. Line sums are compared unrounded within a small tolerance, while sums per tax
 * code are compared as rounded to the cent.
 */
#include "billing/rechfilter.h"
#include "billing/rechnummer.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"

#include <QTest>

namespace {

// Code 1 at 19 %, code 2 at 7 %, taken "im Hundert" as German VAT is.
TMwst Steuer()
{
    // Both rates begin in 2000, well before the reference date of 1 June 2026, so they are in
    // force for the tests.
    const TDateTime from = TDateTime::fromDate(QDate(2000, 1, 1));
    return TMwst({{1, from, 19, true, QStringLiteral("19 %"), QString()},
                  {2, from, 7, true, QStringLiteral("7 %"), QString()}},
                 TDateTime::fromDate(QDate(2026, 6, 1)));
}

// The sum is gross unless netto is set. Lines allow a discount by default, so the rows that expect
// none have to say so.
TRechnungsPos Line(double summe, int stkz, bool netto, bool rabattierbar = true)
{
    TRechnungsPos p;
    p.SUMME = summe;
    p.STKZ = stkz;
    p.NETTO = netto;
    p.Rabattierbar = rabattierbar;
    return p;
}

// The expected values are written with four decimals, so the tolerance must cover what was cut
// off: a tax of 14.369748 has to match 14.3697.
bool Near(double a, double b)
{
    return std::abs(a - b) < 1e-4;
}

} // namespace

class TestRechnungsSummen : public QObject
{
    Q_OBJECT

private slots:
    // Invoice amounts round to hundredths with halves away from zero, as the doubles hold them.
    void Rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // 0.125 can be held exactly in binary, so this is a true half and shows the direction of
        // rounding; the row below shows it for a negative value.
        QTest::newRow("half up") << 0.125 << 0.13;
        QTest::newRow("negative half away from zero") << -0.125 << -0.13;
        // The nearest double is slightly less than 1.005, so there is no half to round up. The
        // rounding works on the stored value and adds no correction.
        QTest::newRow("1.005 lies below its decimal") << 1.005 << 1.00;
        QTest::newRow("2.675 lies below its decimal") << 2.675 << 2.67;
        QTest::newRow("whole") << 3.0 << 3.0;
        // The unrounded tax is about 3.1949.
        QTest::newRow("tax of 20.01 at 19 %") << 20.01 / 119 * 19 << 3.19;
    }
    void Rounding()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(RoundMoneyAwayFromZero(value), rounded);
    }

    void LineSums_data()
    {
        QTest::addColumn<double>("summe");
        QTest::addColumn<bool>("netto");
        QTest::addColumn<bool>("rabattierbar");
        QTest::addColumn<double>("rabatt");
        QTest::addColumn<double>("nettoOR");
        QTest::addColumn<double>("sumRabatt");
        QTest::addColumn<double>("sumNetto");
        QTest::addColumn<double>("sumMwst");
        QTest::addColumn<double>("sumBrutto");
        // Net before discount is 100 / 1.19 = 84.0336. The discount takes 10 off the gross, and
        // the remaining 90 splits into 75.6302 net and 14.3697 tax.
        QTest::newRow("gross line, 10 % discount")
            << 100.0 << false << true << 10.0 << 84.0336 << 10.0 << 75.6302 << 14.3697 << 90.0;
        // The net 100 becomes 119 gross first, and 10 % of that is 11.90. This leaves 107.10
        // gross, made up of 90 net and 17.10 tax.
        QTest::newRow("net line, 10 % discount on the gross")
            << 100.0 << true << true << 10.0 << 100.0 << 11.90 << 90.0 << 17.10 << 107.10;
        QTest::newRow("not discountable")
            << 100.0 << false << false << 10.0 << 84.0336 << 0.0 << 84.0336 << 15.9664 << 100.0;
        QTest::newRow("discount of 0")
            << 100.0 << false << true << 0.0 << 84.0336 << 0.0 << 84.0336 << 15.9664 << 100.0;
        // A negative percentage must not raise the price: with -5 the line stays at 100 net and
        // 119 gross.
        QTest::newRow("negative discount counts as none")
            << 100.0 << true << true << -5.0 << 100.0 << 0.0 << 100.0 << 19.0 << 119.0;
    }
    void LineSums()
    {
        QFETCH(double, summe);
        QFETCH(bool, netto);
        QFETCH(bool, rabattierbar);
        QFETCH(double, rabatt);
        QFETCH(double, nettoOR);
        QFETCH(double, sumRabatt);
        QFETCH(double, sumNetto);
        QFETCH(double, sumMwst);
        QFETCH(double, sumBrutto);
        const TRechPosSums s = Line(summe, 1, netto, rabattierbar).GetRechPosSums(rabatt, Steuer());
        // Shows the computed sum with six decimals when a check fails, since QVERIFY2 on its own
        // would report only that Near was false.
        const auto text = [](double v) { return QString::number(v, 'f', 6).toLatin1(); };
        QVERIFY2(Near(s.SumNettoOR, nettoOR), text(s.SumNettoOR).constData());
        QVERIFY2(Near(s.SumRabatt, sumRabatt), text(s.SumRabatt).constData());
        QVERIFY2(Near(s.SumNetto, sumNetto), text(s.SumNetto).constData());
        QVERIFY2(Near(s.SumMwst, sumMwst), text(s.SumMwst).constData());
        QVERIFY2(Near(s.SumBrutto, sumBrutto), text(s.SumBrutto).constData());
    }

    // The tax of a code comes from its gross sum: 10.00 and 10.01 gross at 19 % is 3.19, not
    // 1.60 + 1.60.
    void TaxPerCodeFromTheGrossSum()
    {
        TRechnung r;
        // Two gross lines share code 1 and one net line has code 2, so the test covers both ways
        // of reaching a gross sum: 20.01 as entered, and 50.00 net plus 3.50 tax.
        r.Data.RechDet.Liste.Items = {Line(10.00, 1, false), Line(10.01, 1, false),
                                      Line(50.00, 2, true)};
        const TMwst steuer = Steuer();
        QCOMPARE(RechSummen::SteuerSumme(r.Data, 1, steuer), 3.19);
        QCOMPARE(RechSummen::SteuerSumme(r.Data, 2, steuer), 3.50);
        QCOMPARE(RechSummen::SteuerSumme(r.Data, 0, steuer), 0.0);
        TZahlungsPos paid;
        paid.Betrag = 30;
        r.Data.Zahlungen.Liste = {paid};
        const TRechSums s = RechSummen::Summen(r.Data, steuer);
        // 20.01 + 53.50 = 73.51 gross and 3.19 + 3.50 = 6.69 tax; after the payment of 30 the
        // balance is 43.51.
        QCOMPARE(RoundMoneyAwayFromZero(s.SumBrutto), 73.51);
        QCOMPARE(RoundMoneyAwayFromZero(s.SumMwst), 6.69);
        // Net is gross less the per-code tax, which may differ by a cent from the lines' net.
        QCOMPARE(RoundMoneyAwayFromZero(s.SumNetto), 66.82);
        QCOMPARE(s.SumZahl, 30.0);
        QCOMPARE(RoundMoneyAwayFromZero(s.Saldo), 43.51);
        QVERIFY(RechSummen::Anwenden(r.Data, steuer));
        // The sums in the invoice are arrays indexed by the tax code itself, so index 2 holds
        // rate, net and tax of code 2.
        QCOMPARE(r.Data.StSumme[1], 3.19);
        QCOMPARE(r.Data.StSatz[2], 7.0);
        QCOMPARE(r.Data.NettoSumme[2], 50.0);
        QCOMPARE(r.Data.Saldo, 43.51);
        // A final invoice keeps its sums.
        r.Data.Fest = true;
        // With the lines gone a new calculation would give a balance of -30, the payment alone.
        // The unchanged 43.51 shows that nothing was recomputed, and the result false reports it.
        r.Data.RechDet.Liste.Items.clear();
        QVERIFY(!RechSummen::Anwenden(r.Data, steuer));
        QCOMPARE(r.Data.Saldo, 43.51);
    }

    void InvoiceWithoutLines()
    {
        TRechnung r;
        TZahlungsPos paid;
        paid.Betrag = 20;
        r.Data.Zahlungen.Liste = {paid};
        const TMwst steuer = Steuer();
        const TRechSums s = RechSummen::Summen(r.Data, steuer);
        QCOMPARE(s.SumBrutto, 0.0);
        QCOMPARE(s.SumMwst, 0.0);
        // What was paid without anything being charged shows as a negative balance.
        QCOMPARE(s.Saldo, -20.0);
        // Goes through the codes 0 to 9, including those for which Steuer has no rate; they have
        // to give 0 as well.
        for (int kz = 0; kz < 10; ++kz)
            QCOMPARE(RechSummen::NettoSumme(r.Data, kz, steuer), 0.0);
    }

    // The next number by format, on a given day after the largest stored number.
    void NextNumber_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("stellen");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QDate>("heute");
        QTest::addColumn<qint64>("next"); // 0: no number left
        const QDate june(2026, 6, 15);
        // Format 1 simply counts on. The start value matters only while it lies above the last
        // number: 1000 after nothing gives 1000, but 50 after 77 gives 78, and without either the
        // count begins at 1.
        QTest::newRow("running, first with start 1000") << 1 << 4 << qint64(1000) << qint64(0) << june << qint64(1000);
        QTest::newRow("running, first with start 0") << 1 << 4 << qint64(0) << qint64(0) << june << qint64(1);
        QTest::newRow("running, start below the last") << 1 << 4 << qint64(50) << qint64(77) << june << qint64(78);
        // Format 2 puts the year before a running part of the given number of digits: 2026 and
        // 0017 lead to 2026 and 0018. A new year starts again at 0001.
        QTest::newRow("year, running part 17 -> 18")
            << 2 << 4 << qint64(0) << qint64(20260017) << june << qint64(20260018);
        QTest::newRow("year, December to January")
            << 2 << 4 << qint64(0) << qint64(20260017) << QDate(2027, 1, 2) << qint64(20270001);
        // A further number would need a fifth digit and spill into the year part, so the result is
        // 0.
        QTest::newRow("year, 9999 used up")
            << 2 << 4 << qint64(0) << qint64(20269999) << june << qint64(0);
        // Format 3 puts year and month in front and restarts the running part with each month:
        // 202603 with 0017 is followed in April by 202604 with 0001.
        QTest::newRow("month, March to April")
            << 3 << 4 << qint64(0) << qint64(2026030017) << QDate(2026, 4, 1) << qint64(2026040001);
        QTest::newRow("month, same month")
            << 3 << 4 << qint64(0) << qint64(2026040017) << QDate(2026, 4, 9) << qint64(2026040018);
        QTest::newRow("month, 9999 used up")
            << 3 << 4 << qint64(0) << qint64(2026049999) << QDate(2026, 4, 9) << qint64(0);
        // Format 4 looks like format 3, but its running part goes on when the month changes, so
        // 0017 in March is followed by 0018 in April. It restarts only with a new year.
        QTest::newRow("month running through the year, March to April")
            << 4 << 4 << qint64(0) << qint64(2026030017) << QDate(2026, 4, 1) << qint64(2026040018);
        QTest::newRow("month running through the year, December to January")
            << 4 << 4 << qint64(0) << qint64(2026120017) << QDate(2027, 1, 3) << qint64(2027010001);
        // The last number is just year and month with no running part behind it, so the count
        // begins at 0001.
        QTest::newRow("month running through the year, six-digit last number")
            << 4 << 4 << qint64(0) << qint64(202604) << QDate(2026, 4, 3) << qint64(2026040001);
        QTest::newRow("month running through the year, running part too long")
            << 4 << 4 << qint64(0) << qint64(2026049999) << QDate(2026, 4, 3) << qint64(0);
        // With three digits the first number of the year is 2026 followed by 001.
        QTest::newRow("no invoice, year") << 2 << 3 << qint64(0) << qint64(0) << june << qint64(2026001);
    }
    void NextNumber()
    {
        QFETCH(int, format);
        QFETCH(int, stellen);
        QFETCH(qint64, start);
        QFETCH(qint64, last);
        QFETCH(QDate, heute);
        QFETCH(qint64, next);
        const TNextRechNr n = CalcNextRechNr({format, stellen, start}, last, heute);
        // Ok and the number 0 have to agree: a used-up range is reported as not ok and carries no
        // number.
        QCOMPARE(n.Ok(), next != 0);
        QCOMPARE(n.Nr, next);
    }

    // The pick list's filter: a number range counts only with an end, the whole last day
    // counts, and an open invoice owes at least a cent either way.
    void FilterAndOpenBalance()
    {
        const QDate today(2026, 6, 15);
        // The default filter runs from 1 January of the given day's year to the end of that day,
        // so 23:59 on 15 June passes and the following midnight does not.
        TRechFilterWerte f = TRechFilterWerte::Vorgabe(today);
        QCOMPARE(f.DatumVon, TDateTime::fromDate(QDate(2026, 1, 1)));
        QVERIFY(f.Passt(5, TDateTime::fromDate(today, QTime(23, 59))));
        QVERIFY(!f.Passt(5, TDateTime::fromDate(QDate(2026, 6, 16))));
        QVERIFY(!f.Passt(5, TDateTime::fromDate(QDate(2025, 12, 31), QTime(12, 0))));
        f.NrVon = 10;
        f.NrBis = 20;
        QVERIFY(!f.Passt(5, TDateTime::fromDate(today)));
        QVERIFY(f.Passt(20, TDateTime::fromDate(today)));
        // Without an end date the date range no longer counts, its start included: a date in 2020
        // passes although DatumVon is still 1 January 2026. Number 15 is chosen to satisfy the
        // number range, which stays active.
        f.DatumBis = TDateTime();
        QVERIFY(f.Passt(15, TDateTime::fromDate(QDate(2020, 1, 1))));
        // Switches off both ranges at once, so number 5 passes although it lies outside 10 to 20.
        f.Filter = false;
        QVERIFY(f.Passt(5, TDateTime::fromDate(QDate(2020, 1, 1))));
        QVERIFY(!IsOffen(0.004));
        QVERIFY(IsOffen(-0.01));
        // As doubles this difference is slightly less than 0.01, so a bare comparison with one
        // cent would call the invoice settled.
        QVERIFY(IsOffen(2.01 - 2.00));
        QVERIFY(!IsOffen(0));
        QCOMPARE(RechIndexListe().size(), 10);
        // Checks the position as well as the name, because the entries are reached by index.
        QCOMPARE(RechIndexListe()[1].Name, QStringLiteral("Buch-Nr."));
    }

    void RangesMustRiseWithoutTouching_data()
    {
        QTest::addColumn<QList<qint64>>("bounds"); // von1, bis1, von2, bis2, von3, bis3
        QTest::addColumn<bool>("ok");
        QTest::newRow("as shipped") << QList<qint64> {100000, 199999, 200000, 299999, 300000, 399999} << true;
        // Both ends belong to a range, so 100 would fall into the first and the second one.
        QTest::newRow("touching") << QList<qint64> {1, 100, 100, 200, 300, 400} << false;
        QTest::newRow("overlapping") << QList<qint64> {1, 150, 100, 200, 300, 400} << false;
        QTest::newRow("first starts at 0") << QList<qint64> {0, 100, 200, 300, 400, 500} << false;
        // Only the second range is wrong in itself; it would run from 300 down to 200.
        QTest::newRow("end before start") << QList<qint64> {1, 100, 300, 200, 400, 500} << false;
        // The last bound is 2^31, one more than a signed 32-bit integer can hold, which is why the
        // bounds are passed as qint64.
        QTest::newRow("beyond the column") << QList<qint64> {1, 100, 200, 300, 400, 2147483648} << false;
    }
    void RangesMustRiseWithoutTouching()
    {
        QFETCH(QList<qint64>, bounds);
        QFETCH(bool, ok);
        QList<TNumKreis> k;
        // Range i takes the bounds at 2i and 2i + 1, so the third one uses the entries 4 and 5 of
        // the six.
        for (int i = 0; i < 3; ++i)
            k << TNumKreis {i + 1, QStringLiteral("K"), bounds[2 * i], bounds[2 * i + 1]};
        // CheckNumKreise answers with a message, and an empty one means the ranges are accepted.
        QCOMPARE(CheckNumKreise(k).isEmpty(), ok);
    }
};

// No page is laid out here, so an application object without GUI is enough.
QTEST_GUILESS_MAIN(TestRechnungsSummen)
#include "tst_rechnungssummen.moc"
