/*
 * Checks which lodging positions a booking holds after a reservation is added, changed or deleted.
 * Each test drives AddRes, ChangeRes or DeleteRes on a TBuchung in memory; Lodging then turns the
 * live positions of the room account into sorted text rows, one per night in these cases, to
 * compare with the expected list. Prices come from the reservation's details, each valid from its
 * first night until the next detail starts.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdays.h"
#include "common/testdb.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Reverses Day(): the distance from Day(0) in whole days. The cast drops the time of day, so noon
// on day 3 still gives 3.
int DayOf(const TDateTime &t)
{
    return int((t.msecs() - Day(0).msecs()) / TDateTime::MSecsPerDay);
}

// Two rooms of the same type let a test tell the automatic choice, 101, from a wished room, 102.
const QStringList kLogisSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')",
    "update KND set KND_NAME1 = 'Muster' where KND_NR = 1",
};

// The live lodging of a room account: "first night-last night sum kind room" per position, the
// children of a group in its place.
QStringList Lodging(const TLeistKonto *k)
{
    QStringList rows;
    // A position priced by category still names the room it is for, so "1-1 80 category 101" is
    // night 1 in room 101 at the category's price.
    auto add = [&](const TLeistKontoPos &p) {
        rows << QStringLiteral("%1-%2 %3 %4 %5")
                    .arg(DayOf(p.von))
                    .arg(DayOf(p.bis))
                    .arg(p.Summe)
                    .arg(p.LSTArt == LKA_LOGISOBJNR ? "room" : "category")
                    .arg(p.ZObjNr);
    };
    for (const auto &p : k->PosList) {
        // Leaves out replaced positions, both halves of a cancellation, and the numbers from -11
        // downwards, which are not lodging.
        if (p->Deleted || p->Storno || p->Storniert || p->LSTNr <= -11)
            continue;
        if (p->UnterPosList.empty())
            add(*p);
        for (const auto &c : p->UnterPosList)
            if (!c->Deleted)
                add(*c);
    }
    // Makes the comparison independent of posting order. The sort is by text, so it follows the
    // nights only while day numbers have one digit.
    rows.sort();
    return rows;
}

} // namespace

// Adding and changing a reservation posts its lodging at once, one period per detail.
class TestBuchungLogis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void lodgingIsPostedPerDetail_data()
    {
        QTest::addColumn<int>("wish");
        QTest::addColumn<QStringList>("expected");
        // A wish of 0 means no wished room. Day 4 is the departure, so there are three nights, and
        // the third takes the second detail's price.
        QTest::newRow("priced by category")
            << 0
            << QStringList {"1-1 80 category 101", "2-2 80 category 101", "3-3 100 category 101"};
        QTest::newRow("priced by the wished room")
            << 102 << QStringList {"1-1 80 room 102", "2-2 80 room 102", "3-3 100 room 102"};
    }
    void lodgingIsPostedPerDetail()
    {
        QFETCH(int, wish);
        QFETCH(QStringList, expected);
        TTestDataModule m(QString(), kLogisSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), wish,
                              false, 2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        QCOMPARE(r->ObjNr, wish ? wish : 101);
        // The price of 80 passed to AddRes leaves the detail marked as priced by hand.
        QVERIFY(r->Details.First()->Manuell);
        // Check-in and check-out times are preset to noon, half a day after the start of the
        // arrival and departure days.
        QCOMPARE(r->ResCheckInZeit,
                 TDateTime::fromMSecs(Day(1).msecs() + TDateTime::MSecsPerDay / 2));
        QCOMPARE(r->ResCheckOutZeit,
                 TDateTime::fromMSecs(Day(4).msecs() + TDateTime::MSecsPerDay / 2));
        // A second detail from the third night, at another price.
        TResDetailList details;
        // Works on a copy, so the reservation's own details stay as they are until ChangeRes takes
        // over the new list.
        details.CopyResDetsFrom(r->Details);
        TResDetail *d2 = details.Add();
        // A detail has only a start: this one ends the first after night 2 and runs to the
        // departure.
        d2->von = Day(3);
        d2->AnzErw = 1;
        d2->Preis = 100;
        // Everything but the details is passed back unchanged, so any difference in the lodging
        // comes from them.
        QVERIFY(b.ChangeRes(r, r->Typ, r->von, r->bis, r->ObjTyp, r->Optbis, r->WunschObj,
                            r->Verpflegung, &details, false));
        TLeistKonto *k = b.Konten->GetKonto(0, 0, -1, 0, r);
        // Night 3 was first posted at 80; a single row at 100 shows that the change replaced it.
        QCOMPARE(Lodging(k), expected);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }

    // Details given when the reservation is added are posted as a change to them posts them,
    // fitted to the period the same way.
    void detailsGivenAtOnceArePostedAsAChangePostsThem_data()
    {
        QTest::addColumn<QList<int>>("starts"); // the details' first nights
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("from the arrival, a second price from the third night")
            << QList<int> {1, 3}
            << QStringList {"1-1 80 category 101", "2-2 80 category 101", "3-3 100 category 101"};
        // The whole list moves, not just its first entry: starts 2 and 3 become 1 and 2, so the
        // price of 100 already applies from night 2.
        QTest::newRow("from a later night: moved to the arrival")
            << QList<int> {2, 3}
            << QStringList {"1-1 80 category 101", "2-2 100 category 101", "3-3 100 category 101"};
        // Day 4 is the departure and has no night, so the first detail covers all three nights at
        // 80.
        QTest::newRow("a detail from the departure on is dropped")
            << QList<int> {1, 4}
            << QStringList {"1-1 80 category 101", "2-2 80 category 101", "3-3 80 category 101"};
    }
    void detailsGivenAtOnceArePostedAsAChangePostsThem()
    {
        QFETCH(QList<int>, starts);
        QFETCH(QStringList, expected);
        TTestDataModule m(QString(), kLogisSetup);
        TResDetailList details;
        for (int i = 0; i < starts.size(); ++i) {
            TResDetail *d = details.Add();
            d->von = Day(starts[i]);
            d->AnzErw = 2;
            // Preis is the amount for a night and is not multiplied by the number of adults: two
            // adults at 80 are posted as 80.
            d->Preis = i == 0 ? 80 : 100;
        }
        // With a null list, AddRes makes the detail from its own person and price arguments; with
        // a list, the details come from there.
        auto add = [&](TBuchung &b, const TResDetailList *given) {
            b.KndNr = 1;
            return b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false,
                            2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80, given);
        };
        TBuchung changed;
        TReserv *c = add(changed, nullptr);
        QVERIFY(changed.ChangeRes(c, c->Typ, c->von, c->bis, c->ObjTyp, c->Optbis, c->WunschObj,
                                  c->Verpflegung, &details, false));
        TBuchung atOnce;
        TReserv *r = add(atOnce, &details);
        QVERIFY(r);
        // Both bookings must get the same room, so the first one in memory must not block it for
        // the second.
        QCOMPARE(r->ObjNr, c->ObjNr);
        QCOMPARE(r->Details.Count(), c->Details.Count());
        for (int i = 0; i < r->Details.Count(); ++i) {
            QCOMPARE(r->Details.Items(i)->von, c->Details.Items(i)->von);
            QCOMPARE(r->Details.Items(i)->Preis, c->Details.Items(i)->Preis);
        }
        // Comparing both with the fixed rows as well catches a mistake that the two ways share.
        QCOMPARE(Lodging(atOnce.Konten->GetKonto(0, 0, -1, 0, r)), expected);
        QCOMPARE(Lodging(changed.Konten->GetKonto(0, 0, -1, 0, c)), expected);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }

    // No details at all: nothing is added.
    void emptyDetailsAddNothing()
    {
        TTestDataModule m(QString(), kLogisSetup);
        TBuchung b;
        // An empty list is not the same as a null pointer: null falls back to the other arguments,
        // while an empty list is refused with a null result and a message.
        TResDetailList none;
        QVERIFY(!b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false, 2,
                          0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80, &none));
        QVERIFY(b.ReservList.empty());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Interner Fehler: ResDetails"});
    }

    void aChangedPeriodReplacesTheLodging()
    {
        TTestDataModule m(QString(), kLogisSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false,
                              2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        // The null details keep the existing one, which moves with the arrival from day 1 to day 2
        // and keeps its price of 80.
        QVERIFY(b.ChangeRes(r, r->Typ, Day(2), Day(7), r->ObjTyp, r->Optbis, 0, r->Verpflegung,
                            nullptr, false));
        TLeistKonto *k = b.Konten->GetKonto(0, 0, -1, 0, r);
        // Night 1 is gone and nights 2 to 6 are posted, since day 7 is the departure.
        QCOMPARE(Lodging(k),
                 (QStringList {"2-2 80 category 101", "3-3 80 category 101", "4-4 80 category 101",
                               "5-5 80 category 101", "6-6 80 category 101"}));
        QCOMPARE(r->ResCheckInZeit,
                 TDateTime::fromMSecs(Day(2).msecs() + TDateTime::MSecsPerDay / 2));
        // Cancelling the reservation cancels its lodging.
        QVERIFY(b.DeleteRes(r));
        QVERIFY(b.ReservList.empty());
        // The reservation has left the list, so the check goes through the booking's accounts
        // instead of r. The positions stay there, flagged as deleted.
        for (const auto &acc : b.Konten->KontoList)
            for (const auto &p : acc->PosList)
                QVERIFY(p->Deleted);
    }
};

QTEST_MAIN(TestBuchungLogis)
#include "tst_buchunglogis.moc"
