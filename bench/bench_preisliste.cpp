// The price-list window's load of a list of 5,000 room prices with rules, against the one plain
// joined statement that reads the same rows; and generating and showing price matrices of
// 750, 1,500 and 3,000 rules. Goals: the statements of a load do not grow with the prices, the
// load stays within 1.5 times the joined statement, the matrix grows linearly.
// Run by hand: bench_preisliste [prices]; set GASTRION_TEST_DB=pg and GASTRION_TEST_PG=host:port
// for PostgreSQL.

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
#include <QTableWidget>
#include <QTextStream>

#include <functional>
#include "benchtools.h"

namespace {

QTextStream out(stdout);

bool Fill(int prices)
{
    namespace O = tbl::OBJEKT;
    namespace P = tbl::PREISTYP;
    namespace PR = tbl::PREISREGEL;
    return RunSave(QStringLiteral("Fehler: "), [&] {
        DDBasic->NewQuery(QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"))
            ->ExecSQL();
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
    return Millis([&] {
        TPriceRulesGenerator g;
        g.Init(pkObjektTyp, stSaison | stPersonen | stDauer, gp, ap, {});
        TPreisRegeln generated = g.GenerateRules().value_or(TPreisRegeln());
        matrix.Init(&generated, QStringLiteral("pro Person"), true);
        if (matrix.RowCount() != rules)
            out << "unexpected rule count " << matrix.RowCount() << "\n";
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int prices = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
        out << why << "\n";
        return 0;
    }
    TTestDataModule m;
    TDMCommon common;
    DMCommon = &common;
    if (!Fill(prices)) {
        out << "the prices could not be stored\n";
        return 1;
    }

    TPreisListe list;
    list.LoadPreisListe(StandardPreisliste); // statements prepared once
    const quint64 before = SqlStatementsRun();
    const double load = Millis([&] { list.LoadPreisListe(StandardPreisliste); });
    const quint64 statements = SqlStatementsRun() - before;

    namespace P = tbl::PREISTYP;
    namespace PR = tbl::PREISREGEL;
    namespace O = tbl::OBJEKT;
    TQuery plain(DDBasic->Connection(),
                 QStringLiteral("select p.*, o.%1, (select count(*) from %2 r where r.%3 = p.%4) as N "
                                "from %5 p left join %6 o on o.%7 = p.%8 where p.%9 = :PL order by p.%8")
                     .arg(O::OBJ_BEZ, PR::TABLE, PR::PR_PTNR, P::PRST_NR, P::TABLE, O::TABLE, O::OBJ_NR,
                          P::PRST_OBJNR, P::PRST_PLNAME));
    int rows = 0;
    const double joined = Millis([&] {
        plain.SetParam(QStringLiteral("PL"), StandardPreisliste);
        for (plain.Open(); !plain.Eof(); plain.Next())
            rows += plain.FieldByName(QStringLiteral("N")).toInt() >= 0 ? 1 : 0;
        plain.Close();
    });

    out << QStringLiteral("%1 prices on %2\n")
               .arg(prices)
               .arg(TestOnPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    out << QStringLiteral("  list load %1 ms in %2 statements, joined statement %3 ms, ratio %4 (goal 1.5)\n")
               .arg(load, 0, 'f', 1)
               .arg(statements)
               .arg(joined, 0, 'f', 1)
               .arg(load / joined, 0, 'f', 2);
    for (int rules : {750, 1500, 3000}) {
        const double ms = MatrixMillis(rules);
        out << QStringLiteral("  matrix of %1 rules: %2 ms, %3 us a rule\n")
                   .arg(rules)
                   .arg(ms, 0, 'f', 1)
                   .arg(1000.0 * ms / rules, 0, 'f', 1);
    }
    DMCommon = nullptr;
    return list.size() == prices && rows == prices ? 0 : 1;
}
