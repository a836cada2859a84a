/*
 * Runs the customer search window, and in one test the booking search window, against a test
 * database and compares grid, captions and remembered criteria with what the fixture put in.
 * init() stores six customers before a window is built, and cleanup() takes the database and the
 * global settings down again, so the tests don't depend on their order. Grid contents are read
 * from the model by column caption. TAnimationWatch sits in the global statement hook, the one
 * place from which a test can look at the window while its SQL is running.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/ui/controls/searchanimation.h"
#include "frontdesk/frontdeskdata.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/kndsuche.h"
#include "frontdesk/ui/dlgfindgastbuch.h"
#include "frontdesk/ui/dlgkndsuche.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Reads the model rather than the view, so rows scrolled out of sight count too.
QStringList Column(QTableView *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        texts << grid->model()->index(r, column).data().toString();
    return texts;
}

// Needs the exact caption, and -1 means there is none. Captions change with the address format
// ("Name1" for all customers, "Name" for persons), so an index must be looked up again after a
// switch.
int ColumnOf(QTableView *grid, const QString &title)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

// Whether the animation showed while the search's statements ran; restores the hook.
struct TAnimationWatch
{
    // The hook captures this and the animation, so both must stay in place while the watch lives.
    // shownWhileReading starts true and drops to false for good at the first statement that finds
    // the animation hidden. With no statement at all it would stay true, which is why a plain
    // search also checks statements > 0.
    explicit TAnimationWatch(TSearchAnimation *animation, bool fail = false)
    {
        BeforeSqlStatement = [this, animation, fail](const QString &) {
            ++statements;
            shownWhileReading = shownWhileReading && animation->isVisible();
            if (fail)
                throw EDatabaseError(S("Verbindung unterbrochen"));
        };
    }
    // Leaves the hook empty instead of putting an earlier one back, so two watches must not
    // overlap. The tests give each its own block for that reason.
    ~TAnimationWatch() { BeforeSqlStatement = nullptr; }
    int statements = 0;
    bool shownWhileReading = true;
};

} // namespace

class TestDlgKndSuche : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        m_db = std::make_unique<TTestDataModule>();
        DMCommon = &m_common;
        Kunde(40, S("Müller"), S("Hans"));
        // Same name as 40 but in capitals, so a search for "mü" has to ignore case for the umlaut
        // as well to find both. The last argument links 41 and 42 to firm 50, and the one before
        // it is the address type: 0 person, 1 firm.
        Kunde(41, S("MÜLLER"), S("Eva"), 0, 50);
        Kunde(42, S("Meier"), S("Anna"), 0, 50);
        Kunde(45, S("Weiß"));
        Kunde(50, S("Hotelbedarf GmbH"), QString(), 1);
        Kunde(51, S("Reisebüro Sonne"), QString(), 2);
    }
    void cleanup()
    {
        // The variants are global: without this, the column order switched on in one test would
        // carry over into the next.
        FrontdeskVarianten = {};
        DMCommon = nullptr;
        m_db.reset();
    }

    // The criteria taken over come back with the next search from the same window.
    void rememberedCriteriaComeBack()
    {
        TKndAccess knd(false);
        TLastSearchInputs lsi;
        AddLastSearchInput(knd, lsi, S("KND_NAME1"), S("mü"));
        TDlgKndSuche dlg(nullptr, KndTypAlle, S("Kunden"), knd, false, &lsi, S("Knd_Nr"));
        dlg.show();
        QCOMPARE(dlg.windowTitle(), S("Suche in \"Kunden\""));
        QCOMPARE(qobject_cast<QLineEdit *>(dlg.Input(0))->text(), S("mü"));
        QCOMPARE(dlg.ComparisonList(0)->currentIndex(), SearchBeginsWith);
        // With false as the fifth constructor argument the window waits for the search button. The
        // tests that pass true find hits in the grid right after show().
        QVERIFY(!dlg.Grid()->isVisible());
        QTest::mouseClick(dlg.findChild<QPushButton *>(S("btnSuche")), Qt::LeftButton);
        QVERIFY(dlg.Grid()->isVisible());
        const int nr = ColumnOf(dlg.Grid(), S("Kunden-Nr."));
        QVERIFY(nr >= 0);
        QStringList names = Column(dlg.Grid(), ColumnOf(dlg.Grid(), S("Name1")));
        // The two hits differ only in case, so their order in the grid is left open. Sorted by
        // character code, "MÜLLER" comes before "Müller".
        names.sort();
        QCOMPARE(names, (QStringList {S("MÜLLER"), S("Müller")}));
        QCOMPARE(dlg.StatusText(), S("Sortiert nach \"Name1\", aufsteigend."));
        // The number is read from the second row before taking over, because either 40 or 41 may
        // stand there. KeyValue must follow the current row, not the first hit.
        dlg.Grid()->setCurrentIndex(dlg.Grid()->model()->index(1, 0));
        const int second = dlg.Grid()->model()->index(1, nr).data().toInt();
        dlg.TakeOver();
        QCOMPARE(dlg.KeyValue.toInt(), second);
        QVERIFY(second == 40 || second == 41);
        // Taking over writes the criteria back to the caller's list, one entry for each criteria
        // row.
        QCOMPARE(lsi.size(), dlg.RowCount());
        QCOMPARE(lsi[0].FieldName.toUpper(), S("KND_NAME1"));
        QCOMPARE(lsi[0].Eingabe.toString(), S("mü"));
    }

    // Another address format searches with what was typed, which stays; the captions follow
    // the format.
    void theFormatKeepsWhatWasTyped()
    {
        TKndAccess knd(false);
        TDlgKndSuche dlg(nullptr, KndTypAlle, S("Kunden"), knd, false, nullptr, S("Knd_Nr"));
        dlg.show();
        int row = 0;
        // The row is found by its preset column, not by a fixed position, and the same index is
        // used after the format switch to show that the row kept its place.
        while (row < dlg.RowCount() && dlg.ColumnList(row)->currentText() != S("Name1"))
            ++row;
        auto *name = qobject_cast<QLineEdit *>(dlg.Input(row));
        QVERIFY(name);
        name->setText(S("mü"));
        // Button positions and type numbers are not the same: the button at position 1 stands for
        // KndTyp 0.
        auto *person = dlg.findChild<QWidget *>(S("rgKndTyp"))->findChildren<QRadioButton *>().at(1);
        QCOMPARE(person->text(), S("Person"));
        QTest::mouseClick(person, Qt::LeftButton);
        QCOMPARE(dlg.KndTyp, 0);
        QCOMPARE(qobject_cast<QLineEdit *>(dlg.Input(row))->text(), S("mü"));
        QCOMPARE(dlg.ColumnList(row)->currentText(), S("Name"));
        // No search button was clicked: choosing the format has already run the search again.
        QStringList names = Column(dlg.Grid(), ColumnOf(dlg.Grid(), S("Name")));
        names.sort();
        QCOMPARE(names, (QStringList {S("MÜLLER"), S("Müller")}));
        // "Neue Suche" empties the rows.
        QTest::mouseClick(dlg.findChild<QPushButton *>(S("btnNeu")), Qt::LeftButton);
        QCOMPARE(qobject_cast<QLineEdit *>(dlg.Input(row))->text(), QString());
    }

    void animationShowsWhileTheSearchReads()
    {
        TKndAccess knd(false);
        TDlgKndSuche dlg(nullptr, KndTypAlle, S("Kunden"), knd, false, nullptr, S("Knd_Nr"));
        dlg.show();
        QVERIFY(!dlg.Animation()->isVisible());
        {
            TAnimationWatch watch(dlg.Animation());
            // No criteria are set, so the search returns every customer: the six from init() and
            // one more make seven.
            dlg.RunSearch();
            QVERIFY(watch.statements > 0);
            QVERIFY(watch.shownWhileReading);
        }
        QVERIFY(!dlg.Animation()->isVisible());
        QCOMPARE(dlg.Grid()->model()->rowCount(), 7); // with the walk-in customer
        {
            TAnimationWatch watch(dlg.Animation(), true);
            // The hook throws at the first statement, as a lost connection would. RunSearch() has
            // to handle that itself: no exception may reach the test, the animation must be hidden
            // again and the error must show up as a message.
            dlg.RunSearch();
            QVERIFY(watch.shownWhileReading);
        }
        QVERIFY(!dlg.Animation()->isVisible());
        QVERIFY(m_db->Env.Msgs().Texts().last().startsWith(
            S("Fehler bei der Auführung des Sql-Statements:\r\n")));
    }

    void bookingSearchShowsTheAnimationToo()
    {
        FrontdeskData();
        TDlgFindGastBuchung dlg(nullptr, stModeGast, false, false,
                                TDateTime::fromDate(QDate(2026, 3, 2)));
        dlg.show();
        QVERIFY(!dlg.Animation()->isVisible());
        {
            TAnimationWatch watch(dlg.Animation());
            QTest::mouseClick(dlg.findChild<QPushButton *>(S("btnSuchen")), Qt::LeftButton);
            QVERIFY(watch.statements > 0);
            QVERIFY(watch.shownWhileReading);
        }
        QVERIFY(!dlg.Animation()->isVisible());
    }

    // A firm's staff: the persons whose firm link names the chosen firm.
    void staffOfAFirm()
    {
        TKndAccess knd(false);
        TLastSearchInputs lsi;
        TDlgKndSuche dlg(nullptr, 1, S("Firmen"), knd, true, &lsi, S("Knd_Nr"));
        dlg.show();
        // Of the customers from init() only 50 has type 1; 51 has type 2 and stays out.
        QCOMPARE(dlg.Grid()->model()->rowCount(), 1);
        auto *staff = dlg.findChild<QPushButton *>(S("btnMitarbeiter"));
        QVERIFY(staff->isEnabled());
        // Takes the firm in the current row, here 50, turns the window to persons and makes the
        // firm link the first criterion.
        QTest::mouseClick(staff, Qt::LeftButton);
        QCOMPARE(dlg.KndTyp, 0);
        QCOMPARE(dlg.Criteria().first().FieldName.toUpper(), S("KND_FIRMA"));
        // Not sorted by the test, so the order counts here: Meier (42) comes before MÜLLER (41).
        QCOMPARE(Column(dlg.Grid(), ColumnOf(dlg.Grid(), S("Name"))),
                 (QStringList {S("Meier"), S("MÜLLER")}));
        // A person's fourth name column shows the firm.
        QCOMPARE(Column(dlg.Grid(), ColumnOf(dlg.Grid(), S("Firma"))),
                 (QStringList {S("Hotelbedarf GmbH"), S("Hotelbedarf GmbH")}));
        // The list started empty and TakeOver() was not called, so this entry comes from the
        // change to the staff.
        QCOMPARE(lsi.size(), 1);
    }

    void addressColumnsFirstInTheirVariant()
    {
        TKndAccess knd(false);
        FrontdeskVarianten.KndSucheSpaltenfolge = true;
        TDlgKndSuche dlg(nullptr, KndTypAlle, S("Kunden"), knd, true, nullptr, S("Knd_Nr"));
        dlg.show();
        QStringList titles;
        for (int c = 0; c < 6; ++c)
            titles << dlg.Grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList {S("Name1"), S("Straße"), S("PLZ"), S("Ort"), S("Land"),
                                       S("Telefon")}));
        // The current cell is in the town column, yet the key must come from its row. Row 0 is
        // customer 50, as "Hotelbedarf GmbH" sorts before the other names.
        dlg.Grid()->setCurrentIndex(dlg.Grid()->model()->index(0, 3));
        dlg.TakeOver();
        QCOMPARE(dlg.KeyValue.toInt(), 50);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    // Lives as long as the test object, while DMCommon points to it only between init() and
    // cleanup().
    TDMCommon m_common;
};

QTEST_MAIN(TestDlgKndSuche)
#include "tst_dlgkndsuche.moc"
