/*
 * Drives the price list window and the storage functions behind it on a test database, then
 * compares the tables, the recorded messages and the widgets. Before each test a new TStammTestDb
 * is built with the list SOMMER besides STANDARD; prices go in through TPreis, not through raw
 * SQL. A click runs its whole dialogue before it returns, so answers are queued in the message
 * recorder beforehand, and a real modal window needs a TModalDriver that is already set up. The
 * statement hook used to force a failure is global and outlives a test unless it is reset.
 */
#include "booking/prices/preis.h"
#include "booking/prices/zeiteinheit.h"
#include "common/modaldriver.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "masterdata/preislisten.h"
#include "masterdata/stammtest.h"
#include "masterdata/ui/frmpreisliste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

// The keys here are the ones SavePrice refers to: DZ for a price of kind pkObjektTyp and 5 for one
// of kind pkLeistung. STANDARD is not inserted by these statements, yet the tests count on finding
// it.
const QStringList kPriceListData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into LEISTTYP (LT_BEZ) values ('Getränke')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP) values (5, 'Sekt', 'Getränke')"),
    S("insert into PREISLISTE (PL_NAME) values ('SOMMER')"),
};

// The type of the key follows the kind: a text such as DZ for pkObjektTyp, a number such as 5 for
// pkLeistung. QVERIFY returns from this helper only, so after a failed save the test is marked as
// failed but the caller runs on.
void SavePrice(const QString &list, TPreisKenner kenner, const QVariant &key, bool withRule)
{
    TPreis p;
    p.SetKeyValues(list, kenner, key);
    p.Rhythmus = kenner == pkLeistung ? 1 : 2;
    p.VGPreis = 50;
    // One call stores one row in PREISTYP and, with a rule, one in PREISREGEL. The row counts in
    // the tests are worked out from that.
    if (withRule) {
        TPreisRegel r;
        r.Saison = S("HS");
        r.Event = r.GetEventWithPrefix();
        r.Preis = 60;
        p.PreisRegeln.append(r);
    }
    QVERIFY(p.SavePreis());
}

QStringList Lists()
{
    TPreisListe l;
    QStringList names = l.GetPreisListen();
    // Sorted so that the tests can compare with a fixed sequence, whatever order the lists are
    // read in.
    names.sort();
    return names;
}

// Answers the name question of "&Neu" with the given text.
void TypeName(TModalDriver &driver, const QString &text)
{
    // The handler runs when the dialog opens, after this function has returned. The text is
    // therefore captured by value; a captured reference would dangle by then.
    driver.On(QString(), [text](QWidget *w) {
        auto *input = qobject_cast<QInputDialog *>(w);
        if (!input)
            return;
        input->setTextValue(text);
        input->accept();
    });
}

} // namespace

class TestFrmPreisListe : public QObject
{
    Q_OBJECT

private slots:
    // A skip in initTestCase makes Qt Test leave out the test functions of the class, so none of
    // them runs into a database that is not there.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init() { m_db = std::make_unique<TStammTestDb>(kPriceListData); }
    void cleanup()
    {
        // Cleared before the database goes. A test that stops at a failed check never reaches its
        // own reset, and its throwing hook would otherwise hit the statements of the following
        // test.
        BeforeSqlStatement = nullptr;
        m_db.reset();
    }

    void namesAreStoredInCapitalsAndCut()
    {
        // Leading blanks are kept, 40 letters are cut to 30, and a name of blanks alone becomes
        // empty. The window test below gives the same blanks and expects them to be refused as a
        // missing name.
        QCOMPARE(PreislistenName(S("  winter")), S("  WINTER"));
        QCOMPARE(PreislistenName(QString(40, u'a')), QString(30, u'A'));
        QCOMPARE(PreislistenName(S("   ")), QString());
    }

    void newListFromTheWindow()
    {
        TFrmPreisListe frm;
        frm.init();
        frm.show();
        QCOMPARE(frm.cbPreisliste->currentText(), StandardPreisliste);
        {
            // The driver has to know its answer before the click, because click() comes back only
            // after the name question is closed. Each block has its own driver, so no answer is
            // carried over to the next attempt.
            TModalDriver driver;
            TypeName(driver, S("winter 2027"));
            frm.btnInsert->click();
            QVERIFY(driver.Done());
        }
        QCOMPARE(Lists(), (QStringList{S("SOMMER"), S("STANDARD"), S("WINTER 2027")}));
        QCOMPARE(frm.cbPreisliste->currentText(), S("WINTER 2027"));
        {
            TModalDriver driver;
            TypeName(driver, S("   "));
            frm.btnInsert->click();
            QVERIFY(driver.Done());
        }
        {
            TModalDriver driver;
            // Small letters on purpose: names are stored in capitals, so this one collides with
            // SOMMER.
            TypeName(driver, S("sommer"));
            frm.btnInsert->click();
            QVERIFY(driver.Done());
        }
        // The texts come in the order of the attempts, blank name first and taken name second. The
        // list that was created left no message.
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 (QStringList{S("Bitte geben Sie einen Namen für die Preisliste ein."),
                              S("Preisliste schon vorhanden!")}));
        QCOMPARE(Lists().size(), 3);
    }

    void standardCannotBeDeleted()
    {
        TFrmPreisListe frm;
        frm.init();
        // No answer is queued, since the window refuses without asking. The storage function
        // called afterwards refuses STANDARD by itself too, so the rule does not hang on the
        // window.
        frm.btnDelete->click();
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList{S("Preisliste \"STANDARD\" kann nicht gelöscht werden !")});
        QVERIFY(!DeletePreislisteMitPreisen(StandardPreisliste));
        QVERIFY(Lists().contains(StandardPreisliste));
    }

    // The filter shows services only; the list still goes with prices of every kind.
    void deletingAListRemovesAllItsPricesAtOnce()
    {
        // Before the delete there are three rows in PREISTYP and two in PREISREGEL. The third
        // price belongs to STANDARD and must survive with its rule, which gives the counts of 1
        // and 1 further down.
        SavePrice(S("SOMMER"), pkObjektTyp, S("DZ"), true);
        SavePrice(S("SOMMER"), pkLeistung, 5, false);
        SavePrice(StandardPreisliste, pkObjektTyp, S("DZ"), true);
        TFrmPreisListe frm;
        frm.init();
        frm.show();
        frm.cbPreisliste->setCurrentIndex(frm.cbPreisliste->findText(S("SOMMER")));
        QCOMPARE(frm.gpPreisListe->rowCount(), 2);
        frm.SetFilterKenner(pkLeistung);
        QCOMPARE(frm.gpPreisListe->rowCount(), 1);
        // Column 3 tells whether the price has rules. The service was saved without one, the room
        // category in removingAPrice has one and shows "Ja".
        QCOMPARE(frm.gpPreisListe->item(0, 3)->text(), S("Nein"));

        m_db->Env.Msgs().QueueAnswer(mrYes);
        m_db->Env.Msgs().QueueAnswer(mrYes);
        frm.btnDelete->click();
        QCOMPARE(Lists(), QStringList{StandardPreisliste});
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 1);
        QCOMPARE(Count(S("select count(*) from PREISREGEL")), 1);
        QCOMPARE(frm.cbPreisliste->currentText(), StandardPreisliste);
    }

    void aFailedDeleteLeavesTheWholeList()
    {
        SavePrice(S("SOMMER"), pkObjektTyp, S("DZ"), true);
        SavePrice(S("SOMMER"), pkLeistung, 5, true);
        // The failure hits the statement for the list's own row; deletes from PREISTYP or
        // PREISREGEL do not match the prefix and go through. Whatever was removed before the
        // failure must be back afterwards, hence two rows in each table.
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(S("delete from PREISLISTE"), Qt::CaseInsensitive))
                throw EDatabaseError(S("Platte voll"));
        };
        QVERIFY(!DeletePreislisteMitPreisen(S("SOMMER")));
        BeforeSqlStatement = nullptr;
        QVERIFY(Lists().contains(S("SOMMER")));
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 2);
        QCOMPARE(Count(S("select count(*) from PREISREGEL")), 2);
    }

    // Customers whose condition books by the list would fall back to STANDARD unseen.
    void aListThatAConditionNamesIsKept()
    {
        SavePrice(S("SOMMER"), pkObjektTyp, S("DZ"), true);
        // The condition names the list in small letters while the list is SOMMER, so the check for
        // uses has to ignore case.
        auto add = DDBasic->NewCommand(
            S("insert into KONDITION (KOND_BEZ, KOND_PREISLISTE) values ('Stammgast', 'sommer')"));
        add->ExecSQL();
        TFrmPreisListe frm;
        frm.init();
        frm.cbPreisliste->setCurrentIndex(frm.cbPreisliste->findText(S("SOMMER")));
        m_db->Env.Msgs().QueueAnswer(mrYes);
        m_db->Env.Msgs().QueueAnswer(mrYes);
        frm.btnDelete->click();
        // Questions are recorded along with the other messages, so the refusal is looked for at
        // the end.
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Die Preisliste \"SOMMER\" kann nicht gelöscht werden. Sie wird in der "
                   "Kondition \"Stammgast\" verwendet !"));
        QVERIFY(Lists().contains(S("SOMMER")));
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 1);
        QCOMPARE(Count(S("select count(*) from PREISREGEL")), 1);
        // A refusal has to end its transaction as well; one left open would take in the statements
        // that follow.
        QVERIFY(!DDBasic->InTransaction());

        // Once the condition books by another list, the list goes.
        auto other = DDBasic->NewCommand(S("update KONDITION set KOND_PREISLISTE = 'STANDARD'"));
        other->ExecSQL();
        QVERIFY(DeletePreislisteMitPreisen(S("SOMMER")));
        QVERIFY(!Lists().contains(S("SOMMER")));
    }

    // A reservation still to be priced by the list keeps it; one that is cancelled or has
    // departed does not.
    void aListThatALiveReservationNamesIsKept_data()
    {
        QTest::addColumn<int>("bisTage"); // departure, in days from today
        QTest::addColumn<int>("storno");
        QTest::addColumn<bool>("kept");
        QTest::newRow("departs tomorrow") << 1 << 0 << true;
        // The day of departure still counts as live: 0 days keeps the list, -1 day lets it go.
        QTest::newRow("departs today") << 0 << 0 << true;
        QTest::newRow("departed yesterday") << -1 << 0 << false;
        // The cancellation outweighs a departure that is still three days ahead.
        QTest::newRow("cancelled") << 3 << 1 << false;
    }
    void aListThatALiveReservationNamesIsKept()
    {
        QFETCH(int, bisTage);
        QFETCH(int, storno);
        QFETCH(bool, kept);
        SavePrice(S("SOMMER"), pkObjektTyp, S("DZ"), false);
        const TDateTime bis = TDateTime::Today().addDays(bisTage);
        // Together the rows make one booking: number 7, its reservation 70 and a detail row that
        // names the list as "Sommer", again in another case than the stored name.
        for (const QString &sql :
             {S("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (7, 1)"),
              S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP, RES_VON, RES_BIS, "
                "RES_DATASTORNO) values (70, 7, 'DZ', :VON, :BIS, :STORNO)"),
              S("insert into RESDET (RDET_RESNR, RDET_VON, RDET_PREISTYP) values (70, :VON, "
                "'Sommer')")}) {
            auto q = DDBasic->NewCommand(sql);
            // Parameters are set just where the statement has them: none for BUCH, all three for
            // RES, only VON for RESDET. Arrival is two days before departure, so "departs
            // tomorrow" arrived yesterday.
            if (sql.contains(S(":VON")))
                q->SetParam(S("VON"), QVariant::fromValue(bis.addDays(-2)));
            if (sql.contains(S(":BIS"))) {
                q->SetParam(S("BIS"), QVariant::fromValue(bis));
                q->SetParam(S("STORNO"), storno);
            }
            q->ExecSQL();
        }
        TFrmPreisListe frm;
        frm.init();
        frm.cbPreisliste->setCurrentIndex(frm.cbPreisliste->findText(S("SOMMER")));
        m_db->Env.Msgs().QueueAnswer(mrYes);
        m_db->Env.Msgs().QueueAnswer(mrYes);
        frm.btnDelete->click();
        QCOMPARE(Lists().contains(S("SOMMER")), kept);
        QCOMPARE(Count(S("select count(*) from PREISTYP")), kept ? 1 : 0);
        // The comparison is itself compared with kept: the refusal naming booking 7 must come last
        // if the list stays, and must not come last if the list goes.
        QCOMPARE(m_db->Env.Msgs().Texts().last()
                     == S("Die Preisliste \"SOMMER\" kann nicht gelöscht werden. Sie wird in "
                          "der Buchung Nr. 7 verwendet !"),
                 kept);
        QVERIFY(!DDBasic->InTransaction());
    }

    void removingAPrice()
    {
        SavePrice(StandardPreisliste, pkObjektTyp, S("DZ"), true);
        TFrmPreisListe frm;
        frm.init();
        frm.show();
        QCOMPARE(frm.gpPreisListe->rowCount(), 1);
        QCOMPARE(frm.gpPreisListe->item(0, 3)->text(), S("Ja"));
        QCOMPARE(frm.gpPreisListe->item(0, 0)->text(), S("Zimmer- / Objektkategorie"));
        // The price outside the rules, as the price editor shows it.
        QCOMPARE(frm.gpPreisListe->horizontalHeaderItem(4)->text(), S("Preis"));
        QCOMPARE(frm.gpPreisListe->item(0, 4)->text(), S("50,00"));
        // No leaves the price alone; the same click answered with Yes removes the price together
        // with its rule.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        frm.sbRmPrice->click();
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 1);
        m_db->Env.Msgs().QueueAnswer(mrYes);
        frm.sbRmPrice->click();
        QCOMPARE(frm.gpPreisListe->rowCount(), 0);
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 0);
        QCOMPARE(Count(S("select count(*) from PREISREGEL")), 0);
    }

    void filterKeepsWhatItsControlsShow()
    {
        TPreisListenFilter filter;
        {
            TModalDriver driver([](QWidget *w) {
                auto *dlg = static_cast<TdlgPreisListenFilter *>(w);
                dlg->rgStammdatentyp.at(3)->click();
                dlg->btnOK->click();
            });
            QVERIFY(filter.Show(nullptr));
        }
        QCOMPARE(filter.Kenner, pkLeistung);
        QVERIFY(!filter.checked);
        {
            // Confirmed without touching anything. The dialog has to start from the stored filter;
            // if it started from a default, OK would overwrite pkLeistung.
            TModalDriver driver([](QWidget *w) { static_cast<TdlgPreisListenFilter *>(w)->btnOK->click(); });
            QVERIFY(filter.Show(nullptr));
        }
        QCOMPARE(filter.Kenner, pkLeistung);
        {
            // Closing without OK drops the change: Show returns false and the filter keeps its
            // kind although cbAll was ticked in the dialog.
            TModalDriver driver([](QWidget *w) {
                auto *dlg = static_cast<TdlgPreisListenFilter *>(w);
                dlg->cbAll->setChecked(true);
                dlg->CloseBtn->click();
            });
            QVERIFY(!filter.Show(nullptr));
        }
        QCOMPARE(filter.Kenner, pkLeistung);
    }

private:
    // Owned for the length of one test. The windows are locals of the test functions, so they are
    // gone before cleanup releases the database.
    std::unique_ptr<TStammTestDb> m_db;
};

QTEST_MAIN(TestFrmPreisListe)
#include "tst_frmpreisliste.moc"
