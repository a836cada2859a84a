/*
 * Drives the price editor dialog and the rule wizard through their widgets and checks what comes
 * back to the caller. Each test runs against a fresh database and fresh client defaults, builds a
 * price in memory and either shows a dialog directly or lets a TModalDriver callback operate a
 * modal one. The message log in the test environment is shared state: answers are queued before
 * the click that raises the question, and the logged texts are compared afterwards. Several tests
 * also check that the caller's price stays untouched when the edit is cancelled or discarded.
 */
#include "booking/prices/preis.h"
#include "common/modaldriver.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "masterdata/stammtest.h"
#include "masterdata/ui/dlgpreise.h"
#include "masterdata/ui/frmpreis.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

// The tests depend on this exact content: a new category price must offer two choices with DZ at
// index 0 and EZ at index 1, and the wizard pages look up the seasons by the texts HS and NS.
const QStringList kPriceData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzelzimmer')"),
    S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (1, '2026-04-01', '2026-10-01', 'HS')"),
    S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (2, '2026-10-01', '2027-04-01', 'NS')"),
};

// Builds a rule in memory only. Event is computed by the rule itself, so it is filled after the
// other fields are set.
TPreisRegel Regel(const QString &saison, int menge, const QString &einheit, double preis)
{
    TPreisRegel r;
    r.Saison = saison;
    r.Menge = menge;
    r.Zeiteinheit = einheit;
    r.Preis = preis;
    r.Event = r.GetEventWithPrefix();
    return r;
}

// A category price with two stay-length rules, as a record editor hands it in.
TPreis CategoryPrice()
{
    // Nothing is stored here; a test that needs this price in the database calls SavePreis()
    // itself. The rule for 1 day at 100 comes before the one for 7 days at 90, and tests rely on
    // both that order and the count of two.
    TPreis p;
    p.SetKeyValues(StandardPreisliste, pkObjektTyp, S("DZ"));
    p.VGPreis = 80;
    p.Rhythmus = 2;
    p.SteuerKZ = 1;
    p.PreisRegeln.append(Regel(S("HS"), 1, S("Tag(e)"), 100));
    p.PreisRegeln.append(Regel(S("HS"), 7, S("Tag(e)"), 90));
    return p;
}

void Check(QListWidget *list, const QString &text)
{
    // QVERIFY returns only from this helper, so a missing text marks the test as failed while the
    // calling test still runs on.
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    items.first()->setCheckState(Qt::Checked);
}

void SetAmounts(QTableWidget *grid, const QStringList &texts)
{
    // The amount column is addressed from the right, second to last, so the same helper serves
    // grids with different numbers of criteria columns in front.
    const int col = grid->columnCount() - 2; // "Betrag"
    // Stops at the shorter of grid and list: three texts on an eight-row grid set rows 0 to 2 and
    // leave rows 3 to 7 as they were.
    for (int row = 0; row < grid->rowCount() && row < texts.size(); ++row)
        grid->item(row, col)->setText(texts.at(row));
}

int PriceRows()
{
    // Counts the stored prices, which lets a test prove that the editor changed only the object in
    // memory.
    auto q = DDBasic->NewQuery(S("select count(*) from PREISTYP"));
    q->Open();
    return q->Field(0).toInt();
}

} // namespace

class TestPreisEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        // Rebuilt before every test function and every data row, so prices saved by one test
        // cannot show up in the next.
        m_db = std::make_unique<TStammTestDb>(kPriceData);
        TMandantVorgaben v;
        // The two tax keys differ on purpose: a new category price showing key 1 proves that the
        // default was taken from VGSTKZLOGIS and not from VGSTKZSERVICE.
        v.VGSTKZLOGIS = 1;
        v.VGSTKZSERVICE = 2;
        v.VGNETTO = true;
        MandantVorgaben = v;
    }
    void cleanup()
    {
        // MandantVorgaben is global and outlives the fixture, so it goes back to its
        // default-constructed state. Qt Test calls cleanup() after a failed test as well.
        MandantVorgaben = TMandantVorgaben();
        m_db.reset();
    }

    // The price leaves Rhythmus at -1. The form fills in 2 and the client's defaults for display,
    // and after Cancel the caller still has -1 and no price row exists.
    void unsetRhythmOpensWithDefaultsAndWritesNothing()
    {
        TPreis p;
        p.SetKeyValues(StandardPreisliste, pkObjektTyp, S("DZ"));
        TFrmPreis frm;
        frm.Init(p, false, true);
        // The form has to be shown before the panel checks, because isVisible() is false for any
        // child of a hidden window.
        frm.show();
        QCOMPARE(frm.cbRhythmus->currentData().toInt(), 2);
        QCOMPARE(frm.cbSteuer->currentIndex(), 1);
        QVERIFY(frm.cbSteuer->currentText().startsWith(S("1 : ")));
        QVERIFY(frm.cbSteuer->currentText().endsWith(S("%")));
        QVERIFY(frm.cbNetto->isChecked());
        QVERIFY(frm.pnAbrechnung->isVisible());
        QVERIFY(!frm.pnVorgaben->isVisible());
        QCOMPARE(frm.windowTitle(), S("Preis aus Preisliste \"STANDARD\""));
        frm.btnCancel->click();
        QCOMPARE(p.Rhythmus, -1);
        QCOMPARE(PriceRows(), 0);
    }

    void okHandsBackTheEditedCopy()
    {
        TPreis p = CategoryPrice();
        // EditPreis blocks while its dialog is open, so the driver must exist before the call; its
        // callback then operates the dialog from inside the modal loop.
        TModalDriver driver([](QWidget *w) {
            auto *frm = static_cast<TFrmPreis *>(w);
            frm->ceVGPreis->setText(S("95,50"));
            // QLineEdit::setText does not emit textEdited, which Qt reserves for user input, so
            // the signal is raised by hand to make the form notice the change.
            emit frm->ceVGPreis->textEdited(frm->ceVGPreis->text());
            frm->btnOk->click();
        });
        QVERIFY(EditPreis(nullptr, p, false, true));
        QVERIFY(driver.Done());
        QCOMPARE(p.VGPreis, 95.5);
        // CategoryPrice() never sets LuBez, so this text must have been filled in on the way
        // through the editor, matching the OBJTYP row for DZ.
        QCOMPARE(p.LuBez, S("Doppelzimmer"));
        QVERIFY(p.modified);
        QCOMPARE(p.PreisRegeln.size(), 2);
        // An accepted edit changes the caller's object but writes no row; storing remains a
        // separate step.
        QCOMPARE(PriceRows(), 0);
    }

    // Every "Preis festlegen" of the record editors opens this editor: a user refused the
    // price lists sets no price there either, new or changed; nor does anybody while nobody
    // is logged in.
    void thePriceListsRightHoldsForEveryEditor_data()
    {
        QTest::addColumn<int>("access"); // the user's entry for the price lists: -1 none
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("opens");
        QTest::newRow("refused, changed price") << 0 << true << false << false;
        QTest::newRow("refused, new price") << 0 << true << true << false;
        QTest::newRow("never entered") << -1 << true << false << true;
        QTest::newRow("given") << 1 << true << false << true;
        QTest::newRow("nobody logged in") << -1 << false << false << false;
    }
    void thePriceListsRightHoldsForEveryEditor()
    {
        QFETCH(int, access);
        QFETCH(bool, loggedIn);
        QFETCH(bool, isNew);
        QFETCH(bool, opens);
        // An access of -1 adds no entry at all, which differs from 0, an explicit refusal: the
        // "never entered" row expects the editor to open, the refused rows do not.
        if (access >= 0)
            m_db->User().Rights.AddRight(QString::number(PreislistenRecht), QString(), access == 1);
        // The guard captures the current user before it may be set to null below, and it restores
        // user and rights even when a QCOMPARE leaves the test early. It runs before cleanup()
        // releases m_db, which it still needs.
        const auto restore = qScopeGuard([this, user = UserAdmin ? UserAdmin->CurrentUser : nullptr] {
            UserAdmin->CurrentUser = user;
            m_db->User().Rights.Clear();
        });
        if (!loggedIn)
            UserAdmin->CurrentUser = nullptr;
        TPreis p = CategoryPrice();
        bool opened = false;
        // The driver is armed for the refused rows too. There the callback must never run, so
        // opened stays false and the price stays at 80.
        TModalDriver driver([&](QWidget *w) {
            opened = true;
            auto *frm = static_cast<TFrmPreis *>(w);
            frm->ceVGPreis->setText(S("95,50"));
            emit frm->ceVGPreis->textEdited(frm->ceVGPreis->text());
            frm->btnOk->click();
        });
        const bool changed = EditPreis(nullptr, p, isNew, true);
        QCOMPARE(opened, opens);
        QCOMPARE(changed, opens);
        QCOMPARE(p.VGPreis, opens ? 95.5 : 80.0);
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 opens ? QStringList()
                       : QStringList {S("Sie haben keine Berechtigung, Preise festzulegen.")});
    }

    // A stored amount of four digits reads back as it is shown.
    void largeDefaultAmountSurvivesOk()
    {
        // 1250 is displayed as "1250,00" without a thousands separator, and that text must parse
        // back to 1250. Toggling cbNetto makes a change elsewhere, so OK is tested with the amount
        // field left alone.
        TPreis p = CategoryPrice();
        p.VGPreis = 1250;
        TFrmPreis frm;
        frm.Init(p, false, true);
        frm.show();
        QCOMPARE(frm.ceVGPreis->text(), S("1250,00"));
        frm.cbNetto->toggle();
        frm.btnOk->click();
        QCOMPARE(frm.result(), int(QDialog::Accepted));
        QCOMPARE(frm.Preis().VGPreis, 1250.0);
    }

    // A point used as thousands separator together with a decimal comma is rejected: OK reports
    // the text and leaves the form open instead of storing a misread amount.
    void unreadableDefaultAmountIsRefused()
    {
        TPreis p = CategoryPrice();
        TFrmPreis frm;
        frm.Init(p, false, true);
        frm.show();
        frm.ceVGPreis->setText(S("1.250,00"));
        emit frm.ceVGPreis->textEdited(frm.ceVGPreis->text());
        frm.btnOk->click();
        QVERIFY(frm.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList{S("\"1.250,00\" ist kein gültiger Betrag.")});
    }

    // Emptying the rules for a new rhythm and then cancelling must not reach the caller.
    void cancelAfterRhythmQuestionKeepsTheCallersRules()
    {
        TPreis p = CategoryPrice();
        TFrmPreis frm;
        frm.Init(p, false, true);
        frm.show();
        const int weekly = frm.cbRhythmus->findData(3);
        QVERIFY(weekly >= 0);

        // The answer has to be queued first, because the question is raised synchronously while
        // activated is being handled.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        frm.cbRhythmus->setCurrentIndex(weekly);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the test emits it to trigger the question.
        emit frm.cbRhythmus->activated(weekly);
        // Answering No puts the combo back to rhythm 2 and keeps both rules; the second round with
        // Yes empties the rules, but only in the form's own copy.
        QCOMPARE(frm.cbRhythmus->currentData().toInt(), 2);
        QCOMPARE(frm.Preis().PreisRegeln.size(), 2);

        m_db->Env.Msgs().QueueAnswer(mrYes);
        frm.cbRhythmus->setCurrentIndex(weekly);
        emit frm.cbRhythmus->activated(weekly);
        QVERIFY(frm.Preis().PreisRegeln.isEmpty());
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 2);
        QVERIFY(m_db->Env.Msgs().Texts().first().startsWith(S("Die verwendeten Preisregeln")));

        frm.btnCancel->click();
        QCOMPARE(p.PreisRegeln.size(), 2);
        QCOMPARE(p.Rhythmus, 2);
    }

    void newPriceRefusesAKeyAlreadyPriced()
    {
        // Stores a DZ price first so that choosing DZ for the new price collides, while EZ remains
        // free.
        TPreis stored = CategoryPrice();
        QVERIFY(stored.SavePreis());

        TPreis p;
        p.PriceListName = StandardPreisliste;
        TFrmPreis frm;
        frm.Init(p, true, true);
        frm.show();
        // The value fields stay locked until a valid key is chosen. A refused key leaves them
        // locked and KeyValue invalid, so a duplicate cannot be filled in and accepted.
        QVERIFY(!frm.pnWerte->isEnabled());
        const int typ = frm.cbTyp->findText(S("Zimmer- / Objektkategorie"));
        frm.cbTyp->setCurrentIndex(typ);
        // Choosing the type is what fills leChoise with the categories, so this signal must come
        // before any choice of key.
        emit frm.cbTyp->activated(typ);
        QCOMPARE(frm.leChoise->count(), 2);
        QCOMPARE(frm.leChoise->itemText(0), S("DZ; Doppelzimmer"));

        frm.leChoise->setCurrentIndex(0);
        emit frm.leChoise->activated(0);
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList{S("Preis ist in aktueller Preisliste schon vorhanden!")});
        QVERIFY(!frm.pnWerte->isEnabled());
        QVERIFY(!frm.Preis().KeyValue.isValid());

        frm.leChoise->setCurrentIndex(1);
        emit frm.leChoise->activated(1);
        QVERIFY(frm.pnWerte->isEnabled());
        QCOMPARE(frm.edBez->text(), S("Einzelzimmer"));
        QCOMPARE(frm.cbRhythmus->currentData().toInt(), 2);
        frm.btnOk->click();
        QCOMPARE(frm.result(), int(QDialog::Accepted));
        QCOMPARE(frm.Preis().OBJTypKrz, S("EZ"));
        QCOMPARE(frm.Preis().Kenner, pkObjektTyp);
    }

    // OK with no key chosen ends as Rejected, so the caller treats it like a cancel and receives
    // no half-filled price.
    void newPriceWithoutKeyClosesWithoutResult()
    {
        TPreis p;
        p.PriceListName = StandardPreisliste;
        TFrmPreis frm;
        frm.Init(p, true, true);
        frm.show();
        frm.btnOk->click();
        QCOMPARE(frm.result(), int(QDialog::Rejected));
    }

    // The worked example through the pages: seasons, persons and stay lengths.
    void wizardGeneratesAndReturnsTheRules()
    {
        TPreis p;
        p.SetKeyValues(StandardPreisliste, pkObjektTyp, S("DZ"));
        p.Rhythmus = 2;
        TdlgPreise dlg;
        // The wizard gets the allowed criteria as flags. Quantity is not among them, which is why
        // cbMenge is disabled on the criteria page while the three passed ones start ticked.
        dlg.Init(S("DZ, Doppelzimmer"), pkObjektTyp, 2, p.PreisRegeln, stSaison | stPersonen | stDauer, true);
        dlg.show();
        QCOMPARE(dlg.Seite(), psStart);
        QCOMPARE(dlg.windowTitle(), S("Preisgestaltung für Zimmer- / Objektkategorie \"DZ, Doppelzimmer\""));
        dlg.NextBtn->click();
        QCOMPARE(dlg.Seite(), psKriterien);
        QVERIFY(dlg.cbSaison->isChecked() && dlg.cbPersonen->isChecked() && dlg.cbDauer->isChecked());
        QVERIFY(!dlg.cbMenge->isEnabled());
        dlg.NextBtn->click();
        QCOMPARE(dlg.Seite(), psZeitraum);
        // Nothing is ticked yet, so Next reports the missing season and stays on the page. The
        // persons page does the same below for the surcharge "-1".
        dlg.NextBtn->click();
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList{S("Sie haben keine Saison oder Veranstaltung angegeben !")});
        QCOMPARE(dlg.Seite(), psZeitraum);
        Check(dlg.clbSaison, S("HS"));
        Check(dlg.clbSaison, S("NS"));
        dlg.NextBtn->click();
        QCOMPARE(dlg.Seite(), psPersonen);
        // A semicolon separates several person counts; "1;2" gives separate base prices for one
        // and for two persons.
        dlg.edGPErw->setText(S("1;2"));
        dlg.edAPKind1->setText(S("-1"));
        dlg.NextBtn->click();
        QCOMPARE(dlg.Seite(), psPersonen);
        QVERIFY(m_db->Env.Msgs().Texts().last().startsWith(S("Ungültiges Eingabeformat")));
        dlg.edAPKind1->setText(S("1"));
        dlg.NextBtn->click();
        QCOMPARE(dlg.Seite(), psDauer);
        QVERIFY(dlg.dgAPDauer->isEnabled() || dlg.btnAPDauerAdd->isEnabled());
        // Two stay-length rows are added and only the second is changed to 7; the first keeps the
        // value it was created with.
        dlg.btnGPDauerAdd->click();
        dlg.btnGPDauerAdd->click();
        dlg.dgGPDauer->item(1, 0)->setText(S("7"));
        QCOMPARE(dlg.dgGPDauer->rowCount(), 2);
        dlg.NextBtn->click();
        QCOMPARE(dlg.Seite(), psMatrix);
        QVERIFY(!dlg.BackBtn->isEnabled());
        QVERIFY(dlg.NextBtn->isEnabled());
        QCOMPARE(dlg.NextBtn->text(), S("Fertigstellen"));
        QVERIFY(dlg.DeleteBtn->isVisible());
        // Base prices are the product of the criteria: 2 seasons x 2 person counts x 2 stay
        // lengths = 8 rows. The child surcharge adds 2 rows in its own grid.
        QCOMPARE(dlg.dgGrundPreise->rowCount(), 8);
        QCOMPARE(dlg.dgAufpreise->rowCount(), 2);

        // Grid amounts take either a comma or a single point as decimal separator, so "12,50"
        // becomes 12.5 and "1.250" becomes 1.25. Unreadable text such as "abc" becomes 0 and the
        // cell is rewritten as "0,00".
        SetAmounts(dlg.dgGrundPreise, {S("12,50"), S("1.250"), S("abc"), S("80"), S("70"), S("70"), S("65"), S("65")});
        QCOMPARE(dlg.PreisRegeln().at(0).Preis, 12.5);
        QCOMPARE(dlg.PreisRegeln().at(1).Preis, 1.25);
        QCOMPARE(dlg.PreisRegeln().at(2).Preis, 0.0);
        QCOMPARE(dlg.dgGrundPreise->item(2, dlg.dgGrundPreise->columnCount() - 2)->text(), S("0,00"));

        // Amounts missing: No keeps the wizard open.
        m_db->Env.Msgs().Clear();
        m_db->Env.Msgs().QueueAnswer(mrNo);
        dlg.CloseBtn->click();
        QVERIFY(dlg.isVisible());
        // The log can be compared as a whole because it was cleared just before; it would
        // otherwise still hold the messages from the earlier pages.
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList{S("Die Preisangaben sind nicht vollständig !\r\nRegeln verwerfen ?")});

        // Row 2, zero since "abc", now gets 60, and rows 3 to 7 keep their earlier amounts. With
        // both surcharges filled too, no amount is missing and closing accepts without a question.
        SetAmounts(dlg.dgGrundPreise, {S("12,50"), S("1.250"), S("60")});
        SetAmounts(dlg.dgAufpreise, {S("10"), S("8")});
        dlg.CloseBtn->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.Changed());
        // The 8 base rules come first and the 2 surcharges last, so index 4 is still a base rule,
        // here with stay length 7, and index 9 is a child surcharge with addieren set.
        QCOMPARE(dlg.PreisRegeln().size(), 10);
        QCOMPARE(dlg.PreisRegeln().at(4).Menge, 7);
        QCOMPARE(dlg.PreisRegeln().at(9).Personenart, S("Kind"));
        QVERIFY(dlg.PreisRegeln().at(9).addieren);
    }

    // The seasons of a flat price are flat, those of a price per person per person; the last
    // page stores with "Fertigstellen".
    void seasonsTakeThePricesKindAndFinishStores_data()
    {
        QTest::addColumn<bool>("pauschal");
        QTest::newRow("flat") << true;
        QTest::newRow("per person") << false;
    }
    void seasonsTakeThePricesKindAndFinishStores()
    {
        QFETCH(bool, pauschal);
        TPreis p;
        p.SetKeyValues(StandardPreisliste, pkObjektTyp, S("DZ"));
        p.Rhythmus = 2;
        p.Pauschal = pauschal;
        TModalDriver driver([](QWidget *w) {
            auto *dlg = static_cast<TdlgPreise *>(w);
            dlg->NextBtn->click(); // Kriterien
            // Unticking persons and stay length drops their pages, so Next leads from the season
            // page straight to the matrix, and one ticked season yields exactly one rule.
            dlg->cbPersonen->setChecked(false);
            dlg->cbDauer->setChecked(false);
            dlg->NextBtn->click(); // Zeitraum
            Check(dlg->clbSaison, S("HS"));
            dlg->NextBtn->click(); // Matrix
            SetAmounts(dlg->dgGrundPreise, {S("90")});
            dlg->NextBtn->click(); // Fertigstellen
        });
        TPreisRegeln result;
        QVERIFY(RunPreisAssistent(nullptr, S("DZ"), p, stSaison | stPersonen | stDauer, true,
                                  result));
        QVERIFY(driver.Done());
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.at(0).Saison, S("HS"));
        QCOMPARE(result.at(0).Preis, 90.0);
        QCOMPARE(result.at(0).Pauschal, pauschal);
    }

    // Discarding a half-done change ends the run as cancelled with the price's rules intact.
    void discardingLeavesThePriceRulesAlone()
    {
        TPreis p = CategoryPrice();
        TModalDriver driver([this](QWidget *w) {
            auto *dlg = static_cast<TdlgPreise *>(w);
            // The price already has rules, so the wizard opens on the matrix. Deleting them leads
            // back to the start page, from which new ones are generated.
            m_db->Env.Msgs().QueueAnswer(mrYes); // "Sollen diese Preisregeln gelöscht werden?"
            dlg->DeleteBtn->click();
            dlg->rbGenerieren->setChecked(true);
            dlg->NextBtn->click(); // Kriterien
            dlg->cbPersonen->setChecked(false);
            dlg->cbDauer->setChecked(false);
            dlg->NextBtn->click(); // Zeitraum
            Check(dlg->clbSaison, S("NS"));
            dlg->NextBtn->click(); // Matrix: one rule without amount
            m_db->Env.Msgs().QueueAnswer(mrYes); // "Regeln verwerfen ?"
            dlg->CloseBtn->click();
        });
        TPreisRegeln result;
        // The copy is taken before the run so that the rules can be compared by value, which would
        // reveal a wizard working directly on the caller's list.
        const TPreisRegeln before = p.PreisRegeln;
        QVERIFY(!RunPreisAssistent(nullptr, S("DZ"), p, stSaison | stPersonen | stDauer, true, result));
        QVERIFY(driver.Done());
        QCOMPARE(m_db->Env.Msgs().Texts().last(), S("Die Preisangaben sind nicht vollständig !\r\nRegeln verwerfen ?"));
        QCOMPARE(p.PreisRegeln, before);
    }

    void existingRulesOpenSortedOnTheMatrix()
    {
        TPreis p = CategoryPrice();
        // Puts the 7-day rule first; the wizard must bring the 1-day rule back to index 0. Neither
        // rule is a surcharge, so that grid stays hidden, and the sorting alone does not count as
        // a change.
        std::swap(p.PreisRegeln[0], p.PreisRegeln[1]);
        TdlgPreise dlg;
        dlg.Init(S("DZ"), pkObjektTyp, 2, p.PreisRegeln, stSaison | stPersonen | stDauer, true);
        dlg.show();
        QCOMPARE(dlg.Seite(), psMatrix);
        QCOMPARE(dlg.PreisRegeln().at(0).Menge, 1);
        QVERIFY(!dlg.dgAufpreise->isVisible());
        // Closing complete but unchanged hands nothing back.
        dlg.CloseBtn->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void rulesCopiedFromAnotherPrice()
    {
        TPreis source = CategoryPrice();
        // The source has to be stored because the copy page lists prices from the database. The
        // receiving price belongs to another list, SOMMER, while the page preselects the standard
        // one.
        QVERIFY(source.SavePreis());
        TPreis p;
        p.SetKeyValues(S("SOMMER"), pkObjektTyp, S("EZ"));
        p.Rhythmus = 2;
        TdlgPreise dlg;
        dlg.Init(S("EZ"), pkObjektTyp, 2, p.PreisRegeln, stSaison | stPersonen | stDauer, true);
        dlg.show();
        dlg.rbKopieren->setChecked(true);
        dlg.NextBtn->click();
        QCOMPARE(dlg.Seite(), psCopy);
        QCOMPARE(dlg.cbPreisliste->currentText(), StandardPreisliste);
        QCOMPARE(dlg.lbStamm->count(), 1);
        QCOMPARE(dlg.lbStamm->item(0)->text(), S("DZ, Doppelzimmer"));
        m_db->Env.Msgs().QueueAnswer(mrYes);
        dlg.btnTakeFrom->click();
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Sollen die Preisregeln von Zimmer- / Objektkategorie \"DZ, Doppelzimmer\" übernommen werden ?"));
        QCOMPARE(dlg.Seite(), psMatrix);
        QCOMPARE(dlg.PreisRegeln().size(), 2);
        QCOMPARE(dlg.PreisRegeln().at(1).Preis, 90.0);
        // The copied rule must not carry the number of the price it came from; the amount of 90 is
        // taken over, but FPreisNr comes back as 0.
        QCOMPARE(dlg.PreisRegeln().at(1).FPreisNr, 0);
        dlg.CloseBtn->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

private:
    // Holds the database and message environment for one test; empty outside the span between
    // init() and cleanup().
    std::unique_ptr<TStammTestDb> m_db;
};

// Generates main() with a QApplication, which the widgets need. The moc include after it is
// required because a Q_OBJECT class is declared in this source file rather than in a header.
QTEST_MAIN(TestPreisEditor)
#include "tst_preiseditor.moc"
