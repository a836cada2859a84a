// Channel reservations: the online-booking inbox filled with 200 rows of booked reservations (one
// stay each, its room in the booking), as the inbox window fills it, against the plain statement
// that reads its rows, and against what the fill cost before it named a room type without
// category: the inbox's statement of then and one look-up per row whether its room is still in its
// booking. The fill runs a fixed number of statements whatever its rows; goal within 1.2 times of
// the fill of then. Both sides by turns in eleven rounds; the median ratio counts.
// Then the growth of a fill with cancellations: 200 and 600 deliveries, a third booked, a third
// their cancellations under other unique ids by the type-34 id (each recording the delivery it
// marked), a third the reservations sent anew and booked anew in place of the cancelled bookings.
// Such a row asks for the bookings its cancellation counts for and what was booked anew in their
// place. The same sizes once more with half the deliveries booked and half their cancellations,
// carried out and not booked anew: such a row also names the rooms its cancellation removed.
// Both sizes by turns, the cost per row at 600 over that at 200, goal 1.3. Each turn
// times the first fills of a session and those after the server has planned the kept statements
// as often as it does before it keeps a plan of its own (the window fills after every step).
// Where both databases run in one process (scripts/bench), their turns share the pairs, and the
// growth's cost per row on PostgreSQL at each size against SQLite's of the same pairs, of the
// first fills and of those after, goal 3 for the median.
// Run by hand: bench_hsinbox [rows] [smaller] [larger] (default 200, 200 and 600); set
// GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as scripts/test
// does) to include PostgreSQL, or run it through scripts/bench.

#include "booking/buchungcontext.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dm.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsstaging.h"

#include <QCoreApplication>
#include <QDir>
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

// The k-th delivery of a fill with cancellations, of reservation t = k / 3: booked (B-t), its
// cancellation an hour later under the unique id C-t by the type-34 id alone, and the reservation
// sent anew two hours later under A-t with a portal id of its own (BN-t), booked anew in place of
// the cancelled booking. Without anew, of reservation t = k / 2: booked and its cancellation.
THSReservation GrowthDelivery(int k, bool anew)
{
    const int kinds = anew ? 3 : 2;
    const int t = k / kinds;
    THSReservation r = BenchReservation(t);
    QList<THSHotelReservationID> &ids = *r.ResGlobalInfo->HotelReservationIDs;
    if (k % kinds == 1) {
        r.UniqueID = QStringLiteral("C-%1").arg(t);
        r.ResStatus = hsrsCancel;
        r.CreateDateTime = QStringLiteral("2027-04-20T10:15:00");
        r.RoomStays.reset();
        ids.removeFirst();
    } else if (anew && k % 3 == 2) {
        r.UniqueID = QStringLiteral("A-%1").arg(t);
        r.CreateDateTime = QStringLiteral("2027-04-20T11:15:00");
        ids.first().ResID_Value = QStringLiteral("BN-%1").arg(t);
        ids.first().ResID_Date = r.CreateDateTime;
    }
    return r;
}

// Stores the deliveries of a fill with cancellations as transfers do, one transfer for the
// bookings, one for their cancellations, one for the reservations sent anew (if any): each
// delivery stored, applied and taken over in a transaction of its own, then confirmed and taken
// over.
void GrowthStore(int deliveries, bool anew)
{
    auto context = TBuchungContext::ForWorker(HSTakeoverAnswers());
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TUseWorkContext use(context);
        const int kinds = anew ? 3 : 2;
        for (int kind = 0; kind < kinds; ++kind) {
            for (int k = kind; k < deliveries; k += kinds) {
                THSReservation r = GrowthDelivery(k, anew);
                TTransaction trans;
                QStringList notes = StoreHSReservation(r);
                if (r.ResStatus == hsrsCancel)
                    notes << ApplyHSCancellation(r.QSResGuid, r.UniqueID);
                if (const QString why = TakeOverHSDelivery(r.QSResGuid, notes); !why.isEmpty())
                    throw std::runtime_error(
                        (r.UniqueID + QStringLiteral(": ") + why).toStdString());
                trans.Commit();
            }
            DDBasic->KeptQuery(QStringLiteral("update HSRESERVATION set HSRES_HSCONFIRMED = 1"))
                .ExecSQL();
            (void)ImportHSReservations(TDateTime::fromDate(QDate(2026, 1, 1)));
        }
    }));
    worker->start();
    worker->wait();
}

// One database of the growth, of one kind and size, kept for the whole run, and what its turns
// measured.
struct TGrowthSize
{
    TBenchDatabase kind;
    int deliveries = 0;
    bool anew = true; // a third booked anew; else half cancellations carried out, none anew
    std::unique_ptr<TTestDatabase> db;
    qsizetype rows = 0; // of the inbox
    quint64 statements = 0; // of one fill
    std::vector<double> perRow; // ms per row of each timed fill, the first of a session
    std::vector<double> settledPerRow; // the same once the server keeps its plans

    // The test databases of a kind are handed out and taken back while the run is of it.
    void Use() const { qputenv("GASTRION_TEST_DB", kind.Kind); }
    ~TGrowthSize()
    {
        Use();
        db.reset();
    }
};

// The program's data module on a size's database, installed as DM and DDBasic, for one turn:
// the program holds one such module, so a turn on the other size opens that one anew.
class TGrowthModule
{
public:
    TGrowthModule(const TTestDatabase &db, TTestEnvironment &env) : m_dm(db.OpenDM())
    {
        if (!m_dm)
            throw std::runtime_error(
                ("data module: " + env.Msgs().Texts().join(u" | ")).toStdString());
        DM = m_dm.get();
    }
    ~TGrowthModule()
    {
        DM = nullptr;
        m_dm.reset();
    }
    QSqlDatabase Conn() const { return m_dm->cnMain(); }

private:
    std::unique_ptr<TDM> m_dm;
};

constexpr int kFillsPerTurn = 2;
// PostgreSQL plans a kept statement for its values on its first five runs, plans it once for any
// values on the sixth and may keep that plan from then on.
constexpr int kPlannedRuns = 6;

// Makes a size's database on its kind, stores its deliveries and reads its inbox once.
void GrowthPrepare(TGrowthSize &g, TTestEnvironment &env, const TDateTime &now)
{
    g.Use();
    g.db = std::make_unique<TTestDatabase>(
        QDir(env.Home())
            .filePath(QStringLiteral("inbox-%1-%2%3")
                          .arg(QString::fromLatin1(g.kind.Kind))
                          .arg(g.deliveries)
                          .arg(g.anew ? QString() : QStringLiteral("-removed"))),
        [](const QSqlDatabase &db) {
            SqlRun(db,
                   QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELSPIDER, "
                                  "OBJT_HSID, OBJT_HSTRSTOCCU) values ('DZ', 'Doppel', 1, "
                                  "'RT-DZ', 2)"));
            for (int r = 0; r < 40; ++r)
                SqlRun(db,
                       QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, "
                                      "%2, 'DZ')")
                           .arg(100 + r)
                           .arg(r + 1));
        });
    TGrowthModule m(*g.db, env);
    GrowthStore(g.deliveries, g.anew);
    // What the fill is to meet: the cancellations' records of the deliveries they marked, and
    // the reservations booked anew in place of the cancelled bookings.
    const QList<QSqlRecord> made = Rows(
        m.Conn(),
        QStringLiteral("select (select count(*) from HSRESERVATION O join HSRESERVATION X on "
                       "X.HSRES_GUID = O.HSRES_QSCANCELLEDBY where X.HSRES_QSMARKSKEPT = 1), "
                       "(select count(*) from HSRESERVATION where HSRES_QSANEWOF <> 0)"));
    const int marked = g.anew ? (g.deliveries + 1) / 3 : g.deliveries / 2;
    const int bookedAnew = g.anew ? g.deliveries / 3 : 0;
    if (made.first().value(0).toInt() != marked || made.first().value(1).toInt() != bookedAnew)
        throw std::runtime_error(
            QStringLiteral("the fill's deliveries are not as meant: %1 marked, %2 booked anew")
                .arg(made.first().value(0).toInt())
                .arg(made.first().value(1).toInt())
                .toStdString());
    // A hotel's server has analysed the tables it keeps (its autovacuum does so after so many
    // changes), and plans the fill's joins by their sizes; this one has not had the time.
    if (DbKindOf(m.Conn()) == TDbKind::Postgres)
        SqlRun(m.Conn(), QStringLiteral("analyze"));
    const quint64 before = SqlStatementsRun();
    const QList<THSInboxRow> rows = LoadHSInbox(now);
    g.statements = SqlStatementsRun() - before;
    g.rows = rows.size();
    if (g.rows == 0)
        throw std::runtime_error("the inbox holds no row");
    // Each cancellation's row names the room it removed.
    if (!g.anew
        && std::count_if(rows.cbegin(), rows.cend(),
                         [](const THSInboxRow &r) {
                             return r.Note.contains(QStringLiteral("aus der Buchung entfernt: "));
                         })
            != marked)
        throw std::runtime_error("the cancellations' rows do not name the rooms they removed");
}

// One turn: opens the data module on the size's database, fills once untimed, times
// kFillsPerTurn fills, fills untimed until the kept statements ran kPlannedRuns times and times
// kFillsPerTurn fills again.
void GrowthTurn(TGrowthSize &g, TTestEnvironment &env, const TDateTime &now)
{
    g.Use();
    TGrowthModule m(*g.db, env);
    (void)LoadHSInbox(now);
    for (int f = 0; f < kFillsPerTurn; ++f)
        g.perRow.push_back(Millis([&] { (void)LoadHSInbox(now); }) / double(g.rows));
    for (int f = 1 + kFillsPerTurn; f < kPlannedRuns; ++f)
        (void)LoadHSInbox(now);
    for (int f = 0; f < kFillsPerTurn; ++f)
        g.settledPerRow.push_back(Millis([&] { (void)LoadHSInbox(now); }) / double(g.rows));
}

// "min a median b max c" of the ratios of paired turns.
QString RatiosText(std::vector<double> ratios)
{
    return QStringLiteral("min %1 median %2 max %3")
        .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
        .arg(TTurns::Median(ratios), 0, 'f', 2)
        .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2);
}

std::vector<double> PairedRatios(const std::vector<double> &of, const std::vector<double> &to)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(of.size(), to.size()); ++i)
        ratios.push_back(of[i] / to[i]);
    return ratios;
}

// Every size on every database by turns, both databases in the same pairs of turns, so that a
// machine that slows down for a while weighs on both; within a pair the databases and the sizes
// each go first by turns. Prints each database's cost per row, its growth from the smaller size
// to the larger (goal 1.3), and PostgreSQL's against SQLite's of the same pairs (goal 3).
// Returns the goals missed.
int RunGrowth(const QList<TBenchDatabase> &kinds, const QList<int> &sizes, int pairs, bool smoke)
{
    const TDateTime now = TDateTime::fromDate(QDate(2027, 1, 1));
    TTestEnvironment env;
    std::vector<std::unique_ptr<TGrowthSize>> runs; // by kind, then size
    for (const TBenchDatabase &kind : kinds) {
        qputenv("GASTRION_TEST_DB", kind.Kind);
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            continue;
        }
        for (const bool anew : {true, false})
            for (const int deliveries : sizes) {
                auto g = std::make_unique<TGrowthSize>();
                g->kind = kind;
                g->deliveries = deliveries;
                g->anew = anew;
                GrowthPrepare(*g, env, now);
                runs.push_back(std::move(g));
            }
    }
    for (int pair = 0; pair < pairs; ++pair)
        for (size_t k = 0; k < runs.size(); ++k)
            GrowthTurn(*runs[pair % 2 == 0 ? k : runs.size() - 1 - k], env, now);
    int failures = 0;
    const auto find
        = [&](const QByteArray &kind, int deliveries, bool anew) -> const TGrowthSize * {
        for (const auto &g : runs)
            if (g->kind.Kind == kind && g->deliveries == deliveries && g->anew == anew)
                return g.get();
        return nullptr;
    };
    const auto shapeText = [](bool anew) {
        return anew ? QStringLiteral("a third cancellations, a third booked anew")
                    : QStringLiteral("half cancellations carried out, none booked anew");
    };
    for (const TBenchDatabase &kind : kinds)
        for (const bool anew : {true, false}) {
            for (const int deliveries : sizes)
                if (const TGrowthSize *g = find(kind.Kind, deliveries, anew))
                    out << QStringLiteral("%1: the inbox of %2 deliveries (%7): %3 rows, %4 ms per "
                                          "row (%5 once the server keeps its plans), %6 statements "
                                          "per row\n")
                               .arg(kind.Name)
                               .arg(deliveries)
                               .arg(g->rows)
                               .arg(TTurns::Median(g->perRow), 0, 'f', 3)
                               .arg(TTurns::Median(g->settledPerRow), 0, 'f', 3)
                               .arg(double(g->statements) / double(g->rows), 0, 'f', 2)
                               .arg(shapeText(anew));
            const TGrowthSize *small = find(kind.Kind, sizes.first(), anew);
            const TGrowthSize *large = find(kind.Kind, sizes.last(), anew);
            if (!small || !large || small == large)
                continue;
            std::vector<double> growth = PairedRatios(large->perRow, small->perRow);
            for (const double r : PairedRatios(large->settledPerRow, small->settledPerRow))
                growth.push_back(r);
            out << QStringLiteral(
                       "  cost per row at %1 over that at %2 (%3 pairs of turns, first and "
                       "later fills): %4 (goal 1.3)\n")
                       .arg(large->deliveries)
                       .arg(small->deliveries)
                       .arg(pairs)
                       .arg(RatiosText(growth));
            if (!smoke && TTurns::Median(growth) > 1.3)
                ++failures;
        }
    for (const bool anew : {true, false})
        for (const int deliveries : sizes) {
            const TGrowthSize *lite = find("sqlite", deliveries, anew);
            const TGrowthSize *pg = find("pg", deliveries, anew);
            if (!lite || !pg)
                continue;
            const auto against = [&](const QString &fills, const std::vector<double> &pgPerRow,
                                     const std::vector<double> &litePerRow) {
                const std::vector<double> ratios = PairedRatios(pgPerRow, litePerRow);
                out << QStringLiteral(
                           "  PostgreSQL per row against SQLite's at %1 deliveries (%6), "
                           "%2: %3 ms / %4 ms, paired turns %5 (goal 3)\n")
                           .arg(deliveries)
                           .arg(fills)
                           .arg(TTurns::Median(pgPerRow), 0, 'f', 3)
                           .arg(TTurns::Median(litePerRow), 0, 'f', 3)
                           .arg(RatiosText(ratios))
                           .arg(shapeText(anew));
                if (!smoke && TTurns::Median(ratios) > 3)
                    ++failures;
            };
            against(QStringLiteral("first fills"), pg->perRow, lite->perRow);
            against(QStringLiteral("once the server keeps its plans"), pg->settledPerRow,
                    lite->settledPerRow);
        }
    out.flush();
    return failures;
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
    // The growth's sizes, in deliveries: at the smallest one reservation of each kind.
    const QList<int> sizes = smoke
        ? QList<int> {3, 6}
        : QList<int> {argc > 2 ? std::max(3, QString::fromLocal8Bit(argv[2]).toInt()) : 200,
                      argc > 3 ? std::max(3, QString::fromLocal8Bit(argv[3]).toInt()) : 600};
    const int pairs = smoke ? 1 : kRounds;
    int failures = 0;
    const auto fillAgainstPlain = [&](const QString &dbName) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return;
        }
        {
            TTestDataModule m(
                QString(),
                {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                                "OBJT_HOTELSPIDER, OBJT_HSID, OBJT_HSTRSTOCCU) values "
                                "('DZ', 'Doppel', 1, 'RT-DZ', 2)")});
            for (int i = 0; i < 40; ++i)
                m.Db->Exec(
                    {QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, "
                                    "%2, 'DZ')")
                         .arg(100 + i)
                         .arg(i + 1)});
            const QSqlDatabase db = m.Conn();
            QList<THSReservation> list;
            for (int i = 0; i < rows; ++i)
                list << BenchReservation(i);
            BenchBook(list);
            const TDateTime now = TDateTime::fromDate(QDate(2027, 1, 1));

            // The fill, with its statements; the inbox's own reads QSCHANNELROOMS.
            QString sql;
            BeforeSqlStatement = [&](const QString &s) {
                if (sql.isEmpty() && s.contains(QStringLiteral("QSCHANNELROOMS")))
                    sql = s;
            };
            const quint64 before = SqlStatementsRun();
            const qsizetype filled = LoadHSInbox(now).size();
            const quint64 statements = SqlStatementsRun() - before;
            BeforeSqlStatement = nullptr;
            if (filled != rows)
                throw std::runtime_error("the inbox does not hold every booked stay");
            // The statement of then: without the room's reservation and the room type read with
            // each row, nor whether the booking of a row without its room holds a channel's room.
            QString then = sql;
            const qsizetype asked = then.indexOf(
                QStringLiteral(", case when R.HSRES_QSBUCHNR <> 0 and X.RES_NR is null"));
            const qsizetype askedEnd = then.indexOf(QStringLiteral(" as QSCHANNELROOMS"));
            if (asked < 0 || askedEnd < asked)
                throw std::runtime_error("the inbox's statement changed");
            then.remove(asked, askedEnd + QStringLiteral(" as QSCHANNELROOMS").size() - asked);
            // The room's reservation and the stay's room type, whose grouping each database
            // writes in its own words.
            const qsizetype roomFrom = then.indexOf(
                QStringLiteral(", R.HSRES_QSPORTALBUCHNR, X.RES_NR as QSROOMTHERE, "
                               "min(T.HSRT_ROOMID) over (partition by "));
            const qsizetype roomTo = then.indexOf(QStringLiteral(") as QSROOMID"), roomFrom);
            if (roomFrom < 0 || roomTo < 0)
                throw std::runtime_error("the inbox's statement changed");
            then.remove(roomFrom, roomTo + QStringLiteral(") as QSROOMID").size() - roomFrom);
            for (const QString &part :
                 {QStringLiteral("left join RES X on X.RES_NR = S.HSRS_QSRESNR and X.RES_BUCHNR = "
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
            Check(there.prepare(
                      QStringLiteral("select 1 from RES where RES_NR = ? and RES_BUCHNR = ? "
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
            // A fixed number of statements (on PostgreSQL one more, setting the moment the fill
            // compares with), and the time within the goal; a few rows time only the fixed costs
            // of either side.
            const quint64 fixedStatements = DbKindOf(db) == TDbKind::Postgres ? 4 : 3;
            if (statements > fixedStatements || (rows >= 100 && againstThen.MedianRatio() > 1.2))
                ++failures;
        }
    };
    const QList<TBenchDatabase> kinds = BenchDatabases(out);
    for (const TBenchDatabase &kind : kinds) {
        qputenv("GASTRION_TEST_DB", kind.Kind);
        fillAgainstPlain(kind.Name);
    }
    failures += RunGrowth(kinds, sizes, pairs, smoke);
    return failures == 0 ? 0 : 1;
}
