// A web-portal run over 100,000 stored reservations: all of them waiting (after "Reset") against
// 51 of them waiting. A request carries at most 51 rows, so both runs should cost alike: goal
// within 1.5 times, and the same number of statements. The portal is a loopback server that
// acknowledges nothing, so every round finds the same rows waiting.
// Then the portal's rows stored from its answer (TOnvaraSync::ApplyAnswer), guests as its real
// answers send them: an answer of 16,000 rows should cost per row what one of 1,000 does (goal
// within 1.3 times), for new rows, for the same rows sent again (updates) and for as many
// deletions.
// Then answers of 10 and of 1,000 guests against 300,000 stored guests, per row over the same
// answer against 1,000 stored (goal within 1.5 times, and the memory within 1.5 times).
// Run by hand: bench_onvara [rounds] [reservations] [rows] [stored] [noanalyze] (default 20,
// 100000, 16000 and 300000); set
// GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as
// scripts/test does) to include PostgreSQL, or run it through scripts/bench.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/onvara.h"
#include "interfaces/onvarapeer.h"
#include "interfaces/onvarasync.h"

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

// The portal's answer with the given rows of the n-th group, indented as the portal writes it.
QByteArray PortalAnswer(int group, const QByteArray &rows)
{
    QByteArray data;
    for (int i = 0; i < group; ++i)
        data += "\n  <G" + QByteArray::number(i) + "/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Antwort>\n  <Set><Type>Onvara</Type>"
           "<Version>2.0</Version></Set>\n  <Account><User>hotel</User><Pwd>geheim</Pwd>"
           "</Account>\n  <Data>"
        + data + "\n  <G>" + rows + "\n  </G>\n  </Data>\n</Antwort>\n";
}

QByteArray Column(const char *name, const QByteArray &value)
{
    return "\n      <" + QByteArray(name) + ">" + value + "</" + QByteArray(name) + ">";
}

// The portal spells its GUIDs as 32 digits.
QByteArray RowGuid(char table, int i)
{
    return QByteArray("0000000000000000000") + table
        + QByteArray::number(i).rightJustified(12, '0');
}

// Guests from to from + n - 1, as the portal's real answers send them.
QByteArray GuestAnswer(int n, int from = 1)
{
    QByteArray rows;
    for (int i = from; i < from + n; ++i) {
        const QByteArray nr = QByteArray::number(i);
        rows += "\n    <OnlineGuest>" + Column("OVOK_ID", nr) + Column("OVOK_TYP", "0")
            + Column("OVOK_NAME1", "Gast " + nr) + Column("OVOK_NAME2", "Anna")
            + Column("OVOK_STR1", "Hauptstraße 1") + Column("OVOK_PLZ", "10115")
            + Column("OVOK_ORT", "Berlin") + Column("OVOK_EMAIL", "gast" + nr + "@example.org")
            + Column("OVOK_OVSTATUS", "1") + Column("OVOK_OVGUID", RowGuid('1', i))
            + "\n    </OnlineGuest>";
    }
    return PortalAnswer(9, rows);
}

// The deletions 1 to n, done on the portal (status 0).
QByteArray DeletionAnswer(int n)
{
    QByteArray rows;
    for (int i = 1; i <= n; ++i)
        rows += "\n    <Deletion>" + Column("OVD_OVGUID", RowGuid('4', i))
            + Column("OVD_OVSTATUS", "0") + "\n    </Deletion>";
    return PortalAnswer(12, rows);
}

// Milliseconds per row of the three kinds of answer of n rows, each the median of rounds.
struct TPerRow
{
    double New = 0, Again = 0, Deleted = 0;
};

TPerRow StorePerRow(TTestDataModule &m, int n, int rounds, int &failures)
{
    TOnvaraConfig config;
    config.User = QStringLiteral("hotel");
    config.Pwd = QStringLiteral("geheim");
    const QByteArray guests = GuestAnswer(n), deletions = DeletionAnswer(n);
    const auto apply = [&](const QByteArray &answer) {
        TOnvaraSync sync(m.Conn(), config);
        if (!sync.ApplyAnswer(answer))
            ++failures;
    };
    std::vector<double> fresh, again, deleted;
    for (int r = 0; r < rounds; ++r) {
        m.Db->Exec(
            {QStringLiteral("delete from ONVAONLKND"), QStringLiteral("delete from ONVADELETE")});
        fresh.push_back(Millis([&] { apply(guests); }) / n);
        again.push_back(Millis([&] { apply(guests); }) / n);
        // The deletions waiting here, as the portal sent them earlier.
        const bool stored = RunSave(QStringLiteral("Fehler: "), [&] {
            auto q = DDBasic->NewQuery(QStringLiteral(
                "insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values (:GUID, 1)"));
            for (int i = 1; i <= n; ++i) {
                q->SetParam(QStringLiteral("GUID"), QString::fromLatin1(RowGuid('4', i)));
                q->ExecSQL();
            }
            return true;
        });
        if (!stored)
            ++failures;
        deleted.push_back(Millis([&] { apply(deletions); }) / n);
        auto q = DDBasic->NewQuery(QStringLiteral("select (select count(*) from ONVAONLKND) * "
                                                  "100000 + (select count(*) from ONVADELETE)"));
        q->Open();
        if (q->Field(0).toLongLong() != qint64(n) * 100000)
            ++failures;
    }
    return {Median(fresh), Median(again), Median(deleted)};
}

// The portal's guests 1 to n stored as the portal sent them, in one statement.
bool StoreGuests(TTestDataModule &m, int n)
{
    const bool pg = DbKindOf(m.Conn()) == TDbKind::Postgres;
    const QString rows = pg
        ? QStringLiteral("select i from generate_series(1, %1) as g(i)").arg(n)
        : QStringLiteral("with recursive g(i) as (select 1 union all select i + 1 from g where "
                         "i < %1) select i from g")
              .arg(n);
    const QString guid = pg ? QStringLiteral("'00000000000000000001' || lpad(i::text, 12, '0')")
                            : QStringLiteral("'00000000000000000001' || substr('000000000000' || "
                                             "i, -12)");
    return RunSave(QStringLiteral("Fehler: "), [&] {
        auto q = DDBasic->NewQuery(
            QStringLiteral("insert into ONVAONLKND (OVOK_ID, OVOK_TYP, OVOK_NAME1, OVOK_OVSTATUS, "
                           "OVOK_OVGUID) select i, 0, 'Gast', 1, %1 from (%2) as x")
                .arg(guid, rows));
        q->ExecSQL();
        return true;
    });
}

// An answer of n rows against stored guests: per row in ms (median of rounds) and the
// process's peak memory while it is stored, in kB; the rows sent again (updates) and as many
// new ones, which are removed after each round.
struct TAgainst
{
    double Again = 0, New = 0;
    long PeakKb = 0, TakenKb = 0; // the process's peak, and how far above the start it went
};

TAgainst StoreAgainst(TTestDataModule &m, int n, int stored, int rounds, int &failures)
{
    TOnvaraConfig config;
    config.User = QStringLiteral("hotel");
    config.Pwd = QStringLiteral("geheim");
    const QByteArray again = GuestAnswer(n), fresh = GuestAnswer(n, stored + 1);
    const auto apply = [&](const QByteArray &answer) {
        TOnvaraSync sync(m.Conn(), config);
        if (!sync.ApplyAnswer(answer))
            ++failures;
    };
    std::vector<double> againMs, newMs;
    long peak = 0, taken = 0;
    apply(again); // warms the statements
    for (int r = 0; r < rounds; ++r) {
        const long before = ResetPeakKb();
        againMs.push_back(Millis([&] { apply(again); }) / n);
        newMs.push_back(Millis([&] { apply(fresh); }) / n);
        peak = std::max(peak, PeakKb());
        taken = std::max(taken, PeakKb() - before);
        const bool removed = RunSave(QStringLiteral("Fehler: "), [&] {
            auto del = DDBasic->NewQuery(
                QStringLiteral("delete from ONVAONLKND where OVOK_ID > :STORED"));
            del->SetParam(QStringLiteral("STORED"), stored);
            del->ExecSQL();
            return true;
        });
        if (!removed)
            ++failures;
    }
    auto q = DDBasic->NewQuery(QStringLiteral("select count(*) from ONVAONLKND"));
    q->Open();
    if (q->Field(0).toLongLong() != stored)
        ++failures;
    return {Median(againMs), Median(newMs), peak, taken};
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
    // Rows of the large answer, against 1,000.
    const int smallRows = smoke ? 20 : 1000;
    const int largeRows = smoke ? 80
        : argc > 3              ? std::max(smallRows, QString::fromLocal8Bit(argv[3]).toInt())
                                : 16000;
    // Stored guests against which the small and the large answer are stored.
    const int fewStored = smoke ? 100 : 1000;
    const int manyStored = smoke ? 3000
        : argc > 4               ? std::max(fewStored, QString::fromLocal8Bit(argv[4]).toInt())
                                 : 300000;
    // "noanalyze": PostgreSQL plans the look-ups without the statistics of the stored rows.
    const bool noAnalyze = argc > 5 && QByteArray(argv[5]) == "noanalyze";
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

        // The large answer once, the small one as often as it takes the large one's time.
        const int smallRounds = smoke ? 1 : std::max(3, std::min(rounds, largeRows / smallRows));
        const TPerRow small = StorePerRow(m, smallRows, smallRounds, failures);
        const TPerRow large = StorePerRow(m, largeRows, smoke ? 1 : 3, failures);
        out << QStringLiteral("  answers stored: per row at %1 rows against %2 rows (goal 1.3)\n")
                   .arg(largeRows)
                   .arg(smallRows);
        const auto line = [&](const char *what, double s, double l) {
            out << QStringLiteral("    %1 %2 ms against %3 ms, ratio %4\n")
                       .arg(QLatin1String(what))
                       .arg(l, 0, 'f', 3)
                       .arg(s, 0, 'f', 3)
                       .arg(l / s, 0, 'f', 2);
            if (l / s > 1.3 && !smoke)
                ++failures;
        };
        line("new rows      ", small.New, large.New);
        line("sent again    ", small.Again, large.Again);
        line("deletions     ", small.Deleted, large.Deleted);

        // A small answer against many stored rows finds its rows through the index on the
        // trimmed GUID: it costs per row what it does against few (goal within 1.5 times, and
        // as much memory within 1.5 times).
        out << QStringLiteral("  answers against %1 stored rows per row over against %2 (goal "
                              "1.5, memory 1.5)\n")
                   .arg(manyStored)
                   .arg(fewStored);
        for (const int n : {10, 1000}) {
            const int r = smoke ? 1 : std::max(5, std::min(rounds, 20000 / n));
            m.Db->Exec({QStringLiteral("delete from ONVAONLKND")});
            if (!StoreGuests(m, fewStored))
                ++failures;
            const TAgainst few = StoreAgainst(m, n, fewStored, r, failures);
            m.Db->Exec({QStringLiteral("delete from ONVAONLKND")});
            if (!StoreGuests(m, manyStored))
                ++failures;
            if (DbKindOf(m.Conn()) == TDbKind::Postgres && !noAnalyze)
                m.Db->Exec({QStringLiteral("analyze ONVAONLKND")});
            const TAgainst many = StoreAgainst(m, n, manyStored, r, failures);
            const auto ratioLine = [&](const char *what, double f, double l) {
                out << QStringLiteral("    %1 rows, %2 %3 ms against %4 ms, ratio %5\n")
                           .arg(n, 4)
                           .arg(QLatin1String(what))
                           .arg(l, 0, 'f', 3)
                           .arg(f, 0, 'f', 3)
                           .arg(l / f, 0, 'f', 2);
                if (l / f > 1.5 && !smoke)
                    ++failures;
            };
            ratioLine("sent again", few.Again, many.Again);
            ratioLine("new       ", few.New, many.New);
            // What the answer takes above what the process held before it; below a megabyte
            // the allocator's own noise decides. The process's peak is given for comparison:
            // filling the stored rows leaves memory of its own behind.
            const double memory
                = double(std::max(many.TakenKb, 1024L)) / std::max(few.TakenKb, 1024L);
            out << QStringLiteral("    %1 rows, memory taken while stored %2 kB against %3 kB, "
                                  "ratio %4 (the process's peak %5 MB against %6 MB)\n")
                       .arg(n, 4)
                       .arg(many.TakenKb)
                       .arg(few.TakenKb)
                       .arg(memory, 0, 'f', 2)
                       .arg(many.PeakKb / 1024.0, 0, 'f', 1)
                       .arg(few.PeakKb / 1024.0, 0, 'f', 1);
            if (memory > 1.5 && !smoke)
                ++failures;
        }
        m.Db->Exec({QStringLiteral("delete from ONVAONLKND")});
    });
    return failures == 0 ? 0 : 1;
}
