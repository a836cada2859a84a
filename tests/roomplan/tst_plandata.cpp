/*
 * Checks the plan's data layer against a live test database. A test fills its own database through
 * the setup statements and TPlanFixture, builds a TBPData, which sets up the room and category
 * rows, and then calls ReadRes for one or more date frames. What the reads leave behind is
 * compared with the stored rows: bars and their neighbours, cached frames, and counts of
 * statements and resets. Later tests pass the same object on to filtering, sorting, line layout
 * and hit tests, and two ask the database how it would run the plan's query. Stored data must be
 * complete before the read that should find it, because a frame already covered is not read again.
 */
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/statementhook.h"
#include "roomplan/bpdata.h"
#include "roomplan/planfilter.h"
#include "roomplan/plangeometry.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

namespace {

// A time of day on test day d, so At(5, 8) lies eight hours after Day(5). The cast makes the
// product 64 bits wide before the milliseconds are added.
TDateTime At(int d, int hour)
{
    return TDateTime::fromMSecs(Day(d).msecs() + qint64(hour) * 3600000);
}

// A span from the start of one day to the start of another. The end day itself is outside it for
// stays, so Frame(1, 32) holds 31 nights and Frame(32, 42) follows it without a gap or an overlap.
TZf Frame(int from, int to)
{
    return {Day(from), Day(to)};
}

// Rooms 101 and 102 (DZ), 201 (EZ), the inactive room 301 (DZ); customers 1 to 5.
const QStringList kSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (201, 3, 'EZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_INAKTIV) values (301, 4, 'DZ', 1)",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Meier', KND_NAME2 = 'Hans' where KND_NR = 1",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Schulz', 'Eva')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (3, 0, 'Zweit', 'Otto')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (4, 0, 'Dritt', 'Ida')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (5, 0, 'Nurname')",
};

// Stores test rows through the data module's own connection, so TBPData sees them at its next
// read. A reservation and its booking share one number, which therefore has to be new within a
// test; guests and details are then attached by that number alone.
class TPlanFixture
{
public:
    explicit TPlanFixture(const TTestDataModule &m) : m_db(m.Conn()) {}

    // A booking of customer 1 with one reservation.
    void Res(int resNr, int obj, const TDateTime &von, const TDateTime &bis,
             const QString &typ = QStringLiteral("DZ"), int storno = 0)
    {
        // The booking takes the reservation's number and belongs to customer 1, which is why tests
        // find "Meier" as the booker whoever the guests are.
        Exec(QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (:NR, 1)"),
             {{"NR", resNr}});
        TQuery q(m_db, QStringLiteral(
                           "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, "
                           "RES_OBJTYP, RES_DATASTORNO, RES_CHECKINZEIT, RES_CHECKOUTZEIT) values "
                           "(:NR, :NR2, :VON, :BIS, :OBJ, :TYP, :STORNO, :CIN, :COUT)"));
        q.SetParam(QStringLiteral("NR"), resNr);
        q.SetParam(QStringLiteral("NR2"), resNr);
        // The stay's dates lose their time of day here, while the check-in and check-out columns
        // below keep it. A test with ExactTimes off and one with it on can thus store the same
        // call and expect different bars.
        q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von.dateOnly()));
        q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(bis.dateOnly()));
        q.SetParam(QStringLiteral("OBJ"), obj);
        q.SetParam(QStringLiteral("TYP"), typ);
        q.SetParam(QStringLiteral("STORNO"), storno);
        q.SetParam(QStringLiteral("CIN"), QVariant::fromValue(von));
        q.SetParam(QStringLiteral("COUT"), QVariant::fromValue(bis));
        q.ExecSQL();
        // Each reservation gets a first detail from its arrival day with the counts 2 and 1, which
        // come back as "(2/1)" in a bar's text.
        Detail(resNr, von.dateOnly(), 2, 1);
    }
    // May be called again for the same reservation with a later day; Res has already stored the
    // one for the arrival.
    void Detail(int resNr, const TDateTime &von, int erw, int ak1)
    {
        TQuery q(m_db, QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, "
                                      "RDET_ANZAK1, RDET_ANZAK2) values (:NR, :VON, :E, :A, 0)"));
        q.SetParam(QStringLiteral("NR"), resNr);
        q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
        q.SetParam(QStringLiteral("E"), erw);
        q.SetParam(QStringLiteral("A"), ak1);
        q.ExecSQL();
    }
    // Binds resNr twice, as booking and as reservation, because Res gives both the same number.
    // The guest's stay is one day long; the tests vary only its start and the order of the calls.
    void Gast(int resNr, int knd, const TDateTime &von)
    {
        TQuery q(m_db, QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_VON, BG_BIS, "
                                      "BG_RESNR) values (:B, :K, :VON, :VON2, :R)"));
        q.SetParam(QStringLiteral("B"), resNr);
        q.SetParam(QStringLiteral("K"), knd);
        q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
        q.SetParam(QStringLiteral("VON2"), QVariant::fromValue(von.addDays(1)));
        q.SetParam(QStringLiteral("R"), resNr);
        q.ExecSQL();
    }
    // Runs one statement with named parameters. The names are given without the colon that marks
    // them in the SQL text.
    void Exec(const QString &sql, const QList<std::pair<const char *, QVariant>> &params = {})
    {
        TQuery q(m_db, sql);
        for (const auto &[name, value] : params)
            q.SetParam(QString::fromLatin1(name), value);
        q.ExecSQL();
    }

private:
    QSqlDatabase m_db;
};

// Counts a reservation's bars over the room rows and the waiting rows together. The result tells
// "no bar" (0) from "placed once" (1) and from a reservation placed again by a second read (2).
// Bars without a Beleg are passed over.
int BarsOf(const TBPData &bpd, int resNr)
{
    int n = 0;
    for (const auto &row : bpd.ObjRows)
        for (const auto &bar : row->tl)
            n += bar->Beleg && bar->Beleg->ResNr == resNr;
    for (const auto &row : bpd.WarteRows)
        for (const auto &bar : row->tl)
            n += bar->Beleg && bar->Beleg->ResNr == resNr;
    return n;
}

// Looks in the room rows only, so a reservation waiting for a room gives null. The row keeps
// ownership of the bar; the address is good for comparing as long as the rows are not rebuilt.
const TZeitItem *BarOf(const TBPData &bpd, int resNr)
{
    for (const auto &row : bpd.ObjRows)
        for (const auto &bar : row->tl)
            if (bar->Beleg && bar->Beleg->ResNr == resNr)
                return bar.get();
    return nullptr;
}

} // namespace

class TestPlanData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and a skip raised here skips all of them.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void rowsAreRoomsAndCategories()
    {
        TTestDataModule m(QString(), kSetup);
        // No ReadRes follows in this test: the rows come from the constructor, so rooms and
        // categories have to be in the database before the object is made.
        TBPData bpd;
        QCOMPARE(int(bpd.ObjRows.size()), 3); // the inactive room has no row
        QCOMPARE(bpd.ObjRows[0]->ObjNr, 101);
        QCOMPARE(bpd.ObjRows[0]->BGColor, clNone);
        QVERIFY(bpd.GetObjRowByNr(201));
        QVERIFY(!bpd.GetObjRowByNr(301));
        QCOMPARE(int(bpd.WarteRows.size()), 2);
        QCOMPARE(bpd.WarteRows[0]->ObjTyp, QStringLiteral("DZ"));
        // The category is stored as 'DZ' and 'EZ'; asking for "ez" shows that the lookup ignores
        // case.
        QVERIFY(bpd.GetWarteRow(QStringLiteral("ez")));
    }

    // Which part of a frame is read, given what was read before (no widening).
    void framesReadOnlyWhatIsMissing_data()
    {
        // Each data row lists the frames read one after the other, the frames held afterwards in
        // the order they were added, and the number of SQL statements that the last read alone may
        // run.
        QTest::addColumn<QList<TZf>>("reads");
        QTest::addColumn<QList<TZf>>("cached");
        QTest::addColumn<int>("lastStatements");
        // The second frame, days 10 to 42, overlaps the held days 1 to 32, so only days 32 to 42
        // are fetched and kept as a frame of their own.
        QTest::newRow("March, then 10 March to 10 April reads from April on")
            << QList<TZf> {Frame(1, 32), Frame(10, 42)}
            << QList<TZf> {Frame(1, 32), Frame(32, 42)} << 3;
        // Days 1 to 21 lie wholly within days 1 to 32, so the third read has to succeed without a
        // single statement.
        QTest::newRow("then 1 to 20 March reads nothing")
            << QList<TZf> {Frame(1, 32), Frame(10, 42), Frame(1, 21)}
            << QList<TZf> {Frame(1, 32), Frame(32, 42)} << 0;
        // The wider frame covers days 10 to 21 on both sides. It is read in one piece, and the
        // smaller entry goes because the new one contains it.
        QTest::newRow("10 to 20 March, then all of March drops the smaller frame")
            << QList<TZf> {Frame(10, 21), Frame(1, 32)} << QList<TZf> {Frame(1, 32)} << 3;
        // Days 5 to 25 reach into both held frames, which leaves days 10 to 20. The gap is listed
        // last although it lies in the middle: the list follows the order of reading, not the
        // calendar.
        QTest::newRow("a frame between two read ones reads the gap")
            << QList<TZf> {Frame(1, 10), Frame(20, 33), Frame(5, 25)}
            << QList<TZf> {Frame(1, 10), Frame(20, 33), Frame(10, 20)} << 3;
    }
    void framesReadOnlyWhatIsMissing()
    {
        QFETCH(QList<TZf>, reads);
        QFETCH(QList<TZf>, cached);
        QFETCH(int, lastStatements);
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 101, Day(12), Day(14)); // in all of them
        // Days 30 to 35 overlap both Frame(1, 32) and Frame(32, 42), so in the first two cases
        // both reads meet this reservation and it must still end up with one bar.
        f.Res(2, 102, Day(30), Day(35)); // across the month's end
        TBPData bpd;
        quint64 before = 0;
        for (const TZf &zf : reads) {
            // Taken anew before each read, so that after the loop the difference covers the last
            // read only.
            before = SqlStatementsRun();
            QVERIFY(bpd.ReadRes(zf, false, false));
        }
        QCOMPARE(int(SqlStatementsRun() - before), lastStatements);
        QCOMPARE(bpd.CachedZfs(), cached);
        // Nothing is held twice.
        QCOMPARE(BarsOf(bpd, 1), 1);
        QCOMPARE(BarsOf(bpd, 2), 1);
    }

    void wideningReadsTwoWeeksBeforeAndThirtyDaysAfter()
    {
        TTestDataModule m(QString(), kSetup);
        TBPData bpd;
        // The third argument asks for the widening: day 15 less 14 days is day 1, and day 46 plus
        // 30 days is day 76.
        QVERIFY(bpd.ReadRes(Frame(15, 46), false, true));
        QCOMPARE(bpd.CachedZfs(), QList<TZf>({{Day(1), Day(76)}}));
        // A step inside the widened span reads nothing.
        const quint64 before = SqlStatementsRun();
        QVERIFY(bpd.ReadRes(Frame(17, 48), false, false));
        QCOMPARE(SqlStatementsRun(), before);
    }

    // The first two guests in the order the booking loads them (arrival, then customer), each
    // once, whatever order the rows were stored in and however many details there are.
    void guestNames_data()
    {
        // The two lists run in parallel: guests[i] arrives on day arrivals[i], so they must have
        // the same length.
        QTest::addColumn<QList<int>>("guests"); // customer numbers, stored in this order
        QTest::addColumn<QList<int>>("arrivals"); // day of each guest's arrival
        QTest::addColumn<bool>("secondDetail");
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QString>("name2");
        QTest::newRow("no guest") << QList<int>() << QList<int>() << false << QString()
                                  << QString();
        // Customer 5 is stored without KND_NAME2, so the surname has to stand alone.
        QTest::newRow("surname only, without a comma")
            << QList<int> {5} << QList<int> {3} << false << "Nurname" << QString();
        // All three arrive on day 3, so the customer number decides: 2 and 3 are named, and 4 is
        // left out although it was stored first.
        QTest::newRow("three guests: the first two")
            << QList<int> {4, 3, 2} << QList<int> {3, 3, 3} << false << "Schulz, Eva"
            << "Zweit, Otto";
        // Customer 3 arrives on day 3 and customer 2 on day 4, so here the arrival outweighs the
        // lower number.
        QTest::newRow("earlier arrival first")
            << QList<int> {2, 3} << QList<int> {4, 3} << false << "Zweit, Otto" << "Schulz, Eva";
        // Two details combined with three guests can give six rows for one reservation. The second
        // name must be the next guest, not the first one met again.
        QTest::newRow("two details, three guests")
            << QList<int> {4, 2, 3} << QList<int> {3, 3, 3} << true << "Schulz, Eva"
            << "Zweit, Otto";
    }
    void guestNames()
    {
        QFETCH(QList<int>, guests);
        QFETCH(QList<int>, arrivals);
        QFETCH(bool, secondDetail);
        QFETCH(QString, name1);
        QFETCH(QString, name2);
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(7, 101, Day(3), Day(6));
        // Its counts, 3 and 0, differ from the 2 and 1 that Res stored, so the checks below can
        // tell which of the two details was used.
        if (secondDetail)
            f.Detail(7, Day(4), 3, 0);
        for (int i = 0; i < guests.size(); ++i)
            f.Gast(7, guests[i], Day(arrivals[i]));
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 32), false, false));
        const TBelegItem *r = bpd.GetBelegItemByResNr(7);
        QVERIFY(r);
        QCOMPARE(r->GastName1, name1);
        QCOMPARE(r->GastName2, name2);
        QCOMPARE(r->KndName1, QStringLiteral("Meier"));
        QCOMPARE(r->ResAnzErw, 2); // the first detail's persons
        QCOMPARE(r->ResAnzAK1, 1);
        QCOMPARE(BarsOf(bpd, 7), 1);
    }

    // Billed is what was posted and invoiced; a reservation with nothing posted (one just made
    // on the plan) is not billed, nor one with a live position not invoiced.
    void billedReservations()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        // Reservations 1 and 2 go to room 101, 3 and 4 to room 102. Each takes two nights and
        // starts three days after the one before (days 3, 6, 9 and 12), so no two overlap and all
        // lie in the frame.
        for (int nr : {1, 2, 3, 4})
            f.Res(nr, 101 + (nr > 2), Day(3 * nr), Day(3 * nr + 2));
        auto post = [&f](int pos, int resNr, int invoiced, int cancelled) {
            f.Exec(QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                                  "LK_ABGERECHNET, LK_DATASTORNO) values (:P, :B, :R, :A, :S)"),
                   {{"P", pos}, {"B", resNr}, {"R", resNr}, {"A", invoiced}, {"S", cancelled}});
        };
        post(1, 2, 1, 0); // 2: invoiced
        post(2, 2, 0, 1); //    and a cancelled one not invoiced
        post(3, 3, 1, 0); // 3: one invoiced, one not
        post(4, 3, 0, 0);
        post(5, 4, 0, 1); // 4: only a cancelled position
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 32), false, false));
        QVERIFY(!bpd.GetBelegItemByResNr(1)->Abgerechnet);
        // The cancelled position of reservation 2 is not invoiced, yet it does not count against
        // it. Reservation 4 shows the other side: a cancelled position is no posting either, so it
        // stands like reservation 1, which has none.
        QVERIFY(bpd.GetBelegItemByResNr(2)->Abgerechnet);
        QVERIFY(!bpd.GetBelegItemByResNr(3)->Abgerechnet);
        QVERIFY(!bpd.GetBelegItemByResNr(4)->Abgerechnet);
    }

    void reservationsWithoutBar()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 301, Day(3), Day(5)); // inactive room
        f.Res(2, 0, Day(3), Day(5), QStringLiteral("XX")); // category without a row
        f.Res(3, 0, Day(3), Day(5), QStringLiteral("ez")); // waiting, case ignored
        f.Res(4, 101, Day(3), Day(5), QStringLiteral("DZ"), 1); // cancelled
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 32), false, false));
        // A reservation that finds no row is still held and can be looked up by number; it merely
        // has no bar. Code that goes from a reservation to its bar must expect that.
        QVERIFY(bpd.GetBelegItemByResNr(1));
        QCOMPARE(BarsOf(bpd, 1), 0);
        QVERIFY(bpd.GetBelegItemByResNr(2));
        QCOMPARE(BarsOf(bpd, 2), 0);
        // Reservation 3 was stored as 'ez' and is the only bar here, so neither the unknown
        // category nor the inactive room has spilled into this row.
        QCOMPARE(int(bpd.GetWarteRow(QStringLiteral("EZ"))->tl.size()), 1);
        // Unlike the first two, a cancelled reservation is not held at all.
        QVERIFY(!bpd.IsResCached(4));
    }

    void holidaysIncludeBothEnds()
    {
        TTestDataModule m(QString(), kSetup);
        // Day 32 is the end of the frame read below and day 33 the first day beyond it, so the
        // pair fixes where the range of holidays stops.
        for (int d : {1, 15, 32, 33}) {
            TQuery q(m.Conn(), QStringLiteral("insert into FEIERTAG (FT_NR, FT_DATUM, FT_BEZ) "
                                              "values (:NR, :D, 'Feiertag')"));
            q.SetParam(QStringLiteral("NR"), d);
            q.SetParam(QStringLiteral("D"), QVariant::fromValue(Day(d)));
            q.ExecSQL();
        }
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 32), false, false));
        QVERIFY(bpd.IsFeiertag(Day(1).date()));
        QVERIFY(bpd.IsFeiertag(Day(15).date()));
        QVERIFY(bpd.IsFeiertag(Day(32).date())); // the frame's end day
        QVERIFY(!bpd.IsFeiertag(Day(33).date()));
    }

    void outOfOrderPeriods()
    {
        TTestDataModule m(QString(), kSetup);
        TQuery q(m.Conn(), QStringLiteral("insert into OUTOFORDER (OOO_Nr, ObjNr, Von, Bis, Grund) "
                                          "values (:NR, :OBJ, :VON, :BIS, 'Maler')"));
        // One query object stores all three periods, with each parameter set again per round. Only
        // room 101 has a row; object 0 and the inactive room 301 have none.
        for (auto [nr, obj] : {std::pair(1, 101), std::pair(2, 0), std::pair(3, 301)}) {
            q.SetParam(QStringLiteral("NR"), nr);
            q.SetParam(QStringLiteral("OBJ"), obj);
            q.SetParam(QStringLiteral("VON"), QVariant::fromValue(At(5, 8)));
            q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(At(7, 18)));
            q.ExecSQL();
        }
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 11), false, false));
        // The wider frame takes in days 1 to 11 again, and with them the periods just read. The
        // counts below would grow if a second read added them once more.
        QVERIFY(bpd.ReadRes(Frame(1, 32), false, false));
        // All three periods are held, but only the one for room 101 hangs on a row.
        QCOMPARE(bpd.CachedOOOCount(), 3);
        const TObjektRow *row = bpd.GetObjRowByNr(101);
        QCOMPARE(int(row->OutOfOrder.size()), 1);
        // The hours 8 and 18 survive although ExactTimes is off: that switch concerns the bars of
        // reservations, not these periods.
        QCOMPARE(row->OutOfOrder[0]->Time, (TZf {At(5, 8), At(7, 18)}));
        QCOMPARE(row->OutOfOrder[0]->OutOfOrder->Grund, QStringLiteral("Maler"));
    }

    // With exact times a bar starts no later than noon of its arrival and ends no earlier than
    // noon of its departure, and is held between its neighbours in time, also when the later
    // one was read first.
    void exactTimesKeepNeighboursInTime()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 101, At(10, 15), At(12, 9)); // in at 15:00, out at 09:00
        f.Res(2, 101, At(20, 11), At(22, 14)); // in at 11:00, out at 14:00
        f.Res(3, 101, At(22, 10), At(24, 9)); // arrives before 2 has left
        TBPData bpd;
        // Set before the first read, because the read itself works out the times of the bars.
        bpd.ExactTimes = true;
        QVERIFY(bpd.ReadRes(Frame(15, 32), false, false)); // the later ones first
        QVERIFY(bpd.ReadRes(Frame(1, 15), false, false));
        const TObjektRow *row = bpd.GetObjRowByNr(101);
        QCOMPARE(int(row->tl.size()), 3);
        QCOMPARE(row->tl[0]->Beleg->ResNr, 1);
        // Check-in at 15:00 is drawn back to noon and check-out at 09:00 is stretched to noon, so
        // the bar is longer than the stay at both ends.
        QCOMPARE(row->tl[0]->Time, (TZf {At(10, 12), At(12, 12)}));
        QCOMPARE(row->tl[0]->Pred, TDateTime());
        // Reservation 2 was in the row before reservation 1 came, so the second read has to link
        // the new bar to one already placed.
        QCOMPARE(row->tl[0]->Succ, At(20, 11));
        // The arrival at 11:00 is before noon and stays. The departure at 14:00 would stay too,
        // but reservation 3 arrives at 10:00 and cuts the bar there.
        QCOMPARE(row->tl[1]->Time, (TZf {At(20, 11), At(22, 10)})); // ends where 3 begins
        // Its own arrival at 10:00 gives way to the 14:00 departure of reservation 2. Each of the
        // two bars is held by the other's uncut time, so neither covers the stretch from 10:00 to
        // 14:00.
        QCOMPARE(row->tl[2]->Time, (TZf {At(22, 14), At(24, 12)})); // begins where 2 ends
        QCOMPARE(row->tl[2]->Succ, NoSuccessor);
        // Being cut from both sides must not turn a bar round so that it ends before it begins.
        for (const auto &bar : row->tl)
            QVERIFY(bar->Time.a <= bar->Time.e);
    }

    void datesLinkNeighboursWithoutMovingBars()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 101, At(10, 15), At(12, 9));
        f.Res(2, 101, At(12, 15), At(14, 9));
        TBPData bpd;
        // With ExactTimes off the hours 9 and 15 play no part. Reservation 1 ends and reservation
        // 2 begins at Day(12), so the bars meet there and neither has to give way.
        QVERIFY(bpd.ReadRes(Frame(12, 32), false, false));
        QVERIFY(bpd.ReadRes(Frame(1, 12), false, false));
        const TObjektRow *row = bpd.GetObjRowByNr(101);
        QCOMPARE(row->tl[0]->Time, (TZf {Day(10), Day(12)}));
        QCOMPARE(row->tl[1]->Pred, Day(12));
        QCOMPARE(row->tl[0]->Succ, Day(12));
    }

    void fullCacheResets()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 101, Day(3), Day(5));
        f.Res(2, 102, Day(3), Day(5));
        f.Res(3, 201, Day(3), Day(5));
        f.Res(4, 101, Day(20), Day(22));
        TBPData bpd;
        // Three active rooms at a hundred each would give only 300, so the lower bound applies.
        QCOMPARE(bpd.MaxCacheCount(), 5000); // three rooms: the least limit
        bpd.SetCacheLimits(3, 0);
        QVERIFY(bpd.ReadRes(Frame(1, 10), false, false));
        // The tests below compare with the count taken here rather than with zero, since the first
        // read may already have counted.
        const int resets = bpd.ResetCount();
        QVERIFY(!bpd.CacheFull()); // three held: not more than the limit
        // The fourth reservation takes the cache over its limit of three, but nothing is thrown
        // away during this read; what was just fetched has to remain usable.
        QVERIFY(bpd.ReadRes(Frame(15, 25), false, false));
        QCOMPARE(bpd.ResetCount(), resets);
        QVERIFY(bpd.CacheFull());
        // The frame is already held, yet the full cache is emptied first and then refilled with
        // this frame alone. Only reservation 4, days 20 to 22, falls into it.
        QVERIFY(bpd.ReadRes(Frame(15, 25), false, false));
        QCOMPARE(bpd.ResetCount(), resets + 1);
        QCOMPARE(bpd.CachedResCount(), 1);
        QCOMPARE(bpd.CachedZfs(), QList<TZf>({Frame(15, 25)}));
    }

    void limitGrowsWithTheRooms()
    {
        QStringList setup = kSetup;
        // Numbers from 1000 and ids from 100 stay clear of those the common setup uses.
        for (int i = 0; i < 80; ++i)
            setup << QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, %2, "
                                    "'DZ')")
                         .arg(1000 + i)
                         .arg(100 + i);
        TTestDataModule m(QString(), setup);
        TBPData bpd;
        // The 80 new rooms and the three active ones count; the inactive room 301 does not. 8300
        // is above the lower bound of 5000, so the product holds.
        QCOMPARE(bpd.MaxCacheCount(), 83 * 100);
    }

    // A read that fails leaves everything as it was, and the frame is read again later.
    void failedReadLeavesTheCacheWhole()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 101, Day(3), Day(5));
        f.Res(2, 102, Day(20), Day(22));
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 10), false, false));
        const int resets = bpd.ResetCount();
        // Kept to compare addresses later: the same bar object proves that the row was left alone,
        // where equal contents would not.
        const TZeitItem *bar = BarOf(bpd, 1);

        // Throws only for statements that name V_PLAN, so any other statements of the same read go
        // through and the failure can come in the middle of it.
        std::function<void(const QString &)> failPlan = [](const QString &sql) {
            if (sql.contains(QStringLiteral("V_PLAN")))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        BeforeSqlStatement = failPlan;
        const bool read = bpd.ReadRes(Frame(15, 25), false, false);
        // The second argument asks for a fresh start. Even then the old contents must survive, so
        // they may be dropped only once the new data has been read.
        const bool reset = bpd.ReadRes(Frame(15, 25), true, false);
        // Both results are stored and the hook is removed before anything is checked. QVERIFY
        // returns from the test when it fails, and a hook left in place would break the tests that
        // follow.
        BeforeSqlStatement = nullptr;
        QVERIFY(!read);
        QVERIFY(!reset);
        QVERIFY(bpd.LastError().contains(QStringLiteral("Verbindung unterbrochen")));
        QCOMPARE(bpd.CachedZfs(), QList<TZf>({Frame(1, 10)}));
        QCOMPARE(bpd.ResetCount(), resets);
        QCOMPARE(BarOf(bpd, 1), bar); // the rows were not rebuilt
        QVERIFY(!bpd.IsResCached(2));

        // The same frame now has to run its statements: the failed attempts must not have entered
        // it among the cached frames. Success also clears the last error.
        QVERIFY(bpd.ReadRes(Frame(15, 25), false, false));
        QVERIFY(bpd.LastError().isEmpty());
        QCOMPARE(BarsOf(bpd, 2), 1);
    }

    // A reload renews the look of the bars it placed, and of the bars whose texts name them:
    // the parts of a room move read in two frames name each other's rooms.
    void newBarsAndRoomMoves()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 101, Day(3), Day(10));
        f.Res(2, 102, Day(10), Day(14));
        f.Exec(QStringLiteral("update RES set RES_RESZU = 2 where RES_NR = 1"));
        f.Exec(QStringLiteral("update RES set RES_RESVON = 1 where RES_NR = 2"));
        TBPData bpd;
        const TBPConfSet display = DefaultBPConf().Display;
        // Takes in reservation 1, days 3 to 10. Reservation 2 begins on day 10, after the frame's
        // end, so its room is not known yet.
        QVERIFY(bpd.ReadRes(Frame(1, 8), false, false));
        // Also uses up the list of new bars, which is why TakeNewBars gives nothing a few lines
        // further down.
        RenewBarLooks(bpd, display);
        TZeitItem *first = bpd.BarOfRes(1);
        QVERIFY(first);
        QCOMPARE(first->tiTextb, QString()); // the next part is not read yet
        QCOMPARE(first->GColor, display.Objects.reserviert.BColor);
        QVERIFY(bpd.TakeNewBars().isEmpty());

        QVERIFY(bpd.ReadRes(Frame(12, 20), false, false));
        // Only reservation 2 was placed by this read. The bar of reservation 1 is due as well,
        // because its text can now name room 102.
        const QList<TZeitItem *> due = bpd.TakeNewBars();
        QCOMPARE(due.size(), 2);
        QVERIFY(due.contains(first));
        for (TZeitItem *bar : due)
            SetBarLook(*bar, bpd, display);
        QCOMPARE(first->tiTextb, QStringLiteral("102"));
        QCOMPARE(bpd.BarOfRes(2)->tiTextf, QStringLiteral("101"));
        QCOMPARE(bpd.BarOfRes(2)->tiTextm, QStringLiteral("Meier (2/1)"));
    }

    // The nine sort orders are stable: rooms with equal keys keep the previous order.
    void sortOrders_data()
    {
        // The order is passed as a number, followed by the room numbers before and after sorting.
        // A starting order that differs from the room numbers shows whether ties are really left
        // as they were.
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("before"); // the order the rows stand in
        QTest::addColumn<QList<int>>("rooms");
        const QList<int> byNr {101, 102, 103, 201};
        QTest::newRow("Nummer") << int(psoNummer) << QList<int> {201, 103, 102, 101} << byNr;
        QTest::newRow("Individuell") << int(psoIndividuell) << byNr
                                     << QList<int> {201, 103, 101, 102};
        // Rooms 102, 201 and 103 have status 0 and keep their places relative to each other; room
        // 101 with status 1 moves to the end.
        QTest::newRow("Status keeps the order of the previous sort")
            << int(psoStatus) << QList<int> {102, 201, 101, 103}
            << QList<int> {102, 201, 103, 101};
        QTest::newRow("Haus") << int(psoHaus) << byNr << QList<int> {102, 201, 101, 103};
        // All rooms have the same OBJ_AUFGANG, so the sort may not move any of them.
        QTest::newRow("Aufgang") << int(psoAufgang) << byNr << QList<int> {101, 102, 103, 201};
        QTest::newRow("Etage") << int(psoEtage) << byNr << QList<int> {201, 101, 102, 103};
        QTest::newRow("Gruppe") << int(psoGruppe) << byNr << QList<int> {103, 101, 102, 201};
        // Room 103 is stored as 'dz' and still stands with the DZ rooms before 201: the category
        // is compared without regard to case.
        QTest::newRow("Kategorie + Nummer") << int(psoKategorieNummer)
                                            << QList<int> {201, 103, 102, 101}
                                            << QList<int> {101, 102, 103, 201};
        QTest::newRow("Kategorie + Status") << int(psoKategorieStatus) << byNr
                                            << QList<int> {102, 103, 101, 201};
    }
    void sortOrders()
    {
        QFETCH(int, order);
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, rooms);
        QStringList setup = kSetup;
        setup << "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (103, 5, 'dz')"
              << "update OBJEKT set OBJ_STATUS = 1, OBJ_SORTIERUNG = 4, OBJ_HAUS = 2, "
                 "OBJ_GRUPPE = 2, OBJ_ETAGE = 2 where OBJ_NR = 101"
              << "update OBJEKT set OBJ_STATUS = 0, OBJ_SORTIERUNG = 9, OBJ_HAUS = 1, "
                 "OBJ_GRUPPE = 3, OBJ_ETAGE = 3 where OBJ_NR = 102"
              << "update OBJEKT set OBJ_STATUS = 0, OBJ_SORTIERUNG = 2, OBJ_HAUS = 3, "
                 "OBJ_GRUPPE = 1, OBJ_ETAGE = 4 where OBJ_NR = 103"
              << "update OBJEKT set OBJ_STATUS = 0, OBJ_SORTIERUNG = 1, OBJ_HAUS = 1, "
                 "OBJ_GRUPPE = 5, OBJ_ETAGE = 1 where OBJ_NR = 201"
              << "update OBJEKT set OBJ_AUFGANG = 1";
        TTestDataModule m(QString(), setup);
        TBPData bpd;
        // std::sort is not stable, but each room has its own place in the list, so there are no
        // ties to upset.
        std::sort(bpd.ObjRows.begin(), bpd.ObjRows.end(), [&](const auto &a, const auto &b) {
            return before.indexOf(a->ObjNr) < before.indexOf(b->ObjNr);
        });
        // Sorts ObjRows in place, besides marking which rows are shown.
        BPlanFilter(bpd, {true, QString(), order});
        QList<int> found;
        for (const auto &row : bpd.ObjRows)
            found << row->ObjNr;
        QCOMPARE(found, rooms);
    }

    void categoryFilter()
    {
        TTestDataModule m(QString(), kSetup);
        TBPData bpd;
        const TBPConfFilter ez {false, QStringLiteral("EZ"), psoNummer};
        BPlanFilter(bpd, ez);
        QCOMPARE(KategorieCaption(ez), QStringLiteral("Kategorie (EZ)"));
        QList<int> shown;
        // The filter only marks rows as visible or hidden and keeps all of them in TBPData, so the
        // wider filter further down brings back three rooms without a new read.
        for (const TObjektRow *row : ShownRoomRows(bpd))
            shown << row->ObjNr;
        QCOMPARE(shown, QList<int> {201});
        QCOMPARE(ShownWarteRowCount(bpd), 1);
        QVERIFY(bpd.GetWarteRow(QStringLiteral("EZ"))->visible);
        QVERIFY(!bpd.GetWarteRow(QStringLiteral("DZ"))->visible);

        const TBPConfFilter all {true, QString(), psoNummer};
        BPlanFilter(bpd, all);
        QCOMPARE(KategorieCaption(all), QStringLiteral("Kategorie (alle)"));
        QCOMPARE(ShownRoomRows(bpd).size(), 3);
        QCOMPARE(ShownWarteRowCount(bpd), 2);
    }

    // Two overlapping reservations without a room take two lines, the next category follows;
    // a shown category without bars takes one line, a hidden one none.
    void waitingLines()
    {
        TTestDataModule m(QString(), kSetup);
        TPlanFixture f(m);
        f.Res(1, 0, Day(3), Day(8));
        f.Res(2, 0, Day(5), Day(9));
        f.Res(3, 0, Day(8), Day(10)); // fits behind the first
        f.Res(4, 0, Day(20), Day(40), QStringLiteral("EZ")); // outside the frame
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 15), false, false));
        const TZf zf = Frame(1, 15);
        // Two lines for DZ and one for the empty EZ row. Reservation 4 starts on day 20, after the
        // frame, so it was not read and takes no line.
        QCOMPARE(LayoutWarteRows(bpd, zf), 3);
        QCOMPARE(bpd.WarteRowCount, 3);
        const TWarteRow *dz = bpd.GetWarteRow(QStringLiteral("DZ"));
        QCOMPARE(dz->row, 0);
        QList<int> lines;
        for (const auto &bar : dz->tl)
            lines << bar->row;
        QCOMPARE(lines, QList<int>({0, 1, 0}));
        QCOMPARE(bpd.GetWarteRow(QStringLiteral("EZ"))->row, 2);
        QVERIFY(bpd.GetWarteRow(QStringLiteral("EZ"))->tl.empty()); // its reservation is later

        BPlanFilter(bpd, {false, QStringLiteral("EZ"), psoNummer});
        QCOMPARE(LayoutWarteRows(bpd, zf), 1);
        // A hidden category is marked with -1, so its line from the earlier layout cannot be taken
        // for a current one.
        QCOMPARE(dz->row, -1);

        // The bar under the mouse in the waiting area: line 1 is the second reservation.
        BPlanFilter(bpd, {true, QString(), psoNummer});
        // The layout has to run again after each change of the filter: the line numbers still come
        // from the view that showed EZ only.
        LayoutWarteRows(bpd, zf);
        // The frame has 14 days over 280 pixels, hence 20 pixels a day. The x of 220 used below is
        // five days in, at day 6, where reservations 1 and 2 both have a bar and only the line
        // decides.
        const TPlanGeometry g {zf, 120, 120 + 14 * 20};
        const TZeitItem *hit = WaitBarAt(bpd, g, QPoint(120 + 5 * 20, 16 + 3), 0, 16);
        QVERIFY(hit);
        QCOMPARE(hit->Beleg->ResNr, 2);
        QCOMPARE(WaitBarAt(bpd, g, QPoint(120 + 5 * 20, 3), 0, 16)->Beleg->ResNr, 1);
        QCOMPARE(WaitBarAt(bpd, g, QPoint(120 + 5 * 20, 3), 1, 16)->Beleg->ResNr, 2); // scrolled
        QVERIFY(!WaitBarAt(bpd, g, QPoint(120 + 5 * 20, 35), 0, 16)); // line 2: no DZ bar
    }

    // Hit tests count the rows the filter shows, from the scroll position on.
    void hitTests()
    {
        QStringList setup = kSetup;
        setup << "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (103, 5, 'DZ')";
        TTestDataModule m(QString(), setup);
        TPlanFixture f(m);
        f.Res(1, 103, Day(3), Day(5));
        TBPData bpd;
        QVERIFY(bpd.ReadRes(Frame(1, 32), false, false));
        BPlanFilter(bpd, {false, QStringLiteral("DZ"), psoNummer});
        const QList<TObjektRow *> shown = ShownRoomRows(bpd); // 101, 102, 103
        QCOMPARE(shown.size(), 3);
        // A height of 32 pixels shows two lines of 16, so one of the three rows is out of view and
        // the plan can scroll by one.
        QCOMPARE(PlanScroll(shown.size(), 32, 16).Max, 1);
        // y = 20 is the second line in view; counted on from row 1 that is row 2, room 103. y = 40
        // would be row 3, which does not exist.
        TObjektRow *row = RoomRowAt(shown, 1, 16, 20); // second line from the second row
        QVERIFY(row);
        QCOMPARE(row->ObjNr, 103);
        QVERIFY(!RoomRowAt(shown, 1, 16, 40));
        // 620 pixels for 31 days give 20 a day. Day 3 starts at x = 160 and its midday is at 170,
        // so 165 is still left of the bar and 175 is on it.
        const TPlanGeometry g {Frame(1, 32), 120, 740};
        // The row lies between y = 16 and y = 32, given by its top and its height. 20 is inside
        // and 40 below it.
        QVERIFY(BarAt(*row, g, QPoint(175, 20), 16, 16));
        QVERIFY(!BarAt(*row, g, QPoint(165, 20), 16, 16)); // before midday of the arrival
        QVERIFY(!BarAt(*row, g, QPoint(175, 40), 16, 16));
    }

    // The plan's frame test is answered through an index of RES on both databases, not by
    // reading the whole table.
    void frameQueryUsesAnIndex()
    {
        TTestDataModule m(QString(), kSetup);
        const QString frame = QStringLiteral(
            "select * from V_PLAN where RES_DATASTORNO <> 1 and RES_VON < '2027-04-01' and "
            "RES_BIS > '2027-03-01' order by RES_VON, RES_NR, BG_VON, BG_RESNR, BG_KNDNR");
        QStringList plan;
        if (TestOnPostgres()) {
            // The tables are tiny: only a plan that cannot use an index reads RES whole.
            SqlRun(m.Conn(), QStringLiteral("set enable_seqscan = off"));
            QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("explain ") + frame);
            while (q.next())
                plan << q.value(0).toString();
            // The setting belongs to the session and would outlast the query, so it is put back
            // before the check, which leaves the function when it fails.
            SqlRun(m.Conn(), QStringLiteral("set enable_seqscan = on"));
            // The space after "res" matters: without it a scan of resdet would match as well.
            QVERIFY2(!plan.join(u'\n').contains(QStringLiteral("Seq Scan on res ")),
                     qPrintable(plan.join(u'\n')));
        } else {
            // SQLite answers with one row per step of the plan, and the fourth column, index 3,
            // holds its text.
            QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("explain query plan ") + frame);
            while (q.next())
                plan << q.value(3).toString();
            // SEARCH means rows are picked out by a key. A SCAN line does not match, even one that
            // walks an index from end to end.
            static const QRegularExpression search(QStringLiteral("^SEARCH R USING .*INDEX"));
            QVERIFY2(std::any_of(plan.begin(), plan.end(),
                                 [](const QString &line) { return search.match(line).hasMatch(); }),
                     qPrintable(plan.join(u'\n')));
        }
    }

    // With a year of stays stored the frame's reservations are few against all the bookings,
    // guests and details: a step of two days joins them through their keys and reads none of
    // those tables whole, whatever the server guesses from the frame's two ranges.
    void frameJoinsThroughTheKeys()
    {
        TTestDataModule m(QString(), kSetup);
        const QSqlDatabase db = m.Conn();
        const bool pg = TestOnPostgres();
        // 20,000 one-night stays, a hundred a day over 200 days from the first of January.
        const QString numbers = QStringLiteral(
            "with recursive N(I) as (select 0 union all select I + 1 from N where I < 19999) ");
        // Turns a number of days, given as an SQL expression, into a timestamp in the dialect of
        // the database in use. arg() fills in %1 and leaves the letters of the strftime format as
        // they are.
        const auto day = [pg](const QString &days) {
            return pg ? QStringLiteral("(timestamp '2027-01-01' + (%1) * interval '1 day')").arg(days)
                      : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', '2027-01-01', '+' || (%1) "
                                       "|| ' days')").arg(days);
        };
        SqlRun(db, QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) ") + numbers
                       + QStringLiteral("select 1000 + I, 1 from N"));
        // I / 100 is a whole-number division: stays 0 to 99 arrive on the first of January, 100 to
        // 199 on the second, and so on. Each leaves on the day after its arrival.
        SqlRun(db, QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, "
                                  "RES_OBJTYP) ") + numbers
                       + QStringLiteral("select 1000 + I, 1000 + I, %1, %2, 101, 'DZ' from N")
                             .arg(day(QStringLiteral("I / 100")), day(QStringLiteral("I / 100 + 1"))));
        SqlRun(db, QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, "
                                  "RDET_ANZAK1, RDET_ANZAK2) select RES_NR, RES_VON, 2, 0, 0 from RES"));
        SqlRun(db, QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_VON, BG_BIS, BG_RESNR) "
                                  "select RES_NR, 1, RES_VON, RES_BIS, RES_NR from RES"));
        // Gives the planner the real sizes of the tables filled above; without them its choice
        // would rest on general assumptions.
        SqlRun(db, QStringLiteral("analyze"));

        // Two days in February, with four months of stays after them.
        QString frame = TBPData::PlanStatement(DbKindOf(db));
        // The statement is only explained, with no values bound to it, so the two dates are
        // written into its text.
        frame.replace(QStringLiteral(":VON"), QStringLiteral("'2027-02-20'"));
        frame.replace(QStringLiteral(":BIS"), QStringLiteral("'2027-02-22'"));
        QStringList plan;
        QSqlQuery q = SqlRun(db, (pg ? QStringLiteral("explain ") : QStringLiteral("explain query plan "))
                                     + frame);
        while (q.next())
            plan << q.value(pg ? 0 : 3).toString();
        const QString text = plan.join(u'\n');
        // The lines of the plan are joined into one text, so the multiline option is needed for
        // the caret to match at each of them. The first half fits PostgreSQL's wording, the second
        // SQLite's, where the tables appear under their short names.
        static const QRegularExpression whole(
            QStringLiteral("Seq Scan on (buch|buchgast|resdet) |^SCAN (B|BG|D)\\b"),
            QRegularExpression::MultilineOption);
        QVERIFY2(!whole.match(text).hasMatch(), qPrintable(text));
        // And the frame still holds the two days' stays, each with its guest and detail.
        TBPData bpd;
        // Days -8 and -6 are the 20th and 22nd of February, the dates written into the statement
        // above. Stays arriving on the 20th and the 21st count, a hundred each; those leaving on
        // the 20th or arriving on the 22nd only touch the frame and stay out.
        QVERIFY(bpd.ReadRes(TZf {Day(-8), Day(-6)}, true, false));
        QCOMPARE(bpd.CachedResCount(), 200);
    }
};

// Runs the tests without a GUI application. The include after it is needed because the class with
// Q_OBJECT is declared in a source file, so its generated code has to be compiled here.
QTEST_GUILESS_MAIN(TestPlanData)
#include "tst_plandata.moc"
