/*
 * Checks the path from booked nights to Hotelspider inventory entries and back to the stored send
 * states. ChooseCalcRoomType picks full mode (crMax) or renewal (crMaxRenew) from those states,
 * CalcRooms fills a table of occupied rooms per category and night and sets due reservations to
 * state 3, CutInventory turns the table into date ranges, and ResetHSStatus settles the
 * reservations a sent range covers. The order matters: the mode is chosen before CalcRooms changes
 * the states it depends on. The cutting tests work on a hand-made table, the others on a test
 * database, and the last one runs the whole chain twice around a moved reservation.
 */
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "foundation/db/query.h"
#include "interfaces/hotelspider/hsavailability.h"
#include "interfaces/hotelspider/hstest.h"

#include <QTest>

#include <numeric>

GASTRION_DB_TEST


namespace {

// A fixed "today" keeps window and counts independent of the clock. As it is the first of a month,
// offset n is day n+1 in the expected strings: offset 4 reads "05".
const QDate kAvailToday(2027, 3, 1);

QDate AvailDay(int offset)
{
    return kAvailToday.addDays(offset);
}

TDateTime AvailToday()
{
    return TDateTime::fromDate(kAvailToday);
}

// The pointer leads into data.Rows, so it holds only while data lives and its rows stay unchanged.
// A category without a row gives nullptr, which callers check first.
const THSCategoryDays *AvailRow(const THSDataArray &data, const QString &hsid)
{
    for (const THSCategoryDays &r : data.Rows)
        if (r.HSID == hsid)
            return &r;
    return nullptr;
}

// value(0) turns a missing reservation into an empty string, so the comparison fails with a
// message instead of reading past the list.
QString AvailStatus(const TTestDataModule &m, int resNr)
{
    return HSTest::HSRows(m.Conn(), S("select RES_HSSTATUS from RES where RES_NR = %1").arg(resNr)).value(0);
}

// A table of one category over n nights with the given counts and touched nights ("x").
THSDataArray AvailTable(const QList<int> &counts, const QString &touched = QString())
{
    THSDataArray d;
    THSCategoryDays row;
    row.ObjTyp = S("DZ");
    row.HSID = S("RT-DZ");
    row.Rooms = 3;
    for (int i = 0; i < counts.size(); ++i) {
        d.Dates << AvailDay(i).toString(Qt::ISODate);
        row.Count << counts.at(i);
        // Without a pattern every night counts as touched. A pattern needs at least one character
        // per count, since at(i) does no bounds handling of its own.
        row.Touched << (touched.isEmpty() || touched.at(i) == u'x');
    }
    d.Rows << row;
    return d;
}

// Writes an entry as "room type first..last count/type". mid(8) keeps only the day of an ISO date,
// so ranges in different months can look alike; the data used here stays within one month.
QStringList AvailEntries(const TListInventoryUpdate &list)
{
    QStringList out;
    for (const TEntryInventoryUpdate &e : list)
        out << QStringLiteral("%1 %2..%3 %4/%5").arg(e.HSRoomId, e.HSStart.mid(8), e.HSEnd.mid(8),
                                                     e.HSCount, e.HSCountType);
    return out;
}

} // namespace

// RES_HSSTATUS as these tests use it: 1 and 2 are due, 3 is picked up by CalcRooms but not yet
// fully sent, 0 is settled. A 0 can also mean that the category has no room type, so 0 alone does
// not prove a transfer.
class TestHSAvailability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // The hook is static and outlives a test. Clearing it here also works after a failed check,
    // which leaves the test function early.
    void cleanup() { TBuchungSpeicher::ChannelManagerActive = {}; }

    void window_runsToTheEndOfNextYear()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms);
        THSDataArray data;
        CalcRooms(crMax, data, AvailToday());
        // The end day is exclusive: 306 days left in the first year plus 366 in the leap year make
        // 672 dates, the last being 31 December.
        QCOMPARE(data.Dates.size(), int(kAvailToday.daysTo(QDate(2029, 1, 1))));
        QCOMPARE(data.Dates.first(), S("2027-03-01"));
        QCOMPARE(data.Dates.last(), S("2028-12-31"));
        // Offered categories with a room type, ordered by it; the offered rooms counted.
        QCOMPARE(data.Rows.size(), 2);
        QCOMPARE(data.Rows.at(0).HSID, S("RT-DZ"));
        QCOMPARE(data.Rows.at(0).Rooms, 3);
        QCOMPARE(data.Rows.at(1).HSID, S("RT-EZ"));
        QCOMPARE(data.Rows.at(1).Rooms, 1);
    }

    void noOfferedRoom_noEntry()
    {
        // The category is offered and has a room type, but its only room is not offered. The
        // category then has to be absent altogether, not present with zero rooms.
        TTestDataModule m(QString(), {S("insert into OBJTYP (OBJT_KUERZEL, OBJT_HOTELSPIDER, OBJT_HSID) "
                                        "values ('DZ', 1, 'RT-DZ')"),
                                      S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')")});
        THSDataArray data;
        CalcRooms(crMax, data, AvailToday());
        QVERIFY(data.Rows.isEmpty());
        QVERIFY(CutInventory(data, crMax).isEmpty());
    }

    // Which nights a reservation occupies, and what marks it due in the full mode.
    void counting_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("storno");
        QTest::addColumn<QString>("firstNights"); // DZ counts of nights 0..3
        QTest::addColumn<QString>("status");      // RES_HSSTATUS after the full mode
        // Nights run from arrival to the day before departure. Offsets -1 to 2 mean nights -1, 0
        // and 1; the first lies before the window, leaving "1100".
        QTest::newRow("yesterday to the day after tomorrow") << 101 << -1 << 2 << 0 << S("1100") << S("3");
        QTest::newRow("departs today") << 101 << -3 << 0 << 0 << S("0000") << S("1");
        QTest::newRow("arrives today, three nights") << 102 << 0 << 3 << 0 << S("1110") << S("3");
        QTest::newRow("cancelled") << 101 << 0 << 3 << 1 << S("0000") << S("1");
        QTest::newRow("room not offered") << 202 << 0 << 3 << 0 << S("0000") << S("1");
        QTest::newRow("no room") << 0 << 0 << 3 << 0 << S("0000") << S("1");
        QTest::newRow("category not offered") << 401 << 0 << 3 << 0 << S("0000") << S("1");
        // The state drops from 1 to 0 here, unlike the rows above that keep 1: without a room type
        // there is nothing to send.
        QTest::newRow("category without room type") << 301 << 0 << 3 << 0 << S("0000") << S("0");
        // Offset 672 is the first day past the window. No night is counted, yet the reservation is
        // still marked 3.
        QTest::newRow("1 January after next") << 101 << int(kAvailToday.daysTo(QDate(2029, 1, 1)))
                                              << int(kAvailToday.daysTo(QDate(2029, 1, 1))) + 1 << 0
                                              << S("0000") << S("3");
    }
    void counting()
    {
        QFETCH(int, room);
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, storno);
        QFETCH(QString, firstNights);
        QFETCH(QString, status);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSRes(1, room, AvailDay(von), AvailDay(bis), 1, storno)});
        THSDataArray data;
        CalcRooms(crMax, data, AvailToday());
        const THSCategoryDays *dz = AvailRow(data, S("RT-DZ"));
        QVERIFY(dz);
        QString nights;
        for (int i = 0; i < 4; ++i)
            nights += QString::number(dz->Count.at(i));
        QCOMPARE(nights, firstNights);
        // The sum over the whole window must equal the ones in the first four nights, so a night
        // counted anywhere later fails too.
        QCOMPARE(std::accumulate(dz->Count.begin(), dz->Count.end(), 0), firstNights.count(u'1'));
        QCOMPARE(AvailStatus(m, 1), status);
    }

    void cutting_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("touched");
        QTest::addColumn<bool>("renew");
        QTest::addColumn<QStringList>("entries");
        // A range ends after seven nights or when the count changes. Full mode lists type 1 with
        // all rooms first, then type 14 with rooms less occupied ones: 3 - 1 = 2, then 3 - 2 = 1.
        // Type 1 is cut at the same nights although its value stays 3.
        QTest::newRow("ten equal days, then another count")
            << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2} << QString() << false
            << QStringList{S("RT-DZ 01..07 3/1"), S("RT-DZ 08..10 3/1"), S("RT-DZ 11..11 3/1"),
                           S("RT-DZ 01..07 2/14"), S("RT-DZ 08..10 2/14"), S("RT-DZ 11..11 1/14")};
        // Four occupied of three rooms gives -1; the value is not clamped to 0.
        QTest::newRow("overbooked night") << QList<int>{3, 4} << QString() << false
            << QStringList{S("RT-DZ 01..01 3/1"), S("RT-DZ 02..02 3/1"), S("RT-DZ 01..01 0/14"),
                           S("RT-DZ 02..02 -1/14")};
        // Renewal lists type 14 only. Nights 1 to 3 are touched, but the count falls from 1 to 0
        // at night 3, so that stretch splits into 02..03 and 04..04. Untouched nights produce
        // nothing.
        QTest::newRow("renew: touched nights only")
            << QList<int>{0, 1, 1, 0, 0, 2, 2} << S("-xxx--x") << true
            << QStringList{S("RT-DZ 02..03 2/14"), S("RT-DZ 04..04 3/14"), S("RT-DZ 07..07 1/14")};
    }
    void cutting()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QString, touched);
        QFETCH(bool, renew);
        QFETCH(QStringList, entries);
        QCOMPARE(AvailEntries(CutInventory(AvailTable(counts, touched), renew ? crMaxRenew : crMax)),
                 entries);
    }

    // Touching and overlapping changes of a room type make one stretch; a gap starts another.
    void renew_mergesChangedStretches()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSRes(1, 101, AvailDay(1), AvailDay(3), 2),
            HSTest::HSRes(2, 102, AvailDay(3), AvailDay(5), 1),
            HSTest::HSRes(3, 103, AvailDay(7), AvailDay(8), 3),
            HSTest::HSRes(4, 101, AvailDay(20), AvailDay(22), 0), // sent, untouched
            HSTest::HSRes(5, 102, AvailDay(4), AvailDay(21), 0)});
        QCOMPARE(ChooseCalcRoomType(), crMaxRenew);
        THSDataArray data;
        CalcRooms(crMaxRenew, data, AvailToday());
        // Nights 1-4 and 7 touched; the sent reservation 5 counts inside them.
        QCOMPARE(AvailEntries(CutInventory(data, crMaxRenew)),
                 (QStringList{S("RT-DZ 02..04 2/14"), S("RT-DZ 05..05 1/14"), S("RT-DZ 08..08 1/14")}));
        // States 2, 1 and 3 all made their nights due. Night 4 holds reservations 2 and 5, hence 3
        // - 2 = 1 for the 5th, while reservation 4 keeps its 0.
        QCOMPARE(AvailStatus(m, 1), S("3"));
        QCOMPARE(AvailStatus(m, 4), S("0"));
    }

    // Only a sent reservation of a category with a room type shows that anything was sent.
    void modeChoice_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::newRow("nothing sent") << 101 << 1 << int(crMax);
        QTest::newRow("sent") << 101 << 0 << int(crMaxRenew);
        QTest::newRow("0 for want of a room type") << 301 << 0 << int(crMax);
    }
    void modeChoice()
    {
        QFETCH(int, room);
        QFETCH(int, status);
        QFETCH(int, mode);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSRes(1, room, AvailDay(1), AvailDay(3), status)});
        QCOMPARE(int(ChooseCalcRoomType()), mode);
    }

    void resetStatus_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("after"); // status|HSBIS day
        // The entry covers the nights of the 2nd to the 8th (offsets 1 to 7).
        QTest::newRow("departs on the entry's last day") << 5 << 7 << S("101") << S("0|08");
        QTest::newRow("last night is the entry's last") << 5 << 8 << S("101") << S("0|09");
        // Nights 5 to 9 reach past the entry, so the state stays 3 and RES_HSBIS records the
        // entry's last day, the 8th, as the point reached. When fully covered, it holds the
        // departure day instead.
        QTest::newRow("departs three days later") << 5 << 10 << S("101") << S("3|08");
        QTest::newRow("other room type") << 5 << 7 << S("201") << S("3|--");
        QTest::newRow("outside the entry") << 9 << 10 << S("101") << S("3|--");
    }
    void resetStatus()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(QString, room);
        QFETCH(QString, after);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSRes(1, room.toInt(), AvailDay(von), AvailDay(bis), 3),
            S("insert into RESSTORNO (RS_NR, RS_OBJ, RS_VON, RS_BIS, RS_DATASTORNO, RS_HSSTATUS) "
              "values (9, %1, '%2', '%3', 0, 3)")
                .arg(room, TDateTime::fromDate(AvailDay(von)).toSqlText(),
                     TDateTime::fromDate(AvailDay(bis)).toSqlText())});
        // The end date is the last night covered, not a departure day: offset 7 is the night of
        // the 8th.
        ResetHSStatus({S("RT-DZ"), AvailDay(1).toString(Qt::ISODate),
                       AvailDay(7).toString(Qt::ISODate), S("2"), S("14"), S("Allocation"), S("0")});
        TQuery q(m.Conn(), S("select RES_HSSTATUS, RES_HSBIS from RES"));
        q.Open();
        QVERIFY(!q.Eof());
        const TDateTime hsbis = q.AsDateTime(S("RES_HSBIS"));
        const QString day = hsbis.isZero() ? S("--") : hsbis.date().toString(S("dd"));
        QCOMPARE(q.AsString(S("RES_HSSTATUS")) + u'|' + day, after);
        // The copy goes with the reservation it stands for.
        const QString copies = after.startsWith(u'3') && day == S("--") ? S("1") : S("0");
        // The RESSTORNO row survives only where the entry did not reach the reservation ("3|--").
        // It is gone for "3|08" as well, although the reservation itself is still at 3.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from RESSTORNO")).value(0), copies);
    }

    // A booking's reservation moved from the nights of the 10th and 11th to those of the 12th
    // and 13th is sent: its old nights through the copy, its new nights with it counted.
    void movedReservation_isSent()
    {
        // Another reservation, sent with the first, makes the second transfer a renewal.
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            S("update KND set KND_TYP = 0, KND_NAME1 = 'Muster' where KND_NR = 1"),
            HSTest::HSRes(900, 103, AvailDay(100), AvailDay(101), 1)});
        TBuchungSpeicher::ChannelManagerActive = [] { return true; };
        TBuchung b;
        b.KndNr = 1;
        auto res = std::make_unique<TReserv>();
        res->ObjTyp = S("DZ");
        res->von = TDateTime::fromDate(AvailDay(10));
        res->bis = TDateTime::fromDate(AvailDay(12));
        res->Details.First()->von = res->von;
        b.ReservList.push_back(std::move(res));
        QVERIFY(b.SaveBuchung());
        // Sent in full: every state 0 now.
        THSDataArray data;
        QCOMPARE(ChooseCalcRoomType(), crMax);
        CalcRooms(crMax, data, AvailToday());
        // Full mode lists the same nights under types 1 and 14; only the type 14 entries are used
        // to settle the states.
        for (const TEntryInventoryUpdate &e : CutInventory(data, crMax))
            if (e.HSCountType == u"14")
                ResetHSStatus(e);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_HSSTATUS from RES where RES_NR <> 900")), QStringList{S("0")});

        TBuchung moved;
        QVERIFY(moved.LoadBuchung(b.Nr));
        // The list still owns the reservation; r is valid only as long as moved keeps it.
        TReserv *r = moved.ReservList.front().get();
        QVERIFY(moved.ChangeRes(r, r->Typ, TDateTime::fromDate(AvailDay(12)),
                                TDateTime::fromDate(AvailDay(14)), r->ObjTyp, r->Optbis, 0,
                                r->Verpflegung, nullptr, false));
        QVERIFY(moved.SaveBuchung());

        // Reservation 900 is now at 0, which proves an earlier transfer even though the moved one
        // is due again.
        QCOMPARE(ChooseCalcRoomType(), crMaxRenew);
        CalcRooms(crMaxRenew, data, AvailToday());
        const TListInventoryUpdate entries = CutInventory(data, crMaxRenew);
        // Offsets 10 and 11 are the 11th and 12th: free again, so 3. Offsets 12 and 13 hold the
        // reservation, so 3 - 1 = 2.
        QCOMPARE(AvailEntries(entries),
                 (QStringList{S("RT-DZ 11..12 3/14"), S("RT-DZ 13..14 2/14")}));
        // No filter is needed, as renewal yields type 14 only. Both entries are settled: one
        // clears the copy for the old nights, the other the reservation.
        for (const TEntryInventoryUpdate &e : entries)
            ResetHSStatus(e);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_HSSTATUS from RES where RES_NR <> 900")), QStringList{S("0")});
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from RESSTORNO")), QStringList{S("0")});
    }
};

// The class with Q_OBJECT sits in a .cpp, so moc's output has to be included below it for the test
// to link.
QTEST_MAIN(TestHSAvailability)
#include "tst_hsavailability.moc"
