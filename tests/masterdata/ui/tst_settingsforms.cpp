/*
 * Exercises the smaller settings windows through their controls: telephone billing, text blocks,
 * registration number ranges, conditions, customer properties, the restore of a backup and the
 * currency calculator. Apart from the pure range check, every test creates its own
 * TTestDataModule, acts through clicks and typed text, and then compares messages, dialog results
 * and table rows. A window that asks a question takes its reply from a queue, so QueueAnswer has
 * to come before the click or reject() that triggers the question. The restore test also replaces
 * global pointers and handlers, and scope guards put them back.
 */
#include "common/testdb.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/currencycalc.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/lookups/dlgmandant.h"
#include "foundation/users/useradmin.h"
#include "masterdata/dbbackup.h"
#include "masterdata/eigtypen.h"
#include "masterdata/meldewesen.h"
#include "masterdata/settingstest.h"
#include "masterdata/ui/dbbackupdialogs.h"
#include "masterdata/ui/dlgeigenschaften.h"
#include "masterdata/ui/dlgmeldewesen.h"
#include "masterdata/ui/dlgtelconfig.h"
#include "masterdata/ui/dlgtextbaustein.h"
#include "masterdata/ui/frmkondition.h"
#include "masterdata/ui/frmqscurrchanger.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

GASTRION_DB_TEST

using namespace SettingsTest;

// There is no init() that resets MandantVorgaben between tests, so a test that reads the running
// defaults must load them itself, as the restore test does.
class TestSettingsForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Without a TELCONF row the dialog offers usable defaults, but billing cannot be stored until
    // a service is chosen.
    void telConfig_noRow_defaultsAndOk()
    {
        TTestDataModule m(QString(), {S("insert into LEISTUNG (LST_NR, LST_BEZ) values (40, 'Telefon')")});
        TdlgTelConfig dlg;
        Show(&dlg);
        // With no row the dialog starts with billing on, the time shown and the number hidden.
        QVERIFY(dlg.cbAn->isChecked());
        QVERIFY(dlg.cbZeitZeigen->isChecked());
        QVERIFY(!dlg.cbNrZeigen->isChecked());
        Click(&dlg, "btnOK"); // billing on without a service
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {S("Bitte wählen Sie die Leistung für die Gebührensätze aus.")});
        QVERIFY(dlg.isVisible());
        // The lookup key is LST_NR as text, so "40" selects the service inserted above.
        dlg.cbLeistung->SetKeyValue(S("40"));
        dlg.edStellenKzg->setValue(2);
        Click(&dlg, "btnOK");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // One row was made: TC_ANLAGE 0 without any input, billing on, service 40, the time still
        // shown and 2 as entered.
        QCOMPARE(Rows(m, S("select TC_ANLAGE, TC_AN, TC_LSTNR, TC_ZEITZEIGEN, TC_STELLENKZG from "
                           "TELCONF")),
                 QStringList {S("0|1|40|1|2")});
    }

    // The row names service 77, which LEISTUNG does not contain. The box must then stay blank and
    // not show some other service.
    void telConfig_unknownServiceShowsEmpty()
    {
        TTestDataModule m(QString(), {S("insert into TELCONF (TC_ANLAGE, TC_AN, TC_LSTNR) values "
                                        "(0, 0, 77)")});
        // TC_AN is 0 in the row, so the stored value must win over the default of a ticked box.
        TdlgTelConfig dlg;
        Show(&dlg);
        QVERIFY(!dlg.cbAn->isChecked());
        QCOMPARE(dlg.cbLeistung->currentText(), QString());
    }

    // An untouched new block is a booking block at the top; the grid names kind and place.
    void textbaustein_defaultsAndGrid()
    {
        TTestDataModule m;
        TdlgTextbaustein dlg;
        Show(&dlg);
        Click(&dlg, "btnEinfuegen");
        // Only description and text are given, so type and position of this block come from the
        // defaults.
        Type(Child<QLineEdit>(&dlg, S("TB_BEZ")), S("Gruß"));
        Child<QPlainTextEdit>(&dlg, S("TB_TEXT"))->setPlainText(S("Mit freundlichen Grüßen"));
        Click(&dlg, "btnSpeichern");
        Click(&dlg, "btnEinfuegen");
        Type(Child<QLineEdit>(&dlg, S("TB_BEZ")), S("Zahlung"));
        // Lookup keys are passed as text here too; the columns store them as the numbers 2 and 2.
        Child<TDDLookupComboBox>(&dlg, S("TB_TYP"))->SetKeyValue(S("2"));
        Child<TDDLookupComboBox>(&dlg, S("TB_POS"))->SetKeyValue(S("2"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // The untouched block got type 1 and position 0. The second has no text, so its line ends
        // with an empty last column.
        QCOMPARE(Rows(m, S("select TB_BEZ, TB_TYP, TB_POS, TB_TEXT from TEXTBAUST order by TB_NR")),
                 (QStringList {S("Gruß|1|0|Mit freundlichen Grüßen"), S("Zahlung|2|2|")}));
        // Row 1 is the second block. The grid must show the words for its keys: type 2 as
        // "Rechnung" and position 2 as "oben & unten".
        auto *grid = Child<TQSDBGrid>(&dlg, S("grid"));
        QCOMPARE(grid->model()->index(1, 1).data().toString(), S("Rechnung"));
        QCOMPARE(grid->model()->index(1, 2).data().toString(), S("oben & unten"));
        // A null position gives an empty text and not the name of position 0.
        QCOMPARE(TdlgTextbaustein::PosText(QVariant()), QString());
        // Closing with a pending row and answering No drops it.
        Click(&dlg, "btnEinfuegen");
        Type(Child<QLineEdit>(&dlg, S("TB_BEZ")), S("verworfen"));
        // The question comes while pbClose is being handled, so the answer has to be waiting
        // beforehand.
        m.Env.Msgs().QueueAnswer(mrNo);
        Click(&dlg, "pbClose");
        QCOMPARE(Rows(m, S("select count(*) from TEXTBAUST")), QStringList {S("2")});
    }

    // A range passes when von is not above bis and the current number lies between them, both ends
    // included. With 100 to 200, 200 passes while 99 and 201 are refused.
    void meldewesen_checkRange_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("aktuell");
        QTest::addColumn<bool>("refused");
        QTest::newRow("inside") << 100 << 200 << 150 << false;
        // A current number of 0 means that nothing has been issued yet. It passes although it lies
        // below 100.
        QTest::newRow("none issued yet") << 100 << 200 << 0 << false;
        QTest::newRow("at the ends") << 100 << 200 << 200 << false;
        // The current number is 0 here, so only the reversed ends can cause the refusal.
        QTest::newRow("von above bis") << 200 << 100 << 0 << true;
        QTest::newRow("current below") << 100 << 200 << 99 << true;
        QTest::newRow("current above") << 100 << 200 << 201 << true;
        QTest::newRow("empty range") << 0 << 0 << 0 << false;
    }
    void meldewesen_checkRange()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, aktuell);
        QFETCH(bool, refused);
        // CheckRange returns the message to show and an empty text when the range is fine. Only
        // empty or not empty is compared, so the wording may change freely.
        QCOMPARE(!Meldewesen::CheckRange(S("Meldescheine"), von, bis, aktuell).isEmpty(), refused);
    }

    // The first OK makes the one row; a refused range stores nothing; "Abbrechen" drops input.
    void meldewesen_oneRow()
    {
        // Three dialogs run one after the other, each in its own block, so that every one is
        // destroyed before the next reads the table.
        TTestDataModule m;
        {
            TDlgMeldewesen dlg;
            Show(&dlg);
            Child<QCheckBox>(&dlg, S("KurAktiv"))->setChecked(true);
            // The range 500 to 100 is reversed, so the first OK must be refused before any row is
            // made.
            Child<QSpinBox>(&dlg, S("KurVon"))->setValue(500);
            Child<QSpinBox>(&dlg, S("KurBis"))->setValue(100);
            Click(&dlg, "pbOk");
            QCOMPARE(m.Env.Msgs().Texts().size(), 1);
            QVERIFY(dlg.isVisible());
            QCOMPARE(Rows(m, S("select count(*) from MELDEWESEN")), QStringList {S("0")});
            // The same dialog is corrected in place: 500 to 900 is valid, and OK now inserts the
            // row.
            Child<QSpinBox>(&dlg, S("KurBis"))->setValue(900);
            Click(&dlg, "pbOk");
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        {
            TDlgMeldewesen dlg;
            Show(&dlg);
            QVERIFY(Child<QCheckBox>(&dlg, S("KurAktiv"))->isChecked());
            // This value is cancelled below; MeldVon must still be 0 in the final row.
            Child<QSpinBox>(&dlg, S("MeldVon"))->setValue(7);
            Click(&dlg, "pbCancel");
        }
        {
            TDlgMeldewesen dlg;
            Show(&dlg);
            Child<QLineEdit>(&dlg, S("MeldPraefix"))->setText(S("A-"));
            Click(&dlg, "pbOk");
        }
        // A single row holds the results of both successful saves: the active range 500 to 900
        // from the first dialog and the prefix from the third. Saving only the prefix must not
        // reset the range.
        QCOMPARE(Rows(m, S("select MandNr, KurAktiv, KurVon, KurBis, MeldVon, MeldPraefix from "
                           "MELDEWESEN")),
                 QStringList {S("1|1|500|900|0|A-")});
    }

    // Two workstations open the window before either has saved: both saves succeed and leave
    // one row, with the later save's values.
    void meldewesen_secondFirstSaveWritesOver()
    {
        TTestDataModule m;
        TDlgMeldewesen first;
        TDlgMeldewesen second;
        // Both windows have to be open before the first save. The second then still believes that
        // no row exists, which is the situation under test.
        Show(&first);
        Show(&second);
        Child<QSpinBox>(&first, S("MeldBis"))->setValue(100);
        Click(&first, "pbOk");
        QCOMPARE(first.result(), int(QDialog::Accepted));
        // The second save meets a row it did not know of. It must write over it without a message:
        // MeldBis goes from 100 to 200 and the count stays at one.
        Child<QSpinBox>(&second, S("MeldBis"))->setValue(200);
        Click(&second, "pbOk");
        QCOMPARE(second.result(), int(QDialog::Accepted));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(Rows(m, S("select MandNr, MeldBis from MELDEWESEN")), QStringList {S("1|200")});
    }

    // Follows one condition from creation to deletion, including the refusal while an address
    // still uses it.
    void kondition_newSaveDelete()
    {
        TTestDataModule m;
        TfrmKondition frm;
        Show(&frm);
        // Nothing is open for editing yet, so there is nothing to save.
        QVERIFY(!frm.btnSpeichern->isEnabled());
        Click(&frm, "btnNeu");
        QCOMPARE(frm.State().State(), DWS_INSERT);
        // Key events are sent one by one so that the field's conversion to capitals runs on real
        // typing.
        QTest::keyClicks(frm.edBez, S("stammgast"));
        QCOMPARE(frm.edBez->text(), S("STAMMGAST"));
        Child<QDoubleSpinBox>(&frm, S("KOND_RABATT"))->setValue(10);
        Click(&frm, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // After the save the name is locked. Addresses refer to a condition by this very name in
        // KND_KONDITION, as the insert below shows.
        QVERIFY(frm.edBez->isReadOnly());
        QCOMPARE(Rows(m, S("select KOND_BEZ, KOND_RABATT from KONDITION")),
                 QStringList {S("STAMMGAST|10")});

        // Named by an address, the condition stays.
        SqlRun(m.Conn(), S("insert into KND (KND_NR, KND_NAME1, KND_KONDITION) values (5, "
                           "'Meier', 'STAMMGAST')"));
        // Yes confirms the deletion itself; the refusal follows as a further message, which is why
        // only the last text is compared.
        m.Env.Msgs().QueueAnswer(mrYes);
        Click(&frm, "btnLoeschen");
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 S("Die Kondition \"STAMMGAST\" ist Adressen zugeordnet und kann nicht gelöscht "
                   "werden."));
        QCOMPARE(Rows(m, S("select count(*) from KONDITION")), QStringList {S("1")});
        // Once no address names the condition, the same click deletes it.
        SqlRun(m.Conn(), S("update KND set KND_KONDITION = null"));
        m.Env.Msgs().QueueAnswer(mrYes);
        Click(&frm, "btnLoeschen");
        QCOMPARE(Rows(m, S("select count(*) from KONDITION")), QStringList {S("0")});
        // With the record gone, the form returns to its initial state and does not stay on the
        // deleted one.
        QCOMPARE(frm.State().State(), DWS_INIT);
    }

    // A refused save stops "&Neu" and closing; Cancel keeps the form as it is.
    void kondition_refusedSaveKeepsForm()
    {
        TTestDataModule m(QString(), {S("insert into KONDITION (KOND_BEZ) values ('FIRMA')")});
        TfrmKondition frm;
        Show(&frm);
        Click(&frm, "btnNeu");
        // The field turns this into "FIRMA", the name already stored, so saving must fail on the
        // duplicate.
        QTest::keyClicks(frm.edBez, S("firma"));
        m.Env.Msgs().QueueAnswer(mrYes); // store: the name exists, the insert fails
        Click(&frm, "btnNeu");
        // Still inserting, with the typed name in place: the failed save must stop "&Neu" before
        // it clears the form.
        QCOMPARE(frm.State().State(), DWS_INSERT);
        QCOMPARE(frm.edBez->text(), S("FIRMA"));
        m.Env.Msgs().QueueAnswer(mrCancel);
        // Closing asks about the unsaved record. Cancel keeps the window open, while No further
        // down drops the input and lets it close.
        frm.reject();
        QVERIFY(frm.isVisible());
        m.Env.Msgs().QueueAnswer(mrNo);
        frm.reject();
        QVERIFY(!frm.isVisible());
    }

    // Deleting a property that customers already carry only marks it inactive when the user
    // declines to delete their entries as well.
    void kundeneigenschaften_textsOfAddresses()
    {
        // Property 1 is used by address 5 with the value "Golf", which is what makes the second
        // question appear.
        TTestDataModule m(QString(),
                          {S("insert into KNDEIGTYP (KEIGT_NR, KEIGT_BEZ, KEIGT_TYP) values (1, "
                             "'Sport', 3)"),
                           S("insert into KND (KND_NR, KND_NAME1) values (5, 'Meier')"),
                           S("insert into KNDEIG (KEIG_KNDNR, KEIG_TYP, KEIG_WERT) values (5, 1, "
                             "'Golf')")});
        TDlgKundeneigenschaften dlg;
        Show(&dlg);
        QCOMPARE(dlg.windowTitle(), S("Kundeneigenschaften"));
        QCOMPARE(TEigTypen::VorgabeHinweis(2, TEigTypen::Kunden),
                 S("Sie können dieses Feld leer lassen bzw. \"Ja\" oder \"Nein\" als Vorlage "
                   "verwenden. Beispiel: Bezeichnung: Raucher, Feldtyp: Ja/Nein, Vorgabe: Nein"));
        // The hint text itself must not count as a default value, so converting it back has to
        // give an empty text.
        QVERIFY(TEigTypen::UnSetVorgabe(TEigTypen::VorgabeHinweis(3, TEigTypen::Kunden),
                                        TEigTypen::Kunden)
                    .isEmpty());
        QVERIFY(dlg.DataSet().Locate({1}));
        // Two questions follow: OK agrees to removing the property, then No keeps the customers'
        // entries. The order of these two lines must match the order of the questions.
        m.Env.Msgs().QueueAnswer(mrOk);
        m.Env.Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnLoeschen");
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 S("Die Eigenschaft wurde bereits Kunden zugeordnet. Sollen diese Kundeneinträge "
                   "jetzt ebenfalls gelöscht werden?"));
        // The property row survives with the inactive flag set, and the customer's "Golf" is still
        // there.
        QCOMPARE(Rows(m, S("select KEIGT_INAKTIV from KNDEIGTYP")), QStringList {S("1")});
        QCOMPARE(Rows(m, S("select KEIG_WERT from KNDEIG")), QStringList {S("Golf")});
    }

    // Yesterday's backup restored from the main window: only ADMIN may; afterwards the running
    // defaults follow the restored company row, and a safety backup of what was replaced lies
    // in the backup folder.
    void restoreDialog_adminOnly_reloadsDefaults()
    {
        TTestDataModule m(QString(),
                          {S("insert into WAEHRUNG (WR_KUERZEL, WR_BEZ, WR_KURS) values "
                             "('CHF', 'Franken', 0.95)")});
        CurrencyCalc->ReloadCurrList();
        StoreMandant({{S("M_NAME1"), S("Hotel Gestern")}});
        // The file extension depends on the database in use.
        const QString backup
            = m.Env.Home() + (TestOnPostgres() ? S("/gestern.backup") : S("/gestern.db"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        // Changing the name after the backup tells the two states apart: "Hotel Heute" is the live
        // one, "Hotel Gestern" the saved one.
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        // Loads "Hotel Heute" into the running defaults, so finding "Hotel Gestern" there later
        // proves that the restore reloaded them.
        QVERIFY(LoadMandant(nullptr));
        TUserVerw users(m.Env.Home());
        TUser user;
        users.CurrentUser = &user;
        UserAdmin = &users;
        // UserAdmin points at a local object. A failed check returns from the test at once, and
        // the guard clears the pointer on that path too; declared last, it runs before users and
        // user are destroyed.
        const auto noUser = qScopeGuard([] { UserAdmin = nullptr; });

        user.UserID = S("EMPFANG");
        RunRestoreDialog(nullptr, backup);
        // Exactly one message and no question: the user is turned away before anything is touched.
        QCOMPARE(
            m.Env.Msgs().Texts(),
            QStringList {S("Nur der Benutzer ADMIN darf eine Datensicherung wiederherstellen.")});
        QCOMPARE(Value(m, S("select M_NAME1 from MANDANT")), S("Hotel Heute"));

        user.UserID = S("ADMIN");
        int captionRenewed = 0;
        // The handler refers to a local counter, so the previous handler must be back before this
        // test ends; the guard below also covers an early return.
        const auto previous = SetMandantChangedHandler([&captionRenewed] { ++captionRenewed; });
        const auto handlerBack = qScopeGuard([&previous] { SetMandantChangedHandler(previous); });
        m.Env.Msgs().QueueAnswer(mrYes);
        m.Db->CloseKeptConnection(); // a restore wants the database to itself
        RunRestoreDialog(nullptr, backup);
        // The main window's caption depends on the company row, and one restore must announce the
        // change exactly once.
        QCOMPARE(captionRenewed, 1);
        const QStringList texts = m.Env.Msgs().Texts();
        // On failure all collected messages are printed, which shows where the restore stopped.
        QVERIFY2(texts.last().startsWith(S("Die Datenbank wurde wiederhergestellt.")),
                 qPrintable(texts.join(u'|')));
        QCOMPARE(Value(m, S("select M_NAME1 from MANDANT")), S("Hotel Gestern"));
        QCOMPARE(MandantVorgaben->NAME1, S("Hotel Gestern"));
        // The safety backup is recognised by "_vor_Restore." in its file name, whatever the
        // extension.
        const QStringList safety
            = QDir(AppConfig->DirBackup()).entryList({S("*_vor_Restore.*")}, QDir::Files);
        QCOMPARE(safety.size(), 1);
    }

    // 100,00 in the lead currency are 50,00 at rate 2; the other direction reads it back.
    void currencyCalculator()
    {
        TTestDataModule m(QString(), {S("insert into WAEHRUNG (WR_KUERZEL, WR_BEZ, WR_KURS) values "
                                        "('ZZZ', 'Testgeld', 2)")});
        CurrencyCalc->ReloadCurrList();
        // Both currencies have to be set before the form is built, because its captions name them.
        QVERIFY(CurrencyCalc->SetFirstCurr(S("EUR")));
        QVERIFY(CurrencyCalc->SetSecondCurr(S("ZZZ")));
        TfrmQSCurrChanger calc;
        Show(&calc);
        QCOMPARE(calc.rgArt->Button(0)->text(), S("von EUR in Fremdwährung umrechnen"));
        QCOMPARE(calc.lblValue->text(), S("Betrag in EUR:"));
        QCOMPARE(calc.lblResult->text(), S("Ergebnis in ZZZ:"));
        calc.Edit1->setValue(100);
        QCOMPARE(calc.Edit2->value(), 0.0); // typing clears the result until the calculation
        Click(&calc, "btnCalc");
        // The text is compared, not the value, so the decimal comma and the two places are checked
        // as well.
        QCOMPARE(calc.Edit2->text(), S("50,00"));
        // Changing the direction moves the result 50,00 into the input and calculates at once, 50
        // times 2 giving 100, without another click on btnCalc.
        QTest::mouseClick(calc.rgArt->Button(1), Qt::LeftButton);
        QCOMPARE(calc.Edit1->text(), S("50,00"));
        QCOMPARE(calc.Edit2->text(), S("100,00"));
        QCOMPARE(calc.lblValue->text(), S("Betrag in ZZZ:"));
    }
};

QTEST_MAIN(TestSettingsForms)
#include "tst_settingsforms.moc"
