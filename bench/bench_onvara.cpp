// A web-portal run over 100,000 stored reservations: all of them waiting (after "Reset") against
// 51 of them waiting. A request carries at most 51 rows, so both runs should cost alike: goal
// within 1.5 times, and the same number of statements. The portal is a loopback server that
// acknowledges nothing, so every round finds the same rows waiting.
// Run by hand: bench_onvara [rounds] [reservations] (default 20 and 100000); set
// GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as
// scripts/test does) to include PostgreSQL, or run it through scripts/bench.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/onvara.h"
#include "interfaces/onvarapeer.h"

#include "db/tables/RES.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "benchtools.h"

namespace {

QTextStream out(stdout);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1
        : argc > 1           ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt())
                             : 20;
    const int reservations = smoke ? 100
        : argc > 2                 ? QString::fromLocal8Bit(argv[2]).toInt()
                                   : 100000;
    int failures = 0;
    RunOnBothDatabases(out, [&](const QString &dbName) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return;
        }
        namespace R = tbl::RES;
        TTestDataModule m(QString(), {QStringLiteral("update ANREDE set ANR_OVSTATUS = 0")});
        const bool filled = RunSave(QStringLiteral("Fehler: "), [&] {
            auto q = DDBasic->NewQuery(
                QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7) values (:NR, :BUCH, "
                               ":VON, :BIS, :NR2, 0)")
                    .arg(R::TABLE, R::RES_NR, R::RES_BUCHNR, R::RES_VON, R::RES_BIS, R::RES_ID,
                         R::RES_OVSTATUS));
            const QString von = TDateTime::fromDate(QDate(2026, 5, 1)).toSqlText();
            const QString bis = TDateTime::fromDate(QDate(2026, 5, 3)).toSqlText();
            for (int i = 1; i <= reservations; ++i) {
                q->SetParam(QStringLiteral("NR"), i);
                q->SetParam(QStringLiteral("NR2"), i);
                q->SetParam(QStringLiteral("BUCH"), (i + 1) / 2);
                q->SetParam(QStringLiteral("VON"), von);
                q->SetParam(QStringLiteral("BIS"), bis);
                q->ExecSQL();
            }
            return true;
        });
        if (!filled) {
            out << "the reservations could not be stored\n";
            ++failures;
            return;
        }
        OnvaraTest::TPortalPeer peer([](const QByteArray &) {
            return QByteArray("<Q><Set><Type>Onvara</Type><Version>2.0</Version></Set><Account>"
                              "<User>hotel</User><Pwd>geheim</Pwd></Account><Data/></Q>");
        });
        m.Db->Exec({QStringLiteral("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host, "
                                   "OV_Interval) values (1, 'hotel', 'geheim', '%1', 5)")
                        .arg(peer.Host())});

        // One run warms the statements; then the rounds, each counted and timed.
        const auto measure = [&](quint64 &statements) {
            RunOnvaraTransfer(30);
            std::vector<double> times;
            for (int i = 0; i < rounds; ++i) {
                const quint64 before = SqlStatementsRun();
                times.push_back(Millis([] { RunOnvaraTransfer(30); }));
                statements = SqlStatementsRun() - before;
            }
            return Median(times);
        };
        if (!ResetOnvaraStatus()) {
            ++failures;
            return;
        }
        quint64 allStatements = 0, fewStatements = 0;
        const double all = measure(allStatements);
        m.Db->Exec({QStringLiteral("update RES set RES_OVSTATUS = 0"),
                    QStringLiteral("update RES set RES_OVSTATUS = 2 where RES_NR <= 51")});
        const double few = measure(fewStatements);
        const double ratio = all / few;
        out << QStringLiteral("%1: a run over %2 reservations, median of %3 rounds\n")
                   .arg(dbName)
                   .arg(reservations)
                   .arg(rounds);
        out << QStringLiteral("  all waiting %1 ms (%2 statements), 51 waiting %3 ms (%4 "
                              "statements), ratio %5 (goal 1.5)\n")
                   .arg(all, 0, 'f', 2)
                   .arg(allStatements)
                   .arg(few, 0, 'f', 2)
                   .arg(fewStatements)
                   .arg(ratio, 0, 'f', 2);
        // A smoke run's times mean nothing.
        if (allStatements != fewStatements || (ratio > 1.5 && !smoke))
            ++failures;
    });
    return failures == 0 ? 0 : 1;
}
