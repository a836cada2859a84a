// A grouped list with sums rendered to PDF, with 1,000 and with 10,000 records. Each size runs
// in a process of its own, so that its peak memory is its own. Run by hand: bench_reports.
// The figures are ratios against the 1,000-record run: time per record should stay near 1,
// peak memory within 2.

#include "printing/engine/l20.h"
#include "printing/engine/layoutfile.h"
#include "printing/llhelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

TTableCell Cell(double width, const QString &text, TAlign align = TAlign::Left)
{
    TTableCell c;
    c.Width = width;
    c.Text = text;
    c.Align = align;
    return c;
}

// The widths of every table row add up to 175. In both footers the first cell spans 135 = 20 + 70
// + 45, so that the sums stand under the amount column. The Bench names in braces must match the
// fields that RunOne defines.
TReportLayout BenchLayout()
{
    TReportLayout l;
    TLayoutObject footer;
    footer.Kind = TLayoutObject::okText;
    footer.Rect = QRectF(0, 1, 175, 5);
    footer.Text = QStringLiteral("Seite {Page()} von {Pages()}");
    l.PageFooter.Height = 8;
    l.PageFooter.Objects << footer;
    l.Table.Header
        = {Cell(20, QStringLiteral("Nr")), Cell(70, QStringLiteral("Gast")),
           Cell(45, QStringLiteral("Datum")), Cell(40, QStringLiteral("Betrag"), TAlign::Right)};
    TTableGroup g;
    g.Name = QStringLiteral("Kategorie");
    g.Expr = QStringLiteral("Bench.Kategorie");
    g.Header = {Cell(175, QStringLiteral("Kategorie {Bench.Kategorie}"))};
    g.Footer = {Cell(135, QStringLiteral("Summe {Bench.Kategorie} ({Count()})")),
                Cell(40, QStringLiteral("{FormatNumber(Sum(Bench.Betrag), 2)}"), TAlign::Right)};
    l.Table.Groups << g;
    TTableLine line;
    line.Cells = {Cell(20, QStringLiteral("{Bench.Nr}")), Cell(70, QStringLiteral("{Bench.Name}")),
                  Cell(45, QStringLiteral("{FormatDate(Bench.Datum, \"dd.MM.yyyy\")}")),
                  Cell(40, QStringLiteral("{FormatNumber(Bench.Betrag, 2)}"), TAlign::Right)};
    l.Table.Lines << line;
    l.Table.Footer
        = {Cell(135, QStringLiteral("Gesamt ({Count()})")),
           Cell(40, QStringLiteral("{FormatNumber(Sum(Bench.Betrag), 2)}"), TAlign::Right)};
    return l;
}

// One run: prints "records milliseconds peak-kB".
int RunOne(int records)
{
    QTemporaryDir dir;
    const QString layout = dir.filePath(QStringLiteral("Bench.lst"));
    QString error;
    // ExportPdf takes the layout as a path, so it goes through a file in the temporary directory,
    // which is removed with the PDF on return. A failed save prints nothing and shows only in the
    // exit code.
    if (!LayoutFile::Save(layout, BenchLayout(), error))
        return 1;
    TL20_ ll;
    int pos = 0;
    // Each call defines the fields of the record at pos and then moves on. With 1,000 records the
    // call at pos 999 defines number 1000, sets last and puts pos back to 0, so a further pass
    // would begin at the first record. In design mode pos stays where it is.
    ll.OnDefineFields = [&](TL20_ *s, int, bool design, int &pct, bool &last, int &) {
        LLDefineFieldInt(s, QStringLiteral("Bench.Nr"), pos + 1);
        LLDefineFieldText(s, QStringLiteral("Bench.Name"), QStringLiteral("Gast %1").arg(pos + 1));
        // Integer division puts 50 records in a group: pos 0 to 49 give K0, pos 50 starts K1. The
        // groups grow in number with the records (20 and 200), not in size.
        LLDefineFieldText(s, QStringLiteral("Bench.Kategorie"),
                          QStringLiteral("K%1").arg(pos / 50));
        LLDefineFieldDate(s, QStringLiteral("Bench.Datum"), TDateTime::fromDays(46000 + pos % 365));
        LLDefineFieldFloat(s, QStringLiteral("Bench.Betrag"), 10.5 + pos % 97);
        pct = ProzentValue(records, pos);
        if (design)
            return;
        if (++pos >= records) {
            last = true;
            pos = 0;
        }
    };
    // Only the export is timed, not the start of the process or the saving of the layout.
    QElapsedTimer t;
    t.start();
    const int rc = ll.ExportPdf(layout, dir.filePath(QStringLiteral("bench.pdf")));
    const qint64 ms = t.elapsed();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Measure splits this line at the blanks and relies on the order. It is printed even when the
    // export failed; the exit code tells the two apart.
    QTextStream(stdout) << records << ' ' << ms << ' ' << usage.ru_maxrss << '\n';
    return rc == 0 ? 0 : 1;
}

// Starts this same program with --records, which main passes to RunOne, and waits without a time
// limit. ms and kb are set only on success.
bool Measure(int records, double &ms, double &kb)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--records"), QString::number(records)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    const QStringList parts
        = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
    if (parts.size() < 3)
        return false;
    ms = parts[1].toDouble();
    kb = parts[2].toDouble();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when constructed.
    // The child processes inherit the setting, so none of them needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--records"))
        return RunOne(args[2].toInt());
    QTextStream out(stdout);
    double ms1 = 0, kb1 = 0, ms10 = 0, kb10 = 0;
    // The runs follow one another, so they don't compete for the processor; if the first fails,
    // the second is not started.
    if (!Measure(1000, ms1, kb1) || !Measure(10000, ms10, kb10)) {
        out << "Messung fehlgeschlagen\n";
        return 1;
    }
    out << QStringLiteral("   1000 records: %1 records/s, peak %2 MB (baseline)\n")
               .arg(1000 / (ms1 / 1000), 0, 'f', 0)
               .arg(kb1 / 1024, 0, 'f', 1);
    out << QStringLiteral("  10000 records: %1 records/s, peak %2 MB\n")
               .arg(10000 / (ms10 / 1000), 0, 'f', 0)
               .arg(kb10 / 1024, 0, 'f', 1);
    // Both times are divided by their records first: 500 ms and 6000 ms give 0.6 / 0.5 = 1.20. The
    // memory ratio below compares whole peaks, since memory is not meant to grow with the records.
    out << QStringLiteral("  ratio time per record 10000/1000: %1 (goal: about 1)\n")
               .arg((ms10 / 10000) / (ms1 / 1000), 0, 'f', 2);
    out << QStringLiteral("  ratio peak memory 10000/1000: %1 (goal: at most 2)\n")
               .arg(kb10 / kb1, 0, 'f', 2);
    return 0;
}
