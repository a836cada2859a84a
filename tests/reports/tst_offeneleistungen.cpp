/*
 * Checks the records and the printed layout of the list of open service positions against a small
 * set of bookings. OpenPos writes the position rows of kOpenSetup, init loads the set into a new
 * data module before each test or data row, and the tests hand a span of days to
 * OffeneLeistungenSource. The print module is created after the data module and destroyed before
 * it.
 */
#include "common/testdb.h"
#include "listtest.h"
#include "reports/offeneleistungen.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Builds the insert for one position with a sum of 10. The flags go into the statement as they
// stand and fill the last four columns in order: invoiced, cancelled, has sub-positions, parent
// position. So "0, 0, 0, 6" makes an open sub-position of position 6.
QString OpenPos(int pos, int buch, const QString &von, const char *flags = "0, 0, 0, 0")
{
    return QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_VON, LK_SUMME, "
                          "LK_ABGERECHNET, LK_DATASTORNO, LK_HATUNTERPOS, LK_OBERPOS) values "
                          "(%1, %2, '%3', 10, %4)")
        .arg(pos)
        .arg(buch)
        .arg(von, QLatin1String(flags));
}

// Booking 1 of Zorn, booking 2 of Adler, booking 3 of a customer that does not exist. The day is
// 10 November: 1 starts on the 10th at 18:00, 2 on the 11th, 3 on 1 October; 4 is invoiced, 5
// cancelled, 6 has sub-positions, 7 is its open sub-position.
const QStringList kOpenSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (2, 0, 'Zorn')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (3, 0, 'Adler')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 3)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (3, 99)",
    OpenPos(1, 1, QStringLiteral("2026-11-10 18:00:00.000")),
    OpenPos(2, 1, QStringLiteral("2026-11-11 00:00:00.000")),
    OpenPos(3, 2, QStringLiteral("2026-10-01 00:00:00.000")),
    OpenPos(4, 2, QStringLiteral("2026-11-01 00:00:00.000"), "1, 0, 0, 0"),
    OpenPos(5, 2, QStringLiteral("2026-11-01 00:00:00.000"), "0, 1, 0, 0"),
    OpenPos(6, 3, QStringLiteral("2026-11-02 00:00:00.000"), "0, 0, 1, 0"),
    OpenPos(7, 3, QStringLiteral("2026-11-02 00:00:00.000"), "0, 0, 0, 6"),
};

TDateTime November(int day)
{
    return TDateTime::fromDate(QDate(2026, 11, day));
}

} // namespace

class TestOffeneLeistungen : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kOpenSetup);
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void openPositionsByCustomer_data()
    {
        QTest::addColumn<int>("von"); // 0: from the earliest
        QTest::addColumn<int>("bis");
        QTest::addColumn<QStringList>("records");
        // position|booking|customer
        QTest::newRow("up to the 10th: a booking without customer first, 18:00 on the day inside")
            << 0 << 10 << QStringList({"7|3|", "3|2|Adler", "1|1|Zorn"});
        // Position 2 starts at midnight on the 11th, so an end one day later brings it in.
        QTest::newRow("up to the 11th")
            << 0 << 11 << QStringList({"7|3|", "3|2|Adler", "1|1|Zorn", "2|1|Zorn"});
        // The first day counts too: position 7 begins at midnight on the 2nd and stays, while
        // position 3 of 1 October drops out.
        QTest::newRow("from the 2nd to the 10th") << 2 << 10 << QStringList({"7|3|", "1|1|Zorn"});
        QTest::newRow("nothing open: no record") << 20 << 21 << QStringList();
    }
    void openPositionsByCustomer()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(QStringList, records);
        // A von of 0 becomes an empty TDateTime, which leaves the start of the span open.
        QCOMPARE(ListTest::Records(
                     OffeneLeistungenSource(von ? November(von) : TDateTime(), November(bis)),
                     {"LEISTKONTO.LK_POS", "BUCH.BUCH_NR", "KND.KND_NAME1"}, m_dm->Env.Home()),
                 records);
    }

    void theShippedLayoutPrintsThePositions()
    {
        QStringList problems;
        const QStringList printed
            = ListTest::ShippedTexts(OffeneLeistungenSource(TDateTime(), November(11)),
                                     QStringLiteral("Offene-Leistungen.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Positions 1, 2, 3 and 7 are open up to the 11th, and four times 10 gives the 40,00.
        for (const char *t : {"Offene Leistungen", "Zorn", "Adler", "40,00"})
            QVERIFY2(printed.contains(QString::fromUtf8(t)), qPrintable(printed.join(u'|')));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestOffeneLeistungen)
#include "tst_offeneleistungen.moc"
