// Channel reservations: the online-booking inbox filled with 200 rows of booked reservations (one
// stay each, its room in the booking), as the inbox window fills it, against the plain statement
// that reads its rows, and against what the fill cost before it named a room type without
// category: the inbox's statement of then and one look-up per row whether its room is still in its
// booking. The fill runs a fixed number of statements whatever its rows; goal within 1.2 times of
// the fill of then. Both sides by turns in eleven rounds; the median ratio counts.
// Run by hand: bench_hsinbox [rows] (default 200); set GASTRION_TEST_PG=host:port (and
// GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL,
// or run it through scripts/bench.

#include "booking/buchungcontext.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsstaging.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QThread>

#include <algorithm>

#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);
constexpr int kRounds = 11;

// A booked reservation as a channel delivers one: a stay of two nights with its room type, the
// portal's id, a guest with a surname and an address.
THSReservation BenchReservation(int i)
{
    THSReservation r;
    r.UniqueID = QStringLiteral("B-%1").arg(i);
    r.ResStatus = hsrsBook;
    r.CreateDateTime = QStringLiteral("2027-04-20T09:15:00");
    THSRoomStay s;
    s.StayStart = TDateTime::fromDate(QDate(2027, 5, 1).addDays(i % 60));
    s.StayEnd = s.StayStart.addDays(2);
    s.TotalAmountAfterTax = 224.7;
    s.RoomTypes = QList<THSRoomType> {
        {QStringLiteral("true"), QStringLiteral("RT-DZ"), QStringLiteral("Doppelzimmer")}};
    r.RoomStays = QList<THSRoomStay> {s};
    THSResGlobalInfo g;
    g.HotelReservationIDs = QList<THSHotelReservationID> {
        {14, QStringLiteral("BookingCom"), QStringLiteral("Booking.com"),
         QStringLiteral("BK-%1").arg(i), QStringLiteral("2027-04-20T09:15:00")},
        {34, {}, {}, QStringLiteral("X-%1").arg(i), {}}};
    THSProfile p;
    THSCustomer c;
    c.GivenName = QStringLiteral("Anna");
    c.Surname = QStringLiteral("Meier %1").arg(i);
    THSAddress ad;
    ad.AddressLines = {QStringLiteral("Seeweg %1").arg(i)};
    ad.CityName = QStringLiteral("Berlin");
    ad.PostalCode = QStringLiteral("10115");
    c.Address = ad;
    p.Customers = c;
    g.Profiles = QList<THSProfile> {p};
    r.ResGlobalInfo = g;
    return r;
}

// Stores and takes the reservations over on a worker, as the transfer does.
void BenchBook(const QList<THSReservation> &list)
{
    auto context = TBuchungContext::ForWorker(HSTakeoverAnswers());
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TUseWorkContext use(context);
        for (THSReservation r : list)
            StoreHSReservation(r);
        DDBasic->KeptQuery(QStringLiteral("update HSRESERVATION set HSRES_HSCONFIRMED = 1"))
            .ExecSQL();
        (void)ImportHSReservations(TDateTime::fromDate(QDate(2026, 1, 1)));
    }));
    worker->start();
    worker->wait();
}

// Runs a plain statement with the inbox's parameters and reads every value of every row;
// returns the rows' (stay's room reservation, booking) for the look-ups of then.
QList<QPair<int, int>> PlainRead(QSqlQuery &q, const TDateTime &now)
{
    q.bindValue(QStringLiteral(":NOW"), RowValue(now));
    q.bindValue(QStringLiteral(":HOLD"), HSRefusalsToHold);
    Check(q.exec(), q);
    const QSqlRecord rec = q.record();
    const int columns = rec.count();
    const int resNr = rec.indexOf(QStringLiteral("HSRS_QSRESNR"));
    const int buchNr = rec.indexOf(QStringLiteral("HSRES_QSBUCHNR"));
    QList<QPair<int, int>> rows;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            PlainValue(q, c);
        rows.append({q.value(resNr).toInt(), q.value(buchNr).toInt()});
    }
    q.finish();
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rows = smoke ? 2
        : argc > 1         ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt())
                           : 200;
    const int rounds = smoke ? 1 : kRounds;
    int failures = 0;
    RunOnBothDatabases(out, [&](const QString &dbName) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return;
        }
        TTestDataModule m(QString(),
                          {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                                          "OBJT_HOTELSPIDER, OBJT_HSID, OBJT_HSTRSTOCCU) values "
                                          "('DZ', 'Doppel', 1, 'RT-DZ', 2)")});
        for (int i = 0; i < 40; ++i)
            m.Db->Exec({QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, "
                                       "%2, 'DZ')")
                            .arg(100 + i)
                            .arg(i + 1)});
        const QSqlDatabase db = m.Conn();
        QList<THSReservation> list;
        for (int i = 0; i < rows; ++i)
            list << BenchReservation(i);
        BenchBook(list);
        const TDateTime now = TDateTime::fromDate(QDate(2027, 1, 1));

        // The fill, with its statements; its first is the inbox's own.
        QString sql;
        BeforeSqlStatement = [&](const QString &s) {
            if (sql.isEmpty())
                sql = s;
        };
        const quint64 before = SqlStatementsRun();
        const qsizetype filled = LoadHSInbox(now).size();
        const quint64 statements = SqlStatementsRun() - before;
        BeforeSqlStatement = nullptr;
        if (filled != rows)
            throw std::runtime_error("the inbox does not hold every booked stay");
        // The statement of then: without the room's reservation and the room type read with
        // each row.
        QString then = sql;
        for (const QString &part :
             {QStringLiteral(", R.HSRES_QSPORTALBUCHNR, X.RES_NR as QSROOMTHERE, (select "
                             "min(Y.HSRT_ROOMID) from HSROOMTYPE Y where Y.HSRT_RSGUID = "
                             "S.HSRS_GUID) as QSROOMID"),
              QStringLiteral("left join RES X on X.RES_NR = S.HSRS_QSRESNR and X.RES_BUCHNR = "
                             "R.HSRES_QSBUCHNR and X.RES_DATASTORNO <> 1 ")}) {
            if (!then.contains(part))
                throw std::runtime_error("the inbox's statement changed");
            then.remove(part);
        }

        QSqlQuery plain(db), old(db), there(db);
        plain.setForwardOnly(true);
        old.setForwardOnly(true);
        there.setForwardOnly(true);
        Check(plain.prepare(sql), plain);
        Check(old.prepare(then), old);
        Check(there.prepare(QStringLiteral("select 1 from RES where RES_NR = ? and RES_BUCHNR = ? "
                                           "and RES_DATASTORNO <> 1")),
              there);
        const auto fill = [&] { (void)LoadHSInbox(now); };
        const auto plainFill = [&] { (void)PlainRead(plain, now); };
        const auto oldFill = [&] {
            for (const auto &[resNr, buchNr] : PlainRead(old, now)) {
                there.bindValue(0, resNr);
                there.bindValue(1, buchNr);
                Check(there.exec(), there);
                while (there.next())
                    PlainValue(there, 0);
                there.finish();
            }
        };
        // Warm both sides up, then rounds by turns.
        fill();
        plainFill();
        oldFill();
        TTurns againstPlain, againstThen;
        for (int round = 0; round < rounds; ++round) {
            againstPlain.Turn(round, fill, plainFill);
            againstThen.Turn(round, fill, oldFill);
        }
        out << QStringLiteral("%1: the inbox of %2 rows in %3 statements\n")
                   .arg(dbName)
                   .arg(rows)
                   .arg(statements);
        out << QStringLiteral("  against the plain statement: %1\n").arg(againstPlain.Text(2));
        out << QStringLiteral("  against the fill of then (its statement and one look-up per "
                              "row): %1 (goal 1.2)\n")
                   .arg(againstThen.Text(2));
        out.flush();
        // A fixed number of statements, and the time within the goal; a few rows time only the
        // fixed costs of either side.
        if (statements > 3 || (rows >= 100 && againstThen.MedianRatio() > 1.2))
            ++failures;
    });
    return failures == 0 ? 0 : 1;
}
