// The statistics' records against the plain statements that read the same rows, on the shared
// history fixture (bench/benchhistory.h: 500 rooms, a year of stays with bookings, details,
// guests and customers) with a lodging position per reservation, a service on every other and
// an invoice of its lodging with an overnight tax per reservation. A statistic's records are
// walked as the report feed hands them over (the rows of its statement, then those held in
// memory). Prints per statistic the median times, their ratio against its goal and the
// statements one run issues. Run by hand: bench_statistics [rounds] [stored reservations]
// [part of a statistic's name, to measure only those]; with
// GASTRION_TEST_PG set (as scripts/bench does) it runs on PostgreSQL too.
#include "benchhistory.h"
#include "benchtools.h"
#include "plainvalue.h"
#include "common/testdb.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/MWST.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "reports/statauslastung.h"
#include "reports/statbeherbergung.h"
#include "reports/statbettensteuer.h"
#include "reports/statgastvorschau.h"
#include "reports/statkategoriespiegel.h"
#include "reports/stattagesauswertung.h"
#include "reports/statumsatzleistung.h"
#include "reports/statumsatzmonat.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

QTextStream out(stdout);
// Set once in main from the third argument and read in StatBenchOne. While it stays empty every
// name contains it, so all statistics are measured.
QString onlyNamed; // measure only the statistics whose names contain it

// Takes its list by value, so sorting leaves the caller's measurements in the order taken. An even
// count yields the upper of the two middle values: of four times it is the third smallest, of five
// the true middle. An empty list gives 0.
double StatBenchMedian(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Reads every row and column of the statement, as a list would at the least.
void StatBenchPlain(const QSqlDatabase &db, const QString &sql,
                    const QList<QPair<QString, QVariant>> &bindings = {})
{
    QSqlQuery q(db);
    // Has to be set before the statement runs. The rows are read once from first to last, so the
    // driver need not keep earlier ones for going back.
    q.setForwardOnly(true);
    q.prepare(sql);
    // Moments as the program's statements hand them over.
    for (const auto &b : bindings)
        q.bindValue(QLatin1Char(':') + b.first,
                    b.second.metaType() == QMetaType::fromType<TDateTime>()
                        ? QVariant(b.second.value<TDateTime>().toSqlText())
                        : b.second);
    BenchHistory::Exec(q);
    // The columns are known only after the statement has run. Counting them once keeps the
    // building of a record per row out of the measured time.
    const int columns = q.record().count();
    while (q.next())
        for (int i = 0; i < columns; ++i)
            PlainValue(q, i);
}

// Reads every record of a statistic as the report feed hands them over: the rows of its
// statement, read whole as the run starts and each copied into the one record of its columns,
// then the rows held in memory.
void StatBenchWalk(const TReportSource &src)
{
    // A source may consist of rows in memory alone; then there is no statement to run and only the
    // second loop has work.
    if (!src.Sql.isEmpty()) {
        TQuery q(DDBasic->Connection(), src.Sql);
        q.SetReadWhole(true);
        for (auto it = src.Bindings.constBegin(); it != src.Bindings.constEnd(); ++it)
            q.SetParam(it.key(), it.value());
        // The parameters and the reading mode are set before this, as both must be in place when
        // the statement runs.
        q.Open();
        QSqlRecord row = q.Record();
        for (; !q.Eof(); q.Next())
            for (int i = 0; i < row.count(); ++i)
                row.setValue(i, q.Field(i));
    }
    // The values are fetched and dropped: only the cost of reading them matters here, as with the
    // plain statements.
    for (const QSqlRecord &row : src.Rows)
        for (int i = 0; i < row.count(); ++i)
            row.value(i);
}

// For statistics whose source is optional. Without a source nothing is walked, and the time
// measured is that of the attempt to build it. The inner call passes the plain source, so it picks
// the overload above and does not recurse.
void StatBenchWalk(const std::optional<TReportSource> &src)
{
    if (src)
        StatBenchWalk(*src);
}

// An invoice per live reservation, dated on its departure, of its lodging position, with an
// overnight tax; fixed amounts by two thresholds; every guest taxed.
void StatBenchInvoices(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // The invoice takes the number of its reservation, so the lines inserted next find their
    // invoice without a lookup. The inner join leaves out reservations whose booking has no row in
    // BUCH.
    BenchHistory::Run(q, QStringLiteral("insert into RECHNUNG (R_NR, R_DATUM, R_KNDNR, R_BUCHNR, "
                                        "R_BETTENSTEUER) select r.RES_NR, r.RES_BIS, "
                                        "b.BUCH_KNDNR, r.RES_BUCHNR, 3 from RES r inner join BUCH "
                                        "b on b.BUCH_NR = r.RES_BUCHNR where r.RES_DATASTORNO <> 1"));
    // RD_LEISTKTOPOS relies on the numbering in StatBenchPostings, where the lodging position of
    // reservation n is n * 2. The line of reservation 7 thus points at position 14, and its sum of
    // 89 equals that position's.
    BenchHistory::Run(q, QStringLiteral("insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_TEXT, "
                                        "RD_MENGE, RD_SUMME, RD_STKZ, RD_NETTO, RD_RESNR, "
                                        "RD_LEISTKTOPOS) select RES_NR, 0, 1, 'Logis', 1, 89, 1, 0, "
                                        "RES_NR, RES_NR * 2 from RES where RES_DATASTORNO <> 1"));
    BenchHistory::Run(q, QStringLiteral("update BUCH set BUCH_BESTEUER = 1"));
    BenchHistory::Run(q, QStringLiteral("update BUCHGAST set BG_BESTEUER = 1"));
    BenchHistory::Run(q, QStringLiteral("insert into BETTENSTEUER (BST_NR, BST_BEZ, BST_GUELTIGAB, "
                                        "BST_SCHWELLWERT, BST_BETRAG, BST_INAKTIV, BST_DATASTORNO) "
                                        "values (1, 'bis 50', '2000-01-01 00:00:00.000', 0, 2, 0, "
                                        "0), (2, 'ab 50', '2000-01-01 00:00:00.000', 50, 3, 0, 0)"));
    // Comes after the bulk inserts, so that the planner knows the real sizes of the filled tables,
    // the positions of StatBenchPostings included. Otherwise it could choose plans fit for tables
    // it believes small, and the times would say little.
    BenchHistory::Run(q, QStringLiteral("ANALYZE"));
}

// Stores two tax rates and the account positions, inserted from the rows of RES, which must be
// filled first. The position number is RES_NR * 2 + service, which keeps the two passes apart:
// reservation 8 gets 16 for its lodging and 17 for its service, reservation 7 only 14. Lodging
// costs 89 under tax key 1, the service 12.5 under tax key 2, so both rates are used.
void StatBenchPostings(const QSqlDatabase &db)
{
    namespace L = tbl::LEISTKONTO;
    namespace M = tbl::MWST;
    QSqlQuery q(db);
    BenchHistory::Run(q,
                      QStringLiteral("insert into %1 (%2, %3, %4) values (1, '2000-01-01 "
                                     "00:00:00.000', 7)")
                          .arg(M::TABLE, M::MWST_STKZ, M::MWST_GUELTIGAB, M::MWST_STSATZ));
    BenchHistory::Run(q,
                      QStringLiteral("insert into %1 (%2, %3, %4) values (2, '2000-01-01 "
                                     "00:00:00.000', 19)")
                          .arg(M::TABLE, M::MWST_STKZ, M::MWST_GUELTIGAB, M::MWST_STSATZ));
    // A lodging position per reservation, a minibar service on every other.
    for (int service = 0; service < 2; ++service)
        BenchHistory::Run(
            q,
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12) "
                           "select RES_NR * 2 + %13, RES_BUCHNR, RES_NR, RES_VON, RES_BIS, %14, "
                           "%15, %16, 0, %17, 1 from RES where RES_DATASTORNO <> 1%18")
                .arg(L::TABLE, L::LK_POS, L::LK_BUCHNR, L::LK_RESNR, L::LK_VON, L::LK_BIS,
                     L::LK_LSTART, L::LK_LSTNR, L::LK_STKZ, L::LK_NETTO)
                .arg(L::LK_SUMME, L::LK_MENGE)
                .arg(service)
                .arg(service ? 0 : 1)
                .arg(service ? 7 : 0)
                .arg(service ? 2 : 1)
                .arg(service ? 12.5 : 89)
                .arg(service ? QStringLiteral(" and RES_NR % 2 = 0") : QString()));
}

// Times the two callables in turn and prints one line. The goal is the highest ratio of the
// records' median to the plain median that still passes.
void StatBenchOne(const QString &name, double goal, int rounds,
                  const std::function<void()> &records, const std::function<void()> &plain)
{
    // Part of a name is enough and case does not matter: "umsatz" measures both the yearly
    // turnover and the one by services. A statistic left out costs no time, as neither callable
    // runs.
    if (!name.contains(onlyNamed, Qt::CaseInsensitive))
        return;
    QList<double> a, b;
    quint64 statements = 0;
    // Both sides are measured in each round rather than one after the other in blocks, so a slow
    // spell of the machine weighs on both.
    for (int i = 0; i < rounds; ++i) {
        // The counter runs on through the whole program, so only its growth around the records
        // counts. The plain statements run after the difference is taken. The figure printed is
        // that of the last round.
        const quint64 before = SqlStatementsRun();
        a << Millis(records);
        statements = SqlStatementsRun() - before;
        b << Millis(plain);
    }
    // The lower bound of 0.001 ms keeps the division defined when the plain side is too quick to
    // measure.
    const double ratio = StatBenchMedian(a) / std::max(StatBenchMedian(b), 0.001);
    // The goal is checked against the unrounded ratio: 1.504 against 1.5 is printed as 1.50 and
    // still marked, while exactly 1.5 passes.
    out << QStringLiteral("  %1: %2 ms against %3 ms, ratio %4 (goal %5)%6, %7 statements\n")
               .arg(name)
               .arg(StatBenchMedian(a), 0, 'f', 1)
               .arg(StatBenchMedian(b), 0, 'f', 1)
               .arg(ratio, 0, 'f', 2)
               .arg(goal, 0, 'f', 1)
               .arg(ratio <= goal ? QString() : QStringLiteral(" ÜBERSCHRITTEN"))
               .arg(statements);
    // The stream is buffered; flushing shows each result as soon as it is measured, not at the end
    // of a long run.
    out.flush();
}

// Fills a fresh fixture and then measures the statistics one after another on it. Filling is not
// timed. The measured pieces only read, so their order does not matter to the rows they find.
void StatBenchRun(const QString &label, int rounds, int stored)
{
    TTestDataModule m(QString(),
                      {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')")});
    const QSqlDatabase db = m.Conn();
    const int lastDay = BenchHistory::StoreHistory(db, 500, stored);
    BenchHistory::AddBookingRows(db);
    // Positions and invoices are both selected from RES, so the history has to be stored before.
    // The invoices come last because their closing ANALYZE should see the positions too.
    StatBenchPostings(db);
    StatBenchInvoices(db);
    // Every room counts for the statistics; reservations are checked in.
    QSqlQuery u(db);
    BenchHistory::Run(u,
                      QStringLiteral("update OBJEKT set OBJ_BEHERBERGUNG = 1, OBJ_AUSLASTUNG = 1"));
    BenchHistory::Run(u, QStringLiteral("update RES set RES_STATUS = 1"));
    // Halfway through the stored days, so that the measured month lies inside the history and not
    // at its thin edges.
    const QDate day = BenchHistory::Day(lastDay / 2).date();
    out << label
        << QStringLiteral(" (500 rooms, %1 stored reservations, month %2/%3)\n")
               .arg(stored)
               .arg(day.month())
               .arg(day.year());
    const TStatMonatAuswahl monat {TStatMonat::Of(day), true, 0};
    // The names carry no colon, as StatBenchPlain puts it in front. NACH is the first moment after
    // the range, and the statements compare it with "<".
    const QList<QPair<QString, QVariant>> range
        = {{QStringLiteral("VON"), QVariant::fromValue(monat.Monat.Von())},
           {QStringLiteral("NACH"), QVariant::fromValue(monat.Monat.Nach())}};
    // Selects stays that overlap the range, not just those that begin in it. With VON on 1 May and
    // NACH on 1 June, a stay from 28 April to 3 May is read, as is one that departs on 1 May; one
    // that arrives on 1 June is not.
    const QString resPlain
        = QStringLiteral("select r.RES_NR, r.RES_OBJ, r.RES_STATUS, r.RES_TYP, r.RES_VON, "
                         "r.RES_BIS from RES r where r.RES_DATASTORNO <> 1 and r.RES_VON < :NACH "
                         "and r.RES_BIS >= :VON order by r.RES_OBJ, r.RES_VON");
    const auto roomsAndRes = [&] {
        StatBenchPlain(db, QStringLiteral("select * from OBJEKT order by OBJ_TYP, OBJ_NR"));
        StatBenchPlain(db, resPlain, range);
    };
    // Adds the details of the same stays, by the same overlap condition, for statistics measured
    // against more than rooms and reservations.
    const auto withDetails = [&] {
        roomsAndRes();
        StatBenchPlain(db,
                       QStringLiteral("select d.RDET_RESNR, d.RDET_VON, d.RDET_ANZERW, "
                                      "d.RDET_ANZAK1, d.RDET_ANZAK2 from RESDET d inner join RES r "
                                      "on r.RES_NR = d.RDET_RESNR where r.RES_DATASTORNO <> 1 and "
                                      "r.RES_VON < :NACH and r.RES_BIS >= :VON"),
                       range);
    };
    // The source is built inside the timed callable, so whatever the statistic computes while
    // building it counts along with the walk over its records.
    StatBenchOne(
        QStringLiteral("Auslastungsstatistik"), 1.5, rounds, [&] { StatBenchWalk(AuslastungSource(monat)); },
        roomsAndRes);
    StatBenchOne(
        QStringLiteral("Kategoriespiegel"), 1.5, rounds, [&] { StatBenchWalk(KategoriespiegelSource(monat)); },
        roomsAndRes);
    StatBenchOne(
        QStringLiteral("Gastvorschau"), 1.5, rounds, [&] { StatBenchWalk(GastvorschauSource(monat)); },
        withDetails);
    StatBenchOne(
        QStringLiteral("Beherbergungsstatistik"), 2.0, rounds,
        [&] {
            StatBenchWalk(BeherbergungSource({monat.Monat, true, false, 0, false}));
        },
        [&] {
            withDetails();
            // The guests with their customer's country come on top of rooms, stays and details.
            // RES is joined only to limit them to stays that overlap the month.
            StatBenchPlain(db,
                           QStringLiteral("select g.BG_RESNR, g.BG_VON, g.BG_BIS, k.KND_LAND from "
                                          "BUCHGAST g inner join KND k on k.KND_NR = g.BG_KNDNR "
                                          "inner join RES r on r.RES_NR = g.BG_RESNR where "
                                          "r.RES_VON < :NACH and r.RES_BIS >= :VON"),
                           range);
        });

    // Shared by two statistics with different bindings, the year and the month. A position belongs
    // to the range in which it begins, unlike the stays above, which need only overlap it. The
    // left joins keep positions without a booking or customer.
    const QString postings = QStringLiteral(
        "select l.LK_VON, l.LK_STKZ, l.LK_NETTO, l.LK_SUMME, l.LK_LSTNR, l.LK_TEXT, l.LK_MENGE "
        "from LEISTKONTO l left join BUCH b on b.BUCH_NR = l.LK_BUCHNR left join KND k on "
        "k.KND_NR = b.BUCH_KNDNR where l.LK_DATASTORNO <> 1 and l.LK_HATUNTERPOS = 0 and l.LK_VON "
        ">= :VON and l.LK_VON < :NACH");
    TUmsatzMonatAuswahl jahr;
    jahr.Jahr = day.year();
    // Half open like the month: for 2025 it runs from 1 January 2025 up to but not including 1
    // January 2026.
    const QList<QPair<QString, QVariant>> year = {
        {QStringLiteral("VON"), QVariant::fromValue(TDateTime::fromDate(QDate(jahr.Jahr, 1, 1)))},
        {QStringLiteral("NACH"),
         QVariant::fromValue(TDateTime::fromDate(QDate(jahr.Jahr + 1, 1, 1)))}};
    StatBenchOne(
        QStringLiteral("Gebuchter Umsatz (Jahr)"), 1.5, rounds, [&] { StatBenchWalk(UmsatzGebuchtSource(jahr)); },
        [&] { StatBenchPlain(db, postings, year); });
    TUmsatzLeistungAuswahl leistung;
    // The period names its last day, while NACH names the day after it, hence the day taken off.
    // Without that the statistic would cover a day more than the plain statement it is measured
    // against.
    leistung.Period = {monat.Monat.Von(), monat.Monat.Nach().addDays(-1)};
    StatBenchOne(
        QStringLiteral("Gebuchter Umsatz nach Leistungen (Monat)"), 1.5, rounds,
        [&] { StatBenchWalk(UmsatzLeistungSource(leistung)); }, [&] { StatBenchPlain(db, postings, range); });
    StatBenchOne(
        QStringLiteral("Tagesauswertung (Monat)"), 1.5, rounds,
        [&] { StatBenchWalk(TagesAuswertungSource(leistung.Period, false)); },
        [&] {
            StatBenchPlain(db,
                           QStringLiteral("select l.*, r.*, o.*, t.* from LEISTKONTO l "
                                          "left join RES r on r.RES_NR = l.LK_RESNR left "
                                          "join OBJEKT o on o.OBJ_NR = r.RES_OBJ left join "
                                          "OBJTYP t on t.OBJT_KUERZEL = r.RES_OBJTYP "
                                          "where l.LK_VON >= :VON and l.LK_VON < :NACH"),
                           range);
        });

    // The overnight tax list of the month's invoices against the rows it evaluates: the
    // invoices, their lines, their bookings' positions, reservations, details, guests and
    // customers.
    TBeStListeAuswahl beSt;
    beSt.Period = leistung.Period;
    TBeStEinstellung einstellung;
    einstellung.Aktiv = true;
    // Put into each of the table statements below as their subquery. It brings :VON and :NACH with
    // it, so the same bindings serve them all.
    const QString rechnungen = QStringLiteral(
        "select r.R_BUCHNR from RECHNUNG r where r.R_BETTENSTEUER <> 0 and r.R_DATUM >= :VON and "
        "r.R_DATUM < :NACH");
    StatBenchOne(
        QStringLiteral("Übernachtungssteuer (Monat)"), 2.0, rounds,
        [&] { StatBenchWalk(BettenSteuerListeSource(beSt, einstellung)); },
        [&] {
            StatBenchPlain(db,
                           QStringLiteral("select * from RECHNUNG r where r.R_BETTENSTEUER <> 0 "
                                          "and r.R_DATUM >= :VON and r.R_DATUM < :NACH order by "
                                          "r.R_DATUM, r.R_NR"),
                           range);
            StatBenchPlain(db,
                           QStringLiteral("select d.* from RECHDET d where d.RD_RNR in (select "
                                          "r.R_NR from RECHNUNG r where r.R_BETTENSTEUER <> 0 and "
                                          "r.R_DATUM >= :VON and r.R_DATUM < :NACH)"),
                           range);
            // Reads by booking, not by invoice: all reservations, guests and positions of a
            // booking come along, even those that the month's invoice does not list.
            for (const char *table :
                 {"select * from BUCH where BUCH_NR in (%1)",
                  "select * from RES where RES_BUCHNR in (%1)",
                  "select d.* from RESDET d inner join RES r on r.RES_NR = d.RDET_RESNR where "
                  "r.RES_BUCHNR in (%1)",
                  "select g.*, k.KND_NAME1, k.KND_STRASSE, k.KND_PLZ, k.KND_ORT from BUCHGAST g "
                  "left join KND k on k.KND_NR = g.BG_KNDNR where g.BG_BUCHNR in (%1)",
                  "select * from LEISTKONTO where LK_BUCHNR in (%1)"})
                StatBenchPlain(db, QString::fromLatin1(table).arg(rechnungen), range);
        });
    out << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's database drivers are plugins and need the application object to exist before a
    // connection is opened.
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    // Text that is no number counts as 0 and is raised to 1 round; 200 is cut to 50. A smoke run
    // ignores the arguments.
    const int rounds = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, 50) : 5;
    // At least 100 reservations are stored, so an argument of 20 still gives 100.
    const int stored = smoke ? 100 : argc > 2 ? std::max(atoi(argv[2]), 100) : 40000;
    // Decoded in the terminal's encoding, so that a name with an umlaut such as "Übernachtung" can
    // match.
    if (!smoke && argc > 3)
        onlyNamed = QString::fromLocal8Bit(argv[3]);
    try {
        RunOnBothDatabases(out, [&](const QString &label) { StatBenchRun(label, rounds, stored); });
    } catch (const std::exception &e) {
        // Only an exception leads to exit code 1. A missed goal is marked in the output and leaves
        // the exit code at 0.
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
