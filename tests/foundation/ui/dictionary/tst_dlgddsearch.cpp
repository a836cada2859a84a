/*
 * Tests the dictionary search window, from its layout to the key value it hands back. Small tables
 * described as text, with a few rows, are loaded through TTestDataModule; a TDDAccess then names
 * the table and its key for the dialog. Most tests hold the dialog themselves and click its
 * buttons, while those of ExecDDSearch, which blocks, act through a TModalDriver set up
 * beforehand. Criteria lead to a statement, the rows fill the grid, and btnUebernehmen turns a row
 * into KeyValue.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "common/widgettest.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/searchanimation.h"
#include "foundation/ui/dictionary/dlgddsearch.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Four search columns, enough for the large window. The key has two fields, though some tests ask
// for ST_NR alone, and min=1 on ST_NR serves the check that a number field still starts empty.
const QString kSearchTables = S(R"(
TABLE SUCHTEST
KEY ST_NR ST_ORT
COL ST_NR     integer     "Nummer"  visible search min=1
COL ST_NAME   string(10)  "Name"    visible search
COL ST_ORT    string(20)  "Ort"     visible search
COL ST_MENGE  integer     "Menge"   visible search
)");

// A single search column, which gives the small window.
const QString kSmall = S(R"(
TABLE KLEIN
KEY KL_NR
COL KL_NR     integer     "Nummer"  visible search
COL KL_NAME   string(10)  "Name"    visible
)");

const QString kFlags = S(R"(
TABLE SCHALTER
KEY SW_NR
COL SW_NR     integer     "Nummer"  visible search
COL SW_AN     boolean     "An"      visible
)");

// The rows are chosen for the searches: "mül" fits the first two in different case, and "köln"
// fits the first and third.
const QStringList kRows = {
    S("insert into SUCHTEST (ST_NR, ST_NAME, ST_ORT, ST_MENGE) values (1, 'MÜLLER', 'Köln', 5)"),
    S("insert into SUCHTEST (ST_NR, ST_NAME, ST_ORT, ST_MENGE) values (2, 'Müllermann', 'Bonn', "
      "7)"),
    S("insert into SUCHTEST (ST_NR, ST_NAME, ST_ORT, ST_MENGE) values (3, 'Meier', 'Köln', 10)"),
};

} // namespace

class TestDlgDDSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // A small window's buttons lie one below the other, none covering another; a yes-or-no
    // column reads "Ja" or "Nein".
    void smallWindowShowsEveryButtonAndYesOrNo()
    {
        TTestDataModule m(kFlags, {S("insert into SCHALTER (SW_NR, SW_AN) values (1, 1)"),
                                   S("insert into SCHALTER (SW_NR, SW_AN) values (2, 0)")});
        TDDAccess access(S("SCHALTER"), {S("SW_NR")});
        TDlgDDSearch dlg(nullptr, S("Schalter"), access, S("SW_NR"), nullptr, true, QString(),
                         QString());
        dlg.show();
        QList<QRect> buttons;
        for (const char *b : {"btnSuche", "btnNeu", "btnUebernehmen", "btnSchliessen"}) {
            auto *button = Child<QPushButton>(&dlg, b);
            QVERIFY2(button->isVisible(), b);
            // Compares each button with those before it, so four buttons give 0 + 1 + 2 + 3 = 6
            // pairs.
            for (const QRect &other : std::as_const(buttons))
                QVERIFY2(!other.intersects(button->geometry()), b);
            buttons << button->geometry();
        }
        QVERIFY(!buttons.last().intersects(dlg.Grid()->geometry()));
        QCOMPARE(dlg.Grid()->model()->rowCount(), 2);
        QStringList shown;
        for (int r = 0; r < 2; ++r)
            shown << dlg.Grid()->model()->index(r, 1).data().toString();
        // No sort order was asked for, so the rows may come in either order; sorting the texts
        // makes the comparison independent of it.
        shown.sort();
        QCOMPARE(shown, (QStringList {S("Ja"), S("Nein")}));
    }

    void searchesAtOnceAndTakesOverTheKeys()
    {
        TTestDataModule m(kSearchTables + kSmall, kRows);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR"), S("ST_ORT")});
        // With true as the sixth argument the search runs by itself, so rows are there without a
        // click on btnSuche.
        TDlgDDSearch dlg(nullptr, S("Tests"), access, S("ST_NR;ST_ORT"), nullptr, true, QString(),
                         QString());
        dlg.show();
        QCOMPARE(dlg.windowTitle(), S("Suche in \"Tests\""));
        QCOMPARE(dlg.RowCount(), 4);
        // The comparison starts out differently by type: "begins with" for the text column, the
        // first entry for the number.
        QCOMPARE(dlg.ComparisonList(1)->currentIndex(), SearchBeginsWith);
        QCOMPARE(dlg.ComparisonList(0)->currentIndex(), 0);
        // A number whose column starts at 1 still starts empty, as no criterion.
        QCOMPARE(qobject_cast<QAbstractSpinBox *>(dlg.Input(0))->text(), QString());
        QCOMPARE(dlg.Grid()->model()->rowCount(), 3);
        QVERIFY(Child<QPushButton>(&dlg, "btnUebernehmen")->isEnabled());
        QCOMPARE(dlg.StatusText(), S("keine Sortierreihenfolge angegeben."));

        qobject_cast<QLineEdit *>(dlg.Input(1))->setText(S("mül"));
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnSuche"), Qt::LeftButton);
        // MÜLLER and Müllermann match and Meier doesn't, so case is ignored for the umlaut too.
        QCOMPARE(dlg.Grid()->model()->rowCount(), 2);

        dlg.SortBy(0, false);
        QCOMPARE(dlg.StatusText(), S("Sortiert nach \"Nummer\", absteigend."));
        // The filter has left numbers 1 and 2; descending order puts 2, the row from Bonn, on top,
        // and that is the row taken over next.
        QCOMPARE(dlg.Grid()->model()->index(0, 0).data().toString(), S("2"));
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnUebernehmen"), Qt::LeftButton);
        // Two key fields were asked for, so the value is a list in the order of "ST_NR;ST_ORT".
        QCOMPARE(dlg.KeyValue.toList().size(), 2);
        QCOMPARE(dlg.KeyValue.toList().at(0).toInt(), 2);
        QCOMPARE(dlg.KeyValue.toList().at(1).toString(), S("Bonn"));
    }

    void rememberedCriteria()
    {
        TTestDataModule m(kSearchTables, kRows);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        TLastSearchInputs lsi;
        AddLastSearchInput(access, lsi, S("ST_ORT"), S("köln"));
        QVariant result;
        {
            // Must exist before ExecDDSearch is called, since that returns only after the modal
            // window has closed. The inner block ends the driver before the checks.
            TModalDriver driver([](QWidget *w) {
                auto *dlg = qobject_cast<TDlgDDSearch *>(w);
                // The preset sits in the first row, which now searches the city.
                dlg->RunSearch();
                dlg->OpenSearchResults();
                QTest::mouseClick(dlg->findChild<QPushButton *>(S("btnUebernehmen")),
                                  Qt::LeftButton);
            });
            result = ExecDDSearch(nullptr, S("Tests"), access, S("ST_NR"), &lsi, false);
        }
        // "köln" leaves rows 1 and 3, and the first is taken over. With one key field the value
        // comes back plain; a list would convert to 0 here.
        QCOMPARE(result.toInt(), 1);
        // The list came in with one entry and goes out with one for each search column, empty ones
        // included.
        QCOMPARE(lsi.size(), 4);
        QCOMPARE(lsi[0].FieldName, S("ST_ORT"));
        QCOMPARE(lsi[0].Eingabe.toString(), S("köln"));
        QCOMPARE(lsi[0].i_Constr, SearchBeginsWith);
        // The rows were ST_NR, ST_NAME, ST_ORT, ST_MENGE. ST_NAME keeps its second place, so the
        // preset didn't push the others down by one; that would have put ST_NR here.
        QCOMPARE(lsi[1].FieldName, S("ST_NAME"));
    }

    void closingReturnsNothing()
    {
        TTestDataModule m(kSearchTables, kRows);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        TModalDriver driver([](QWidget *w) {
            QTest::mouseClick(w->findChild<QPushButton *>(S("btnSchliessen")), Qt::LeftButton);
        });
        // An invalid QVariant is how a caller recognises that nothing was chosen, even though the
        // search itself had found rows.
        QVERIFY(!ExecDDSearch(nullptr, S("Tests"), access, S("ST_NR"), nullptr, true).isValid());
    }

    void animationShowsWhileTheSearchReads()
    {
        TTestDataModule m(kSearchTables + kSmall, kRows);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        TDlgDDSearch dlg(nullptr, S("Tests"), access, S("ST_NR"), nullptr, false, QString(),
                         QString());
        dlg.show();
        QVERIFY(dlg.Animation());
        QVERIFY(!dlg.Animation()->isVisible());
        int statements = 0;
        // Starts true and turns false for good at the first statement that runs without the
        // animation. It would stay true with no statement at all, hence the check of the counter
        // below.
        bool shown = true;
        // Set after show(), so statements from building the window aren't counted.
        BeforeSqlStatement = [&](const QString &) {
            ++statements;
            shown = shown && dlg.Animation()->isVisible();
        };
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnSuche"), Qt::LeftButton);
        // The hook is global and captures locals by reference, so it must be removed before they
        // go out of scope.
        BeforeSqlStatement = nullptr;
        QVERIFY(statements > 0);
        QVERIFY(shown);
        QVERIFY(!dlg.Animation()->isVisible());
        QCOMPARE(dlg.Grid()->model()->rowCount(), 3);

        // A small window has no room for it.
        TDDAccess small(S("KLEIN"), {S("KL_NR")});
        TDlgDDSearch b(nullptr, S("b"), small, S("KL_NR"), nullptr, false, QString(), QString());
        QVERIFY(!b.Animation());
    }

    void fewColumnsMakeASmallerWindow()
    {
        TTestDataModule m(kSearchTables + kSmall, kRows);
        TDDAccess big(S("SUCHTEST"), {S("ST_NR")});
        TDDAccess small(S("KLEIN"), {S("KL_NR")});
        TDlgDDSearch a(nullptr, S("a"), big, S("ST_NR"), nullptr, false, QString(), QString());
        TDlgDDSearch b(nullptr, S("b"), small, S("KL_NR"), nullptr, false, QString(), QString());
        a.show();
        b.show();
        // The small window keeps room for its four buttons one below the other.
        QCOMPARE(a.height() - b.height(), 65);
        // No search has run in this window, so there is no row to take over.
        QVERIFY(!Child<QPushButton>(&a, "btnUebernehmen")->isEnabled());
    }

    void rejectedStatementIsReported()
    {
        TTestDataModule m(kSearchTables, kRows);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        // The last argument is a condition that goes into the statement; this one names no
        // existing column, so the database refuses it.
        TDlgDDSearch dlg(nullptr, S("Tests"), access, S("ST_NR"), nullptr, false, QString(),
                         S("no such column = 1"));
        dlg.show();
        dlg.RunSearch();
        dlg.OpenSearchResults();
        // The failure arrives as one message instead of an exception, and the window stays open
        // for another try.
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().startsWith(
            S("Fehler bei der Auführung des Sql-Statements:\r\n")));
        QVERIFY(dlg.isVisible());
    }
};

QTEST_MAIN(TestDlgDDSearch)
#include "tst_dlgddsearch.moc"
