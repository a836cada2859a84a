// The invoice overview's reload over 100,000 invoices of 5,000 customers against its plain
// statement (the same rows read value by value through QSqlQuery), in the order of the number
// and of the balance. Run by hand: bench_rechnungsuebersicht [rounds]; set
// GASTRION_TEST_PG=host:port to include PostgreSQL.

#include "billing/rechnungsuebersicht.h"
#include "common/testdb.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>

#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);

// With 5,000 customers this makes 20 invoices for each customer number. RunOn also checks the rows
// read against this count.
constexpr int kInvoices = 100000;
constexpr int kCustomers = 5000;

void Fill(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A text in a select list is no timestamp on PostgreSQL.
    const QString datum = TestOnPostgres() ? QStringLiteral("timestamp '2027-03-01 10:00:00'")
                                           : QStringLiteral("'2027-03-01 10:00:00.000'");
    // The numbers run from 2 to 5000, so customer 1 is not inserted here, although the invoices
    // below refer to it too: i = 5000 gives 1 + 0.
    Check(q.exec(QStringLiteral(
              "insert into KND (KND_NR, KND_TYP, KND_NAME1) with recursive n(i) as (select 2 "
              "union all select i + 1 from n where i < %1) select i, 0, 'Kunde ' || i from n")
                     .arg(kCustomers)),
          q);
    // The balance takes only seven values, 0 to 9 in steps of 1.5, so sorting by it meets long
    // runs of ties, while the number is unique. Each arg() replaces the lowest marker left; a
    // modulo sign followed by a blank is no marker.
    Check(q.exec(QStringLiteral(
              "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_NAME2, "
              "R_SUMME_NETTO, R_SUMME_MWST, R_SUMME_BRUTTO, R_SALDO, R_PLZ, R_ORT, R_FEST) "
              "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
              "select i, i % 20000, 1 + i % %2, %3, 'Name ' || i, "
              "'Vorname', 100, 19, 119, (i % 7) * 1.5, '78462', 'Konstanz', i % 2 from n")
                     .arg(kInvoices)
                     .arg(kCustomers)
                     .arg(datum)),
          q);
}

double Plain(const QSqlDatabase &db, int sortIndex, int &rows)
{
    rows = 0;
    return Millis([&] {
        QSqlQuery q(db);
        // Has to be set before exec(). Without it Qt may keep the rows for scrolling back, and the
        // plain side would pay for a cache it never uses.
        q.setForwardOnly(true);
        Check(q.exec(RechnungsUebersicht::ListSql(sortIndex)), q);
        const int columns = q.record().count();
        QVariant v;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                v = PlainValue(q, c);
            ++rows;
        }
    });
}

void RunOn(const QString &label, int rounds)
{
    TTestDataModule m;
    Fill(m.Conn());
    out << label << " (" << rounds << " rounds over " << kInvoices << " invoices)\n";
    for (const auto &[name, index] : {std::pair {"Nummer", 0}, std::pair {"Saldo", 9}}) {
        // Each side keeps its fastest round, which drops rounds disturbed by other load; the start
        // value is above any real time. With zero rounds both counts stay 0 and the check below
        // throws.
        double ours = 1e300, plain = 1e300;
        int plainRows = 0;
        qsizetype ourRows = 0;
        // As the window does: the list before lends its memory, and is emptied in the round.
        QList<TRechUebersichtZeile> platz;
        for (int r = 0; r < rounds; ++r) {
            plain = std::min(plain, Plain(m.Conn(), index, plainRows));
            // Handing over the old list and emptying the new one are both timed. The size must be
            // read before clear(), which drops the rows but keeps the memory for the next round.
            ours = std::min(ours, Millis([&] {
                               platz = RechnungsUebersicht::Laden(
                                   index, RechnungsUebersicht::KeinFilter(), std::move(platz));
                               ourRows = platz.size();
                               platz.clear();
                           }));
        }
        // A side that read fewer rows would look faster than it is, so no ratio is printed then.
        if (ourRows != kInvoices || plainRows != kInvoices)
            throw std::runtime_error("not every invoice was read");
        out << QStringLiteral("  by %1: reload %2 ms, plain %3 ms, ratio %4\n")
                   .arg(QString::fromLatin1(name), -7)
                   .arg(ours, 8, 'f', 1)
                   .arg(plain, 8, 'f', 1)
                   .arg(ours / plain, 0, 'f', 2);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    // A smoke run overrides the argument and cuts only the rounds; the tables keep their full
    // size.
    const int rounds = smoke ? 1 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    try {
        RunOnBothDatabases(out, [rounds](const QString &label) { RunOn(label, rounds); });
        out << "goal: the reload within 1.5 times its plain statement\n";
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
