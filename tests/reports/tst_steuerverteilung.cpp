#include "common/testdb.h"
#include "listtest.h"
#include "reports/steuerverteilung.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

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

class TestSteuerverteilung : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kTaxSetup);
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void invoicesOfThePeriod_data()
    {
        QTest::addColumn<int>("nrVon");
        QTest::addColumn<int>("nrBis");
        QTest::addColumn<bool>("nachDatum");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("by number, 18:00 on the last day inside")
            << 0 << 0 << false << QStringList({"101", "120", "130"});
        QTest::newRow("by date") << 0 << 0 << true << QStringList({"130", "120", "101"});
        QTest::newRow("numbers 101 to 120") << 101 << 120 << false << QStringList({"101", "120"});
        QTest::newRow("no invoice: one empty record") << 500 << 600 << false << QStringList({"0"});
    }
    void invoicesOfThePeriod()
    {
        QFETCH(int, nrVon);
        QFETCH(int, nrBis);
        QFETCH(bool, nachDatum);
        QFETCH(QStringList, records);
        TSteuerverteilungAuswahl a;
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
        QVERIFY(printed.contains(QStringLiteral("Gast 130")));
        QCOMPARE(printed.contains(QStringLiteral("Gast 101")), paidShown);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestSteuerverteilung)
#include "tst_steuerverteilung.moc"
