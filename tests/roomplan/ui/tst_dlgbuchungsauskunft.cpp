/*
 * Checks the room enquiry window against a small house of three rooms, one of them occupied around
 * today. The window is used directly through ToggleRow, SelectTab and Buchen, or through its
 * navigator, and the results are read from the grid, the tabs and the summary label. The booking
 * dialog is replaced by a function hook that records what it is handed, so no second dialog opens.
 */
#include "booking/buchung.h"
#include "common/testdb.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "foundation/ui/controls/qsdbnavigator.h"
#include "foundation/ui/forms/formroutines.h"
#include "roomplan/ui/dlgbuchungsauskunft.h"

#include <QDateEdit>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

GASTRION_DB_TEST

namespace {

QStringList Setup()
{
    // The stay runs from two days ago to three days ahead, so room 102 is taken for tonight on
    // whatever day the test runs. That leaves 101 and 201 free: 2 of 3 in all, 1 of 2 for DZ.
    const QString von = TDateTime::Today().addDays(-2).toSqlText();
    const QString bis = TDateTime::Today().addDays(3).toSqlText();
    return {
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BETTEN) values (101, 1, 'DZ', 2)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BETTEN) values (102, 2, 'DZ', 2)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BETTEN) values (201, 3, 'EZ', 1)",
        QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_OBJTYP) "
                       "values (1, 1, '%1', '%2', 102, 'DZ')")
            .arg(von, bis),
    };
}

} // namespace

class TestDlgBuchungsAuskunft : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // The hook is global and captures locals of the test by reference. Clearing it here also
    // covers a test that fails halfway, since cleanup runs then too.
    void cleanup() { FrontdeskEntry::ExecBuchungDlg = nullptr; }

    // Today for one night: 101 and 201 are free; the EZ tab shows 201 only; two ticks become
    // a booking of two reservations in the booking dialog, and the ticks go afterwards.
    void bookTwoRooms()
    {
        // Declared before the window, so the window is destroyed first, while the database is
        // still there.
        TTestDataModule m(QString(), Setup());
        size_t reservations = 0;
        // Starts with a mode other than the expected bmNew, so the check below fails if the hook
        // is not called.
        TBuchMode mode = bmEdit;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode md, int &, int &resNr,
                                             TBuchung *b) {
            mode = md;
            reservations = b ? b->ReservList.size() : 0;
            // Reports success only for a call with -1 as reservation number, the case of a booking
            // that does not exist yet.
            return resNr == -1;
        };
        TDlgBuchungsAuskunft w;
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("Grid"));
        auto *tabs = w.findChild<QTabBar *>(QStringLiteral("tsKategorie"));
        auto *summary = w.findChild<QLabel *>(QStringLiteral("lblGewaehlt"));
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("   Alle Kategorien  2/3   "));
        QCOMPARE(tabs->tabText(1), QStringLiteral("   DZ  1/2   "));
        QCOMPARE(summary->text(), QStringLiteral("Kein Zimmer / Objekt gewählt"));
        QVERIFY(!summary->isEnabled());
        w.ToggleRow(0);
        // Tab 0 is all categories, 1 is DZ, 2 is EZ. Row 0 now means another room than before, so
        // ticks have to be kept by room and not by row: the count of two below proves it.
        w.SelectTab(2);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("201"));
        w.ToggleRow(0);
        QCOMPARE(summary->text(), QStringLiteral("2 Zimmer / Objekte gewählt"));
        w.Buchen();
        QCOMPARE(int(mode), int(bmNew));
        QCOMPARE(reservations, size_t(2));
        // After a successful booking the summary is disabled again, as at the start with nothing
        // ticked.
        QVERIFY(!summary->isEnabled());
    }

    // The dates show four-digit years, a navigator under the grid moves through the rooms, and
    // the child window opens maximised.
    void datesNavigatorAndSize()
    {
        TTestDataModule m(QString(), Setup());
        QMdiArea area;
        area.resize(900, 700);
        area.show();
        auto *w = new TDlgBuchungsAuskunft;
        QMdiSubWindow *sub = AddMDIChild(&area, w);
        // Waits instead of checking once, as the window state may change only after events have
        // been handled.
        QTRY_VERIFY(sub->isMaximized());
        for (const char *name : {"dtAnreise", "dtAbreise"}) {
            auto *edit = w->findChild<QDateEdit *>(QLatin1String(name));
            QVERIFY(edit->displayFormat().contains(QStringLiteral("yyyy")));
            // Checks the text really shown and not only the format: a date in 2027 has to end in
            // "2027", which "27" alone would fail.
            QVERIFY2(edit->text().endsWith(QString::number(edit->date().year())),
                     qPrintable(edit->text()));
        }
        auto *grid = w->findChild<QTableWidget *>(QStringLiteral("Grid"));
        auto *nav = w->findChild<TQSDBNavigator *>(QStringLiteral("Navigator"));
        QVERIFY(nav);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->currentRow(), 0);
        // The grid stands on its first row, so both ways back are disabled; with two rows, "last"
        // below reaches row 1 and turns this round.
        QVERIFY(!nav->Button(nbFirst)->isEnabled());
        QVERIFY(!nav->Button(nbPrior)->isEnabled());
        QVERIFY(nav->Button(nbNext)->isEnabled());
        QVERIFY(nav->Button(nbLast)->isEnabled());
        // Relies on the order of the enum: everything from nbInsert on is an editing button, which
        // has no place in a list that is only read.
        for (int b = nbInsert; b < NavigateBtnCount; ++b)
            QVERIFY(!nav->Button(TNavigateBtn(b))->isVisible());
        nav->Button(nbLast)->click();
        QCOMPARE(grid->currentRow(), 1);
        QVERIFY(!nav->Button(nbNext)->isEnabled());
        QVERIFY(nav->Button(nbPrior)->isEnabled());
        nav->Button(nbPrior)->click();
        QCOMPARE(grid->currentRow(), 0);
        // Moving ticks nothing.
        QVERIFY(!w->Auskunft().SummaryEnabled());
    }
};

QTEST_MAIN(TestDlgBuchungsAuskunft)
#include "tst_dlgbuchungsauskunft.moc"
