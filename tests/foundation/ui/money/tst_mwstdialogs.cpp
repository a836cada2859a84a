/*
 * Drives the VAT rate editor and the currency editor through their child widgets, then checks the
 * recorded messages, the dialog state and buttons, and the rows read back from the database. A
 * database test builds a TTestDataModule, inserts its rows and only then creates the dialog, so
 * the dialog finds them on opening. Replies to questions are queued before the click that raises
 * the question, because the click returns only after the question is answered. The tests of the
 * entry functions run a modal dialog and operate it from a TModalDriver. They also set the global
 * Mwst or CurrencyCalc to a local object and clear it again.
 */
#include "common/modaldriver.h"
#include "common/moneyrows.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/money/dlgqscurrency.h"
#include "foundation/ui/money/dlgqsmwst.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

GASTRION_DB_TEST

namespace {

// One line per stored rate: "code|date|rate|kind|text".
QStringList StoredRates(const QSqlDatabase &db)
{
    // The tests compare whole lists, so the order has to be fixed by code and start date. A row
    // reads, for example, "1|2007-01-01|19|1|19% MwSt.".
    QSqlQuery q
        = SqlRun(db,
                 QStringLiteral("select MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, "
                                "MWST_TEXT from MWST order by MWST_STKZ, MWST_GUELTIGAB"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(q.value(0).toInt())
                    .arg(VariantToDateTime(q.value(1)).date().toString(Qt::ISODate))
                    .arg(q.value(2).toDouble())
                    .arg(q.value(3).toInt())
                    .arg(q.value(4).toString());
    return rows;
}

// One line per currency: "code|rate".
QStringList StoredCurrencies(const QSqlDatabase &db)
{
    // The rate is written as a plain number with a decimal point, so 0.9 gives "CHF|0.9" here
    // while the dialog shows "0,9".
    QSqlQuery q = SqlRun(
        db, QStringLiteral("select WR_KUERZEL, WR_KURS from WAEHRUNG order by WR_KUERZEL"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2").arg(q.value(0).toString()).arg(q.value(1).toDouble());
    return rows;
}

// The enabled states of the three buttons, compared as one value. TButtons {true, false, true}
// means that a new row can be started, there is nothing to save, and the current row can be
// deleted.
struct TButtons
{
    bool Neu, Speichern, Loeschen;
    friend bool operator==(const TButtons &, const TButtons &) = default;
};

// The braces fill TButtons by position, so the order here must match the order of its members.
TButtons ButtonStates(QWidget *dlg)
{
    return {Child<QPushButton>(dlg, "btnNeu")->isEnabled(),
            Child<QPushButton>(dlg, "btnSpeichern")->isEnabled(),
            Child<QPushButton>(dlg, "btnLoeschen")->isEnabled()};
}

// Collects the cells as the user reads them, with formatted dates and numbers, and not the stored
// values. A row that does not exist gives empty strings.
QStringList GridRow(QWidget *dlg, const char *grid, int row)
{
    const QAbstractItemModel *model = Child<QTableView>(dlg, grid)->model();
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
        cells << model->index(row, c).data().toString();
    return cells;
}

// Gives -1 when no row is current, because an invalid model index has row -1.
int SelectedGridRow(QWidget *dlg, const char *grid)
{
    return Child<QTableView>(dlg, grid)->selectionModel()->currentIndex().row();
}

// Moves the current row as a user would, which also makes the dialog deal with a row being edited.
// The move can be refused, so a caller that depends on it checks SelectedGridRow afterwards.
void ChooseGridRow(QWidget *dlg, const char *grid, int row)
{
    auto *view = Child<QTableView>(dlg, grid);
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect
                                                | QItemSelectionModel::Rows);
    QCoreApplication::processEvents(); // a row being edited is stored right after the move
}

// Focus and key events need an active window, so tests that use QApplication::focusWidget or leave
// a field by key wait here until the window is active.
void ShowAndActivate(QWidget *dlg)
{
    dlg->show();
    QApplication::setActiveWindow(dlg);
    QVERIFY(QTest::qWaitForWindowActive(dlg));
}

// "title bar": the close event that the title bar's button and Alt+F4 send.
void CloseBy(QDialog *dlg, const QString &way)
{
    // Escape goes to the focused widget and not to the dialog, so it also has to get past the
    // input field. This needs an active window, as there is no focus widget without one.
    if (way == u"Schließen")
        Click(dlg, "btnSchliessen");
    else if (way == u"Escape")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        dlg->close();
}

const QString kRateMandatory = QStringLiteral(
    "Das Feld \"Steuersatz\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben.");

} // namespace

class TestMwstDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs none of the test functions when initTestCase skips, so the condition is tested
    // once for the whole class.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // ---- VAT rates -------------------------------------------------------------------------

    void newRowStartsOnFirstOfNextYear()
    {
        // The start is the first of January of the year after the given date, whatever the day:
        // both 15 June and 31 December 2018 give 2019. A date already on 1 January still moves on,
        // so 1 January 2019 gives 2020.
        const TMwstRow r = TMwstTable::NewRow(3, QDate(2018, 6, 15));
        QCOMPARE(r.GueltigAb, Day(2019, 1, 1));
        QCOMPARE(r.Stkz, 3);
        QCOMPARE(r.ImHundert, 1);
        QCOMPARE(TMwstTable::NewRow(3, QDate(2018, 12, 31)).GueltigAb, Day(2019, 1, 1));
        QCOMPARE(TMwstTable::NewRow(3, QDate(2019, 1, 1)).GueltigAb, Day(2020, 1, 1));
    }

    // Codes 12 and -1 are not offered and fall back to code 1. Code 0 is a valid code and must not
    // be taken for a missing one.
    void mwstShowsTheRowsOfTheCode_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("code 3") << 3 << QStringLiteral("3");
        QTest::newRow("code 0") << 0 << QStringLiteral("0");
        QTest::newRow("outside: code 1") << 12 << QStringLiteral("1");
        QTest::newRow("negative: code 1") << -1 << QStringLiteral("1");
    }
    void mwstShowsTheRowsOfTheCode()
    {
        QFETCH(int, given);
        QFETCH(QString, shown);
        TTestDataModule m;
        // The later rate is inserted first, so the grid can show 2007 above 2020 only by sorting.
        // The two rows also differ in kind: 0 is shown as "von Hundert" and 1 as "im Hundert".
        InsertRate(m.Conn(), 1, Day(2020, 7, 1), 16, 1, QStringLiteral("16% MwSt."));
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 0, QStringLiteral("19% MwSt."));
        InsertRate(m.Conn(), 3, Day(2007, 1, 1), 7, 1, QStringLiteral("7% MwSt."));
        TDlgQSMwst dlg(nullptr, m.Conn(), given);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Steuersätze bearbeiten"));
        QCOMPARE(Child<QComboBox>(&dlg, "cbSatz")->currentText(), shown);
        QCOMPARE(Child<QComboBox>(&dlg, "cbSatz")->count(), 10);
        QCOMPARE(dlg.AktStKz(), shown.toInt());
        const QAbstractItemModel *model = Child<QTableView>(&dlg, "grdMwst")->model();
        // The cell contents are checked for code 1 only, which has two rows. Code 3 has one row
        // and code 0 has none, and they serve the checks below.
        if (shown == u"1") {
            QCOMPARE(model->rowCount(), 2);
            QCOMPARE(GridRow(&dlg, "grdMwst", 0),
                     QStringList({"01.01.2007", "19,00", "von Hundert", "19% MwSt.", ""}));
            QCOMPARE(GridRow(&dlg, "grdMwst", 1),
                     QStringList({"01.07.2020", "16,00", "im Hundert", "16% MwSt.", ""}));
            QCOMPARE(Child<QLineEdit>(&dlg, "DBEdit3")->text(), QStringLiteral("19,00"));
            QCOMPARE(Child<QComboBox>(&dlg, "cbBerechnungsart")->currentText(),
                     QStringLiteral("von Hundert"));
            QCOMPARE(Child<TDDDateEdit>(&dlg, "edGueltigAb")->Date(), QDate(2007, 1, 1));
        }
        // A code without rates leaves nothing to edit: deleting and the rate field are disabled
        // and no grid row is current. With rates, the first row is current on opening.
        const bool hasRows = model->rowCount() > 0;
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, false, hasRows}));
        QCOMPARE(Child<QLineEdit>(&dlg, "DBEdit3")->isEnabled(), hasRows);
        QCOMPARE(SelectedGridRow(&dlg, "grdMwst"), hasRows ? 0 : -1);
        QCOMPARE(dlg.State(), TQSDataSet::dsBrowse);
    }

    void mwstClientAreaFitsTheCloseButton()
    {
        TTestDataModule m;
        TDlgQSMwst dlg(nullptr, m.Conn(), 0);
        const QWidget *close = Child<QPushButton>(&dlg, "btnSchliessen");
        // The button may sit inside a nested widget, so its corner is mapped into the dialog's
        // coordinates before the distances are taken.
        const QRect r(close->mapTo(&dlg, QPoint(0, 0)), close->size());
        // The edge is computed as x plus width because QRect::right() lies one pixel further left.
        // The margin to the right and to the bottom must be 8 pixels.
        QCOMPARE(dlg.width() - (r.x() + r.width()), 8);
        QCOMPARE(dlg.height() - (r.y() + r.height()), 8);
    }

    void mwstNewRowIsSaved()
    {
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        dlg.show();
        // The focus check after "btnNeu" needs an active window.
        QApplication::setActiveWindow(&dlg);
        Click(&dlg, "btnNeu");
        QCOMPARE(dlg.State(), TQSDataSet::dsInsert);
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, true, true}));
        // The dialog proposes the start from today's date, so the expected value is computed from
        // the clock and not written down.
        QCOMPARE(Child<TDDDateEdit>(&dlg, "edGueltigAb")->Date(),
                 QDate(QDate::currentDate().year() + 1, 1, 1));
        QCOMPARE(Child<QComboBox>(&dlg, "cbBerechnungsart")->currentText(),
                 QStringLiteral("im Hundert"));
        // The rate has no default. It is left empty and gets the focus, as it is the value the
        // user has to supply.
        QCOMPARE(Child<QLineEdit>(&dlg, "DBEdit3")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, "DBEdit3"));

        // The proposed start is replaced by a fixed date, so that the stored row does not depend
        // on the day the test runs.
        Child<TDDDateEdit>(&dlg, "edGueltigAb")->SetDate(QDate(2020, 7, 1));
        Type(&dlg, "DBEdit3", QStringLiteral("16"));
        QTest::keyClick(Child<QLineEdit>(&dlg, "DBEdit3"),
                        Qt::Key_Tab); // leaving the rate fills the text
        QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), QStringLiteral("16% MwSt."));
        Type(&dlg, "edExtKz", QStringLiteral("B"));
        Click(&dlg, "btnSpeichern");

        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(StoredRates(m.Conn()),
                 QStringList({"1|2007-01-01|19|1|19% MwSt.", "1|2020-07-01|16|1|16% MwSt."}));
        QCOMPARE(dlg.State(), TQSDataSet::dsBrowse);
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, false, true}));
        // The row is looked up through the selection and not by a fixed number, which also proves
        // that the saved row is the current one after the grid has been sorted again.
        QCOMPARE(GridRow(&dlg, "grdMwst", SelectedGridRow(&dlg, "grdMwst")),
                 QStringList({"01.07.2020", "16,00", "im Hundert", "16% MwSt.", "B"}));
    }

    // Leaving the rate field fills in a text made from the rate, but only where the text is empty
    // or blank and there is a rate. The text repeats the rate as typed: "7,5" gives "7,5% MwSt.",
    // not "7,50% MwSt.".
    void mwstDefaultTextOnlyForAnEmptyText_data()
    {
        QTest::addColumn<QString>("satz");
        QTest::addColumn<QString>("textBefore");
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("whole rate")
            << QStringLiteral("19") << QString() << QStringLiteral("19% MwSt.");
        QTest::newRow("rate with decimals")
            << QStringLiteral("7,5") << QString() << QStringLiteral("7,5% MwSt.");
        QTest::newRow("blanks count as empty")
            << QStringLiteral("7") << QStringLiteral("  ") << QStringLiteral("7% MwSt.");
        QTest::newRow("text kept")
            << QStringLiteral("19") << QStringLiteral("Normal") << QStringLiteral("Normal");
        QTest::newRow("no rate") << QString() << QString() << QString();
    }
    void mwstDefaultTextOnlyForAnEmptyText()
    {
        QFETCH(QString, satz);
        QFETCH(QString, textBefore);
        QFETCH(QString, textAfter);
        TTestDataModule m;
        TDlgQSMwst dlg(nullptr, m.Conn(), 2);
        ShowAndActivate(&dlg);
        Click(&dlg, "btnNeu");
        // The text has to be there before the rate is left, because leaving the rate is the moment
        // at which the dialog decides whether to propose one.
        Type(&dlg, "edBezeichnung", textBefore);
        Type(&dlg, "DBEdit3", satz);
        QTest::keyClick(Child<QLineEdit>(&dlg, "DBEdit3"), Qt::Key_Tab); // leaves the rate
        QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), textAfter);
        QCOMPARE(dlg.State(), TQSDataSet::dsInsert); // leaving stores nothing by itself
    }

    // Each row has one fault, so exactly one message is expected. A missing value is reported as
    // information, a wrong one as a warning.
    void mwstBadInputIsRefused_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("satz");
        QTest::addColumn<int>("kind"); // index: 0 von Hundert, 1 im Hundert
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("dlgType");
        const QDate free(2024, 1, 1);
        QTest::newRow("no rate") << free << QString() << 1 << kRateMandatory << int(mtInformation);
        QTest::newRow("no number")
            << free << QStringLiteral("neunzehn") << 1
            << QStringLiteral("\"neunzehn\" ist kein gültiger Steuersatz.") << int(mtWarning);
        // A comma is the decimal separator and a grouping point is not accepted beside it, so
        // "1.000,5" is refused as a whole and not read as 1000.5.
        QTest::newRow("two separators")
            << free << QStringLiteral("1.000,5") << 1
            << QStringLiteral("\"1.000,5\" ist kein gültiger Steuersatz.") << int(mtWarning);
        QTest::newRow("above 100")
            << free << QStringLiteral("119") << 1
            << QStringLiteral("Der Steuersatz muss zwischen 0 und 100 % liegen.") << int(mtWarning);
        QTest::newRow("below 0") << free << QStringLiteral("-7") << 1
                                 << QStringLiteral(
                                        "Der Steuersatz muss zwischen 0 und 100 % liegen.")
                                 << int(mtWarning);
        // The general range includes 100, so this case has a message of its own that names the
        // kind of calculation as the reason.
        QTest::newRow("100 von Hundert")
            << free << QStringLiteral("100") << 0
            << QStringLiteral("Ein Steuersatz von 100 % ist mit der Berechnungsart \"von Hundert\" "
                              "nicht möglich.")
            << int(mtWarning);
        // Collides with the rate that the test stores for code 1 from 1 January 2007. The message
        // shows the date in the German form.
        QTest::newRow("first day taken")
            << QDate(2007, 1, 1) << QStringLiteral("16") << 1
            << QStringLiteral(
                   "Für das Steuersatz-Kennzeichen 1 gibt es bereits einen Steuersatz, der ab dem "
                   "01.01.2007 gilt.\rBitte wählen Sie ein anderes Datum.")
            << int(mtWarning);
        // This date counts as no date at all, so the answer is the message for a missing value and
        // not one about a wrong date.
        QTest::newRow("no first day") << QDate(1899, 12, 30) << QStringLiteral("16") << 1
                                      << QStringLiteral("Das Feld \"Gültig ab\" muß einen Wert "
                                                        "besitzen. Bitte ergänzen Sie die Angaben.")
                                      << int(mtInformation);
    }
    void mwstBadInputIsRefused()
    {
        QFETCH(QDate, date);
        QFETCH(QString, satz);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, dlgType);
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        // Taken before the dialog exists, so the comparison at the end covers everything the
        // refused save could have changed.
        const QStringList before = StoredRates(m.Conn());
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        dlg.show();
        Click(&dlg, "btnNeu");
        Child<TDDDateEdit>(&dlg, "edGueltigAb")->SetDate(date);
        // The index of the kind equals the stored number, 0 or 1.
        Child<QComboBox>(&dlg, "cbBerechnungsart")->setCurrentIndex(kind);
        Type(&dlg, "DBEdit3", satz);
        // A text is entered in every case, so that its survival can be checked after the refusal.
        Type(&dlg, "edBezeichnung", QStringLiteral("Eingabe"));
        Click(&dlg, "btnSpeichern");

        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
        QCOMPARE(int(m.Env.Msgs().Requests().first().DlgType), dlgType);
        QCOMPARE(StoredRates(m.Conn()), before);
        // Nothing typed is lost: the row is still being entered.
        QCOMPARE(dlg.State(), TQSDataSet::dsInsert);
        // The field must still show the raw input, even text that is no number such as "neunzehn",
        // so that the user can correct it.
        QCOMPARE(Child<QLineEdit>(&dlg, "DBEdit3")->text(), satz);
        QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), QStringLiteral("Eingabe"));
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, true, true}));
    }

    // Follows a stored row through two edits: one that is accepted, and one whose new start date
    // collides with another row.
    void mwstChangedRowIsSaved()
    {
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        InsertRate(m.Conn(), 1, Day(2020, 7, 1), 16, 1, QStringLiteral("16% MwSt."));
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        dlg.show();
        ChooseGridRow(&dlg, "grdMwst", 1);
        QCOMPARE(Child<QLineEdit>(&dlg, "DBEdit3")->text(), QStringLiteral("16,00"));
        // No button starts editing; the first change to a field turns browsing into editing and
        // enables saving.
        Type(&dlg, "edBezeichnung", QStringLiteral("Senkung"));
        QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, true, true}));
        Child<TDDDateEdit>(&dlg, "edGueltigAb")->SetDate(QDate(2020, 7, 2));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // The start date is part of what identifies a row. There must still be two rows, so the
        // change has moved the existing row and not added a third.
        QCOMPARE(StoredRates(m.Conn()),
                 QStringList({"1|2007-01-01|19|1|19% MwSt.", "1|2020-07-02|16|1|Senkung"}));

        // Moving a start onto the start of another row is refused; typing the date begins
        // editing, and typing over the selected date replaces it whole.
        auto *from = Child<TDDDateEdit>(&dlg, "edGueltigAb");
        from->selectAll();
        QTest::keyClicks(from, QStringLiteral("1.1.07"));
        QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
        Click(&dlg, "btnSpeichern");
        // The first save gave no message, so a count of 1 belongs to the refused one.
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().startsWith(
            QStringLiteral("Für das Steuersatz-Kennzeichen 1")));
        QCOMPARE(StoredRates(m.Conn()),
                 QStringList({"1|2007-01-01|19|1|19% MwSt.", "1|2020-07-02|16|1|Senkung"}));
    }

    // Leaving an edited row, by the grid or by the code box, stores it without asking. When the
    // row is refused, the move is undone, so the typed values never end up beside the wrong row or
    // code.
    void mwstMovingOnStoresTheEditedRow()
    {
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        InsertRate(m.Conn(), 1, Day(2020, 7, 1), 16, 1, QStringLiteral("16% MwSt."));
        InsertRate(m.Conn(), 3, Day(2007, 1, 1), 7, 1, QStringLiteral("7% MwSt."));
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        dlg.show();
        // Row 0 is current on opening, so this edits the rate of 2007.
        Type(&dlg, "edBezeichnung", QStringLiteral("Normal"));
        ChooseGridRow(&dlg, "grdMwst", 1);
        QCOMPARE(dlg.State(), TQSDataSet::dsBrowse);
        QCOMPARE(SelectedGridRow(&dlg, "grdMwst"), 1);
        QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), QStringLiteral("16% MwSt."));
        QVERIFY(StoredRates(m.Conn()).contains(QStringLiteral("1|2007-01-01|19|1|Normal")));

        // A refused row keeps the selection and what was typed.
        Type(&dlg, "DBEdit3", QStringLiteral("150"));
        // The grid has already moved when the save is refused, so the selection has to come back
        // to row 1.
        ChooseGridRow(&dlg, "grdMwst", 0);
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Der Steuersatz muss zwischen 0 und 100 % liegen.")});
        QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
        QCOMPARE(SelectedGridRow(&dlg, "grdMwst"), 1);
        QCOMPARE(Child<QLineEdit>(&dlg, "DBEdit3")->text(), QStringLiteral("150"));

        // Another code: stored first as well; refused, the code stays.
        auto *codes = Child<QComboBox>(&dlg, "cbSatz");
        // Setting the index from code does not emit activated, which Qt sends only for a choice
        // made by the user. The test emits it by hand to imitate that choice.
        codes->setCurrentIndex(3);
        emit codes->activated(3);
        // The rate is still 150, so the switch is refused and the box itself goes back from 3 to
        // 1, in step with AktStKz.
        QCOMPARE(codes->currentIndex(), 1);
        QCOMPARE(dlg.AktStKz(), 1);
        // With a valid rate the very same switch goes through: row 2020 is stored with 15 and the
        // grid then shows the rate of code 3.
        Type(&dlg, "DBEdit3", QStringLiteral("15"));
        codes->setCurrentIndex(3);
        emit codes->activated(3);
        QCOMPARE(dlg.AktStKz(), 3);
        QCOMPARE(GridRow(&dlg, "grdMwst", 0),
                 QStringList({"01.01.2007", "7,00", "im Hundert", "7% MwSt.", ""}));
        QVERIFY(StoredRates(m.Conn()).contains(QStringLiteral("1|2020-07-01|15|1|16% MwSt.")));
    }

    // Only an explicit yes deletes; no and cancel both leave the rate as it is.
    void mwstDelete_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Yes") << int(mrYes) << true;
        QTest::newRow("No") << int(mrNo) << false;
        QTest::newRow("Cancel") << int(mrCancel) << false;
    }
    void mwstDelete()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        dlg.show();
        // The reply has to be waiting before the click, because the question comes up while the
        // click is being handled.
        m.Env.Msgs().QueueAnswer(answer);
        Click(&dlg, "btnLoeschen");
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Möchten Sie den Steuersatz wirklich löschen?")});
        const TMsgRequest &question = m.Env.Msgs().Requests().first();
        QCOMPARE(question.DlgType, mtConfirmation);
        QCOMPARE(question.Buttons, int(mbYes | mbNo | mbCancel));
        QCOMPARE(StoredRates(m.Conn()).isEmpty(), deleted);
        // After the only rate has gone there is nothing left to delete, so the button follows the
        // outcome.
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, false, !deleted}));
    }

    // "Löschen" on a rate not stored yet drops it; the question is about stored rates.
    void mwstDeleteOfANewRowAsksNothing()
    {
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        dlg.show();
        Click(&dlg, "btnNeu");
        Type(&dlg, "DBEdit3", QStringLiteral("16"));
        Click(&dlg, "btnLoeschen");
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        QCOMPARE(dlg.State(), TQSDataSet::dsBrowse);
        // The stored rate of 2007 must survive: deleting applies to the new row and not to the row
        // that was current before.
        QCOMPARE(StoredRates(m.Conn()).size(), 1);
    }

    // Three ways of closing with three answers each give nine rows. All ways must behave alike;
    // only cancel keeps the window open, and only yes changes the stored text.
    void mwstClosingAsksForTheUnsavedRow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        for (const char *way : {"Schließen", "Escape", "title bar"}) {
            // Qt Test stores a string literal given to a QString column as a QString, so the plain
            // literals fit the declared types.
            QTest::addRow("%s, Ja", way) << way << int(mrYes) << true << "anders";
            QTest::addRow("%s, Nein", way) << way << int(mrNo) << true << "19% MwSt.";
            QTest::addRow("%s, Abbrechen", way) << way << int(mrCancel) << false << "19% MwSt.";
        }
    }
    void mwstClosingAsksForTheUnsavedRow()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        // The window must be active, or the Escape case would have no focused widget to send its
        // key to.
        ShowAndActivate(&dlg);
        Type(&dlg, "edBezeichnung", QStringLiteral("anders"));
        m.Env.Msgs().QueueAnswer(answer);
        CloseBy(&dlg, way);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Änderungen speichern ?"});
        QCOMPARE(!dlg.isVisible(), closed);
        QCOMPARE(StoredRates(m.Conn()), QStringList({"1|2007-01-01|19|1|" + stored}));
        // After cancel the typed text has to be still in the field, not reloaded from the table.
        if (!closed)
            QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), QStringLiteral("anders"));
    }

    void mwstMissingTableClosesTheEditor()
    {
        TTestDataModule m;
        // The tests that follow use MWST again, so they rely on their own TTestDataModule giving
        // them an intact table.
        m.Db->Exec({QStringLiteral("drop table MWST")});
        // The dialog is never shown to the user here, so the call comes back at once with Rejected
        // and needs no driver to close it.
        QCOMPARE(ExecMwstDlg(nullptr, m.Conn(), 1), int(QDialog::Rejected));
        QCOMPARE(
            m.Env.Msgs().Texts(),
            QStringList {QStringLiteral("Die Steuersatztabelle kann nicht geöffnet werden !")});
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtError);
    }

    // Runs the entry function that takes only an owner and works on the global Mwst. After the
    // dialog has closed, that object must know the new rate without losing its document date.
    void mwstMainWindowEntryReloadsTheRates()
    {
        TTestDataModule m;
        InsertRate(m.Conn(), 0, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        TMwst mwst(m.Conn());
        Mwst = &mwst;
        // The date lies after the start of the rate to be added, so the answer changes with the
        // reload: before it 19 applies, from 2007, and after it 16, from 1 July 2020.
        mwst.SetBelegdatum(Day(2021, 1, 1));
        QString shownCode;
        // ExecMwstDlg blocks until the dialog closes, so the steps are handed over beforehand. The
        // code shown is kept in a variable and compared after the call, once the dialog is gone.
        const TModalDriver driver([&](QWidget *dlg) {
            shownCode = Child<QComboBox>(dlg, "cbSatz")->currentText();
            Click(dlg, "btnNeu");
            Child<TDDDateEdit>(dlg, "edGueltigAb")->SetDate(QDate(2020, 7, 1));
            Type(dlg, "DBEdit3", QStringLiteral("16"));
            Click(dlg, "btnSpeichern");
            Click(dlg, "btnSchliessen");
        });
        QWidget owner;
        ExecMwstDlg(&owner);
        // The global points to a local object and has to be cleared before that object is
        // destroyed.
        Mwst = nullptr;
        QCOMPARE(shownCode, QStringLiteral("0"));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(mwst.Belegdatum(), Day(2021, 1, 1));
        // Satz gives 16 only if the rates were read again, as the object was created when 19 was
        // the sole rate.
        QCOMPARE(mwst.Satz(0), 16.0);
    }

    // ---- Currencies ------------------------------------------------------------------------

    void currencyShowsTheTable()
    {
        TTestDataModule m;
        // Only CHF has to be inserted; the test database already holds EUR with rate 1.
        InsertCurrency(m.Conn(), QStringLiteral("CHF"), 0.9);
        TQSCurrencyCalc calc(m.Conn());
        QVERIFY(calc.SetFirstCurr(QStringLiteral("EUR")));
        QVERIFY(calc.SetSecondCurr(QStringLiteral("CHF")));
        // The calculator supplies the lead and the second currency for the two labels; the grid
        // lists the whole table.
        TDlgQSCurrency dlg(nullptr, m.Conn(), &calc);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Währungen"));
        QCOMPARE(Child<QLabel>(&dlg, "lblFirstCurr")->text(), QStringLiteral("EUR"));
        QCOMPARE(Child<QLabel>(&dlg, "lblSecCurr")->text(), QStringLiteral("CHF"));
        const QAbstractItemModel *model = Child<QTableView>(&dlg, "grdCurrency")->model();
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Kurs in Leitw."));
        // The alignment can carry a vertical part as well, so only the horizontal flag is
        // compared.
        QCOMPARE(Qt::Alignment(model->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt())
                     & Qt::AlignRight,
                 Qt::AlignRight);
        QCOMPARE(model->rowCount(), 2);
        // Rates are shown without padding, "0,9" and "1", unlike the VAT rates with their two
        // fixed decimals.
        QCOMPARE(GridRow(&dlg, "grdCurrency", 0), QStringList({"CHF", "CHF", "CHF", "0,9"}));
        QCOMPARE(GridRow(&dlg, "grdCurrency", 1), QStringList({"EUR", "€", "Euro", "1"}));
        QCOMPARE(Child<QLineEdit>(&dlg, "edKurs")->text(), QStringLiteral("0,9"));
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, false, true}));

        const QWidget *close = Child<QPushButton>(&dlg, "btnSchliessen");
        // The same margins of 8 pixels as in the VAT editor, measured in the dialog's coordinates.
        const QRect r(close->mapTo(&dlg, QPoint(0, 0)), close->size());
        QCOMPARE(dlg.width() - (r.x() + r.width()), 8);
        QCOMPARE(dlg.height() - (r.y() + r.height()), 8);
    }

    void currencyEmptyTableOffersOnlyNew()
    {
        TTestDataModule m;
        // Removes the EUR row that the test database brings along, as the table would otherwise
        // never be empty.
        m.Db->Exec({QStringLiteral("delete from WAEHRUNG")});
        // The calculator is optional: with a null pointer the dialog still opens and edits the
        // table.
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        // Without a row there is nothing to save or delete, and the fields are disabled until a
        // new row is started.
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, false, false}));
        QVERIFY(!Child<QLineEdit>(&dlg, "edKuerzel")->isEnabled());
    }

    void currencyNewRowIsSaved()
    {
        TTestDataModule m;
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        Click(&dlg, "btnNeu");
        QCOMPARE(dlg.State(), TQSDataSet::dsInsert);
        QCOMPARE(ButtonStates(&dlg), (TButtons {true, true, true}));
        // The code is the first thing a new currency needs, so it gets the focus, where the VAT
        // editor puts it on the rate.
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, "edKuerzel"));
        Type(&dlg, "edKuerzel", QStringLiteral("CHF"));
        Type(&dlg, "edAnzeige", QStringLiteral("Fr"));
        Type(&dlg, "edBez", QStringLiteral("Schweizer Franken"));
        Type(&dlg, "edKurs", QStringLiteral("0,9"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(StoredCurrencies(m.Conn()), QStringList({"CHF|0.9", "EUR|1"}));
        QCOMPARE(dlg.State(), TQSDataSet::dsBrowse);
        // The new row is current after saving, and it is row 0 because CHF sorts before EUR.
        QCOMPARE(SelectedGridRow(&dlg, "grdCurrency"), 0);
    }

    // Closing in any way with a typed change asks whether to store it.
    void currencyClosingAsksForTheUnsavedRow_data()
    {
        // Three ways of closing with four outcomes each give twelve rows. The rate column holds
        // what is typed over the stored 0.9.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("stored");
        const QString ask = QStringLiteral("Änderungen speichern ?");
        for (const char *way : {"Schließen", "Escape", "title bar"}) {
            QTest::addRow("%s: Ja stores and closes", way)
                << way << int(mrYes) << "0,8" << QStringList {ask} << true
                << QStringList {"CHF|0.8", "EUR|1"};
            QTest::addRow("%s: Nein drops and closes", way)
                << way << int(mrNo) << "0,8" << QStringList {ask} << true
                << QStringList {"CHF|0.9", "EUR|1"};
            QTest::addRow("%s: Abbrechen keeps the window and the input", way)
                << way << int(mrCancel) << "0,8" << QStringList {ask} << false
                << QStringList {"CHF|0.9", "EUR|1"};
            // The answer yes leads to a save, which can fail. The refusal then follows the
            // question as a second message, and the window must stay open or the input would be
            // lost.
            QTest::addRow("%s: Ja with a refused rate stays open", way)
                << way << int(mrYes) << "-1"
                << QStringList {ask, "Der Kurs darf nicht negativ sein!"} << false
                << QStringList {"CHF|0.9", "EUR|1"};
        }
    }
    void currencyClosingAsksForTheUnsavedRow()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(QString, rate);
        QFETCH(QStringList, messages);
        QFETCH(bool, closed);
        QFETCH(QStringList, stored);
        TTestDataModule m;
        InsertCurrency(m.Conn(), QStringLiteral("CHF"), 0.9);
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        ShowAndActivate(&dlg);
        // CHF sorts before EUR, so row 0 is the currency the test inserted.
        ChooseGridRow(&dlg, "grdCurrency", 0);
        Type(&dlg, "edKurs", rate);
        QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
        m.Env.Msgs().QueueAnswer(answer);
        CloseBy(&dlg, way);
        QCOMPARE(m.Env.Msgs().Texts(), messages);
        QCOMPARE(!dlg.isVisible(), closed);
        // A window that stays open has to keep the edit going with the typed rate, both after
        // cancel and after a refused save.
        if (!closed) {
            QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
            QCOMPARE(Child<QLineEdit>(&dlg, "edKurs")->text(), rate);
        }
        QCOMPARE(StoredCurrencies(m.Conn()), stored);
    }

    // Enter in the form stores the row as "Speichern" does; outside the form it stores nothing.
    void enterInTheFormStoresTheRow()
    {
        TTestDataModule m;
        InsertCurrency(m.Conn(), QStringLiteral("CHF"), 0.9);
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        ShowAndActivate(&dlg);
        ChooseGridRow(&dlg, "grdCurrency", 0);
        Type(&dlg, "edKurs", QStringLiteral("0,8"));
        // The focus moves from the rate to the grid without storing anything, and Enter there
        // leaves the row in editing.
        Child<QTableView>(&dlg, "grdCurrency")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
        Child<QLineEdit>(&dlg, "edKurs")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dlg.State(), TQSDataSet::dsBrowse);
        QCOMPARE(StoredCurrencies(m.Conn()), (QStringList {"CHF|0.8", "EUR|1"}));
        // Storing by Enter must not close the dialog, as Enter does in many dialogs through their
        // default button.
        QVERIFY(dlg.isVisible());
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // The question depends on a pending change and not on the closing itself, so an untouched
    // dialog closes silently.
    void currencyClosingUnchangedAsksNothing()
    {
        TTestDataModule m;
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        Click(&dlg, "btnSchliessen");
        QVERIFY(!dlg.isVisible());
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // Each row breaks one rule. The kind of message differs: information for a missing code, an
    // error for a rate of 0, and a warning for the others.
    void currencyBadInputIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kurs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("dlgType");
        QTest::newRow("no code")
            << QString() << QStringLiteral("1,2")
            << QStringLiteral(
                   "Das Feld \"Kürzel\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben.")
            << int(mtInformation);
        // Blanks alone do not make a code, so they get the same message as an empty field.
        QTest::newRow("blank code")
            << QStringLiteral("  ") << QStringLiteral("1,2")
            << QStringLiteral(
                   "Das Feld \"Kürzel\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben.")
            << int(mtInformation);
        QTest::newRow("rate 0") << QStringLiteral("CHF") << QStringLiteral("0,00")
                                << QStringLiteral("Der Kurs darf nicht 0 sein!") << int(mtError);
        // An empty rate counts as 0 and gets that message, where the VAT editor reports a missing
        // value.
        QTest::newRow("no rate") << QStringLiteral("CHF") << QString()
                                 << QStringLiteral("Der Kurs darf nicht 0 sein!") << int(mtError);
        QTest::newRow("negative rate")
            << QStringLiteral("CHF") << QStringLiteral("-0,9")
            << QStringLiteral("Der Kurs darf nicht negativ sein!") << int(mtWarning);
        QTest::newRow("no number")
            << QStringLiteral("CHF") << QStringLiteral("x")
            << QStringLiteral("\"x\" ist kein gültiger Kurs.") << int(mtWarning);
        // Qt's conversion to a number accepts "inf", so a successful conversion alone does not
        // make a usable rate.
        QTest::newRow("infinite") << QStringLiteral("CHF") << QStringLiteral("inf")
                                  << QStringLiteral("\"inf\" ist kein gültiger Kurs.")
                                  << int(mtWarning);
        QTest::newRow("code taken")
            << QStringLiteral("EUR") << QStringLiteral("1")
            << QStringLiteral("Die Währung \"EUR\" ist bereits vorhanden.") << int(mtWarning);
        // Typed in small letters, a code is taken in capitals, as it is stored.
        QTest::newRow("code taken in capitals")
            << QStringLiteral("eur") << QStringLiteral("1")
            << QStringLiteral("Die Währung \"EUR\" ist bereits vorhanden.") << int(mtWarning);
    }
    void currencyBadInputIsRefused()
    {
        QFETCH(QString, code);
        QFETCH(QString, kurs);
        QFETCH(QString, message);
        QFETCH(int, dlgType);
        TTestDataModule m;
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        Click(&dlg, "btnNeu");
        Type(&dlg, "edKuerzel", code);
        // The name is filled in so that the test can check that a refused save leaves the other
        // fields alone too.
        Type(&dlg, "edBez", QStringLiteral("Eingabe"));
        Type(&dlg, "edKurs", kurs);
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
        QCOMPARE(int(m.Env.Msgs().Requests().first().DlgType), dlgType);
        // EUR, the row of the test database, must remain the only one.
        QCOMPARE(StoredCurrencies(m.Conn()), QStringList({"EUR|1"}));
        QCOMPARE(dlg.State(), TQSDataSet::dsInsert);
        // The rate stays as typed, so "0,00" is not rewritten to "0" by the attempt.
        QCOMPARE(Child<QLineEdit>(&dlg, "edKurs")->text(), kurs);
        QCOMPARE(Child<QLineEdit>(&dlg, "edBez")->text(), QStringLiteral("Eingabe"));
    }

    // A rate of 0 is reported when the field is left, without any attempt to save, and the focus
    // goes back to the field.
    void currencyLeavingRateZeroReturnsToIt()
    {
        TTestDataModule m;
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto *kurs = Child<QLineEdit>(&dlg, "edKurs");
        // The field needs the focus first, since the check runs on losing it.
        kurs->setFocus();
        Type(&dlg, "edKurs", QStringLiteral("0"));
        QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
        Child<QLineEdit>(&dlg, "edBez")->setFocus();
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {QStringLiteral("Der Kurs darf nicht 0 sein!")});
        // The focus may come back only after the current event has been handled, so the comparison
        // is repeated until it holds or time runs out.
        QTRY_COMPARE(QApplication::focusWidget(), kurs);

        // A rate other than 0 lets the focus go.
        m.Env.Msgs().Clear();
        Type(&dlg, "edKurs", QStringLiteral("2"));
        Child<QLineEdit>(&dlg, "edBez")->setFocus();
        // Gives a pending return of the focus the chance to happen; without this the check below
        // could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, "edBez"));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // The lead and the second currency cannot be deleted even with yes as the answer, and then no
    // question is asked. Another currency is deleted only on yes.
    void currencyDelete_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("stored");
        const QString refused
            = QStringLiteral("Die Leitwährung oder Zweitwährung kann nicht gelöscht werden.");
        QTest::newRow("lead currency")
            << QStringLiteral("EUR") << int(mrYes) << QStringList {refused}
            << QStringList({"CHF|0.9", "EUR|1", "USD|0.8"});
        // Being the second currency is reason enough for the refusal.
        QTest::newRow("second currency, used nowhere")
            << QStringLiteral("CHF") << int(mrYes) << QStringList {refused}
            << QStringList({"CHF|0.9", "EUR|1", "USD|0.8"});
        QTest::newRow("other currency, Yes")
            << QStringLiteral("USD") << int(mrYes)
            << QStringList {QStringLiteral("Möchten Sie die Währung \"USD\" wirklich löschen?")}
            << QStringList({"CHF|0.9", "EUR|1"});
        QTest::newRow("other currency, No")
            << QStringLiteral("USD") << int(mrNo)
            << QStringList {QStringLiteral("Möchten Sie die Währung \"USD\" wirklich löschen?")}
            << QStringList({"CHF|0.9", "EUR|1", "USD|0.8"});
    }
    // "Löschen" on a currency not stored yet drops it unasked.
    void currencyDeleteOfANewRowAsksNothing()
    {
        TTestDataModule m;
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        Click(&dlg, "btnNeu");
        Type(&dlg, "edKuerzel", QStringLiteral("chf"));
        Click(&dlg, "btnLoeschen");
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        QCOMPARE(dlg.State(), TQSDataSet::dsBrowse);
        // The new code was never stored, so only the EUR row may be found.
        QCOMPARE(StoredCurrencies(m.Conn()), QStringList({"EUR|1"}));
    }

    // Codes are matched by exact case, so a code typed in small letters is stored in capitals.
    void currencyCodeIsStoredInCapitals()
    {
        TTestDataModule m;
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        Click(&dlg, "btnNeu");
        Type(&dlg, "edKuerzel", QStringLiteral("usd"));
        // The capitals appear in the field itself while typing, so the user sees the code that
        // will be stored.
        QCOMPARE(Child<QLineEdit>(&dlg, "edKuerzel")->text(), QStringLiteral("USD"));
        Type(&dlg, "edBez", QStringLiteral("Dollar"));
        Type(&dlg, "edKurs", QStringLiteral("1,1"));
        Click(&dlg, "btnSpeichern");
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        QCOMPARE(StoredCurrencies(m.Conn()), QStringList({"EUR|1", "USD|1.1"}));
    }

    // Here the calculator says which currencies are protected: EUR as the lead and CHF as the
    // second currency. USD is free to be deleted.
    void currencyDelete()
    {
        QFETCH(QString, code);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, stored);
        TTestDataModule m;
        InsertCurrency(m.Conn(), QStringLiteral("CHF"), 0.9);
        InsertCurrency(m.Conn(), QStringLiteral("USD"), 0.8);
        TQSCurrencyCalc calc(m.Conn());
        QVERIFY(calc.SetFirstCurr(QStringLiteral("EUR")));
        QVERIFY(calc.SetSecondCurr(QStringLiteral("CHF")));
        TDlgQSCurrency dlg(nullptr, m.Conn(), &calc);
        dlg.show();
        // These are the codes in the order of the grid, so the position of a code in the list is
        // its row number.
        const QStringList codes {"CHF", "EUR", "USD"};
        ChooseGridRow(&dlg, "grdCurrency", int(codes.indexOf(code)));
        // Makes sure that the intended currency is current before anything is deleted.
        QCOMPARE(Child<QLineEdit>(&dlg, "edKuerzel")->text(), code);
        m.Env.Msgs().QueueAnswer(answer);
        Click(&dlg, "btnLoeschen");
        QCOMPARE(m.Env.Msgs().Texts(), messages);
        const TMsgRequest &shown = m.Env.Msgs().Requests().first();
        // The first message shows which path was taken: a question with three buttons, or a plain
        // error with OK alone.
        if (messages.first().startsWith(u"Möchten")) {
            QCOMPARE(shown.DlgType, mtConfirmation);
            QCOMPARE(shown.Buttons, int(mbYes | mbNo | mbCancel));
        } else {
            QCOMPARE(shown.DlgType, mtError);
            QCOMPARE(shown.Buttons, int(mbOK));
        }
        QCOMPARE(StoredCurrencies(m.Conn()), stored);
    }

    // ---- What the port leaves impossible -----------------------------------------------------

    // A refused save during an insert keeps the row, puts the focus on the field at fault and
    // shows its message once per attempt; the grid taking the focus does not save again.
    void refusedInsert_clickOnGridAsksOnce_data()
    {
        // Both editors go through the same steps; the flag chooses the dialog, its fields and the
        // kind of duplicate.
        QTest::addColumn<bool>("currency");
        QTest::newRow("duplicate start date") << false;
        QTest::newRow("duplicate currency code") << true;
    }
    void refusedInsert_clickOnGridAsksOnce()
    {
        QFETCH(bool, currency);
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."));
        InsertRate(m.Conn(), 1, Day(2020, 7, 1), 16, 1, QStringLiteral("16% MwSt."));
        InsertCurrency(m.Conn(), QStringLiteral("CHF"), 0.9);
        // Declared after the data module, so the dialog is destroyed first, while the connection
        // it uses still exists.
        std::unique_ptr<QDialog> dlg;
        if (currency)
            dlg = std::make_unique<TDlgQSCurrency>(nullptr, m.Conn(), nullptr);
        else
            dlg = std::make_unique<TDlgQSMwst>(nullptr, m.Conn(), 1);
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        Click(dlg.get(), "btnNeu");
        // Remembers the field that holds the duplicate; the focus must return to it after each
        // refusal.
        QWidget *atFault = nullptr;
        if (currency) {
            Type(dlg.get(), "edKuerzel", QStringLiteral("CHF"));
            Type(dlg.get(), "edKurs", QStringLiteral("1,1"));
            atFault = Child<QLineEdit>(dlg.get(), "edKuerzel");
        } else {
            auto *from = Child<TDDDateEdit>(dlg.get(), "edGueltigAb");
            from->setFocus();
            from->selectAll();
            // The date is typed without points: "010107" is taken as 1 January 2007, the start of
            // a rate already stored.
            QTest::keyClicks(from, QStringLiteral("010107"));
            Type(dlg.get(), "DBEdit3", QStringLiteral("17"));
            atFault = from;
        }
        // The first attempt comes from the button and must give one message and put the focus on
        // the field at fault.
        Click(dlg.get(), "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QCOMPARE(QApplication::focusWidget(), atFault);
        if (auto *from = qobject_cast<TDDDateEdit *>(atFault))
            QCOMPARE(from->selectedText(), from->text()); // typing replaces the refused date

        auto *grid = Child<QTableView>(dlg.get(), currency ? "grdCurrency" : "grdMwst");
        // visualRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the view itself.
        const QRect second = grid->visualRect(grid->model()->index(1, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
        // Several rounds are needed because each refusal can post new focus or selection events. A
        // save that triggered itself again would add messages here.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(m.Env.Msgs().Texts().size(), 2); // once for the click, not again and again
        QCOMPARE(QApplication::focusWidget(), atFault);
        // State belongs to each dialog class and not to QDialog, so the pointer is cast by the
        // same flag that chose the type.
        const auto state = currency ? static_cast<TDlgQSCurrency *>(dlg.get())->State()
                                    : static_cast<TDlgQSMwst *>(dlg.get())->State();
        QCOMPARE(state, TQSDataSet::dsInsert);
        if (currency)
            QCOMPARE(StoredCurrencies(m.Conn()), QStringList({"CHF|0.9", "EUR|1"}));
        else
            QCOMPARE(StoredRates(m.Conn()).size(), 2);
    }

    // The dialog tells its own proposal from a text the user has written. A proposal follows the
    // rate, so 16 corrected to 19 turns "16% MwSt." into "19% MwSt.", while "Normal" stays when
    // the rate becomes 7.
    void mwstProposedTextFollowsACorrectedRate()
    {
        TTestDataModule m;
        TDlgQSMwst dlg(nullptr, m.Conn(), 1);
        dlg.show();
        Click(&dlg, "btnNeu");
        auto *rate = Child<QLineEdit>(&dlg, "DBEdit3");
        Type(&dlg, "DBEdit3", QStringLiteral("16"));
        // Return in the rate field brings up the proposal, just as leaving the field by Tab does.
        QTest::keyClick(rate, Qt::Key_Return);
        QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), QStringLiteral("16% MwSt."));
        Type(&dlg, "DBEdit3", QStringLiteral("19"));
        QTest::keyClick(rate, Qt::Key_Return);
        QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), QStringLiteral("19% MwSt."));
        // A text of the user's own stays.
        Type(&dlg, "edBezeichnung", QStringLiteral("Normal"));
        Type(&dlg, "DBEdit3", QStringLiteral("7"));
        QTest::keyClick(rate, Qt::Key_Return);
        QCOMPARE(Child<QLineEdit>(&dlg, "edBezeichnung")->text(), QStringLiteral("Normal"));
    }

    // The company row names the lead and the second currency: their codes stay, even when the
    // currency object does not know them yet.
    void currencyOfTheCompanyRowKeepsItsCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("stored");
        const QString renamed = QStringLiteral(
            "Das Kürzel der Leitwährung oder Zweitwährung kann nicht geändert werden.");
        // The rename is refused although "CHX" is free: the reason is the company row and not a
        // duplicate.
        QTest::newRow("second renamed")
            << "CHF"
            << "CHX" << QStringList {renamed} << QStringList({"CHF|0.9", "EUR|1", "USD|0.8"});
        QTest::newRow("lead renamed")
            << "EUR"
            << "EUX" << QStringList {renamed} << QStringList({"CHF|0.9", "EUR|1", "USD|0.8"});
        // The currency object tells codes apart by their letter case: typed small, a code is
        // taken in capitals, so the code stays.
        QTest::newRow("second, typed small")
            << "CHF"
            << "chf" << QStringList() << QStringList({"CHF|0.9", "EUR|1", "USD|0.8"});
        // USD is not named in the company row, so its row may take the new code and keeps its rate
        // of 0.8.
        QTest::newRow("other renamed")
            << "USD"
            << "USX" << QStringList() << QStringList({"CHF|0.9", "EUR|1", "USX|0.8"});
    }
    void currencyOfTheCompanyRowKeepsItsCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, newCode);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, stored);
        TTestDataModule m;
        InsertCurrency(m.Conn(), QStringLiteral("CHF"), 0.9);
        InsertCurrency(m.Conn(), QStringLiteral("USD"), 0.8);
        // No calculator is passed to the dialog, so this row is the only place that names EUR and
        // CHF as protected.
        m.Db->Exec({QStringLiteral("insert into MANDANT (M_NR, M_LEITWAEHRUNG, M_ZWEITWAEHRUNG) "
                                   "values (1, 'EUR', 'CHF')")});
        TDlgQSCurrency dlg(nullptr, m.Conn(), nullptr);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        const QStringList codes {"CHF", "EUR", "USD"};
        ChooseGridRow(&dlg, "grdCurrency", int(codes.indexOf(code)));
        Type(&dlg, "edKuerzel", newCode);
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), messages);
        // After a refusal the row stays in editing with the focus on the code. The accepted cases
        // have no message and are checked by the stored rows alone.
        if (!messages.isEmpty()) {
            QCOMPARE(dlg.State(), TQSDataSet::dsEdit);
            QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, "edKuerzel"));
        }
        QCOMPARE(StoredCurrencies(m.Conn()), stored);

        // Deleting is refused as well.
        if (code != u"USD") {
            m.Env.Msgs().Clear();
            m.Env.Msgs().QueueAnswer(mrNo); // drop the refused change
            // After a refused rename a change is still pending, so closing asks and the queued no
            // discards it. After "chf" the row is already stored and nothing is asked.
            Click(&dlg, "btnSchliessen");
            QVERIFY(!dlg.isVisible());
            m.Env.Msgs().Clear();
            // A second dialog starts from the stored rows, so the deletion is tried on the
            // original code with no edit pending.
            TDlgQSCurrency again(nullptr, m.Conn(), nullptr);
            again.show();
            ChooseGridRow(&again, "grdCurrency", int(codes.indexOf(code)));
            Click(&again, "btnLoeschen");
            QCOMPARE(m.Env.Msgs().Texts(),
                     QStringList {QStringLiteral(
                         "Die Leitwährung oder Zweitwährung kann nicht gelöscht werden.")});
        }
    }

    void currencyMissingTableClosesTheEditor()
    {
        TTestDataModule m;
        m.Db->Exec({QStringLiteral("drop table WAEHRUNG")});
        // As with the VAT rates, the call returns Rejected at once and leaves only the error
        // message.
        QCOMPARE(ExecCurrencyDlg(nullptr, m.Conn(), nullptr), int(QDialog::Rejected));
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Währungstabelle kann nicht geöffnet werden!")});
    }

    void currencyEntryReloadsTheCurrencyObject()
    {
        TTestDataModule m;
        TQSCurrencyCalc calc(m.Conn());
        // The entry function with only an owner works on this global, so it has to point to the
        // calculator before the call.
        CurrencyCalc = &calc;
        // The dialog is modal, so its operation is prepared before ExecCurrencyDlg is called.
        const TModalDriver driver([&](QWidget *dlg) {
            Click(dlg, "btnNeu");
            Type(dlg, "edKuerzel", QStringLiteral("CHF"));
            // A decimal point is accepted as well as the comma used in the other tests.
            Type(dlg, "edKurs", QStringLiteral("0.9"));
            Click(dlg, "btnSpeichern");
            Click(dlg, "btnSchliessen");
        });
        QWidget owner;
        ExecCurrencyDlg(&owner);
        // Cleared while the local calculator still exists, so that no later test finds a dangling
        // pointer.
        CurrencyCalc = nullptr;
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // The calculator was created before CHF existed, so finding it proves the reload. It has
        // index 0 because it comes before EUR.
        QCOMPARE(calc.IndexOfCurr(QStringLiteral("CHF")), 0);
        QCOMPARE(calc.CurrItemByIndex(0)->Kurs, 0.9);
    }
};

QTEST_MAIN(TestMwstDialogs)
#include "tst_mwstdialogs.moc"
