/*
 * Presses real keys in the program's grids and looks at where the keyboard focus ends up. For each
 * window name in the test table, Open builds the window on a seeded database, puts it into
 * m_windows and returns a borrowed pointer to its grid. The test activates that window, sends the
 * keys to the focused widget and asks InGrid for the result. The windows work on the database of
 * m_db, so they have to be closed before it goes.
 */
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "masterdata/stammtest.h"
#include "foundation/ui/controls/gridtab.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/kndsuche.h"
#include "frontdesk/ui/dlgbuchung.h"
#include "frontdesk/ui/dlgkndsuche.h"
#include "masterdata/arrangementaccess.h"
#include "masterdata/ui/arrlstgrid.h"
#include "masterdata/ui/dlgarrangement.h"
#include "roomplan/ui/dlgbuchungsauskunft.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

QStringList GridTabData()
{
    // A copy of the shared setup, extended by service 5, which Open adds to the arrangement.
    QStringList rows = kBookingSetup;
    rows << S("insert into LEISTTYP (LT_BEZ) values ('Getränke')")
         << S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_ANZNR) values (5, 'Frühstück', 1)");
    return rows;
}

bool InGrid(QAbstractItemView *grid)
{
    QWidget *focus = QApplication::focusWidget();
    // While a cell is edited the focus is on the editor, a descendant of the grid, so comparing
    // with the grid alone is not enough. No focus at all counts as outside.
    return focus && (focus == grid || grid->isAncestorOf(focus));
}

} // namespace

// Tab and Shift+Tab leave every grid of the program's windows, a cell being edited is stored
// first, and the arrows move inside the grid.
class TestGridTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // Installed on the application object, hence once for all rows and not per window.
        InstallGridTabRule(qApp);
    }
    void init() { m_db = std::make_unique<TStammTestDb>(GridTabData()); }
    void cleanup()
    {
        // Windows go first, while the database they were opened on still exists.
        m_windows.clear();
        m_db.reset();
    }

    void tabLeavesEveryGrid_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        for (const char *w : {"Arrangement", "Arrangement editiert", "Buchung Reservierungen",
                              "Buchung Gäste", "Kundensuche", "Buchungsauskunft"}) {
            QTest::newRow((QByteArray(w) + " Tab").constData()) << S(w) << int(Qt::Key_Tab);
            // Qt reports Shift+Tab as a key of its own, Key_Backtab. Six windows with two keys
            // each make twelve rows.
            QTest::newRow((QByteArray(w) + " Shift+Tab").constData())
                << S(w) << int(Qt::Key_Backtab);
        }
    }
    void tabLeavesEveryGrid()
    {
        QFETCH(QString, window);
        QFETCH(int, key);
        QAbstractItemView *grid = Open(window);
        QVERIFY(grid);
        QWidget *top = grid->window();
        top->show();
        QApplication::setActiveWindow(top);
        // Key presses follow QApplication::focusWidget(), which is null as long as no window of
        // the program is active.
        QVERIFY(QTest::qWaitForWindowActive(top));
        grid->setFocus();
        // An empty grid would have no cell to make current, and the test would say little.
        QVERIFY(grid->model()->rowCount() > 0);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QLineEdit *editor = nullptr;
        if (window == S("Arrangement editiert")) {
            const QModelIndex cell = grid->model()->index(0, TArrLstRel::colMenge);
            grid->setCurrentIndex(cell);
            grid->edit(cell);
            editor = grid->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            // Typing then replaces the old quantity: with a 1 in the cell the result is 3, not 13.
            editor->selectAll();
            QTest::keyClicks(editor, S("3"));
        }
        QVERIFY(InGrid(grid));
        // An arrow stays in the grid.
        if (!editor) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QVERIFY(InGrid(grid));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY2(!InGrid(grid), qPrintable(QApplication::focusWidget()
                                               ? QApplication::focusWidget()->objectName()
                                               : S("none")));
        if (editor) {
            // The typed 3 has to be in the arrangement's data, not just on the screen, and the
            // edit must be finished.
            QCOMPARE(m_arr->ARR().ArrLstRel.at(0).LstAnzahl, 3);
            QVERIFY(!m_arr->Leistungen().Editing());
        }
    }

private:
    QAbstractItemView *Open(const QString &window)
    {
        if (window.startsWith(S("Arrangement"))) {
            auto dlg = std::make_unique<TdlgArrangement>();
            dlg->show();
            Click(dlg.get(), "btnInsert");
            if (!dlg->AddLeistung(5))
                return nullptr;
            // Pages count from 0, so this is the third. A grid on a hidden page could not take the
            // focus.
            Child<QTabWidget>(dlg.get(), S("pcArrangement"))->setCurrentIndex(2);
            dlg->ARR().ArrLstRel.SetEditText(0, TArrLstRel::colGiltFuer, S("Feste Menge"));
            // Borrowed for the later check of the stored quantity; it stays valid as long as
            // m_windows holds the dialog.
            m_arr = dlg.get();
            return Keep(std::move(dlg), "dgLeistungen");
        }
        // The trailing blank keeps "Buchungsauskunft" out of this branch.
        if (window.startsWith(S("Buchung "))) {
            TBuchung b;
            b.KndNr = 1;
            b.AddRes(rtFest, TDateTime::Today(), TDateTime::Today().addDays(2), S("DZ"),
                     TDateTime(), 0, false, 2, 0, 0, 2, 0, 0, 0, S("STANDARD"), 0);
            // Saved first, because the dialog is given only the booking's number and its mode,
            // both before show().
            if (!b.SaveBuchung())
                return nullptr;
            auto dlg = std::make_unique<TdlgBuchung>(nullptr);
            dlg->BuchMode = bmEdit;
            dlg->BuchNr = b.Nr;
            dlg->show();
            if (window.endsWith(S("Gäste"))) {
                dlg->findChild<QTabWidget *>()->setCurrentIndex(1);
                QAbstractItemView *tree = dlg->GastBaum();
                m_windows.push_back(std::move(dlg));
                return tree;
            }
            QAbstractItemView *list = dlg->ResListe();
            m_windows.push_back(std::move(dlg));
            return list;
        }
        if (window == S("Kundensuche")) {
            // A member, since the dialog is given this object and lives on after Open has
            // returned.
            m_knd = std::make_unique<TKndAccess>(false);
            auto dlg = std::make_unique<TDlgKndSuche>(nullptr, KndTypAlle, S("Kunden"), *m_knd,
                                                      true, nullptr, S("Knd_Nr"));
            dlg->show();
            QAbstractItemView *grid = dlg->Grid();
            m_windows.push_back(std::move(dlg));
            return grid;
        }
        // Reached by "Buchungsauskunft", the remaining name of the table; the test itself shows
        // the window.
        auto w = std::make_unique<TDlgBuchungsAuskunft>();
        return Keep(std::move(w), "Grid");
    }
    template<class T> QAbstractItemView *Keep(std::unique_ptr<T> w, const char *grid)
    {
        // Looked up before the move, which passes on ownership but leaves the widget where it is.
        // An unknown name gives null, which the test's QVERIFY(grid) catches.
        auto *view = w->template findChild<QAbstractItemView *>(QLatin1String(grid));
        m_windows.push_back(std::move(w));
        return view;
    }

    std::unique_ptr<TStammTestDb> m_db;
    std::unique_ptr<TKndAccess> m_knd;
    // Declared after m_db and m_knd, so the windows are destroyed before both.
    std::vector<std::unique_ptr<QWidget>> m_windows;
    TdlgArrangement *m_arr = nullptr;
};

QTEST_MAIN(TestGridTab)
#include "tst_gridtab.moc"
