/*
 * Exercises the dialogs for automatic services, services, service categories and packages on a
 * database with two services, one category and a standard package. The tests fill controls, click
 * buttons or call Speichern, and then compare the messages, the form state and the stored rows.
 * Answers are queued before the action that asks for them. A refused entry leaves the form in its
 * state, so the same dialog can be corrected and saved again.
 */
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/users/useradmin.h"
#include "masterdata/arrangementaccess.h"
#include "masterdata/leistungaccess.h"
#include "masterdata/stammtest.h"
#include "masterdata/ui/arrlstgrid.h"
#include "masterdata/ui/dlgarrangement.h"
#include "masterdata/ui/dlgautoleistungen.h"
#include "masterdata/ui/dlgleistungen.h"
#include "masterdata/ui/dlgleistungskat.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

// The services hold positions 1 and 2, so a new one is proposed at 3. "Klassik" is package 1 and
// the standard, so a new package becomes number 2 and has to take the flag from it.
const QStringList kServiceData = {
    S("insert into LEISTTYP (LT_BEZ) values ('Getränke')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_ANZNR) values (5, 'Frühstück', 1)"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_ANZNR) values (6, 'Sauna', 2)"),
    S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_STANDARD) values (1, 'Klassik', 1)"),
};

} // namespace

class TestLeistungsDialoge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init() { m_db = std::make_unique<TStammTestDb>(kServiceData); }
    void cleanup() { m_db.reset(); }

    void autoServiceStartsWithoutServiceAndNeedsOne()
    {
        TDlgAutoLeistungen dlg;
        dlg.show();
        auto *service = Child<TDDLookupComboBox>(&dlg, S("ALST_LSTNR"));
        Click(&dlg, "btnEinfuegen");
        // A new row begins with no service chosen rather than with the first one of the list, so
        // that a service cannot be stored by oversight. Saving in this state is refused.
        QCOMPARE(service->currentText(), QString());
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {S("Bitte wählen Sie eine Leistung aus.")});
        QVERIFY(Rows(S("select * from AUTOLEISTUNG")).isEmpty());
        // The entries of the box read number, semicolon, name; findText needs the whole text.
        service->setCurrentIndex(service->findText(S("6; Sauna")));
        Child<QCheckBox>(&dlg, S("ALST_INKL"))->setChecked(true);
        Click(&dlg, "btnSpeichern");
        // Rows joins the columns of a row with "|": row 1, service 6, the box ticked, and
        // ALST_AUTOCALC left at 0.
        QCOMPARE(Rows(S("select ALST_NR, ALST_LSTNR, ALST_INKL, ALST_AUTOCALC from AUTOLEISTUNG")),
                 QStringList {S("1|6|1|0")});
        QCOMPARE(dlg.LeistungText(6), S("Sauna"));
        // The next new row does not take the service of the row it started from.
        Click(&dlg, "btnEinfuegen");
        QCOMPARE(service->currentText(), QString());
        // A number that no service has gives an empty text.
        QVERIFY(dlg.LeistungText(99).isEmpty());
    }

    void serviceAccountChangeAsksOnClosing()
    {
        TdlgLeistungen dlg;
        dlg.show();
        QVERIFY(dlg.ShowLeistung(5));
        // setText does not count as input by a user: QLineEdit emits no textEdited for it. A real
        // key press therefore follows, typed at the end of the text, which turns 8400 into 84000.
        Child<QLineEdit>(&dlg, S("LST_KONTO"))->setText(S("8400"));
        QTest::keyClick(Child<QLineEdit>(&dlg, S("LST_KONTO")), Qt::Key_0);
        QVERIFY(dlg.State().DataChanged());
        // Cancel keeps the dialog open with the input in it, so the second reject() asks again.
        // Yes then stores and closes.
        m_db->Env.Msgs().QueueAnswer(mrCancel);
        dlg.reject();
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {TRecordFormState::SaveQuestion()});
        m_db->Env.Msgs().QueueAnswer(mrYes);
        dlg.reject();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(Rows(S("select LST_KONTO from LEISTUNG where LST_NR = 5")),
                 QStringList {S("84000")});
    }

    void newServiceIsProposedAtTheEnd()
    {
        TdlgLeistungen dlg;
        dlg.show();
        Click(&dlg, "btnInsert");
        // Positions 1 and 2 are taken. The maximum is 3 as well, so no gap can be left behind the
        // last service.
        QCOMPARE(Child<QSpinBox>(&dlg, S("LST_ANZNR"))->value(), 3);
        QCOMPARE(Child<QSpinBox>(&dlg, S("LST_ANZNR"))->maximum(), 3);
        QCOMPARE(dlg.State().State(), DWS_INSERT);
    }

    void categoryTakenIsRefusedClearly()
    {
        TdlgLeistungsKat dlg;
        dlg.show();
        Click(&dlg, "btnInsert");
        // The stored category is "Getränke". The comparison has to ignore case for the umlaut too;
        // one that folds ASCII letters only would miss it.
        Child<QLineEdit>(&dlg, S("LT_BEZ"))->setText(S("GETRÄNKE"));
        QVERIFY(!dlg.Speichern());
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Die Kategorie \"GETRÄNKE\" ist bereits vorhanden. Bitte wählen "
                                "Sie eine andere Bezeichnung.")});
        QCOMPARE(dlg.State().State(), DWS_INSERT);
        Child<QLineEdit>(&dlg, S("LT_BEZ"))->setText(S("Speisen"));
        QVERIFY(dlg.Speichern());
        // After the save the form goes on as an edit of the stored row. The name is locked from
        // then on, because services refer to their category by this text and a change would cut
        // them off.
        QCOMPARE(dlg.State().State(), DWS_EDIT);
        QVERIFY(Child<QLineEdit>(&dlg, S("LT_BEZ"))->isReadOnly());
    }

    void categoryInUseIsRefusedBeforeTheQuestion()
    {
        m_db->Db->Exec({S("update LEISTUNG set LST_TYP = 'Getränke' where LST_NR = 6")});
        TdlgLeistungsKat dlg;
        dlg.show();
        QVERIFY(dlg.ShowKategorie(S("Getränke")));
        // No answer is queued: the dialog must find the use and refuse before it asks whether to
        // delete.
        Click(&dlg, "btnDelete");
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Die Kategorie \"Getränke\" ist aktuell Leistungen zugeordnet und "
                                "kann nicht gelöscht werden. Um die Kategorie löschen zu können, "
                                "entfernen Sie diese Zuordnung zuvor aus den betreffenden "
                                "Leistungen.")});
        QCOMPARE(Rows(S("select LT_BEZ from LEISTTYP")), QStringList {S("Getränke")});
        QCOMPARE(dlg.State().State(), DWS_EDIT);
    }

    void packageWithServicesAndStandardQuestion()
    {
        TdlgArrangement dlg;
        dlg.show();
        Click(&dlg, "btnInsert");
        Child<QLineEdit>(&dlg, S("ARR_BEZ"))->setText(S("Wellness"));
        // Ticking the box asks at once, not on saving, because "Klassik" already is the standard.
        m_db->Env.Msgs().QueueAnswer(mrYes);
        dlg.cbStandard->click();
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Nur ein Arrangement kann als Standard definiert werden. Derzeit "
                                "ist das Arrangement \"Klassik\" als Standard-Arrangement "
                                "gewählt. Soll diese Einstellung überschrieben werden?")});
        QVERIFY(dlg.cbStandard->isChecked());
        // The stay is set before the service is added, and the service is stored with a quantity
        // of 3, the same as the stay.
        Child<QSpinBox>(&dlg, S("ARR_AUFENTHALT"))->setValue(3);
        QVERIFY(dlg.AddLeistung(6));
        QVERIFY(dlg.Speichern());
        // Saving the new standard also clears the flag of package 1, so that one standard remains.
        QCOMPARE(Rows(S("select ARR_NR, ARR_STANDARD from ARRANGEMENT order by ARR_NR")),
                 (QStringList {S("1|0"), S("2|1")}));
        QCOMPARE(Rows(S("select ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL from ARRANGDET")),
                 QStringList {S("2|6|3")});
    }

    void minusInAnEditedCellDeletesNothing()
    {
        TdlgArrangement dlg;
        dlg.show();
        Click(&dlg, "btnInsert");
        QVERIFY(dlg.AddLeistung(5));
        auto *pages = Child<QTabWidget>(&dlg, S("pcArrangement"));
        pages->setCurrentIndex(2);
        auto *grid = Child<QTableView>(&dlg, S("dgLeistungen"));
        QVERIFY(dlg.ARR().ArrLstRel.SetEditText(0, TArrLstRel::colGiltFuer, S("Feste Menge")));
        const QModelIndex cell = grid->model()->index(0, TArrLstRel::colMenge);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QVERIFY(dlg.Leistungen().Editing());
        // Item views create their cell editors as children of the viewport, so the open editor is
        // found there.
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // In an open cell the minus is input. If the grid took the key as its delete command here,
        // the question would appear and the line would be lost.
        QTest::keyClick(editor, Qt::Key_Minus);
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
        QCOMPARE(dlg.ARR().ArrLstRel.size(), 1);
        // Not editing, "-" asks to delete the line.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!dlg.Leistungen().Editing());
        m_db->Env.Msgs().QueueAnswer(mrYes);
        // Sent to the grid itself this time, with no editor open, where the key means delete. The
        // answer is queued just before it.
        QTest::keyClick(grid, Qt::Key_Minus);
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {S("Datensatz löschen?")});
        QCOMPARE(dlg.ARR().ArrLstRel.size(), 0);
    }

    void flatPackageQuestions()
    {
        TdlgArrangement dlg;
        dlg.show();
        Click(&dlg, "btnInsert");
        // Turned on first, because showing positions and a flat price exclude each other and the
        // question comes up only when both meet.
        dlg.cbPosAusweis->click();
        // Ticking "Pauschalpreis" while positions are shown: No unticks the flat price.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        dlg.cbPauschal->click();
        QVERIFY(!dlg.cbPauschal->isChecked());
        QVERIFY(dlg.cbPosAusweis->isChecked());
        // The price button goes with the flat price: disabled while the box is not ticked, enabled
        // after Yes.
        QVERIFY(!dlg.bnPreis->isEnabled());
        // Yes turns the positions off.
        m_db->Env.Msgs().QueueAnswer(mrYes);
        dlg.cbPauschal->click();
        QVERIFY(dlg.cbPauschal->isChecked());
        QVERIFY(!dlg.cbPosAusweis->isChecked());
        QVERIFY(dlg.bnPreis->isEnabled());
        // A flat package with a price asks before it becomes a summed one.
        dlg.ARR().Preis->Rhythmus = 2;
        m_db->Env.Msgs().QueueAnswer(mrNo);
        dlg.cbPauschal->click();
        QVERIFY(dlg.cbPauschal->isChecked());
        m_db->Env.Msgs().QueueAnswer(mrYes);
        dlg.cbPauschal->click();
        QVERIFY(!dlg.cbPauschal->isChecked());
        QCOMPARE(dlg.ARR().Preis->Rhythmus, -1);
        // One message for each queued answer: No, Yes, No, Yes. The click on the positions at the
        // start asked nothing.
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 4);
    }

private:
    std::unique_ptr<TStammTestDb> m_db;
};

QTEST_MAIN(TestLeistungsDialoge)
#include "tst_leistungsdialoge.moc"
