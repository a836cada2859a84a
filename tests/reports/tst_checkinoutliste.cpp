/*
 * Checks the arrivals and departures list from the database rows up to the printed page. Before
 * each data row, init builds a test data module from the InOutSetup statements, and cleanup takes
 * it down again, so each row starts from the same reservations. The tests fill a
 * TCheckInOutAuswahl and hand it to CheckInOutSource. They then compare either the records,
 * through ListTest::Records, or the texts of the shipped layouts, through ListTest::ShippedTexts.
 * The expected values follow by hand from InOutSetup, so a changed reservation there can shift
 * several tests at once.
 */
#include "common/testdb.h"
#include "listtest.h"
#include "reports/checkinoutliste.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

TDateTime March(int day)
{
    return TDateTime::fromDate(QDate(2026, 3, day));
}

// Gives midnight of a day as an SQL literal, quotes included. The day is padded to two digits: 4
// becomes '2026-03-04 00:00:00.000'.
QString MarchSql(int day)
{
    return QStringLiteral("'2026-03-%1 00:00:00.000'").arg(day, 2, 10, QLatin1Char('0'));
}

// Each arg call fills the lowest place marker still open, so the calls must keep the order of the
// column list; the call with two texts fills %4 and %5 together. resVon and resZu take reservation
// numbers, not rooms, and each end of a move is written on its own: 12 names 15 in RES_RESZU, 15
// names 12 in RES_RESVON.
QString InOutRes(int nr, int buch, int obj, int von, int bis, int status, int stornol = 0,
                 int resVon = 0, int resZu = 0)
{
    return QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                          "RES_STATUS, RES_DATASTORNO, RES_RESVON, RES_RESZU) values "
                          "(%1, %2, %3, %4, %5, %6, %7, %8, %9)")
        .arg(nr)
        .arg(buch)
        .arg(obj)
        .arg(MarchSql(von), MarchSql(bis))
        .arg(status)
        .arg(stornol)
        .arg(resVon)
        .arg(resZu);
}

// Bookings 1 (customer Zorn) and 2 (customer Adler). Reservation 10 arrives on the 1st in
// room 102 (guests Frau Berg, Zorn and a firm), 11 on the 1st in room 101 as a no-show, 12 is
// checked in in room 103 and moved to room 101 as 15 on the 4th; 13 is cancelled, 14 has no
// room, 16 was checked out on the 4th.
QStringList InOutSetup()
{
    // Reservation 10 has two RESDET rows, 2 adults from the 1st and 3 from the 2nd, so a list that
    // took the wrong day's row would show 3. The other reservations have no such row, which the
    // expected records show as 0.
    return {
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (101, 1, 'Zimmer 101')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (102, 2, 'Zimmer 102')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (103, 3, 'Zimmer 103')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (2, 0, 'Zorn')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (3, 0, 'Adler')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_ANREDE) values (4, 0, 'Berg', 'Frau')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (5, 1, 'Firma X')",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 3)",
        InOutRes(10, 1, 102, 1, 4, 0),
        InOutRes(11, 2, 101, 1, 3, 5),
        InOutRes(12, 2, 103, 1, 5, 1, 0, 0, 15),
        InOutRes(13, 1, 101, 2, 3, 0, 1),
        InOutRes(14, 1, 0, 3, 4, 0),
        InOutRes(15, 2, 101, 4, 6, 4, 0, 12, 0),
        InOutRes(16, 1, 102, 2, 4, 3),
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (10, " + MarchSql(1)
            + ", 2)",
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (10, " + MarchSql(2)
            + ", 3)",
        "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values (1, 4, 10, "
            + MarchSql(1) + ", " + MarchSql(4) + ")",
        "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values (1, 5, 10, "
            + MarchSql(1) + ", " + MarchSql(4) + ")",
        "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values (1, 2, 10, "
            + MarchSql(2) + ", " + MarchSql(4) + ")",
    };
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data; init and cleanup run around each row.
class TestCheckInOutListe : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Must come first, as the module built next needs the database.
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), InOutSetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        // Goes in the reverse order of init: what CreateDMDruck made is destroyed while m_dm still
        // exists.
        DestroyDMDruck();
        m_dm.reset();
    }

    void reservationsOfThePeriod_data()
    {
        QTest::addColumn<bool>("checkIn");
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        // The sort order travels as an int, so the rows cast the enum to int and the test casts it
        // back.
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("checkedInOnly");
        // Records are compared in order. Reservation 12 also arrives on the 1st, but its status is
        // 1, so the first row below expects only 10 (status 0) and 11 (status 5).
        QTest::addColumn<QStringList>("records");
        // RES.RES_NR|OBJEKT.OBJ_NR|RESDET.RDET_ANZERW|KND.KND_NAME1|UmzugVon|UmzugNach
        QTest::newRow("arrivals of a day by room: not checked in and no-shows")
            << true << 1 << 1 << int(TCheckInOutAuswahl::Zimmer) << true
            << QStringList({"11|101|0|Adler|0|0", "10|102|2|Zorn|0|0"});
        // The period also holds 13, which is cancelled, and 16, which has status 3; both stay out.
        // 14 has RES_OBJ 0 and still gives a record, with room 0. Within the 1st, 10 stands before
        // 11 although its room number is higher.
        QTest::newRow("arrivals by day; one without room")
            << true << 1 << 3 << int(TCheckInOutAuswahl::Datum) << true
            << QStringList({"10|102|2|Zorn|0|0", "11|101|0|Adler|0|0", "14|0|0|Zorn|0|0"});
        // The name comes from the customer of the booking, not from a guest in the room: Berg
        // stays in 10, yet 10 is sorted under Zorn and so follows Adler's 11.
        QTest::newRow("arrivals by the booking customer's name")
            << true << 1 << 3 << int(TCheckInOutAuswahl::Gast) << true
            << QStringList({"11|101|0|Adler|0|0", "10|102|2|Zorn|0|0", "14|0|0|Zorn|0|0"});
        // Departures go by RES_BIS, the 5th for 12 and the 6th for 15. The last two fields are
        // rooms found through the linked reservation: 12 leads to 15 and so to room 101, 15 comes
        // from 12 and so from room 103.
        QTest::newRow("departures of checked-in guests, with the rooms of the move")
            << false << 4 << 6 << int(TCheckInOutAuswahl::Datum) << true
            << QStringList({"12|103|0|Adler|0|101", "15|101|0|Adler|103|0"});
        // 10, 14 and 16 all end on the 4th and come first. The adults of 10 are still 2, the
        // number of its arrival day, not the 3 that hold from the 2nd.
        QTest::newRow("departures of every state, the checked-out one too")
            << false << 4 << 6 << int(TCheckInOutAuswahl::Datum) << false
            << QStringList({"10|102|2|Zorn|0|0", "14|0|0|Zorn|0|0", "16|102|0|Zorn|0|0",
                            "12|103|0|Adler|0|101", "15|101|0|Adler|103|0"});
        QTest::newRow("a period without reservations: no record")
            << true << 20 << 21 << int(TCheckInOutAuswahl::Zimmer) << true << QStringList();
    }
    void reservationsOfThePeriod()
    {
        QFETCH(bool, checkIn);
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, sort);
        QFETCH(bool, checkedInOnly);
        QFETCH(QStringList, records);
        TCheckInOutAuswahl a;
        a.CheckIn = checkIn;
        a.Period = {March(von), March(bis)};
        a.Sort = TCheckInOutAuswahl::TSort(sort);
        a.CheckedInOnly = checkedInOnly;
        // These fields stand in the same order as the parts between the bars in the expected
        // records.
        QCOMPARE(ListTest::Records(CheckInOutSource(a),
                                   {"RES.RES_NR", "OBJEKT.OBJ_NR", "RESDET.RDET_ANZERW",
                                    "KND.KND_NAME1", "RES.UmzugVon", "RES.UmzugNach"},
                                   m_dm->Env.Home()),
                 records);
    }

    void shippedLayoutsShowGuestsAndPeriod_data()
    {
        QTest::addColumn<bool>("checkIn");
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("texts");
        // The 3 arrivals are 10, 11 and 14; 15 begins on the 4th, within the period, but has
        // status 4. Both guests of 10 are expected in a single text with a line break between
        // them.
        QTest::newRow("arrivals") << true << 1 << 4 << "Check-In-Liste.lst"
                                  << QStringList({"Anreiseliste",
                                                  "Zeitraum: 01.03.2026 - 04.03.2026",
                                                  "Frau Berg\nZorn", "Zimmer 102", "3 Anreisen"});
        // The 2 departures are 12 and 15, the two ends of the move; 10, 14 and 16 are not counted
        // because CheckedInOnly is set.
        QTest::newRow("departures")
            << false << 4 << 6 << "Check-Out-Liste.lst"
            << QStringList({"Abreiseliste", "Zeitraum: 04.03.2026 - 06.03.2026", "Zimmer 103",
                            "2 Abreisen"});
    }
    void shippedLayoutsShowGuestsAndPeriod()
    {
        QFETCH(bool, checkIn);
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(QString, file);
        QFETCH(QStringList, texts);
        TCheckInOutAuswahl a;
        a.CheckIn = checkIn;
        a.Period = {March(von), March(bis)};
        a.Sort = TCheckInOutAuswahl::Zimmer;
        a.CheckedInOnly = true;
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(CheckInOutSource(a), file, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // contains compares whole texts, so a guest too many in the joined text of 10 would fail
        // here as well.
        for (const QString &t : texts)
            QVERIFY2(printed.contains(t),
                     qPrintable(t + QStringLiteral(" not in ") + printed.join(u'|')));
        // Firma X is entered as a guest of 10 but has KND_TYP 1; it must not get a text of its
        // own.
        QVERIFY(!printed.contains(QStringLiteral("Firma X")));
    }

    // A period without reservations prints the headings and counts nothing: no record of
    // day 0 without persons.
    void emptyPeriodPrintsHeadingsAndNoRecord_data()
    {
        QTest::addColumn<bool>("checkIn");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("count");
        QTest::newRow("arrivals") << true << "Check-In-Liste.lst" << "0 Anreisen";
        QTest::newRow("departures") << false << "Check-Out-Liste.lst" << "0 Abreisen";
    }
    void emptyPeriodPrintsHeadingsAndNoRecord()
    {
        QFETCH(bool, checkIn);
        QFETCH(QString, file);
        QFETCH(QString, count);
        TCheckInOutAuswahl a;
        a.CheckIn = checkIn;
        a.Period = {March(20), March(21)};
        a.Sort = TCheckInOutAuswahl::Zimmer;
        a.CheckedInOnly = true;
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(CheckInOutSource(a), file, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        for (const QString &t : {QStringLiteral("Zimmer"), QStringLiteral("Kunde"), count})
            QVERIFY2(printed.contains(t),
                     qPrintable(t + QStringLiteral(" not in ") + printed.join(u'|')));
        // An empty date would print as 30.12., the day and month of day 0. The second condition
        // rejects only a text that is exactly 0, so the count "0 Anreisen" passes.
        for (const QString &t : printed)
            QVERIFY2(!t.contains(QStringLiteral("30.12.")) && t != u"0",
                     qPrintable(printed.join(u'|')));
    }

private:
    // Made in init and released in cleanup, so it is null between two data rows.
    std::unique_ptr<TTestDataModule> m_dm;
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestCheckInOutListe)
#include "tst_checkinoutliste.moc"
