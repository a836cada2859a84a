/*
 * Tests the lookup dialogs, which share a grid, a group of detail fields and a status label, from
 * inserting a row to closing with unsaved input. The later tests turn to rules of single tables:
 * how cash desks are numbered and protected while in use, and how payment types are hidden,
 * deleted and given an account. Each test first creates a TTestDataModule with its rows and then
 * opens the dialog through ShowAndActivate, since focus and key presses need an active window.
 * Controls are found by the name of their column, and stored results are read back over the
 * module's connection.
 */
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "masterdata/stammtest.h"
#include "masterdata/ui/lookupdialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Gives the first column of each row as text, so numbers are compared as strings such as "1". A
// null value comes out as an empty string.
QStringList Column(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// A hidden label counts as no status. isVisible() is false for the label also while the dialog
// itself is hidden, so the result tells something only while the dialog is open.
QString Status(QWidget *dlg)
{
    auto *label = Child<QLabel>(dlg, QStringLiteral("lblStatus"));
    return label->isVisible() ? label->text() : QString();
}

// "title bar": the close event that the title bar's button and Alt+F4 send.
void CloseBy(QDialog *dlg, const QString &way)
{
    // The names are those of the test rows. Whatever is neither "Schließen" nor "Escape" ends in
    // dlg->close(). Escape goes to the widget with the focus, as from a keyboard, so the dialog
    // has to be the active window.
    if (way == u"Schließen")
        Click(dlg, "pbClose");
    else if (way == u"Escape")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        dlg->close();
}

// QApplication::focusWidget() gives nothing useful until the window is active, hence the wait.
// QVERIFY leaves only this helper when it fails; the calling test runs on and is reported as
// failed.
void ShowAndActivate(QWidget *dlg)
{
    dlg->show();
    QApplication::setActiveWindow(dlg);
    QVERIFY(QTest::qWaitForWindowActive(dlg));
}

} // namespace

class TestLookupDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void status_followsTheEditState()
    {
        // Declared before the dialog, so it is destroyed after it: the dialog has its database for
        // as long as it lives. The other tests keep the same order.
        TTestDataModule m(
            QString(),
            {QStringLiteral("insert into BUCHHERKUNFT (BH_NR, BH_BEZ) values (1, 'Internet')")});
        TdlgBuchungsHerkunft dlg;
        ShowAndActivate(&dlg);
        auto *details = Child<QGroupBox>(&dlg, QStringLiteral("gbDetails"));
        // At rest no status is shown and the details are locked, but the first row is already
        // displayed in them.
        QCOMPARE(Status(&dlg), QString());
        QVERIFY(!details->isEnabled());
        QCOMPARE(Child<QLineEdit>(&dlg, QStringLiteral("BH_BEZ"))->text(),
                 QStringLiteral("Internet"));
        QCOMPARE(Child<QLabel>(&dlg, QStringLiteral("lblBH_BEZ"))->text(),
                 QStringLiteral("Bezeichnung:"));

        Click(&dlg, "btnEinfuegen");
        QCOMPARE(Status(&dlg), QStringLiteral(" Status: Neu "));
        QVERIFY(details->isEnabled());
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, QStringLiteral("BH_BEZ")));
        QCOMPARE(Child<QLineEdit>(&dlg, QStringLiteral("BH_BEZ"))->text(), QString());
        Type(&dlg, "BH_BEZ", QStringLiteral("verworfen"));
        // Discarding returns to the row shown before the insert and asks nothing, although text
        // had been typed; the check for no messages at the end covers this too.
        Click(&dlg, "btnVerwerfen");
        QCOMPARE(Status(&dlg), QString());
        QCOMPARE(Child<QLineEdit>(&dlg, QStringLiteral("BH_BEZ"))->text(),
                 QStringLiteral("Internet"));

        Click(&dlg, "btnBearbeiten");
        QCOMPARE(Status(&dlg), QStringLiteral(" Status: Geändert "));
        Type(&dlg, "BH_BEZ", QStringLiteral("Telefon"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(Status(&dlg), QString());
        QVERIFY(!details->isEnabled());
        QCOMPARE(Column(m.Conn(), QStringLiteral("select BH_BEZ from BUCHHERKUNFT")),
                 QStringList {"Telefon"});
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // A refused save keeps the row in editing with the focus on the field, and a click on the
    // grid asks once, not again and again.
    void blankDescription_refusedOnceWithFocus()
    {
        TTestDataModule m(
            QString(),
            {QStringLiteral("insert into BUCHHERKUNFT (BH_NR, BH_BEZ) values (1, 'Internet')"),
             QStringLiteral("insert into BUCHHERKUNFT (BH_NR, BH_BEZ) values (2, 'Telefon')")});
        TdlgBuchungsHerkunft dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        auto *grid = Child<TQSDBGrid>(&dlg, QStringLiteral("grid"));
        QVERIFY(!grid->selectionModel()->hasSelection()); // the new row is none of the listed
        // Blanks alone count as no description.
        Type(&dlg, "BH_BEZ", QStringLiteral("   "));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Bitte geben Sie eine Bezeichnung an."});
        QCOMPARE(Status(&dlg), QStringLiteral(" Status: Neu "));
        auto *field = Child<QLineEdit>(&dlg, QStringLiteral("BH_BEZ"));
        QCOMPARE(QApplication::focusWidget(), field);

        const QRect second = grid->visualRect(grid->model()->index(1, 0));
        // Clicking another row means leaving the new one, which tries to save it and is refused
        // again. This is the second message.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
        // Several rounds, so that a repeated attempt that was only queued by the click would show
        // up in the count below.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(m.Env.Msgs().Texts().size(), 2); // once per click
        QVERIFY(!grid->selectionModel()->hasSelection()); // the clicked row is not marked
        QCOMPARE(Status(&dlg), QStringLiteral(" Status: Neu "));
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QStringLiteral("   ")); // the input stays
        // Type replaces the content of the field, so the blanks are gone and the same row can now
        // be saved.
        Type(&dlg, "BH_BEZ", QStringLiteral("Walk-in"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(
            Column(m.Conn(), QStringLiteral("select BH_BEZ from BUCHHERKUNFT order by BH_BEZ")),
            (QStringList {"Internet", "Telefon", "Walk-in"}));
    }

    void audit_newRowGetsBothStamps_editOnlyChange()
    {
        TTestDataModule m;
        TdlgKundenKategorie dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        Type(&dlg, "KTYP_BEZ", QStringLiteral("Stammgast"));
        Click(&dlg, "btnSpeichern");
        const QString sql = QStringLiteral("select KTYP_ERSTELLDAT, KTYP_AENDERDAT from KNDTYP");
        QSqlQuery q = SqlRun(m.Conn(), sql);
        QVERIFY(q.next());
        const TDateTime created = VariantToDateTime(q.value(0));
        QVERIFY(!created.isZero());
        // On insert both stamps carry the same value. Two separate readings of the clock could
        // differ.
        QCOMPARE(VariantToDateTime(q.value(1)), created);

        // The comparison at the end is strict, so the clock must have moved on before the edit is
        // saved.
        QTest::qWait(5);
        Click(&dlg, "btnBearbeiten");
        Type(&dlg, "KTYP_BEZ", QStringLiteral("Stammkunde"));
        Click(&dlg, "btnSpeichern");
        q = SqlRun(m.Conn(), sql);
        QVERIFY(q.next());
        // An edit moves only the change stamp; the creation stamp stays exactly as it was stored.
        QCOMPARE(VariantToDateTime(q.value(0)), created);
        QVERIFY(VariantToDateTime(q.value(1)) > created);
    }

    // Every way of closing with a typed row asks. "Schließen" asks Yes or No and stays open
    // after storing; Escape and the title bar's button (Alt+F4 sends the same close) offer
    // Cancel as well and close after storing.
    void close_withPendingRow_data()
    {
        // typed is the description entered, messages the texts expected in their order, stored
        // whether the row reaches the table, and open whether the dialog is still visible
        // afterwards.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("open");
        const QString ask = QStringLiteral("Änderungen speichern ?");
        const QString blank = QStringLiteral("Bitte geben Sie eine Bezeichnung an.");
        // The one case where a stored row leaves the dialog open; with Escape and the title bar,
        // Yes stores and closes.
        QTest::newRow("Schließen, yes")
            << "Schließen" << int(mrYes) << "Gruppe" << QStringList {ask} << true << true;
        QTest::newRow("Schließen, no")
            << "Schließen" << int(mrNo) << "Gruppe" << QStringList {ask} << false << false;
        for (const char *way : {"Escape", "title bar"}) {
            QTest::addRow("%s, yes", way)
                << way << int(mrYes) << "Gruppe" << QStringList {ask} << true << false;
            QTest::addRow("%s, no", way)
                << way << int(mrNo) << "Gruppe" << QStringList {ask} << false << false;
            QTest::addRow("%s, cancel", way)
                << way << int(mrCancel) << "Gruppe" << QStringList {ask} << false << true;
            // A description of one blank is refused after the Yes. The question and the refusal
            // appear one after the other, nothing is stored, and the dialog must stay open so that
            // the input is not lost.
            QTest::addRow("%s, yes to a refused row", way)
                << way << int(mrYes) << " " << QStringList {ask, blank} << false << true;
        }
    }
    void close_withPendingRow()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(QString, typed);
        QFETCH(QStringList, messages);
        QFETCH(bool, stored);
        QFETCH(bool, open);
        TTestDataModule m;
        TdlgBuchungsKategorie dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        Type(&dlg, "BT_BEZ", typed);
        // Queued before closing, because the question is asked and answered inside CloseBy.
        m.Env.Msgs().QueueAnswer(answer);
        CloseBy(&dlg, way);
        QCOMPARE(m.Env.Msgs().Texts(), messages);
        QCOMPARE(dlg.isVisible(), open);
        QCOMPARE(Column(m.Conn(), QStringLiteral("select BT_BEZ from BUCHTYP")).size(),
                 stored ? 1 : 0);
        // Applies to Cancel and to the refused row. After "Schließen" with Yes the dialog is open
        // as well, but its row is stored and no longer in editing.
        if (open && !stored) { // the input waits for another try
            QCOMPARE(Status(&dlg), QStringLiteral(" Status: Neu "));
            QCOMPARE(Child<QLineEdit>(&dlg, QStringLiteral("BT_BEZ"))->text(), typed);
        }
    }

    void close_withoutPendingRow_asksNothing_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"Schließen", "Escape", "title bar"})
            QTest::newRow(way) << way;
    }
    void close_withoutPendingRow_asksNothing()
    {
        QFETCH(QString, way);
        TTestDataModule m(
            QString(),
            {QStringLiteral("insert into BUCHTYP (BT_NR, BT_BEZ) values (1, 'Gruppe')")});
        TdlgBuchungsKategorie dlg;
        ShowAndActivate(&dlg);
        // No answer is queued: a row that is merely displayed is no pending input, so all three
        // ways must close without a question.
        CloseBy(&dlg, way);
        QVERIFY(!dlg.isVisible());
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // At its smallest the dialog still shows its explanation whole, four rows of the grid and
    // the fields at their height.
    void smallestSize_keepsFieldsReadable()
    {
        TTestDataModule m;
        TdlgAnreden dlg;
        ShowAndActivate(&dlg);
        // Qt raises a size below the minimum to the minimum, so this yields the smallest size a
        // user can reach.
        dlg.resize(1, 1);
        QCOMPARE(dlg.size(), dlg.minimumSize());
        // Lets the layout take effect before the heights are read.
        QCoreApplication::processEvents();
        for (const char *field : {"ANR_BEZ", "ANR_TEXT"}) {
            auto *edit = Child<QLineEdit>(&dlg, QString::fromLatin1(field));
            QVERIFY2(edit->height() >= edit->sizeHint().height(), field);
        }
        auto *grid = Child<TQSDBGrid>(&dlg, QStringLiteral("grid"));
        // Measured in the grid's own row height, so the check follows the font and style in use.
        QVERIFY(grid->viewport()->height() >= 4 * grid->verticalHeader()->defaultSectionSize());
        auto *explanation = Child<QLabel>(&dlg, QStringLiteral("lblExplanation"));
        // The text wraps, so the height it needs depends on the width it was given; the plain size
        // hint would not tell.
        QVERIFY(explanation->height() >= explanation->heightForWidth(explanation->width()));
    }

    // Enter in the details stores the row as "Speichern" does; a refused row stays in editing.
    void enterInDetails_storesTheRow()
    {
        // Emptied so that the select at the end gives back this test's row alone.
        TTestDataModule m(QString(), {QStringLiteral("delete from ANREDE")});
        TdlgAnreden dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        Type(&dlg, "ANR_BEZ", QStringLiteral("Frau"));
        // The text is still missing, so Enter must be refused just as the button is. The dialog
        // must not close on it either.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Bitte geben Sie einen Anredetext an."});
        QCOMPARE(Status(&dlg), QStringLiteral(" Status: Neu "));
        QVERIFY(dlg.isVisible());
        Type(&dlg, "ANR_TEXT", QStringLiteral("Sehr geehrte Frau"));
        // The Enter key of the number pad is a key of its own in Qt and must store as Return does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(Status(&dlg), QString());
        QCOMPARE(Column(m.Conn(), QStringLiteral("select ANR_BEZ from ANREDE")),
                 QStringList {"Frau"});
        QVERIFY(dlg.isVisible());
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
    }

    void salutation_withoutText_refusedWithFocusOnText()
    {
        TTestDataModule m(QString(), {QStringLiteral("delete from ANREDE")});
        TdlgAnreden dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        Type(&dlg, "ANR_BEZ", QStringLiteral("Frau"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Bitte geben Sie einen Anredetext an."});
        // The focus goes to the field that caused the refusal, not back to ANR_BEZ, which was
        // typed in last.
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, QStringLiteral("ANR_TEXT")));
        Type(&dlg, "ANR_TEXT", QStringLiteral("Sehr geehrte Frau"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(Column(m.Conn(), QStringLiteral("select ANR_TEXT from ANREDE")),
                 QStringList {"Sehr geehrte Frau"});
    }

    void tooLongInput_isCutByTheField()
    {
        TTestDataModule m;
        TdlgTitel dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        // 40 characters are typed and 30 remain. The field itself cuts them, before anything is
        // saved.
        Type(&dlg, "TIT_BEZ", QStringLiteral("x").repeated(40));
        QCOMPARE(Child<QLineEdit>(&dlg, QStringLiteral("TIT_BEZ"))->text().size(), 30);
    }

    void cashDesks_proposeNextNumber()
    {
        // The gap between 2 and 5 is there on purpose: it shows that the proposal counts on from
        // the highest number and does not fill gaps.
        TTestDataModule m(
            QString(),
            {QStringLiteral("delete from KASSE"),
             QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (1, 'Rezeption')"),
             QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (2, 'Bar')"),
             QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (5, 'Spa')")});
        TdlgRezeptionskassen dlg;
        ShowAndActivate(&dlg);
        auto *number = Child<QLineEdit>(&dlg, QStringLiteral("KS_NR"));
        QVERIFY(!number->isEnabled());
        QCOMPARE(number->text(), QStringLiteral("1")); // the first row's number
        Click(&dlg, "btnEinfuegen");
        // The highest desk is 5, so 6 is proposed; 3 and 4 stay unused. As the number cannot be
        // typed, the focus starts in the name.
        QCOMPARE(number->text(), QStringLiteral("6"));
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, QStringLiteral("KS_BEZ")));
        Click(&dlg, "btnVerwerfen");
        // The last desk is number 5. Once it is deleted the highest is 2, so the next proposal is
        // 3.
        dlg.DataSet().Last();
        m.Env.Msgs().QueueAnswer(mrOk);
        Click(&dlg, "btnLoeschen");
        Click(&dlg, "btnEinfuegen");
        QCOMPARE(number->text(), QStringLiteral("3"));
        Type(&dlg, "KS_BEZ", QStringLiteral("Kiosk"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(Column(m.Conn(), QStringLiteral("select KS_NR from KASSE order by KS_NR")),
                 (QStringList {"1", "2", "3"}));
    }

    // A desk that is open or that a payment names is neither removed nor renumbered: the
    // editor says why and the row stays; an idle desk without payments goes. A change of the
    // name writes only what the editor shows, so that an opening stored meanwhile stays.
    void cashDesks_inUseAreKept_data()
    {
        // desk names the state that the setup builds for desk 2; the test compares these words, so
        // a new state needs its branch there as well.
        QTest::addColumn<QString>("desk");
        QTest::addColumn<QString>("action"); // "remove", "renumber", "rename"
        QTest::addColumn<QString>("refusal"); // empty: done

        // The %1 takes the verb of the action, "entfernt" or "umnummeriert", so one text serves
        // both refusals.
        const QString payments = QStringLiteral(
            "Die Kasse 2 kann nicht %1 werden: Zahlungen sind auf sie gebucht, und die "
            "Kassenabschlüsse zählen sie nach der Nummer der Kasse. Sie können die Kasse unter "
            "einer neuen Bezeichnung weiterführen.");
        const QString open = QStringLiteral(
            "Die Kasse 2 kann nicht %1 werden: Sie ist eröffnet. Schließen Sie sie ab und "
            "versuchen Sie es danach noch einmal; Sie können die Kasse auch unter einer neuen "
            "Bezeichnung weiterführen. Jeder Arbeitsplatz kann eine Kasse abschließen: unter "
            "\"Optionen\" → \"Rezeptionskasse wählen...\" die Kasse wählen und sie unter "
            "\"Buchungen\" → \"Rezeptionskasse\" mit \"Kassenabschluß\" abschließen.");
        const QString closings = QStringLiteral(
            "Die Kasse 2 kann nicht %1 werden: Kassenabschlüsse sind auf sie ausgestellt und "
            "nennen sie nach ihrer Nummer; eine andere Kasse unter dieser Nummer teilte ihre "
            "Abschlüsse. Sie können die Kasse unter einer neuen Bezeichnung weiterführen.");
        for (const char *action : {"remove", "renumber"}) {
            // The QByteArray makes this a comparison of the characters; two plain const char
            // pointers would be compared by address.
            const QString verb = action == QByteArray("remove") ? QStringLiteral("entfernt")
                                                                : QStringLiteral("umnummeriert");
            QTest::addRow("%s: an open movement", action)
                << "open movement" << action << payments.arg(verb);
            QTest::addRow("%s: closed movements", action)
                << "closed movements" << action << payments.arg(verb);
            // Separates the rule for an open desk from the one for payments: here no payment names
            // the desk, so the refusal can come only from its status.
            QTest::addRow("%s: open, no movement", action) << "open" << action << open.arg(verb);
            QTest::addRow("%s: an empty shift's closing", action)
                << "closing" << action << closings.arg(verb);
            QTest::addRow("%s: unused", action) << "unused" << action << "";
        }
        QTest::newRow("rename: opened meanwhile") << "opened meanwhile"
                                                  << "rename"
                                                  << "";
    }
    void cashDesks_inUseAreKept()
    {
        QFETCH(QString, desk);
        QFETCH(QString, action);
        QFETCH(QString, refusal);
        // Desk 1 is a bystander and must come out unchanged in every case. Desk 2 starts as open
        // for the case "open" alone; "opened meanwhile" starts closed and is opened later, while
        // the editor holds the row.
        QStringList setup {QStringLiteral("delete from KASSE"),
                           QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values "
                                          "(1, 'Rezeption', 0)"),
                           QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values "
                                          "(2, 'Bar', %1)")
                               .arg(desk == u"open" ? 1 : 0)};
        // Both cases book one payment on desk 2. They differ in Z_ABSCHLUSS: null for the open
        // movement, a closing's key for the closed one. Either must block the change.
        if (desk.endsWith(u"movement") || desk.endsWith(u"movements"))
            setup << QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_KASSE, Z_BETRAG, "
                                    "Z_ABSCHLUSS) values ('{00000000-0000-0000-0000-0000000000A1}',"
                                    " 0, 2, 31.31, %1)")
                         .arg(desk == u"closed movements"
                                  ? QStringLiteral("'{00000000-0000-0000-0000-0000000000C1}'")
                                  : QStringLiteral("null"));
        // A closing without any payment, so the payments rule cannot be what refuses.
        if (desk == u"closing")
            setup << QStringLiteral("insert into KASSENABSCHLUSS (KAS_GUID, KAS_KSNR) values "
                                    "('{00000000-0000-0000-0000-0000000000C2}', 2)");
        TTestDataModule m(QString(), setup);
        TdlgRezeptionskassen dlg;
        ShowAndActivate(&dlg);
        dlg.DataSet().Last(); // desk 2
        QCOMPARE(Child<QLineEdit>(&dlg, QStringLiteral("KS_NR"))->text(), QStringLiteral("2"));
        if (action == u"remove") {
            m.Env.Msgs().QueueAnswer(mrOk);
            Click(&dlg, "btnLoeschen");
        } else {
            Click(&dlg, "btnBearbeiten");
            // Changes the row after the editor has read it. If saving wrote all columns back, the
            // old status 0 would overwrite this 1; the expected row "2/Bar neu/1" shows that it
            // does not.
            if (desk == u"opened meanwhile")
                SqlRun(m.Conn(), QStringLiteral("update KASSE set KS_STATUS = 1 where KS_NR = 2"));
            // The number is shown only; any other way that changes it meets the same rule.
            if (action == u"renumber")
                Child<QLineEdit>(&dlg, QStringLiteral("KS_NR"))->setText(QStringLiteral("7"));
            // The new name is typed for a renumbering too. When the number is refused, the name
            // must not be stored either, so the whole row is expected as before.
            Type(&dlg, "KS_BEZ", QStringLiteral("Bar neu"));
            Click(&dlg, "btnSpeichern");
        }
        QStringList texts = m.Env.Msgs().Texts();
        // Only a removal asks this question. Taking it out leaves the refusal alone, so one
        // expectation fits all actions.
        texts.removeAll(QStringLiteral("Datensatz löschen?"));
        QCOMPARE(texts, refusal.isEmpty() ? QStringList() : QStringList {refusal});
        // Each desk becomes one text of number, name and status, for example "2/Bar/0", so one
        // comparison covers the whole table.
        const QStringList rows
            = Column(m.Conn(),
                     QStringLiteral("select KS_NR || '/' || KS_BEZ || '/' || KS_STATUS "
                                    "from KASSE order by KS_NR"));
        QStringList expected {QStringLiteral("1/Rezeption/0")};
        const QString status = desk == u"open" || desk == u"opened meanwhile" ? "1" : "0";
        // A refusal keeps "2/Bar" with its status. An unused desk that is renumbered becomes
        // "7/Bar neu/0". A successful removal matches none of the branches, so desk 1 alone is
        // expected.
        if (!refusal.isEmpty())
            expected << QStringLiteral("2/Bar/") + status;
        else if (action == u"renumber")
            expected << QStringLiteral("7/Bar neu/") + status;
        else if (action == u"rename")
            expected << QStringLiteral("2/Bar neu/") + status;
        QCOMPARE(rows, expected);
        // The payment must still name desk 2, so a change may neither delete it nor move it to
        // another number. Without a movement the table is empty.
        QCOMPARE(Column(m.Conn(), QStringLiteral("select Z_KASSE from ZAHLUNG")),
                 desk.contains(u"movement") ? QStringList {"2"} : QStringList());
    }

    // The proposal for a new desk is the highest stored number plus one; where closings of a
    // desk removed by an older version still name that number, "Einfügen" proposes the next one
    // that nothing names, and the desk is stored under it.
    void cashDesks_newDeskSkipsANumberClosingsName()
    {
        // Desk 1 is the highest stored, so 2 would be next, but a closing names 2. A desk stored
        // under it would take over closings that are not its own, hence 3.
        TTestDataModule m(
            QString(),
            {QStringLiteral("delete from KASSE"),
             QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (1, 'Rezeption')"),
             QStringLiteral("insert into KASSENABSCHLUSS (KAS_GUID, KAS_KSNR) values "
                            "('{00000000-0000-0000-0000-0000000000C2}', 2)")});
        TdlgRezeptionskassen dlg;
        ShowAndActivate(&dlg);
        auto *number = Child<QLineEdit>(&dlg, QStringLiteral("KS_NR"));
        Click(&dlg, "btnEinfuegen");
        QCOMPARE(number->text(), QStringLiteral("3"));
        Type(&dlg, "KS_BEZ", QStringLiteral("Kiosk"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(Column(m.Conn(),
                        QStringLiteral("select KS_NR || '/' || KS_BEZ from KASSE order by KS_NR")),
                 QStringList({"1/Rezeption", "3/Kiosk"}));
        // The next proposal goes on above it.
        Click(&dlg, "btnEinfuegen");
        // Desk 3 is now the highest, and nothing names 4.
        QCOMPARE(number->text(), QStringLiteral("4"));
        Click(&dlg, "btnVerwerfen");
    }

    // Two workstations press "Einfügen" at once and are both proposed desk 3: the one that
    // saves second stores its desk under the next free number and is told so once the window
    // shows the number stored.
    void cashDesks_aNumberStoredMeanwhileIsPassedOn()
    {
        TTestDataModule m(
            QString(),
            {QStringLiteral("delete from KASSE"),
             QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (1, 'Rezeption')"),
             QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (2, 'Bar')")});
        TdlgRezeptionskassen dlg;
        ShowAndActivate(&dlg);
        auto *number = Child<QLineEdit>(&dlg, QStringLiteral("KS_NR"));
        Click(&dlg, "btnEinfuegen");
        QCOMPARE(number->text(), QStringLiteral("3"));
        Type(&dlg, "KS_BEZ", QStringLiteral("Kiosk"));
        // Comes after the proposal of 3 and before the save, and so plays the second workstation
        // that was faster.
        SqlRun(m.Conn(), QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (3, 'Spa')"));
        // Records what the window shows at the moment a message is up. Each message adds two
        // entries, so the single pair expected below also proves that there was just one message.
        QStringList shownWith;
        m.Env.Msgs().WhileShown
            = [&](const TMsgRequest &) { shownWith << number->text() << Status(&dlg); };
        Click(&dlg, "btnSpeichern");
        // The field already shows 4 and the status is empty while the message is read: the row was
        // stored first and the user told afterwards.
        QCOMPARE(shownWith, QStringList({"4", QString()}));
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {"Ein anderer Arbeitsplatz hat inzwischen die Kasse 3 angelegt. Die "
                              "neue Kasse ist unter der nächsten freien Nummer 4 gespeichert."});
        QCOMPARE(Status(&dlg), QString());
        QCOMPARE(number->text(), QStringLiteral("4"));
        QCOMPARE(Column(m.Conn(),
                        QStringLiteral("select KS_NR || '/' || KS_BEZ from KASSE order by KS_NR")),
                 QStringList({"1/Rezeption", "2/Bar", "3/Spa", "4/Kiosk"}));
    }

    void cashDesks_firstOneIsNumberOne_emptyTableShowsNothing()
    {
        TTestDataModule m(QString(), {QStringLiteral("delete from KASSE")});
        TdlgRezeptionskassen dlg;
        ShowAndActivate(&dlg);
        auto *number = Child<QLineEdit>(&dlg, QStringLiteral("KS_NR"));
        // With no row there is no number to show. The field stays empty, also after the insert is
        // discarded.
        QCOMPARE(number->text(), QString());
        Click(&dlg, "btnEinfuegen");
        QCOMPARE(number->text(), QStringLiteral("1"));
        Click(&dlg, "btnVerwerfen");
        QCOMPARE(number->text(), QString());
    }

    void paymentType_usedIsHidden_unusedIsDeleted()
    {
        // Payment type 1 has a payment booked to it and type 2 has none. This alone decides
        // between hiding and deleting; the button and the question are the same.
        TTestDataModule m(
            QString(),
            {QStringLiteral("delete from ZAHLART"),
             QStringLiteral("insert into ZAHLART (ZA_NR, ZA_BEZ, ZA_TYP) values (1, 'Bar', 1)"),
             QStringLiteral("insert into ZAHLART (ZA_NR, ZA_BEZ, ZA_TYP) values (2, 'Scheck', 5)"),
             QStringLiteral("insert into ZAHLUNG (Z_TYP, Z_ZAHLART, Z_BETRAG) values (0, 1, 50)")});
        TdlgZahlungsart dlg;
        ShowAndActivate(&dlg);
        auto *grid = Child<TQSDBGrid>(&dlg, QStringLiteral("grid"));
        QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("Scheck"));
        m.Env.Msgs().QueueAnswer(mrOk);
        Click(&dlg, "btnLoeschen"); // "Bar": paid with, so hidden
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Datensatz löschen?"});
        // Bar stays in the table and is only marked inactive, so the payment keeps a valid
        // reference to it. Scheck is untouched so far.
        QCOMPARE(Column(m.Conn(), QStringLiteral("select ZA_INAKTIV from ZAHLART order by ZA_NR")),
                 (QStringList {"1", "0"}));
        QCOMPARE(Column(m.Conn(), QStringLiteral("select Z_ZAHLART from ZAHLUNG")),
                 QStringList {"1"});
        // The hidden type leaves the grid, which makes Scheck the current row for the second
        // delete.
        QCOMPARE(grid->model()->rowCount(), 1);
        m.Env.Msgs().QueueAnswer(mrOk);
        Click(&dlg, "btnLoeschen"); // "Scheck": removed
        QCOMPARE(Column(m.Conn(), QStringLiteral("select ZA_BEZ from ZAHLART")),
                 QStringList {"Bar"});
    }

    void paymentType_needsCategory()
    {
        TTestDataModule m(QString(), {QStringLiteral("delete from ZAHLART")});
        TdlgZahlungsart dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        auto *category = Child<TDDLookupComboBox>(&dlg, QStringLiteral("ZA_TYP"));
        QCOMPARE(category->currentText(), QStringLiteral("Bar")); // the first category
        Type(&dlg, "ZA_BEZ", QStringLiteral("Gutschein"));
        // Index -1 clears the choice. A new row starts with the first category, so the empty state
        // has to be brought about here.
        category->setCurrentIndex(-1);
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Bitte geben Sie eine Kategorie an."});
        QCOMPARE(QApplication::focusWidget(), category);
        // Index 5 is the sixth entry and is stored as 6: the table holds the number of the
        // category, not the position in the box, which counts from 0.
        category->setCurrentIndex(5);
        Click(&dlg, "btnSpeichern");
        QCOMPARE(Column(m.Conn(), QStringLiteral("select ZA_TYP from ZAHLART")), QStringList {"6"});
    }

    // The account the accounting exports book a payment type's payments to: a whole number
    // they take, or nothing.
    void paymentType_fibuKonto()
    {
        TTestDataModule m(QString(), {QStringLiteral("delete from ZAHLART")});
        TdlgZahlungsart dlg;
        ShowAndActivate(&dlg);
        QCOMPARE(Child<QLabel>(&dlg, QStringLiteral("lblZA_KONTO"))->text(),
                 QStringLiteral("Fibu-Konto:"));
        Click(&dlg, "btnEinfuegen");
        Type(&dlg, "ZA_BEZ", QStringLiteral("Gutschein"));
        // One input for each way to fail: no number at all, a number with a letter after it, one
        // below the range, one above it and a negative one. The same new row stays in editing
        // through all five attempts.
        for (const char *refused : {"Kasse", "1000a", "0", "100000", "-5"}) {
            Type(&dlg, "ZA_KONTO", QString::fromLatin1(refused));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m.Env.Msgs().Texts().last(),
                     QStringLiteral("Das Fibu-Konto muss eine ganze Zahl von 1 bis 99999 sein."));
            QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, QStringLiteral("ZA_KONTO")));
        }
        // None of the refused attempts may have left a row behind.
        QCOMPARE(Column(m.Conn(), QStringLiteral("select ZA_BEZ from ZAHLART")), QStringList());
        // Blanks around the number are accepted; the message count below would be higher if this
        // save had been refused.
        Type(&dlg, "ZA_KONTO", QStringLiteral(" 1360 "));
        Click(&dlg, "btnSpeichern");
        Click(&dlg, "btnBearbeiten");
        // An account may be taken away again: an empty field is valid, while 0 is not.
        Type(&dlg, "ZA_KONTO", QString());
        Click(&dlg, "btnSpeichern");
        Click(&dlg, "btnEinfuegen");
        Type(&dlg, "ZA_BEZ", QStringLiteral("Scheck"));
        // The upper limit itself is still allowed; 100000 above was the first number too high.
        Type(&dlg, "ZA_KONTO", QStringLiteral("99999"));
        Click(&dlg, "btnSpeichern");
        // One message for each of the five refused inputs. The three accepted saves showed
        // nothing.
        QCOMPARE(m.Env.Msgs().Texts().size(), 5);
        // coalesce makes null and empty text look alike, so the test does not fix which of the two
        // a cleared account is stored as. By name, "Gutschein" comes before "Scheck".
        QCOMPARE(Column(m.Conn(),
                        QStringLiteral("select coalesce(ZA_KONTO, '') from ZAHLART order by ZA_BEZ")),
                 (QStringList {"", "99999"}));
    }
};

QTEST_MAIN(TestLookupDialogs)
#include "tst_lookupdialogs.moc"
