// The channel manager's availability count (CalcRooms) on 500 rooms and 100,000 reservations, in
// the full mode and in the renew mode with 200 changed stretches, against plain statements that
// mark and read the same rows and count them. Goal: within 1.5 times; the renew mode runs the
// same number of statements for each further stretch.
// Run by hand: bench_hsavailability [reservations]; with GASTRION_TEST_PG=host:port also on
// PostgreSQL.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hsavailability.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);

// Fill puts room r into category r % kCategories, so 500 rooms give 50 in each of K0 to K9. Room
// 10 lands in K0.
constexpr int kRooms = 500;
constexpr int kCategories = 10;
const QDate kToday(2027, 3, 1);

// Gives the day offset from kToday as SQL text; negative offsets lie before it, so Day(-10) is 19
// February 2027. The query bounds are also made with toSqlText, so stored and compared values
// share one form.
QString Day(int offset)
{
    return TDateTime::fromDate(kToday.addDays(offset)).toSqlText();
}

void Fill(const QSqlDatabase &db, int reservations)
{
    QSqlQuery q(db);
    // All inserts share one transaction, which spares a commit for each row.
    Check(q.exec(QStringLiteral("begin")), q);
    for (int c = 0; c < kCategories; ++c)
        Check(q.exec(QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_HOTELSPIDER, OBJT_HSID) "
                                    "values ('K%1', 1, 'RT-%1')").arg(c)), q);
    Check(q.prepare(QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) "
                                   "values (?, ?, ?, 1)")), q);
    for (int r = 1; r <= kRooms; ++r) {
        q.addBindValue(r);
        q.addBindValue(r);
        q.addBindValue(QStringLiteral("K%1").arg(r % kCategories));
        Check(q.exec(), q);
    }
    // Reservations spread over the window, one to seven nights each.
    QRandomGenerator rng(42);
    // Every reservation starts with status 1. Rooms are drawn independently of dates, so stays in
    // one room may overlap; the plain count adds up reservations, not distinct rooms.
    Check(q.prepare(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                                   "RES_HSSTATUS) values (?, ?, ?, ?, ?, 1)")), q);
    for (int i = 1; i <= reservations; ++i) {
        // The upper bound is exclusive: arrivals run from day -10 to 659, and the latest departure
        // is day 666, inside the 673 nights that RunOn measures. The fixed seed and the order of
        // the three draws make the data the same on each run and database.
        const int from = rng.bounded(-10, 660);
        q.addBindValue(i);
        q.addBindValue(i);
        q.addBindValue(1 + rng.bounded(kRooms));
        q.addBindValue(Day(from));
        q.addBindValue(Day(from + 1 + rng.bounded(7)));
        Check(q.exec(), q);
    }
    Check(q.exec(QStringLiteral("commit")), q);
}

// The plain work: one marking update, then per statement the rows read and counted per
// category and night.
struct TPlain
{
    QSqlDatabase Db;
    QHash<QString, QList<int>> Counts;

    // The values are bound by position, so their order must follow the question marks in sql.
    // Nights are indexed from the given start, with to excluded.
    void Count(const QString &sql, const QStringList &values, const TDateTime &from, const TDateTime &to)
    {
        QSqlQuery q(Db);
        // Must be set before exec; it lets Qt drop rows already read instead of caching the whole
        // result.
        q.setForwardOnly(true);
        Check(q.prepare(sql), q);
        for (const QString &v : values)
            q.addBindValue(v);
        Check(q.exec(), q);
        const qint64 day = TDateTime::MSecsPerDay;
        while (q.next()) {
            QList<int> &c = Counts[PlainValue(q, 0).toString()];
            // A category seen for the first time gets an empty list from the hash; resize fills it
            // with zeros.
            if (c.isEmpty())
                c.resize(700);
            // Clips the stay to the range, so the index never goes below 0. A stay from day -2 to
            // day 3 counts nights 0, 1 and 2; the departure day is not a night.
            const TDateTime v = std::max(VariantToDateTime(PlainValue(q, 1)), from);
            const TDateTime b = std::min(VariantToDateTime(PlainValue(q, 2)), to);
            for (qint64 n = (v.msecs() - from.msecs()) / day; n < (b.msecs() - from.msecs()) / day && n < 700; ++n)
                ++c[n];
        }
    }
};

// The first placeholder takes the end of the range and the second its start. Stays that begin on
// the end day or leave on the start day don't match. The text ends inside the where clause, so
// further conditions can be appended.
const QString kPlainMark = QStringLiteral(
    "update RES set RES_HSSTATUS = 3 where RES_DATASTORNO <> 1 and RES_OBJ in (select OBJ_NR from "
    "OBJEKT join OBJTYP on OBJ_TYP = OBJT_KUERZEL where OBJ_HOTELSPIDER = 1 and OBJT_HOTELSPIDER = 1) "
    "and not (RES_VON >= ? or RES_BIS <= ?)");
const QString kPlainRead = QStringLiteral(
    "select OBJ_TYP, RES_VON, RES_BIS from RES join OBJEKT on RES_OBJ = OBJ_NR join OBJTYP on "
    "OBJ_TYP = OBJT_KUERZEL where RES_DATASTORNO <> 1 and OBJ_HOTELSPIDER = 1 and OBJT_HOTELSPIDER = 1 "
    "and not (RES_VON >= ? or RES_BIS <= ?)");

void RunOn(const QString &kind, int reservations)
{
    TTestDataModule m;
    const QSqlDatabase db = DDBasic->Connection();
    Fill(db, reservations);
    const TDateTime today = TDateTime::fromDate(kToday);
    const TDateTime end = TDateTime::fromDate(QDate(2029, 1, 2));
    THSDataArray data;

    // Runs outside the timer, so that first-time costs such as filling caches don't count against
    // the timed run.
    CalcRooms(crMax, data, today); // warm
    const double full = Millis([&] { CalcRooms(crMax, data, today); });
    const double plainFull = Millis([&] {
        TPlain p{db, {}};
        QSqlQuery mark(db);
        Check(mark.prepare(kPlainMark), mark);
        mark.addBindValue(end.toSqlText());
        mark.addBindValue(today.toSqlText());
        Check(mark.exec(), mark);
        p.Count(kPlainRead, {end.toSqlText(), today.toSqlText()}, today, end);
    });

    // Renew: everything sent, then n reservations changed, far apart.
    auto changed = [&](int n) {
        // The step is an integer division: 100,000 reservations and n = 200 give 500, so numbers
        // 500, 1000 and so on change. The count is exact only when n divides the reservations.
        // Clearing all rows first removes the marks of earlier runs.
        QSqlQuery q(db);
        Check(q.exec(QStringLiteral("update RES set RES_HSSTATUS = 0")), q);
        Check(q.exec(QStringLiteral("update RES set RES_HSSTATUS = 1 where RES_NR % %1 = 0")
                         .arg(reservations / n)), q);
    };
    changed(100);
    // The counter is cumulative, so only the difference around a call tells its statements.
    quint64 before = SqlStatementsRun();
    CalcRooms(crMaxRenew, data, today);
    const quint64 statements100 = SqlStatementsRun() - before;
    changed(200);
    before = SqlStatementsRun();
    const double renew = Millis([&] { CalcRooms(crMaxRenew, data, today); });
    const quint64 statements200 = SqlStatementsRun() - before;
    // The same stretches, read by hand one statement each.
    QList<std::tuple<QString, TDateTime, TDateTime>> stretches;
    {
        // Takes the rows that stand at status 3 after the renew run, so it has to come before the
        // next call of changed. Reading them here keeps this query out of the plain time.
        QSqlQuery q(db);
        Check(q.exec(QStringLiteral("select OBJ_TYP, RES_VON, RES_BIS from RES join OBJEKT on RES_OBJ = OBJ_NR "
                                    "where RES_HSSTATUS = 3 order by OBJ_TYP, RES_VON")), q);
        while (q.next())
            stretches.append({q.value(0).toString(), VariantToDateTime(q.value(1)), VariantToDateTime(q.value(2))});
    }
    // Both sides mark the changed rows, then read every row of each stretch, the copies of
    // rewritten reservations included.
    const double plainRenew = Millis([&] {
        TPlain p{db, {}};
        QSqlQuery mark(db);
        // The extra condition leaves out the rows that changed set to 0, so only the changed
        // reservations are marked.
        Check(mark.prepare(kPlainMark + QStringLiteral(" and RES_HSSTATUS in (1, 2, 3)")), mark);
        mark.addBindValue(end.toSqlText());
        mark.addBindValue(today.toSqlText());
        Check(mark.exec(), mark);
        // Six values for six placeholders: end, start and category for RES, then category, end and
        // start for RESSTORNO. The order differs between the halves because the category condition
        // is appended after the dates in the first. Union all keeps equal rows, which a plain
        // union would merge.
        for (const auto &[typ, von, bis] : stretches)
            p.Count(kPlainRead + QStringLiteral(" and OBJ_TYP = ? union all select OBJ_TYP, RS_VON, "
                                                "RS_BIS from RESSTORNO join OBJEKT on RS_OBJ = OBJ_NR "
                                                "where OBJ_TYP = ? and not (RS_VON >= ? or RS_BIS <= ?)"),
                    {bis.toSqlText(), von.toSqlText(), typ, typ, bis.toSqlText(), von.toSqlText()}, von, bis);
    });

    out << QStringLiteral("%1: %2 rooms, %3 reservations\n").arg(kind).arg(kRooms).arg(reservations);
    out << QStringLiteral("  full mode   CalcRooms %1 ms, plain %2 ms, ratio %3 (goal 1.5)\n")
               .arg(full, 0, 'f', 1).arg(plainFull, 0, 'f', 1).arg(full / plainFull, 0, 'f', 2);
    out << QStringLiteral("  renew mode  %1 stretches: CalcRooms %2 ms, plain %3 ms, ratio %4 (goal 1.5)\n")
               .arg(stretches.size()).arg(renew, 0, 'f', 1).arg(plainRenew, 0, 'f', 1)
               .arg(renew / plainRenew, 0, 'f', 2);
    // The difference cancels the statements both runs share. With 250 and 450 statements it would
    // print 2.00. The divisor 100 must match the gap between the two calls of changed.
    out << QStringLiteral("  statements: 100 stretches %1, 200 stretches %2, per further stretch %3\n")
               .arg(statements100).arg(statements200)
               .arg(double(statements200 - statements100) / 100.0, 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Once at the smallest size: the renew mode changes 200 reservations far apart.
    const bool smoke = BenchSmoke();
    // A smoke run ignores the argument. Its 1000 reservations give a step of 1000 / 200 = 5, so
    // 200 distinct rows can still be changed.
    const int reservations = smoke ? 1000
        : argc > 1                 ? QString::fromLocal8Bit(argv[1]).toInt()
                                   : 100000;
    RunOnBothDatabases(out, [&](const QString &kind) {
        // Checked for each database in turn: an unavailable one prints its reason and ends only
        // its own callback, and the exit code stays 0.
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return;
        }
        RunOn(kind, reservations);
    });
    return 0;
}
