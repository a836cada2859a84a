/*
 * Runs whole reports through `TL20_` and checks what comes out: the order of the callbacks, texts
 * and positions on the pages, reported problems and the finished PDF. A typical test saves a
 * layout to a temporary folder, attaches a `TListCaller` that hands out records through the
 * callbacks, and starts a run. Hooks set in `init` catch the pages in place of a preview or a
 * printer, and the test then searches those pages. The hooks are global, so `init` and `cleanup`
 * set and clear them around each test. Positions are in millimetres.
 */
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "printing/engine/l20.h"
#include "printing/engine/layoutfile.h"
#include "printing/engine/pagetexts.h"
#include "printing/llhelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// One record of the test list; the callbacks hand its members out as the fields `Liste.Nr` to
// `Liste.Aktiv`.
struct TRow
{
    int Nr;
    QString Name;
    QString Gruppe;
    double Betrag;
    bool Aktiv;
};

// A printing window as the list pattern has it: one record per field event, moving on only
// outside design mode, back to the first record after the last.
class TListCaller
{
public:
    QList<TRow> Rows;
    // Index of the next record to hand out. It has to be 0 when a run starts, or the print begins
    // in the middle of the list.
    int Pos = 0;
    QStringList Events;
    bool DeclareChart = false;

    // Sets both callbacks. They keep `this`, so the caller has to live as long as `ll` runs. Both
    // note themselves in `Events`, with `(D)` in design mode, which gives traces such as `V(D)
    // F(D) V F F` for two records.
    void Attach(TL20_ &ll)
    {
        ll.OnDefineVariables = [this](TL20_ *s, int, bool design, int &, bool &, int &) {
            Events << (design ? QStringLiteral("V(D)") : QStringLiteral("V"));
            LLDefineVarText(s, QStringLiteral("Parameter.Titel"), QStringLiteral("Testliste"));
        };
        ll.OnDefineFields = [this](TL20_ *s, int, bool design, int &pct, bool &last, int &) {
            Events << (design ? QStringLiteral("F(D)") : QStringLiteral("F"));
            // `Pos` goes back to 0 after the last record, so this holds just for an empty list. A
            // blank record then stands in for the missing data.
            const bool empty = Pos >= Rows.size();
            const TRow r = empty ? TRow {0, QString(), QString(), 0, false} : Rows[Pos];
            // Defines a field only if the engine says that it is used. In design mode all five are
            // expected to pass, as `designRunKnowsEveryName` checks.
            const auto define = [&](const char *name, auto fn) {
                const QString n = QLatin1String(name);
                if (s->LlPrintIsFieldUsed(n) != 0)
                    fn(n);
            };
            define("Liste.Nr", [&](const QString &n) { LLDefineFieldInt(s, n, r.Nr); });
            define("Liste.Name", [&](const QString &n) { LLDefineFieldText(s, n, r.Name); });
            define("Liste.Gruppe", [&](const QString &n) { LLDefineFieldText(s, n, r.Gruppe); });
            define("Liste.Betrag", [&](const QString &n) { LLDefineFieldFloat(s, n, r.Betrag); });
            define("Liste.Aktiv", [&](const QString &n) { LLDefineFieldBool(s, n, r.Aktiv); });
            // By now the used fields hold the values of this record. The design pass declares no
            // chart row.
            if (DeclareChart && !design)
                s->LlPrintDeclareChartRow(1);
            // Taken before `Pos` moves on, so the record number counts from 1: the first of 3
            // records gives `ProzentValue(3, 1)`.
            pct = ProzentValue(Rows.size(), Pos + 1);
            // A design pass looks at the current record without using it up, so the print that
            // follows starts with the same one.
            if (design)
                return;
            // With 3 records `Pos` goes to 1, 2 and 3, and at 3 back to 0 with `last` set. With
            // none it goes to 1, which is past the size of 0, so the first call is also the last.
            ++Pos;
            if (Pos >= Rows.size()) {
                last = true;
                Pos = 0;
            }
        };
    }
};

TLayoutObject TextObject(const QString &name, const QRectF &rect, const QString &text)
{
    TLayoutObject o;
    o.Kind = TLayoutObject::okText;
    o.Name = name;
    o.Rect = rect;
    o.Text = text;
    return o;
}

// The layout that many tests start from. Their expected numbers rest on its sizes: a page header
// of 10 mm, a page footer of 8 mm and columns of 20, 80 and 40 mm. It uses neither `Liste.Gruppe`
// nor `Liste.Aktiv`, and `printAsksOnlyForUsedNames` counts on the latter.
TReportLayout ListLayout()
{
    TReportLayout l;
    l.PageHeader.Height = 10;
    l.PageHeader.Objects << TextObject(QStringLiteral("Titel"), QRectF(0, 0, 100, 6),
                                       QStringLiteral("{Parameter.Titel}"));
    l.PageFooter.Height = 8;
    l.PageFooter.Objects << TextObject(QStringLiteral("Seite"), QRectF(0, 1, 175, 5),
                                       QStringLiteral("Seite {Page()} von {Pages()}"));
    l.Table.Header = {Cell(20, QStringLiteral("Nr")), Cell(80, QStringLiteral("Name"))};
    TTableLine line;
    line.Name = QStringLiteral("Zeile");
    line.Cells = {Cell(20, QStringLiteral("{Liste.Nr}")), Cell(80, QStringLiteral("{Liste.Name}")),
                  Cell(40, QStringLiteral("{FormatNumber(Liste.Betrag, 2)}"), TAlign::Right)};
    l.Table.Lines << line;
    // Sum and count run over the records of the whole print: `Rows(6)` gives `Summe 31,50 aus 6`.
    l.Table.Footer
        = {Cell(100, QStringLiteral("Summe {FormatNumber(Sum(Liste.Betrag), 2)} aus {Count()}"))};
    return l;
}

// Numbers count from 1, the first half of the records is in group A and the rest in B, the amount
// is 1.5 times the number, and each third record is inactive. `Rows(6)` puts 1 to 3 in A and 4 to
// 6 in B, with 3 and 6 inactive. The amounts add up to 1.5 * n * (n + 1) / 2, so 82.5 for 10
// records and 10890 for 120.
QList<TRow> Rows(int count)
{
    QList<TRow> rows;
    for (int i = 1; i <= count; ++i)
        rows << TRow {i, QStringLiteral("Gast %1").arg(i),
                      i <= count / 2 ? QStringLiteral("A") : QStringLiteral("B"), i * 1.5,
                      i % 3 != 0};
    return rows;
}

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test. Preview and print share one hook, which counts the run, keeps pages
    // and problems and returns 0 for success. `m_runs` therefore doesn't tell the two apart, but
    // it stays 0 when a run ends before it shows anything.
    void init()
    {
        m_env = std::make_unique<TTestEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_captured.clear();
        m_runs = 0;
        ReportEngineHooks::ShowPreview
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &pages) {
                  ++m_runs;
                  m_captured = pages;
                  m_problems = info.Problems;
                  return 0;
              };
        ReportEngineHooks::PrintPages = ReportEngineHooks::ShowPreview;
        ReportEngineHooks::Design = [this](const ReportEngineHooks::TRunInfo &) {
            ++m_runs;
            return 0;
        };
        ReportEngineHooks::Progress = nullptr;
    }
    // The hooks keep `this` and outlive a test, so they are cleared here. `m_dir` stays until the
    // next `init` replaces it, which removes the old folder.
    void cleanup()
    {
        ReportEngineHooks::ShowPreview = nullptr;
        ReportEngineHooks::PrintPages = nullptr;
        ReportEngineHooks::Design = nullptr;
        ReportEngineHooks::Progress = nullptr;
        m_env.reset();
    }

    // A print starts with one design pass, then defines the variables once and the fields once per
    // record. Without rows there is still one field call, and a design run ends after the first
    // pass. Qt Test turns the streamed literals into `QString`, so they fit the columns.
    void callbackOrder_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preview") << "preview" << 3 << "V(D) F(D) V F F F";
        QTest::newRow("print") << "print" << 2 << "V(D) F(D) V F F";
        QTest::newRow("print without rows") << "print" << 0 << "V(D) F(D) V F";
        QTest::newRow("design") << "design" << 3 << "V(D) F(D)";
    }
    void callbackOrder()
    {
        QFETCH(QString, run);
        QFETCH(int, rows);
        QFETCH(QString, expected);
        const QString file = Save(ListLayout());
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(rows);
        caller.Attach(ll);
        int result = 0;
        if (run == QLatin1String("design"))
            result = ll.Design(0, nullptr, QStringLiteral("Liste"),
                               LL_PROJECT_LIST | LL_DESIGNER_FLAG, file, false, false);
        else
            result = ll.Print(
                0, LL_PROJECT_LIST, file, false,
                run == QLatin1String("preview") ? LL_PRINT_PREVIEW : LL_PRINT_USERSELECT, 0,
                nullptr, QStringLiteral("Liste"), run == QLatin1String("print"), QDir::tempPath());
        QCOMPARE(result, 0);
        QCOMPARE(m_runs, 1);
        QCOMPARE(caller.Events.join(QLatin1Char(' ')), expected);
        // A design run never moves `Pos`; in the other runs the last record sets it back.
        QCOMPARE(caller.Pos, 0);
    }

    // Before a layout is loaded the engine answers that a field is used, so a caller that asks
    // first still defines all of them. The design run then lists the five fields in the order of
    // their definition, index 1 being `Liste.Name` with the value of the first record.
    void designRunKnowsEveryName()
    {
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(2);
        caller.Attach(ll);
        QVERIFY(ll.LlPrintIsFieldUsed(QStringLiteral("Liste.Aktiv")) != 0);
        QCOMPARE(ll.Design(0, nullptr, QString(), 0x0802, Save(ListLayout()), false, false), 0);
        QCOMPARE(ll.DesignFields().size(), 5);
        QCOMPARE(ll.DesignFields().at(1).Name, QStringLiteral("Liste.Name"));
        QCOMPARE(ll.DesignFields().at(1).Text, QStringLiteral("Gast 1"));
        QCOMPARE(ll.DesignVariables().size(), 1);
    }

    void printAsksOnlyForUsedNames()
    {
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(2);
        QStringList asked;
        caller.Attach(ll);
        // A copy, taken before the member is replaced: calling `ll.OnDefineFields` from inside the
        // new callback would recurse without end.
        const auto inner = ll.OnDefineFields;
        ll.OnDefineFields = [&](TL20_ *s, int u, bool d, int &p, bool &l, int &r) {
            if (!d)
                asked << QString::number(s->LlPrintIsFieldUsed(QStringLiteral("liste.name")))
                      << QString::number(s->LlPrintIsFieldUsed(QStringLiteral("Liste.Aktiv")));
            inner(s, u, d, p, l, r);
        };
        ll.Print(0, LL_PROJECT_LIST, Save(ListLayout()), false, LL_PRINT_PREVIEW, 0, nullptr,
                 QString(), false, QString());
        // Two answers for each of two records. `liste.name` counts as used although the layout
        // spells it `Liste.Name`; `Liste.Aktiv` stands nowhere in the layout. Questions from the
        // design pass are not recorded.
        QCOMPARE(asked, (QStringList {"1", "0", "1", "0"}));
    }

    // A name keeps its slot whatever string carries it: the same string again, another spelling,
    // a string changed after it was used, texts made anew for every record.
    void slotsKeepTheirNamesWhateverStringCarriesThem()
    {
        TReportSlots named;
        const QString a = QStringLiteral("Liste.Name");
        const int slot = named.Slot(a);
        QCOMPARE(named.Slot(a), slot);
        QCOMPARE(named.Slot(QStringLiteral("LISTE.NAME")), slot);
        // Makes the string `liste.nr`, whose character 6, the `n`, becomes `X` further down. The
        // changed string has to be unknown and then get a slot of its own, while `liste.nr` is
        // still found. A lookup that went by the memory of the string would confuse the two.
        QString changed = QStringLiteral("Liste.Nr").toLower();
        const int nr = named.Slot(changed);
        QVERIFY(nr != slot);
        changed[6] = u'X';
        QCOMPARE(named.Find(changed), -1);
        const int x = named.Slot(changed);
        QVERIFY(x != nr && x != slot);
        QCOMPARE(named.Find(QStringLiteral("liste.nr")), nr);
        // The second and third rounds bring the same 200 names in newly made strings and must add
        // nothing, so the count below is 200 plus the three names from before.
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 200; ++i) {
                const QString name = QStringLiteral("Feld.%1").arg(i);
                const int s = named.Slot(name);
                QCOMPARE(named.Name(s), name);
                named.Set(s, TReportValue::FromNumber(i));
                QCOMPARE(named.Value(QString(name))->Num, double(i));
            }
        QCOMPARE(named.Count(), 203);
        // The copy registers `Liste.Name` as its second name, while it was the first in `named`.
        // After `CopyFrom` the numbering of the source has to hold, so slots taken from one can be
        // used in the other.
        TReportSlots copy;
        copy.Slot(QStringLiteral("Anderes"));
        copy.Slot(a);
        copy.CopyFrom(named);
        QCOMPARE(copy.Find(a), slot);
        QCOMPARE(copy.Value(QStringLiteral("Feld.7"))->Num, 7.0);
    }

    void noDataPrintsOneEmptyRecord()
    {
        TL20_ ll;
        TListCaller caller;
        caller.Attach(ll);
        TReportLayout layout = ListLayout();
        // The fixed text in front makes the blank record visible, since the name itself is empty.
        // It has to appear exactly once, and the footer counts that record too: `aus 1` with a sum
        // of 0.
        layout.Table.Lines[0].Cells[1].Text = QStringLiteral("Name: {Liste.Name}");
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, Save(layout), false, LL_PRINT_PREVIEW, 0, nullptr,
                          QString(), false, QString()),
                 0);
        const QStringList texts = AllTexts(m_captured);
        QCOMPARE(texts.count(QStringLiteral("Name: ")), 1);
        QVERIFY(texts.contains(QStringLiteral("Summe 0,00 aus 1")));
    }

    void restartAfterCancelStartsAtRecordOne()
    {
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(10);
        caller.Attach(ll);
        int calls = 0;
        // Lets three calls pass and cancels on the fourth. The lambda refers to the local `calls`,
        // so the hook may not be called after this test; it is taken out before the second run.
        ReportEngineHooks::Progress = [&calls](int) { return ++calls < 4; };
        const QString file = Save(ListLayout());
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(),
                          false, QString()),
                 LL_ERR_USER_ABORTED);
        QVERIFY(ll.Cancelled());
        QCOMPARE(m_runs, 0);
        // Once `Pos` has moved, it gets back to 0 only by handing out the last record. A cancelled
        // run that left it midway would make the next print start there.
        QCOMPARE(caller.Pos, 0);
        ReportEngineHooks::Progress = nullptr;
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(),
                          false, QString()),
                 0);
        const QStringList texts = AllTexts(m_captured);
        // `Name` is the last cell of the header row, so the text after it is the number in the
        // first line.
        QCOMPARE(texts.at(texts.indexOf(QStringLiteral("Name")) + 1), QStringLiteral("1"));
        QVERIFY(texts.contains(QStringLiteral("Summe 82,50 aus 10")));
    }

    // Six records with number 2 filtered out. Group A keeps 1 and 3: 1.5 + 4.5 = 6.0 from 2
    // records. Group B has 4, 5 and 6: 6 + 7.5 + 9 = 22.5 from 3. The footer adds up to 28.5 from
    // 5. So a filtered record enters neither sum nor count, and the sums in the group footers
    // start anew with each group.
    void groupsLinesFilterAndSums()
    {
        TReportLayout l = ListLayout();
        TTableGroup g;
        g.Name = QStringLiteral("Gruppe");
        g.Expr = QStringLiteral("Liste.Gruppe");
        g.Header = {Cell(100, QStringLiteral("Gruppe {Liste.Gruppe}"))};
        g.Footer
            = {Cell(100,
                    QStringLiteral(
                        "Summe {Liste.Gruppe}: {FormatNumber(Sum(Liste.Betrag), 1)} ({Count()})"))};
        l.Table.Groups << g;
        TTableLine inactive;
        inactive.Name = QStringLiteral("Inaktiv");
        inactive.Condition = QStringLiteral("not Liste.Aktiv");
        inactive.Cells = {Cell(20, QStringLiteral("{Liste.Nr}")),
                          Cell(80, QStringLiteral("inaktiv: {Liste.Name}"))};
        // Goes in front because the first line whose condition holds is the one printed. The plain
        // line has no condition and, standing first, would take the inactive records too.
        l.Table.Lines.prepend(inactive);
        l.Table.Filter = QStringLiteral("Liste.Nr <> 2");
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(6);
        caller.Attach(ll);
        ll.Print(0, LL_PROJECT_LIST, Save(l), false, LL_PRINT_PREVIEW, 0, nullptr, QString(), false,
                 QString());
        QStringList texts = AllTexts(m_captured);
        // Takes out the texts of page header and page footer, which leaves those of the table.
        // This works for one page; with more, the footer would read differently and stay in the
        // list.
        texts.removeAll(QStringLiteral("Testliste"));
        texts.removeAll(QStringLiteral("Seite 1 von 1"));
        const QStringList expected = {"Nr",
                                      "Name",
                                      "Gruppe A",
                                      "1",
                                      "Gast 1",
                                      "1,50",
                                      "3",
                                      "inaktiv: Gast 3",
                                      "Summe A: 6,0 (2)",
                                      "Gruppe B",
                                      "4",
                                      "Gast 4",
                                      "6,00",
                                      "5",
                                      "Gast 5",
                                      "7,50",
                                      "6",
                                      "inaktiv: Gast 6",
                                      "Summe B: 22,5 (3)",
                                      "Summe 28,50 aus 5"};
        QCOMPARE(texts, expected);
    }

    // The texts of a layout are parsed once for every print: each print still sums its own
    // records, one after another and with another number of them.
    void eachPrintOfALayoutSumsItsOwnRecords()
    {
        const QString file = Save(ListLayout());
        // A sum carried over from the print before would give 46,50 instead of 15,00 in the second
        // round.
        for (const int count : {6, 4, 6}) {
            TL20_ ll;
            TListCaller caller;
            caller.Rows = Rows(count);
            caller.Attach(ll);
            ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(),
                     false, QString());
            const QString sum = count == 6 ? QStringLiteral("Summe 31,50 aus 6")
                                           : QStringLiteral("Summe 15,00 aus 4");
            QVERIFY2(AllTexts(m_captured).contains(sum),
                     qPrintable(AllTexts(m_captured).join(QLatin1Char('|'))));
        }
    }

    void pagesBreakWithHeaderAndPageNumbers()
    {
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(120);
        caller.Attach(ll);
        ll.Print(0, LL_PROJECT_LIST, Save(ListLayout()), false, LL_PRINT_PREVIEW, 0, nullptr,
                 QString(), false, QString());
        QVERIFY(m_captured.size() >= 2);
        const int pages = int(m_captured.size());
        double lastBottom = 0;
        for (int i = 0; i < pages; ++i) {
            const TReportPage &p = m_captured[i];
            const TPageItem *footer
                = FindText(p, QStringLiteral("Seite %1 von %2").arg(i + 1).arg(pages));
            QVERIFY(footer);
            // 297 mm of page less the margin of 15 and the footer of 8, plus the object's own y of
            // 1: 275 mm.
            QVERIFY(qAbs(footer->Rect.top() - (297 - 15 - 8 + 1)) < 0.01);
            const TPageItem *header = FindText(p, QStringLiteral("Nr"));
            QVERIFY(header);
            // Margin 15, page header 10 and the 0.5 mm by which a text is set in from the edge of
            // its cell: 25.5 mm. The loop asks this of each page, so the header row has to be
            // repeated.
            QVERIFY(qAbs(header->Rect.top() - (15 + 10 + 0.5)) < 0.01);
            // The other texts have to end above the footer, which begins at 274 mm. The footer is
            // told apart by its address, which works because `FindText` returns a pointer into
            // this same page.
            for (const TPageItem &item : p.Items)
                if (item.Kind == TPageItem::piText && &item != footer)
                    QVERIFY2(item.Rect.bottom() <= 297 - 15 - 8 + 1e-6, qPrintable(item.Text));
            lastBottom = p.Items.last().Rect.bottom();
        }
        Q_UNUSED(lastBottom)
        // Row 1 stands right below the header row; the name column starts 20 mm further right.
        const TPageItem *first = FindText(m_captured[0], QStringLiteral("Gast 1"));
        const TPageItem *nr = FindText(m_captured[0], QStringLiteral("1"));
        QVERIFY(first && nr);
        // Margin 20, number column 20 and the inset of 0.5: 40.5 mm. `FindText` compares whole
        // texts, so `Gast 1` doesn't match `Gast 10`.
        QVERIFY(qAbs(first->Rect.left() - (20 + 20 + 0.5)) < 0.01);
        QVERIFY(qAbs(first->Rect.top() - nr->Rect.top()) < 0.01);
        QVERIFY(FindText(m_captured.last(), QStringLiteral("Summe 10.890,00 aus 120")));
    }

    void multiLineTextGrowsItsRow()
    {
        TReportLayout l = ListLayout();
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(2);
        caller.Rows[0].Name = QStringLiteral("Zeile eins\nZeile zwei\nZeile drei");
        caller.Attach(ll);
        ll.Print(0, LL_PROJECT_LIST, Save(l), false, LL_PRINT_PREVIEW, 0, nullptr, QString(), false,
                 QString());
        const TPageItem *a = FindText(m_captured[0], caller.Rows[0].Name);
        const TPageItem *b = FindText(m_captured[0], QStringLiteral("Gast 2"));
        QVERIFY(a && b);
        // The distance between the tops of the two rows is the height of the first, which has to
        // hold three lines of text. The 0.01 allows for rounding.
        QVERIFY(b->Rect.top() - a->Rect.top()
                > 3 * PageRender::TextHeight(QStringLiteral("X"), TFontSpec(), 50) - 0.01);
    }

    // The letterhead is a layout of its own, found by its plain name beside the report. Its
    // expressions see the variables of the report, so `{Parameter.Titel}` becomes `Testliste`.
    // With its page header of 20 mm the table can't start above 35 mm, where the report alone
    // would start it at 25.
    void letterheadIsDrawnOnEveryPage()
    {
        TReportLayout head;
        head.PageHeader.Height = 20;
        head.PageHeader.Objects << TextObject(QStringLiteral("Hotel"), QRectF(0, 0, 100, 8),
                                              QStringLiteral("Hotel {Parameter.Titel}"));
        const QString headFile = Save(head, QStringLiteral("Kopf.lst"));
        TReportLayout l = ListLayout();
        l.Letterhead = QStringLiteral("Kopf.lst");
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(120);
        caller.Attach(ll);
        ll.Print(0, LL_PROJECT_LIST, Save(l), false, LL_PRINT_PREVIEW, 0, nullptr, QString(), false,
                 QString());
        QVERIFY(m_captured.size() >= 2);
        for (const TReportPage &p : m_captured) {
            const TPageItem *hotel = FindText(p, QStringLiteral("Hotel Testliste"));
            QVERIFY(hotel);
            // The table starts below the taller of the two page headers.
            QVERIFY(FindText(p, QStringLiteral("Nr"))->Rect.top() >= 15 + 20);
        }
        QVERIFY(QFile::exists(headFile));
    }

    void imagesAndTheFirstPageSection()
    {
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(m_dir->filePath(QStringLiteral("logo.png"))));
        TReportLayout l = ListLayout();
        TLayoutObject image;
        image.Kind = TLayoutObject::okImage;
        image.Name = QStringLiteral("Logo");
        image.Rect = QRectF(130, 0, 40, 20);
        // A plain file name, resolved to the folder of the report, where the picture was saved
        // just before.
        image.Text = QStringLiteral("logo.png");
        // A second image at the same place whose file doesn't exist. It has to end up in the list
        // of problems while the print goes on, so one image is expected on the page, not two.
        TLayoutObject missing = image;
        missing.Text = QStringLiteral("fehlt.png");
        l.FirstPage.Height = 22;
        l.FirstPage.Objects << image << missing
                            << TextObject(QStringLiteral("Anschreiben"), QRectF(0, 0, 120, 5),
                                          QStringLiteral("Sehr geehrte Damen und Herren,"));
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(120);
        caller.Attach(ll);
        ll.Print(0, LL_PROJECT_LIST, Save(l), false, LL_PRINT_PREVIEW, 0, nullptr, QString(), false,
                 QString());
        QVERIFY(m_captured.size() >= 2);
        int images = 0;
        for (const TPageItem &i : m_captured[0].Items)
            if (i.Kind == TPageItem::piImage) {
                ++images;
                // Margin 20 plus x 130, and margin 15 plus the page header of 10: the first-page
                // section stands below the page header, and positions in it count from its own
                // corner.
                QCOMPARE(i.Rect, QRectF(20 + 130, 15 + 10, 40, 20));
                QCOMPARE(i.Picture.pixelColor(5, 5), QColor(Qt::red));
            }
        QCOMPARE(images, 1);
        QVERIFY(m_problems.contains(QStringLiteral("Bild nicht gefunden: fehlt.png")));
        QVERIFY(FindText(m_captured[0], QStringLiteral("Sehr geehrte Damen und Herren,")));
        QVERIFY(!FindText(m_captured[1], QStringLiteral("Sehr geehrte Damen und Herren,")));
        // The table starts below the first-page section on page 1 only.
        QVERIFY(FindText(m_captured[0], QStringLiteral("Nr"))->Rect.top() > 15 + 10 + 22);
        // Without the section the header row is back at 25.5 mm, under the limit of 26; with it,
        // on page 1, the row stands below 47 mm.
        QVERIFY(FindText(m_captured[1], QStringLiteral("Nr"))->Rect.top() < 15 + 10 + 1);
    }

    void letterheadFromTheIncludeFolders()
    {
        TReportLayout head;
        head.PageHeader.Height = 20;
        head.PageHeader.Objects << TextObject(QStringLiteral("Hotel"), QRectF(0, 0, 100, 8),
                                              QStringLiteral("Kopf"));
        Save(head, QStringLiteral("Kopf.lst"));
        TReportLayout l = ListLayout();
        l.Letterhead = QStringLiteral("Kopf.lst");
        // The report goes to another folder than the letterhead, so the letterhead can't be found
        // beside it. The helper `Save` writes to `m_dir` and so is not used for the report.
        QTemporaryDir other;
        const QString file = other.filePath(QStringLiteral("Kopie.lst"));
        QString error;
        QVERIFY(LayoutFile::Save(file, l, error));
        TL20_ ll;
        TListCaller caller;
        caller.Attach(ll);
        ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(), false,
                 QString());
        QVERIFY(!FindText(m_captured[0], QStringLiteral("Kopf")));
        // A letterhead that isn't found doesn't stop the print: the pages come without it, and one
        // problem is noted.
        QVERIFY(m_problems.filter(QStringLiteral("Briefkopf")).size() == 1);
        // The same object runs again and now finds the letterhead here. The empty list at the end
        // also shows that problems don't carry over from one run to the next.
        ll.IncludeDirs = {m_dir->path()};
        ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(), false,
                 QString());
        QVERIFY(FindText(m_captured[0], QStringLiteral("Kopf")));
        QVERIFY(m_problems.isEmpty());
    }

    // One cell holds a misspelled name, the other an expression that ends after its operator.
    // Neither makes the print fail: both are reported, and `#Fehler` appears on the page.
    void unknownNamesAndBrokenExpressionsAreReported()
    {
        TReportLayout l = ListLayout();
        l.Table.Lines[0].Cells[1].Text = QStringLiteral("{Liste.Nme}");
        l.Table.Lines[0].Cells[0].Text = QStringLiteral("{Liste.Nr +}");
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(2);
        caller.Attach(ll);
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, Save(l), false, LL_PRINT_PREVIEW, 0, nullptr,
                          QString(), false, QString()),
                 0);
        QVERIFY(m_problems.contains(QStringLiteral("Unbekannter Name: Liste.Nme")));
        // The cell is printed for two records, yet its expression is reported once.
        QVERIFY(m_problems.filter(QStringLiteral("kann nicht gelesen werden")).size() == 1);
        QVERIFY(AllTexts(m_captured).contains(QStringLiteral("#Fehler")));
    }

    void chartRows()
    {
        TReportLayout l = ListLayout();
        TLayoutObject chart;
        chart.Kind = TLayoutObject::okChart;
        chart.Name = QStringLiteral("Diagramm");
        chart.Rect = QRectF(0, 0, 100, 50);
        chart.Text = QStringLiteral("Beträge je Gruppe");
        // `Liste.Gruppe` stands nowhere else in this layout, so the names in the chart have to
        // count as used; otherwise the caller would leave the field undefined.
        chart.ChartLabel = QStringLiteral("Liste.Gruppe");
        chart.ChartValue = QStringLiteral("Liste.Betrag");
        l.LastPage.Height = 50;
        l.LastPage.Objects << chart;
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(4);
        caller.DeclareChart = true;
        caller.Attach(ll);
        ll.Print(0, LL_PROJECT_LIST, Save(l), false, LL_PRINT_PREVIEW, 0, nullptr, QString(), false,
                 QString());
        const TReportPage &p = m_captured.last();
        QVERIFY(FindText(p, QStringLiteral("Beträge je Gruppe")));
        // Amounts with the same label are added up: records 1 and 2 give 1.5 + 3 = 4.5 for A,
        // records 3 and 4 give 4.5 + 6 = 10.5 for B.
        const TPageItem *a = FindText(p, QStringLiteral("4,5"));
        const TPageItem *b = FindText(p, QStringLiteral("10,5"));
        QVERIFY(a && b);
        QList<const TPageItem *> bars;
        for (const TPageItem &i : p.Items)
            if (i.Kind == TPageItem::piFilledRect)
                bars << &i;
        QCOMPARE(bars.size(), 2);
        // The heights have to stand in the ratio of the values. Comparing the ratio keeps the test
        // free of the scale that the chart picks for its axis.
        QVERIFY(qAbs(bars[0]->Rect.height() / bars[1]->Rect.height() - 4.5 / 10.5) < 0.001);
    }

    void badLayoutFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("other format")
            << QByteArray("<?xml version=\"1.0\"?><QUENDEL Type=\"XMLRep\"/>")
            << "kein Report-Layout";
        QTest::newRow("newer version")
            << QByteArray("<GastrionReport version=\"2\"/>") << "Version \"2\"";
        // The length is given because the content begins with a zero byte, at which a plain C
        // string would end.
        QTest::newRow("not xml") << QByteArray("\x00\x01binär", 8) << "kein Report-Layout";
        QTest::newRow("cut off") << QByteArray("<GastrionReport version=\"1\"><Page width=\"210\"")
                                 << "beschädigt";
        // The left margin of 20 is wider than the page of 10, so no room is left for content.
        QTest::newRow("bad page") << QByteArray("<GastrionReport version=\"1\"><Page width=\"10\" "
                                                "height=\"10\" left=\"20\"/></GastrionReport>")
                                  << "Seitenmaße";
        // Empty content means that no file is written at all.
        QTest::newRow("missing") << QByteArray() << "kann nicht gelesen werden: Sie fehlt.";
    }
    void badLayoutFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString file = m_dir->filePath(QStringLiteral("Kaputt.lst"));
        if (!content.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        TL20_ ll;
        TListCaller caller;
        caller.Attach(ll);
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(),
                          false, QString()),
                 LL_ERR_BAD_PROJECT);
        // The refusal comes before the pages are shown, so no hook runs, and the user gets exactly
        // one message.
        QCOMPARE(m_runs, 0);
        QCOMPARE(m_env->Msgs().Texts().size(), 1);
        QVERIFY2(m_env->Msgs().Texts().first().contains(message),
                 qPrintable(m_env->Msgs().Texts().first()));
    }

    // One row for each layout in the reports folder, so a new one is covered without a change
    // here.
    void shippedLayoutsKeepTheirBytes_data()
    {
        QTest::addColumn<QString>("file");
        const QDir dir(SourceReportsDir());
        for (const QString &f : dir.entryList({QStringLiteral("*.lst")}, QDir::Files))
            QTest::newRow(qPrintable(f)) << dir.filePath(f);
    }
    void shippedLayoutsKeepTheirBytes()
    {
        QFETCH(QString, file);
        TReportLayout l;
        QString error;
        QVERIFY2(LayoutFile::Load(file, l, error), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The files have to be in the very form the writer gives them: an edit by hand with other
        // spacing fails here. In return, saving an unchanged layout leaves its file as it was.
        QCOMPARE(LayoutFile::ToXml(l), f.readAll());
        TReportLayout again;
        QVERIFY(LayoutFile::FromXml(LayoutFile::ToXml(l), again, error));
        QVERIFY(again == l);
    }

    void pdfHoldsTheTexts()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        if (pdftotext.isEmpty() || qpdf.isEmpty())
            QSKIP("pdftotext or qpdf is missing (scripts/setup installs them)");
        TL20_ ll;
        TListCaller caller;
        caller.Rows = Rows(120);
        // Record 5 gets a name with umlauts and `&`. Its amount stays, so the total is still
        // 10.890,00.
        caller.Rows[4].Name = QStringLiteral("Müller & Söhne");
        caller.Attach(ll);
        const QString pdf = m_dir->filePath(QStringLiteral("liste.pdf"));
        QCOMPARE(ll.ExportPdf(Save(ListLayout()), pdf), 0);
        QProcess check;
        check.start(qpdf, {QStringLiteral("--check"), pdf});
        QVERIFY(check.waitForFinished());
        // qpdf exits with 0 only if it found neither errors nor warnings.
        QCOMPARE(check.exitCode(), 0);
        QProcess pages;
        pages.start(qpdf, {QStringLiteral("--show-npages"), pdf});
        QVERIFY(pages.waitForFinished());
        const int count = pages.readAllStandardOutput().trimmed().toInt();
        QVERIFY(count >= 2);
        QProcess text;
        // `-layout` keeps the cells of a row on one line, which the checks of page 1 need; the
        // final `-` sends the text to standard output.
        text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(out.contains(QStringLiteral("Müller & Söhne")));
        QVERIFY(out.contains(QStringLiteral("Seite 1 von %1").arg(count)));
        // `arg` fills in both places of `%1`: with 4 pages this looks for `Seite 4 von 4`.
        QVERIFY(out.contains(QStringLiteral("Seite %1 von %1").arg(count)));
        QVERIFY(out.contains(QStringLiteral("Summe 10.890,00 aus 120")));
        // Page 1 ends with its footer; the first row follows the header row.
        const QStringList page1
            = out.split(QLatin1Char('\f')).first().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // pdftotext ends a page with a form feed, so the part before the first one is page 1. Its
        // lines are, in order, the title, the header row and the first record.
        QVERIFY(page1.first().contains(QStringLiteral("Testliste")));
        QVERIFY(page1.at(1).contains(QStringLiteral("Nr"))
                && page1.at(1).contains(QStringLiteral("Name")));
        QVERIFY(page1.at(2).contains(QStringLiteral("Gast 1"))
                && page1.at(2).contains(QStringLiteral("1,50")));
        QVERIFY(page1.last().contains(QStringLiteral("Seite 1 von")));
    }

private:
    // Writes to the folder of the test and returns the path. Saving under the same name again
    // replaces the file, so a letterhead needs another name than the report. `QVERIFY` can't be
    // used in a method that returns a value; `qFatal` ends the whole test program instead.
    QString Save(const TReportLayout &l, const QString &name = QStringLiteral("Liste.lst"))
    {
        const QString file = m_dir->filePath(name);
        QString error;
        if (!LayoutFile::Save(file, l, error))
            qFatal("%s", qPrintable(error));
        return file;
    }

    std::unique_ptr<TTestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    // A copy of the pages from the last run shown. `FindText` returns pointers into it, which must
    // not be used after another run.
    TPageList m_captured;
    QStringList m_problems;
    int m_runs = 0;
};

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
