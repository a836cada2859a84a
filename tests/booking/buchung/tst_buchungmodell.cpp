/*
 * Checks the in-memory rules of a booking: what a fresh reservation holds, which dated detail
 * applies at a moment, and how reservations are copied, ordered, looked up and cleared. Tests that
 * need a filled booking use AddRes, which gives it the reservation and hands back a pointer to
 * work with. In the table-driven tests, a slot ending in _data supplies the rows that its namesake
 * fetches by column name.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdays.h"

#include <QTest>

namespace {

// The booking owns the reservation and the returned pointer is borrowed. It survives growth of
// ReservList, since only the unique_ptr moves, but not the removal of the entry or InitBuchung.
TReserv *AddRes(TBuchung &b, const QString &typ, int von, int bis, TReservTyp art = rtFest)
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = typ;
    r->von = Day(von);
    r->bis = Day(bis);
    r->Typ = art;
    r->Details.First()->von = r->von;
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

} // namespace

// The plain operations of the booking model, without a database.
class TestBuchungModell : public QObject
{
    Q_OBJECT

private slots:
    void aNewReservationHasOneDefaultDetail()
    {
        TReserv r;
        QCOMPARE(r.Details.Count(), 1);
        const TResDetail *d = r.Details.First();
        QCOMPARE(d->AnzErw, 1);
        QCOMPARE(d->TaxAnzErw, 1);
        QCOMPARE(d->AnzAK1 + d->AnzAK2 + d->TaxAnzAK1 + d->TaxAnzAK2, 0);
        QCOMPARE(d->PreisTyp, QStringLiteral("STANDARD"));
        QCOMPARE(d->Preis, 0.0);
        QCOMPARE(d->Arrang, 0);
        QVERIFY(r.timeChanged);
        QCOMPARE(int(r.Status), int(resNone));
        QCOMPARE(r.ObjNr, 0);
        QCOMPARE(r.Herkunft, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    }

    void theDetailValidAtAMoment_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("detail"); // -1: none
        // The list under test has details from day 1 (index 0) and day 5 (index 1). One minute
        // before day 5 begins, index 0 still applies; a start counts from its midnight on.
        QTest::newRow("the 4th at 23:59") << 4 << 23 * 60 + 59 << 0;
        QTest::newRow("the 5th at 00:00") << 5 << 0 << 1;
        QTest::newRow("the 31st") << 31 << 0 << 1;
        QTest::newRow("the first day") << 1 << 0 << 0;
        // Nothing applies before the first start, so the lookup gives null instead of falling back
        // to the first detail.
        QTest::newRow("the day before") << 0 << 0 << -1;
    }
    void theDetailValidAtAMoment()
    {
        QFETCH(int, day);
        QFETCH(int, minutes);
        QFETCH(int, detail);
        TResDetailList list;
        list.Add()->von = Day(1);
        list.Add()->von = Day(5);
        const TResDetail *found = list.GetResDetByDate(
            TDateTime::fromMSecs(Day(day).msecs() + qint64(minutes) * 60 * 1000));
        QCOMPARE(found, detail < 0 ? nullptr : list.Items(detail));
    }

    void detailComparisons()
    {
        TResDetailList list;
        QCOMPARE(list.GetMaxAnzErw(), 0);
        QVERIFY(!list.DifferPreisListe());
        TResDetail *a = list.Add();
        TResDetail *b = list.Add();
        // Differs from the default "STANDARD" only in case, which is enough: the comparison is
        // case-sensitive.
        b->PreisTyp = QStringLiteral("standard");
        QVERIFY(list.DifferPreisListe());
        QVERIFY(!list.DifferAnzErw());
        b->AnzErw = 3;
        b->TaxAnzAK2 = 1;
        QVERIFY(list.DifferAnzErw());
        // The changes pile up from step to step, so their order matters. Here AnzErw and TaxAnzAK2
        // already differ, and DifferAnzAK1 must ignore both.
        QVERIFY(!list.DifferAnzAK1());
        QVERIFY(list.DifferTaxAnzAK2());
        QCOMPARE(list.GetMaxAnzErw(), 3);
        QVERIFY(!list.DifferArrang());
        a->Arrang = 4;
        QVERIFY(list.DifferArrang());
        QVERIFY(!list.DifferPreis());
        a->Preis = 80;
        QVERIFY(list.DifferPreis());
    }

    void aCopyKeepsTheMoveReferences()
    {
        TBuchung b;
        TReserv *r1 = AddRes(b, QStringLiteral("DZ"), 1, 3);
        TReserv *r2 = AddRes(b, QStringLiteral("DZ"), 3, 5);
        r1->ResRefZu = r2;
        r2->ResRefVon = r1;
        r2->Details.Add()->von = Day(4);
        TReserv copy;
        copy.validiert = true;
        copy.CopyResFrom(*r2);
        // The move reference is copied as a plain pointer to the same r1, while the details below
        // become objects of the copy's own. The count of 2 shows that they replace the copy's
        // default detail.
        QCOMPARE(copy.ResRefVon, r1);
        QCOMPARE(copy.Details.Count(), 2);
        QVERIFY(copy.Details.Items(1) != r2->Details.Items(1));
        QCOMPARE(copy.Details.Items(1)->von, Day(4));
        QVERIFY(copy.validiert);
    }

    void theOrderOfRoomAssignment_data()
    {
        QTest::addColumn<QString>("typA");
        QTest::addColumn<int>("vonA");
        QTest::addColumn<int>("artA");
        QTest::addColumn<QString>("typB");
        QTest::addColumn<int>("vonB");
        QTest::addColumn<int>("artB");
        QTest::addColumn<int>("result");
        QTest::newRow("firm before option")
            << "DZ" << 1 << int(rtFest) << "DZ" << 1 << int(rtOption) << -1;
        QTest::newRow("EZ after DZ") << "EZ" << 1 << 0 << "DZ" << 1 << 0 << 1;
        // Upper case sorts before lower case, so "dz" comes after "EZ"; ignoring case would put it
        // first and give -1.
        QTest::newRow("dz after EZ") << "dz" << 1 << 0 << "EZ" << 1 << 0 << 1;
        QTest::newRow("earlier arrival first") << "DZ" << 1 << 1 << "DZ" << 2 << 0 << -1;
        QTest::newRow("equal") << "DZ" << 1 << 0 << "DZ" << 1 << 0 << 0;
    }
    void theOrderOfRoomAssignment()
    {
        QFETCH(QString, typA);
        QFETCH(int, vonA);
        QFETCH(int, artA);
        QFETCH(QString, typB);
        QFETCH(int, vonB);
        QFETCH(int, artB);
        QFETCH(int, result);
        TBuchung b;
        TReserv *a = AddRes(b, typA, vonA, 5, TReservTyp(artA));
        TReserv *c = AddRes(b, typB, vonB, 5, TReservTyp(artB));
        QCOMPARE(CompareResForValidate(a, c), result);
        // Swapping the arguments must flip the sign, or a sort using this comparison would have no
        // consistent order.
        QCOMPARE(CompareResForValidate(c, a), -result);
    }

    void lookupByNumber()
    {
        TBuchung b;
        TReserv *stored = AddRes(b, QStringLiteral("DZ"), 1, 3);
        stored->Nr = 7;
        TReserv *first = AddRes(b, QStringLiteral("DZ"), 1, 3);
        AddRes(b, QStringLiteral("DZ"), 1, 3);
        QCOMPARE(b.ResByNr(7), stored);
        // Two reservations still have number 0 here; the lookup returns the first in list order.
        QCOMPARE(b.ResByNr(0), first);
        QCOMPARE(b.ResByNr(8), nullptr);
    }

    void resetLeavesAnEmptyBooking()
    {
        TBuchung::NewBookingColor = 0x00C0FFEE;
        TBuchung b;
        b.Nr = 12;
        b.KndNr = 3;
        AddRes(b, QStringLiteral("DZ"), 1, 3);
        b.GastList.push_back(std::make_unique<TGast>());
        b.oldResNrs << QStringLiteral("4");
        b.Konten = std::make_unique<TLeistKonten>();
        b.InitBuchung();
        QCOMPARE(b.Nr, 0);
        QCOMPARE(b.KndNr, 0);
        QVERIFY(b.ReservList.empty());
        QVERIFY(b.GastList.empty());
        QVERIFY(b.oldResNrs.isEmpty());
        QVERIFY(!b.Konten);
        // InitBuchung takes the colour from the static default set above, not from a constant, and
        // so does a new reservation.
        QCOMPARE(b.Color, 0x00C0FFEE);
        QCOMPARE(TReserv().Color, 0x00C0FFEE);
        TBuchung::NewBookingColor = 0;
    }
};

QTEST_MAIN(TestBuchungModell)
#include "tst_buchungmodell.moc"
