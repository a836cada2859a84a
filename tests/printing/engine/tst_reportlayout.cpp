/*
 * Renders small in-memory lists through the report engine and checks the resulting pages by their
 * texts, rectangles, colours and pixels. A test usually starts from a common list layout, changes
 * the parts it is about and passes it with generated records to a render helper. That helper saves
 * the layout as a file in a per-test directory and lets the engine load it from there, so the
 * layout file format is exercised on the way. Two tests also export a PDF and read it back with
 * external tools, and are skipped where those are not installed. Lengths are millimetres on the
 * page, and the expected positions rest on margins of 20 left and 15 at the top, right and bottom.
 */
#include "common/testdb.h"
#include "printing/engine/l20.h"
#include "printing/engine/layoutfile.h"
#include "printing/engine/pagetexts.h"
#include "printing/reportfeed.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlField>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// What the lists, invoices and forms need of a layout: groups kept together and continued,
// page sums and the carry-over, rows taller than a page, long words, cell frames and styles,
// charts of several series, a page per record, landscape pages and tables wider than the page.

namespace {

// Builds a record without a database: each field takes its type from the value it is given, so an
// int stays an int and a double a double for the engine's expressions.
QSqlRecord Row(const QList<QPair<QString, QVariant>> &values)
{
    QSqlRecord r;
    for (const auto &v : values) {
        QSqlField f(v.first, v.second.metaType());
        f.setValue(v.second);
        r.append(f);
    }
    return r;
}

// Record rows "Liste.Nr", "Liste.Name", "Liste.Gruppe", "Liste.Betrag": groups of groupSize.
QList<QSqlRecord> RecordRows(int count, int groupSize = 1000000)
{
    // Nr counts from 1, and integer division puts each run of groupSize records into one group:
    // with groupSize 30, record 30 gives 29 / 30 + 1 = G1 and record 31 gives 30 / 30 + 1 = G2.
    // The default size is so large that a plain list stays entirely in G1.
    QList<QSqlRecord> rows;
    for (int i = 1; i <= count; ++i)
        rows << Row({{QStringLiteral("Nr"), i},
                     {QStringLiteral("Name"), QStringLiteral("Gast %1").arg(i)},
                     {QStringLiteral("Gruppe"), QStringLiteral("G%1").arg((i - 1) / groupSize + 1)},
                     {QStringLiteral("Betrag"), 1.5 * i}});
    return rows;
}

// The amount column has no header cell, so "Name" is the last text of the table header. Tests rely
// on this when they look for the row right below the header at the index of "Name" plus one.
TReportLayout FooterListLayout()
{
    TReportLayout l;
    TLayoutObject footer;
    footer.Kind = TLayoutObject::okText;
    footer.Rect = QRectF(0, 1, 175, 5);
    footer.Text = QStringLiteral("Seite {Page()} von {Pages()}");
    l.PageFooter.Height = 8;
    l.PageFooter.Objects << footer;
    l.Table.Header = {Cell(20, QStringLiteral("Nr")), Cell(80, QStringLiteral("Name"))};
    TTableLine line;
    line.Cells = {Cell(20, QStringLiteral("{Liste.Nr}")), Cell(80, QStringLiteral("{Liste.Name}")),
                  Cell(40, QStringLiteral("{FormatNumber(Liste.Betrag, 2)}"), TAlign::Right)};
    l.Table.Lines << line;
    return l;
}

// The page's table texts from the top down (the page footer left out).
QStringList BodyTexts(const TReportPage &page)
{
    // Leaves out every text starting with "Seite ", so a test must not give its table rows such
    // texts. "Seitensumme" is kept, because the prefix ends with a space.
    QStringList out;
    for (const QString &t : page.Texts())
        if (!t.startsWith(QLatin1String("Seite ")))
            out << t;
    return out;
}

} // namespace

// Each private slot is one test, run by Qt Test between init() and cleanup(). The private helpers
// turn records into a source, a layout into a file and both into pages.
class TestReportLayout : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Every test gets a fresh environment and an empty directory, so files written by one test
        // cannot be picked up by the next. Replacing m_dir here also deletes the directory of the
        // test before.
        m_env = std::make_unique<TTestEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The hook is not a member of this object and outlives a single test, so it is cleared
        // both before and after each one.
        ReportEngineHooks::Progress = nullptr;
    }
    void cleanup()
    {
        ReportEngineHooks::Progress = nullptr;
        m_env.reset();
    }

    // 120 records in groups of 30 give the four groups G1 to G4, long enough to run over at least
    // three pages, so that page breaks fall inside groups.
    void groupHeaderStaysWithItsFirstRecordAndIsContinued()
    {
        TReportLayout l = FooterListLayout();
        TTableGroup g;
        g.Name = QStringLiteral("Gruppe");
        g.Expr = QStringLiteral("Liste.Gruppe");
        g.Header = {Cell(
            100,
            QStringLiteral("Gruppe {Liste.Gruppe}{If(Continued(), \" (Fortsetzung)\", \"\")}"))};
        g.Footer = {Cell(100, QStringLiteral("Summe {Liste.Gruppe}: {Count()}"))};
        l.Table.Groups << g;
        const TPageList pages = Render(l, RecordRows(120, 30));
        QVERIFY(pages.size() >= 3);
        for (int i = 0; i < pages.size(); ++i) {
            const QStringList body = BodyTexts(pages[i]);
            // No page ends with a group header: its first record is always below it.
            QVERIFY2(!body.last().startsWith(QLatin1String("Gruppe ")), qPrintable(body.last()));
            if (i == 0)
                continue;
            // Every further page that goes on inside a group names it again, as continued.
            const int header = body.indexOf(QStringLiteral("Name")) + 1;
            QVERIFY2(body.at(header).startsWith(QLatin1String("Gruppe ")),
                     qPrintable(body.join(QLatin1Char('|'))));
        }
        const QStringList all = AllTexts(pages);
        // The pattern is anchored at the end, so headers with "(Fortsetzung)" do not match.
        // Exactly one plain header per group must remain, however many pages a group covers.
        QCOMPARE(all.filter(QRegularExpression(QStringLiteral("^Gruppe G\\d$"))).size(), 4);
        QVERIFY(!all.filter(QStringLiteral("(Fortsetzung)")).isEmpty());
        QVERIFY(all.contains(QStringLiteral("Summe G1: 30")));
        QVERIFY(all.contains(QStringLiteral("Summe G4: 30")));
    }

    // Adds up the records found on each page and compares this with what the engine printed in the
    // page sum, the carry-over and the final total. Sum() in the page footer and in the carry-over
    // row is the running total up to that point, while PageSum() covers the current page alone.
    void pageSumsAndCarryOver()
    {
        TReportLayout l = FooterListLayout();
        l.Table.PageFooter
            = {Cell(100, QStringLiteral("Seitensumme {FormatNumber(PageSum(Liste.Betrag), 2)}")),
               Cell(40, QStringLiteral("Übertrag {FormatNumber(Sum(Liste.Betrag), 2)}"))};
        l.Table.CarryOver = {
            Cell(140, QStringLiteral("Übertrag {FormatNumber(Sum(Liste.Betrag), 2)} ({Count()})"))};
        l.Table.Footer = {Cell(140, QStringLiteral("Gesamt {FormatNumber(Sum(Liste.Betrag), 2)}"))};
        const TPageList pages = Render(l, RecordRows(150));
        QVERIFY(pages.size() >= 2);
        // Both describe the pages already checked. As Nr runs from 1 without gaps, the last number
        // seen is also the count of records so far.
        double carried = 0;
        int counted = 0;
        for (int i = 0; i < pages.size(); ++i) {
            const QStringList body = BodyTexts(pages[i]);
            // The records of the page, summed by hand.
            double pageSum = 0;
            // Zero means that no record has been seen yet, which works because record numbers
            // start at 1.
            int first = 0, last = 0;
            for (const QString &t : body) {
                bool ok = false;
                const int nr = t.toInt(&ok);
                // Picks out the Nr column: names and amounts with decimals fail toInt(), and the
                // comparison drops texts that parse but are written differently, such as a number
                // with a leading sign.
                if (ok && t == QString::number(nr)) {
                    pageSum += 1.5 * nr;
                    first = first ? first : nr;
                    last = nr;
                }
            }
            if (i > 0) {
                // The carry-over stands below the table header and holds what came before.
                QCOMPARE(body.at(body.indexOf(QStringLiteral("Name")) + 1),
                         QStringLiteral("Übertrag %1 (%2)")
                             .arg(FormatReportNumber(carried, 2))
                             .arg(counted));
                // The page starts with the record after the last one of the page before, so
                // nothing is lost or printed twice at the break.
                QCOMPARE(first, counted + 1);
            }
            // Must come after the carry-over check, which needs the total before this page, and
            // before the footer check below, whose "Übertrag" already includes this page.
            carried += pageSum;
            counted = last;
            if (i < pages.size() - 1) {
                QVERIFY(body.contains(
                    QStringLiteral("Seitensumme %1").arg(FormatReportNumber(pageSum, 2))));
                QVERIFY(body.contains(
                    QStringLiteral("Übertrag %1").arg(FormatReportNumber(carried, 2))));
                // The page-sum row fits into the body above the page footer.
                const TPageItem *row = FindText(
                    pages[i], QStringLiteral("Seitensumme %1").arg(FormatReportNumber(pageSum, 2)));
                // 297 less the bottom margin of 15 and the page footer of 8 leaves 274 as the
                // lowest edge of the body. The tiny allowance absorbs floating-point rounding.
                QVERIFY(row->Rect.bottom() <= 297 - 15 - 8 + 1e-6);
            } else {
                // The last page carries no page sum; the table ends with the grand total instead,
                // which must equal the sum gathered over all pages.
                QVERIFY(body.filter(QStringLiteral("Seitensumme")).isEmpty());
                QCOMPARE(body.last(),
                         QStringLiteral("Gesamt %1").arg(FormatReportNumber(carried, 2)));
            }
        }
        QCOMPARE(counted, 150);
    }

    // Covers two kinds of oversized content: a cell of 120 lines that is higher than a page, and a
    // word of 200 letters that offers no place to break.
    void tallRowIsSplitAndLongWordsWrap()
    {
        TReportLayout l = FooterListLayout();
        QList<QSqlRecord> rows = RecordRows(3);
        QStringList lines;
        for (int i = 1; i <= 120; ++i)
            lines << QStringLiteral("Zeile %1").arg(i);
        rows[1].setValue(QStringLiteral("Name"), lines.join(QLatin1Char('\n')));
        rows[2].setValue(QStringLiteral("Name"), QString(200, QLatin1Char('W')));
        const TPageList pages = Render(l, rows);
        QVERIFY(pages.size() >= 2);
        // Every line of the tall row is printed once, in order, none below the body.
        QStringList printed;
        for (const TReportPage &p : pages)
            for (const TPageItem &i : p.Items)
                if (i.Kind == TPageItem::piText && i.Text.startsWith(QLatin1String("Zeile "))) {
                    // A piece of the split row holds several lines in one text item, so each piece
                    // is taken apart again before the whole is compared with the original lines.
                    printed << i.Text.split(QLatin1Char('\n'));
                    QVERIFY(i.Rect.bottom() <= 297 - 15 - 8 + 1e-6);
                }
        QCOMPARE(printed, lines);
        // The long word is broken into lines inside its cell instead of running past it.
        const TPageItem *word = nullptr;
        for (const TPageItem &i : pages.last().Items)
            if (i.Text.contains(QLatin1Char('W')))
                word = &i;
        QVERIFY(word);
        // The item's text contains the line breaks added by wrapping. Without them it must be the
        // original word, so no letter was lost at a break.
        QCOMPARE(QString(word->Text).remove(QLatin1Char('\n')), QString(200, QLatin1Char('W')));
        QVERIFY(word->Rect.height()
                > 4 * PageRender::TextHeight(QStringLiteral("W"), TFontSpec(), 80));
        QImage img = PageRender::PageImage(pages.last(), 72);
        // At 72 dpi a millimetre is 72 / 25.4 pixels. The left margin of 20, the two columns of 20
        // and 80 and a gap of 5 give 125 mm, which is pixel 354. The 20 pixels from there lie in
        // the left part of the amount column, which stays blank because amounts are right-aligned,
        // so a dark pixel can only come from the word running over.
        const int right = int((20 + 100 + 5) / 25.4 * 72);
        int dark = 0;
        for (int y = int(word->Rect.top() / 25.4 * 72); y < int(word->Rect.bottom() / 25.4 * 72);
             ++y)
            for (int x = right; x < right + 20; ++x)
                dark += qGray(img.pixel(x, y)) < 128;
        QCOMPARE(dark, 0);
    }

    // Only the first cell of the record line has a frame and a fill, so seven records must give
    // exactly seven of each, in record order.
    void cellFramesShadingAndWeekendStyle()
    {
        TReportLayout l = FooterListLayout();
        TTableCell day = Cell(20, QStringLiteral("{Liste.Nr}"));
        day.Border = true;
        day.Fill = QStringLiteral("#eeeeee");
        day.StyleCondition = QStringLiteral("Liste.Nr mod 7 >= 5");
        day.StyleFill = QStringLiteral("#c0c0c0");
        l.Table.Lines[0].Cells[0] = day;
        const TPageList pages = Render(l, RecordRows(7));
        const TReportPage &p = pages.first();
        QList<const TPageItem *> frames, fills;
        for (const TPageItem &i : p.Items) {
            if (i.Kind == TPageItem::piRect)
                frames << &i;
            if (i.Kind == TPageItem::piFilledRect)
                fills << &i;
        }
        QCOMPARE(frames.size(), 7);
        QCOMPARE(fills.size(), 7);
        for (int n = 1; n <= 7; ++n) {
            // The same rule as StyleCondition: records 5 and 6 qualify, while 7 does not, as 7 mod
            // 7 is 0. The matching rows are also expected in bold, although the layout above sets
            // only their fill.
            const bool weekend = n % 7 >= 5;
            QCOMPARE(fills[n - 1]->Color, QColor(weekend ? "#c0c0c0" : "#eeeeee"));
            const TPageItem *text = FindText(p, QString::number(n));
            QCOMPARE(text->Font.Bold, weekend);
            QVERIFY(fills[n - 1]->Rect.contains(text->Rect.center()));
        }
        // Frames and styles survive saving and loading.
        TReportLayout again;
        QString error;
        QVERIFY(LayoutFile::FromXml(LayoutFile::ToXml(l), again, error));
        QVERIFY(again == l);
    }

    // Records 1 and 2 form G1, 3 and 4 form G2, and the filter removes record 2. The charts must
    // therefore show 1.5 for G1 and 4.5 + 6 = 10.5 for G2 as net values.
    void chartsOfSeveralSeriesFollowTheFilter()
    {
        TReportLayout l = FooterListLayout();
        l.Table.Filter = QStringLiteral("Liste.Nr <> 2");
        TLayoutObject chart;
        chart.Kind = TLayoutObject::okChart;
        chart.Name = QStringLiteral("Umsatz");
        chart.Rect = QRectF(0, 0, 170, 60);
        chart.ChartLabel = QStringLiteral("Liste.Gruppe");
        chart.ChartValue = QStringLiteral("Liste.Betrag");
        chart.ChartValues
            = {QStringLiteral("Liste.Betrag * 0.19"), QStringLiteral("Liste.Betrag * 1.19")};
        chart.ChartLegend
            = {QStringLiteral("Netto"), QStringLiteral("MwSt"), QStringLiteral("Brutto")};
        TLayoutObject second = chart;
        second.Name = QStringLiteral("Anzahl");
        second.Rect = QRectF(0, 65, 170, 40);
        // Summing the constant 1 for each record turns the value into a count. The extra series
        // and the legend copied from the first chart are cleared, which leaves one bar per group.
        second.ChartValue = QStringLiteral("1");
        second.ChartValues.clear();
        second.ChartLegend.clear();
        // High enough for both charts, the second of which ends at 65 + 40 = 105.
        l.LastPage.Height = 110;
        l.LastPage.Objects << chart << second;
        // List() looks at this flag when Render() builds the source, so it has to be set before
        // that call. It is reset right away to keep chart rows out of later tests.
        m_declareChart = true;
        const TPageList pages = Render(l, RecordRows(4, 2));
        m_declareChart = false;
        const TReportPage &p = pages.last();
        // Filled rectangles up to 3 mm wide are not counted as bars. The order matters below: bars
        // 0 to 2 are the three series of G1 in the first chart, and bars 6 and 7 belong to the
        // second chart.
        QList<const TPageItem *> bars;
        for (const TPageItem &i : p.Items)
            if (i.Kind == TPageItem::piFilledRect && i.Rect.width() > 3)
                bars << &i;
        // First chart: two groups times three series; second: two bars.
        QCOMPARE(bars.size(), 8);
        // Group G1 without the filtered record 2: net 1.5.
        QVERIFY(FindText(p, QStringLiteral("1,5")));
        // The gross value of G1, 1.5 * 1.19, printed with a decimal comma.
        QVERIFY(FindText(p, QStringLiteral("1,785")));
        QVERIFY(FindText(p, QStringLiteral("Brutto")));
        QVERIFY(bars[0]->Color != bars[1]->Color && bars[1]->Color != bars[2]->Color);
        // All series of a chart share one scale, so the heights of the gross and net bars relate
        // as the values do.
        QVERIFY(qAbs(bars[2]->Rect.height() / bars[0]->Rect.height() - 1.19) < 1e-6);
        // The count chart: G1 has one record left, G2 two.
        QVERIFY(qAbs(bars[6]->Rect.height() * 2 - bars[7]->Rect.height()) < 1e-6);
        TReportLayout again;
        QString error;
        QVERIFY(LayoutFile::FromXml(LayoutFile::ToXml(l), again, error));
        QVERIFY(again == l);
    }

    // The layout has no table lines, only a record area, which is filled anew for each record that
    // passes the filter. Four records less the filtered one give three pages.
    void formsPrintOnePagePerRecord()
    {
        TReportLayout l;
        l.Table.PagePerRecord = true;
        TLayoutObject name;
        name.Rect = QRectF(0, 10, 100, 6);
        name.Text = QStringLiteral("Meldeschein für {Liste.Name}");
        l.Record.Height = 40;
        l.Record.Objects << name;
        TLayoutObject footer;
        footer.Rect = QRectF(0, 1, 175, 5);
        footer.Text = QStringLiteral("Seite {Page()} von {Pages()}");
        l.PageFooter.Height = 8;
        l.PageFooter.Objects << footer;
        l.Table.Filter = QStringLiteral("Liste.Nr <> 2");
        const TPageList pages = Render(l, RecordRows(4));
        QCOMPARE(pages.size(), 3);
        const QStringList names = {"Gast 1", "Gast 3", "Gast 4"};
        for (int i = 0; i < 3; ++i) {
            // Compares the complete text list, so anything else printed on the page would fail as
            // well. The total in "von 3" shows that the filtered record is not counted as a page.
            QCOMPARE(pages[i].Texts(),
                     QStringList({QStringLiteral("Meldeschein für ") + names[i],
                                  QStringLiteral("Seite %1 von 3").arg(i + 1)}));
            // Each form stands at the top of its page.
            QCOMPARE(pages[i].Items.first().Rect.top(), 15 + 10.0);
        }
    }

    // A4 turned on its side has to be reported as A4 in landscape, not as a custom size, both in
    // the exported file and in the page layout. 297 x 210 mm are 842 x 595 points after rounding.
    void landscapeA4StaysA4()
    {
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        if (pdfinfo.isEmpty())
            QSKIP("pdfinfo is missing (scripts/setup installs it)");
        TReportLayout l = FooterListLayout();
        l.PageWidth = 297;
        l.PageHeight = 210;
        TReportFeed feed(List(RecordRows(3)));
        const QString pdf = m_dir->filePath(QStringLiteral("quer.pdf"));
        QCOMPARE(feed.Component().ExportPdf(Save(l), pdf), 0);
        QProcess info;
        info.start(pdfinfo, {pdf});
        QVERIFY(info.waitForFinished());
        const QString out = QString::fromLatin1(info.readAllStandardOutput());
        QVERIFY2(out.contains(
                     QRegularExpression(QStringLiteral("Page size:\\s+842 x 595 pts \\(A4\\)"))),
                 qPrintable(out));
        QCOMPARE(PageRender::PageLayoutOf(TReportPage {297, 210, {}}).pageSize().id(),
                 QPageSize::A4);
        QCOMPARE(PageRender::PageLayoutOf(TReportPage {297, 210, {}}).orientation(),
                 QPageLayout::Landscape);
        // A size that matches no standard format has to come out as custom and not be replaced by
        // a near one.
        QCOMPARE(PageRender::PageLayoutOf(TReportPage {100, 150, {}}).pageSize().id(),
                 QPageSize::Custom);
    }

    // A table wider than the page is cut into vertical bands, each printed on a page of its own,
    // with the first RepeatColumns columns repeated at the left.
    void wideTableGoesOnBesideItself()
    {
        // A month of three counts per day, as the guest forecast prints it.
        TReportLayout l = FooterListLayout();
        l.PageWidth = 297;
        l.PageHeight = 210;
        l.Table.RepeatColumns = 2;
        QList<TTableCell> header
            = {Cell(15, QStringLiteral("Nr")), Cell(30, QStringLiteral("Name"))};
        QList<TTableCell> cells
            = {Cell(15, QStringLiteral("{Liste.Nr}")), Cell(30, QStringLiteral("{Liste.Name}"))};
        for (int d = 1; d <= 31; ++d)
            for (const char *k : {"E", "K", "J"}) {
                header << Cell(5, QStringLiteral("%1%2").arg(QLatin1String(k)).arg(d));
                // The cell text is a fixed number without an expression, so every record prints
                // the same days and only the first two columns differ.
                cells << Cell(5, QStringLiteral("%1").arg(d));
                header.last().Font.Size = cells.last().Font.Size = 6;
            }
        l.Table.Header = header;
        l.Table.Lines[0].Cells = cells;
        const TPageList pages = Render(l, RecordRows(60));
        // 45 mm repeated beside 217 mm: 43, 43 and 7 day cells.
        const int bands = 3;
        // Each portion of records takes one page per band. The usable width is 297 - 20 - 15 =
        // 262, which leaves 217 beside the repeated 45, room for 43 cells of 5. The 93 day cells
        // thus need three pages.
        QCOMPARE(pages.size() % bands, 0);
        for (int i = 0; i < pages.size(); ++i) {
            const TReportPage &p = pages[i];
            // The repeated columns stand on every page, the rest only on its own band.
            QVERIFY(FindText(p, QStringLiteral("Nr")) && FindText(p, QStringLiteral("Name")));
            // E1 is the first day cell and J31 the last, so they mark the first and the third page
            // of each sheet.
            QCOMPARE(bool(FindText(p, QStringLiteral("E1"))), i % bands == 0);
            QCOMPARE(bool(FindText(p, QStringLiteral("J31"))), i % bands == 2);
            for (const TPageItem &item : p.Items)
                QVERIFY2(item.Rect.right() <= 297 - 15 + 1e-6, qPrintable(item.Text));
            // Pages are numbered one by one across the bands, and the total counts every band as a
            // page.
            QVERIFY(FindText(p, QStringLiteral("Seite %1 von %2").arg(i + 1).arg(pages.size())));
        }
        // Both pages of a sheet hold the same records at the same heights.
        const TPageItem *a = FindText(pages[0], QStringLiteral("Gast 7"));
        const TPageItem *b = FindText(pages[1], QStringLiteral("Gast 7"));
        QVERIFY(a && b);
        QCOMPARE(a->Rect, b->Rect);
    }

    // Renders the same records twice, once as pages and once as a PDF, each time with a feed of
    // its own, and then compares page count and texts.
    void exportWritesTheSamePagesAsThePreview()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is missing (scripts/setup installs it)");
        TReportLayout l = FooterListLayout();
        l.Table.PageFooter
            = {Cell(140, QStringLiteral("Übertrag {FormatNumber(Sum(Liste.Betrag), 2)}"))};
        QImage logo(20, 10, QImage::Format_RGB32);
        logo.fill(Qt::red);
        // The picture goes into the directory where Save() puts the layout file, and the layout
        // names it without a path.
        QVERIFY(logo.save(m_dir->filePath(QStringLiteral("logo.png"))));
        TLayoutObject image;
        image.Kind = TLayoutObject::okImage;
        image.Rect = QRectF(150, 0, 20, 8);
        image.Text = QStringLiteral("logo.png");
        l.PageHeader.Height = 10;
        l.PageHeader.Objects << image;
        const TPageList preview = Render(l, RecordRows(300));
        TReportFeed feed(List(RecordRows(300)));
        const QString pdf = m_dir->filePath(QStringLiteral("liste.pdf"));
        QCOMPARE(feed.Component().ExportPdf(Save(l), pdf), 0);
        QProcess text;
        text.start(pdftotext, {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        // pdftotext ends each page with a form feed, so the empty part after the last one is
        // skipped. No real page is skipped with it, since each has at least its footer text.
        const QStringList pdfPages = QString::fromUtf8(text.readAllStandardOutput())
                                         .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pdfPages.size(), preview.size());
        for (int i = 0; i < preview.size(); ++i)
            for (const QString &t : preview[i].Texts())
                QVERIFY2(pdfPages[i].contains(t), qPrintable(t));
        // The spool gives back what it was given, pictures included.
        TPageSpool spool(true);
        for (const TReportPage &p : preview)
            QVERIFY(spool.Append(p));
        QCOMPARE(spool.Count(), preview.size());
        // Takes the second page, so the list must fill at least two.
        const TReportPage back = spool.At(1);
        QCOMPARE(back.Texts(), preview[1].Texts());
        QCOMPARE(back.Items.size(), preview[1].Items.size());
        for (int i = 0; i < back.Items.size(); ++i) {
            QCOMPARE(back.Items[i].Rect, preview[1].Items[i].Rect);
            QCOMPARE(back.Items[i].Picture, preview[1].Items[i].Picture);
        }
    }

private:
    // The prefix is what makes the field "Nr" available as "Liste.Nr" in expressions. The chart
    // callback is attached only if the flag is set at the moment of this call.
    TReportSource List(const QList<QSqlRecord> &rows)
    {
        TReportSource list;
        list.Prefix = QStringLiteral("Liste");
        list.Rows = rows;
        if (m_declareChart)
            list.DefineFields
                = [](TL20_ *s, const QSqlRecord &, bool) { s->LlPrintDeclareChartRow(1); };
        return list;
    }

    // Problems reported by the engine are printed as warnings and do not fail the test by
    // themselves; the checks on the returned pages decide.
    TPageList Render(const TReportLayout &l, const QList<QSqlRecord> &rows)
    {
        TReportFeed feed(List(rows));
        const TPageList pages = feed.Component().RenderPages(Save(l));
        m_problems = feed.Component().Problems();
        if (!m_problems.isEmpty())
            qWarning("%s", qPrintable(m_problems.join(QLatin1Char('\n'))));
        return pages;
    }

    // The file name is fixed, so a second call within a test overwrites the layout saved before. A
    // failed save ends the whole test program, because nothing after it could be rendered.
    QString Save(const TReportLayout &l)
    {
        const QString file = m_dir->filePath(QStringLiteral("Liste.lst"));
        QString error;
        if (!LayoutFile::Save(file, l, error))
            qFatal("%s", qPrintable(error));
        return file;
    }

    std::unique_ptr<TTestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_problems;
    bool m_declareChart = false;
};

// Supplies main() with an application object. The moc output is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
