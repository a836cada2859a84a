/*
 * Drives the hotel data dialog opened by ExecMandantDlg against a test database and checks what it
 * shows, what it stores in row 1 of MANDANT and which messages it raises. A test builds a
 * TTestDataModule, stores a row first if it needs one, then creates a TModalDriver whose callback
 * operates the dialog while ExecMandantDlg blocks. The callback copies what it sees into locals,
 * and the checks follow once the call has returned. Besides the table, the tests look at the
 * global MandantVorgaben and at the change handler, both of which outlive a single test and are
 * therefore reset before each one.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/mandant.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/lookups/dlgmandant.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

GASTRION_DB_TEST

namespace {

// The order by name differs from the order by Id: by Id these would list as Belgien, Schweiz,
// Deutschland, Niederlande. A combo box sorted by the wrong column is therefore noticed.
const QStringList kCountries = {
    // Four countries instead of the whole list a new database carries.
    QStringLiteral("delete from LAENDER"),
    QStringLiteral("insert into LAENDER (Id, Bezeichnung) values ('DE', 'Deutschland')"),
    QStringLiteral("insert into LAENDER (Id, Bezeichnung) values ('CH', 'Schweiz')"),
    QStringLiteral("insert into LAENDER (Id, Bezeichnung) values ('BE', 'Belgien')"),
    QStringLiteral("insert into LAENDER (Id, Bezeichnung) values ('NL', 'Niederlande')"),
};

// Sample of text columns that must be empty when no row exists. The expected list is sized from
// this one, so a column can be added here alone.
const QStringList kTextFields = {
    QStringLiteral("M_NAME1"), QStringLiteral("M_NAME2"),     QStringLiteral("M_ORT"),
    QStringLiteral("M_EMAIL"), QStringLiteral("M_BANK3_BIC"),
};

// Relies on each input's object name being its column name. The result is null if no line edit has
// that name, and the callers dereference it directly, so pass only columns edited in a QLineEdit.
QLineEdit *Edit(QWidget *dialog, const QString &column)
{
    return dialog->findChild<QLineEdit *>(column);
}

// The column name is put into the SQL text because a bound parameter cannot stand for a column.
// Without row 1 the result is an invalid QVariant, which reads as an empty string or 0; tests that
// need to tell this from an empty column also check RowCount().
QVariant StoredValue(const TTestDataModule &m, const QString &column)
{
    QSqlQuery q
        = SqlRun(m.Conn(), QStringLiteral("select %1 from MANDANT where M_NR = 1").arg(column));
    return q.next() ? q.value(0) : QVariant();
}

int RowCount(const TTestDataModule &m)
{
    // An aggregate without "group by" yields one row even for an empty table, so the result of
    // next() needs no check.
    QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select count(*) from MANDANT"));
    q.next();
    return q.value(0).toInt();
}

// Puts row 1 in place before the dialog opens, so that it edits instead of inserting. TDDAccess is
// given no connection here, so the callers create their TTestDataModule first.
void StoreMandant(const QList<QPair<QString, QVariant>> &values)
{
    TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
    rec.InitData();
    rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
    for (const auto &[column, value] : values)
        rec.FieldValues.SetValue(column, value);
    QVERIFY(rec.Insert());
}

} // namespace

class TestDlgMandant : public QObject
{
    Q_OBJECT

    int m_changed = 0;
    // NAME1 as it stood while the handler ran. Reading it there, not after the dialog, shows that
    // MandantVorgaben was already up to date when the change was announced.
    QString m_nameWhenChanged;

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // The handler captures this object and stays installed for all tests, so cleanupTestCase()
        // has to remove it before the object goes away.
        SetMandantChangedHandler([this] {
            ++m_changed;
            m_nameWhenChanged = MandantVorgaben->NAME1;
        });
    }
    void cleanupTestCase() { SetMandantChangedHandler(nullptr); }
    // Qt Test calls this before each test function and before each data row, so m_changed counts
    // the notifications of one dialog run only.
    void init()
    {
        m_changed = 0;
        m_nameWhenChanged.clear();
        // Without this, a name loaded by an earlier test would still be there, and a check such as
        // the empty NAME1 after a failed write would depend on the order of the tests.
        MandantVorgaben = TMandantVorgaben();
    }

    void noRow_opensEmpty_okStoresRowOne()
    {
        TTestDataModule m(QString(), kCountries);
        QString title;
        QStringList shown, countries;
        // The driver must exist before ExecMandantDlg() is called, since that call returns only
        // when the dialog is closed. The callback only records: a failing QCOMPARE inside it would
        // return from the lambda alone and skip the click that closes the dialog.
        const TModalDriver driver([&](QWidget *dialog) {
            title = dialog->windowTitle();
            for (const QString &column : kTextFields)
                shown << Edit(dialog, column)->text();
            auto *land = dialog->findChild<TDDLookupComboBox *>(QStringLiteral("M_LAND"));
            for (int i = 0; i < land->count(); ++i)
                countries << land->itemText(i);
            shown << land->currentText();
            Edit(dialog, QStringLiteral("M_NAME1"))->setText(QStringLiteral("Hotel Am See"));
            Edit(dialog, QStringLiteral("M_ORT"))->setText(QStringLiteral("Seedorf"));
            Edit(dialog, QStringLiteral("M_BANK2_IBAN"))
                ->setText(QStringLiteral("DE02120300000000202051"));
            land->setCurrentIndex(land->findText(QStringLiteral("Niederlande")));
            Click(dialog, "btnOK");
        });
        QVERIFY(ExecMandantDlg(nullptr));
        QCOMPARE(title, QStringLiteral("Hoteldaten"));
        // Five text fields plus the country make six empty strings.
        QCOMPARE(shown, QStringList(kTextFields.size() + 1, QString()));
        QCOMPARE(countries,
                 (QStringList {"Belgien", "Deutschland", "Niederlande", "Schweiz"})); // by name
        QCOMPARE(RowCount(m), 1);
        QCOMPARE(StoredValue(m, QStringLiteral("M_NAME1")).toString(),
                 QStringLiteral("Hotel Am See"));
        QCOMPARE(StoredValue(m, QStringLiteral("M_ORT")).toString(), QStringLiteral("Seedorf"));
        QCOMPARE(StoredValue(m, QStringLiteral("M_LAND")).toString(),
                 QStringLiteral("Niederlande"));
        QCOMPARE(StoredValue(m, QStringLiteral("M_BANK2_IBAN")).toString(),
                 QStringLiteral("DE02120300000000202051"));
        // The currency was not entered in the dialog, so this checks a value that the new row gets
        // by default.
        QCOMPARE(StoredValue(m, QStringLiteral("M_LEITWAEHRUNG")).toString(),
                 QStringLiteral("EUR"));
        QCOMPARE(MandantVorgaben->NAME1, QStringLiteral("Hotel Am See"));
        QCOMPARE(m_changed, 1);
        QCOMPARE(m_nameWhenChanged, QStringLiteral("Hotel Am See")); // the caption can show it
    }

    // Opened from the menu (with an owner) as from the first start (none): the same width,
    // resizable, and ready for typing in the first field.
    void sameWidthEitherWay_resizable_focusOnFirstField()
    {
        TTestDataModule m(QString(), kCountries);
        QList<int> widths;
        QList<bool> resizable;
        QStringList focused;
        // Runs once per opening and appends to the lists, so index 0 is the dialog without an
        // owner and index 1 the one with it.
        const auto look = [&](QWidget *dialog) {
            widths << dialog->width();
            // A window of fixed size has equal minimum and maximum sizes.
            resizable << (dialog->minimumSize() != dialog->maximumSize());
            // QApplication::focusWidget() is null while no window of the application is active, so
            // the dialog is activated and waited for before the focus is read.
            QApplication::setActiveWindow(dialog);
            [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(dialog);
            focused << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QString());
            Click(dialog, "btnCancel");
        };
        {
            const TModalDriver driver(look);
            ExecMandantDlg(nullptr);
        }
        QWidget mainWindow;
        mainWindow.resize(1200, 800);
        mainWindow.show();
        {
            const TModalDriver driver(look);
            ExecMandantDlg(&mainWindow);
        }
        // Checked first because the next line indexes both entries; a dialog that never opened
        // would leave the list shorter.
        QCOMPARE(widths.size(), 2);
        QCOMPARE(widths[1], widths[0]);
        QCOMPARE(resizable, (QList<bool> {true, true}));
        QCOMPARE(focused, (QStringList {"M_NAME1", "M_NAME1"}));
    }

    // A placement kept narrower than the fields need (left by a window manager that allowed
    // it) is not taken: the dialog opens at its own size.
    void narrowPlacementIsIgnored()
    {
        TTestDataModule m(QString(), kCountries);
        // Never shown; it only serves to produce a geometry record 235 pixels wide in the format
        // of saveGeometry().
        QWidget narrow;
        narrow.setGeometry(100, 80, 235, 400);
        OpenUserSettings()->setValue(QStringLiteral("Forms/dlgMandant/Geometry"),
                                     narrow.saveGeometry());
        QSize opened, minimum;
        const TModalDriver driver([&](QWidget *dialog) {
            opened = dialog->size();
            minimum = dialog->minimumSize();
            Click(dialog, "btnCancel");
        });
        ExecMandantDlg(nullptr);
        // Makes sure that 235 really is too narrow. If the dialog's minimum fell below it, the
        // comparisons that follow would prove nothing about the stored placement.
        QVERIFY(minimum.width() > 235);
        QVERIFY(opened.width() >= minimum.width());
        QVERIFY(opened.height() >= minimum.height());
    }

    void fieldsOfOnePageStandInOneColumn()
    {
        TTestDataModule m(QString(), kCountries);
        QStringList columns; // per page: the distinct left edges of its fields
        const TModalDriver driver([&](QWidget *dialog) {
            auto *pages = dialog->findChild<QTabWidget *>();
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                QWidget *page = pages->widget(i);
                // Layouts normally settle through the event loop. Activating them here, the page
                // first and then the forms inside it, gives the fields their final positions
                // before they are measured.
                page->layout()->activate();
                for (QFormLayout *form : page->findChildren<QFormLayout *>())
                    form->activate();
                QSet<int> lefts;
                // Positions are mapped to the page because fields in different containers have x
                // values that cannot be compared directly. Lefts of 120, 120 and 124 would leave
                // two entries in the set and so "2". Rows without a field item are passed over; a
                // field item has to be a widget, not a nested layout.
                for (const QFormLayout *form : page->findChildren<QFormLayout *>())
                    for (int row = 0; row < form->rowCount(); ++row)
                        if (QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole))
                            lefts << field->widget()->mapTo(page, QPoint(0, 0)).x();
                columns << QString::number(lefts.size());
            }
            Click(dialog, "btnCancel");
        });
        ExecMandantDlg(nullptr);
        // Also fixes the number of pages at three, and a page without form fields would give "0".
        QCOMPARE(columns, (QStringList {"1", "1", "1"}));
    }

    // M_VGLAND and M_VGSTKZLOGIS are not touched in the callback, so their unchanged values show
    // that saving an edited name does not reset the rest of the row.
    void existingRow_shownAndUpdated_defaultsKept()
    {
        TTestDataModule m(QString(), kCountries);
        StoreMandant({{"M_NAME1", "Alt"},
                      {"M_LAND", "Schweiz"},
                      {"M_VGLAND", "Deutschland"},
                      {"M_VGSTKZLOGIS", 2}});
        QString name, land;
        const TModalDriver driver([&](QWidget *dialog) {
            name = Edit(dialog, QStringLiteral("M_NAME1"))->text();
            land = dialog->findChild<TDDLookupComboBox *>(QStringLiteral("M_LAND"))->currentText();
            Edit(dialog, QStringLiteral("M_NAME1"))->setText(QStringLiteral("Neu"));
            Click(dialog, "btnOK");
        });
        QVERIFY(ExecMandantDlg(nullptr));
        QCOMPARE(name, QStringLiteral("Alt"));
        QCOMPARE(land, QStringLiteral("Schweiz"));
        QCOMPARE(RowCount(m), 1);
        QCOMPARE(StoredValue(m, QStringLiteral("M_NAME1")).toString(), QStringLiteral("Neu"));
        QCOMPARE(StoredValue(m, QStringLiteral("M_LAND")).toString(), QStringLiteral("Schweiz"));
        QCOMPARE(StoredValue(m, QStringLiteral("M_VGLAND")).toString(),
                 QStringLiteral("Deutschland"));
        QCOMPARE(StoredValue(m, QStringLiteral("M_VGSTKZLOGIS")).toInt(), 2);
        QCOMPARE(MandantVorgaben->VGSTKZLOGIS, 2);
    }

    void mandatoryFieldEmpty_namesItAndStoresNothing()
    {
        TTestDataModule m(QString(), kCountries);
        bool stillOpen = false;
        QString focused;
        int page = -1;
        const TModalDriver driver([&](QWidget *dialog) {
            Edit(dialog, QStringLiteral("M_ORT"))->setText(QStringLiteral("Seedorf"));
            // Leaves the first page on purpose: only then does ending up on page 0 show that the
            // dialog went back to the missing field.
            dialog->findChild<QTabWidget *>()->setCurrentIndex(2);
            Click(dialog, "btnOK");
            stillOpen = dialog->isVisible();
            // Asks the dialog, not the application, for its focus widget, which works even if the
            // window is not active.
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            page = dialog->findChild<QTabWidget *>()->currentIndex();
            // The answer is queued before the click because the typed town counts as a change and
            // closing asks about it.
            m.Env.Msgs().QueueAnswer(mrNo);
            Click(dialog, "btnCancel");
        });
        QVERIFY(!ExecMandantDlg(nullptr));
        QVERIFY(stillOpen);
        QCOMPARE(m.Env.Msgs().Texts(),
                 (QStringList {QStringLiteral("Das Feld \"Adresszeile 1\" muß einen Wert besitzen. "
                                              "Bitte ergänzen Sie die Angaben."),
                               QStringLiteral("Änderungen speichern ?")}));
        QCOMPARE(focused, QStringLiteral("M_NAME1"));
        QCOMPARE(page, 0);
        QCOMPARE(RowCount(m), 0);
        QCOMPARE(m_changed, 0);
    }

    // A write that fails keeps the dialog open with the input, and says why in the record
    // access's words.
    void failedWrite_keepsDialogOpenWithInput()
    {
        TTestDataModule m(QString(), kCountries);
        bool stillOpen = false;
        QString name;
        const TModalDriver driver([&](QWidget *dialog) {
            Edit(dialog, QStringLiteral("M_NAME1"))->setText(QStringLiteral("Mein Hotel"));
            auto *land = dialog->findChild<TDDLookupComboBox *>(QStringLiteral("M_LAND"));
            land->setCurrentIndex(land->findText(QStringLiteral("Deutschland")));
            // The German rates, stored with the row, cannot be written.
            m.Db->Exec({QStringLiteral("alter table MWST rename to MWST_WEG")});
            Click(dialog, "btnOK");
            stillOpen = dialog->isVisible();
            name = Edit(dialog, QStringLiteral("M_NAME1"))->text();
            m.Env.Msgs().QueueAnswer(mrNo);
            Click(dialog, "btnCancel");
        });
        QVERIFY(!ExecMandantDlg(nullptr));
        QVERIFY(stillOpen);
        QCOMPARE(name, QStringLiteral("Mein Hotel"));
        // One message for the failed write and one for the question on closing.
        QCOMPARE(m.Env.Msgs().Texts().size(), 2);
        // Only the beginning is compared, as the text after it gives the cause and is not fixed by
        // this test.
        QVERIFY2(m.Env.Msgs().Texts().first().startsWith(
                     QStringLiteral("Fehler beim Einfügen des Datensatzes: ")),
                 qPrintable(m.Env.Msgs().Texts().first()));
        QCOMPARE(m.Env.Msgs().Texts().last(), QStringLiteral("Änderungen speichern ?"));
        // The hotel row must not remain on its own when the rates stored with it fail.
        QCOMPARE(RowCount(m), 0);
        QCOMPARE(m_changed, 0);
        QCOMPARE(MandantVorgaben->NAME1, QString());
    }

    // Another login stores the hotel data while this dialog, opened without them, is open (two
    // first starts at once): "OK" stores nothing of what was typed here, says so in German with
    // where to change them, and goes on with the data stored there.
    void storedElsewhereMeanwhile_takesThoseAndSaysSo()
    {
        TTestDataModule m(QString(), kCountries);
        // Starts as true so that the check below fails if the callback never ran.
        bool stillOpen = true;
        const TModalDriver driver([&](QWidget *dialog) {
            Edit(dialog, QStringLiteral("M_NAME1"))->setText(QStringLiteral("Mein Hotel"));
            // Inserted after the dialog has opened without a row, so "OK" meets a row 1 that was
            // not there at the start.
            m.Db->Exec({QStringLiteral("insert into MANDANT (M_NR, M_NAME1, M_ORT, "
                                       "M_LEITWAEHRUNG, M_ZWEITWAEHRUNG) values (1, 'Andere', "
                                       "'Anderswo', 'EUR', 'EUR')")});
            Click(dialog, "btnOK");
            stillOpen = dialog->isVisible();
        });
        // True although the typed input was dropped: hotel data exist and the program can go on
        // with them.
        QVERIFY(ExecMandantDlg(nullptr));
        QVERIFY(!stillOpen);
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral(
                     "Unter einer anderen Anmeldung wurden soeben die Hoteldaten eingegeben; die "
                     "hier eingegebenen Daten wurden nicht gespeichert. Das Programm arbeitet mit "
                     "den dort eingegebenen Hoteldaten. Sie können sie unter \"Optionen\" → "
                     "\"Hotel-Daten\" ändern.")});
        // Reported as information, not as an error.
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtInformation);
        QCOMPARE(RowCount(m), 1);
        QCOMPARE(StoredValue(m, QStringLiteral("M_NAME1")).toString(), QStringLiteral("Andere"));
        QCOMPARE(MandantVorgaben->NAME1, QStringLiteral("Andere"));
        QCOMPARE(MandantVorgaben->ORT, QStringLiteral("Anderswo"));
        QCOMPARE(m_changed, 1);
        QCOMPARE(m_nameWhenChanged, QStringLiteral("Andere"));
    }

    // Every way of closing with a typed change asks; Ja stores as OK does.
    void closingWithAChangeAsks_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("closings"); // closings it takes: Abbrechen keeps it open once
        // Three ways times three answers give nine rows, with names such as "Escape, Ja".
        for (const char *way : {"Abbrechen", "Escape", "title bar"}) {
            QTest::addRow("%s, Ja", way) << way << int(mrYes) << true << 1;
            QTest::addRow("%s, Nein", way) << way << int(mrNo) << false << 1;
            QTest::addRow("%s, Abbrechen", way) << way << int(mrCancel) << false << 2;
        }
    }
    void closingWithAChangeAsks()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(bool, stored);
        QFETCH(int, closings);
        TTestDataModule m(QString(), kCountries);
        StoreMandant({{QStringLiteral("M_NAME1"), QStringLiteral("Alt")}});
        QList<bool> openAfter;
        const TModalDriver driver([&](QWidget *dialog) {
            QApplication::setActiveWindow(dialog);
            [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(dialog);
            Edit(dialog, QStringLiteral("M_NAME1"))->setFocus();
            // End clears any selection and puts the cursor behind "Alt", so that typing gives "Alt
            // Neu" instead of replacing the text.
            QTest::keyClick(Edit(dialog, QStringLiteral("M_NAME1")), Qt::Key_End);
            QTest::keyClicks(Edit(dialog, QStringLiteral("M_NAME1")), QStringLiteral(" Neu"));
            m.Env.Msgs().QueueAnswer(answer);
            m.Env.Msgs().QueueAnswer(mrNo); // a second closing drops the change
            // With mrCancel, the first closing leaves the dialog open and the second takes the
            // queued mrNo, so openAfter becomes true, false. With mrYes or mrNo, one closing is
            // enough and openAfter is just false.
            for (int i = 0; i < closings; ++i) {
                if (way == u"Abbrechen")
                    Click(dialog, "btnCancel");
                else if (way == u"Escape")
                    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
                else
                    dialog->close();
                openAfter << dialog->isVisible();
            }
        });
        QCOMPARE(ExecMandantDlg(nullptr), stored);
        QVERIFY(driver.Done());
        QCOMPARE(openAfter.first(), closings > 1);
        QCOMPARE(openAfter.last(), false);
        // One question for each closing, so "Abbrechen" expects the same text twice.
        QCOMPARE(m.Env.Msgs().Texts(), QStringList(closings, "Änderungen speichern ?"));
        QCOMPARE(StoredValue(m, QStringLiteral("M_NAME1")).toString(),
                 stored ? QStringLiteral("Alt Neu") : QStringLiteral("Alt"));
        QCOMPARE(m_changed, stored ? 1 : 0);
    }

    void closingUnchangedAsksNothing()
    {
        TTestDataModule m(QString(), kCountries);
        StoreMandant({{QStringLiteral("M_NAME1"), QStringLiteral("Alt")}});
        const TModalDriver driver([](QWidget *dialog) {
            QApplication::setActiveWindow(dialog);
            [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(dialog);
            // Falls back to the dialog itself when nothing in it has the focus, because keyClick()
            // needs a widget.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        });
        QVERIFY(!ExecMandantDlg(nullptr));
        QVERIFY(driver.Done());
        // No answer was queued, and no message of any kind may appear.
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDlgMandant)
#include "tst_dlgmandant.moc"
