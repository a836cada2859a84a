// One day's arrivals and departures of the front desk (the lists the check-in and check-out
// windows show) on the shared history fixture (bench/benchhistory.h): 500 rooms and the stored
// reservations with their bookings, guests and customers. Each list against its own statement
// run plainly (QSqlQuery, every value read), and the same day at 10,000 and at the full number of
// reservations: the lists read through the indexes of the day columns, so their time must not
// grow with the history. Run by hand: bench_frontdesk [rounds] [stored reservations] (default 20
// and 100000); set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER,
// GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL, or run it through
// scripts/bench.

#include "benchhistory.h"
#include "benchtools.h"
#include "plainvalue.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/tageslisten.h"

#include "db/tables/RES.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

constexpr int kRooms = 500;

// The fastest round: a list of a few milliseconds that the scheduler of a busy machine
// interrupts once takes several times as long, so a median still carries the other programs'
// load; the minimum is the work itself, as the invoice overview's benchmark takes it.
double FDFastest(const QList<double> &v)
{
    return v.isEmpty() ? 0 : *std::min_element(v.begin(), v.end());
}

QString FDMs(double v)
{
    return QString::number(v, 'f', 3);
}

int FDPlain(const QSqlDatabase &db, TTagesArt art, const TDateTime &day)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(TagesResStatement(art));
    q.bindValue(QStringLiteral(":VON"), day.toSqlText());
    q.bindValue(QStringLiteral(":BIS"), day.addDays(1).toSqlText());
    if (art == TTagesArt::Abreise) {
        q.bindValue(QStringLiteral(":STATUS1"), 1);
        q.bindValue(QStringLiteral(":STATUS2"), 4);
    }
    BenchHistory::Exec(q);
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            PlainValue(q, i);
        ++rows;
    }
    return rows;
}

// The stays before the day are checked in (or out when they ended before it), the day's
// arrivals still reserved: the day's departures are checked in, its arrivals wait.
void FDStatuses(const QSqlDatabase &db, const TDateTime &day)
{
    namespace R = tbl::RES;
    QSqlQuery q(db);
    BenchHistory::Run(q, QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("update %1 set %2 = case when %3 >= :TAG then 0 when %4 >= :TAG2 "
                             "then 1 else 2 end")
                  .arg(R::TABLE, R::RES_STATUS, R::RES_VON, R::RES_BIS));
    q.bindValue(QStringLiteral(":TAG"), day.toSqlText());
    q.bindValue(QStringLiteral(":TAG2"), day.toSqlText());
    BenchHistory::Exec(q);
    BenchHistory::Run(q, QStringLiteral("COMMIT"));
    // PostgreSQL keeps the old version of every updated row, and each index an entry for it,
    // until a vacuum: a running server's autovacuum has long removed them, while here every
    // list would step over as many dead entries as the fixture has stays, which grows with
    // the history. The same holds for the visibility map the vacuum writes.
    BenchHistory::Run(q, DbKindOf(db) == TDbKind::Postgres ? QStringLiteral("VACUUM ANALYZE")
                                                           : QStringLiteral("ANALYZE"));
    // The fixture's mass writes leave a write-ahead log that a running hotel checkpoints long
    // before it grows so large; every read would search it.
    if (DbKindOf(db) == TDbKind::Sqlite)
        BenchHistory::Run(q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The plan the database chooses for a list; PostgreSQL's with the pages each step touched
// ("Buffers"), a count that the machine's load does not change: the two histories compare
// by it where the milliseconds are noisy.
QStringList FDPlan(const QSqlDatabase &db, TTagesArt art, const TDateTime &day)
{
    const bool pg = DbKindOf(db) == TDbKind::Postgres;
    QString sql = TagesResStatement(art);
    sql.replace(QStringLiteral(":VON"), QLatin1Char('\'') + day.toSqlText() + QLatin1Char('\''));
    sql.replace(QStringLiteral(":BIS"), QLatin1Char('\'') + day.addDays(1).toSqlText() + QLatin1Char('\''));
    sql.replace(QStringLiteral(":STATUS1"), QStringLiteral("1"));
    sql.replace(QStringLiteral(":STATUS2"), QStringLiteral("4"));
    QSqlQuery q(db);
    BenchHistory::Run(q,
                      (pg ? QStringLiteral("explain (analyze, buffers, timing off) ")
                          : QStringLiteral("explain query plan "))
                          + sql);
    QStringList lines;
    while (q.next())
        lines << q.value(pg ? 0 : 3).toString();
    return lines;
}

struct TFDResult
{
    double Ours = 0, Plain = 0;
    size_t Arrivals = 0, Departures = 0;
};

TFDResult FDMeasure(const QSqlDatabase &db, const TDateTime &day, int rounds)
{
    TFDResult r;
    QList<double> ours, plain;
    // A first read brings the pages of the day into the cache for both sides alike.
    FDPlain(db, TTagesArt::Anreise, day);
    FDPlain(db, TTagesArt::Abreise, day);
    LoadTagesRes(TTagesArt::Anreise, day);
    LoadTagesRes(TTagesArt::Abreise, day);
    for (int i = 0; i < rounds; ++i) {
        plain << Millis([&] {
            FDPlain(db, TTagesArt::Anreise, day);
            FDPlain(db, TTagesArt::Abreise, day);
        });
        ours << Millis([&] {
            r.Arrivals = LoadTagesRes(TTagesArt::Anreise, day).size();
            r.Departures = LoadTagesRes(TTagesArt::Abreise, day).size();
        });
    }
    r.Ours = FDFastest(ours);
    r.Plain = FDFastest(plain);
    return r;
}

// A fresh hotel with that many stored reservations; the lists of the day are measured on it.
TFDResult FDOnHistory(int stored, int rounds, bool showPlans, TDateTime *day)
{
    TTestDataModule m(QString(), {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')")});
    const QSqlDatabase db = m.Conn();
    BenchHistory::StoreHistory(db, kRooms, stored);
    BenchHistory::AddBookingRows(db);
    FDStatuses(db, *day);
    if (showPlans)
        for (TTagesArt art : {TTagesArt::Anreise, TTagesArt::Abreise})
            for (const QString &line : FDPlan(db, art, *day))
                out << (art == TTagesArt::Anreise ? "  arrivals plan: " : "  departures plan: ")
                    << line << "\n";
    return FDMeasure(db, *day, rounds);
}

void FDKeepFastest(TFDResult &kept, const TFDResult &pass, int passNo)
{
    if (passNo == 0) {
        kept = pass;
        return;
    }
    kept.Ours = std::min(kept.Ours, pass.Ours);
    kept.Plain = std::min(kept.Plain, pass.Plain);
}

void FDPrint(const QString &label, int stored, const TFDResult &r)
{
    out << label
        << QStringLiteral(" (%1 rooms, %2 reservations): arrivals %3, departures %4 rows; lists "
                          "%5 ms, plain statements %6 ms, ratio %7 (goal 1.5)\n")
               .arg(kRooms)
               .arg(stored)
               .arg(r.Arrivals)
               .arg(r.Departures)
               .arg(FDMs(r.Ours), FDMs(r.Plain))
               .arg(r.Ours / r.Plain, 0, 'f', 2);
    out.flush();
}

void RunOn(const QString &label, int rounds, int stored)
{
    // Each room is booked stay after stay in the order of the reservations, so the first
    // 10,000 reservations of the large history are those of the small one: a day in the
    // middle of the small history holds the same stays in both.
    const int small = std::min(10000, stored);
    const int booked = kRooms * 4 / 5;
    // The stays average four nights: the small history's middle.
    TDateTime day = BenchHistory::Day(small / booked * 2);
    // The two histories are measured one after the other, twice in turn, and each keeps its
    // fastest pass: the other programs' load changes within seconds, and a single pass of each
    // compared the load of two moments more than the two histories.
    const int passes = stored > small ? 2 : 1;
    TFDResult smallResult, bigResult;
    for (int pass = 0; pass < passes; ++pass) {
        FDKeepFastest(smallResult, FDOnHistory(small, rounds, pass == 0, &day), pass);
        if (stored > small)
            FDKeepFastest(bigResult, FDOnHistory(stored, rounds, pass == 0, &day), pass);
    }
    FDPrint(label, small, smallResult);
    if (stored <= small)
        return;
    FDPrint(label, stored, bigResult);
    out << QStringLiteral("  the same day's lists at %1 and %2 reservations: %3 (goal 1.0)\n")
               .arg(small)
               .arg(stored)
               .arg(bigResult.Ours / smallResult.Ours, 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, 200) : 20;
    const int stored = smoke ? 100 : argc > 2 ? std::max(atoi(argv[2]), 1) : 100000;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, rounds, stored); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
