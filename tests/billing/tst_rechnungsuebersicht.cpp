/*
 * Loads the invoice list from a test database and checks which invoices it holds, in what order,
 * and where the list stands after a reload. The data module is made anew for each test from the
 * same four invoices; number 13 names customer 99, who has no address row, so lists show at most
 * 10, 11 and 12. Most tests call Laden with a sort index and a filter and reduce the rows to their
 * numbers, so one comparison covers content and order.
 */
#include "billing/rechnungsuebersicht.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Invoices of customer 1 (the walk-in address) and one of an address that no longer exists.
const QStringList kUebersichtSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (2, 0, 'Berg')",
    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO, R_FEST) values "
    "(10, 3, 1, '2027-03-01 09:00:00.000', 'Zorn', 0, 1)",
    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(11, 1, 2, '2027-03-03 18:00:00.000', 'Adler', 0.01)",
    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(12, 2, 1, '2027-03-04 00:00:00.000', 'Maier', -0.01)",
    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(13, 2, 99, '2027-03-02 10:00:00.000', 'Ohne Adresse', 5)",
};

QList<int> UebersichtNummern(const QList<TRechUebersichtZeile> &rows)
{
    QList<int> out;
    for (const TRechUebersichtZeile &r : rows)
        out << r.Nr;
    return out;
}

// An invalid date becomes an empty TDateTime, which stands for no bound, as 0 does for both
// numbers. Filter itself keeps its default, which must be on for FilterCases to hold.
TRechFilterWerte UebersichtFilter(int nrVon, int nrBis, QDate von, QDate bis, bool offen)
{
    TRechFilterWerte f;
    f.NrVon = nrVon;
    f.NrBis = nrBis;
    f.DatumVon = von.isValid() ? TDateTime::fromDate(von) : TDateTime();
    f.DatumBis = bis.isValid() ? TDateTime::fromDate(bis) : TDateTime();
    f.OpenOnly = offen;
    return f;
}

} // namespace

Q_DECLARE_METATYPE(TRechFilterWerte)

class TestRechnungsUebersicht : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kUebersichtSetup); }
    // Ends the old module before init makes the next. The assignment there builds the new one
    // first, so without this two would exist at once.
    void cleanup() { m_db.reset(); }

    // Each choice of the sort box orders by its own column; an invoice without its address
    // row is not listed.
    void SortsByTheChosenColumn_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("Nummer") << "Nummer" << QList<int> {10, 11, 12};
        QTest::newRow("Buch-Nr.") << "Buch-Nr." << QList<int> {11, 12, 10};
        // Invoices 10 and 12 both belong to customer 1, so the number decides between them.
        QTest::newRow("Knd-Nr.") << "Knd-Nr." << QList<int> {10, 12, 11};
        QTest::newRow("Name1") << "Name1" << QList<int> {11, 12, 10};
        // The balances are -0.01, 0 and 0.01: the sign counts, not the size of the amount.
        QTest::newRow("Saldo") << "Saldo" << QList<int> {12, 10, 11};
    }
    void SortsByTheChosenColumn()
    {
        QFETCH(QString, caption);
        QFETCH(QList<int>, numbers);
        int index = -1;
        // Finds the index by its caption, so the test does not depend on the order of the box. A
        // missing caption leaves -1 and fails below.
        for (int i = 0; i < RechIndexListe().size(); ++i)
            if (RechIndexListe()[i].Name == caption)
                index = i;
        QVERIFY(index >= 0);
        QCOMPARE(UebersichtNummern(RechnungsUebersicht::Laden(index, RechnungsUebersicht::KeinFilter())), numbers);
    }

    // Only the program's list names the order column; an index outside it orders by number.
    void OrderColumnComesOnlyFromTheIndexList()
    {
        // Index 9 is the balance, the last entry; 10 is the first one past it.
        for (int bad : {-1, 10, 4711})
            QVERIFY(RechnungsUebersicht::ListSql(bad).endsWith(QStringLiteral("order by r.R_NR")));
        QVERIFY(RechnungsUebersicht::ListSql(9).endsWith(QStringLiteral("order by r.R_SALDO, r.R_NR")));
    }

    void FilterCases_data()
    {
        QTest::addColumn<TRechFilterWerte>("filter");
        QTest::addColumn<QList<int>>("numbers");
        const QDate m1(2027, 3, 1), m3(2027, 3, 3);
        QTest::newRow("all") << UebersichtFilter(0, 0, {}, {}, false) << QList<int> {10, 11, 12};
        // A balance of 0.00 is settled, one cent either way is open.
        QTest::newRow("open only") << UebersichtFilter(0, 0, {}, {}, true) << QList<int> {11, 12};
        // The whole last day counts, 18:00 included; the next midnight does not.
        QTest::newRow("1 to 3 March") << UebersichtFilter(0, 0, m1, m3, false)
                                      << QList<int> {10, 11};
        QTest::newRow("numbers") << UebersichtFilter(11, 12, {}, {}, false)
                                 << QList<int> {11, 12};
        // No invoice reaches 100, yet all are listed: an upper number of 0 switches off the whole
        // number range, lower end included.
        QTest::newRow("numbers, bis 0: all") << UebersichtFilter(100, 0, {}, {}, false)
                                             << QList<int> {10, 11, 12};
        // Numbers and dates both keep 10 and 11; invoice 10 has a balance of 0 and falls to the
        // third condition.
        QTest::newRow("all three") << UebersichtFilter(10, 11, m1, m3, true) << QList<int> {11};
    }
    void FilterCases()
    {
        QFETCH(TRechFilterWerte, filter);
        QFETCH(QList<int>, numbers);
        QCOMPARE(UebersichtNummern(RechnungsUebersicht::Laden(0, filter)), numbers);
        // With the switch off, the same filter values must have no effect at all.
        filter.Filter = false;
        QCOMPARE(UebersichtNummern(RechnungsUebersicht::Laden(0, filter)),
                 (QList<int> {10, 11, 12}));
    }

    void RowShowsTheStoredInvoice()
    {
        const QList<TRechUebersichtZeile> rows = RechnungsUebersicht::Laden(0, RechnungsUebersicht::KeinFilter());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].Name1, QStringLiteral("Zorn"));
        // Invoice 10 was stored with R_FEST 1; 11 left the column out and must read as false.
        QVERIFY(rows[0].Fest);
        QVERIFY(!rows[1].Fest);
        QCOMPARE(rows[1].KndNr, 2);
        QCOMPARE(rows[1].Datum, TDateTime::fromDate(QDate(2027, 3, 3), QTime(18, 0)));
    }

    // After a reload the list stands on the invoice it stood on, else on the one that
    // followed it; else where it opened.
    void PositionAfterReload_data()
    {
        QTest::addColumn<int>("vorher");
        QTest::addColumn<int>("folge");
        QTest::addColumn<int>("row");
        // Loaded by number, invoices 10, 11 and 12 stand in rows 0, 1 and 2. No invoice has the
        // number 4711, 4712 or 0, and -1 means that neither number was found.
        QTest::newRow("still there") << 11 << 12 << 1;
        QTest::newRow("gone, follower there") << 4711 << 12 << 2;
        QTest::newRow("last row gone") << 4711 << 0 << -1;
        QTest::newRow("both gone") << 4711 << 4712 << -1;
    }
    void PositionAfterReload()
    {
        QFETCH(int, vorher);
        QFETCH(int, folge);
        QFETCH(int, row);
        QCOMPARE(RechnungsUebersicht::Position(RechnungsUebersicht::Laden(0, RechnungsUebersicht::KeinFilter()),
                                               vorher, folge),
                 row);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
};


QTEST_MAIN(TestRechnungsUebersicht)
#include "tst_rechnungsuebersicht.moc"
