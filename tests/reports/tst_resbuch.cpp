/*
 * Checks LoadResBuch, which returns the reservation book as one row per booking with its customer,
 * period and total. The setup mixes live and cancelled bookings, reservations and positions, and
 * the test compares the two rows that should remain with rows filled by hand. No print module is
 * needed, as the rows are read directly and not through a report source.
 */
#include "common/testdb.h"
#include "reports/resbuch.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

TDateTime BookDay(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

// Booking 1: a cancelled reservation from 1 to 20 May and one from 5 to 8 May; positions of
// 100 and 20.50, a cancelled one and a parent with sub-positions. Booking 2: no position.
// Booking 3: cancelled. Booking 4: a position and no reservation.
const QStringList kResBuchSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Gast', 'Erika')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM, BUCH_BEZEICHNUNG) values "
    "(1, 2, '2026-04-02 10:15:00.000', 'Chor')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 2)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATASTORNO) values (3, 2, 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM) values (4, 1, '2026-04-03 00:00:00.000')",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_DATASTORNO) values "
    "(10, 1, '2026-05-01 00:00:00.000', '2026-05-20 00:00:00.000', 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS) values "
    "(11, 1, '2026-05-05 00:00:00.000', '2026-05-08 00:00:00.000')",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS) values "
    "(12, 3, '2026-05-05 00:00:00.000', '2026-05-08 00:00:00.000')",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (1, 1, 100)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (2, 1, 20.5)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME, LK_DATASTORNO) values (3, 1, 999, 1)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME, LK_HATUNTERPOS) values (4, 1, 500, 1)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (5, 3, 70)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (6, 4, 12.3)",
};

} // namespace

class TestResBuch : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kResBuchSetup);
    }
    void cleanup() { m_dm.reset(); }

    void bookingsWithTheirLivePeriodAndTotal()
    {
        const QList<TResBuchZeile> rows = LoadResBuch();
        // QCOMPARE leaves the test on a mismatch, so the accesses to rows[0] and rows[1] below
        // stay within the list. Bookings 2 and 3 give no row.
        QCOMPARE(rows.size(), 2);
        // Booking 4 belongs to customer 1, the walk-in customer, whom the setup does not insert
        // itself. It has no reservation, so ResMin and ResMax keep their defaults.
        TResBuchZeile four;
        four.BuchNr = 4;
        four.Datum = BookDay(2026, 4, 3);
        four.Name1 = QStringLiteral("Passant");
        four.Summe = 12.3;
        TResBuchZeile one;
        one.BuchNr = 1;
        one.Datum = TDateTime::fromDate(QDate(2026, 4, 2), QTime(10, 15));
        one.Name1 = QStringLiteral("Gast");
        one.Name2 = QStringLiteral("Erika");
        one.Bezeichnung = QStringLiteral("Chor");
        // The cancelled reservation from 1 to 20 May sets neither end.
        one.ResMin = BookDay(2026, 5, 5);
        one.ResMax = BookDay(2026, 5, 8);
        // 100 plus 20.50. The cancelled position of 999 and the parent position of 500 are left
        // out.
        one.Summe = 120.5;
        // A null and an empty QString compare as equal, so either passes here. The value read is
        // then taken over into the expected row.
        QCOMPARE(rows[0].Name2, QString()); // the walk-in customer has no first name
        four.Name2 = rows[0].Name2;
        // Booking 4 of 3 April comes before booking 1 of 2 April.
        QCOMPARE(rows[0], four);
        QCOMPARE(rows[1], one);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestResBuch)
#include "tst_resbuch.moc"
