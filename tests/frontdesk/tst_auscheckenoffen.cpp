/*
 * Drives the check-out paths of the room plan, the departures and the single guest, and checks
 * whether they ask before a stay leaves with open positions. A data row stores a new booking
 * through ACStoredStay, marks chosen rooms as invoiced by SQL and queues the answers before the
 * path runs, since nobody sits at the dialogs. The outcome is read from the recorded message texts
 * and from status counts in the database, not from objects in memory.
 */
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "frontdesk/tageslisten.h"
#include "roomplan/bpdata.h"
#include "roomplan/planaktion.h"

#include <QDate>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Day 1 is the first of March 2027.
TDateTime ACDay(int d)
{
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}

void ACRun(const QString &sql)
{
    DDBasic->NewCommand(sql)->ExecSQL();
}

// Reads the first column of the first row without checking that there is one, so the query has to
// return a row.
int ACCount(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

// A stored booking of customer 1 with rooms 101 (guests 2 and 3) and 102 (guest 1), both from
// the 10th to the 13th at 80.00 a night, checked in; the lodging is posted and not invoiced.
int ACStoredStay()
{
    TBuchung b;
    b.KndNr = 1;
    const QList<QList<int>> guests = {{2, 3}, {1}};
    for (int i = 0; i < 2; ++i) {
        const int room = 101 + i;
        TReserv *r = b.AddRes(rtFest, ACDay(10), ACDay(13), QStringLiteral("DZ"), TDateTime(), room,
                              false, 2, 0, 0, 2, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        r->ChooseObj(room);
        for (int knd : guests[i]) {
            auto g = std::make_unique<TGast>();
            g->KndNr = knd;
            g->Res = r;
            g->von = r->von;
            g->bis = r->bis;
            b.GastList.push_back(std::move(g));
        }
    }
    // 0 tells the caller that nothing was stored; the tests check for a number above 0 before they
    // go on.
    if (!b.SaveBuchung())
        return 0;
    // Both updates have no where clause and so presume that this booking is alone in the database.
    // They bypass b, so the new status is seen only by code that reads the tables afterwards.
    ACRun(QStringLiteral("update RES set RES_STATUS = 1"));
    ACRun(QStringLiteral("update BUCHGAST set BG_STATUS = 1"));
    return b.Nr;
}

int ACResNrOf(int room)
{
    return ACCount(QStringLiteral("select RES_NR from RES where RES_OBJ = %1").arg(room));
}

} // namespace

class TestAuscheckenOffen : public QObject
{
    Q_OBJECT
    QStringList m_tel;
    TDMCommon m_common;

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // The recorder is given the address of m_tel, so cleanupTestCase takes it out again while
        // the member still exists.
        SetTelVerbuch(std::make_unique<TRecordingTel>(&m_tel));
    }
    void cleanupTestCase() { SetTelVerbuch(nullptr); }
    // The global pointer is set before and cleared after each data row, so it never outlives the
    // test object.
    void init() { DMCommon = &m_common; }
    void cleanup() { DMCommon = nullptr; }

    // Every check-out path asks before a room leaves with positions nobody invoiced; Yes checks
    // out all the same, No leaves the stay as it was; an invoiced room is asked about no more.
    void checkOut_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("invoiced"); // rooms whose positions are invoiced
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question"); // empty: none asked
        QTest::addColumn<int>("roomsOut"); // reservations checked out afterwards
        QTest::addColumn<int>("guestsOut");
        const QString one = QStringLiteral("Zimmer 101 hat noch nicht abgerechnete Leistungen."
                                           "\rTrotzdem auschecken ?");
        const QString both = QStringLiteral("Die Zimmer 101, 102 haben noch nicht abgerechnete "
                                            "Leistungen.\rTrotzdem auschecken ?");
        // clang-format off
        QTest::newRow("room plan, open, yes") << "plan" << "" << int(mrYes) << one << 1 << 2;
        QTest::newRow("room plan, open, no") << "plan" << "" << int(mrNo) << one << 0 << 0;
        // No is queued although no question is expected: had it been asked, the room would have
        // stayed and roomsOut would be 0.
        QTest::newRow("room plan, invoiced") << "plan" << "101" << int(mrNo) << "" << 1 << 2;
        QTest::newRow("group, both open, yes") << "group" << "" << int(mrYes) << both << 2 << 3;
        QTest::newRow("group, both open, no") << "group" << "" << int(mrNo) << both << 0 << 0;
        // Both rooms leave, but the question names just room 101, because the positions of 102 are
        // invoiced.
        QTest::newRow("group, one invoiced") << "group" << "102" << int(mrYes) << one << 2 << 3;
        QTest::newRow("departures, open, yes") << "room" << "" << int(mrYes) << one << 1 << 2;
        QTest::newRow("departures, open, no") << "room" << "" << int(mrNo) << one << 0 << 0;
        QTest::newRow("departures, invoiced") << "room" << "101,102" << int(mrNo) << "" << 1 << 2;
        // Room 101 has two guests; while one of them stays, the other leaves without a question
        // and the reservation stays checked in.
        QTest::newRow("guest leaving another") << "guest" << "" << int(mrNo) << "" << 0 << 1;
        // The one guest counted here is guest 3, whom the test itself has set to checked out.
        QTest::newRow("last guest, open, no") << "last guest" << "" << int(mrNo) << one << 0 << 1;
        // Both guests are out, yet roomsOut stays 0: checking out the last guest does not check
        // out the reservation.
        QTest::newRow("last guest, open, yes") << "last guest" << "" << int(mrYes) << one << 0 << 2;
        QTest::newRow("last guest, invoiced") << "last guest" << "101" << int(mrNo) << "" << 0 << 2;
        // clang-format on
    }
    void checkOut()
    {
        QFETCH(QString, path);
        QFETCH(QString, invoiced);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(int, roomsOut);
        QFETCH(int, guestsOut);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = ACStoredStay();
        QVERIFY(nr > 0);
        // Without posted lodging no question could come up, and the rows that expect none would
        // pass for the wrong reason.
        QVERIFY(ACCount(QStringLiteral("select count(*) from LEISTKONTO where LK_RESNR = %1")
                            .arg(ACResNrOf(101)))
                > 0);
        // Skipping empty parts keeps an empty column from running the update for room 0.
        for (const QString &room : invoiced.split(u',', Qt::SkipEmptyParts))
            ACRun(QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1 where LK_RESNR = %1")
                      .arg(ACResNrOf(room.toInt())));
        if (path == u"last guest") {
            // Guest 3 has left room 101 already.
            ACRun(QStringLiteral("update BUCHGAST set BG_STATUS = 2 where BG_KNDNR = 3"));
        }
        // Drops what the setup may have reported, so that the texts compared below come from the
        // path under test.
        m.Env.Msgs().Clear();
        if (path == u"plan" || path == u"group") {
            TBPData bpd(m.Conn());
            // The range runs from 1 March to 1 April and so includes the stay from the 10th to the
            // 13th.
            bpd.ReadRes({ACDay(1), ACDay(32)}, true, false);
            const TBelegItem *item = bpd.GetBelegItemByResNr(ACResNrOf(101));
            QVERIFY(item);
            m.Env.Msgs().QueueAnswer(mrYes); // "Check-Out durchführen ?"
            m.Env.Msgs().QueueAnswer(answer);
            TBuchung working;
            TPlanAktion a(working, nullptr);
            if (path == u"plan")
                a.CheckOut(TBarSeen::Of(*item));
            else
                a.GruppenCheckOut(TBarSeen::Of(*item));
        } else if (path == u"room") {
            m.Env.Msgs().QueueAnswer(answer);
            const auto list = LoadTagesRes(TTagesArt::Abreise, ACDay(13));
            // Both rooms depart on the 13th, so the entry is picked by its room and not by its
            // position.
            const auto it = std::find_if(list.begin(), list.end(), [](const TTagesRes &r) {
                return r.Obj == 101;
            });
            QVERIFY(it != list.end());
            ZimmerCheckOut(*it);
        } else {
            m.Env.Msgs().QueueAnswer(answer);
            const auto gaeste = LoadTagesGaeste(TTagesArt::Abreise, ACResNrOf(101), ACDay(13));
            QVERIFY(!gaeste.empty());
            GastCheckOut(gaeste.front());
        }
        const QStringList texts = m.Env.Msgs().Texts();
        // The room plan paths also ask for a general confirmation; the filter leaves that text out
        // of the comparison.
        const QStringList asked = texts.filter(QStringLiteral("nicht abgerechnete"));
        QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList {question});
        QCOMPARE(ACCount(QStringLiteral("select count(*) from RES where RES_STATUS = 2")),
                 roomsOut);
        QCOMPARE(ACCount(QStringLiteral("select count(*) from BUCHGAST where BG_STATUS = 2")),
                 guestsOut);
    }

    // A worker, whom nobody answers, does not check out a room with open positions.
    void workerKeepsTheStay()
    {
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = ACStoredStay();
        QVERIFY(nr > 0);
        // The worker context starts after the booking is stored, so the setup still runs in the
        // normal one.
        TUseWorkContext use(TBuchungContext::ForWorker());
        TBuchung b;
        QVERIFY(b.LoadBuchung(nr));
        // The booking was loaded again, so it carries the checked-in status that was written by
        // SQL.
        QVERIFY(!b.AuscheckenTrotzOffenerLeistungen({b.ResByNr(ACResNrOf(101))}));
    }
};

QTEST_MAIN(TestAuscheckenOffen)
#include "tst_auscheckenoffen.moc"
