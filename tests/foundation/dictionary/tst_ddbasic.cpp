/*
 * Checks the data dictionary: how rows of table DD become field descriptions, which rows are
 * turned away, and how type codes and values are classified. The database tests build a
 * TTestDataModule from a schema text plus extra SQL statements and then question DDBasic, so the
 * module has to exist before the first call and live until the last. Rows that the schema text
 * would not produce are put into DD by those extra statements. The data-driven tests at the end
 * build no module, because they call free functions and static members of TDDBasic.
 */
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/db/dberror.h"

#include <QTest>

GASTRION_DB_TEST

namespace {
// The order of the COL lines matters: the tests fetch descriptions by position, TR_NR at 0 and
// TR_MENGE at 2. TR_MENGE has bounds but no ini, which the check of the neutral initial value
// relies on.
const QString kTables = QStringLiteral(R"(
TABLE TESTREC
KEY TR_NR
COL TR_NR    integer    "Nummer"  autoinc mandatory
COL TR_NAME  string(10) "Name"    visible search ini=neu
COL TR_MENGE integer    "Menge"   min=0 max=99
)");

// Builds the statement text and leaves running it to the test module. The one flagValue fills all
// five flag columns through the repeated %5. Values are put between quotes unescaped, so a name
// containing an apostrophe would break the statement.
QString DDInsert(const QString &table, int num, const QString &field, int type, const QString &flagValue)
{
    return QStringLiteral("insert into DD (DD_TBLNAME, DD_FIELDNUM, DD_FIELDNAME, DD_FIELDTYPE, DD_CAPTION, "
                          "DD_VISIBLE, DD_SEARCH, DD_MANDATORY, DD_READONLY, DD_AUTOINC) values "
                          "('%1', %2, '%3', %4, 'x', %5, %5, %5, %5, %5)")
        .arg(table).arg(num).arg(field).arg(type).arg(flagValue);
}
} // namespace

class TestDDBasic : public QObject
{
    Q_OBJECT

private slots:
    // A skip raised in initTestCase makes Qt Test leave out the test functions of the whole class,
    // so the tests below need no check of their own.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // A flag counts as set for exactly 1. A plain test for non-zero would turn 2 and -1 into true,
    // and the first two cases would fail.
    void onlyOneIsTrue()
    {
        // Flags are NOT NULL in our schema; a dictionary from elsewhere may hold other values.
        TTestDataModule m(kTables, {DDInsert(QStringLiteral("FLAGS"), 1, QStringLiteral("F_TWO"), 3, QStringLiteral("2")),
                                    DDInsert(QStringLiteral("FLAGS"), 2, QStringLiteral("F_NEG"), 3, QStringLiteral("-1")),
                                    DDInsert(QStringLiteral("FLAGS"), 3, QStringLiteral("F_ONE"), 3, QStringLiteral("1")),
                                    DDInsert(QStringLiteral("FLAGS"), 4, QStringLiteral("F_ZERO"), 3, QStringLiteral("0"))});
        struct Case { const char *field; bool expected; };
        for (const Case c : {Case{"F_TWO", false}, Case{"F_NEG", false}, Case{"F_ONE", true}, Case{"F_ZERO", false}}) {
            const TDDFieldDesc *d = DDBasic->GetFieldDesc(QStringLiteral("FLAGS"), QString::fromLatin1(c.field));
            // The pointer is checked before it is used, and the field name is printed on failure
            // because the loop gives the cases no name of their own.
            QVERIFY2(d, c.field);
            QCOMPARE(d->Visible, c.expected);
            QCOMPARE(d->Search, c.expected);
            QCOMPARE(d->Mandatory, c.expected);
            QCOMPARE(d->Readonly, c.expected);
            QCOMPARE(d->AutoInc, c.expected);
        }
    }

    // Follows the schema text through DD into the descriptions, reading them back by position and
    // by name.
    void describesSchemaColumns()
    {
        TTestDataModule m(kTables);
        TDDTblDescList list;
        DDBasic->GetTableDesc(QStringLiteral("testrec"), list); // lower case finds TESTREC
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.FieldDescByIndex(0)->FieldName, QStringLiteral("TR_NR"));
        QCOMPARE(list.FieldDescByIndex(2)->FieldName, QStringLiteral("TR_MENGE"));
        // Lookup by name ignores case here too, as the table name did above.
        const TDDFieldDesc *name = list.FieldDescByName(QStringLiteral("tr_name"));
        QVERIFY(name);
        QCOMPARE(name->Caption, QStringLiteral("Name"));
        QCOMPARE(name->MaxLength, 10);
        QCOMPARE(name->IniValue.toString(), QStringLiteral("neu"));
        QVERIFY(name->Visible && name->Search && !name->Mandatory);
        const TDDFieldDesc *menge = list.FieldDescByName(QStringLiteral("TR_MENGE"));
        QCOMPARE(menge->MinValue.toDouble(), 0.0);
        QCOMPARE(menge->MaxValue.toDouble(), 99.0);
        // A column without initial value starts at its type's neutral value.
        QCOMPARE(menge->IniValue.toInt(), 0);
        QVERIFY(list.FieldDescByIndex(0)->AutoInc);
        // The two lookups fail differently: an unknown name gives a null pointer, which callers
        // must test, while an index outside 0 to Count() - 1 throws. With three columns, 3 is the
        // first index out of range.
        QVERIFY(!list.FieldDescByName(QStringLiteral("TR_NONE")));
        QVERIFY_THROWS_EXCEPTION(EGastrionError, list.FieldDescByIndex(3));
    }

    // Both rows describe DUP.D_X, at position 1 with type 1 and at position 2 with type 3. The
    // table list keeps the two in position order, while the lookup by name has room for one answer
    // and gives the type 3 of the later row.
    void duplicateRowsKeepBothAndTheLaterWins()
    {
        TTestDataModule m(kTables, {DDInsert(QStringLiteral("DUP"), 1, QStringLiteral("D_X"), 1, QStringLiteral("0")),
                                    DDInsert(QStringLiteral("DUP"), 2, QStringLiteral("D_X"), 3, QStringLiteral("1"))});
        TDDTblDescList list;
        DDBasic->GetTableDesc(QStringLiteral("DUP"), list);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(int(list.FieldDescByIndex(0)->FieldType), 1);
        QCOMPARE(int(list.FieldDescByIndex(1)->FieldType), 3);
        QCOMPARE(int(DDBasic->GetFieldDesc(QStringLiteral("dup"), QStringLiteral("d_x"))->FieldType), 3);
    }

    void shortLookupIndexColumn()
    {
        // The rename has to come first, since the UPDATE already uses the short column name. The
        // dictionary must then fill luTableIndexField from DD_LUTABLEINDEXF just as it does from
        // the long name.
        TTestDataModule m(kTables, {QStringLiteral("ALTER TABLE DD RENAME COLUMN DD_LUTABLEINDEXFIELD TO DD_LUTABLEINDEXF"),
                                    QStringLiteral("UPDATE DD SET DD_LUTABLE='TESTREC', DD_LUTABLEFIELD='TR_NAME', "
                                                   "DD_LUTABLEINDEXF='TR_NR' WHERE DD_FIELDNAME='TR_MENGE'")});
        const TDDFieldDesc *d = DDBasic->GetFieldDesc(QStringLiteral("TESTREC"), QStringLiteral("TR_MENGE"));
        QCOMPARE(d->luTable, QStringLiteral("TESTREC"));
        QCOMPARE(d->luTableIndexField, QStringLiteral("TR_NR"));
    }

    void refusesNamesThatAreNoIdentifiers()
    {
        // One row has a bad table name, the other a bad field name, so both checks are exercised
        // and RefusedRows() must hold two entries. Refusing them must not stop the loading of
        // TESTREC.
        TTestDataModule m(kTables, {DDInsert(QStringLiteral("X; DROP TABLE DD"), 1, QStringLiteral("F"), 1, QStringLiteral("0")),
                                    DDInsert(QStringLiteral("BAD"), 1, QStringLiteral("A B"), 1, QStringLiteral("0"))});
        QCOMPARE(DDBasic->RefusedRows().size(), 2);
        QVERIFY(!DDBasic->GetFieldDesc(QStringLiteral("BAD"), QStringLiteral("A B")));
        QVERIFY(m.Env.Msgs().Texts().join(u' ').contains(QStringLiteral("X; DROP TABLE DD")));
        // The well-formed rows are all there.
        QVERIFY(DDBasic->GetFieldDesc(QStringLiteral("TESTREC"), QStringLiteral("TR_NAME")));
    }

    void lookupSetOrdersByFirstColumn()
    {
        // The rows go in as 3, 1, 2, so a set returned in order of insertion would read c, a, b
        // and fail.
        TTestDataModule m(kTables, {QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (3, 'c')"),
                                    QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (1, 'a')"),
                                    QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (2, 'b')")});
        auto q = DDBasic->GetLookupSetA(QStringLiteral("testrec"));
        QStringList names;
        for (; !q->Eof(); q->Next())
            names << q->AsString(QStringLiteral("TR_NAME"));
        QCOMPARE(names, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // A table without a description is an error, not an empty set.
        QVERIFY_THROWS_EXCEPTION(EGastrionError, DDBasic->GetLookupSetA(QStringLiteral("NOTDESCRIBED")));
    }

    // EnableTrans decides whether BeginTrans opens a transaction at all. Code that brackets its
    // work with begin and commit can therefore run unchanged with the switch off.
    void transactionSwitch()
    {
        TTestDataModule m(kTables);
        QVERIFY(DDBasic->EnableTrans);
        DDBasic->BeginTrans();
        QVERIFY(DDBasic->InTransaction());
        DDBasic->CommitTrans();
        QVERIFY(!DDBasic->InTransaction());

        DDBasic->EnableTrans = false;
        DDBasic->BeginTrans();
        QVERIFY(!DDBasic->InTransaction());
        // No transaction is open at this point, so commit and rollback must both pass without
        // throwing.
        DDBasic->CommitTrans();
        DDBasic->RollbackTrans();
        // The switch is put back to the value found at the start of the test.
        DDBasic->EnableTrans = true;
    }

    void newQueryIgnoresBlankText()
    {
        TTestDataModule m(kTables);
        // Three blanks count as no statement and leave SQL() empty, but a text with content keeps
        // its outer blanks, as the next check shows.
        QCOMPARE(DDBasic->NewQuery(QStringLiteral("   "))->SQL(), QString());
        QCOMPARE(DDBasic->NewQuery(QStringLiteral(" select 1 "))->SQL(), QStringLiteral(" select 1 "));
    }

    // The codes are those DD stores; each class follows from the code alone.
    void fieldClassOfStoredCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<TFieldType>("type");
        QTest::addColumn<TFieldClass>("fieldClass");
        using enum TFieldType;
        // Gaps in the codes are real: 8, 12 and 13, for example, have no row here. The enumerator
        // and the number are written side by side, so renumbering TFieldType would show up as a
        // failure.
        const struct
        {
            int code;
            TFieldType type;
            TFieldClass fieldClass;
        } rows[] = {
            {1, ftString, TFieldClass::Text},      {2, ftSmallint, TFieldClass::Integer},
            {3, ftInteger, TFieldClass::Integer},  {4, ftWord, TFieldClass::Integer},
            {5, ftBoolean, TFieldClass::Boolean},  {6, ftFloat, TFieldClass::Float},
            {7, ftCurrency, TFieldClass::Float},   {9, ftDate, TFieldClass::Date},
            {10, ftTime, TFieldClass::Date},       {11, ftDateTime, TFieldClass::Date},
            {14, ftAutoInc, TFieldClass::Integer}, {15, ftBlob, TFieldClass::Other},
            {16, ftMemo, TFieldClass::Text},       {17, ftGraphic, TFieldClass::Other},
            {18, ftFmtMemo, TFieldClass::Text},    {23, ftFixedChar, TFieldClass::Text},
            {24, ftWideString, TFieldClass::Text}, {25, ftLargeint, TFieldClass::Integer},
            {39, ftWideMemo, TFieldClass::Text},   {0, ftUnknown, TFieldClass::Other},
        };
        for (const auto &r : rows)
            QTest::addRow("%d", r.code) << r.code << r.type << r.fieldClass;
        // A code without a name is not mapped to ftUnknown: the number 8 survives the conversion
        // and merely lands in class Other.
        QTest::newRow("8 unnamed") << 8 << TFieldType(8) << TFieldClass::Other;
        // 257 is 256 + 1, so its low byte is 1 and it reads as ftString.
        QTest::newRow("low byte of 257") << 257 << ftString << TFieldClass::Text;
    }
    void fieldClassOfStoredCode()
    {
        QFETCH(int, code);
        QFETCH(TFieldType, type);
        QFETCH(TFieldClass, fieldClass);
        QCOMPARE(FieldTypeFromCode(code), type);
        // The way back gives the low byte, so 257 returns as 1 while the codes below 256 return
        // unchanged.
        QCOMPARE(FieldTypeCode(type), code & 0xFF);
        QCOMPARE(FieldClassOf(type), fieldClass);
    }

    // SetNull replaces a missing value by the neutral one of the field's class: empty text, 0 or
    // false. Class Other has no neutral value and stays null.
    void setNull_data()
    {
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text null") << 1 << QVariant() << QVariant(QString());
        QTest::newRow("text zero kept") << 1 << QVariant(QStringLiteral("0")) << QVariant(QStringLiteral("0"));
        QTest::newRow("text blank kept") << 1 << QVariant(QStringLiteral(" ")) << QVariant(QStringLiteral(" "));
        QTest::newRow("integer null") << 3 << QVariant() << QVariant(0);
        QTest::newRow("date null") << 11 << QVariant() << QVariant(0);
        QTest::newRow("boolean null") << 5 << QVariant() << QVariant(false);
        // An empty text in a number field counts as missing and becomes 0, whereas "0" or a blank
        // in a text field is a value and stays.
        QTest::newRow("float empty text") << 6 << QVariant(QString()) << QVariant(0);
        QTest::newRow("other null") << 38 << QVariant() << QVariant();
        QTest::newRow("integer kept") << 3 << QVariant(7) << QVariant(7);
    }
    void setNull()
    {
        QFETCH(int, fieldType);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        // The variant is changed in place, so the comparison looks at the argument itself.
        TDDBasic::SetNull(FieldTypeFromCode(fieldType), value);
        QCOMPARE(value, expected);
    }

    // IsNull treats the neutral value as missing: 0, 0.0, false, the zero date and empty text all
    // give true. A single blank in a text field is content and gives false.
    void isNull_data()
    {
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("null") << 3 << QVariant() << true;
        QTest::newRow("text empty") << 1 << QVariant(QString()) << true;
        QTest::newRow("text blank") << 1 << QVariant(QStringLiteral(" ")) << false;
        QTest::newRow("integer 0") << 3 << QVariant(0) << true;
        QTest::newRow("integer 5") << 3 << QVariant(5) << false;
        // The variant must hold a value of the field's own kind. The text "5" is not read as a
        // number, so it counts as missing, like the date given as text below.
        QTest::newRow("integer text") << 3 << QVariant(QStringLiteral("5")) << true;
        QTest::newRow("float 0.0") << 6 << QVariant(0.0) << true;
        QTest::newRow("float 0.5") << 7 << QVariant(0.5) << false;
        QTest::newRow("boolean false") << 5 << QVariant(false) << true;
        QTest::newRow("boolean true") << 5 << QVariant(true) << false;
        QTest::newRow("date zero") << 9 << QVariant::fromValue(TDateTime()) << true;
        QTest::newRow("date set") << 11 << QVariant::fromValue(TDateTime::fromDays(40000)) << false;
        QTest::newRow("date as text") << 11 << QVariant(QStringLiteral("2020-01-01")) << true;
        // Code 38 belongs to class Other, where even a filled variant counts as null.
        QTest::newRow("other anything") << 38 << QVariant(QStringLiteral("x")) << true;
    }
    void isNull()
    {
        QFETCH(int, fieldType);
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(TDDBasic::IsNull(FieldTypeFromCode(fieldType), value), expected);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc file has to be included after it.
QTEST_MAIN(TestDDBasic)
#include "tst_ddbasic.moc"
