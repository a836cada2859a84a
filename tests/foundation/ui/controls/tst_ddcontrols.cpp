/*
 * Checks the functions that tie the columns of a record to Qt widgets: the column's description
 * sets a widget up, the field's value is shown in it, and the widget's value is taken back into
 * the record. A test dictionary and some lookup rows are set up once for the run, while init makes
 * a new record and empties the message list before each test. Some tests go through the record
 * with FieldToDDControl and DDControlToField, others set and read the widget alone. The functions
 * that create controls are tested without a record.
 */
#include "common/testdb.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

#include <memory>

GASTRION_DB_TEST

namespace {

// The tests rely on these traits. DC_MENGE has a maximum only, DC_FRIST a minimum only, DC_PREIS
// both and DC_ART neither; DC_FEST and DC_GESPERRT are read-only. DC_LAND stores DL_ID and shows
// DL_BEZ. Changing an attribute here changes what a test below has to expect.
const QString kTables = QStringLiteral(R"(
TABLE DCTEST
KEY DC_NR
COL DC_NR       integer    "Nr."       mandatory readonly
COL DC_NAME     string(20) "Name"      mandatory
COL DC_MENGE    integer    "Menge"     mandatory max=9999
COL DC_PREIS    float      "Preis"     min=0 max=100
COL DC_AKTIV    boolean    "Aktiv"     mandatory
COL DC_GESPERRT boolean    "Gesperrt"  readonly
COL DC_DATUM    date       "Datum"     mandatory
COL DC_BIS      datetime   "Bis"
COL DC_LAND     string(3)  "Land"      lookup=DCLAND.DL_BEZ.DL_ID
COL DC_NOTIZ    memo       "Notiz"
COL DC_ART      integer    "Art"
COL DC_FRIST    integer    "Frist"     min=-1
COL DC_ANREDE   string(10) "Anrede"
COL DC_FEST     string(10) "Fest"      readonly
TABLE DCLAND
KEY DL_ID
COL DL_ID   string(3)  "Id"
COL DL_BEZ  string(30) "Bezeichnung"
)");

// lookup_showsDisplayTextOfKey counts these three rows, and "XX" must stay absent because it
// serves as the key without a row.
const QStringList kRows = {
    QStringLiteral("insert into DCLAND (DL_ID, DL_BEZ) values ('DE', 'Deutschland')"),
    QStringLiteral("insert into DCLAND (DL_ID, DL_BEZ) values ('AT', 'Österreich')"),
    QStringLiteral("insert into DCLAND (DL_ID, DL_BEZ) values ('CH', 'Schweiz')"),
};

// The controls a form binds, by the names the test tables use.
QWidget *MakeControl(const QString &kind, QWidget *parent)
{
    if (kind == u"line")
        return new QLineEdit(parent);
    if (kind == u"memo")
        return new QPlainTextEdit(parent);
    if (kind == u"number")
        return new QDoubleSpinBox(parent);
    if (kind == u"spin")
        return new QSpinBox(parent);
    if (kind == u"check")
        return new QCheckBox(parent);
    // One widget class serves both kinds, as it shows a time of day when the moment has one.
    if (kind == u"date" || kind == u"datetime")
        return new TDDDateEdit(parent);
    if (kind == u"lookup")
        return new TDDLookupComboBox(parent);
    if (kind == u"radio")
        return new TDDRadioGroup(
            QString(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, parent);
    if (kind == u"combo") {
        auto *combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("Herr"), QStringLiteral("Frau")});
        return combo;
    }
    // A kind named in a test table needs a branch above, or the test gets a null pointer.
    return nullptr;
}

QVariant Moment(int y, int m, int d, QTime t = QTime(0, 0))
{
    // TDateTime is no built-in variant type, so it has to be wrapped through fromValue.
    return QVariant::fromValue(TDateTime::fromDate(QDate(y, m, d), t));
}

// Record values compared as the record holds them; moments by their own comparison.
bool SameValue(const QVariant &a, const QVariant &b)
{
    // One moment is enough to compare both sides as moments. A variant that cannot be converted
    // yields a default TDateTime, which is the zero moment, so it equals "no date".
    if (a.metaType() == QMetaType::fromType<TDateTime>()
        || b.metaType() == QMetaType::fromType<TDateTime>())
        return a.value<TDateTime>() == b.value<TDateTime>();
    return a == b;
}

// Compared letter for letter with the message shown; %1 takes the column's caption, such as Menge,
// and not its name DC_MENGE.
const QString kMissing
    = QStringLiteral("Das Feld \"%1\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben.");

} // namespace

class TestDDControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDataModule> m_db;
    // Declared after m_db, so it is also destroyed first if cleanupTestCase does not get to do it.
    std::unique_ptr<TDDAccess> m_rec;

    TDDAccess &Rec() { return *m_rec; }

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // Made once and shared by the tests, which change values in the record but write nothing
        // to the tables.
        m_db = std::make_unique<TTestDataModule>(kTables, kRows);
    }
    void init()
    {
        // Qt Test calls init before each data row too, so no row sees the values another one left
        // in the record.
        m_rec = std::make_unique<TDDAccess>(QStringLiteral("DCTEST"),
                                            QStringList {QStringLiteral("DC_NR")});
        // Some tests compare the complete list of messages, so texts from earlier tests must be
        // gone.
        m_db->Env.Msgs().Clear();
    }
    void cleanupTestCase()
    {
        // The record goes before the data module under which it was made.
        m_rec.reset();
        m_db.reset();
    }

    void readOnlyColumn_followsOverrideOnlyInEdits_data()
    {
        QTest::addColumn<bool>("override");
        QTest::newRow("prepared for editing") << false;
        QTest::newRow("prepared for searching") << true;
    }
    void readOnlyColumn_followsOverrideOnlyInEdits()
    {
        // A legal variable name: C++ gives override a special meaning only in certain places of a
        // class or member declaration.
        QFETCH(bool, override);
        QWidget form;
        QLineEdit edit(&form);
        QCheckBox check(&form);
        TDDLookupComboBox lookup(&form);
        SetupDDControl(Rec(), &edit, QStringLiteral("DC_FEST"), override);
        SetupDDControl(Rec(), &check, QStringLiteral("DC_GESPERRT"), override);
        SetupDDControl(Rec(), &lookup, QStringLiteral("DC_FEST"), override);

        QCOMPARE(edit.isReadOnly(), !override);
        // A read-only edit can still be clicked, for instance to copy its text, but the Tab key
        // passes over it.
        QCOMPARE(edit.focusPolicy(), override ? Qt::StrongFocus : Qt::ClickFocus);
        // The grey look is tested as a relation, the background having the button colour, so the
        // test does not depend on the style's actual colours.
        QCOMPARE(edit.palette().color(QPalette::Base) == edit.palette().color(QPalette::Button),
                 !override);
        QCOMPARE(lookup.IsReadOnly(), !override);
        // The override does not reach the check box: it is disabled in both rows.
        QVERIFY(!check.isEnabled());
        QCOMPARE(edit.maxLength(), 10);

        // Prepared again the other way, the edit takes back its ordinary look.
        SetupDDControl(Rec(), &edit, QStringLiteral("DC_FEST"), !override);
        // The same widget has now been prepared both ways, so whatever the first call set must be
        // undone by the second.
        QCOMPARE(edit.isReadOnly(), override);
        QCOMPARE(edit.focusPolicy(), override ? Qt::ClickFocus : Qt::StrongFocus);
    }

    void numberEdits_takeRangeAndDecimalsFromColumn()
    {
        QDoubleSpinBox menge, preis;
        InitDDControl(Rec(), &menge, QStringLiteral("DC_MENGE"));
        InitDDControl(Rec(), &preis, QStringLiteral("DC_PREIS"));
        QCOMPARE(menge.decimals(), 0);
        QCOMPARE(menge.maximum(), 9999.0);
        // DC_MENGE names no minimum, but beside a given maximum the missing one counts as 0.
        // DC_ART has neither bound and stays open at both ends.
        QCOMPARE(menge.minimum(), 0.0);
        // A float column gets two decimals, an integer column none.
        QCOMPARE(preis.decimals(), 2);
        QCOMPARE(preis.minimum(), 0.0);
        QCOMPARE(preis.maximum(), 100.0);

        // Absent bounds read as 0: a maximum of 0 leaves the upper end open.
        QDoubleSpinBox art, frist;
        InitDDControl(Rec(), &art, QStringLiteral("DC_ART"));
        InitDDControl(Rec(), &frist, QStringLiteral("DC_FRIST"));
        // One million stands for "open" here; the exact limits the control uses are left untested.
        QVERIFY(art.minimum() < -1e6);
        QVERIFY(art.maximum() > 1e6);
        QCOMPARE(frist.minimum(), -1.0);
        QVERIFY(frist.maximum() > 1e6);

        // A maximum of 9999 admits four digits at most.
        menge.setValue(0);
        // With the 0 selected, the first digit replaces it. After 1234 the 5 is refused, because
        // 12345 lies above 9999, so 1234 remains.
        menge.selectAll();
        QTest::keyClicks(&menge, QStringLiteral("12345"));
        QCOMPARE(menge.value(), 1234.0);

        QLineEdit name;
        InitDDControl(Rec(), &name, QStringLiteral("DC_NAME"));
        QCOMPARE(name.maxLength(), 20);
        QVERIFY(!name.isReadOnly());
    }

    void valueRoundTrip_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("kind");
        // A QVariant column lets each row keep the type its field works with: text, number, truth
        // value or moment.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << "DC_NAME"
                              << "line" << QVariant(QStringLiteral("Müller"));
        QTest::newRow("whole number in number edit") << "DC_MENGE"
                                                     << "number" << QVariant(42);
        QTest::newRow("whole number in spin edit") << "DC_ART"
                                                   << "spin" << QVariant(7);
        QTest::newRow("float") << "DC_PREIS"
                               << "number" << QVariant(12.5);
        QTest::newRow("ticked box") << "DC_AKTIV"
                                    << "check" << QVariant(true);
        QTest::newRow("date") << "DC_DATUM"
                              << "date" << Moment(2026, 3, 29);
        QTest::newRow("moment") << "DC_BIS"
                                << "datetime" << Moment(2026, 3, 29, QTime(14, 30));
        // The zero moment has to survive the trip through an empty edit. DC_BIS is not mandatory,
        // so taking it back raises no message.
        QTest::newRow("no date") << "DC_BIS"
                                 << "date" << QVariant::fromValue(TDateTime());
        QTest::newRow("radio item") << "DC_ART"
                                    << "radio" << QVariant(2);
        QTest::newRow("memo") << "DC_NOTIZ"
                              << "memo" << QVariant(QStringLiteral("Zeile 1\nZeile 2"));
        QTest::newRow("lookup key") << "DC_LAND"
                                    << "lookup" << QVariant(QStringLiteral("AT"));
        // No item matches this key, so the control shows nothing, yet the key must come back
        // instead of being lost.
        QTest::newRow("lookup key without row") << "DC_LAND"
                                                << "lookup" << QVariant(QStringLiteral("XX"));
        QTest::newRow("combo item") << "DC_ANREDE"
                                    << "combo" << QVariant(QStringLiteral("Frau"));
    }
    void valueRoundTrip()
    {
        QFETCH(QString, field);
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QWidget form;
        // Declared after form, so the control is deleted first and takes itself out of its parent,
        // and form does not delete it again.
        std::unique_ptr<QWidget> control(MakeControl(kind, &form));
        InitDDControl(Rec(), control.get(), field);
        Rec().FieldValues.SetValue(field, value);
        // The comparison uses what the record made of the value, so a conversion on storing does
        // not count as a difference.
        const QVariant stored = Rec().FieldValues.GetValue(field);
        FieldToDDControl(Rec(), control.get(), field);

        Rec().InitData(); // taking the value back must restore it, not keep it
        DDControlToField(Rec(), control.get(), field);
        const QVariant back = Rec().FieldValues.GetValue(field);
        QVERIFY2(SameValue(back, stored),
                 qPrintable(QStringLiteral("%1 != %2").arg(back.toString(), stored.toString())));
        // The rows with mandatory columns hold real values, so a message here would mean that one
        // was wrongly taken as missing.
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
    }

    // A value longer than its field is shown from its start, not scrolled to its end.
    void lineEdit_showsValueFromItsStart()
    {
        QLineEdit edit;
        // Much narrower than the text set below; in a wide edit nothing would scroll and the case
        // would not arise.
        edit.resize(60, edit.sizeHint().height());
        SetDDControlValue(&edit, QStringLiteral("Hotel Zur Post am Marktplatz, Inhaber Müller"));
        // QLineEdit puts the cursor behind the text when it is set, which scrolls to the end, so
        // it has to be moved back to 0.
        QCOMPARE(edit.cursorPosition(), 0);
    }

    void lookup_showsDisplayTextOfKey()
    {
        TDDLookupComboBox lookup;
        InitDDControl(Rec(), &lookup, QStringLiteral("DC_LAND"));
        QCOMPARE(lookup.count(), 3);
        SetDDControlValue(&lookup, QStringLiteral("at")); // keys compare as the database does
        QCOMPARE(lookup.currentText(), QStringLiteral("Österreich"));
        // What comes back is the key as the table spells it, AT, and not the "at" that was set.
        QCOMPARE(GetDDControlValue(&lookup), QVariant(QStringLiteral("AT")));

        SetDDControlValue(&lookup, QStringLiteral("XX"));
        QCOMPARE(lookup.currentIndex(), -1);
        QCOMPARE(lookup.currentText(), QString());
        // The box has no selection and no text, but it keeps the unknown key, so a record that is
        // merely shown and saved does not lose it.
        QCOMPARE(GetDDControlValue(&lookup), QVariant(QStringLiteral("XX")));

        lookup.setCurrentIndex(lookup.findText(QStringLiteral("Schweiz")));
        // Picking an item must drop the kept "XX"; otherwise the user's choice would not reach the
        // record.
        QCOMPARE(GetDDControlValue(&lookup), QVariant(QStringLiteral("CH")));

        SetDDControlValue(&lookup, QString());
        // An empty key reads back as an invalid variant, not as an empty string.
        QVERIFY(!GetDDControlValue(&lookup).isValid());
    }

    void comboBox_valueNotAmongItems_selectsNone()
    {
        // Made without a parent, so the smart pointer is its sole owner.
        std::unique_ptr<QWidget> combo(MakeControl(QStringLiteral("combo"), nullptr));
        auto *box = static_cast<QComboBox *>(combo.get());
        SetDDControlValue(box, QStringLiteral("Frau"));
        QCOMPARE(box->currentIndex(), 1);
        SetDDControlValue(box, QStringLiteral("Dr."));
        QCOMPARE(box->currentIndex(), -1);
        // Unlike the lookup box, a plain combo box does not keep a value it has no item for: "Dr."
        // is gone and an empty string comes back.
        QCOMPARE(GetDDControlValue(box), QVariant(QString()));
    }

    void mandatoryMissing_showsMessageAndFocusesControl_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QVariant>("before"); // the record's value until the control's is taken
        // Differs from "before" in each row, so the last check can tell that the control's value
        // really was stored.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("empty text") << "DC_NAME"
                                    << "line" << QVariant(QString()) << "Name"
                                    << QVariant(QStringLiteral("Vorher")) << QVariant(QString());
        // In a mandatory number column 0 counts as missing, although it is a valid number and
        // within the range.
        QTest::newRow("whole number 0")
            << "DC_MENGE"
            << "number" << QVariant(0) << "Menge" << QVariant(5) << QVariant(0);
        // The text "0" has to be turned into the number first; as text it would not be empty and
        // would pass as given.
        QTest::newRow("text 0 in a number column")
            << "DC_MENGE"
            << "line" << QVariant(QStringLiteral("0")) << "Menge" << QVariant(5) << QVariant(0);
        // A mandatory box has to be ticked: false counts as missing, just as 0 does.
        QTest::newRow("unticked box")
            << "DC_AKTIV"
            << "check" << QVariant(false) << "Aktiv" << QVariant(true) << QVariant(false);
        QTest::newRow("no date") << "DC_DATUM"
                                 << "date" << QVariant::fromValue(TDateTime()) << "Datum"
                                 << Moment(2026, 1, 2) << QVariant::fromValue(TDateTime());
    }
    void mandatoryMissing_showsMessageAndFocusesControl()
    {
        QFETCH(QString, field);
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, caption);
        QFETCH(QVariant, before);
        QFETCH(QVariant, stored);
        QWidget form;
        auto *tabs = new QTabWidget(&form);
        auto *first = new QWidget;
        auto *second = new QWidget;
        auto *other = new QLineEdit(first);
        tabs->addTab(first, QStringLiteral("eins"));
        tabs->addTab(second, QStringLiteral("zwei"));
        // The control sits on the second page while the focus starts on the first. A widget on a
        // hidden page cannot take the focus, so the page has to be brought forward first.
        QWidget *control = MakeControl(kind, second);
        InitDDControl(Rec(), control, field);
        form.show();
        // QApplication::focusWidget gives null while no window of the program is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        other->setFocus();
        Rec().FieldValues.SetValue(field, before);
        SetDDControlValue(control, value);

        // By the time the exception leaves, the message has been shown; the exception itself ends
        // the caller's work, and the next line finds exactly one text.
        QVERIFY_THROWS_EXCEPTION(ESilentAbort, DDControlToField(Rec(), control, field));
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {kMissing.arg(caption)});
        QCOMPARE(m_db->Env.Msgs().Requests().first().DlgType, mtInformation);
        QCOMPARE(m_db->Env.Msgs().Requests().first().Buttons, int(mbOK));
        QCOMPARE(tabs->currentWidget(), second);
        QWidget *focus = QApplication::focusWidget();
        // A control made of several widgets may hand the focus to an inner one, which counts as
        // well.
        QVERIFY(focus == control || control->isAncestorOf(focus));
        QVERIFY(SameValue(Rec().FieldValues.GetValue(field), stored)); // stored before the check
    }

    void unknownColumn_fails()
    {
        QLineEdit edit;
        // A column name the dictionary does not know ends in EGastrionError, both when a control
        // is set up and when its value is taken back, unlike missing input, which ends in
        // ESilentAbort.
        QVERIFY_THROWS_EXCEPTION(EGastrionError,
                                 InitDDControl(Rec(), &edit, QStringLiteral("DC_NONE")));
        QVERIFY_THROWS_EXCEPTION(EGastrionError,
                                 DDControlToField(Rec(), &edit, QStringLiteral("DC_NONE")));
    }

    void createControl_byColumnType_data()
    {
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QString>("luTable");
        QTest::addColumn<QString>("className"); // empty: none
        // -1 fills rows whose control has no decimals; the number is compared only when the
        // control is a QDoubleSpinBox.
        QTest::addColumn<int>("decimals");
        QTest::newRow("text") << 1 << ""
                              << "QLineEdit" << -1;
        QTest::newRow("memo") << 16 << ""
                              << "QLineEdit" << -1;
        // The type code is the same as in the "text" row, so the lookup table alone turns the line
        // edit into a lookup box.
        QTest::newRow("lookup") << 1 << "LAENDER"
                                << "TDDLookupComboBox" << -1;
        // A table name of blanks counts as no table, and the column gets a plain line edit.
        QTest::newRow("blank lookup table") << 1 << " "
                                            << "QLineEdit" << -1;
        QTest::newRow("integer") << 3 << ""
                                 << "TDDNumberEdit" << 0;
        // Created by column type, a boolean gets a number edit without decimals, although a check
        // box can be bound to such a column too, as valueRoundTrip does.
        QTest::newRow("boolean") << 5 << ""
                                 << "TDDNumberEdit" << 0;
        QTest::newRow("float") << 6 << ""
                               << "TDDNumberEdit" << 2;
        QTest::newRow("currency") << 7 << ""
                                  << "TDDNumberEdit" << 2;
        QTest::newRow("date") << 9 << ""
                              << "TDDDateEdit" << -1;
        QTest::newRow("moment") << 11 << ""
                                << "TDDDateEdit" << -1;
        QTest::newRow("time") << 10 << ""
                              << "QTimeEdit" << -1;
        // No control exists for this code, so the result is null and the row expects an empty
        // class name.
        QTest::newRow("code 8") << 8 << ""
                                << "" << -1;
    }
    void createControl_byColumnType()
    {
        QFETCH(int, fieldType);
        QFETCH(QString, luTable);
        QFETCH(QString, className);
        QFETCH(int, decimals);
        QWidget form;
        TDDFieldDesc desc;
        desc.FieldName = QStringLiteral("X_FELD");
        desc.FieldType = FieldTypeFromCode(fieldType);
        desc.luTable = luTable;
        // The numbers are top, left, height and width, in this order, while QRect takes left, top,
        // width and height. So 10, 20, 22, 120 becomes QRect(20, 10, 120, 22).
        QWidget *control = CreateDDFieldControl(&form, desc, 10, 20, 22, 120);
        if (className.isEmpty()) {
            QVERIFY(!control);
            return;
        }
        QVERIFY(control);
        // The class name is compared exactly, so a subclass of the expected control would fail
        // here.
        QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
        QCOMPARE(control->parentWidget(), &form);
        QCOMPARE(control->geometry(), QRect(20, 10, 120, 22));
        // The object name is the column's name, so a form can find the control again with
        // findChild.
        QCOMPARE(control->objectName(), QStringLiteral("X_FELD"));
        if (auto *number = qobject_cast<QDoubleSpinBox *>(control)) {
            QCOMPARE(number->decimals(), decimals);
            QCOMPARE(number->buttonSymbols(), QAbstractSpinBox::NoButtons);
        }
        if (auto *date = qobject_cast<TDDDateEdit *>(control))
            QCOMPARE(GetDDControlValue(date).value<TDateTime>(), TDateTime()); // shows no date
    }

    void createComboBox_selectsItem()
    {
        QWidget form;
        const QStringList items {QStringLiteral("a"), QStringLiteral("b")};
        // After the items come the selected index 1, then top 5, left 6, height 20 and width 80.
        QComboBox *combo = CreateComboBox(&form, items, 1, 5, 6, 20, 80);
        QCOMPARE(combo->parentWidget(), &form);
        QCOMPARE(combo->currentText(), QStringLiteral("b"));
        QCOMPARE(combo->geometry(), QRect(6, 5, 80, 20));
        // Index 5 lies beyond the two items and selects nothing, instead of falling back to the
        // first.
        QCOMPARE(CreateComboBox(&form, items, 5, 0, 0, 20, 80)->currentIndex(), -1);
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates; QTEST_GUILESS_MAIN would provide only a
// QCoreApplication.
QTEST_MAIN(TestDDControls)
#include "tst_ddcontrols.moc"
