#include "billing/rechbearbeitung.h"
#include "billing/rechnung.h"
#include "booking/buchung.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/workcontext.h"
#include "frontdesk/zahlungen.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Condition "Stamm" (10 % discount, 3 % within 14 days, net in 30); booking 5 with an open
// deposit of 50.00 and one of 20.00 already on invoice 9.
const QStringList kRbSetup = {
    "insert into KONDITION (KOND_BEZ, KOND_RABATT, KOND_SKONTOTAGE, KOND_SKONTOSATZ, "
    "KOND_NETTOTAGE) values ('Stamm', 10, 14, 3, 30)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BUCHNR, Z_BETRAG, Z_KASSE, Z_ZEITPUNKT) values "
    "('{7B000000-0000-4000-8000-000000000001}', 4, -1, 5, 50, 1, '2026-01-02 10:00:00.000')",
    "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BUCHNR, Z_BETRAG, Z_KASSE, Z_ZEITPUNKT) values "
    "('{7B000000-0000-4000-8000-000000000002}', 4, 9, 5, 20, 1, '2026-01-02 11:00:00.000')",
};

TRechnungsPos RbZeile(double summe)
{
    TRechnungsPos p;
    p.BEZ = QStringLiteral("Zeitung");
    p.MENGE = 1;
    p.SUMME = summe;
    return p;
}

} // namespace

// What the billing dialog does to an invoice, tested without the dialog.
class TestRechBearbeitung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kRbSetup);
        DMCommon = &m_common;
        MandantVorgaben->VGSKONTOTAGE = 8;
        MandantVorgaben->VGSKONTOSATZ = 2;
        MandantVorgaben->VGNETTOTAGE = 21;
    }
    void cleanup()
    {
        DMCommon = nullptr;
        m_db.reset();
    }

    // Rows "name" -> the condition's values, or without one no discount and the hotel's
    // cash-discount defaults.
    void theCustomersConditionGoesIntoTheInvoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QList<double>>("values"); // discount, days, rate, net days
        QTest::newRow("condition") << "Stamm" << true << QList<double> {10, 14, 3, 30};
        QTest::newRow("unknown") << "Gold" << false << QList<double> {0, 8, 2, 21};
        QTest::newRow("none") << "" << false << QList<double> {0, 8, 2, 21};
    }
    void theCustomersConditionGoesIntoTheInvoice()
    {
        QFETCH(QString, name);
        QFETCH(QList<double>, values);
        TRechnung r;
        r.Init();
        r.Data.Rabatt = 50;
        QTEST(LadeKondition(r, name), "found");
        QCOMPARE((QList<double> {r.Data.Rabatt, double(r.Data.SkontoTage), r.Data.SkontoSatz,
                                 double(r.Data.NettoTage)}),
                 values);
    }

    // A new invoice of a stored booking takes its open deposits (not one of another invoice);
    // a walk-in booking without number has none. Rows "buchNr" -> payments taken.
    void aNewInvoiceTakesTheOpenDeposits_data()
    {
        QTest::addColumn<int>("buchNr");
        QTest::addColumn<QList<double>>("payments");
        QTest::newRow("booking") << 5 << QList<double> {50};
        QTest::newRow("walk-in") << 0 << QList<double>();
    }
    void aNewInvoiceTakesTheOpenDeposits()
    {
        QFETCH(int, buchNr);
        QFETCH(QList<double>, payments);
        TBuchung b;
        b.Nr = buchNr;
        TRechnung r;
        QCOMPARE(NeueRechnung(r, b, 4, true), !payments.isEmpty());
        QCOMPARE(r.Data.Nr, -1);
        QCOMPARE(r.Data.BuchNr, buchNr);
        QCOMPARE(r.Data.KNDNr, 4);
        QVERIFY(r.New);
        QList<double> taken;
        for (const TZahlungsPos &z : r.Data.Zahlungen.Liste)
            taken << z.Betrag;
        QCOMPARE(taken, payments);
    }

    // The desk proposes the open balance of the invoice as it stands in memory; a payment
    // dated before the desk's opening counts from the opening.
    void theDeskProposesTheOpenBalance()
    {
        TBuchung b;
        b.Nr = 5;
        TRechnung r;
        NeueRechnung(r, b, 1, true);
        r.Data.RechDet.Liste.Items = {RbZeile(80.10), RbZeile(40.00)};
        TZahlungsPos z = ZahlungsVorschlag(r, b);
        QCOMPARE(z.Betrag, 70.10);
        QCOMPARE(z.BuchNr, 5);
        QCOMPARE(z.RNr, -1);
        QCOMPARE(z.Typ, Z_EINNAHME);

        const TDateTime offen = TDateTime::Today().addDays(-1);
        for (const auto &[zeit, erwartet] : {std::pair {offen.addDays(-1), offen},
                                             std::pair {TDateTime::Today(), TDateTime::Today()}}) {
            z.Zeitpunkt = zeit;
            ZahlungInSchicht(z, offen);
            QCOMPARE(z.Zeitpunkt, erwartet);
        }
    }

    // Before a save the unsettled balance asks whether a payment comes first; a settled one
    // asks nothing.
    void anUnsettledBalanceAsksForAPaymentFirst_data()
    {
        QTest::addColumn<double>("zeile"); // the invoice's one line; 50.00 paid
        QTest::addColumn<int>("antwort");
        QTest::addColumn<bool>("zahlung");
        QTest::addColumn<int>("fragen");
        QTest::newRow("open, yes") << 80.0 << int(mrYes) << true << 1;
        QTest::newRow("open, no") << 80.0 << int(mrNo) << false << 1;
        QTest::newRow("overpaid, yes") << 40.0 << int(mrYes) << true << 1;
        QTest::newRow("settled") << 50.0 << int(mrYes) << false << 0;
        QTest::newRow("settled to a fraction of a cent") << 50.004 << int(mrYes) << false << 0;
    }
    void anUnsettledBalanceAsksForAPaymentFirst()
    {
        QFETCH(double, zeile);
        QFETCH(int, antwort);
        TBuchung b;
        b.Nr = 5;
        TRechnung r;
        NeueRechnung(r, b, 1, true);
        r.Data.RechDet.Liste.Items = {RbZeile(zeile)};
        const auto context = TWorkContext::ForWorker({{SaldoOffenFrage, antwort}});
        TUseWorkContext use(context);
        QTEST(ZahlungVorSpeichern(r), "zahlung");
        QTEST(int(context->Messages().size()), "fragen");
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    TDMCommon m_common;
};

QTEST_GUILESS_MAIN(TestRechBearbeitung)
#include "tst_rechbearbeitung.moc"
