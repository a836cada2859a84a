/*
 * Checks the look and behaviour that SetupQSDBGrid gives a TQSDBGrid: fixed appearance, sorting by
 * title clicks, columns that fill the width, selection of one whole row and keyboard handling.
 * Most tests fill the grid from the same small guest model and send real mouse and key events to
 * it. Those events need geometry, so the grid or its window is shown and waited for before
 * positions are computed or clicks are sent.
 */
#include "common/testdb.h"
#include "foundation/ui/controls/qsdbgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Guests in the order their query gave them.
QStandardItemModel *GuestModel(QObject *parent)
{
    // The parent owns the model, so callers pass the grid and never delete the model themselves.
    auto *model = new QStandardItemModel(0, 3, parent);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Ort"), QStringLiteral("Zimmer")});
    // The given order differs from the sorted order of both the first and the second column. By
    // name the guests run Abel, Meier, Zorn, by place Aachen, Bonn, Zwickau, so a test can tell
    // which column was sorted, or that none was.
    const char *const rows[][3]
        = {{"Meier", "Bonn", "12"}, {"Abel", "Zwickau", "3"}, {"Zorn", "Aachen", "7"}};
    for (const auto &row : rows) {
        QList<QStandardItem *> items;
        for (const char *text : row)
            items << new QStandardItem(QString::fromUtf8(text));
        model->appendRow(items);
    }
    return model;
}

// Reads the rows in the model's present order, so a sort shows up as a changed list.
QStringList Column(const QAbstractItemModel *model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// Clicks the middle of a title, away from the section edges where a press would start a resize.
// The event goes to the header's viewport, whose coordinates sectionViewportPosition uses.
void ClickTitle(TQSDBGrid &grid, int section)
{
    QHeaderView *titles = grid.horizontalHeader();
    const QPoint at(titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2,
                    titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
}

// The point is in viewport coordinates, so clicks at it have to be sent to grid.viewport(), not to
// the grid.
QPoint CellCentre(const TQSDBGrid &grid, int row, int column)
{
    return grid.visualRect(grid.model()->index(row, column)).center();
}

} // namespace

class TestQSDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void lookDoesNotDependOnOptions_data()
    {
        // All options, none and a single one must lead to the same look, so the test function has
        // one set of expectations and no case depends on the options.
        QTest::addColumn<TQSGridOptions>("options");
        QTest::newRow("all") << qsOptAll;
        QTest::newRow("none") << TQSGridOptions();
        QTest::newRow("row colours only") << TQSGridOptions(qsOptUseRowColors);
    }
    void lookDoesNotDependOnOptions()
    {
        QFETCH(TQSGridOptions, options);
        TQSDBGrid grid;
        SetupQSDBGrid(&grid, options);
        QVERIFY(grid.alternatingRowColors());
        QCOMPARE(grid.palette().color(QPalette::AlternateBase), QColor(240, 240, 240));
        QVERIFY(grid.isSortingEnabled());
        QVERIFY(grid.horizontalHeader()->isSortIndicatorShown());
        QVERIFY(grid.horizontalHeader()->sectionsClickable());
        QVERIFY(grid.horizontalHeader()->highlightSections());
        QCOMPARE(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(grid.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        QVERIFY(grid.showGrid());
        QVERIFY(!grid.tabKeyNavigation()); // Tab passes the grid
        QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid.selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(grid.verticalHeader()->isHidden());
        QCOMPARE(grid.frameShadow(), QFrame::Raised);
    }

    void setupKeepsTheQueryOrder()
    {
        TQSDBGrid grid;
        // The model is set before the setup here, unlike in the other tests. Enabling sorting on a
        // QTableView sorts at once by the current indicator, which would lose the query's order if
        // the setup did not prevent it.
        grid.setModel(GuestModel(&grid));
        SetupQSDBGrid(&grid, qsOptAll);
        QCOMPARE(Column(grid.model(), 0), (QStringList {"Meier", "Abel", "Zorn"}));
    }

    void clickingATitleSorts()
    {
        TQSDBGrid grid;
        SetupQSDBGrid(&grid, qsOptAll);
        grid.setModel(GuestModel(&grid));
        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // The first click on a title sorts ascending and the second turns the order round.
        // Changing to another title starts ascending again, as the click on column 0 shows after
        // the descending sort of column 1.
        ClickTitle(grid, 1);
        QCOMPARE(Column(grid.model(), 1), (QStringList {"Aachen", "Bonn", "Zwickau"}));
        QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        ClickTitle(grid, 1);
        QCOMPARE(Column(grid.model(), 1), (QStringList {"Zwickau", "Bonn", "Aachen"}));
        ClickTitle(grid, 0);
        QCOMPARE(Column(grid.model(), 0), (QStringList {"Abel", "Meier", "Zorn"}));
    }

    void columnsFillTheWidth()
    {
        TQSDBGrid grid;
        SetupQSDBGrid(&grid, qsOptAll);
        grid.setModel(GuestModel(&grid));
        grid.resize(500, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QHeaderView *titles = grid.horizontalHeader();
        // The sections together are exactly as wide as the viewport, which leaves no gap and
        // nothing to scroll to.
        QCOMPARE(titles->length(), grid.viewport()->width());
        grid.resize(300, 200);
        // The columns may follow the new size only after further events, so the comparison is
        // retried instead of made once.
        QTRY_COMPARE(titles->length(), grid.viewport()->width());
        QVERIFY(!grid.horizontalScrollBar()->isVisible());
    }

    void columnsAreResizedByTheUserAndKept()
    {
        // The environment is created outside the loop and so spans both openings of the window,
        // while window and grid are built anew in each run with the same object names.
        TTestEnvironment env;
        QList<int> widths;
        for (int run = 0; run < 2; ++run) {
            QWidget window;
            window.setObjectName(QStringLiteral("frmGaeste"));
            auto *grid = new TQSDBGrid(&window);
            grid->setObjectName(QStringLiteral("grdGaeste"));
            SetupQSDBGrid(grid, qsOptAll);
            grid->setModel(GuestModel(grid));
            grid->resize(480, 200);
            window.resize(500, 220);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QHeaderView *titles = grid->horizontalHeader();
            // Interactive sections can be dragged by the user, and still the columns have to fill
            // the width exactly.
            QCOMPARE(titles->sectionResizeMode(0), QHeaderView::Interactive);
            QCOMPARE(titles->length(), grid->viewport()->width());
            if (run == 0) {
                // The user widens the first column; the second gives the room.
                const int first = titles->sectionSize(0), second = titles->sectionSize(1);
                // What the first column gains, its right neighbour loses: 40 pixels move across
                // the border and the total stays equal to the viewport width.
                titles->resizeSection(0, first + 40);
                QCOMPARE(titles->sectionSize(1), second - 40);
                QCOMPARE(titles->length(), grid->viewport()->width());
                // The widths are noted as the last step of the first run. The window is then
                // destroyed at the end of the loop body, before the second one opens.
                for (int i = 0; i < titles->count(); ++i)
                    widths << titles->sectionSize(i);
            } else {
                // Opened again, the grid shows the widths the user left (scaled to a width that may
                // differ by the frame of a first showing).
                for (int i = 0; i < titles->count(); ++i)
                    QVERIFY2(qAbs(titles->sectionSize(i) - widths[i]) <= 3,
                             qPrintable(QStringLiteral("%1: %2 %3")
                                            .arg(i)
                                            .arg(titles->sectionSize(i))
                                            .arg(widths[i])));
            }
        }
    }

    void oneWholeRowSelectedAndNoEditing()
    {
        TQSDBGrid grid;
        SetupQSDBGrid(&grid, qsOptAll);
        grid.setModel(GuestModel(&grid));
        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, 1));
        // Ctrl with a click would add a row in a multiple selection. Here it moves the selection
        // from row 0 to row 2, and the three selected indexes are the three cells of that one row.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          CellCentre(grid, 2, 1));
        const QModelIndexList rows = grid.selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().row(), 2);
        QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 3);

        // A double click and F2 are the usual ways to start editing. An editor for these texts
        // would be a QLineEdit below the grid, so finding none shows that both were ignored.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 2, 1));
        QTest::keyClick(&grid, Qt::Key_F2);
        QVERIFY(!grid.findChild<QLineEdit *>()); // no editor opened
        QCOMPARE(grid.model()->index(2, 1).data().toString(), QStringLiteral("Aachen"));
    }

    // Tab passes the grid at once in both directions, leaving its current row where it was;
    // the arrows move within it.
    void tabLeavesAtOnce_arrowsMoveWithin_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addRow("three rows") << 3;
        QTest::addRow("no rows") << 0;
    }
    void tabLeavesAtOnce_arrowsMoveWithin()
    {
        QFETCH(int, rows);
        QWidget window;
        // The three widgets are created in the order in which Tab should visit them, as no
        // explicit tab order is set.
        auto *before = new QLineEdit(&window);
        before->setObjectName(QStringLiteral("before"));
        auto *grid = new TQSDBGrid(&window);
        auto *after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(grid);
        layout->addWidget(after);
        SetupQSDBGrid(grid, qsOptAll);
        QStandardItemModel *model = GuestModel(grid);
        // Three keeps all the guests; zero removes them and leaves a grid with columns only.
        model->setRowCount(rows);
        grid->setModel(model);
        window.show();
        // Key focus can be checked through QApplication::focusWidget only in an active window.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const auto focused = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                               : QString();
        };
        // Without rows the start is the invalid index, so the later comparisons then check that
        // Tab does not make some cell current.
        const QModelIndex start = rows > 0 ? model->index(0, 1) : QModelIndex();
        grid->setFocus();
        grid->setCurrentIndex(start);
        if (rows > 0) {
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(grid->currentIndex().row(), 1);
            QTest::keyClick(grid, Qt::Key_Up);
            QCOMPARE(grid->currentIndex(), start);
        }
        // The current index is compared as a whole, so a step to the next column would fail just
        // like a change of row.
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("after"));
        QCOMPARE(grid->currentIndex(), start);

        // The first Tab moved the focus to the line edit after the grid, so the grid needs it back
        // before the other direction is tried.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), QStringLiteral("before"));
        QCOMPARE(grid->currentIndex(), start);
    }
};

QTEST_MAIN(TestQSDBGrid)
#include "tst_qsdbgrid.moc"
