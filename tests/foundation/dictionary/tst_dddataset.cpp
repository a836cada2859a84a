/*
 * Drives TDDDataSet through its states of browsing, inserting and editing and compares the outcome
 * with what the database really holds. The tests first build a TTestDataModule with the tables,
 * then open a data set on it, change the current record's FieldValues and call Post, Cancel,
 * Delete or a move. Results are read back with separate SQL or through a newly opened data set, so
 * a value that merely sits in memory does not pass. Messages are collected in m.Env.Msgs(), where
 * their number matters as much as their text. Two tests work through widgets, a delete button and
 * a grid, linked to the data set.
 */
#include "common/testdb.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/ui/controls/qsdbnavigator.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Several tests lean on details of this schema. NT_BEZ is the sole visible column, it is mandatory
// and limited to 20 characters, and its UNIQUE line provokes a failing insert. The ini=5 of
// NT_MENGE shows up in inserted rows.
const QString kDatasetTables = QStringLiteral(R"(
TABLE NAVTEST
KEY NT_NR
COL NT_NR     integer     "Nr."          readonly autoinc
COL NT_BEZ    string(20)  "Bezeichnung"  visible mandatory
COL NT_MENGE  integer     "Menge"        ini=5
UNIQUE NT_BEZ
TABLE DTTEST
KEY DT_NR
COL DT_NR       integer   "Nr."          autoinc
COL DT_DATUM    date      "Datum"
COL DT_ZEIT     time      "Uhrzeit"
COL DT_MOMENT   datetime  "Zeitpunkt"
)");

// The rows occupy numbers 1 to 3, so the number drawn for the next inserted row is expected to be
// 4.
const QStringList kRows = {
    QStringLiteral("insert into NAVTEST (NT_NR, NT_BEZ, NT_MENGE) values (1, 'eins', 1)"),
    QStringLiteral("insert into NAVTEST (NT_NR, NT_BEZ, NT_MENGE) values (2, 'zwei', 2)"),
    QStringLiteral("insert into NAVTEST (NT_NR, NT_BEZ, NT_MENGE) values (3, 'drei', 3)"),
};

// One line per stored row: "number|name|amount".
QStringList Stored(const QSqlDatabase &db)
{
    // Queries the connection directly and not through the data set, so it shows what was written
    // and not what is buffered.
    QSqlQuery q
        = SqlRun(db, QStringLiteral("select NT_NR, NT_BEZ, NT_MENGE from NAVTEST order by NT_NR"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3")
                    .arg(q.value(0).toInt())
                    .arg(q.value(1).toString())
                    .arg(q.value(2).toInt());
    return rows;
}

const QStringList kThree = {"1|eins|1", "2|zwei|2", "3|drei|3"};

// Opens NAVTEST sorted by its key, so at the start row index 0 holds number 1, index 1 number 2
// and index 2 number 3. It needs the tables and the connection, so it is declared after the
// TTestDataModule and is destroyed before it.
struct TFixture
{
    TFixture() : data(QStringLiteral("NAVTEST"), {QStringLiteral("NT_NR")})
    {
        data.SetSQL(QStringLiteral("select * from NAVTEST order by NT_NR"));
        data.Open();
    }
    // Changes the buffered record alone; nothing reaches the table before a Post. The tests call
    // it after Insert or Edit.
    void SetName(const QString &name)
    {
        data.Record().FieldValues.SetValue(QStringLiteral("NT_BEZ"), name);
    }
    TDDDataSet data;
};

// Parts left out are zero, so Moment(2026, 1, 1) is midnight of that day.
TDateTime Moment(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return TDateTime::fromDate(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

class TestDDDataSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void moving_reportsBeginningAndEnd()
    {
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(f.data.CurrentRow(), 0);
        QVERIFY(f.data.Bof());
        QVERIFY(!f.data.Eof());
        f.data.Next();
        QVERIFY(!f.data.Bof());
        QCOMPARE(f.data.Record().FieldValues.GetValue(QStringLiteral("NT_BEZ")).toString(),
                 QStringLiteral("zwei"));
        f.data.Last();
        QCOMPARE(f.data.CurrentRow(), 2);
        QVERIFY(f.data.Eof());
        // Next on the last row stays there: the index remains 2 and does not run past the end.
        f.data.Next();
        QCOMPARE(f.data.CurrentRow(), 2);
        f.data.First();
        QCOMPARE(f.data.CurrentRow(), 0);
        QCOMPARE(f.data.Model()->rowCount(), 3);
        // NT_NR is the first column of the table but is not visible, so column 0 of the model is
        // NT_BEZ, shown under its caption.
        QCOMPARE(f.data.Model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Bezeichnung"));
        f.data.Close();
        QVERIFY(!f.data.Active());
        QVERIFY(!f.data.CanModify());
    }

    void insertAndPost_drawsNumberAndKeepsInitialValues()
    {
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
        // The spy is attached before the insert so that it catches the signal of this Post, which
        // must come exactly once.
        QSignalSpy posted(&f.data, &TDDDataSet::AfterPost);
        f.data.Insert();
        QCOMPARE(f.data.State(), TQSDataSet::dsInsert);
        // The initial value is in the record right after Insert, before anything is posted.
        QCOMPARE(f.data.Record().FieldValues.GetValue(QStringLiteral("NT_MENGE")).toInt(), 5);
        f.SetName(QStringLiteral("vier"));
        QVERIFY(f.data.Post());
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(posted.size(), 1);
        // Number 4 was drawn by the data set, since the test itself sets nothing but the name.
        QCOMPARE(Stored(m.Conn()), kThree + QStringList {"4|vier|5"});
        QCOMPARE(f.data.CurrentRow(), 3); // stands on the stored row
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void post_refusesDictionaryRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("mandatory")
            << QString()
            << "Das Feld \"Bezeichnung\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben.";
        // One character more than the string(20) of the schema.
        QTest::newRow("too long") << QStringLiteral("x").repeated(21)
                                  << "Das Feld \"Bezeichnung\" darf höchstens 20 Zeichen lang "
                                     "sein. Bitte kürzen Sie die Angabe.";
    }
    void post_refusesDictionaryRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
        // Besides the message, FieldRefused names the offending column as its first argument, so a
        // listener can tell which field to go to.
        QSignalSpy refused(&f.data, &TDDDataSet::FieldRefused);
        f.data.Insert();
        f.SetName(name);
        QVERIFY(!f.data.Post());
        // A refused Post leaves the state and the typed values alone, so the user can correct them
        // and post again.
        QCOMPARE(f.data.State(), TQSDataSet::dsInsert);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), QStringLiteral("NT_BEZ"));
        QCOMPARE(Stored(m.Conn()), kThree);

        // The same for a change of a stored row.
        f.data.Cancel();
        // The Cancel just before is needed because the refused insert is still open. Edit then
        // works on a stored row, and the same rule must hold with state dsEdit.
        f.data.Edit();
        f.SetName(name);
        QVERIFY(!f.data.Post());
        QCOMPARE(f.data.State(), TQSDataSet::dsEdit);
        QCOMPARE(Stored(m.Conn()), kThree);
    }

    // The dictionary has no objection to "zwei", so the refusal comes from the unique index in the
    // database. It must end like a dictionary refusal: Post returns false, one message appears and
    // the row stays open.
    void failedWrite_showsMessageOnceAndKeepsEditing()
    {
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
        f.data.Insert();
        f.SetName(QStringLiteral("zwei")); // the name is unique
        QVERIFY(!f.data.Post());
        QCOMPARE(f.data.State(), TQSDataSet::dsInsert);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().startsWith(
            QStringLiteral("Fehler beim Einfügen des Datensatzes: ")));
        // Moving on is refused as well, with one message, and the row stays in editing.
        QVERIFY(!f.data.SetCurrentRow(2));
        // Moving posts the open row once more, which fails again and adds exactly one message to
        // the first.
        QCOMPARE(m.Env.Msgs().Texts().size(), 2);
        QCOMPARE(f.data.State(), TQSDataSet::dsInsert);
        f.data.Cancel();
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(Stored(m.Conn()), kThree);
    }

    void hookRefusal_stopsPost()
    {
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
        bool allow = false;
        // The hook captures allow by reference, so setting it to true further down changes the
        // answer of the hook already registered.
        f.data.AddBeforePost([&] { return allow; });
        f.data.Edit();
        f.SetName(QStringLiteral("EINS"));
        QVERIFY(!f.data.Post());
        QCOMPARE(f.data.State(), TQSDataSet::dsEdit);
        allow = true;
        // The name "EINS" survived the refused Post, so this move stores it without another
        // SetName and then goes on to index 1.
        f.data.Next(); // moving on stores the row being edited
        QCOMPARE(f.data.State(), TQSDataSet::dsBrowse);
        QCOMPARE(Stored(m.Conn()), (QStringList {"1|EINS|1", "2|zwei|2", "3|drei|3"}));
        QCOMPARE(f.data.CurrentRow(), 1);
    }

    void rowDeletedElsewhere_saysSoAndChangesNothing()
    {
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
        f.data.Next();
        // The delete goes past the data set, whose loaded rows still contain number 2. Edit
        // therefore starts normally and the loss is noticed at Post.
        m.Db->Exec({QStringLiteral("delete from NAVTEST where NT_NR = 2")});
        f.data.Edit();
        f.SetName(QStringLiteral("ZWEI"));
        QVERIFY(!f.data.Post());
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().contains(
            QStringLiteral("an einem anderen Arbeitsplatz gelöscht")));
        f.data.Cancel();

        // Clearing first lets the count below refer to the message of Delete alone.
        m.Env.Msgs().Clear();
        f.data.Delete();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().contains(
            QStringLiteral("an einem anderen Arbeitsplatz gelöscht")));
        QCOMPARE(Stored(m.Conn()), (QStringList {"1|eins|1", "3|drei|3"}));
        // Three rows were loaded at the start, so a count of 2 shows that the failed delete made
        // the data set reload.
        QCOMPARE(f.data.Model()->rowCount(), 2); // read anew
    }

    void deleteButton_removesStoredRowAfterQuestion()
    {
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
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
        QCOMPARE(Stored(m.Conn()), (QStringList {"1|eins|1", "3|drei|3"}));
        // With row 1 gone, index 1 now means number 3. The position stays and the next row moves
        // up into it.
        QCOMPARE(f.data.CurrentRow(), 1);
        m.Env.Msgs().QueueAnswer(mrOk);
        QTest::mouseClick(&del, Qt::LeftButton);
        m.Env.Msgs().QueueAnswer(mrOk);
        QTest::mouseClick(&del, Qt::LeftButton);
        QVERIFY(f.data.IsEmpty());
        QVERIFY(!del.isEnabled()); // nothing left to delete
    }

    void grid_refusedMoveKeepsRowAndAsksOnce()
    {
        TTestDataModule m(kDatasetTables, kRows);
        TFixture f;
        QTableView grid;
        // setModel gives the view a new selection model, so the link to the data set is made
        // afterwards.
        grid.setModel(f.data.Model());
        LinkGridToDataSet(&grid, &f.data);
        f.data.Last();
        // The link works both ways: Last moves the grid here, and the grid moves the data set in
        // the next step.
        QCOMPARE(grid.currentIndex().row(), 2);
        grid.setCurrentIndex(f.data.Model()->index(1, 0));
        QCOMPARE(f.data.CurrentRow(), 1);

        f.data.Insert();
        // An empty name breaks the mandatory rule, so the move to row 0 cannot post the new row.
        f.SetName(QString()); // refused
        grid.setCurrentIndex(f.data.Model()->index(0, 0));
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QCOMPARE(f.data.State(), TQSDataSet::dsInsert);
        QCOMPARE(grid.currentIndex().row(), 1); // put back, without asking again
        // Work that the link had postponed would run here; the second count shows that it brings
        // no further message.
        QCoreApplication::processEvents();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
    }

    void dates_roundTripExactly_data()
    {
        QTest::addColumn<TDateTime>("datum");
        QTest::addColumn<TDateTime>("zeit");
        QTest::addColumn<TDateTime>("moment");
        const TDateTime none;
        QTest::newRow("new year midnight") << Moment(2026, 1, 1) << none << Moment(2026, 1, 1);
        // On 29 March 2026 clocks in Central Europe jump from 2:00 to 3:00, so 2:30 does not exist
        // as local time. A conversion through local time would shift it. Pure times carry the date
        // 1899-12-30.
        QTest::newRow("spring gap")
            << Moment(2026, 3, 29) << TDateTime::fromDate(QDate(1899, 12, 30), QTime(2, 30))
            << Moment(2026, 3, 29, 2, 30);
        // On 25 October 2026 the hour from 2:00 to 3:00 occurs twice there, which makes 2:30:15
        // ambiguous as local time. The 123 milliseconds check that fractions survive as well.
        QTest::newRow("autumn twice")
            << Moment(2026, 10, 25) << TDateTime::fromDate(QDate(1899, 12, 30), QTime(2, 30, 15))
            << Moment(2026, 10, 25, 2, 30, 15, 123);
        QTest::newRow("no date") << none << none << none;
    }
    void dates_roundTripExactly()
    {
        QFETCH(TDateTime, datum);
        QFETCH(TDateTime, zeit);
        QFETCH(TDateTime, moment);
        TTestDataModule m(kDatasetTables);
        TDDDataSet data(QStringLiteral("DTTEST"), {QStringLiteral("DT_NR")});
        data.Open();
        data.Insert();
        // The reference is taken after Insert, so it points into the new record.
        TDDFieldValues &v = data.Record().FieldValues;
        v.SetValue(QStringLiteral("DT_DATUM"), QVariant::fromValue(datum));
        v.SetValue(QStringLiteral("DT_ZEIT"), QVariant::fromValue(zeit));
        v.SetValue(QStringLiteral("DT_MOMENT"), QVariant::fromValue(moment));
        QVERIFY(data.Post());

        // A second data set has to load the row from the database, which rules out values left in
        // the first one.
        TDDDataSet again(QStringLiteral("DTTEST"), {QStringLiteral("DT_NR")});
        again.Open();
        QCOMPARE(again.Rows().size(), 1);
        QCOMPARE(again.Value(0, QStringLiteral("DT_DATUM")).value<TDateTime>(), datum);
        QCOMPARE(again.Value(0, QStringLiteral("DT_ZEIT")).value<TDateTime>(), zeit);
        QCOMPARE(again.Value(0, QStringLiteral("DT_MOMENT")).value<TDateTime>(), moment);
        // A grid shows the wall-clock moment, also one that the clock change skips locally.
        QCOMPARE(DDDisplayText(TFieldType::ftDateTime, QVariant::fromValue(moment)).isEmpty(),
                 moment.isZero());
        // Stored in the one form the record layer writes, whatever the zone.
        QSqlQuery q = SqlRun(m.Conn(),
                             TestOnPostgres()
                                 ? QStringLiteral("select to_char(DT_MOMENT at time zone 'UTC', "
                                                  "'YYYY-MM-DD HH24:MI:SS.MS') from DTTEST")
                                 : QStringLiteral("select DT_MOMENT from DTTEST"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), (moment.isZero() ? TDateTime() : moment).toSqlText());

        // Updating through the data set keeps them as well.
        again.Edit();
        // Nothing was changed between Edit and Post, so whatever differs in the third data set
        // would come from writing the row back.
        QVERIFY(again.Post());
        TDDDataSet third(QStringLiteral("DTTEST"), {QStringLiteral("DT_NR")});
        third.Open();
        QCOMPARE(third.Value(0, QStringLiteral("DT_MOMENT")).value<TDateTime>(), moment);
    }
};

// The buttons and the table view are widgets and need a QApplication, which QTEST_MAIN creates
// when the test is built with Qt Widgets.
QTEST_MAIN(TestDDDataSet)
#include "tst_dddataset.moc"
