/*
 * Runs the ways of confirming an option against the same stored booking and compares what the
 * database holds afterwards. Each data row stores an option and a firm stay, loads the booking to
 * learn the option's number, takes one path, and reads the booking into a fresh object. The paths
 * are the option monitor's function, the reservation dialog, and the room plan's single and group
 * confirmations.
 */
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/lookups/dmcommon.h"
#include "frontdesk/optionen.h"
#include "frontdesk/ui/dlgresedit.h"
#include "roomplan/bpdata.h"
#include "roomplan/planaktion.h"

#include <QComboBox>
#include <QDate>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Day 1 is the first of March 2027.
TDateTime OBDay(int d)
{
    // Days past the month's end roll over: day 1 adds nothing, day 32 adds 31 days and gives 1
    // April.
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}

// A stored booking of customer 1: an option in room 101 from the 10th to the 13th, marked as
// offered or not, and a firm stay in room 102 beside it.
int OBStoreOption(bool offered)
{
    TBuchung b;
    b.KndNr = 1;
    // Both stays share dates, room type and option date; only type, offer mark and room number
    // differ. The room number is thus what tells them apart after loading.
    for (int room : {101, 102}) {
        auto r = std::make_unique<TReserv>();
        r->Typ = room == 101 ? rtOption : rtFest;
        r->Optbis = OBDay(5);
        r->Status = room == 101 && offered ? resOffer : resNone;
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = room;
        r->WunschObj = room;
        r->von = OBDay(10);
        r->bis = OBDay(13);
        r->Details.First()->von = OBDay(10);
        r->Details.First()->AnzErw = 2;
        r->Details.First()->Preis = 80;
        b.ReservList.push_back(std::move(r));
    }
    // 0 stands for a failed save, which the test checks before it loads anything.
    return b.SaveBuchung() ? b.Nr : 0;
}

// The pointer belongs to the booking and is valid only as long as that booking keeps the
// reservation. Callers use the result without a null check, so the option has to stay in room 101
// on every path.
TReserv *OBOptionOf(TBuchung &b)
{
    for (const auto &r : b.ReservList)
        if (r->ObjNr == 101)
            return r.get();
    return nullptr;
}

} // namespace

class TestOptionBestaetigung : public QObject
{
    Q_OBJECT
    TDMCommon m_common;

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // The global only borrows the member, which lives as long as the test object; cleanup clears
    // it again.
    void init() { DMCommon = &m_common; }
    void cleanup() { DMCommon = nullptr; }

    // Every way of confirming an option stores a firm reservation without the offer mark; the
    // room plan offers its confirmations only for options not marked as offered.
    void confirming_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("offered");
        // The type and status expected after the run, not those stored before it.
        QTest::addColumn<int>("typ");
        QTest::addColumn<int>("status");
        // clang-format off
        QTest::newRow("monitor, offered") << "monitor" << true << int(rtFest) << int(resNone);
        QTest::newRow("monitor") << "monitor" << false << int(rtFest) << int(resNone);
        QTest::newRow("booking dialog, offered") << "dialog" << true << int(rtFest) << int(resNone);
        QTest::newRow("booking dialog") << "dialog" << false << int(rtFest) << int(resNone);
        QTest::newRow("room plan") << "plan" << false << int(rtFest) << int(resNone);
        QTest::newRow("room plan, offered: not confirmed") << "plan" << true << int(rtOption) << int(resOffer);
        QTest::newRow("group") << "group" << false << int(rtFest) << int(resNone);
        QTest::newRow("group, offered: not confirmed") << "group" << true << int(rtOption) << int(resOffer);
        // clang-format on
    }
    void confirming()
    {
        QFETCH(QString, path);
        QFETCH(bool, offered);
        QFETCH(int, typ);
        QFETCH(int, status);
        // Declared before the bookings, the dialog and the plan data, so that it is destroyed
        // after them.
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = OBStoreOption(offered);
        QVERIFY(nr > 0);
        TBuchung loaded;
        QVERIFY(loaded.LoadBuchung(nr));
        const int resNr = OBOptionOf(loaded)->Nr;
        if (path == u"monitor") {
            QVERIFY(OptionBestaetigen(nr, resNr));
        } else if (path == u"dialog") {
            // The dialog edits the loaded booking in memory, so the test saves that booking itself
            // after Uebernehmen. The monitor path gets only the two numbers and leaves this object
            // as it was.
            TdlgResEdit dlg(nullptr, &loaded, OBOptionOf(loaded), rmEdit, 0, nullptr);
            Child<QComboBox>(&dlg, "cbStatus")->setCurrentIndex(0); // "Fest"
            QVERIFY(dlg.Uebernehmen());
            QVERIFY(loaded.SaveBuchung());
        } else {
            TBPData bpd(m.Conn());
            // The range from 1 March to 1 April takes in the stay of the 10th to the 13th;
            // otherwise no item would be found for it.
            bpd.ReadRes({OBDay(1), OBDay(32)}, true, false);
            const TBelegItem *item = bpd.GetBelegItemByResNr(resNr);
            QVERIFY(item);
            // Yes is queued for the offered rows as well, so an option that stays unconfirmed
            // there cannot be put down to a No.
            m.Env.Msgs().QueueAnswer(mrYes);
            TBuchung working;
            TPlanAktion a(working, nullptr);
            if (path == u"plan")
                a.OptionBestaetigen(TBarSeen::Of(*item));
            else
                a.GruppenOptionBestaetigen(TBarSeen::Of(*item));
        }
        // A fresh object, so that the comparison sees what was stored and not what a path changed
        // in memory.
        TBuchung after;
        QVERIFY(after.LoadBuchung(nr));
        QCOMPARE(int(OBOptionOf(after)->Typ), typ);
        QCOMPARE(int(OBOptionOf(after)->Status), status);
        // The firm stay beside it keeps what it was.
        for (const auto &r : after.ReservList)
            if (r->ObjNr == 102)
                QCOMPARE(int(r->Status), int(resNone));
    }
};

QTEST_MAIN(TestOptionBestaetigung)
#include "tst_optionbestaetigung.moc"
