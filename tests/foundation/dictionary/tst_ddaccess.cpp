/*
 * Drives the record class TDDAccess against a real test database, from new record through insert,
 * load, update and delete, and checks the stored rows with plain SQL beside what the object
 * reports. The tests build a small schema from one table description, so their counts start from
 * known rows. A record keeps two things apart: FieldValues, the values being edited, and
 * KeyFieldValues, the key of the row it stands for in the database. Many tests change the first
 * and check that the second still picks the row. Messages shown to the user are caught by the test
 * environment and compared as well.
 */
#include "common/testdb.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/db/dberror.h"

#include <QTest>

GASTRION_DB_TEST

namespace {
// Several tests lean on details here: TR_NR is numbered on insert, TR_NAME holds at most 10
// characters and starts as "neu", and the other columns have no initial value of their own.
// TESTDET has a key of two columns and no automatic number, so its key stays as the caller set it.
const QString kAccessTables = QStringLiteral(R"(
TABLE TESTREC
KEY TR_NR
COL TR_NR    integer    "Nummer"  autoinc mandatory
COL TR_NAME  string(10) "Name"    ini=neu
COL TR_MENGE integer    "Menge"
COL TR_PREIS currency   "Preis"
COL TR_AKTIV boolean    "Aktiv"
COL TR_DATUM datetime   "Datum"
COL TR_NOTIZ memo       "Notiz"
TABLE TESTDET
KEY TD_NR TD_VON
COL TD_NR    integer    "Nummer"
COL TD_VON   date       "Von"
COL TD_TEXT  string(20) "Text"
)");

// The condition is pasted into the SQL as it stands, so text values need their own quotes. Without
// one, 1=1 counts the whole table.
int RowCount(const QSqlDatabase &db, const QString &where = QStringLiteral("1=1"))
{
    QSqlQuery q = SqlRun(db, QStringLiteral("select count(*) from TESTREC where ") + where);
    // A query stands before its first row until next() is called; count(*) gives one row even for
    // an empty table.
    q.next();
    return q.value(0).toInt();
}
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data feeds rows to the test of
// the same name. The data module comes first in a test: the records are given only a table name
// and no connection, and as later locals they are destroyed before it.
class TestDDAccess : public QObject
{
    Q_OBJECT

private slots:
    // Qt calls this before the first test, and a skip here skips the whole class.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void newRecordHoldsInitialValues()
    {
        TTestDataModule m(kAccessTables);
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("TR_NAME")), QVariant(QStringLiteral("neu")));
        // The lower-case name must find the same field. With no ini entry, an integer starts at 0
        // rather than null.
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("tr_menge")), QVariant(0));
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("TR_AKTIV")), QVariant(false));
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("TR_DATUM")).value<TDateTime>(), TDateTime());
        QCOMPARE(rec.KeyFieldValues, QVariantList{QVariant(0)});
        QVERIFY_THROWS_EXCEPTION(EGastrionError, rec.FieldValues.GetValue(QStringLiteral("TR_NONE")));
    }

    void insertLoadRoundTrip()
    {
        // The seeded 41 fixes the number the insert must hand out: 42, whatever the caller put
        // into TR_NR.
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR) values (41)")});
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        // On this date clocks in Central Europe jump from 2:00 to 3:00, so 2:30 does not exist as
        // local time there. A conversion through local time on the way to the database and back
        // would shift it; the 123 ms show that fractions of a second survive too.
        const TDateTime when = TDateTime::fromDate(QDate(2026, 3, 29), QTime(2, 30, 15, 123));
        rec.FieldValues.SetValue(QStringLiteral("TR_NR"), 999); // numbered anew all the same
        rec.FieldValues.SetValue(QStringLiteral("TR_NAME"), QStringLiteral("Müller"));
        // Text for an integer column is converted, blanks and all; it comes back below as the
        // number 12.
        rec.FieldValues.SetValue(QStringLiteral("TR_MENGE"), QStringLiteral(" 12 "));
        rec.FieldValues.SetValue(QStringLiteral("TR_PREIS"), 19.99);
        rec.FieldValues.SetValue(QStringLiteral("TR_AKTIV"), true);
        rec.FieldValues.SetValue(QStringLiteral("TR_DATUM"), QVariant::fromValue(when));
        QVERIFY(rec.Insert());
        QCOMPARE(rec.KeyFieldValues, QVariantList{QVariant(42)});

        // A second object has to fetch the values from the database, where rec would only show
        // what it was given.
        TDDAccess other(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(other.Load({42}));
        // Comes after the good load on purpose: the checks below must still see record 42.
        QVERIFY(!other.Load({999}));
        QCOMPARE(other.FieldValues.GetValue(QStringLiteral("TR_NAME")), QVariant(QStringLiteral("Müller")));
        QCOMPARE(other.FieldValues.GetValue(QStringLiteral("TR_MENGE")), QVariant(12));
        QCOMPARE(other.FieldValues.GetValue(QStringLiteral("TR_PREIS")).toDouble(), 19.99);
        QCOMPARE(other.FieldValues.GetValue(QStringLiteral("TR_AKTIV")), QVariant(true));
        QCOMPARE(other.FieldValues.GetValue(QStringLiteral("TR_DATUM")).value<TDateTime>(), when);
        QCOMPARE(other.FieldValues.GetValue(QStringLiteral("TR_NOTIZ")), QVariant(QString()));
        // No date is stored as day 0, never as NULL.
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_DATUM is null")), 0);
    }

    void valuesRearrangedBetweenSavesStillMeetTheirColumns()
    {
        TTestDataModule m(kAccessTables);
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        rec.FieldValues.SetValue(QStringLiteral("TR_NAME"), QStringLiteral("Erster"));
        // The first save fixes an order of columns. The second goes through the same object with
        // the fields in another order, where values matched by old position would land in the
        // wrong columns.
        QVERIFY(rec.Insert());
        // A class that takes a column out and puts it back moves its value to the end.
        const auto type = rec.FieldValues.GetFieldType(QStringLiteral("TR_NAME"));
        rec.FieldValues.DeleteField(QStringLiteral("TR_NAME"));
        rec.FieldValues.AddField(QStringLiteral("TR_NAME"), type, QStringLiteral("Zweiter"));
        rec.FieldValues.SetValue(QStringLiteral("TR_MENGE"), 7);
        QVERIFY(rec.Insert());
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'Zweiter' and TR_MENGE = 7")), 1);
        rec.FieldValues.SetValue(QStringLiteral("tr_name"), QStringLiteral("Dritter"));
        // Goes to the row of the second insert, whose key the record now holds; the first row must
        // keep 'Erster' and 0.
        QVERIFY(rec.Update());
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'Dritter' and TR_MENGE = 7")), 1);
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'Erster' and TR_MENGE = 0")), 1);
    }

    void eachNewRecordStartsFromTheInitialValues()
    {
        TTestDataModule m(kAccessTables);
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        const auto name = [&] { return rec.FieldValues.GetValue(QStringLiteral("TR_NAME")); };
        rec.FieldValues.SetValue(QStringLiteral("TR_NAME"), QStringLiteral("Erster"));
        rec.FieldValues.SetValue(QStringLiteral("TR_MENGE"), 5);
        QVERIFY(rec.Insert());
        // Copied, because the next insert replaces the record's key and the first row is loaded
        // again later.
        const QVariantList first = rec.KeyFieldValues;
        rec.InitData();
        QCOMPARE(name(), QVariant(QStringLiteral("neu")));
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("TR_MENGE")), QVariant(0));
        // A column taken out and put back gets its initial value at its new place.
        const auto type = rec.FieldValues.GetFieldType(QStringLiteral("TR_NAME"));
        rec.FieldValues.DeleteField(QStringLiteral("TR_NAME"));
        rec.FieldValues.AddField(QStringLiteral("TR_NAME"), type, QStringLiteral("Zweiter"));
        rec.InitData();
        QCOMPARE(name(), QVariant(QStringLiteral("neu")));
        QVERIFY(rec.Insert());
        // A load between two inserts: each statement gets its own values.
        QVERIFY(rec.Load(first));
        QCOMPARE(name(), QVariant(QStringLiteral("Erster")));
        // Without this the values just loaded would go into the new row: the last check expects
        // 'Dritter' with 0, not with the 5 of the first record.
        rec.InitData();
        rec.FieldValues.SetValue(QStringLiteral("TR_NAME"), QStringLiteral("Dritter"));
        QVERIFY(rec.Insert());
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'Erster' and TR_MENGE = 5")), 1);
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'neu' and TR_MENGE = 0")), 1);
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'Dritter' and TR_MENGE = 0")), 1);
    }

    void loadOfAMissingKeyChangesNothing()
    {
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (1, 'eins')")});
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(rec.Load({1}));
        // A failed load leaves both the values and the key of record 1, so the object still stands
        // for a row that exists.
        QVERIFY(!rec.Load({2}));
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("TR_NAME")), QVariant(QStringLiteral("eins")));
        QCOMPARE(rec.KeyFieldValues, QVariantList{QVariant(1)});
    }

    void changedKeyMovesTheRow()
    {
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (1, 'eins')")});
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(rec.Load({1}));
        rec.FieldValues.SetValue(QStringLiteral("TR_NR"), 5);
        // The row is looked up by the key as loaded, 1, and gets the new key 5. Only after that
        // does KeyFieldValues become 5, which the later Delete needs to find the row.
        QVERIFY(rec.Update());
        QCOMPARE(rec.KeyFieldValues, QVariantList{QVariant(5)});
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NR = 5")), 1);
        QCOMPARE(RowCount(m.Conn()), 1);
        QVERIFY(rec.Delete());
        QCOMPARE(RowCount(m.Conn()), 0);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // A row another workstation deleted meanwhile: the write is refused with the message the
    // data windows show, and nothing is written.
    void aWriteOfARowThatIsGoneIsRefused_data()
    {
        // Both ways of writing run through the same body; false picks Delete.
        QTest::addColumn<bool>("update");
        QTest::newRow("update") << true;
        QTest::newRow("delete") << false;
    }
    void aWriteOfARowThatIsGoneIsRefused()
    {
        QFETCH(bool, update);
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (1, 'eins')"),
                                    QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (2, 'zwei')")});
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(rec.Load({1}));
        // Removed by plain SQL, so rec knows nothing of it and still holds key 1.
        SqlRun(m.Conn(), QStringLiteral("delete from TESTREC where TR_NR = 1"));
        // With a changed key the test also shows that a refused update does not take it over:
        // KeyFieldValues must stay 1, not 5.
        rec.FieldValues.SetValue(QStringLiteral("TR_NR"), 5);
        QVERIFY(!(update ? rec.Update() : rec.Delete()));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {RowGoneText()});
        QCOMPARE(m.Env.Msgs().Requests().front().DlgType, mtError);
        QCOMPARE(rec.KeyFieldValues, QVariantList {QVariant(1)});
        QCOMPARE(RowCount(m.Conn()), 1);
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NR = 2 and TR_NAME = 'zwei'")), 1);
        // A refusal has to end the transaction too, or later saves would run inside it.
        QVERIFY(!DDBasic->InTransaction());
    }

    void deleteRemovesTheLoadedRowNotTheEditedOne()
    {
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR) values (1)"),
                                    QStringLiteral("insert into TESTREC (TR_NR) values (2)")});
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(rec.Load({1}));
        // Row 2 exists as well, so a delete that went by the edited value would succeed on the
        // wrong row.
        rec.FieldValues.SetValue(QStringLiteral("TR_NR"), 2);
        QVERIFY(rec.Delete());
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NR = 2")), 1);
        QCOMPARE(RowCount(m.Conn()), 1);
    }

    void twoKeyColumns()
    {
        TTestDataModule m(kAccessTables);
        const TDateTime day = TDateTime::fromDate(QDate(2026, 12, 24));
        TDDAccess det(QStringLiteral("TESTDET"), {QStringLiteral("TD_NR"), QStringLiteral("TD_VON")});
        det.FieldValues.SetValue(QStringLiteral("TD_NR"), 7);
        det.FieldValues.SetValue(QStringLiteral("TD_VON"), QVariant::fromValue(day));
        det.FieldValues.SetValue(QStringLiteral("TD_TEXT"), QStringLiteral("Heiligabend"));
        QVERIFY(det.Insert());
        TDDAccess other(QStringLiteral("TESTDET"), {QStringLiteral("TD_NR"), QStringLiteral("TD_VON")});
        // Same number, next day: one matching key column is not enough.
        QVERIFY(!other.Load({7, QVariant::fromValue(day.addDays(1))}));
        QVERIFY(other.Load({7, QVariant::fromValue(day)}));
        QCOMPARE(other.FieldValues.GetValue(QStringLiteral("TD_TEXT")), QVariant(QStringLiteral("Heiligabend")));
    }

    void longTextIsCutOnlyBySetData()
    {
        TTestDataModule m(kAccessTables);
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        // 13 characters for a column of 10. Insert does not shorten them but fails with a message,
        // and no row is written.
        rec.FieldValues.SetValue(QStringLiteral("TR_NAME"), QStringLiteral("zwölf Zeichen"));
        QVERIFY(!rec.Insert());
        QCOMPARE(m.Env.Msgs().Requests().size(), 1);
        const TMsgRequest msg = m.Env.Msgs().Requests().first();
        QVERIFY(msg.Text.startsWith(QStringLiteral("Fehler beim Einfügen des Datensatzes: ")));
        QCOMPARE(msg.DlgType, mtError);
        QCOMPARE(msg.Buttons, int(mbCancel));
        QCOMPARE(RowCount(m.Conn()), 0);

        // Cuts the value in the record itself to 10 characters, "zwölf Zeic", with ö counted as
        // one. The same object can then be inserted, so the failed attempt did no lasting harm.
        rec.SetData();
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("TR_NAME")), QVariant(QStringLiteral("zwölf Zeic")));
        QVERIFY(rec.Insert());
    }

    void wrongTypeIsReportedAndKept()
    {
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR, TR_MENGE) values (1, 3)")});
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(rec.Load({1}));
        // SetValue reports the text it cannot convert but stores it nevertheless, so the caller
        // cannot take a silent return for a valid value.
        rec.FieldValues.SetValue(QStringLiteral("TR_MENGE"), QStringLiteral("abc"));
        QCOMPARE(m.Env.Msgs().Requests().size(), 1);
        QVERIFY(m.Env.Msgs().Requests().first().Text.startsWith(
            QStringLiteral("DataAccess: Falsche Typzuweisung - SetValue!Meldung: ")));
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("TR_MENGE")), QVariant(QStringLiteral("abc")));
        // The database refuses it; the stored row stays as it was.
        QVERIFY(!rec.Update());
        // The message from SetValue is still first in the list, hence last().
        QVERIFY(m.Env.Msgs().Texts().last().startsWith(QStringLiteral("Fehler beim Speichern des Datensatzes: ")));
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_MENGE = 3")), 1);
    }

    void setValueConversions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QVariant>("out");
        // Null never reaches the record: it turns into the empty value of the column's type.
        QTest::newRow("null text") << "TR_NAME" << QVariant() << QVariant(QString());
        QTest::newRow("null integer") << "TR_MENGE" << QVariant() << QVariant(0);
        QTest::newRow("null date") << "TR_DATUM" << QVariant() << QVariant::fromValue(TDateTime());
        QTest::newRow("null boolean") << "TR_AKTIV" << QVariant() << QVariant(false);
        // Half to even gives 2 for 2.5; the usual rounding up would give 3.
        QTest::newRow("float to integer rounds half even") << "TR_MENGE" << QVariant(2.5) << QVariant(2);
        QTest::newRow("integer to text") << "TR_NAME" << QVariant(17) << QVariant(QStringLiteral("17"));
        // 1.5 is exact in both float and double, so the comparison needs no tolerance.
        QTest::newRow("single to double") << "TR_PREIS" << QVariant(1.5f) << QVariant(1.5);
        QTest::newRow("german decimal") << "TR_PREIS" << QVariant(QStringLiteral("1,25")) << QVariant(1.25);
        QTest::newRow("german date") << "TR_DATUM" << QVariant(QStringLiteral("24.12.2026"))
                                     << QVariant::fromValue(TDateTime::fromDate(QDate(2026, 12, 24)));
        // A plain number given to a date column counts as days, with the fraction as part of a
        // day.
        QTest::newRow("day number") << "TR_DATUM" << QVariant(2.5)
                                    << QVariant::fromValue(TDateTime::fromDays(2.5));
        QTest::newRow("integer to boolean") << "TR_AKTIV" << QVariant(1) << QVariant(true);
    }
    void setValueConversions()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        TTestDataModule m(kAccessTables);
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        rec.FieldValues.SetValue(field, in);
        QCOMPARE(rec.FieldValues.GetValue(field), out);
        // Belongs to the result: a value that could not be converted would also be stored, but
        // with a message.
        QVERIFY(m.Env.Msgs().Requests().isEmpty());
    }

    void nestedFailureRollsBackTheWholeSave()
    {
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (1, 'alt')"),
                                    QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (2, 'zwei')")});
        TDDAccess first(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        TDDAccess second(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(first.Load({1}));
        QVERIFY(second.Load({2}));
        first.FieldValues.SetValue(QStringLiteral("TR_NAME"), QStringLiteral("neu"));
        second.FieldValues.SetValue(QStringLiteral("TR_NR"), 1); // collides with the first row
        // Both updates run inside this outer save. The first succeeds, the second fails on the
        // duplicate key 1, and the false returned here must undo the first as well.
        const bool saved = RunSave(QStringLiteral("Fehler beim Speichern der Buchung: "), [&] {
            if (!first.Update())
                return false;
            return second.Update();
        });
        QVERIFY(!saved);
        // One message, the outer save's, and the first row as it was.
        QCOMPARE(m.Env.Msgs().Requests().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().startsWith(QStringLiteral("Fehler beim Speichern der Buchung: ")));
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'alt'")), 1);
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NR = 2")), 1);
        QVERIFY(!DDBasic->InTransaction());
        // The connection is usable afterwards.
        QVERIFY(first.Update());
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'neu'")), 1);
    }

    void isLoadedRecord()
    {
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR) values (1)"),
                                    QStringLiteral("insert into TESTREC (TR_NR) values (2)")});
        TDDAccess rec(QStringLiteral("TESTREC"), {QStringLiteral("TR_NR")});
        QVERIFY(rec.Load({2}));
        auto set = DDBasic->GetLookupSetA(QStringLiteral("TESTREC"));
        QVERIFY(!set->Eof());
        // Copied for its field layout; the key is filled in by hand from the set's current row.
        // Being a copy it does not follow Next(), so the key is set again after the move. The set
        // starts with row 1, while rec holds row 2.
        QSqlRecord row = set->Record();
        row.setValue(QStringLiteral("TR_NR"), set->FieldByName(QStringLiteral("TR_NR")));
        QVERIFY(!rec.IsLoadedRecord(row));
        set->Next();
        row.setValue(QStringLiteral("TR_NR"), set->FieldByName(QStringLiteral("TR_NR")));
        QVERIFY(rec.IsLoadedRecord(row));
    }

    void caseInsensitiveText()
    {
        TTestDataModule m(kAccessTables, {QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (1, 'MÜLLER')"),
                                    QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (2, 'Ärger')"),
                                    QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (3, 'zander')")});
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME = 'müller'")), 1);
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME like 'mül%'")), 1);
        // The underscore stands for exactly one character, so Ä must count as one; the rest
        // matches despite its case.
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME like '_RGER'")), 1);
        QCOMPARE(RowCount(m.Conn(), QStringLiteral("TR_NAME like 'z%'")), 1);
        TQuery q(m.Conn(), QStringLiteral("select TR_NR from TESTREC where TR_NAME = :N"));
        // A bound value has to compare without regard to case just like text written into the SQL,
        // umlaut included.
        q.SetParam(QStringLiteral("N"), QStringLiteral("ärger"));
        q.Open();
        QVERIFY(!q.Eof());
        QCOMPARE(q.AsInteger(QStringLiteral("tr_nr")), 2);
    }
};

// The moc file is included below because the class with Q_OBJECT is declared in this .cpp; without
// it the slots would have no meta object and the program would not link.
QTEST_MAIN(TestDDAccess)
#include "tst_ddaccess.moc"
