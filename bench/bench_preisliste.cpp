// The price-list window's load of a list of 5,000 room prices with rules, against one plain
// statement prepared once that reads the same rows and columns (every column of the price, its
// rules flag, the description of its record); the two sides by turns, with the lowest, median
// and highest ratio of the rounds. Then generating and showing price matrices of 750, 1,500 and
// 3,000 rules. Goals: the statements of a load do not grow with the prices, the load stays
// within 1.5 times the plain statement, the matrix grows linearly.
// Run by hand: bench_preisliste [prices] [rounds]; set GASTRION_TEST_PG=host:port (and
// GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL,
// or run it through scripts/bench.

#include "booking/prices/preis.h"
#include "booking/prices/pricerulesgenerator.h"
#include "common/testdb.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/PREISREGEL.h"
#include "db/tables/PREISTYP.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "masterdata/ui/preisgrids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);

// Stores the data both sides read and returns what RunSave reports. Each insert is built once and
// given new values for each row. Room number and price number are the same i, so a run with 5,000
// prices has 5,000 rooms.
bool Fill(int prices)
{
    namespace O = tbl::OBJEKT;
    namespace P = tbl::PREISTYP;
    namespace PR = tbl::PREISREGEL;
    return RunSave(QStringLiteral("Fehler: "), [&] {
        // The type DZ goes in first because the rooms below name it in OBJ_TYP.
        DDBasic->NewQuery(QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"))
            ->ExecSQL();
        // arg fills in table and column names only; the values stay parameters, so one query
        // object serves the whole loop.
        auto room = DDBasic->NewQuery(QStringLiteral("insert into %1 (%2, %3, %4, %5) values (:I, :N, 'DZ', :B)")
                                          .arg(O::TABLE, O::OBJ_ID, O::OBJ_NR, O::OBJ_TYP, O::OBJ_BEZ));
        auto price = DDBasic->NewQuery(
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6) values (:P, 'STANDARD', :N, 2, 80)")
                .arg(P::TABLE, P::PRST_NR, P::PRST_PLNAME, P::PRST_OBJNR, P::PRST_RYTHM, P::PRST_VGPREIS));
        auto rule = DDBasic->NewQuery(QStringLiteral("insert into %1 (%2, %3, %4) values (:T, :R, 90)")
                                          .arg(PR::TABLE, PR::PR_PTNR, PR::PR_NR, PR::PR_PREIS));
        for (int i = 1; i <= prices; ++i) {
            room->SetParam(QStringLiteral("I"), i);
            room->SetParam(QStringLiteral("N"), i);
            room->SetParam(QStringLiteral("B"), QStringLiteral("Zimmer Nr. %1").arg(i));
            room->ExecSQL();
            price->SetParam(QStringLiteral("P"), i);
            price->SetParam(QStringLiteral("N"), i);
            price->ExecSQL();
            // Every other price has rules.
            for (int r = 1; r <= (i % 2) * 3; ++r) {
                rule->SetParam(QStringLiteral("T"), i);
                rule->SetParam(QStringLiteral("R"), r);
                rule->ExecSQL();
            }
        }
        return true;
    });
}

// Seasons times adult counts times stay lengths: 10 x n x 3 base rules.
double MatrixMillis(int rules)
{
    // Returns the milliseconds for one matrix. The number of rules must be a multiple of 30, as
    // the division below drops the rest: 750 gives 25 adult counts and 10 x 25 x 3 = 750 rules,
    // while 760 would also give 750 and print the message about the count.
    TPriceRulesParams gp, ap;
    QStringList seasons;
    for (int s = 0; s < 10; ++s)
        seasons << QStringLiteral("S%1").arg(s);
    TDynIntArray adults;
    for (int a = 1; a <= rules / 30; ++a)
        adults << a;
    gp.Init(seasons, {}, adults, {}, {}, {{1, tuDay}, {7, tuDay}, {14, tuDay}});
    ap.Init(seasons, {}, {}, {}, {}, {});
    QTableWidget grid;
    TPreisGrid matrix(&grid, false, {});
    // Parameters, grid and matrix object exist before the clock starts, so only generating and
    // showing are timed. If GenerateRules yields no value, an empty list is shown instead. A wrong
    // count is printed but does not fail the run.
    return Millis([&] {
        TPriceRulesGenerator g;
        g.Init(pkObjektTyp, stSaison | stPersonen | stDauer, gp, ap, {});
        TPreisRegeln generated = g.GenerateRules().value_or(TPreisRegeln());
        matrix.Init(&generated, QStringLiteral("pro Person"), true);
        if (matrix.RowCount() != rules)
            out << "unexpected rule count " << matrix.RowCount() << "\n";
    });
}

// Takes its list by value, so the caller's order stays as it was. With an even number of values it
// returns the upper of the two middle ones: of four sorted values, the third. An empty list gives
// 0.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The plain side: the rows of the list as one statement, prepared once, every value taken once.
// The descriptions come from the tables of the records the prices are for, joined by their keys.
class TPlainLoad
{
public:
    explicit TPlainLoad(const QSqlDatabase &db) : m_q(db)
    {
        namespace P = tbl::PREISTYP;
        namespace PR = tbl::PREISREGEL;
        // Has to be set before the statement is prepared; the rows are read once from first to
        // last, so Qt need not keep them.
        m_q.setForwardOnly(true);
        // The distinct subquery keeps one row per price: joined directly, a price with three rules
        // would come three times, and ten prices would give 20 rows instead of 10. The case
        // expressions tell a missing record (null) from one without a description (empty text).
        // The first arg call fills %1 to %9, the second the remaining %10 and %11.
        Check(m_q.prepare(QStringLiteral(
                  "select p.*, case when r.%1 is null then 0 else 1 end as HASRULES, "
                  "case when t.OBJT_KUERZEL is null then null else coalesce(t.OBJT_BEZ, '') end, "
                  "case when o.OBJ_NR is null then null else coalesce(o.OBJ_BEZ, '') end, "
                  "case when lt.LT_BEZ is null then null else coalesce(lt.LT_BEZ, '') end, "
                  "case when l.LST_NR is null then null else coalesce(l.LST_BEZ, '') end, "
                  "case when a.ARR_NR is null then null else coalesce(a.ARR_BEZ, '') end, "
                  "case when rr.RR_NR is null then null else coalesce(rr.RR_BEZ, '') end "
                  "from %2 p left join (select distinct %1 from %3) r on r.%1 = p.%4 "
                  "left join OBJTYP t on t.OBJT_KUERZEL = p.PRST_OBJTKUERZEL "
                  "left join OBJEKT o on o.OBJ_NR = p.PRST_OBJNR "
                  "left join LEISTTYP lt on lt.LT_BEZ = p.PRST_LTBEZ "
                  "left join LEISTUNG l on l.LST_NR = p.PRST_LSTNR "
                  "left join ARRANGEMENT a on a.ARR_NR = p.PRST_ARRNR "
                  "left join ROOMRATE rr on rr.RR_NR = p.PRST_RRNR "
                  "where p.%5 = :PL order by p.%6, p.%7, p.%8, p.%9, p.%10, p.%11")
                              .arg(PR::PR_PTNR, P::TABLE, PR::TABLE, P::PRST_NR, P::PRST_PLNAME,
                                   P::PRST_OBJTKUERZEL, P::PRST_OBJNR, P::PRST_RRNR, P::PRST_LTBEZ)
                              .arg(P::PRST_LSTNR, P::PRST_ARRNR)),
              m_q);
    }
    // Runs the statement prepared in the constructor and returns the number of rows, which RunOn
    // compares with the number of prices stored.
    int Load()
    {
        m_q.bindValue(QStringLiteral(":PL"), StandardPreisliste);
        Check(m_q.exec(), m_q);
        const int columns = m_q.record().count();
        int rows = 0;
        while (m_q.next()) {
            for (int c = 0; c < columns; ++c)
                PlainValue(m_q, c);
            ++rows;
        }
        // Ends the result but keeps the statement prepared, so the next round can bind and run it
        // again.
        m_q.finish();
        return rows;
    }

private:
    QSqlQuery m_q;
};

// Only ever sets ok to false, so a failure on one database is not lost when the next one succeeds.
void RunOn(const QString &label, int prices, int rounds, bool &ok)
{
    TTestDataModule m;
    TDMCommon common;
    // The global points at a local object, so both returns of this function set it back to null.
    DMCommon = &common;
    if (!Fill(prices)) {
        out << "the prices could not be stored\n";
        ok = false;
        DMCommon = nullptr;
        return;
    }
    // Gives the planner statistics on the rows just inserted, before either side prepares or runs
    // its statement.
    QSqlQuery analyze(DDBasic->Connection());
    Check(analyze.exec(QStringLiteral("ANALYZE")), analyze);

    TPreisListe list;
    TPlainLoad plain(DDBasic->Connection());
    // Both sides load once untimed, so the first round does not bear the cost of a first run.
    list.LoadPreisListe(StandardPreisliste); // statements prepared once
    int rows = plain.Load();
    QList<double> ours, base, ratios;
    quint64 statements = 0;
    for (int r = 0; r < rounds; ++r) {
        double o = 0, p = 0;
        auto program = [&] {
            // SqlStatementsRun is a running count, so the difference around the load is the load's
            // own share. The figure printed is that of the last round.
            const quint64 before = SqlStatementsRun();
            o = Millis([&] { list.LoadPreisListe(StandardPreisliste); });
            statements = SqlStatementsRun() - before;
        };
        auto plainSide = [&] { p = Millis([&] { rows = plain.Load(); }); };
        // The program goes first in even rounds: 8 of the default 15.
        if (r % 2 == 0) {
            program();
            plainSide();
        } else {
            plainSide();
            program();
        }
        ours << o;
        base << p;
        // The ratio is taken within a round, where both loads ran close together: 30 ms against 25
        // ms gives 1.20.
        ratios << o / p;
    }
    // Sorted so that first and last below are the lowest and highest ratio. Both need at least one
    // round, which the clamp in main ensures.
    std::sort(ratios.begin(), ratios.end());
    out << QStringLiteral("%1: %2 prices\n").arg(label).arg(prices);
    out << QStringLiteral("  list load %1 ms in %2 statements, plain statement %3 ms, ratio "
                          "min/median/max %4/%5/%6 of %7 rounds (goal 1.5)\n")
               .arg(Median(ours), 0, 'f', 1)
               .arg(statements)
               .arg(Median(base), 0, 'f', 1)
               .arg(ratios.first(), 0, 'f', 2)
               .arg(Median(ratios), 0, 'f', 2)
               .arg(ratios.last(), 0, 'f', 2)
               .arg(rounds);
    // Linear growth shows as the same time per rule at all three sizes: 3 ms for 750 rules is 4 us
    // each, and 3,000 rules should then take about 12 ms.
    for (int rules : {750, 1500, 3000}) {
        const double ms = MatrixMillis(rules);
        out << QStringLiteral("  matrix of %1 rules: %2 ms, %3 us a rule\n")
                   .arg(rules)
                   .arg(ms, 0, 'f', 1)
                   .arg(1000.0 * ms / rules, 0, 'f', 1);
    }
    DMCommon = nullptr;
    // The result depends on the row counts of both sides, not on the timings: a missed goal is
    // only printed.
    if (list.size() != prices || rows != prices)
        ok = false;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which loads the platform plugin. The grid
    // needs a QApplication but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int prices = smoke ? 10 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    // Text that is not a number becomes 0 and is raised to 1 by the clamp.
    const int rounds = smoke ? 1
        : argc > 2           ? std::clamp(QString::fromLocal8Bit(argv[2]).toInt(), 1, 100)
                             : 15;
    bool ok = true;
    try {
        RunOnBothDatabases(out, [&](const QString &label) {
            // A database that is not available is reported and skipped; ok stays as it was, so
            // this alone does not fail the run.
            if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
                out << why << "\n";
                return;
            }
            RunOn(label, prices, rounds, ok);
        });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return ok ? 0 : 1;
}
