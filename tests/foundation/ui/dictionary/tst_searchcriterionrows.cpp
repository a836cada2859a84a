/*
 * Checks the criterion rows of a search window against a small table: what each row starts with,
 * what happens when it moves to another column, and what survives saving and restoring. A test
 * builds a data module from the table text, a TDDAccess on that table and a TRowsUnderTest over
 * it, acts on the row's widgets and reads the outcome back through Criteria(). Rows and columns
 * are counted from 0 in table order, so column 2 is ST_ORT and column 3 is ST_MENGE.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/dictionary/searchcriterionrows.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Two integer and two string columns, all marked search, so the tests get four rows and can move a
// row from one kind of input to the other.
const QString kCriterionTables = S(R"(
TABLE SUCHTEST
KEY ST_NR
COL ST_NR     integer     "Nummer"  visible search min=1
COL ST_NAME   string(10)  "Name"    visible search
COL ST_ORT    string(20)  "Ort"     visible search
COL ST_MENGE  integer     "Menge"   visible search
)");

// The rows of one search window: a scroll area and the rows over it.
struct TRowsUnderTest
{
    explicit TRowsUnderTest(TDDAccess &access)
        : rows(access, &scroll)
    {
        const QList<const TDDFieldDesc *> searchable = SearchableFields(access.TableDesc);
        QStringList captions;
        for (const TDDFieldDesc *d : searchable)
            captions << d->Caption;
        // The two lists run parallel: caption i belongs to field i.
        rows.Build(searchable, captions);
    }
    void ChooseColumn(int row, int column)
    {
        rows.ColumnList(row)->setCurrentIndex(column);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // choice is completed by hand.
        emit rows.ColumnList(row)->activated(column);
    }
    // Has to stand before rows, which is given its address: members are constructed in this order
    // and destroyed in reverse.
    QScrollArea scroll;
    TSearchCriterionRows rows;
};

} // namespace

class TestSearchCriterionRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void rowsStartEmptyOnTheirOwnColumn()
    {
        TTestDataModule m(kCriterionTables);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        TRowsUnderTest t(access);
        QCOMPARE(t.rows.Count(), 4);
        const QList<TSearchCriterion> criteria = t.rows.Criteria();
        QCOMPARE(criteria.size(), 4);
        QCOMPARE(criteria[0].FieldName, S("ST_NR"));
        QCOMPARE(criteria[0].Constr, 0);
        QCOMPARE(criteria[0].Value.toDouble(), 0.0); // 0 is no criterion, though the column starts at 1
        QCOMPARE(criteria[1].FieldName, S("ST_NAME"));
        QCOMPARE(criteria[1].Constr, SearchBeginsWith);
        QCOMPARE(criteria[1].Value.toString(), QString());
        // Rows left as they start must not restrict the search.
        QVERIFY(BuildSearchStatements(access.TableDesc, criteria).isEmpty());
    }

    // A row moved to another column gets that column's input and its usual comparison.
    void choosingAnotherColumnReplacesTheInput()
    {
        TTestDataModule m(kCriterionTables);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        TRowsUnderTest t(access);
        t.ChooseColumn(0, 2);
        QVERIFY(qobject_cast<QLineEdit *>(t.rows.Input(0)));
        QCOMPARE(t.rows.ComparisonList(0)->currentIndex(), SearchBeginsWith);
        t.ChooseColumn(1, 3);
        // Row 1 goes the other way, from a string column to a number, and its comparison falls
        // from SearchBeginsWith to index 0.
        QVERIFY(qobject_cast<QDoubleSpinBox *>(t.rows.Input(1)));
        QCOMPARE(t.rows.ComparisonList(1)->currentIndex(), 0);
        QCOMPARE(t.rows.Criteria()[1].FieldName, S("ST_MENGE"));
    }

    // What one search window remembers comes back in the next one as it was left.
    void rememberedRowsComeBack()
    {
        TTestDataModule m(kCriterionTables);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        TLastSearchInputs lsi;
        {
            // The first window is gone before the second is built, so lsi alone can carry the
            // state across.
            TRowsUnderTest first(access);
            first.ChooseColumn(0, 2);
            qobject_cast<QLineEdit *>(first.rows.Input(0))->setText(S("Köln"));
            // Moves the comparison off SearchBeginsWith, the usual one for a string column;
            // otherwise the restored row could not be told from a fresh one.
            first.rows.ComparisonList(0)->setCurrentIndex(0);
            qobject_cast<QDoubleSpinBox *>(first.rows.Input(3))->setValue(7);
            first.rows.ComparisonList(3)->setCurrentIndex(4);
            first.rows.SaveLastSearchInputs(lsi);
        }
        QCOMPARE(lsi.size(), 4);
        QCOMPARE(lsi[0].i_SuchFeld, 2);
        QCOMPARE(lsi[0].FieldName, S("ST_ORT"));
        QCOMPARE(lsi[0].Fieldtype, TFieldType::ftString);
        QCOMPARE(lsi[3].i_Constr, 4);

        TRowsUnderTest second(access);
        second.rows.RestoreLastSearchInputs(lsi);
        const QList<TSearchCriterion> back = second.rows.Criteria();
        QCOMPARE(back[0].FieldName, S("ST_ORT"));
        QCOMPARE(back[0].Constr, 0);
        QCOMPARE(back[0].Value.toString(), S("Köln"));
        QCOMPARE(back[3].Constr, 4);
        QCOMPARE(back[3].Value.toDouble(), 7.0);
        // Only rows 0 and 3 hold a value, so four criteria give two statements.
        QCOMPARE(BuildSearchStatements(access.TableDesc, back).size(), 2);
    }

    // A remembered column that is not offered, or more entries than rows, change nothing else.
    void rememberedRowsThatDoNotFit()
    {
        TTestDataModule m(kCriterionTables);
        TDDAccess access(S("SUCHTEST"), {S("ST_NR")});
        TLastSearchInputs lsi;
        AddLastSearchInput(access, lsi, S("ST_GIBTESNICHT"), S("x"));
        AddLastSearchInput(access, lsi, S("ST_NAME"), S("mül"));
        // Not a usable comparison: the row is expected to keep SearchBeginsWith while still taking
        // the column and the text.
        lsi[1].i_Constr = 99;
        // Makes six entries for four rows; entries 2 and 3 still find a row, the last two do not.
        for (int i = 0; i < 4; ++i)
            AddLastSearchInput(access, lsi, S("ST_ORT"), S("Bonn"));
        TRowsUnderTest t(access);
        t.rows.RestoreLastSearchInputs(lsi);
        const QList<TSearchCriterion> back = t.rows.Criteria();
        QCOMPARE(back.size(), 4);
        // The unknown column costs row 0 its whole entry: the text "x" is dropped too, and the row
        // stays on its own column with 0.
        QCOMPARE(back[0].FieldName, S("ST_NR"));
        QCOMPARE(back[0].Value.toDouble(), 0.0);
        QCOMPARE(back[1].FieldName, S("ST_NAME"));
        QCOMPARE(back[1].Constr, SearchBeginsWith);
        QCOMPARE(back[1].Value.toString(), S("mül"));
        QCOMPARE(back[3].FieldName, S("ST_ORT"));
    }
};

QTEST_MAIN(TestSearchCriterionRows)
#include "tst_searchcriterionrows.moc"
