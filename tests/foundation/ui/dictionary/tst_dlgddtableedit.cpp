/*
 * Tests the table editor that the data dictionary drives: a grid for the rows and input controls
 * that appear over the current one. Its state moves from DDWS_INIT to DDWS_EDIT or DDWS_INSERT and
 * back once the row is saved or dropped; a refused save or a cancelled question leaves it where it
 * was. Questions are answered from a queue, so an answer has to be queued before the click that
 * raises the question. Results are checked twice, in the grid and, through Count(), in the
 * database.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/dictionary/dlgddtableedit.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {

// The key is a counter the user can't type, and the name is mandatory, so a new row can be saved
// only once a name is entered.
const QString kCounted = S(R"(
TABLE ZAEHLTEST
KEY ZT_NR
COL ZT_NR    integer     "Nr"    visible mandatory readonly autoinc
COL ZT_NAME  string(20)  "Name"  visible mandatory
)");

// Extension 201 points to service 7, which exists; 202 points to 99, which is in no row here and
// so tests a lookup without a match.
const QStringList kServices = {
    S("insert into LEISTUNG (LST_NR, LST_BEZ) values (7, 'Telefon')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ) values (8, 'Fax')"),
    S("insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (201, 101, 7)"),
    S("insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (202, 102, 99)"),
};

// Asks the database directly, past the dialog, so a row that exists only in the grid isn't
// counted. It reads the first field of the first row, which suits count(*), as that gives a row
// even when nothing matches.
int Count(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

} // namespace

class TestDlgDDTableEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void emptyTable()
    {
        TTestDataModule m;
        TDDAccess access(S("TELZUORD"), {S("TZ_NEBENST")});
        TDlgDDTableEdit dlg(nullptr, access, {S("TZ_NEBENST")}, true, S("x.csv"));
        dlg.show();
        // An empty table has nothing to edit, delete or export; a new row is the way in, and
        // saving has to wait until one is begun.
        QVERIFY(!Child<QPushButton>(&dlg, "btnEdit")->isEnabled());
        QVERIFY(!Child<QPushButton>(&dlg, "btnLoeschen")->isEnabled());
        QVERIFY(!Child<QPushButton>(&dlg, "btnExport")->isEnabled());
        QVERIFY(Child<QPushButton>(&dlg, "btnNeu")->isEnabled());
        QVERIFY(!Child<QPushButton>(&dlg, "btnSpeichern")->isEnabled());
        QVERIFY(!Child<QPushButton>(&dlg, "btnDrucken")->isVisible());
        // The print button is hidden and the export button stands in its place, so no gap is left.
        QCOMPARE(Child<QPushButton>(&dlg, "btnExport")->pos(), Child<QPushButton>(&dlg, "btnDrucken")->pos());
    }

    // Shown by the dictionary or not, a password gets neither a column nor a control.
    void secretColumnIsNotShown()
    {
        TTestDataModule m(QString(),
                          {S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Active, OV_SSL) "
                             "values (1, 'portal-user', 'ov-geheim', 0, 1)"),
                           S("update DD set DD_VISIBLE = 1 where DD_TBLNAME = 'ONVARA'")});
        TDDAccess access(S("ONVARA"), {S("OV_Nr")});
        TDlgDDTableEdit dlg(nullptr, access, {S("OV_Nr")}, true, S("x.csv"));
        dlg.show();
        // The counterpart to the next check: it shows that controls are made for this table, so
        // the missing one isn't missing for a general reason.
        QVERIFY(dlg.Control(S("OV_User")));
        QVERIFY(!dlg.Control(S("OV_Pwd")));
        QAbstractItemModel *model = dlg.Grid()->model();
        QCOMPARE(model->rowCount(), 1);
        QStringList shown;
        // Headers and cells go into one list in turn, header then value for each column.
        // contains() on it compares whole entries, not parts of them.
        for (int c = 0; c < model->columnCount(); ++c)
            shown << model->headerData(c, Qt::Horizontal).toString()
                  << model->index(0, c).data().toString();
        QVERIFY2(shown.contains(S("portal-user")), qPrintable(shown.join(u'|')));
        QVERIFY2(!shown.contains(S("ov-geheim")) && !shown.contains(S("Passwort")),
                 qPrintable(shown.join(u'|')));
    }

    void lookupColumnsShowTheirText()
    {
        TTestDataModule m(QString(), kServices);
        TDDAccess access(S("TELZUORD"), {S("TZ_NEBENST")});
        TDlgDDTableEdit dlg(nullptr, access, {S("TZ_NEBENST")}, false, QString());
        dlg.show();
        QAbstractItemModel *model = dlg.Grid()->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), S("Leistung"));
        // The table stores 7; the grid shows the text that belongs to that number.
        QCOMPARE(model->index(0, 2).data().toString(), S("Telefon"));
        QCOMPARE(model->index(1, 2).data().toString(), QString()); // no such service
        QCOMPARE(model->index(1, 0).data().toString(), S("202"));
        QVERIFY(!Child<QPushButton>(&dlg, "btnExport")->isVisible());
        QVERIFY(Child<QPushButton>(&dlg, "btnEdit")->isEnabled());
    }

    void editAndSave()
    {
        TTestDataModule m(QString(), kServices);
        TDDAccess access(S("TELZUORD"), {S("TZ_NEBENST")});
        TDlgDDTableEdit dlg(nullptr, access, {S("TZ_NEBENST")}, false, QString());
        dlg.show();
        // The position of a control is compared below, so the window must really be on screen and
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnEdit"), Qt::LeftButton);
        QCOMPARE(dlg.DataWndState(), DDWS_EDIT);
        auto *room = qobject_cast<QDoubleSpinBox *>(dlg.Control(S("TZ_OBJNR")));
        QVERIFY(room && room->isVisible());
        // The control stands over the current row's cell.
        const QRect cell = dlg.Grid()->visualRect(dlg.Grid()->model()->index(0, 1));
        // visualRect() counts from the grid's viewport and geometry() from the control's parent,
        // so the two agree only while both have the same origin.
        QCOMPARE(room->geometry().topLeft(), cell.topLeft());
        // The first row is the current one without any selection, so its room 101 is loaded into
        // the control.
        QCOMPARE(room->value(), 101.0);
        room->setValue(111);
        auto *service = qobject_cast<TDDLookupComboBox *>(dlg.Control(S("TZ_LSTNR")));
        QVERIFY(service);
        // Chosen by its text, as a user would; what has to be stored is the number 8, which the
        // query below looks for.
        service->setCurrentIndex(service->findText(S("Fax")));
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnSpeichern"), Qt::LeftButton);
        QCOMPARE(dlg.DataWndState(), DDWS_INIT);
        // Saving ends the edit, so the controls are taken off the grid again.
        QVERIFY(!room->isVisible());
        QCOMPARE(Count(S("select count(*) from TELZUORD where TZ_NEBENST = 201 and TZ_OBJNR = 111 "
                         "and TZ_LSTNR = 8")),
                 1);
        // The grid must show the saved values in the same row, with the lookup text worked out
        // anew from 8.
        QCOMPARE(dlg.Grid()->model()->index(0, 1).data().toString(), S("111"));
        QCOMPARE(dlg.Grid()->model()->index(0, 2).data().toString(), S("Fax"));
    }

    void newThenDeleteTouchesNothing()
    {
        TTestDataModule m(QString(), kServices);
        TDDAccess access(S("TELZUORD"), {S("TZ_NEBENST")});
        TDlgDDTableEdit dlg(nullptr, access, {S("TZ_NEBENST")}, false, QString());
        dlg.show();
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnNeu"), Qt::LeftButton);
        QCOMPARE(dlg.DataWndState(), DDWS_INSERT);
        // The begun row is already in the grid, 2 + 1 = 3, but not yet in the database.
        QCOMPARE(dlg.Grid()->model()->rowCount(), 3);
        // In the insert state this only drops the begun row: no question is asked and both stored
        // rows stay, unlike deleting a stored row in deleteAsksAndRemoves.
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnLoeschen"), Qt::LeftButton);
        QCOMPARE(dlg.DataWndState(), DDWS_INIT);
        QCOMPARE(dlg.Grid()->model()->rowCount(), 2);
        QCOMPARE(Count(S("select count(*) from TELZUORD")), 2);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void mandatoryValueKeepsTheNewRow()
    {
        TTestDataModule m(kCounted);
        TDDAccess access(S("ZAEHLTEST"), {S("ZT_NR")});
        TDlgDDTableEdit dlg(nullptr, access, {S("ZT_NR")}, false, QString());
        dlg.show();
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnNeu"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnSpeichern"), Qt::LeftButton);
        // The save is refused for the empty name, so the insert goes on and the user can fill it
        // in.
        QCOMPARE(dlg.DataWndState(), DDWS_INSERT);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().contains(S("\"Name\" muß einen Wert besitzen")));
        QCOMPARE(Count(S("select count(*) from ZAEHLTEST")), 0);
        // This one row is the begun one; the count above shows that the table itself is still
        // empty.
        QCOMPARE(dlg.Grid()->model()->rowCount(), 1);
    }

    void newWhileEditingAsks()
    {
        TTestDataModule m(QString(), kServices);
        TDDAccess access(S("TELZUORD"), {S("TZ_NEBENST")});
        TDlgDDTableEdit dlg(nullptr, access, {S("TZ_NEBENST")}, false, QString());
        dlg.show();
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnEdit"), Qt::LeftButton);
        m.Env.Msgs().QueueAnswer(mrCancel);
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnNeu"), Qt::LeftButton);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {S("Möchten Sie die Änderungen speichern ?")});
        // Cancel gives up the new row, not the edit: the state stays and the grid doesn't grow.
        QCOMPARE(dlg.DataWndState(), DDWS_EDIT);
        QCOMPARE(dlg.Grid()->model()->rowCount(), 2);
    }

    void deleteAsksAndRemoves()
    {
        TTestDataModule m(QString(), kServices);
        TDDAccess access(S("TELZUORD"), {S("TZ_NEBENST")});
        TDlgDDTableEdit dlg(nullptr, access, {S("TZ_NEBENST")}, false, QString());
        dlg.show();
        m.Env.Msgs().QueueAnswer(mrNo);
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnLoeschen"), Qt::LeftButton);
        // After No both rows are still stored, so the delete must wait for the answer.
        QCOMPARE(Count(S("select count(*) from TELZUORD")), 2);
        m.Env.Msgs().QueueAnswer(mrYes);
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnLoeschen"), Qt::LeftButton);
        // Both attempts asked, so the list holds two questions; last() is the one answered with
        // Yes.
        QCOMPARE(m.Env.Msgs().Texts().last(), S("Datensatz wirklich löschen ?"));
        QCOMPARE(Count(S("select count(*) from TELZUORD where TZ_NEBENST = 201")), 0);
        QCOMPARE(dlg.Grid()->model()->rowCount(), 1);
    }

    void counterKeyIsNumberedAndShown()
    {
        TTestDataModule m(kCounted);
        TDDAccess access(S("ZAEHLTEST"), {S("ZT_NR")});
        TDlgDDTableEdit dlg(nullptr, access, {S("ZT_NR")}, false, QString());
        dlg.show();
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnNeu"), Qt::LeftButton);
        auto *name = qobject_cast<QLineEdit *>(dlg.Control(S("ZT_NAME")));
        QVERIFY(name);
        name->setText(S("Erster"));
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnSpeichern"), Qt::LeftButton);
        QCOMPARE(dlg.DataWndState(), DDWS_INIT);
        // The test enters only the name; the number has to come from the save and appear in the
        // grid without reopening the dialog.
        const QString nr = dlg.Grid()->model()->index(0, 0).data().toString();
        // An empty or unreadable cell converts to 0, so this also fails when no number is shown.
        QVERIFY(nr.toInt() > 0);
        // Looks the row up by the number on display, so a grid showing a different number from the
        // stored one fails.
        QCOMPARE(Count(S("select count(*) from ZAEHLTEST where ZT_NR = %1 and ZT_NAME = 'Erster'")
                           .arg(nr)),
                 1);
    }

    // Escape on the row being edited asks Yes or No and keeps the window; closing the window
    // with a row begun asks Yes, No or Cancel.
    void pendingRowIsNeverDroppedUnasked_data()
    {
        // Each row gives the way of leaving, the answer, the buttons expected on the question,
        // whether the row ends up stored and whether the window stays open.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("open");
        const int yesNo = int(mbYes | mbNo);
        const int yesNoCancel = int(mbYes | mbNo | mbCancel);
        QTest::newRow("Escape, yes") << "Escape" << int(mrYes) << yesNo << true << true;
        QTest::newRow("Escape, no") << "Escape" << int(mrNo) << yesNo << false << true;
        // Two ways with three answers each make six rows, eight with the two for Escape. Cancel is
        // the one answer here that keeps the window open, and it stores nothing.
        for (const char *way : {"Schließen", "title bar"}) {
            QTest::addRow("%s, yes", way) << way << int(mrYes) << yesNoCancel << true << false;
            QTest::addRow("%s, no", way) << way << int(mrNo) << yesNoCancel << false << false;
            QTest::addRow("%s, cancel", way)
                << way << int(mrCancel) << yesNoCancel << false << true;
        }
    }
    void pendingRowIsNeverDroppedUnasked()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(int, buttons);
        QFETCH(bool, stored);
        QFETCH(bool, open);
        TTestDataModule m(kCounted);
        TDDAccess access(S("ZAEHLTEST"), {S("ZT_NR")});
        TDlgDDTableEdit dlg(nullptr, access, {S("ZT_NR")}, false, QString());
        dlg.show();
        // Focus and key presses need an active window, so activation is waited for before anything
        // is typed.
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnNeu"), Qt::LeftButton);
        auto *name = qobject_cast<QLineEdit *>(dlg.Control(S("ZT_NAME")));
        QVERIFY(name);
        name->setFocus();
        // Fills the mandatory field, so a save after Yes isn't refused for a missing name.
        QTest::keyClicks(name, S("Erster"));
        m.Env.Msgs().QueueAnswer(answer);
        if (way == u"Escape")
            QTest::keyClick(name, Qt::Key_Escape);
        else if (way == u"Schließen")
            QTest::mouseClick(Child<QPushButton>(&dlg, "btnSchliessen"), Qt::LeftButton);
        else
            dlg.close();
        // Comparing the whole list shows that the question came exactly once, even where one
        // closing step might lead to another.
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {S("Möchten Sie die Änderungen speichern ?")});
        QCOMPARE(int(m.Env.Msgs().Requests().first().Buttons), buttons);
        QCOMPARE(dlg.isVisible(), open);
        // Yes must have written the row; No and Cancel must not, whichever way was taken.
        QCOMPARE(Count(S("select count(*) from ZAEHLTEST where ZT_NAME = 'Erster'")),
                 stored ? 1 : 0);
        // The state matters only while the window is open. Escape with Yes or No finishes the row
        // and returns to DDWS_INIT; Cancel leaves the insert going.
        if (open)
            QCOMPARE(dlg.DataWndState(), answer == mrCancel ? DDWS_INSERT : DDWS_INIT);
        // After Cancel the typed name must still be in the control, so the user can carry on.
        if (open && answer == mrCancel)
            QCOMPARE(name->text(), S("Erster"));
    }
};

QTEST_MAIN(TestDlgDDTableEdit)
#include "tst_dlgddtableedit.moc"
