/*
 * Checks the occupancy and board lists for one day, 10 June 2026, against a small fixed set of
 * rooms, reservations, details and guests. The helpers turn day numbers into SQL literals and
 * inserts, DaySetup gathers them, and init runs them into a new database for the coming test. A
 * list is then checked at two levels: the records its source yields, joined into strings with '|',
 * and the texts that come out when the shipped layout prints that source. The print module is
 * created after the data module and has to go before it.
 */
#include "common/testdb.h"
#include "listtest.h"
#include "reports/zimmertagslisten.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

QString JuneSql(int day)
{
    // Pads the day to two digits, so 7 gives '2026-06-07 00:00:00.000'. The quotes are part of the
    // result, so the inserts place it without quotes of their own.
    return QStringLiteral("'2026-06-%1 00:00:00.000'").arg(day, 2, 10, QLatin1Char('0'));
}

QString DayRes(int nr, int buch, int obj, int von, int bis, int storno = 0)
{
    // Each arg() fills the lowest marker still open: nr, buch and obj take %1 to %3, the two dates
    // together take %4 and %5, and storno is left with %6. Keep the calls in that order.
    return QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                          "RES_STATUS, RES_DATASTORNO) values (%1, %2, %3, %4, %5, 1, %6)")
        .arg(nr)
        .arg(buch)
        .arg(obj)
        .arg(JuneSql(von), JuneSql(bis))
        .arg(storno);
}

QString DayDet(int res, int von, int erw)
{
    // A detail has a start but no end. It holds until a later one of the same reservation takes
    // over: reservation 20 has its detail from the 7th, and that one still counts on the 10th.
    return QStringLiteral(
               "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (%1, %2, %3)")
        .arg(res)
        .arg(JuneSql(von))
        .arg(erw);
}

QString DayGuest(int buch, int knd, int res)
{
    // The stay runs from the 8th to the 12th whatever the reservation says, so all guests are
    // present on the 10th, also those of reservation 20, which starts on the 7th.
    return QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) "
                          "values (%1, %2, %3, %4, %5)")
        .arg(buch)
        .arg(knd)
        .arg(res)
        .arg(JuneSql(8), JuneSql(12));
}

// The day is 10 June. Room 101: 20 departs, 21 arrives. Room 102: 22 stays, its details from
// the 8th (2 adults), 10th (3) and 11th (4); guests Hans Lang and one without name. Room 103:
// 24 and 23 both depart on the 15th, 23 arrives first; 25 is cancelled. Room 104: nothing.
// Booking 1 belongs to Anna Meier, booking 2 to the firm Acme GmbH.
QStringList DaySetup()
{
    // Reservation 24 is inserted before 23 on purpose of the check: picking the first row for room
    // 103 would give the wrong one. Neither has a detail, which is why room 103 is expected with 0
    // adults.
    return {
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (101, 1, 'Zimmer 101')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (102, 2, 'Zimmer 102')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (103, 3, 'Zimmer 103')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_INAKTIV) values (104, 4, 'Zimmer 104', "
        "1)",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Meier', 'Anna')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (3, 1, 'Acme GmbH', "
        "'Einkauf')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (4, 0, 'Lang', 'Hans')",
        "insert into KND (KND_NR, KND_TYP) values (5, 0)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 3)",
        DayRes(20, 1, 101, 7, 10),
        DayRes(21, 2, 101, 10, 12),
        DayRes(22, 2, 102, 8, 12),
        DayRes(24, 1, 103, 12, 15),
        DayRes(23, 2, 103, 11, 15),
        DayRes(25, 1, 103, 9, 10, 1),
        DayDet(20, 7, 1),
        DayDet(22, 8, 2),
        DayDet(22, 10, 3),
        DayDet(22, 11, 4),
        DayGuest(2, 4, 22),
        DayGuest(2, 5, 22),
        DayGuest(1, 2, 20),
    };
}

TDateTime June(int day)
{
    // Midnight of the day, the same moment that JuneSql writes to the database.
    return TDateTime::fromDate(QDate(2026, 6, day));
}

} // namespace

class TestZimmerTagslisten : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), DaySetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        // Reverse order of init: the print module goes while the data module still exists.
        DestroyDMDruck();
        m_dm.reset();
    }

    // The fields appear in the order in which they are asked for. Where a room has no reservation,
    // numbers read as 0 and names as empty, hence "104|0|0|0||Nein"; the last field is the false
    // passed as showAll.
    void everyRoomWithItsReservationOfTheDay()
    {
        // 101: the departing reservation, not the arriving one; 102: the detail of the day;
        // 103: of two with the same departure the earlier arrival, the cancelled one never;
        // 104 (inactive): empty groups.
        QCOMPARE(ListTest::Records(BelegungsSource(June(10), false),
                                   {"OBJEKT.OBJ_NR", "RES.RES_NR", "RESDET.RDET_ANZERW",
                                    "BUCH.BUCH_NR", "KND.KND_NAME1", "Parameter.ShowAll"},
                                   m_dm->Env.Home()),
                 QStringList({"101|20|1|1|Meier|Nein", "102|22|3|2|Acme GmbH|Nein",
                              "103|23|0|2|Acme GmbH|Nein", "104|0|0|0||Nein"}));
    }

    void theBoardListNamesTheMasterAndTheGuests()
    {
        // A person is named with first name before surname, "Anna Meier", a firm by KND_NAME1
        // alone, so "Einkauf" does not appear. Without a reservation the master is empty.
        QCOMPARE(ListTest::Records(
                     VerpflegungsSource(June(10)),
                     {"OBJEKT.OBJ_NR", "RES.RES_NR", "RESDET.RDET_ANZERW", "Gaeste.Master"},
                     m_dm->Env.Home()),
                 QStringList({"101|20|1|Anna Meier", "102|22|3|Acme GmbH", "103|23|0|Acme GmbH",
                              "104|0|0|"}));
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(
            VerpflegungsSource(June(10)), QStringLiteral("Verpflegungsliste.lst"), &problems);
        // Layout problems are checked first, so that a broken layout reports its own messages
        // rather than a text that was not found. The contains() calls below compare whole entries,
        // so the line break in "Anna Meier\n" has to be there.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Only rooms taken on the day print: 101 and 102.
        for (const char *t : {"Zimmer 101", "Anna Meier\n", "Hans Lang\n", "2 Zimmer/Objekte"})
            QVERIFY2(printed.contains(QString::fromUtf8(t)), qPrintable(printed.join(u'|')));
        // The source does yield room 103 with reservation 23, as compared above. It starts on the
        // 11th, so it is the layout that leaves the room out.
        QVERIFY(!printed.contains(QStringLiteral("Zimmer 103")));
    }

    void theOccupancyLayoutHidesFreeRoomsUnlessAsked_data()
    {
        // The second column tells whether rooms 103 and 104 are expected in print.
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<bool>("free");
        QTest::newRow("free rooms shown") << true << true;
        QTest::newRow("free rooms hidden") << false << false;
    }
    void theOccupancyLayoutHidesFreeRoomsUnlessAsked()
    {
        QFETCH(bool, showAll);
        QFETCH(bool, free);
        QStringList problems;
        // The source yields free rooms even with showAll false, as the first test shows; hiding
        // them is up to the layout, so it takes a real print to check it.
        const QStringList printed = ListTest::ShippedTexts(
            BelegungsSource(June(10), showAll), QStringLiteral("Belegungsliste.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(printed.contains(QStringLiteral("Datum: 10.06.2026")));
        QVERIFY(printed.contains(QStringLiteral("Zimmer 102")));
        QCOMPARE(printed.contains(QStringLiteral("Zimmer 104")), free);
        // Room 103 counts as free on the 10th although its record carries a reservation, because
        // that one begins a day later.
        QCOMPARE(printed.contains(QStringLiteral("Zimmer 103")), free);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included here,
// after the declaration.
QTEST_MAIN(TestZimmerTagslisten)
#include "tst_zimmertagslisten.moc"
