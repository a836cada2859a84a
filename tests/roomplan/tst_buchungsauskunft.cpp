/*
 * Tests the search for free rooms: which rooms it lists for a period, how it groups them into
 * tabs, what the ticks add up to and the booking made from them. LoadKategorien has to run before
 * Calculate, and Toggle works on the list the last Calculate produced. Each test builds its own
 * database from Setup(), whose rooms and stays are chosen so that each rule shows in one room.
 */
#include "booking/buchung.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "roomplan/bpconf.h"
#include "roomplan/buchungsauskunft.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

QString Res(int nr, int obj, int von, int bis, int storno = 0)
{
    // The number nr serves as reservation and as booking number, so %1 stands twice. Both days go
    // in through one arg call, which fills %2 and %3 together.
    return QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, "
                          "RES_OBJTYP, RES_DATASTORNO) values (%1, %1, '%2', '%3', %4, 'DZ', %5)")
        .arg(nr)
        .arg(Day(von).toSqlText(), Day(bis).toSqlText())
        .arg(obj)
        .arg(storno);
}

// Rooms 101 and 102 (DZ), 201 (EZ), the inactive 301 (DZ), 401 of a category whose code holds
// a quote, and the category KZ without active rooms.
QStringList Setup()
{
    // The doubled quote in Q''Z is SQL escaping; the stored code is Q'Z.
    return {
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('Q''Z', 'Quote')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('KZ', 'Keins')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BETTEN) values (101, 1, 'DZ', 2)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BETTEN) values (102, 2, 'DZ', 2)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BETTEN) values (201, 3, 'EZ', 0)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_INAKTIV) values (301, 4, 'DZ', 1)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (401, 5, 'Q''Z')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_INAKTIV) values (501, 6, 'KZ', 1)",
        // 101 free from the 10th on, 102 taken, 201 booked again from the 14th, a cancelled
        // stay over 401.
        Res(1, 101, 3, 10),
        Res(2, 102, 5, 12),
        Res(3, 201, 14, 16),
        Res(4, 401, 9, 11, 1),
    };
}

QList<int> Rooms(const TBuchungsAuskunft &a, int tab)
{
    // RowsOf gives indexes into SelListe, not room numbers, so each is looked up there.
    QList<int> rooms;
    for (int i : a.RowsOf(tab))
        rooms << a.SelListe()[i].ObjNr;
    return rooms;
}

} // namespace

class TestBuchungsAuskunft : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // PlanSwitches is global and buildBooking changes it. Resetting it here also works after a
    // failed check, which leaves the test function early.
    void cleanup() { PlanSwitches = TPlanSwitches(); }

    void freeRoomsAndTabs()
    {
        TTestDataModule m(QString(), Setup());
        TBuchungsAuskunft a;
        a.LoadKategorien();
        a.Calculate(Day(10), Day(12));
        // For the 10th to the 12th, 102 drops out because its stay runs from the 5th to the 12th,
        // and 301 because it is inactive. 101 counts as free, as its guest leaves on the day of
        // arrival.
        QCOMPARE(Rooms(a, 0), QList<int>({101, 201, 401}));
        QStringList captions;
        for (int i = 0; i < a.Tabs().size(); ++i)
            captions << a.TabCaption(i);
        // Each caption shows free rooms over active ones: DZ has 101 free out of 101 and 102,
        // while the inactive 301 is not counted. KZ gets no tab, as its only room is inactive.
        QCOMPARE(captions, QStringList({"   Alle Kategorien  3/4   ", "   DZ  1/2   ",
                                        "   EZ  1/1   ", "   Q'Z  1/1   "}));
        // The tab filters by the code's value, quote and all.
        QCOMPARE(Rooms(a, 3), QList<int>({401}));
        const TSelListEntry &r101 = a.SelListe()[0];
        // Days free before the period: the last stay ends on the 10th, the day this one begins, so
        // 0. No value means that there is no stay on that side.
        QCOMPARE(r101.ZuvorFrei, std::optional<int>(0));
        QCOMPARE(r101.DanachFrei, std::optional<int>());
        const TSelListEntry &r201 = a.SelListe()[1];
        QCOMPARE(r201.ZuvorFrei, std::optional<int>());
        // From departure on the 12th to the next arrival on the 14th are 2 days.
        QCOMPARE(r201.DanachFrei, std::optional<int>(2));
        // A cancelled stay counts for neither.
        const TSelListEntry &r401 = a.SelListe()[2];
        QCOMPARE(r401.ZuvorFrei, std::optional<int>());
        QCOMPARE(r401.DanachFrei, std::optional<int>());
    }

    void ticksAndSummary()
    {
        TTestDataModule m(QString(), Setup());
        TBuchungsAuskunft a;
        a.LoadKategorien();
        a.Calculate(Day(10), Day(12));
        QCOMPARE(a.Summary(), QStringLiteral("Kein Zimmer / Objekt gewählt"));
        QVERIFY(!a.SummaryEnabled());
        // Toggle takes an index into SelListe: 0 is room 101 and 2 is room 401. A second call on
        // the same index takes the tick away again.
        a.Toggle(0);
        QCOMPARE(a.Summary(), QStringLiteral("1 Zimmer / Objekte gewählt"));
        a.Toggle(2);
        QCOMPARE(a.Summary(), QStringLiteral("2 Zimmer / Objekte gewählt"));
        QCOMPARE(a.DetailLines(), QStringList({"- 1 DZ", "- 1 Q'Z"}));
        a.Toggle(2);
        QCOMPARE(a.DetailLines(), QStringList({"- 1 DZ"}));
        // New dates clear every tick.
        a.Calculate(Day(11), Day(13));
        QVERIFY(!a.SummaryEnabled());
        QVERIFY(a.DetailLines().isEmpty());
    }

    // "Buchen": one firm reservation per ticked room; a room without beds still takes one adult.
    void buildBooking()
    {
        TTestDataModule m(QString(), Setup());
        PlanSwitches.ResSetMaxPersAnzahl = true;
        TBuchungsAuskunft a;
        a.LoadKategorien();
        a.Calculate(Day(10), Day(12));
        TBuchung b;
        // Rooms are listed but none is ticked: that succeeds and adds no reservation.
        QVERIFY(a.BuildBooking(b));
        QVERIFY(b.ReservList.empty());
        a.Toggle(0);
        a.Toggle(1);
        QVERIFY(a.BuildBooking(b));
        QCOMPARE(b.ReservList.size(), size_t(2));
        QCOMPARE(b.ReservList[0]->WunschObj, 101);
        QCOMPARE(b.ReservList[0]->Details.Items(0)->AnzErw, 2);
        QCOMPARE(b.ReservList[1]->WunschObj, 201);
        // Room 201 has 0 beds, so the switch alone would give no adults; one is the least.
        QCOMPARE(b.ReservList[1]->Details.Items(0)->AnzErw, 1);
        QCOMPARE(b.ReservList[1]->von, Day(10));
        QCOMPARE(b.ReservList[1]->bis, Day(12));
        // Nothing listed: nothing to book.
        const TBuchungsAuskunft empty;
        QVERIFY(!empty.BuildBooking(b));
    }
};

QTEST_MAIN(TestBuchungsAuskunft)
#include "tst_buchungsauskunft.moc"
