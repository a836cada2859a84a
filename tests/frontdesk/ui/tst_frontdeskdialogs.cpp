/*
 * Works the front desk windows the way a user does, with key presses and clicks, and then compares
 * labels and fields with what the database really holds. It covers the customer form, the tables
 * of languages, countries and postal codes, and the two booking windows. init() sets up a new test
 * database before a window is built. Stored() reads with its own query, past the window under
 * test. Questions are answered from a queue, so an answer has to be queued before the step that
 * makes the window ask.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "common/widgettest.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "frontdesk/frontdeskdata.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/ui/adresstabellen.h"
#include "frontdesk/ui/dlgfindgastbuch.h"
#include "frontdesk/ui/dlgpostleitzahlen.h"
#include "frontdesk/ui/dlgselectbuch.h"
#include "frontdesk/ui/frmkunde.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

GASTRION_DB_TEST

namespace {

// Sends real key events, so the field reacts as it does to a user, which setText() would not fully
// do. Selecting all and pressing Backspace removes the old content first. The focus stays in the
// field afterwards, and the Escape test relies on that.
void TypeFocused(QWidget *dlg, const char *field, const QString &text)
{
    auto *e = Child<QLineEdit>(dlg, QString::fromLatin1(field));
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

// Focus only takes effect in an active window: without the activation QApplication::focusWidget()
// could be null and typed keys would have no target.
void ShowAndActivate(QWidget *dlg)
{
    dlg->show();
    QApplication::setActiveWindow(dlg);
    QVERIFY(QTest::qWaitForWindowActive(dlg));
}

// Gives the first column of the first row. Without a row the QVariant is invalid and reads as 0 or
// as an empty string.
QVariant Stored(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QVariant() : q->Field(0);
}

} // namespace

class TestFrontdeskDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        m_db = std::make_unique<TTestDataModule>();
        DMCommon = &m_common;
        // The default country for new addresses. newGuestByKeyboard() types no country and still
        // expects this one in the stored row.
        MandantVorgaben->VGLAND = S("Deutschland");
    }
    void cleanup()
    {
        DMCommon = nullptr;
        m_db.reset();
    }

    void newGuestByKeyboard()
    {
        TfrmKunde form(nullptr, kdStamm, 0, nullptr, QString(), 0);
        ShowAndActivate(&form);
        // In this mode the form opens without an address, and a new one begins only with btnNeu.
        // With kdNeu it begins at once.
        QCOMPARE(form.State().State(), DWS_INIT);
        Click(&form, "btnNeu");
        QCOMPARE(Child<QLabel>(&form, S("lblStatus"))->text(), S("neu"));
        // The number is given out on saving; until then the label shows a placeholder.
        QCOMPARE(Child<QLabel>(&form, S("lblNummer"))->text(), S("#NEU#"));
        TypeFocused(&form, "KND_NAME1", S("Meier"));
        TypeFocused(&form, "KND_NAME2", S("Anna"));
        // The match code is built from both names while typing: "Meier" and "Anna" become "MEIER,
        // ANNA".
        QCOMPARE(Child<QLineEdit>(&form, S("KND_MATCHCODE"))->text(), S("MEIER, ANNA"));
        QCOMPARE(Child<QLabel>(&form, S("lblStatus"))->text(), S("geändert"));
        // Notes go to a table of their own, KNDTEXT, tied to the customer by number. For a new
        // guest they can be stored only once that number exists.
        form.Notiz(S("Verpflegung"))->setPlainText(S("vegetarisch"));
        Click(&form, "btnSpeichern");
        QCOMPARE(Child<QLabel>(&form, S("lblStatus"))->text(), S("gespeichert"));
        const int nr = form.Knd().KndNr();
        // Number 1 belongs to the walk-in customer, so a new guest must get a higher one.
        QVERIFY(nr > 1);
        QCOMPARE(Child<QLabel>(&form, S("lblNummer"))->text(), QString::number(nr));
        // No account was entered, so the customer number serves as the account number.
        QCOMPARE(Stored(S("select KND_KONTO from KND where KND_NR = %1").arg(nr)).toString(),
                 QString::number(nr));
        QCOMPARE(Stored(S("select KND_LAND from KND where KND_NR = %1").arg(nr)).toString(),
                 S("Deutschland"));
        QCOMPARE(Stored(S("select KT_TEXT from KNDTEXT where KT_KNDNR = %1").arg(nr)).toString(),
                 S("vegetarisch"));

        // A change, then Escape: the question; No leaves the row as stored.
        TypeFocused(&form, "KND_NAME1", S("Maier"));
        m_db->Env.Msgs().QueueAnswer(mrNo);
        // Sent to the focused widget, the name field just typed in, so Escape has to travel from
        // there up to the form.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(m_db->Env.Msgs().Texts().last(), S("Möchten Sie die Änderungen speichern ?"));
        QVERIFY(!form.isVisible());
        QCOMPARE(Stored(S("select KND_NAME1 from KND where KND_NR = %1").arg(nr)).toString(),
                 S("Meier"));
    }

    void closingQuestionCancelKeepsTheForm()
    {
        TfrmKunde form(nullptr, kdNeu, 0, nullptr, S("  Gast  "), 0);
        ShowAndActivate(&form);
        // The name handed in loses its outer blanks. With no second name the match code is "GAST",
        // without a comma; typing "Otto" makes it "GAST, OTTO".
        QCOMPARE(Child<QLineEdit>(&form, S("KND_NAME1"))->text(), S("Gast"));
        QCOMPARE(Child<QLineEdit>(&form, S("KND_MATCHCODE"))->text(), S("GAST"));
        TypeFocused(&form, "KND_NAME2", S("Otto"));
        QCOMPARE(Child<QLineEdit>(&form, S("KND_MATCHCODE"))->text(), S("GAST, OTTO"));
        // Cancel must stop the closing and keep the change pending. That is why the next attempt
        // asks again, and Yes then saves and closes.
        m_db->Env.Msgs().QueueAnswer(mrCancel);
        form.close();
        QVERIFY(form.isVisible());
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&form, "btnSchliessen");
        QVERIFY(!form.isVisible());
        QCOMPARE(Stored(S("select count(*) from KND where KND_NAME1 = 'Gast'")).toInt(), 1);
    }

    // A new address starts with what was typed where it was asked for.
    void aNewAddressTakesTheValuesHandedIn()
    {
        TfrmKunde form(nullptr, kdNeu, 0, nullptr, S("Weiß"), 0);
        // Set after construction but before showing, so the form has to pick the values up later
        // than its constructor. They join the name from the constructor instead of replacing it.
        form.NeueWerte = {{S("KND_NAME2"), S("Anna")}, {S("KND_PLZ"), S("80331")},
                          {S("KND_ORT"), S("München")}};
        ShowAndActivate(&form);
        QCOMPARE(Child<QLineEdit>(&form, S("KND_NAME1"))->text(), S("Weiß"));
        QCOMPARE(Child<QLineEdit>(&form, S("KND_NAME2"))->text(), S("Anna"));
        QCOMPARE(Child<QComboBox>(&form, S("KND_PLZ"))->currentText(), S("80331"));
        QCOMPARE(Child<QComboBox>(&form, S("KND_ORT"))->currentText(), S("München"));
        // Capitals leave the ß as it is: "WEIß", not "WEISS".
        QCOMPARE(Child<QLineEdit>(&form, S("KND_MATCHCODE"))->text(), S("WEIß, ANNA"));
    }

    void proposedNameIsCutTo50()
    {
        // 45 plus 6 makes 51 characters, one too many, so the final Ö is lost. The umlauts take
        // two bytes each in UTF-8, so this also shows that the limit of 50 counts characters and
        // not bytes.
        const QString name = QString(45, u'x') + S("äöüßÄÖ");
        TfrmKunde form(nullptr, kdNeu, 0, nullptr, name, 1);
        ShowAndActivate(&form);
        QCOMPARE(Child<QLineEdit>(&form, S("KND_NAME1"))->text(), name.left(50));
        Click(&form, "btnOK");
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The type came in as the last constructor argument and must be stored with the row.
        QCOMPARE(Stored(S("select KND_TYP from KND where KND_NR = %1").arg(form.Knd().KndNr()))
                     .toInt(),
                 1);
    }

    void walkInCustomerIsNotDeleted()
    {
        TfrmKunde form(nullptr, kdedit, PassantenKndNr, nullptr, QString(), 0);
        ShowAndActivate(&form);
        // Yes is queued so that the row is not spared merely because a question was declined: the
        // refusal has to come from the rule for this customer.
        m_db->Env.Msgs().QueueAnswer(mrYes);
        form.Loeschen();
        QVERIFY(m_db->Env.Msgs().Texts().last().contains(S("Passantenrechnungen")));
        QCOMPARE(Stored(S("select count(*) from KND where KND_NR = 1")).toInt(), 1);
    }

    // The brochure is printed only where the hotel has it, and only of a stored address.
    void brochureButtonOnlyInItsVariant()
    {
        for (const bool prospekt : {false, true}) {
            FrontdeskVarianten.Prospekt = prospekt;
            TfrmKunde file(nullptr, kdStamm, 0, nullptr, QString(), 0);
            ShowAndActivate(&file);
            auto *button = Child<QPushButton>(&file, S("btnProspekt"));
            QCOMPARE(button->isVisible(), prospekt);
            QCOMPARE(button->text(), S("&Prospekt"));
            // No address is loaded yet, so there is nothing to print.
            QVERIFY(!button->isEnabled());
            TfrmKunde form(nullptr, kdedit, PassantenKndNr, nullptr, QString(), 0);
            ShowAndActivate(&form);
            QCOMPARE(Child<QPushButton>(&form, S("btnProspekt"))->isEnabled(),
                     Child<QPushButton>(&form, S("btnDrucken"))->isEnabled());
            // Holds in both rounds: the variant decides only whether the button is visible, while
            // enabling depends on the address alone.
            QVERIFY(Child<QPushButton>(&form, S("btnProspekt"))->isEnabled());
        }
        // cleanup() doesn't touch the variants here, so the test puts the global setting back
        // itself.
        FrontdeskVarianten.Prospekt = false;
    }

    // A letter typed in the country picks the first country it begins with and opens the list.
    void countryByItsFirstLetter()
    {
        TfrmKunde form(nullptr, kdNeu, 0, nullptr, S("Gast"), 0);
        ShowAndActivate(&form);
        auto *land = Child<TDDLookupComboBox>(&form, S("KND_LAND"));
        land->setFocus();
        QTest::keyClick(land, Qt::Key_O, Qt::NoModifier);
        QVERIFY(land->currentText().startsWith(u'O'));
        QVERIFY(land->view()->isVisible());
        // Closed again so that the next visibility check proves the second letter opened the list,
        // not the first.
        land->hidePopup();
        // Built by hand so that the event carries the text "ö" along with the key. The small
        // letter must find "Österreich", while O above has to land on a country with a plain O.
        QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Odiaeresis, Qt::NoModifier, S("ö"));
        QApplication::sendEvent(land, &umlaut);
        QCOMPARE(land->currentText(), S("Österreich"));
        QVERIFY(land->view()->isVisible());
        land->hidePopup();
    }

    void firmLinkAndHistory()
    {
        FrontdeskData();
        Kunde(60, S("Hotelbedarf GmbH"), QString(), 1);
        TfrmKunde form(nullptr, kdedit, 10, nullptr, QString(), 0);
        ShowAndActivate(&form);
        // The link is written to the record directly and saved, without going through the firm
        // field. A second form then loads guest 10 afresh, so its firm name has to come from the
        // database.
        form.Knd().FieldValues.SetValue(S("KND_FIRMA"), 60);
        QVERIFY(form.Knd().Update());
        TfrmKunde again(nullptr, kdedit, 10, nullptr, QString(), 0);
        ShowAndActivate(&again);
        QCOMPARE(Child<QLineEdit>(&again, S("edFirma"))->text(), S("Hotelbedarf GmbH"));
        // Switching the person to a firm drops the link on the next save.
        QTest::mouseClick(Child<TDDRadioGroup>(&again, S("KND_TYP"))->Button(1), Qt::LeftButton);
        // The field is emptied as soon as the type changes, but the stored link becomes 0 only
        // with Speichern().
        QCOMPARE(Child<QLineEdit>(&again, S("edFirma"))->text(), QString());
        QVERIFY(again.Speichern());
        QCOMPARE(Stored(S("select KND_FIRMA from KND where KND_NR = 10")).toInt(), 0);

        // The history page is brought to the front before its list and totals are read. The totals
        // sum up the guest's two bookings and are shown in German notation, with a decimal comma
        // and day first.
        Child<QTabWidget>(&again, S("pcKunde"))->setCurrentIndex(3);
        QCOMPARE(again.Historie()->topLevelItemCount(), 2);
        QCOMPARE(again.HistLabel("lblBuchungen")->text(), S("2"));
        QCOMPARE(again.HistLabel("lblNaechte")->text(), S("10"));
        QCOMPARE(again.HistLabel("lblGesamt")->text(), S("700,00"));
        QCOMPARE(again.HistLabel("lblLetzte")->text(), S("15.06.2026"));
    }

    void languageIdsInCapitalsAndUnique()
    {
        TDlgSprachen dlg;
        ShowAndActivate(&dlg);
        Click(&dlg, "btnEinfuegen");
        TypeFocused(&dlg, "Id", S("de"));
        TypeFocused(&dlg, "Sprache", S("Deutsch"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(Stored(S("select Id from SPRACHEN")).toString(), S("DE"));
        Click(&dlg, "btnEinfuegen");
        // "De" turns into "DE" as well and so collides with the first row. The check must
        // therefore compare the converted Id, not the typed one.
        TypeFocused(&dlg, "Id", S("De"));
        TypeFocused(&dlg, "Sprache", S("Doppelt"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(), S("Die Id \"DE\" ist bereits vergeben."));
        QCOMPARE(Stored(S("select count(*) from SPRACHEN")).toInt(), 1);
        // The refused row is still pending, so leaving the dialog asks about it. No drops it.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        dlg.reject();
    }

    void countryWithStatesIsNotDeleted()
    {
        TDlgLaender dlg;
        ShowAndActivate(&dlg);
        // The dialog opens on DE, so the delete button acts on that row without a selection. As
        // with the walk-in customer, Yes is queued so that only the rule itself can keep the row.
        QCOMPARE(dlg.DataSet().Record().FieldValues.GetValue(S("Id")).toString(), S("DE"));
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&dlg, "btnLoeschen");
        QVERIFY(m_db->Env.Msgs().Texts().last().contains(S("Bundesländer oder Postleitzahlen")));
        QCOMPARE(Stored(S("select count(*) from LAENDER where Id = 'DE'")).toInt(), 1);
        // The beginning of a name is enough, in either case: "öst" moves the current row to AT.
        dlg.LandSuchen(S("öst"));
        QCOMPARE(dlg.DataSet().Record().FieldValues.GetValue(S("Id")).toString(), S("AT"));
    }

    void postalCodeFilter()
    {
        for (const auto &[plz, ort] : QList<std::pair<const char *, const char *>> {
                 {"80331", "München"}, {"80999", "Allach"}, {"81241", "MÜNCHEN"},
                 {"10115", "Berlin"}, {"85221", "Dachau"}})
            Row(S("POSTLEITZAHLEN"), {{"Land", "DE"}, {"PLZ", S(plz)}, {"ORT", S(ort)},
                                      {"POSTFACH", 0}, {"Vorgabe", 0}});
        TDlgPostleitzahlen dlg;
        ShowAndActivate(&dlg);
        QCOMPARE(dlg.Rows().size(), 5);
        // Country, start of code, start of town; an empty part doesn't filter. "80" keeps 80331
        // and 80999. Below, "mün" keeps 80331 and 81241, so the town is compared without regard to
        // case.
        dlg.SetFilter(S("de"), S("80"), QString());
        QCOMPARE(dlg.Rows().size(), 2);
        QCOMPARE(dlg.Rows()[0].Plz, S("80331"));
        dlg.SetFilter(S("DE"), QString(), S("mün"));
        QCOMPARE(dlg.Rows().size(), 2);
        QCOMPARE(dlg.Rows()[1].Plz, S("81241"));
        // A new code, stored with Vorgabe 0; a code of eleven characters cannot be typed.
        dlg.Einfuegen();
        QTest::keyClicks(dlg.EditPlz(), S("123456789012"));
        // Twelve digits were sent and the field stopped taking them at ten. The stored row is
        // therefore looked up by its town.
        QCOMPARE(dlg.EditPlz()->text().size(), 10);
        QTest::keyClicks(dlg.EditOrt(), S("Testort"));
        QVERIFY(dlg.Speichern());
        QCOMPARE(Stored(S("select Vorgabe from POSTLEITZAHLEN where ORT = 'Testort'")).toInt(), 0);
        // A refused post keeps the dialog open.
        dlg.Einfuegen();
        // Closing first tries to store the new, still empty row. Without a code that is refused,
        // and the window must stay.
        Click(&dlg, "pbClose");
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts().last(), S("Bitte geben Sie eine Postleitzahl an."));
        // Drops the pending row before the dialog goes out of scope.
        dlg.Verwerfen();
    }

    void bookingSearchWindow()
    {
        FrontdeskData();
        TDlgFindGastBuchung dlg(nullptr, stModeZimmer, true, true, TDateTime::fromDate(QDate(2026, 3, 2)));
        ShowAndActivate(&dlg);
        // "12a" is no number, so the search stops with a message and the window stays open.
        QTest::keyClicks(dlg.Eingabe(), S("12a"));
        Click(&dlg, "btnSuchen");
        QCOMPARE(m_db->Env.Msgs().Texts().last(), S("Bitte geben Sie eine gültige Zimmernummer ein."));
        QVERIFY(dlg.isVisible());
        // Replaces the text; more key clicks would only add to "12a".
        dlg.Eingabe()->setText(S("101"));
        Click(&dlg, "btnSuchen");
        // One hit with automatic close: taken at once.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Room 101 leads to booking 100 and guest 11, and both numbers must be set by the time the
        // window has closed itself.
        QCOMPARE(dlg.BuchNr, 100);
        QCOMPARE(dlg.GastNr, 11);
    }

    void bookingSelectionWindow()
    {
        FrontdeskData();
        TdlgSelectBuch dlg(nullptr, TDateTime::fromDate(QDate(2026, 6, 16)));
        ShowAndActivate(&dlg);
        QCOMPARE(dlg.Buchungen()->topLevelItemCount(), 2);
        QCOMPARE(dlg.Buchungen()->topLevelItem(1)->text(3), S("700,00"));
        // The room list depends on the current booking, so the booking has to be selected before
        // the rooms are read. OK then returns that booking's number, 100.
        dlg.Buchungen()->setCurrentItem(dlg.Buchungen()->topLevelItem(1));
        QCOMPARE(dlg.Zimmer()->topLevelItemCount(), 1);
        QCOMPARE(dlg.Zimmer()->topLevelItem(0)->text(4), S("Schulz"));
        Click(&dlg, "btnOK");
        QCOMPARE(dlg.BuchNr, 100);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    // Must outlive the windows, which reach it through DMCommon; as a member it outlasts the forms
    // local to each test.
    TDMCommon m_common;
};

QTEST_MAIN(TestFrontdeskDialogs)
#include "tst_frontdeskdialogs.moc"
