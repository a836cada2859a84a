/*
 * Checks how the dictionary text of one table becomes grid columns and edit controls. Every test
 * first loads GRIDTEST through a TTestDataModule, then opens it by name with a dataset or access
 * object and compares the widths, positions and texts of the widgets with values worked out from
 * fonts and column definitions. The expected number texts depend on the German default locale that
 * initTestCase sets before the tests run.
 */
#include "common/testdb.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/ddgrid.h"
#include "foundation/ui/controls/ddnumberedit.h"

#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {
// Five of the seven columns are marked visible. GT_NOTIZ and GT_INTERN are not, so they stay out
// of the grid, but the memo test still binds controls to them.
const QString kGridTables = QStringLiteral(R"(
TABLE GRIDTEST
KEY GT_NR
COL GT_NR     integer     "Nr"            visible
COL GT_LANG   string(100) "Bezeichnung"   visible
COL GT_KURZ   string(2)   "Ein sehr langer Titel" visible
COL GT_BETRAG float       "Betrag"        visible
COL GT_ZEIT   datetime    "Zeitpunkt"     visible
COL GT_NOTIZ  memo        "Notiz"
COL GT_INTERN string(5)   "Intern"
)");
} // namespace

class TestDDGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The default locale applies to QLocale objects constructed after this call, so it has to
        // be set before a test creates controls. Texts such as "-12,50" and "-1.234" need German
        // separators.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SKIP_WITHOUT_DATABASE();
    }

    void columnsFromTheDictionary()
    {
        TTestDataModule m(kGridTables);
        TDDDataSet data(QStringLiteral("GRIDTEST"), {QStringLiteral("GT_NR")});
        QTableView grid;
        SetupDDGridColumns(&grid, data);
        QAbstractItemModel *model = grid.model();
        QCOMPARE(model->columnCount(), 5);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Bezeichnung"));
        const QFontMetrics fm(grid.font());
        QHeaderView *h = grid.horizontalHeader();
        QFont bold = h->font();
        bold.setBold(true);
        // The header style keeps this margin on both sides of a title, hence the factor two.
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        // A caption with two blanks, and room for the title as the header draws it.
        const auto caption = [&](const QString &text) {
            return qMax(fm.horizontalAdvance(text + QStringLiteral("  ")),
                        QFontMetrics(bold).horizontalAdvance(text) + margin);
        };
        // A long text column is capped at 150 pixels unless its caption is wider.
        QCOMPARE(h->sectionSize(1), qMax(150, caption(QStringLiteral("Bezeichnung"))));
        // A two-character column needs less room than its long title, so the caption alone decides
        // the width.
        QCOMPARE(h->sectionSize(2), caption(QStringLiteral("Ein sehr langer Titel")));
        QCOMPARE(h->sectionSize(3), caption(QStringLiteral("Betrag")));
        // Only a lower bound: a full date with time has to fit, whatever else the column adds.
        QVERIFY(h->sectionSize(4) >= fm.horizontalAdvance(QStringLiteral("01.01.2026 12:00")));
    }

    void fitting()
    {
        TTestDataModule m(kGridTables);
        TDDDataSet data(QStringLiteral("GRIDTEST"), {QStringLiteral("GT_NR")});
        QWidget form;
        auto *grid = new QTableView(&form);
        grid->setGeometry(8, 8, 300, 200);
        SetupDDGridColumns(grid, data);
        form.show();
        // Viewport and header widths are reliable only once the window has been laid out and
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FitGridToColumns(grid, true);
        QCOMPARE(grid->viewport()->width() + grid->verticalHeader()->width(),
                 NeededGridWidth(grid));

        // The extra 40 pixels break the match just reached. The second fit, with false, has to
        // bring columns and visible width together again.
        grid->resize(grid->width() + 40, grid->height());
        FitGridToColumns(grid, false);
        QCOMPARE(NeededGridWidth(grid),
                 grid->viewport()->width() + grid->verticalHeader()->width());

        auto *a = new QPushButton(QStringLiteral("Neu"), &form);
        a->setGeometry(0, 10, 80, 25);
        auto *b = new QPushButton(QStringLiteral("Speichern"), &form);
        b->setGeometry(0, 40, 100, 25);
        // The wider button sets the form width: 5 pixels of gap, 100 for "Speichern" and 10 left
        // over make the 100 + 15 below. Both buttons share one left edge although their widths
        // differ.
        PlaceButtonsBesideGrid(&form, grid);
        QCOMPARE(a->x(), grid->x() + grid->width() + 5);
        QCOMPARE(b->x(), a->x());
        QCOMPARE(form.width(), grid->x() + grid->width() + 100 + 15);
    }

    void numberFormatsAndMemoLength()
    {
        TTestDataModule m(kGridTables);
        TDDAccess access(QStringLiteral("GRIDTEST"), {QStringLiteral("GT_NR")});
        TDDTblDescList desc;
        DDBasic->GetTableDesc(QStringLiteral("GRIDTEST"), desc);
        QWidget form;
        auto *betrag = qobject_cast<TDDNumberEdit *>(CreateDDFieldControl(
            &form, *desc.FieldDescByName(QStringLiteral("GT_BETRAG")), 0, 0, 21, 80));
        // The cast yields null if the dictionary type led to another kind of control, so this
        // stops the test before the pointer is used.
        QVERIFY(betrag);
        InitDDControl(access, betrag, QStringLiteral("GT_BETRAG"));
        // Zero shows as an empty field, yet reads back as 0.0.
        SetDDControlValue(betrag, 0.0);
        QCOMPARE(betrag->text(), QString());
        QCOMPARE(GetDDControlValue(betrag).toDouble(), 0.0);
        SetDDControlValue(betrag, -12.5);
        QCOMPARE(betrag->text(), QStringLiteral("-12,50"));
        SetDDControlValue(betrag, 3.0);
        QCOMPARE(betrag->text(), QStringLiteral("3,00"));

        auto *nr = qobject_cast<TDDNumberEdit *>(CreateDDFieldControl(
            &form, *desc.FieldDescByName(QStringLiteral("GT_NR")), 0, 0, 21, 80));
        InitDDControl(access, nr, QStringLiteral("GT_NR"));
        // An integer column also leaves zero blank, but shows no decimals and groups thousands:
        // -1234 becomes "-1.234".
        SetDDControlValue(nr, 0);
        QCOMPARE(nr->text(), QString());
        SetDDControlValue(nr, -1234);
        QCOMPARE(nr->text(), QStringLiteral("-1.234"));

        auto *memo = new QPlainTextEdit(&form);
        // GT_INTERN is string(5), so nine characters are cut to the first five. The memo column
        // below declares no length and keeps all 5000.
        InitDDControl(access, memo, QStringLiteral("GT_INTERN"));
        memo->setPlainText(QStringLiteral("123456789"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("12345"));
        auto *free = new QPlainTextEdit(&form);
        InitDDControl(access, free, QStringLiteral("GT_NOTIZ"));
        free->setPlainText(QString(5000, u'x'));
        QCOMPARE(free->toPlainText().size(), 5000);
    }
};

QTEST_MAIN(TestDDGrid)
#include "tst_ddgrid.moc"
