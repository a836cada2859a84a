/*
 * Checks how a data set moves over, edits and stores the rows of a Qt SQL model, and how navigator
 * buttons and a grid follow it. Each test creates its own database with three rows and then the
 * model and data set on its connection, so changes do not carry over to the next test. Edits go in
 * through the model, the data set changes its state and posts or cancels, and a separate query on
 * the table shows what was really stored.
 */
#include "common/testdb.h"
#include "foundation/dictionary/qsdataset.h"
#include "foundation/ui/controls/qsdbnavigator.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

#include <memory>

GASTRION_DB_TEST

namespace {

const QString kTables = QStringLiteral(R"(
TABLE NAVTEST
KEY NT_NR
COL NT_NR   integer     "Nr."
COL NT_BEZ  string(20)  "Bezeichnung"
)");

const QStringList kRows = {
    QStringLiteral("insert into NAVTEST (NT_NR, NT_BEZ) values (1, 'eins')"),
    QStringLiteral("insert into NAVTEST (NT_NR, NT_BEZ) values (2, 'zwei')"),
    QStringLiteral("insert into NAVTEST (NT_NR, NT_BEZ) values (3, 'drei')"),
};

// Reads the table with its own query, so edits that are still pending in the model do not show up
// here.
QStringList StoredNames(const QSqlDatabase &db)
{
    QSqlQuery q = SqlRun(db, QStringLiteral("select NT_BEZ from NAVTEST order by NT_NR"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// A table model over NAVTEST ordered by number, with its data set opened.
struct TNavFixture
{
    // The member order matters: data takes the address of model, so model must be constructed
    // first and destroyed last. The sort is set before Open so that row positions match the
    // numbers: row 0 is number 1.
    explicit TNavFixture(const QSqlDatabase &db) : model(nullptr, db), data(&model)
    {
        model.setTable(QuoteIdent(db, QStringLiteral("NAVTEST")));
        model.setSort(0, Qt::AscendingOrder);
        data.Open();
    }
    // Writes to the model directly, without calling Edit, which lets the tests check that the data
    // set notices the change itself.
    void SetName(const QString &name) { model.setData(model.index(data.CurrentRow(), 1), name); }
    QSqlTableModel model;
    TQSModelDataSet data;
};

} // namespace

class TestQSDataSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void moving_reportsBeginningAndEnd()
    {
        TTestDataModule m(kTables, kRows);
        TNavFixture f(m.Conn());
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(f.data.CurrentRow(), 0);
        QVERIFY(f.data.Bof());
        QVERIFY(!f.data.Eof());
        f.data.Next();
        QVERIFY(!f.data.Bof());
        f.data.Last();
        QCOMPARE(f.data.CurrentRow(), 2);
        QVERIFY(f.data.Eof());
        // Moving past the end is harmless: with three rows the position stays at 2.
        f.data.Next();
        QCOMPARE(f.data.CurrentRow(), 2);
        f.data.Prior();
        f.data.First();
        QCOMPARE(f.data.CurrentRow(), 0);
        f.data.Close();
        QVERIFY(!f.data.Active());
        QVERIFY(!f.data.CanModify());
    }

    void insertAndPost_storesRow()
    {
        TTestDataModule m(kTables, kRows);
        TNavFixture f(m.Conn());
        f.data.Insert();
        QCOMPARE(f.data.State(), TQSDataSet::dsInsert);
        // Insert has already made the new row current, so CurrentRow points at it and both columns
        // can be filled before Post.
        f.model.setData(f.model.index(f.data.CurrentRow(), 0), 4);
        f.SetName(QStringLiteral("vier"));
        QVERIFY(f.data.Post());
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(StoredNames(m.Conn()), (QStringList {"eins", "zwei", "drei", "vier"}));
    }

    void changeThroughModel_beginsEditing_cancelRevertsIt()
    {
        TTestDataModule m(kTables, kRows);
        TNavFixture f(m.Conn());
        f.data.Next();
        f.SetName(QStringLiteral("ZWEI"));
        // No call to Edit came before: the change in the model alone takes the data set out of
        // browsing.
        QCOMPARE(f.data.State(), TQSDataSet::dsEdit);
        f.data.Cancel();
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(f.model.data(f.model.index(1, 1)).toString(), QStringLiteral("zwei"));

        // Moving on stores the row being edited.
        f.data.Edit();
        f.SetName(QStringLiteral("ZWEI"));
        f.data.Next();
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(StoredNames(m.Conn()), (QStringList {"eins", "ZWEI", "drei"}));
    }

    void failedPost_showsMessageAndKeepsEditing()
    {
        TTestDataModule m(kTables, kRows);
        TNavFixture f(m.Conn());
        f.data.Insert();
        // NT_NR is the key, so the database refuses a second row with number 2 and Post returns
        // false.
        f.model.setData(f.model.index(f.data.CurrentRow(), 0), 2); // a number in use
        f.SetName(QStringLiteral("doppelt"));
        QVERIFY(!f.data.Post());
        // The rejected row stays open with its input, so the user can correct it or cancel. Cancel
        // then removes it from the model, which is back to three rows.
        QCOMPARE(f.data.State(), TQSDataSet::dsInsert);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().startsWith(
            QStringLiteral("Fehler beim Speichern des Datensatzes: ")));
        f.data.Cancel();
        QCOMPARE(f.model.rowCount(), 3);
        QCOMPARE(StoredNames(m.Conn()), (QStringList {"eins", "zwei", "drei"}));
    }

    void queryModel_isReadOnly()
    {
        TTestDataModule m(kTables, kRows);
        // A plain query model cannot be written to, so Insert and Delete must leave both state and
        // rows alone, and a delete button is disabled from the start.
        QSqlQueryModel model;
        model.setQuery(QStringLiteral("select NT_NR, NT_BEZ from NAVTEST order by NT_NR"),
                       m.Conn());
        TQSModelDataSet data(&model);
        data.Open();
        QVERIFY(!data.CanModify());
        data.Insert();
        data.Delete();
        QCOMPARE(data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(model.rowCount(), 3);
        TQSDBBitBtn del(nbDelete);
        del.SetDataSet(&data);
        QVERIFY(!del.isEnabled());

        int refreshed = 0;
        // Refresh calls the handler exactly once, even though the data cannot be modified.
        data.SetRefreshHandler([&] { ++refreshed; });
        data.Refresh();
        QCOMPARE(refreshed, 1);
    }

    void deleteButton_removesStoredRowAfterQuestion()
    {
        TTestDataModule m(kTables, kRows);
        TNavFixture f(m.Conn());
        TQSDBBitBtn del(nbDelete), post(nbPost);
        del.SetDataSet(&f.data);
        post.SetDataSet(&f.data);
        f.data.Next();
        QVERIFY(del.isEnabled());
        QVERIFY(!post.isEnabled());
        // The answer has to be queued before the click, because the question is asked while the
        // click is being handled.
        m.Env.Msgs().QueueAnswer(mrOk);
        QTest::mouseClick(&del, Qt::LeftButton);
        QCOMPARE(StoredNames(m.Conn()), (QStringList {"eins", "drei"}));
        // After "zwei" is gone the position stays at 1, which is now "drei".
        QCOMPARE(f.data.CurrentRow(), 1);
        f.data.Last();
        m.Env.Msgs().QueueAnswer(mrOk);
        // Deletes "drei", the last row, so the position has to fall back to "eins" for the next
        // click to find a row.
        QTest::mouseClick(&del, Qt::LeftButton);
        m.Env.Msgs().QueueAnswer(mrOk);
        QTest::mouseClick(&del, Qt::LeftButton);
        QVERIFY(f.data.IsEmpty());
        QVERIFY(!del.isEnabled()); // nothing left to delete
    }

    void grid_andDataSetMoveTogether()
    {
        TTestDataModule m(kTables, kRows);
        TNavFixture f(m.Conn());
        QTableView grid;
        grid.setModel(&f.model);
        // The link works both ways: Last moves the grid's current row, and choosing a cell in the
        // grid moves the data set.
        LinkGridToDataSet(&grid, &f.data);
        f.data.Last();
        QCOMPARE(grid.currentIndex().row(), 2);
        grid.setCurrentIndex(f.model.index(1, 1));
        QCOMPARE(f.data.CurrentRow(), 1);
    }
};

// The buttons and the table view are widgets, so a guiless main would not be enough here.
QTEST_MAIN(TestQSDataSet)
#include "tst_qsdataset.moc"
