/*
 * Drives three settings dialogs against a test database the way a user would: show the dialog,
 * fill its controls, click a button, then compare the collected message texts, the dialog result
 * and the stored values. Every test builds its own TTestDataModule first, because the rows it
 * needs must exist before the currency list or a dialog reads them. For the company defaults, the
 * presence of a MANDANT row decides whether OK inserts or updates. The bed tax dialog instead
 * writes into a TDDAccess record held by the test, while threshold rows and spa tax rates go into
 * their own tables.
 */
#include "common/testdb.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/currencycalc.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "masterdata/settingstest.h"
#include "masterdata/ui/dlgbettensteuer.h"
#include "masterdata/ui/dlgkurtaxe.h"
#include "masterdata/ui/dlgvorgabe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTest>

GASTRION_DB_TEST

using namespace SettingsTest;

namespace {

// A fixed GUID lets the bed tax tests select the service by key and compare the stored key
// literally. It must stay above kBase, which reads it during static initialisation in order of
// definition.
const QString kService = S("{11111111-2222-3333-4444-555555555555}");

// The least the dialogs need: a second currency to choose and a service for the bed tax. EUR is
// not inserted here, although the tests select it too.
const QStringList kBase {
    S("insert into WAEHRUNG (WR_KUERZEL, WR_BEZ, WR_KURS) values ('CHF', 'Franken', 0.95)"),
    S("insert into LEISTUNG (LST_NR, LST_GUID, LST_BEZ) values (7, '%1', 'Bettensteuer')")
        .arg(kService),
};

} // namespace

class TestSettingsDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Qt Test calls this before every test function and every data row. Resetting the global
    // defaults keeps values loaded by one test out of the next.
    void init() { MandantVorgaben = TMandantVorgaben(); }

    // Without a company row the dialog shows the dictionary's initial values and inserts the
    // row with M_NR 1; unticking "Optionen verwerfen" stores -1.
    void noRow_insertedOnOk()
    {
        TTestDataModule m(QString(), kBase);
        // CHF was inserted by plain SQL, so the list must be reloaded before IndexOfCurr can find
        // it.
        CurrencyCalc->ReloadCurrList();
        TdlgVorgabe dlg;
        Show(&dlg);
        // StoreMandant() is deliberately not called in this test, so the dialog meets an empty
        // MANDANT table and must choose the insert path.
        QVERIFY(dlg.mandnew());
        QCOMPARE(dlg.edCheckInZeit->text(), S("14:00"));
        QCOMPARE(dlg.edCheckOutZeit->text(), S("11:00"));
        QVERIFY(!dlg.cbOptionVerwerfen->isChecked());
        // The day count is editable only while the box is ticked; unticked, the stored value is -1
        // and not whatever the field shows.
        QVERIFY(!dlg.edOptionsFinal->isEnabled());
        // Both currencies must be chosen, otherwise OK is refused as in the "no second currency"
        // case below.
        dlg.cbLeitw->setCurrentIndex(CurrencyCalc->IndexOfCurr(S("EUR")));
        dlg.cbZweitw->setCurrentIndex(CurrencyCalc->IndexOfCurr(S("CHF")));
        Click(&dlg, "btnOK");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Columns come back joined by "|". M_VGBUCHHERKUNFT was never chosen and is stored as the
        // null GUID, not as an empty value.
        QCOMPARE(Rows(m, S("select M_NR, M_LEITWAEHRUNG, M_ZWEITWAEHRUNG, M_VGOPTIONSFINAL, "
                           "M_VGBUCHHERKUNFT from MANDANT")),
                 QStringList {S("1|EUR|CHF|-1|") + kNullGuid});
    }

    // Bad input: a message, the dialog stays open and nothing is stored.
    void badInput_refused_data()
    {
        // "what" picks the mistake made in the test body, "message" is the full text expected, and
        // "page" is the tab that must be in front after the refusal.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");
        QTest::newRow("no second currency")
            << "currency" << S("Bitte geben Sie die Leitwährung und Zweitwährung an.") << 0;
        QTest::newRow("time that is no time")
            << "time" << S("\"25:99\" ist keine gültige Uhrzeit. Bitte geben Sie die Uhrzeit in "
                           "der Form 14:00 an.")
            << 0;
        QTest::newRow("check-in not after check-out")
            << "order"
            << S("Die Check-In-Zeit muss nach der Check-Out-Zeit liegen, da es sonst zu "
                 "zeitlichen Überschneidungen bei den Zimmerbelegungen kommen kann.")
            << 0;
        // Item 2 of the bed tax group asks for a separate position, and no service has been chosen
        // for it.
        QTest::newRow("separate bed tax without service")
            << "bedtax"
            << S("Die Bettensteuer soll als Einzelposition ausgewiesen werden. Eine "
                 "Leistungsvorlage ist erforderlich.")
            << 2;
        QTest::newRow("spa tax account that is no number")
            << "spataxaccount" << S("Das Fibu-Konto der Orts-/Kurtaxe muss eine ganze Zahl von 1 bis 99999 sein.")
            << 2;
    }
    void badInput_refused()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        QFETCH(int, page);
        TTestDataModule m(QString(), kBase);
        CurrencyCalc->ReloadCurrList();
        // With a row already stored, OK takes the update path, and the last check can show that
        // the row was left alone.
        StoreMandant();
        TdlgVorgabe dlg;
        Show(&dlg);
        // Start on page 3, which no data row expects. Ending on page 0 or 2 then proves that the
        // dialog itself turned to the page with the mistake.
        dlg.pcVorgabe->setCurrentIndex(3);
        // A valid change next to the invalid one. If OK stored fields before all checks had
        // passed, M_VGNETTO would read 1 at the end.
        Child<QCheckBox>(&dlg, S("M_VGNETTO"))->setChecked(true);
        // The final else stands for "bedtax", so a new data row needs its own branch here or it
        // will run the bed tax case.
        if (what == u"currency")
            dlg.cbZweitw->setCurrentIndex(-1);
        else if (what == u"time")
            Type(dlg.edCheckOutZeit, S("25:99"));
        else if (what == u"order")
            Type(dlg.edCheckInZeit, S("11:00"));
        else if (what == u"spataxaccount")
            Type(&dlg, "M_KURTAXEKONTO", S("Kasse 4800"));
        else
            dlg.rgBettenSteuer->SetItemIndex(2);
        Click(&dlg, "btnOK");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
        // Only the account case also checks that the focus lands in the field to be corrected.
        if (what == u"spataxaccount")
            QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dlg, S("M_KURTAXEKONTO")));
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.result() != int(QDialog::Accepted));
        QCOMPARE(dlg.pcVorgabe->currentIndex(), page);
        // The tick set above must not have reached the table: the row still holds 0.
        QCOMPARE(Value(m, S("select M_VGNETTO from MANDANT")), S("0"));
    }

    // A write that fails keeps the dialog open, and the running defaults stay as they were.
    void failedWrite_keepsDialogAndDefaults()
    {
        TTestDataModule m(QString(), kBase);
        CurrencyCalc->ReloadCurrList();
        StoreMandant();
        // Fills MandantVorgaben from the row, so that the copy taken next holds real values to
        // compare with.
        QVERIFY(LoadMandant(nullptr));
        const TMandantVorgaben before = *MandantVorgaben;
        TdlgVorgabe dlg;
        Show(&dlg);
        Child<QCheckBox>(&dlg, S("M_VGNETTO"))->setChecked(true);
        // The row disappears behind the open dialog. Its update then finds nothing to change,
        // which has to count as a failed write and not as success.
        SqlRun(m.Conn(), S("delete from MANDANT"));
        Click(&dlg, "btnOK");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {RowGoneText()});
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.result() != int(QDialog::Accepted));
        // The running defaults may follow the dialog only after a successful write; here they must
        // equal the copy in full.
        QVERIFY(*MandantVorgaben == before);
    }

    // What the controls store, read back from the row.
    void conversions_stored()
    {
        TTestDataModule m(QString(), kBase);
        CurrencyCalc->ReloadCurrList();
        // The pairs replace single columns of the stored company row. M_NAME2 is there to show
        // that a column this test never edits survives the save.
        StoreMandant({{S("M_VGOPTIONSFINAL"), 0},
                      {S("M_BETTENSTEUER"), 1},
                      {S("M_BETTENSTEUERINKL"), 1},
                      {S("M_NAME2"), S("am Ufer")}});
        TdlgVorgabe dlg;
        Show(&dlg);
        QVERIFY(dlg.cbOptionVerwerfen->isChecked()); // a stored 0 discards on expiry
        QCOMPARE(dlg.edOptionsFinal->value(), 0);
        // A stored M_BETTENSTEUER of 1 together with M_BETTENSTEUERINKL of 1 selects item 1.
        QCOMPARE(dlg.rgBettenSteuer->ItemIndex(), 1);
        // Digits without a colon are accepted: "1530" must be stored as 15:30, which the last
        // check of this test reads back.
        Type(dlg.edCheckInZeit, S("1530"));
        dlg.rgKurtaxe->SetItemIndex(2);
        Type(&dlg, "M_KURTAXEKONTO", S("4800"));
        dlg.rgBettenSteuer->SetItemIndex(0); // not charged: the included flag stays
        // These two lists are stored by position: index 2 becomes M_VGRECHGAESTE 2 and index 7
        // becomes M_VGSTKZSERVICE 7.
        dlg.cbRechGaeste->setCurrentIndex(2);
        dlg.cbSteuerService->setCurrentIndex(7);
        Click(&dlg, "btnOK");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // In order: spa tax item 2, bed tax 0 with the included flag still 1, the two list
        // positions 2 and 7, options 0 as loaded, the untouched name and the typed account.
        QCOMPARE(Rows(m, S("select M_KURTAXE, M_BETTENSTEUER, M_BETTENSTEUERINKL, M_VGRECHGAESTE, "
                           "M_VGSTKZSERVICE, M_VGOPTIONSFINAL, M_NAME2, M_KURTAXEKONTO from MANDANT")),
                 QStringList {S("2|0|1|2|7|0|am Ufer|4800")});
        // The time is read through the dictionary access because the field arrives as a TDateTime;
        // only its time part matters here.
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        QVERIFY(rec.Load({1}));
        QCOMPARE(rec.FieldValues.GetValue(S("M_VGCHECKINZEIT")).value<TDateTime>().time(),
                 QTime(15, 30));
    }

    // Opened with the tax included in lodging: a total position without service.
    void bettenSteuer_included_totalWithoutService()
    {
        TTestDataModule m(QString(), kBase);
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        rec.InitData();
        // A service is preset on purpose, so that the null GUID after OK proves the dialog cleared
        // it.
        rec.FieldValues.SetValue(S("M_BETTENSTEUERLST"), kService);
        // The last argument says whether the tax is included in lodging. The dialog reads its
        // start values from rec and writes them back there on OK.
        TDlgBettenSteuer dlg(nullptr, rec, true);
        Show(&dlg);
        QCOMPARE(dlg.cbBettenSteuerAusweis->currentText(), S("Gesamtposition"));
        QVERIFY(!dlg.cbBettenSteuerAusweis->isEnabled());
        QVERIFY(!dlg.cbLeistung->isEnabled());
        QCOMPARE(dlg.cbLeistung->currentText(), QString());
        Click(&dlg, "pbOK");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // "Gesamtposition" is stored as 1.
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERAUSWEIS")).toInt(), 1);
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERLST")).toString(), kNullGuid);
    }

    // Shown separately without a service, OK is refused until one is chosen; a child group's
    // amount is editable only while the group is not taxed, and keeps its value.
    void bettenSteuer_separate_needsService()
    {
        TTestDataModule m(QString(), kBase);
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        rec.InitData();
        // Start with the first child group flagged and an amount of 20 behind it, so the amount
        // field opens disabled.
        rec.FieldValues.SetValue(S("M_BETTENSTEUERAK1"), 1);
        rec.FieldValues.SetValue(S("M_BETTENSTEUERAK1BETRAG"), 20.0);
        TDlgBettenSteuer dlg(nullptr, rec, false);
        Show(&dlg);
        QCOMPARE(dlg.cbBettenSteuerAusweis->currentText(), S("Einzelposition"));
        QVERIFY(!dlg.edKind1Betrag->isEnabled());
        // Real clicks run the same handlers as a user's. Two of them return to the starting state,
        // so flag and amount must come out as 1 and 20 at the end.
        QTest::mouseClick(dlg.cbKind1, Qt::LeftButton);
        QVERIFY(dlg.edKind1Betrag->isEnabled());
        QTest::mouseClick(dlg.cbKind1, Qt::LeftButton);
        QVERIFY(!dlg.edKind1Betrag->isEnabled());
        // Item 1 brings page 1 of pcArt to the front and is later stored as M_BETTENSTEUERABSORREL
        // 1; the rate typed there goes to M_BETTENSTEUERSATZ.
        dlg.rgBerechnung->SetItemIndex(1);
        QCOMPARE(dlg.pcArt->currentIndex(), 1);
        dlg.edSatz->setValue(5);
        Click(&dlg, "pbOK");
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {S("Die Bettensteuer soll als Einzelposition ausgewiesen werden. "
                                "Eine Leistungsvorlage ist erforderlich.")});
        QVERIFY(dlg.result() != int(QDialog::Accepted));
        // The group already stands on item 1, but a refused OK must not copy part of the controls
        // into the record.
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERABSORREL")).toInt(), 0); // untouched
        dlg.cbLeistung->SetKeyValue(kService);
        Click(&dlg, "pbOK");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERLST")).toString(), kService);
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERABSORREL")).toInt(), 1);
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERSATZ")).toDouble(), 5.0);
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERAK1")).toInt(), 1);
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERAK1BETRAG")).toDouble(), 20.0);
        // The test never sets this field, so 1 is what an untouched record must still hold after
        // OK.
        QCOMPARE(rec.FieldValues.GetValue(S("M_BETTENSTEUERERW")).toInt(), 1);
    }

    // A threshold row is stored at once with today and zeros, whatever the dialog's end.
    void bettenSteuer_thresholdStoredAtOnce()
    {
        TTestDataModule m(QString(), kBase);
        TDDAccess rec(S("MANDANT"), {S("M_NR")});
        rec.InitData();
        TDlgBettenSteuer dlg(nullptr, rec, true);
        Show(&dlg);
        Click(dlg.Schwellen, "btnEinfuegen");
        auto *from = Child<TDDDateEdit>(dlg.Schwellen, S("BST_GUELTIGAB"));
        QCOMPARE(from->Date(), QDate::currentDate());
        // A description of blanks only counts as missing. The new row stays in editing after the
        // refusal, so the next lines can correct it without a second insert.
        Type(Child<QLineEdit>(dlg.Schwellen, S("BST_BEZ")), S("  "));
        Click(dlg.Schwellen, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {S("Vergeben Sie für die Eigenschaft eine erklärende Bezeichnung.")});
        Type(Child<QLineEdit>(dlg.Schwellen, S("BST_BEZ")), S("ab 50 Euro"));
        Child<QDoubleSpinBox>(dlg.Schwellen, S("BST_SCHWELLWERT"))->setValue(50);
        Child<QDoubleSpinBox>(dlg.Schwellen, S("BST_BETRAG"))->setValue(2.5);
        Click(dlg.Schwellen, "btnSpeichern");
        // Cancel ends the dialog only; the threshold row was already written by its own save
        // button and must remain.
        Click(&dlg, "pbCancel");
        QCOMPARE(Rows(m, S("select BST_BEZ, BST_SCHWELLWERT, BST_BETRAG, BST_INAKTIV from "
                           "BETTENSTEUER")),
                 QStringList {S("ab 50 Euro|50|2.5|0")});
        // The creation date is filled in without any input.
        QVERIFY(!Value(m, S("select BST_ERSTELLDAT from BETTENSTEUER")).isEmpty());
    }

    // A new spa tax rate starts with today's date, 1 and 0. It is saved only with a real
    // description and only if no other rate starts on the same day.
    void kurtaxe_newRateDefaultsAndChecks()
    {
        TTestDataModule m;
        TDlgKurtaxe dlg;
        Show(&dlg);
        Click(&dlg, "btnEinfuegen");
        QCOMPARE(Child<TDDDateEdit>(&dlg, S("KT_GUELTIGAB"))->Date(), QDate::currentDate());
        QCOMPARE(Child<QSpinBox>(&dlg, S("KT_MININTANZ"))->value(), 1);
        QCOMPARE(Child<QDoubleSpinBox>(&dlg, S("KT_ERWBETRAG"))->value(), 0.0);
        // The first save fails on the blanks; the same pending row is then renamed and saved.
        Type(Child<QLineEdit>(&dlg, S("KT_BEZ")), S("   "));
        Click(&dlg, "btnSpeichern");
        Type(Child<QLineEdit>(&dlg, S("KT_BEZ")), S("Sommer"));
        Child<QDoubleSpinBox>(&dlg, S("KT_ERWBETRAG"))->setValue(2.2);
        Click(&dlg, "btnSpeichern");
        // A second rate from the same day is refused.
        Click(&dlg, "btnEinfuegen");
        // The date is left at its default of today, the day "Sommer" already starts on, so only
        // the date can be the reason for the refusal.
        Type(Child<QLineEdit>(&dlg, S("KT_BEZ")), S("Doppelt"));
        Click(&dlg, "btnSpeichern");
        // One message comes from the blank description and one from the duplicate day. Of the
        // second only the opening words are compared.
        const QStringList texts = m.Env.Msgs().Texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], S("Vergeben Sie für die Eigenschaft eine erklärende Bezeichnung."));
        QVERIFY(texts[1].startsWith(S("Ab dem ")));
        // Only "Sommer" was stored; the refused second rate left no row behind.
        QCOMPARE(Rows(m, S("select KT_BEZ, KT_MININTANZ, KT_ERWBETRAG, KT_AK1BETRAG from KURTAXE")),
                 QStringList {S("Sommer|1|2.2|0")});
    }
};

// Supplies main() with an application object. The .moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
