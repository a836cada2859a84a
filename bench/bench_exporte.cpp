// The DATEV batch and the audit export's posted services of a year (20,000 invoices of five
// lines, 1,000,000 account positions), each against plain statements that write the same bytes.
// Goal: within 1.5 times; the statements and the audit export's memory do not grow with rows.
// Run by hand: bench_exporte [invoices, default 20000] [positions, default 1000000]; set
// GASTRION_TEST_DB=pg and GASTRION_TEST_PG=host:port for PostgreSQL.

#include "billing/datevexport.h"
#include "billing/exportdatei.h"
#include "billing/gobdexport.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

#include "benchtools.h"
#include "plainvalue.h"

namespace {

// Fills a test database with one synthetic year, runs each export next to a hand-written
// equivalent, and compares time and output bytes. The entry point picks the row counts and hands
// RunOn over to be run per database; RunOn has to store the year first, since both sides read the
// same rows through the DDBasic connection and write into the test module's home directory. The
// plain sides borrow the header lines, amount formatting and value formatting from the export
// code, so a byte comparison covers row choice, order and record layout, but not those shared
// helpers.
QTextStream out(stdout);

// The offset is zero-based: Day(0) is 1 January 2023, Day(364) is 31 December and Day(365) is the
// first day after the year. Negative offsets reach into earlier years.
TDateTime Day(int dayOfYear)
{
    return TDateTime::fromDate(QDate(2023, 1, 1).addDays(dayOfYear));
}

// invoices of five lines each on the days of 2023, one customer per hundred invoices, and
// positions account positions around the year.
void StoreYear(TTestDataModule &m, int invoices, int positions)
{
    // The lambda reports success by returning true. On failure the collected messages are thrown
    // below, so nothing is timed on half-filled tables.
    const bool ok = RunSave(QStringLiteral("Fehler: "), [&] {
        auto knd = DDBasic->NewCommand(QStringLiteral(
            "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_KONTO) values (:N, 0, "
            ":A, 'Eva', :K)"));
        // The upper bound is inclusive because invoice numbers start at 1 and the last one may
        // divide evenly: invoice 20000 belongs to customer 100 + 200 = 300, which needs k = 200.
        for (int k = 0; k <= invoices / 100; ++k) {
            knd->SetParam(QStringLiteral("N"), 100 + k);
            knd->SetParam(QStringLiteral("A"), QStringLiteral("Gast %1").arg(k));
            knd->SetParam(QStringLiteral("K"), QString::number(10000 + k));
            knd->ExecSQL();
        }
        DDBasic
            ->NewCommand(QStringLiteral("insert into LEISTUNG (LST_NR, LST_BEZ, LST_KONTO) values "
                                        "(1, 'Frühstück', '8400')"))
            ->ExecSQL();
        // Every invoice line points at this one position, which leads to service 1 and thus to
        // account 8400. It lies 400 days before the year, so the date condition of the posted
        // services leaves it out.
        auto pos = DDBasic->NewCommand(QStringLiteral(
            "insert into LEISTKONTO (LK_POS, LK_LSTART, LK_LSTNR, LK_VON, LK_BIS) values (1, 0, "
            "1, :V, :B)"));
        pos->SetParam(QStringLiteral("V"), RowValue(Day(-400)));
        pos->SetParam(QStringLiteral("B"), RowValue(Day(-400)));
        pos->ExecSQL();
        auto r = DDBasic->NewCommand(QStringLiteral("insert into RECHNUNG (R_NR, R_DATUM, R_KNDNR, "
                                                    "R_SUMME_BRUTTO) values (:N, :D, :K, :S)"));
        auto d = DDBasic->NewCommand(QStringLiteral(
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_SUMME, RD_LEISTKTOPOS, RD_TEXT) values "
            "(:R, :P, :S, 1, 'Frühstück')"));
        for (int i = 1; i <= invoices; ++i) {
            r->SetParam(QStringLiteral("N"), i);
            // The remainder runs from 0 to 364, so every invoice falls within 2023 and is part of
            // the batch.
            r->SetParam(QStringLiteral("D"), RowValue(Day(i % 365)));
            r->SetParam(QStringLiteral("K"), 100 + i / 100);
            r->SetParam(QStringLiteral("S"), 5 * (10.0 + i % 7));
            r->ExecSQL();
            for (int p = 0; p < 5; ++p) {
                d->SetParam(QStringLiteral("R"), i);
                d->SetParam(QStringLiteral("P"), p);
                d->SetParam(QStringLiteral("S"), 10.0 + i % 7);
                d->ExecSQL();
            }
        }
        auto lk = DDBasic->NewCommand(QStringLiteral(
            "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_VON, LK_BIS, LK_SUMME, LK_TEXT) values "
            "(:POS, :BUCH, :VON, :BIS, :SUMME, 'Übernachtung')"));
        for (int i = 0; i < positions; ++i) {
            // Numbering starts at 10 to stay clear of position 1, which the invoice lines use.
            lk->SetParam(QStringLiteral("POS"), 10 + i);
            lk->SetParam(QStringLiteral("BUCH"), i / 10);
            // Start days run from Day(-10) to Day(369), each position ending one day later, so
            // some lie outside the year and the export has to filter. Those starting on Day(-1) to
            // Day(364) overlap it, which is 366 of every 380.
            lk->SetParam(QStringLiteral("VON"), RowValue(Day(i % 380 - 10)));
            lk->SetParam(QStringLiteral("BIS"), RowValue(Day(i % 380 - 9)));
            lk->SetParam(QStringLiteral("SUMME"), 80.0 + i % 13);
            lk->ExecSQL();
        }
        return true;
    });
    if (!ok)
        throw std::runtime_error(m.Env.Msgs().Texts().join(u'\n').toStdString());
}

// Wraps a text field in quotes and doubles the quotes inside it, so that a\"b becomes \"a\"\"b\".
QString Quote(const QString &s)
{
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// The DATEV records of the standard rules from one plain statement, written with QFile.
void PlainDatev(const TDatevParam &p, const QString &file)
{
    // The column order of the select is fixed by the numeric indexes used in the loop below; a
    // column added in the middle shifts them. The left joins keep an invoice line even if its
    // position, service or customer is not found.
    QSqlQuery q(DDBasic->Connection());
    q.setForwardOnly(true);
    Check(q.prepare(QStringLiteral(
              "select r.R_NR, r.R_DATUM, k.KND_NR, k.KND_KONTO, k.KND_NAME1, k.KND_NAME2, "
              "d.RD_SUMME, l.LST_KONTO from RECHDET d inner join RECHNUNG r on r.R_NR = d.RD_RNR "
              "left join LEISTKONTO lk on lk.LK_POS = d.RD_LEISTKTOPOS left join LEISTUNG l on "
              "l.LST_NR = lk.LK_LSTNR left join KND k on k.KND_NR = r.R_KNDNR where r.R_DATUM >= "
              ":V and r.R_DATUM < :B order by d.RD_RNR, d.RD_POSNR")),
          q);
    q.bindValue(QStringLiteral(":V"), RowValue(p.Von));
    // The end is exclusive and one day later, so the whole last day counts whatever time its
    // invoices carry.
    q.bindValue(QStringLiteral(":B"), RowValue(p.Bis.addDays(1)));
    Check(q.exec(), q);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    QString text = TDatevExport::KopfZeile(p) + QStringLiteral("\r\n")
        + TDatevExport::SpaltenZeile() + QStringLiteral("\r\n");
    // The rest of a record is the same for every line, so it is built once, outside the loop. The
    // number of separators must match what the export writes, or every record differs.
    QString tail = QStringLiteral(";;\"\";;;;\"\"");
    for (int i = 0; i < 16; ++i)
        tail += QStringLiteral(";\"\"");
    tail += QStringLiteral(";\"\";\"\";;\"\";;\"\";;;;;");
    for (int i = 0; i < 40; ++i)
        tail += QStringLiteral(";\"\"");
    tail += QStringLiteral(";;\r\n");
    while (q.next()) {
        // The amount is written without a sign, and the letter after it carries the direction: S
        // for negative cents, H for zero and above.
        const qint64 cents = ExportCents(PlainValue(q, 6).toDouble());
        const QString name = PlainValue(q, 4).toString().trimmed() + QStringLiteral(", ")
            + PlainValue(q, 5).toString().trimmed();
        text += ExportBetragCents(cents < 0 ? -cents : cents) + QStringLiteral(";\"")
            + (cents < 0 ? u'S' : u'H') + QStringLiteral("\";\"\";;;\"\";")
            + QString::number(PlainValue(q, 7).toString().trimmed().toInt()) + u';'
            + QString::number(PlainValue(q, 3).toString().trimmed().toInt()) + QStringLiteral(";\"\";")
            + VariantToDateTime(PlainValue(q, 1)).date().toString(QStringLiteral("ddMM")) + u';'
            + Quote(QString::number(PlainValue(q, 0).toInt())) + QStringLiteral(";\"\";;") + Quote(name)
            + tail;
        // Text is written out whenever it exceeds about a million characters, which keeps memory
        // level however many rows there are. The remainder follows after the loop.
        if (text.size() > 1 << 20) {
            f.write(text.toLatin1());
            text.clear();
        }
    }
    f.write(text.toLatin1());
}

// The audit export's posted services from one plain statement.
void PlainLeistungskonten(const QString &file)
{
    // The table is picked by its place in the export's list, so that entry must stay the one whose
    // columns belong to LEISTKONTO. Taking names and labels from it keeps this side in step when
    // columns are added.
    const TGoBDTabelle &t = TGoBDExport::Tabellen()[4];
    QStringList cols, labels;
    for (const TGoBDSpalte &s : t.Spalten) {
        cols << QStringLiteral("lk.") + s.Name;
        labels << s.Label;
    }
    QSqlQuery q(DDBasic->Connection());
    q.setForwardOnly(true);
    // A position counts if it overlaps the year or was settled on an invoice dated within it. The
    // order by booking and position matters as much as the choice of rows, because the files are
    // compared byte for byte.
    Check(q.prepare(QStringLiteral(
                        "select %1 from LEISTKONTO lk where (lk.LK_VON < :E1 and lk.LK_BIS >= :S1) "
                        "or lk.LK_ABGERECHNETAUF in (select R_NR from RECHNUNG where R_DATUM >= "
                        ":S2 and R_DATUM < :E2) order by lk.LK_BUCHNR, lk.LK_POS")
                        .arg(cols.join(QStringLiteral(", ")))),
          q);
    // The year is fixed here rather than passed in, and must agree with the Start and Ende that
    // RunOn gives the export: Day(365) as an exclusive end matches an Ende of Day(364).
    q.bindValue(QStringLiteral(":S1"), RowValue(Day(0)));
    q.bindValue(QStringLiteral(":S2"), RowValue(Day(0)));
    q.bindValue(QStringLiteral(":E1"), RowValue(Day(365)));
    q.bindValue(QStringLiteral(":E2"), RowValue(Day(365)));
    Check(q.exec(), q);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    QString text = labels.join(u'\t') + QStringLiteral("\r\n");
    QStringList fields;
    while (q.next()) {
        fields.clear();
        for (int i = 0; i < t.Spalten.size(); ++i)
            fields << TGoBDExport::Wert(t.Spalten[i].Art, PlainValue(q, i));
        text += fields.join(u'\t') + QStringLiteral("\r\n");
        if (text.size() > 1 << 20) {
            f.write(text.toUtf8());
            text.clear();
        }
    }
    f.write(text.toUtf8());
}

// Whether two files hold the same bytes, read piece by piece: a whole export in memory would
// be counted as the export's own peak.
bool SameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // A file that cannot be opened counts as different. Comparing sizes first also means that both
    // files end together, so the loop need only watch one of them.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

// Runs both comparisons on one freshly filled database and prints a line for each. Differing bytes
// are reported in that line and do not stop the run.
void RunOn(const QString &db, int invoices, int positions)
{
    TTestDataModule m;
    StoreYear(m, invoices, positions);
    const QDir home(m.Env.Home());
    TDatevParam p;
    p.Von = Day(0);
    p.Bis = Day(364);
    p.Berater = QStringLiteral("1001");
    p.Mandant = QStringLiteral("1");
    // Payments are left out because the plain statement reads invoice lines only.
    p.Zahlungen = false;
    p.Erstellt = TDateTime::fromDate(QDate(2024, 1, 2));

    quint64 statements = 0;
    // The two sides take turns, three each: the machine is shared.
    TTurns datev;
    for (int turn = 0; turn < 3; ++turn)
        datev.Turn(
            turn,
            [&] {
                // The count is taken around the whole export, including the commit. Each turn
                // overwrites it, so the figure printed is that of the last turn.
                const quint64 before = SqlStatementsRun();
                TExportDatei datei(home.filePath(QStringLiteral("ours.csv")), TExportEncoding::Ansi);
                datei.Open();
                TDatevExport exp;
                exp.Schreibe(p, datei);
                datei.Commit();
                statements = SqlStatementsRun() - before;
            },
            [&] { PlainDatev(p, home.filePath(QStringLiteral("plain.csv"))); });
    const bool same = SameBytes(home.filePath(QStringLiteral("ours.csv")),
                                home.filePath(QStringLiteral("plain.csv")));
    out << db << ": DATEV " << invoices * 5 << " lines: " << datev.Text() << ", statements "
        << statements << (same ? ", same bytes\n" : ", BYTES DIFFER\n");

    // The peak is reset before each side and read directly after it. Without the second reset the
    // plain side would report the export's peak as its own.
    const long rssBefore = ResetPeakKb();
    TGoBDExportParam g;
    g.ExportDir = home.filePath(QStringLiteral("gobd"));
    g.Start = Day(0);
    g.Ende = Day(364);
    // Only the posted services stay switched on, since the plain side writes just that one table.
    g.ExportMandant = g.ExportMwSt = g.ExportRechKopf = g.ExportRechPos = false;
    g.ExportLeistkto = true;
    g.Zeitpunkt = TDateTime::fromDate(QDate(2024, 1, 2));
    TGoBDExport gobd;
    const double ourG = Millis([&] { gobd.ExportData(g); });
    const long ourPeak = PeakKb();
    const long plainBefore = ResetPeakKb();
    const double plainG
        = Millis([&] { PlainLeistungskonten(home.filePath(QStringLiteral("plain.txt"))); });
    const long plainPeak = PeakKb();
    const bool sameG
        = SameBytes(QDir(gobd.ExportOrdner()).filePath(QStringLiteral("leistungskonten.txt")),
                    home.filePath(QStringLiteral("plain.txt")));
    out << db << ": GoBD posted services of " << positions << " positions " << ourG << " ms, plain "
        << plainG << " ms, ratio " << ourG / plainG << ", peak memory grew "
        << (ourPeak - rssBefore) / 1024 << " MB (plain " << (plainPeak - plainBefore) / 1024
        << " MB)"
        << (sameG ? ", same bytes\n" : ", BYTES DIFFER\n");
    // Shows this database's results before the next, possibly long, run begins.
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    // An argument that is not a number becomes 0, which stores no invoices; the same holds for the
    // positions.
    const int invoices = smoke ? 10 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    const int positions = smoke ? 100
        : argc > 2              ? QString::fromLocal8Bit(argv[2]).toInt()
                                : 1000000;
    // A database that cannot be reached ends the run with its reason and exit code 0, so it does
    // not count as a failure.
    if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
        out << why << "\n";
        return 0;
    }
    RunOnBothDatabases(out, [&](const QString &db) { RunOn(db, invoices, positions); });
    return 0;
}
