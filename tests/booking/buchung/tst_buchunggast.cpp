#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "common/testdb.h"

#include <QTest>

namespace {

// Counted from the current day, since whether a guest is checked in on binding depends on the
// arrival being today.
TDateTime GastDay(int d)
{
    return TDateTime::Today().addDays(d);
}

// A detail is a pair of start day and adults and holds until the next one starts: {{1, 2}, {3, 1}}
// means two adults from day 1 and one from day 3.
TReserv *Room(TBuchung &b, int von, int bis, QList<QPair<int, int>> details)
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = QStringLiteral("DZ");
    // Numbers rooms in order of creation, 101, 102 and so on, so two rooms of one booking differ.
    r->ObjNr = 101 + int(b.ReservList.size());
    r->von = GastDay(von);
    r->bis = GastDay(bis);
    // A new reservation brings details of its own; they go first, so that just the given ones
    // count.
    r->Details.ClearResDets();
    for (const auto &[from, adults] : details) {
        TResDetail *d = r->Details.Add();
        d->von = GastDay(from);
        d->AnzErw = adults;
    }
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

// The guest is in the booking but in no room: reservation and dates are left for BindGastToRes or
// the test to set.
TGast *Guest(TBuchung &b, int knd)
{
    auto g = std::make_unique<TGast>();
    g->KndNr = knd;
    g->Name1 = QStringLiteral("Gast %1").arg(knd);
    b.GastList.push_back(std::move(g));
    return b.GastList.back().get();
}

QList<QPair<TDateTime, TDateTime>> g_dialogPeriods;

// Notes the nights proposed to the user and confirms them unchanged.
bool RecordingDialog(TBuchung *, TReserv *, TGast *gast)
{
    g_dialogPeriods << qMakePair(gast->von, gast->bis);
    return true;
}

bool CancelledDialog(TBuchung *, TReserv *, TGast *gast)
{
    // The dialog may have changed the stay before the user cancelled.
    gast->von = gast->von.addDays(1);
    return false;
}

} // namespace

class TestBuchungGast : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_dialogPeriods.clear();
        TBuchungContext::MainDefault().SetGastvonbis = RecordingDialog;
    }
    void cleanup() { TBuchungContext::MainDefault().SetGastvonbis = nullptr; }

    void aDoubleRoomTakesTwoGuests()
    {
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Room(b, 1, 5, {{1, 2}});
        QVERIFY(b.BindGastToRes(r, Guest(b, 1)));
        TGast *second = Guest(b, 2);
        QVERIFY(b.BindGastToRes(r, second));
        // One detail with two adults covers the whole stay, so both guests fit from day 1 to day 5
        // and there is nothing to ask.
        QVERIFY(g_dialogPeriods.isEmpty());
        QCOMPARE(second->von, GastDay(1));
        QCOMPARE(second->bis, GastDay(5));
        TGast *third = Guest(b, 3);
        QVERIFY(!b.BindGastToRes(r, third));
        // The refused guest stays in the guest list without a reservation, which is why the count
        // for day 2 remains at two.
        QVERIFY(!third->Res);
        QVERIFY(env.Msgs().Texts().last().startsWith(
            QStringLiteral("Es kann kein weiterer Gast hinzugefügt werden")));
        QCOMPARE(b.GastCountAtTime(r, GastDay(2)), 2);
    }

    void theDialogOpensWithTheFreeNights_data()
    {
        QTest::addColumn<QList<int>>("adults"); // from day 1 and day 3
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        // With the first guest in, one place is free on days 1 and 2 and none from day 3, so 1 to
        // 3 is proposed. With 3 and 2 adults a place is free throughout; the dialog still opens,
        // with the full stay.
        QTest::newRow("fewer adults later") << QList<int> {2, 1} << 1 << 3;
        QTest::newRow("places vary") << QList<int> {3, 2} << 1 << 5;
    }
    void theDialogOpensWithTheFreeNights()
    {
        QFETCH(QList<int>, adults);
        QFETCH(int, von);
        QFETCH(int, bis);
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Room(b, 1, 5, {{1, adults[0]}, {3, adults[1]}});
        QVERIFY(b.BindGastToRes(r, Guest(b, 1)));
        // Drops what binding the first guest may have recorded, so the size of 1 below belongs to
        // the second guest.
        g_dialogPeriods.clear();
        QVERIFY(b.BindGastToRes(r, Guest(b, 2)));
        QCOMPARE(g_dialogPeriods.size(), 1);
        QCOMPARE(g_dialogPeriods[0].first, GastDay(von));
        QCOMPARE(g_dialogPeriods[0].second, GastDay(bis));
    }

    void oneGuestIsNeverInTwoRoomsAtOnce_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<bool>("accepted");
        // The first room is held from day 1 to day 5. Arriving on day 5 is allowed because that is
        // the departure day, whereas 3 to 7 and 2 to 5 share nights with it.
        QTest::newRow("overlapping") << 3 << 7 << false;
        QTest::newRow("touching") << 5 << 8 << true;
        QTest::newRow("same departure") << 2 << 5 << false;
    }
    void oneGuestIsNeverInTwoRoomsAtOnce()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(bool, accepted);
        TTestEnvironment env;
        TBuchung b;
        TReserv *first = Room(b, 1, 5, {{1, 1}});
        TReserv *second = Room(b, von, bis, {{von, 1}});
        QVERIFY(b.BindGastToRes(first, Guest(b, 7)));
        // A second guest entry with the same customer number; the number makes both the same
        // person.
        TGast *again = Guest(b, 7);
        QCOMPARE(b.BindGastToRes(second, again), accepted);
        QCOMPARE(again->Res, accepted ? second : nullptr);
        if (!accepted)
            QCOMPARE(env.Msgs().Texts().last(),
                     QStringLiteral("Der gleiche Gast kann sich nicht zur gleichen Zeit zweimal im "
                                    "Hotel aufhalten."));
    }

    void aGuestInACheckedInRoomIsCheckedInFromArrival_data()
    {
        QTest::addColumn<int>("arrival");
        QTest::addColumn<int>("status");
        // The statuses are passed as int, which QTest can store in a column without registering
        // the enum.
        QTest::newRow("arrives today") << 0 << int(gsCheckedIn);
        QTest::newRow("arrives later") << 1 << int(gsNone);
    }
    void aGuestInACheckedInRoomIsCheckedInFromArrival()
    {
        QFETCH(int, arrival);
        QFETCH(int, status);
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Room(b, arrival, 4, {{arrival, 2}});
        r->Status = resCheckedIn;
        TGast *g = Guest(b, 1);
        QVERIFY(b.BindGastToRes(r, g));
        QCOMPARE(int(g->Status), status);
        // The room has two adults and one guest, so a place is free; the refusal comes from the
        // checked-out status alone.
        r->Status = resCheckedOut;
        QVERIFY(!b.BindGastToRes(r, Guest(b, 2)));
        QCOMPARE(env.Msgs().Texts().last(), QStringLiteral("Das Zimmer ist bereits ausgecheckt."));
    }

    void aRefusedBindingLeavesTheStayAsItWas_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("message");
        // The user cancelled on purpose, so no message is expected: the joined texts must be
        // empty.
        QTest::newRow("dialog cancelled") << "cancel"
                                          << "";
        QTest::newRow("guest checked out") << "out"
                                           << "Der Gast ist bereits ausgecheckt.";
        QTest::newRow("room full") << "full"
                                   << "Es kann kein weiterer Gast hinzugefügt werden, da die Zahl "
                                      "der Personen aus der Zimmerreservierung überschritten "
                                      "würde. Bitte ändern Sie zuvor die Zimmerreservierung.";
        QTest::newRow("more guests than adults")
            << "over"
            << "Die Anzahl der eingetragenen Gäste übersteigt die Anzahl, die in der "
               "Zimmerreservierung angegeben wurde.";
    }
    void aRefusedBindingLeavesTheStayAsItWas()
    {
        QFETCH(QString, why);
        QFETCH(QString, message);
        TTestEnvironment env;
        TBuchung b;
        TReserv *before = Room(b, 1, 3, {{1, 1}});
        // Two adults from the 5th, one from the 7th: a second guest gets the dialog. None
        // from the 7th: the other guest is already one too many there.
        const int later = why == u"over" ? 0 : 1;
        TReserv *r = Room(b, 5, 9, {{5, why == u"full" ? 1 : 2}, {7, later}});
        TGast *other = Guest(b, 2);
        // Placed by hand, past the checks of BindGastToRes, so that the "over" row can start with
        // a guest where no adult is planned.
        other->Res = r;
        other->von = GastDay(5);
        other->bis = GastDay(9);
        TGast *g = Guest(b, 1);
        g->Res = before;
        g->von = GastDay(1);
        g->bis = GastDay(3);
        if (why == u"out")
            g->Status = gsCheckedOut;
        if (why == u"cancel")
            TBuchungContext::MainDefault().SetGastvonbis = CancelledDialog;
        if (why == u"over")
            TBuchungContext::MainDefault().SetGastvonbis = nullptr; // the proposed nights are checked as they stand
        QVERIFY(!b.BindGastToRes(r, g));
        // Joining the texts checks their number as well: a second message would appear after the
        // separator.
        QCOMPARE(env.Msgs().Texts().join(u'|'), message);
        QCOMPARE(g->Res, before);
        // In the "cancel" row the dialog had already moved the arrival to day 2, so day 1 here
        // proves that the old dates were put back.
        QCOMPARE(g->von, GastDay(1));
        QCOMPARE(g->bis, GastDay(3));
    }

    void uniqueGuestsAndLookups()
    {
        TTestEnvironment env;
        TBuchung b;
        TReserv *r1 = Room(b, 1, 3, {{1, 2}});
        TReserv *r2 = Room(b, 3, 5, {{3, 2}});
        // Customer 17 appears twice, first in r1 and then in r2. For the whole booking the earlier
        // entry stands for the customer; asked for r2 alone, the list gives the entry of that
        // room.
        TGast *a = Guest(b, 17);
        a->Res = r1;
        a->von = GastDay(1);
        a->bis = GastDay(3);
        TGast *a2 = Guest(b, 17);
        a2->Res = r2;
        a2->von = GastDay(3);
        a2->bis = GastDay(5);
        TGast *c = Guest(b, 4);
        c->Res = r2;
        c->von = GastDay(3);
        c->bis = GastDay(5);
        QCOMPARE(b.GetUniqueGastList(nullptr), (QList<TGast *> {a, c}));
        QCOMPARE(b.GetUniqueGastList(r2), (QList<TGast *> {a2, c}));
        QCOMPARE(b.GetFirstGast(17), a);
        QCOMPARE(b.GetGast(r2, 17, GastDay(3)), a2);
        // The lookup goes by the exact arrival day: day 4 lies within the stay from 3 to 5 and
        // still finds nothing.
        QVERIFY(!b.GetGast(r2, 17, GastDay(4)));
        QVERIFY(b.CompareGastListToResDet(r2));
        // The detail of r2 has two adults, which a2 and c fill. This third guest makes the numbers
        // differ, and back() below is the entry just added.
        Guest(b, 5)->Res = r2;
        b.GastList.back()->von = GastDay(3);
        b.GastList.back()->bis = GastDay(5);
        QVERIFY(!b.CompareGastListToResDet(r2));
    }
};

QTEST_MAIN(TestBuchungGast)
#include "tst_buchunggast.moc"
