/*
 * Checks the payment list, whose records come in three kinds told apart by Satzart: 1 for the
 * payments, then 2 for the sums per payment method, then 3 for the sums per method and tax rates.
 * The tests read this one sequence through ListTest::Records and pick out the kinds they need. The
 * first test compares order and selection of the payments, the next the sums and the record count.
 * The others cover a period without payments and the printed layout.
 */
#include "common/testdb.h"
#include "listtest.h"
#include "reports/zahlungsliste.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// rnr and buchnr are -1 for a payment without invoice or booking. betrag carries its sign: the
// outgoing payment is passed as -15, the refund as -40 under the same typ 0 as a receipt.
QString ZlPayment(int typ, const char *zeit, int zahlart, int kasse, int rnr, int buchnr,
                  double betrag, const char *zweck)
{
    // Counts on through the whole run and wraps after 99, so any 100 payments in a row have
    // different ids. One setup makes nine.
    static int guid = 0;
    return QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, "
                          "Z_RNR, Z_BUCHNR, Z_BETRAG, Z_ZWECK) values "
                          "('{00000000-0000-0000-0000-0000000000%1}', %2, '%3', %4, %5, %6, %7, "
                          "%8, '%9')")
        .arg(++guid % 100, 2, 10, QLatin1Char('0'))
        .arg(typ)
        .arg(QLatin1String(zeit))
        .arg(zahlart)
        .arg(kasse)
        .arg(rnr)
        .arg(buchnr)
        .arg(betrag)
        .arg(QLatin1String(zweck));
}

// Invoice 100 (net 100 at 7 %, tax 7) paid by two cash receipts; invoice 200 (net 80 at 25 %,
// tax 20) paid 30 in cash and 70 by card; a receipt without invoice at desk 2; an outgoing
// payment at 18:00 on the 3rd; a receipt at midnight of the 4th; on the 5th invoice 300 (net 10
// at 19 %, tax 1.90) paid 40 in cash and refunded 40 in cash. Booking 10 is Zander's, booking
// 11 Adler's.
QStringList ZlSetup()
{
    // Bookings and customers cross: invoice 100 belongs to booking 10 and Zander (502), invoice
    // 200 to booking 11 and Adler (501). Sorting by customer therefore gives another order than
    // sorting by invoice. The receipts of 100 add up to its gross, 50 + 57 = 107, and those of 200
    // to 30 + 70 = 100.
    return {
        "insert into KASSE (KS_NR, KS_BEZ) values (2, 'Bar')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (501, 0, 'Adler')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (502, 0, 'Zander')",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (10, 502)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (11, 501)",
        "insert into RECHNUNG (R_NR, R_DATUM, R_BUCHNR, R_NSUMME0, R_STSATZ0, R_STSUMME0) values "
        "(100, '2026-12-01 08:00:00.000', 10, 100, 7, 7)",
        "insert into RECHNUNG (R_NR, R_DATUM, R_BUCHNR, R_NSUMME0, R_STSATZ0, R_STSUMME0) values "
        "(200, '2026-12-03 08:00:00.000', 11, 80, 25, 20)",
        "insert into RECHNUNG (R_NR, R_DATUM, R_BUCHNR, R_NSUMME0, R_STSATZ0, R_STSUMME0) values "
        "(300, '2026-12-05 08:00:00.000', 11, 10, 19, 1.9)",
        ZlPayment(0, "2026-12-01 09:00:00.000", 1, 1, 100, 10, 50, "R100 a"),
        ZlPayment(0, "2026-12-02 08:00:00.000", 1, 1, 100, 10, 57, "R100 b"),
        ZlPayment(0, "2026-12-02 14:00:00.000", 1, 2, -1, -1, 20, "ohne Rechnung"),
        ZlPayment(0, "2026-12-03 10:00:00.000", 1, 1, 200, 11, 30, "R200 bar"),
        ZlPayment(0, "2026-12-03 11:00:00.000", 2, 1, 200, 11, 70, "R200 Karte"),
        ZlPayment(1, "2026-12-03 18:00:00.000", 1, 1, -1, -1, -15, "Ausgabe"),
        ZlPayment(0, "2026-12-04 00:00:00.000", 1, 1, -1, -1, 999, "morgen"),
        ZlPayment(0, "2026-12-05 09:00:00.000", 1, 1, 300, 11, 40, "R300"),
        ZlPayment(0, "2026-12-05 10:00:00.000", 1, 1, 300, 11, -40, "R300 erstattet"),
    };
}

TDateTime ZlDay(int day)
{
    return TDateTime::fromDate(QDate(2026, 12, day));
}

} // namespace

// The tests change no data. A payment altered in ZlSetup() can move the order, the sums and the
// record counts at once, so these have to be adjusted together.
class TestZahlungsliste : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), ZlSetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    // The payments' purposes in the order listed.
    void paymentsOfThePeriodInTheirOrder_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        // 0 stands for all desks.
        QTest::addColumn<int>("kasse");
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("desc");
        QTest::addColumn<QStringList>("zwecke");
        using S = TZahlungSortierung;
        // Within a day the invoice number comes before the time: on the 2nd the receipt without
        // invoice (-1) at 14:00 precedes "R100 b" at 08:00, and on the 3rd the payment of 18:00
        // precedes those of invoice 200.
        QTest::newRow("by day, invoice, time; 18:00 on the last day inside, midnight after not")
            << 1 << 3 << 0 << int(S::Datum) << false
            << QStringList({"R100 a", "ohne Rechnung", "R100 b", "Ausgabe", "R200 bar", "R200 Karte"});
        QTest::newRow("one day") << 3 << 3 << 0 << int(S::Datum) << false
                                 << QStringList({"Ausgabe", "R200 bar", "R200 Karte"});
        // Only the days turn round. A plain reversal of the whole list would put "R200 Karte"
        // first.
        QTest::newRow("days descending, invoice and time ascending within a day")
            << 1 << 3 << 0 << int(S::Datum) << true
            << QStringList({"Ausgabe", "R200 bar", "R200 Karte", "ohne Rechnung", "R100 b", "R100 a"});
        // The signed amount counts: -15, 20, 30, 50, 57, 70.
        QTest::newRow("by amount") << 1 << 3 << 0 << int(S::Betrag) << false
            << QStringList({"Ausgabe", "ohne Rechnung", "R200 bar", "R100 a", "R100 b", "R200 Karte"});
        QTest::newRow("by customer: none first, then Adler, then Zander")
            << 1 << 3 << 0 << int(S::KundeGast) << false
            << QStringList({"ohne Rechnung", "Ausgabe", "R200 bar", "R200 Karte", "R100 a", "R100 b"});
        // The customers turn round, but the payments of one customer stay in ascending time: "R100
        // a" of the 1st is still before "R100 b" of the 2nd.
        QTest::newRow("by customer descending: Zander first, none last")
            << 1 << 3 << 0 << int(S::KundeGast) << true
            << QStringList({"R100 a", "R100 b", "R200 bar", "R200 Karte", "ohne Rechnung", "Ausgabe"});
        QTest::newRow("by customer number") << 1 << 3 << 0 << int(S::Kundennummer) << false
            << QStringList({"ohne Rechnung", "Ausgabe", "R200 bar", "R200 Karte", "R100 a", "R100 b"});
        // The payments without invoice share the number -1 and so come last, ordered by time among
        // themselves.
        QTest::newRow("by invoice number descending") << 1 << 3 << 0 << int(S::Rechnungsnummer) << true
            << QStringList({"R200 bar", "R200 Karte", "R100 a", "R100 b", "ohne Rechnung", "Ausgabe"});
        QTest::newRow("desk 2 only") << 1 << 3 << 2 << int(S::Datum) << false
                                     << QStringList({"ohne Rechnung"});
    }
    void paymentsOfThePeriodInTheirOrder()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, kasse);
        QFETCH(int, sort);
        QFETCH(bool, desc);
        QFETCH(QStringList, zwecke);
        TZahlungslisteAuswahl a;
        a.Period = {ZlDay(von), ZlDay(bis)};
        a.Kasse = kasse;
        // The sorting passes through the data table as an int and becomes the enum again here.
        a.Sortierung = TZahlungSortierung(sort);
        a.Absteigend = desc;
        QStringList listed;
        // The sums follow the payments in the same sequence, so records of the other kinds are
        // skipped. mid(2) cuts off the "1|" and leaves the purpose.
        for (const QString &r : ListTest::Records(ZahlungslisteSource(a), {"Satzart", "ZAHLUNG.Z_ZWECK"},
                                                  m_dm->Env.Home()))
            if (r.startsWith(QLatin1String("1|")))
                listed << r.mid(2);
        QCOMPARE(listed, zwecke);
    }

    // After the payments: per method its number and sum (every kind of payment), then per
    // method and rates the receipts' sums and their shares of the invoices' net and tax. A
    // number a record does not fill reads 0.
    void sumsPerMethodAndRates_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("kasse");
        QTest::addColumn<QStringList>("sums");
        QTest::addColumn<int>("recordCount");
        // The fields are kind, method, number and sum per method, then number, sum, net and tax
        // per method and rates. Cash comes to 50 + 57 + 20 + 30 - 15 = 142 from five payments. The
        // outgoing one is missing from the groups of kind 3, which hold four cash receipts. Six
        // payments, two sums per method and four groups make the 12 records.
        QTest::newRow("every desk")
            << 1 << 3 << 0
            << QStringList({
                   "2|Bar|5|142,00|0|||",
                   "2|EC-Karte|1|70,00|0|||",
                   // the receipt without invoice: its group of empty rates
                   "3|Bar|0||1|20,00||",
                   // invoice 100 once, though paid by two receipts
                   "3|Bar|0||2|107,00|100,00|7,00",
                   // invoice 200 shared 30 : 70 by amount
                   "3|Bar|0||1|30,00|24,00|6,00",
                   "3|EC-Karte|0||1|70,00|56,00|14,00",
               })
            << 12;
        QTest::newRow("desk 2: all sums of that desk only")
            << 1 << 3 << 2 << QStringList({"2|Bar|1|20,00|0|||", "3|Bar|0||1|20,00||"}) << 3;
        // 40 and -40 add up to 0, so there is no amount to share by. By number, both receipts are
        // cash, and cash takes the whole invoice: 10,00 net and 1,90 tax. Two payments and one
        // record of each kind of sum make 4.
        QTest::newRow("receipts adding up to nothing share their invoice by number")
            << 5 << 5 << 0 << QStringList({"2|Bar|2|0,00|0|||", "3|Bar|0||2|0,00|10,00|1,90"})
            << 4;
    }
    void sumsPerMethodAndRates()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, kasse);
        QFETCH(QStringList, sums);
        QFETCH(int, recordCount);
        TZahlungslisteAuswahl a;
        a.Period = {ZlDay(von), ZlDay(bis)};
        a.Kasse = kasse;
        // Read twice below, so the second reading has to start again at the first record.
        const TReportSource source = ZahlungslisteSource(a);
        QStringList listed;
        // Because unfilled numbers read 0, each sum is formatted only for its own kind; otherwise
        // a foreign 0,00 would show up. The test on STSATZ0 likewise blanks net and tax for the
        // group without rates. The two ANZAHL fields are left bare and show that 0.
        for (const QString &r : ListTest::Records(
                 source,
                 {"Satzart", "ZAHLART.ZA_BEZ", "ZAHLUNGSUMMEN.ANZAHL",
                  "If(Satzart = 2, FormatNumber(ZAHLUNGSUMMEN.SUMME, 2), \"\")",
                  "ZAHLUNGSTEUERSUMMEN.ANZAHL",
                  "If(Satzart = 3, FormatNumber(ZAHLUNGSTEUERSUMMEN.SUMME, 2), \"\")",
                  "If(Satzart = 3 and ZAHLUNGSTEUERSUMMEN.STSATZ0 > 0, "
                  "FormatNumber(ZAHLUNGSTEUERSUMMEN.NSUMME0, 2), \"\")",
                  "If(Satzart = 3 and ZAHLUNGSTEUERSUMMEN.STSATZ0 > 0, "
                  "FormatNumber(ZAHLUNGSTEUERSUMMEN.STSUMME0, 2), \"\")"},
                 m_dm->Env.Home()))
            if (!r.startsWith(QLatin1String("1|")))
                listed << r;
        QCOMPARE(listed, sums);
        // Known before the first record, though the sums are added up as the records are read.
        const QStringList counted
            = ListTest::Records(source, {"Parameter.RecordCount"}, m_dm->Env.Home());
        // Has to come before first(), which must not be called on an empty list.
        QVERIFY(!counted.isEmpty());
        QCOMPARE(counted.first().toInt(), recordCount);
    }

    // Unlike the tax list, which gives no record at all, an empty period still yields one record
    // here. It is of kind 3 with an empty purpose, while RecordCount says 0, so the count and the
    // records read differ in this case.
    void aPeriodWithoutPaymentsGivesOneEmptyRecord()
    {
        TZahlungslisteAuswahl a;
        a.Period = {ZlDay(20), ZlDay(21)};
        QCOMPARE(ListTest::Records(ZahlungslisteSource(a),
                                   {"Satzart", "ZAHLUNG.Z_ZWECK", "Parameter.RecordCount"},
                                   m_dm->Env.Home()),
                 QStringList({"3||0"}));
    }

    void theLayoutPrintsPaymentsAndSums()
    {
        TZahlungslisteAuswahl a;
        a.Period = {ZlDay(1), ZlDay(3)};
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(
            ZahlungslisteSource(a), QStringLiteral("Zahlungsliste.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // "142,00" and "5 Zahlungen" are sum and number of the cash payments; "Zander" is reached
        // through the booking of invoice 100.
        for (const char *text : {"Zahlungsliste", "Zander", "Ausgabe", "142,00", "5 Zahlungen"})
            QVERIFY2(printed.contains(QString::fromUtf8(text)), text);
        // Joined so that the line is found as part of a longer text or spread over neighbouring
        // ones. 24,00 and 6,00 are the cash share of invoice 200: 30 of 100 paid, from 80 net and
        // 20 tax.
        QVERIFY2(printed.join(u' ').contains(QStringLiteral("25,00 %: 24,00 / 6,00")),
                 qPrintable(printed.join(u' ')));
    }

private:
    // Owns the data module between init() and cleanup(); the expressions are evaluated in its
    // Env.Home().
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestZahlungsliste)
#include "tst_zahlungsliste.moc"
