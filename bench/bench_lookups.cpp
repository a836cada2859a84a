// A lookup by key of the common lookups (does a price have rules?) among 3,000 price rules,
// against the plain keyed statement of the same row (its first in the lookup's order, every
// column read), prepared once. The two take turns lookup by lookup in one run; the ratio of
// each block of lookups is printed as min/median/max. Goal: within 1.5 times.
// Run by hand: bench_lookups [lookups per block]; set GASTRION_TEST_PG=host:port to include
// PostgreSQL.

#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "booking/prices/preisstamm.h"

#include "db/tables/PREISREGEL.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>
#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);
constexpr int kBlocks = 21;

void RunOn(const QString &label, int lookups)
{
    if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
        out << label << ": " << why << "\n";
        return;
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
    if (!filled)
        throw std::runtime_error("the price rules could not be stored");

    TDMCommon common;
    // The lookup's own work: the first row of the key in the table's first column's order,
    // every column of it taken.
    QSqlQuery plain(DDBasic->Connection());
    plain.setForwardOnly(true);
    Check(plain.prepare(QStringLiteral("select * from %1 where %2 = :P order by %3 limit 1")
                            .arg(PR::TABLE, PR::PR_PTNR, PR::PR_PTNR)),
          plain);
    int found = 0;
    // Half the keys exist, half do not; both paths are walked alike.
    const auto key = [](int i) { return (i * 7919) % (2 * kPrices) + 1; };
    TPreisStamm(common).HasPriceRules(1);
    auto oursOne = [&](int i) { found += TPreisStamm(common).HasPriceRules(key(i)) ? 1 : 0; };
    auto plainOne = [&](int i) {
        plain.bindValue(QStringLiteral(":P"), qlonglong(key(i)));
        Check(plain.exec(), plain);
        if (plain.next()) {
            const int n = plain.record().count();
            for (int c = 0; c < n; ++c)
                PlainValue(plain, c);
            --found;
        }
        plain.finish();
    };
    // Within a block the two take turns lookup by lookup, so that the machine's other work
    // falls on both alike; a block's ratio is that of the two sides' median lookups, which a
    // lookup stalled by another process does not move.
    std::vector<double> ours, plainMs, ratios;
    QElapsedTimer t;
    for (int b = 0; b < kBlocks; ++b) {
        std::vector<double> o, p;
        for (int i = 0; i < lookups; ++i) {
            const int k = b * lookups + i;
            const bool oursFirst = i % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                const bool isOurs = (side == 0) == oursFirst;
                t.start();
                if (isOurs)
                    oursOne(k);
                else
                    plainOne(k);
                (isOurs ? o : p).push_back(double(t.nsecsElapsed()) / 1e3);
            }
        }
        const double mo = TTurns::Median(o), mp = TTurns::Median(p);
        ours.push_back(mo);
        plainMs.push_back(mp);
        ratios.push_back(mo / mp);
    }
    if (found != 0)
        throw std::runtime_error("the lookup and the plain statement disagree");
    std::sort(ours.begin(), ours.end());
    std::sort(plainMs.begin(), plainMs.end());
    std::sort(ratios.begin(), ratios.end());
    out << QStringLiteral("%1: %2 blocks of %3 lookups among %4 price rules\n")
               .arg(label)
               .arg(kBlocks)
               .arg(lookups)
               .arg(kPrices * kRulesPerPrice);
    out << QStringLiteral("  HasPriceRules median %1 µs, plain statement median %2 µs, ratio "
                          "min %3 median %4 max %5 (goal 1.5)\n")
               .arg(ours[ours.size() / 2], 0, 'f', 1)
               .arg(plainMs[plainMs.size() / 2], 0, 'f', 1)
               .arg(ratios.front(), 0, 'f', 2)
               .arg(ratios[ratios.size() / 2], 0, 'f', 2)
               .arg(ratios.back(), 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int lookups = smoke ? 10 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    try {
        RunOnBothDatabases(out, [lookups](const QString &label) { RunOn(label, lookups); });
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
