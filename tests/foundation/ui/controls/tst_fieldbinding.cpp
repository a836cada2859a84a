/*
 * Checks the round trip between a record and the controls bound to its columns. Show fills the
 * controls from the record's FieldValues, edits are compared with what was shown to decide whether
 * the binding is dirty, and Take writes the values back or refuses them with a message and an
 * ESilentAbort. Controls join either at once through AddRow or through AddLater followed by
 * AddPending. Each test builds its own FBTEST table, record and binding.
 */
#include "common/testdb.h"
#include "foundation/core/silentabort.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/fieldbinding.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

GASTRION_DB_TEST

namespace {
// The tests rest on these definitions: string(20) becomes the edit's maximum length, mandatory
// makes Take refuse an empty name, and the titles return in labels and messages.
const QString kBindingTables = QStringLiteral(R"(
TABLE FBTEST
KEY FB_NR
COL FB_NR     integer     "Nr."
COL FB_NAME   string(20)  "Name"        mandatory
COL FB_AB     date        "Gültig ab"
COL FB_AKTIV  boolean     "aktiv"
)");
} // namespace

class TestFieldBinding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void showTakeAndDirty()
    {
        TTestDataModule m(kBindingTables);
        TDDAccess record(QStringLiteral("FBTEST"), {QStringLiteral("FB_NR")});
        QWidget form;
        auto *layout = new QFormLayout(&form);
        TFieldBinding binding(record);
        // AddRow hands back the control it was given, so the test keeps a typed pointer. It also
        // names the control after its column and creates a label called "lbl" plus that name, with
        // the control as buddy.
        auto *name = binding.AddRow(layout, new QLineEdit, QStringLiteral("FB_NAME"));
        auto *from = binding.AddRow(layout, new TDDDateEdit, QStringLiteral("FB_AB"));
        auto *active = binding.AddRow(layout, new QCheckBox, QStringLiteral("FB_AKTIV"));
        QCOMPARE(name->objectName(), QStringLiteral("FB_NAME"));
        QCOMPARE(name->maxLength(), 20);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblFB_AB"))->text(),
                 QStringLiteral("Gültig ab:"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblFB_AB"))->buddy(), from);

        record.FieldValues.SetValue(QStringLiteral("FB_NAME"), QStringLiteral("Meier"));
        record.FieldValues.SetValue(QStringLiteral("FB_AB"),
                                    QVariant::fromValue(TDateTime::fromDate(QDate(2021, 7, 1))));
        // The spy is connected before Show, because filling the controls changes their contents
        // and must not count as an edit by the user.
        QSignalSpy edited(&binding, &TFieldBinding::Edited);
        binding.Show();
        QCOMPARE(edited.size(), 0);
        QVERIFY(!binding.IsDirty());
        QCOMPARE(from->text(), QStringLiteral("01.07.2021"));

        // The text becomes "Meierr", which differs from the shown value. Removing the letter again
        // clears the dirty state, so the state follows a comparison and is not a flag that stays
        // set.
        QTest::keyClicks(name, QStringLiteral("r"));
        QVERIFY(edited.size() > 0);
        QVERIFY(binding.IsDirty());
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!binding.IsDirty()); // back to what was shown

        // Dates are compared by value: "1.7.21" and the shown "01.07.2021" are the same day.
        from->setText(QStringLiteral("1.7.21"));
        QVERIFY(!binding.IsDirty()); // the same day, typed short
        active->setChecked(true);
        QVERIFY(binding.IsDirty());
        // Take has to store the changed check box and also read the short date text back as 1 July
        // 2021.
        binding.Take();
        QCOMPARE(record.FieldValues.GetValue(QStringLiteral("FB_AKTIV")).toBool(), true);
        QCOMPARE(record.FieldValues.GetValue(QStringLiteral("FB_AB")).value<TDateTime>(),
                 TDateTime::fromDate(QDate(2021, 7, 1)));
    }

    // A control added for later carries its column's name at once but joins the binding, in
    // the order added, only with AddPending; a second AddPending binds nothing twice.
    void addLater_bindsOnAddPending()
    {
        TTestDataModule m(kBindingTables);
        TDDAccess record(QStringLiteral("FBTEST"), {QStringLiteral("FB_NR")});
        TFieldBinding binding(record);
        auto *name = binding.AddLater(new QLineEdit, QStringLiteral("FB_NAME"));
        // The controls get no parent here, so the unique_ptrs own them. Declared after the
        // binding, they are destroyed before it.
        std::unique_ptr<QLineEdit> owner(name);
        std::unique_ptr<QCheckBox> aktiv(
            binding.AddLater(new QCheckBox, QStringLiteral("FB_AKTIV")));
        QCOMPARE(name->objectName(), QStringLiteral("FB_NAME"));
        QVERIFY(binding.Fields().isEmpty());
        binding.AddPending();
        binding.AddPending();
        QCOMPARE(binding.Fields().size(), 2);
        QCOMPARE(binding.Fields()[0].second, QStringLiteral("FB_NAME"));
        QCOMPARE(binding.Fields()[1].first, aktiv.get());
        QCOMPARE(name->maxLength(), 20);
    }

    void take_refusesMissingValueAndWrongDate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Each row breaks one rule only, so exactly one message and one focused control can be
        // expected. Here the date is valid and the name empty.
        QTest::newRow("missing name")
            << ""
            << "01.07.2021"
            << "Das Feld \"Name\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben."
            << "FB_NAME";
        // The name is filled, but February has no 31st day, so the date alone is refused. The
        // message quotes the text as typed.
        QTest::newRow("no date") << "Meier"
                                 << "31.02.2021"
                                 << "\"31.02.2021\" ist kein gültiges Datum. Bitte geben Sie das "
                                    "Datum als Tag.Monat.Jahr ein, zum Beispiel 20.07.2021."
                                 << "FB_AB";
    }
    void take_refusesMissingValueAndWrongDate()
    {
        QFETCH(QString, name);
        QFETCH(QString, date);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TTestDataModule m(kBindingTables);
        TDDAccess record(QStringLiteral("FBTEST"), {QStringLiteral("FB_NR")});
        QWidget form;
        auto *layout = new QFormLayout(&form);
        TFieldBinding binding(record);
        // The texts go straight into the controls without Show, as if the user had typed them into
        // an empty form.
        binding.AddRow(layout, new QLineEdit, QStringLiteral("FB_NAME"))->setText(name);
        binding.AddRow(layout, new TDDDateEdit, QStringLiteral("FB_AB"))->setText(date);
        form.show();
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // focus check at the end needs this activation.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY_THROWS_EXCEPTION(ESilentAbort, binding.Take());
        // The whole list is compared, so a second message would fail the test as well.
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
        QCOMPARE(QApplication::focusWidget(), binding.Control(focus));
    }
};

QTEST_MAIN(TestFieldBinding)
#include "tst_fieldbinding.moc"
