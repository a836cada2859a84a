/*
 * Checks the property grid that dgEigInit builds on a QTableView from a TEigList: what the model
 * shows, which editor a row gets, and that edited values end up in the list. The tests look for
 * the editors as named children of the grid, because they exist as widgets only while a value cell
 * is current. The list is declared before the grid in each test, so it is destroyed after the grid
 * that works on it.
 */
#include "foundation/ui/lookups/eiggrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

// Gives one property of each data type used here. The first member is the number GetEigValue looks
// up, so number 3 is found in grid row 2.
TEigList SampleList()
{
    TEigList list(ObjEigTableDescr());
    list.append(TEig {1, QStringLiteral("Ausblick"), edtText, QStringLiteral("See"),
                      QStringLiteral("See")});
    list.append(
        TEig {2, QStringLiteral("Balkon"), edtJaNein, QStringLiteral("Ja"), QStringLiteral("Ja")});
    // The choices are closed by semicolons: "Doppel;Einzel;" gives two entries, not a third empty
    // one.
    list.append(
        TEig {3, QStringLiteral("Bett"), edtAuswahl, QStringLiteral("Doppel;Einzel;"), QString()});
    return list;
}

} // namespace

class TestEigGrid : public QObject
{
    Q_OBJECT

private slots:
    void showsDescriptionsAndValues()
    {
        TEigList list = SampleList();
        QTableView grid;
        grid.resize(300, 120);
        TEigListModel *model = dgEigInit(&grid, list);
        QVERIFY(grid.isEnabled());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Eigenschaft"));
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Wert"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Balkon"));
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("See"));
        QCOMPARE(grid.columnWidth(0), 130);
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    }

    void editorsFollowTheDataType()
    {
        TEigList list = SampleList();
        QTableView grid;
        grid.resize(300, 120);
        dgEigInit(&grid, list);
        grid.show();
        // The editors are looked for only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // Making a value cell current is enough to open its editor; no click or key is needed.
        grid.setCurrentIndex(grid.model()->index(2, 1));
        auto *combo = grid.findChild<QComboBox *>(QStringLiteral("EigPickList"));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), QStringLiteral("Einzel"));
        combo->setCurrentIndex(1);
        // Moving to another row ends the editing, after which the choice must be in the caller's
        // own list.
        grid.setCurrentIndex(grid.model()->index(0, 1));
        QCOMPARE(list.GetEigValue(3), QStringLiteral("Einzel"));

        auto *edit = grid.findChild<QLineEdit *>(QStringLiteral("EigEdit"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("Wald"));
        grid.setCurrentIndex(grid.model()->index(1, 1));
        QCOMPARE(list.GetEigValue(1), QStringLiteral("Wald"));
        // The yes/no row uses the same kind of pick list as the choice row.
        QVERIFY(grid.findChild<QComboBox *>(QStringLiteral("EigPickList")));
    }

    void emptyListDisablesTheGrid()
    {
        TEigList list(ObjEigTableDescr());
        QTableView grid;
        dgEigInit(&grid, list);
        QVERIFY(!grid.isEnabled());
        QCOMPARE(grid.model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestEigGrid)
#include "tst_eiggrid.moc"
