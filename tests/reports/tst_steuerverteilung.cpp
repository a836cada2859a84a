/*
 * Checks the list of invoices with their tax split: which invoices a period and a number range
 * select, in which order they come, how amounts per rate are gathered, and what the shipped layout
 * prints. The setup statements fill the database before each data row, and the split tests then
 * update invoices for their own case. ListTest::Records reads the values a source delivers,
 * ListTest::ShippedTexts the texts printed with the layout. Both need the data module and the
 * print module that init() creates.
 */
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "listtest.h"
#include "reports/steuerverteilung.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// The number also goes into the name, so invoice 130 belongs to "Gast 130", the text the layout
// test looks for. A saldo of 0 marks a paid invoice. No rate columns are filled here; the split
// tests set them by update.
QString TaxInvoice(int nr, const char *datum, double saldo)
{
    return QStringLiteral("insert into RECHNUNG (R_NR, R_DATUM, R_NAME1, R_SUMME_NETTO, R_SALDO) "
                          "values (%1, '%2', 'Gast %1', 100, %3)")
        .arg(nr)
        .arg(QLatin1String(datum))
        .arg(saldo);
}

// 130 on 1 December, 101 at 18:00 on the 3rd (paid), 120 on the 2nd, 102 on the 4th.
const QStringList kTaxSetup = {
    TaxInvoice(130, "2026-12-01 09:00:00.000", 10),
    TaxInvoice(101, "2026-12-03 18:00:00.000", 0),
    TaxInvoice(120, "2026-12-02 00:00:00.000", 5),
    TaxInvoice(102, "2026-12-04 00:00:00.000", 5),
};

} // namespace

// The rows of splitOfOneInvoice set different columns of the same invoice 130, so each of them
// needs the data as kTaxSetup leaves it. That is why the module is built per row and not once for
// the class.
class TestSteuerverteilung : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, not just once per test function.
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kTaxSetup);
        CreateDMDruck();
    }
    // Takes down in the reverse order of init(): the print module goes while the data module still
    // exists.
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void invoicesOfThePeriod_data()
    {
        // 0 and 0 leave the number range open, as the first two rows show.
        QTest::addColumn<int>("nrVon");
        QTest::addColumn<int>("nrBis");
        QTest::addColumn<bool>("nachDatum");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("by number, 18:00 on the last day inside")
            << 0 << 0 << false << QStringList({"101", "120", "130"});
        // The dates run against the numbers (130 on the 1st, 120 on the 2nd, 101 on the 3rd), so
        // this list is the exact reverse of the one by number and the two orders can't be mistaken
        // for each other.
        QTest::newRow("by date") << 0 << 0 << true << QStringList({"130", "120", "101"});
        // Both ends of the range belong to it. 102 lies between the numbers too, but its date, the
        // 4th, keeps it out: the period applies along with the range.
        QTest::newRow("numbers 101 to 120") << 101 << 120 << false << QStringList({"101", "120"});
        QTest::newRow("no invoice: no record") << 500 << 600 << false << QStringList();
    }
    void invoicesOfThePeriod()
    {
        QFETCH(int, nrVon);
        QFETCH(int, nrBis);
        QFETCH(bool, nachDatum);
        QFETCH(QStringList, records);
        TSteuerverteilungAuswahl a;
        // The end is given as midnight of the 3rd but stands for the whole day, which is why 101
        // at 18:00 is expected in the list.
        a.Period
            = {TDateTime::fromDate(QDate(2026, 12, 1)), TDateTime::fromDate(QDate(2026, 12, 3))};
        a.NrVon = nrVon;
        a.NrBis = nrBis;
        a.NachDatum = nachDatum;
        QCOMPARE(ListTest::Records(SteuerverteilungSource(a), {"RECH.R_NR"}, m_dm->Env.Home()),
                 records);
    }

    void theLayoutShowsOpenInvoicesOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("openOnly");
        // Tells whether "Gast 101" is expected: 101 has a saldo of 0, while 130 has 10 open and
        // must be printed in both rows.
        QTest::addColumn<bool>("paidShown");
        QTest::newRow("every invoice") << false << true;
        QTest::newRow("open only") << true << false;
    }
    void theLayoutShowsOpenInvoicesOnlyWhenAsked()
    {
        QFETCH(bool, openOnly);
        QFETCH(bool, paidShown);
        TSteuerverteilungAuswahl a;
        a.Period
            = {TDateTime::fromDate(QDate(2026, 12, 1)), TDateTime::fromDate(QDate(2026, 12, 3))};
        a.OpenOnly = openOnly;
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(
            SteuerverteilungSource(a), QStringLiteral("Steuerverteilungsliste.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // contains() on a string list compares whole entries, so the name has to be printed as a
        // text of its own.
        QVERIFY(printed.contains(QStringLiteral("Gast 130")));
        QCOMPARE(printed.contains(QStringLiteral("Gast 101")), paidShown);
    }

    // Each invoice shows a line per rate, net, VAT and gross, and the total the same split:
    // an invoice of 7 % and 19 % lines, one of 19 % only. With "nur offene Rechnungen" the
    // total adds up what the list shows.
    void splitPerRate_data()
    {
        QTest::addColumn<bool>("openOnly");
        QTest::addColumn<QString>("summe");
        // The total as rates|net|VAT|gross, with a line break between the rates. For 19 % the net
        // is 100 of invoice 130 plus 50 of 101, so 150, and the VAT 19 + 9.50 = 28.50. Open only
        // drops the paid 101 and leaves 100 and 19.
        QTest::newRow("every invoice") << false << "7 %\n19 %|100,00\n150,00|7,00\n28,50|107,00\n178,50";
        QTest::newRow("open only") << true << "7 %\n19 %|100,00\n100,00|7,00\n19,00|107,00\n119,00";
    }
    void splitPerRate()
    {
        QFETCH(bool, openOnly);
        QFETCH(QString, summe);
        // 19 % stands in the columns ending in 1 and 7 % in those ending in 2, yet 7 % is expected
        // first: the rate decides the order, not the column.
        DDBasic
            ->NewCommand(QStringLiteral(
                "update RECHNUNG set R_NSUMME1 = 100, R_STSATZ1 = 19, R_STSUMME1 = 19, "
                "R_NSUMME2 = 100, R_STSATZ2 = 7, R_STSUMME2 = 7, R_SUMME_NETTO = 200, "
                "R_SUMME_MWST = 26, R_SUMME_BRUTTO = 226 where R_NR = 130"))
            ->ExecSQL();
        // A rate of 7 is set without any amounts for it. The expected record of 101 shows 19 %
        // alone, so a rate without amounts gets no line.
        DDBasic
            ->NewCommand(QStringLiteral(
                "update RECHNUNG set R_NSUMME1 = 50, R_STSATZ1 = 19, R_STSUMME1 = 9.5, "
                "R_STSATZ2 = 7, R_SUMME_NETTO = 50, R_SUMME_MWST = 9.5, R_SUMME_BRUTTO = 59.5 "
                "where R_NR = 101"))
            ->ExecSQL();
        TSteuerverteilungAuswahl a;
        a.Period
            = {TDateTime::fromDate(QDate(2026, 12, 1)), TDateTime::fromDate(QDate(2026, 12, 3))};
        a.OpenOnly = openOnly;
        QStringList records = ListTest::Records(
            SteuerverteilungSource(a),
            {"RECH.R_NR", "RECH.SteuerSatz", "RECH.SteuerNetto", "RECH.SteuerMwSt",
             "RECH.SteuerBrutto"},
            m_dm->Env.Home());
        // The same three records are expected in both data rows, the paid 101 included: OpenOnly
        // does not thin out the records of the source. Leaving out 101 shows only in what the
        // layout prints, so its total has to follow the same choice. 120 has no rates and keeps
        // its record with empty split fields.
        QCOMPARE(records, QStringList({"101|19 %|50,00|9,50|59,50", "120||||",
                                       "130|7 %\n19 %|100,00\n100,00|7,00\n19,00|107,00\n119,00"}));
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(
            SteuerverteilungSource(a), QStringLiteral("Steuerverteilungsliste.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(printed.contains(QStringLiteral("7 %\n19 %")), qPrintable(printed.join(u'|')));
        QVERIFY(printed.contains(QStringLiteral("107,00\n119,00")));
        // The total: its rate column and under each sum the same split.
        const QString all = printed.join(u'|');
        const QStringList teile = summe.split(u'|');
        // The leading line break tells the total's rate column from an invoice's, which is printed
        // without one.
        QVERIFY2(printed.contains(u'\n' + teile[0]), qPrintable(all));
        // The sum itself stands above the split, so only the end of the text is compared. The line
        // break in front matters: with open only, the total's split equals that of invoice 130,
        // whose own cell would match without it. The bar or the end behind keeps a longer text
        // from matching.
        for (const QString &t : teile.mid(1))
            QVERIFY2(all.contains(u'\n' + t + u'|') || all.endsWith(u'\n' + t),
                     qPrintable(t + QStringLiteral(" not in ") + all));
    }

    // An invoice's codes by rate: two codes of one rate add up, a code with VAT alone counts,
    // an amount below half a cent is nothing; the rates ascend whatever their codes.
    void splitOfOneInvoice_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("record");
        // 100 + 50 gives 150 net and 7 + 3.50 gives 10.50 VAT. No gross per code is stored, so the
        // 160.50 has to come from net plus VAT.
        QTest::newRow("two codes of one rate add up")
            << "R_NSUMME0 = 100, R_STSATZ0 = 7, R_STSUMME0 = 7, R_NSUMME3 = 50, R_STSATZ3 = 7, "
               "R_STSUMME3 = 3.5"
            << "130|7 %|150,00|10,50|160,50";
        // 5.5 % has the higher code, 4, but the lower rate, and so stands above 19 %. Its missing
        // net reads 0,00 and its gross is the VAT, 0,55.
        QTest::newRow("VAT alone counts, rates ascend")
            << "R_NSUMME1 = 100, R_STSATZ1 = 19, R_STSUMME1 = 19, R_STSATZ4 = 5.5, "
               "R_STSUMME4 = 0.55"
            << "130|5,5 %\n19 %|0,00\n100,00|0,55\n19,00|0,55\n119,00";
        // Covers both signs: 0.004 and -0.004 each round to 0.00, so the 7 % line disappears
        // although its rate is set.
        QTest::newRow("below half a cent is nothing")
            << "R_NSUMME2 = 0.004, R_STSATZ2 = 7, R_STSUMME2 = -0.004" << "130||||";
    }
    void splitOfOneInvoice()
    {
        QFETCH(QString, codes);
        QFETCH(QString, record);
        DDBasic
            ->NewCommand(QStringLiteral("update RECHNUNG set %1 where R_NR = 130").arg(codes))
            ->ExecSQL();
        TSteuerverteilungAuswahl a;
        // Only 130 is dated on this day, so the list must consist of its one record.
        a.Period = TListPeriod::Day(TDateTime::fromDate(QDate(2026, 12, 1)));
        const QStringList records = ListTest::Records(
            SteuerverteilungSource(a),
            {"RECH.R_NR", "RECH.SteuerSatz", "RECH.SteuerNetto", "RECH.SteuerMwSt",
             "RECH.SteuerBrutto"},
            m_dm->Env.Home());
        QCOMPARE(records, QStringList({record}));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included below it.
QTEST_MAIN(TestSteuerverteilung)
#include "tst_steuerverteilung.moc"
