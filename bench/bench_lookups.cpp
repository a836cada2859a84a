// A lookup by key of the common lookups (does a price have rules?) among 3,000 price rules,
// against the plain keyed statement prepared once. Goal: within 1.5 times.
// Run by hand: bench_lookups [lookups]; set GASTRION_TEST_DB=pg and GASTRION_TEST_PG=host:port
// for PostgreSQL.

#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "booking/prices/preisstamm.h"

#include "db/tables/PREISREGEL.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include "benchtools.h"

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lookups = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
        out << why << "\n";
        return 0;
    }
    namespace PR = tbl::PREISREGEL;
    constexpr int kPrices = 1000, kRulesPerPrice = 3;
    TTestDataModule m;
    const bool filled = RunSave(QStringLiteral("Fehler: "), [] {
        auto q = DDBasic->NewQuery(QStringLiteral("insert into %1 (%2, %3, %4) values (:P, :N, :E)")
                                       .arg(PR::TABLE, PR::PR_PTNR, PR::PR_NR, PR::PR_PREIS));
        for (int p = 1; p <= kPrices; ++p)
            for (int n = 1; n <= kRulesPerPrice; ++n) {
                q->SetParam(QStringLiteral("P"), p);
                q->SetParam(QStringLiteral("N"), n);
                q->SetParam(QStringLiteral("E"), 10.0 * n);
                q->ExecSQL();
            }
        return true;
    });
    if (!filled) {
        out << "the price rules could not be stored\n";
        return 1;
    }

    TDMCommon common;
    TQuery plain(DDBasic->Connection(),
                 QStringLiteral("select * from %1 where %2 = :P").arg(PR::TABLE, PR::PR_PTNR));
    int found = 0;
    // Half the keys exist, half do not; both paths are walked alike.
    const auto key = [](int i) { return (i * 7919) % (2 * kPrices) + 1; };
    TPreisStamm(common).HasPriceRules(1);
    const double lookup = Millis([&] {
        for (int i = 0; i < lookups; ++i)
            found += TPreisStamm(common).HasPriceRules(key(i)) ? 1 : 0;
    });
    const double keyed = Millis([&] {
        for (int i = 0; i < lookups; ++i) {
            plain.SetParam(QStringLiteral("P"), key(i));
            plain.Open();
            found -= plain.Eof() ? 0 : 1;
            plain.Close();
        }
    });
    out << QStringLiteral("%1 lookups among %2 price rules on %3\n")
               .arg(lookups)
               .arg(kPrices * kRulesPerPrice)
               .arg(TestOnPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    out << QStringLiteral("  HasPriceRules %1 ms, keyed statement %2 ms, ratio %3 (goal 1.5)\n")
               .arg(lookup, 0, 'f', 1)
               .arg(keyed, 0, 'f', 1)
               .arg(lookup / keyed, 0, 'f', 2);
    return found == 0 ? 0 : 1;
}
