/*
 * Works the dialogs for rooms, room categories, blocked periods and property types through their
 * widgets, and compares the result with the rows in the database and with the messages shown. Each
 * test function starts from the rows in kRooms and adds what it needs by SQL before it opens a
 * dialog. Answers to questions are queued before the click that asks them and are used in that
 * order. The forms go from DWS_INIT through DWS_INSERT to DWS_EDIT, and a refused action must
 * leave that state and the typed input as they were.
 */
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/lookups/eiggrid.h"
#include "foundation/users/useradmin.h"
#include "masterdata/eigtypen.h"
#include "masterdata/objaccess.h"
#include "masterdata/objekttypaccess.h"
#include "masterdata/outoforder.h"
#include "masterdata/stammtest.h"
#include "masterdata/ui/dlgeigenschaften.h"
#include "masterdata/ui/dlgobjekttyp.h"
#include "masterdata/ui/dlgoutoforder.h"
#include "masterdata/ui/frmobjekt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

// Without a time the moment is midnight, so At(2027, 5, 13) is the very start of that day and not
// its end.
TDateTime At(int y, int m, int d, int h = 0, int min = 0)
{
    return TDateTime::fromDate(QDate(y, m, d), QTime(h, min));
}

// The tests rely on these keys: 'DZ' and 'EZ' as categories, 1 and 2 as property types. The
// defaults matter too, as a room stores 'Ja' for property 2 when nobody sets it.
const QStringList kRooms = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzelzimmer')"),
    S("insert into OBJEIGTYP (OET_NR, OET_BEZ, OET_TYP, OET_VORGABE) values (1, 'Ausblick', 1, "
      "'See')"),
    S("insert into OBJEIGTYP (OET_NR, OET_BEZ, OET_TYP, OET_VORGABE) values (2, 'Balkon', 2, "
      "'Ja')"),
};

} // namespace

class TestRoomDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        m_db = std::make_unique<TStammTestDb>(kRooms);
        // Check-in and check-out are given as milliseconds since midnight: 14 * 3600000 is 14:00
        // and 11 * 3600000 is 11:00. The dialog for blocked periods proposes these times.
        TMandantVorgaben v;
        v.VGCHECKINZEIT = TDateTime::fromMSecs(14 * 3600000);
        v.VGCHECKOUTZEIT = TDateTime::fromMSecs(11 * 3600000);
        MandantVorgaben = v;
    }
    void cleanup()
    {
        // MandantVorgaben is shared by the whole program, so it goes back to its defaults and does
        // not carry over into the next test.
        MandantVorgaben = TMandantVorgaben();
        m_db.reset();
    }

    // A new room with its category, text and a property, then a second one put in front of it.
    void roomEditorSavesTheWholeRoom()
    {
        TfrmObjekt form;
        form.show();
        QCOMPARE(form.State().State(), DWS_INIT);
        Click(&form, "btnInsert");
        QCOMPARE(form.State().State(), DWS_INSERT);
        // With no room stored yet, the form proposes position 1; after the first save the next new
        // room is offered 2.
        QCOMPARE(Child<QSpinBox>(&form, S("OBJ_SORTIERUNG"))->value(), 1);
        Type(&form, S("OBJ_NR"), S("101"));
        Child<TDDLookupComboBox>(&form, S("OBJ_TYP"))->SetKeyValue(S("DZ"));
        Type(&form, S("OBJ_BEZ"), S("Seeblick"));
        Child<QPlainTextEdit>(&form, S("memBelegtext"))->setPlainText(S("Mit Balkon zum See"));
        // Just property 1 gets a value by hand. Property 2 is left alone and has to be stored with
        // its default, which is why two rows, "Berge" and "Ja", are expected below.
        form.Obj().ObjEigList.SetEigValue(1, S("Berge"));
        Child<QCheckBox>(&form, S("cbSchattiert"))->click();
        // The colour is stored as a decimal number, so 0x0000FF is read back as 255.
        form.SetShadingColor(0x0000FF);
        QVERIFY(form.State().DataChanged());
        QVERIFY(form.Speichern());
        // After the first save the form holds a stored room: the next save has to update it and
        // not insert it again.
        QCOMPARE(form.State().State(), DWS_EDIT);
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
        QCOMPARE(Column(S("select OBJ_TYP from OBJEKT where OBJ_NR = 101")), QStringList {S("DZ")});
        QCOMPARE(Column(S("select OBJ_BGCOLOR from OBJEKT where OBJ_NR = 101")),
                 QStringList {S("255")});
        QCOMPARE(Column(S("select OTXT_TEXT from OBJTEXT")), QStringList {S("Mit Balkon zum See")});
        QCOMPARE(Column(S("select OEIG_WERT from OBJEIG where OEIG_OBJNR = 101 order by OEIG_TYP")),
                 (QStringList {S("Berge"), S("Ja")}));
        // The number links the room to rows in other tables, such as OEIG_OBJNR in OBJEIG, so it
        // is locked once the room is stored.
        QVERIFY(Child<QLineEdit>(&form, S("OBJ_NR"))->isReadOnly());

        Click(&form, "btnInsert");
        QCOMPARE(Child<QSpinBox>(&form, S("OBJ_SORTIERUNG"))->value(), 2);
        Type(&form, S("OBJ_NR"), S("102"));
        Child<TDDLookupComboBox>(&form, S("OBJ_TYP"))->SetKeyValue(S("EZ"));
        // Position 1 is already taken by room 101. The save has to move that room back, otherwise
        // both would share a position and the order read below would not be certain.
        Child<QSpinBox>(&form, S("OBJ_SORTIERUNG"))->setValue(1);
        QVERIFY(form.Speichern());
        QCOMPARE(Column(S("select OBJ_NR from OBJEKT order by OBJ_SORTIERUNG")),
                 (QStringList {S("102"), S("101")}));
        // Without shading the room stores the no-shading value.
        QCOMPARE(Column(S("select OBJ_BGCOLOR from OBJEKT where OBJ_NR = 102")),
                 QStringList {QString::number(ObjKeineSchattierung)});
    }

    // Bad input is refused with a message and keeps the form where it is; a save that the
    // question of "&Neu" asked for and that failed keeps the edits.
    void roomEditorRefusesBadInput_data()
    {
        QTest::addColumn<QString>("nr");
        QTest::addColumn<QString>("message");
        // Room 7 is stored by the test function before the form opens.
        QTest::newRow("taken") << S("7")
                               << S("Die angegebene Nummer ist bereits vergeben. Wählen Sie eine "
                                    "verfügbare Zimmer-/Objektnummer !");
        QTest::newRow("zero") << S("0")
                              << S("Bitte geben Sie als Nummer eine ganze Zahl größer als 0 an.");
        // Digits at the start are not enough: "12a" must not be read as 12.
        QTest::newRow("no number")
            << S("12a") << S("Bitte geben Sie als Nummer eine ganze Zahl größer als 0 an.");
        QTest::newRow("empty") << S("")
                               << S("Bitte geben Sie als Nummer eine ganze Zahl größer als 0 an.");
    }
    void roomEditorRefusesBadInput()
    {
        QFETCH(QString, nr);
        QFETCH(QString, message);
        m_db->Db->Exec({S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG) values "
                          "(1, 7, 'DZ', 1)")});
        TfrmObjekt form;
        form.show();
        Click(&form, "btnInsert");
        Type(&form, S("OBJ_NR"), nr);
        Type(&form, S("OBJ_BEZ"), S("Neu"));
        // Asks for the position that room 7 holds. A refused save that had already shifted the
        // other rooms would show up in the last check, which expects "7:1".
        Child<QSpinBox>(&form, S("OBJ_SORTIERUNG"))->setValue(1);
        // The form has unsaved input when the button is clicked again, so it asks whether to save.
        // "Yes" leads to the save that must fail.
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&form, "btnInsert");
        // The order counts: first the question, then the reason for the refusal.
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 (QStringList {TRecordFormState::SaveQuestion(), message}));
        // The click was meant to begin another record. Since the save failed, the form must still
        // show the first one, unsaved and with its text.
        QCOMPARE(form.State().State(), DWS_INSERT);
        QVERIFY(form.State().DataChanged());
        QCOMPARE(Child<QLineEdit>(&form, S("OBJ_BEZ"))->text(), S("Neu"));
        QCOMPARE(Column(S("select OBJ_NR || ':' || OBJ_SORTIERUNG from OBJEKT")),
                 QStringList {S("7:1")});
    }

    // The account marks the room changed, so closing asks; Cancel keeps the window open.
    void accountChangeAsksOnClosing()
    {
        m_db->Db->Exec({S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG) values "
                          "(1, 7, 'DZ', 1)")});
        TfrmObjekt form;
        form.show();
        QVERIFY(form.LoadRoom(7));
        Type(&form, S("OBJ_KONTO"), S("8100"));
        QVERIFY(form.State().DataChanged());
        m_db->Env.Msgs().QueueAnswer(mrCancel);
        // reject() is also what Escape triggers in a Qt dialog, so this stands for a user closing
        // the window.
        form.reject();
        QVERIFY(form.isVisible());
        // This time the answer is "Yes": the account is saved first and then the window closes, as
        // the stored 8100 shows.
        m_db->Env.Msgs().QueueAnswer(mrYes);
        form.reject();
        QVERIFY(!form.isVisible());
        QCOMPARE(Column(S("select OBJ_KONTO from OBJEKT")), QStringList {S("8100")});
    }

    // The info page only shows who created and changed the room: a save keeps the creation
    // moment whole. The laundry days follow their tick: cleared stores 0, set at least 1.
    void roomKeepsCreationAndLaundryFollowsTick()
    {
        // The creation moment has a time of day, so a save that wrote back just the date would be
        // noticed.
        m_db->Db->Exec({S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG, "
                          "OBJ_ErstellVon, OBJ_ErstellDat, OBJ_WWECHSEL) values (1, 7, 'DZ', 1, "
                          "'ANNA', '2026-03-01 09:15:00.000', 3)")});
        TfrmObjekt form;
        form.show();
        auto *tick = Child<QCheckBox>(&form, S("cbWaeschewechsel"));
        auto *days = Child<QSpinBox>(&form, S("OBJ_WWECHSEL"));
        // No room is loaded yet, so there is no tick and the number of days cannot be edited.
        QVERIFY(!days->isEnabled());
        QVERIFY(form.LoadRoom(7));
        QCOMPARE(Child<QLineEdit>(&form, S("edInfo0"))->text(), S("ANNA"));
        QCOMPARE(Child<QLineEdit>(&form, S("edInfo1"))->text(), S("01.03.2026 09:15"));
        QVERIFY(tick->isChecked());
        QVERIFY(days->isEnabled());
        QCOMPARE(days->value(), 3);

        tick->click();
        QVERIFY(!days->isEnabled());
        QVERIFY(form.State().DataChanged());
        QVERIFY(form.Speichern());
        QCOMPARE(Column(S("select OBJ_WWECHSEL from OBJEKT")), QStringList {S("0")});
        // Reads the room anew from the database, past the form, so the comparison is with the
        // stored moment and not with the text on the page.
        TObjAccess stored(true);
        QVERIFY(stored.LoadObjekt(7));
        QCOMPARE(stored.FieldValues.GetValue(S("OBJ_ErstellDat")).value<TDateTime>(),
                 At(2026, 3, 1, 9, 15));
        QCOMPARE(Child<QLineEdit>(&form, S("edInfo0"))->text(), S("ANNA"));

        tick->click();
        // The days start again at 1, not at the 3 that was there before the tick was cleared.
        QCOMPARE(days->value(), 1);
        QVERIFY(days->isEnabled());
        QVERIFY(form.Speichern());
        QCOMPARE(Column(S("select OBJ_WWECHSEL from OBJEKT")), QStringList {S("1")});
    }

    // A room with a reservation is not deleted; the message points to "deaktiviert".
    void reservedRoomIsNotDeleted()
    {
        // One reservation that points to room 7 is enough to keep it from being deleted.
        m_db->Db->Exec({S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG) values "
                          "(1, 7, 'DZ', 1)"),
                        S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ) values (1, 1, 7)")});
        TfrmObjekt form;
        form.show();
        QVERIFY(form.LoadRoom(7));
        Click(&form, "btnDelete");
        // A single message and no answer queued: the refusal comes without a question about
        // deleting.
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
        QVERIFY(m_db->Env.Msgs().Texts().first().contains(S("\"deaktiviert\"")));
        QCOMPARE(Count(S("select count(*) from OBJEKT")), 1);
        // The room stays loaded, so the second click below tries to delete the same room.
        QCOMPARE(form.State().State(), DWS_EDIT);

        // With the reservation gone, the same button asks first and then deletes, and the form
        // returns to its empty state.
        m_db->Db->Exec({S("delete from RES")});
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&form, "btnDelete");
        // A refused delete names its reason among the messages.
        QVERIFY2(Count(S("select count(*) from OBJEKT")) == 0,
                 qPrintable(m_db->Env.Msgs().Texts().join(S(" / "))));
        QCOMPARE(form.State().State(), DWS_INIT);
    }

    // Follows one dialog through a short name that is taken, a stored category with its text, a
    // question about unsaved changes, and a delete that is refused at first.
    void categoryEditor()
    {
        m_db->Db->Exec({S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG) values "
                          "(1, 7, 'EZ', 1)")});
        TdlgObjektTyp dlg;
        dlg.show();
        Click(&dlg, "btnInsert");
        // Differs from the stored 'DZ' in case alone and must still count as taken. The message
        // repeats the name as it was typed.
        Type(&dlg, S("OBJT_KUERZEL"), S("dz"));
        Click(&dlg, "btnUpdate");
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Das Kürzel \"dz\" ist bereits vergeben. Wählen Sie ein anderes "
                                "Kürzel für die Kategorie !")});
        // The refused record is still open, so the correction goes into the same new category.
        Type(&dlg, S("OBJT_KUERZEL"), S("FEW"));
        Type(&dlg, S("OBJT_BEZ"), S("Ferienwohnung"));
        Child<QPlainTextEdit>(&dlg, S("memBelegtext"))->setPlainText(S("Mit Küche"));
        Click(&dlg, "btnUpdate");
        // Still the one message from before, so the second save raised none.
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
        // The text is attached to the category by its OBJT_GUID, so the join is needed to find it
        // by the short name.
        QCOMPARE(Column(S("select OTXT_TEXT from OBJTEXT t join OBJTYP c on c.OBJT_GUID = "
                          "t.OTXT_OBJTYP where c.OBJT_KUERZEL = 'FEW'")),
                 QStringList {S("Mit Küche")});

        // Only the channel flag changed: leaving asks.
        Child<QCheckBox>(&dlg, S("OBJT_HOTELSPIDER"))->click();
        QVERIFY(dlg.State().DataChanged());
        // "No" drops the changed flag and lets the click go on to a new record, hence DWS_INSERT
        // below.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnInsert");
        QCOMPARE(m_db->Env.Msgs().Texts().last(), TRecordFormState::SaveQuestion());
        QCOMPARE(dlg.State().State(), DWS_INSERT);
        // Leaves the refusal as the sole message for the comparison that follows.
        m_db->Env.Msgs().Clear();

        // A category that a room uses is not deleted.
        QVERIFY(dlg.LoadCategory(S("EZ")));
        Click(&dlg, "btnDelete");
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Die Kategorie \"EZ\" ist aktuell Zimmern/Objekten zugeordnet "
                                "und kann nicht gelöscht werden. Um die Kategorie löschen zu "
                                "können, entfernen Sie diese Zuordnung zuvor aus den "
                                "betreffenden Objekten.")});
        QCOMPARE(Count(S("select count(*) from OBJTYP where OBJT_KUERZEL = 'EZ'")), 1);
        // Moving the one room to 'DZ' frees 'EZ', and the same click can now delete it.
        m_db->Db->Exec({S("update OBJEKT set OBJ_TYP = 'DZ'")});
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&dlg, "btnDelete");
        QCOMPARE(Count(S("select count(*) from OBJTYP where OBJT_KUERZEL = 'EZ'")), 0);
    }

    // "own" is the number of the block being edited, or 0 for a new one. An empty "error" means
    // that the span is accepted.
    void outOfOrderChecks_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<TDateTime>("von");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<int>("own");
        QTest::addColumn<QString>("error");
        // Room 7 is blocked from 10.05. 14:00 to 12.05. 11:00 (block 1).
        QTest::newRow("begins when the other ends")
            << 7 << At(2027, 5, 12, 11) << At(2027, 5, 13) << 0 << OutOfOrder::UeberschneidungText;
        // Both ends belong to the block: a span that ends at 14:00, the minute in which block 1
        // begins, already overlaps it.
        QTest::newRow("ends when the other begins")
            << 7 << At(2027, 5, 9) << At(2027, 5, 10, 14) << 0 << OutOfOrder::UeberschneidungText;
        QTest::newRow("inside") << 7 << At(2027, 5, 11) << At(2027, 5, 11, 12) << 0
                                << OutOfOrder::UeberschneidungText;
        // One minute later, at 11:01, the room is free again.
        QTest::newRow("after") << 7 << At(2027, 5, 12, 11, 1) << At(2027, 5, 13) << 0 << QString();
        QTest::newRow("other room") << 8 << At(2027, 5, 10) << At(2027, 5, 13) << 0 << QString();
        // This span overlaps block 1, but own is 1, so the block is not compared with itself.
        // Without that rule a stored block could not be extended.
        QTest::newRow("itself") << 7 << At(2027, 5, 10, 14) << At(2027, 5, 12, 12) << 1
                                << QString();
        // Room 0 stands for no room chosen.
        QTest::newRow("no room") << 0 << At(2027, 5, 1) << At(2027, 5, 2) << 0
                                 << OutOfOrder::KeinObjektText;
        QTest::newRow("no begin") << 7 << TDateTime() << At(2027, 5, 2) << 0
                                  << OutOfOrder::KeineZeitText;
        // This row and the next lie in June, away from block 1, so no overlap can hide the message
        // about the end.
        QTest::newRow("end before begin")
            << 7 << At(2027, 6, 2) << At(2027, 6, 1) << 0 << OutOfOrder::EndeVorAnfangText;
        // A block without any length is refused like one that ends too early.
        QTest::newRow("end at begin")
            << 7 << At(2027, 6, 2) << At(2027, 6, 2) << 0 << OutOfOrder::EndeVorAnfangText;
    }
    void outOfOrderChecks()
    {
        QFETCH(int, room);
        QFETCH(TDateTime, von);
        QFETCH(TDateTime, bis);
        QFETCH(int, own);
        QFETCH(QString, error);
        m_db->Db->Exec({S("insert into OUTOFORDER (OOO_Nr, ObjNr, Von, Bis) values (1, 7, "
                          "'2027-05-10 14:00:00.000', '2027-05-12 11:00:00.000')")});
        // CheckBlock returns the text instead of showing it, so the rules can be tested without a
        // dialog.
        QCOMPARE(OutOfOrder::CheckBlock(room, von, bis, own), error);
    }

    void outOfOrderDialog()
    {
        // Both reservations run from 11.05. to 14.05. and would collide with a block from 10.05.
        // to 12.05. The one for room 8 is live, the one for room 7 is marked as cancelled by
        // RES_DATASTORNO.
        m_db->Db->Exec({S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG) values "
                          "(1, 7, 'DZ', 1)"),
                        S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG) values "
                          "(2, 8, 'DZ', 2)"),
                        S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS) values "
                          "(1, 1, 8, '2027-05-11 00:00:00.000', '2027-05-14 00:00:00.000')"),
                        S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                          "RES_DATASTORNO) values (2, 1, 7, '2027-05-11 00:00:00.000', "
                          "'2027-05-14 00:00:00.000', 1)")});
        // Stands in for a plan window and counts the refresh messages it receives. It is
        // registered before the dialog opens so that no message is missed.
        TPlanListener plan;
        GlobalRefresher->RegisterWndHandle(&plan);
        {
            TDlgOutOfOrder dlg;
            dlg.show();
            Click(&dlg, "btnEinfuegen");
            // A new block starts today, with the check-in time as its begin and the check-out time
            // as its end, as set in init().
            QCOMPARE(Child<TDDDateEdit>(&dlg, S("Von"))->Moment(), TDateTime::Today());
            QCOMPARE(dlg.edSperreVonTime->time(), QTime(14, 0));
            QCOMPARE(dlg.edSperreBisTime->time(), QTime(11, 0));
            Child<TDDLookupComboBox>(&dlg, S("ObjNr"))->SetKeyValue(7);
            // Only the days are set here. The times come from their own fields, so the block runs
            // from 10.05. 14:00 to 12.05. 11:00.
            Child<TDDDateEdit>(&dlg, S("Von"))->SetMoment(At(2027, 5, 10));
            Child<TDDDateEdit>(&dlg, S("Bis"))->SetMoment(At(2027, 5, 12));
            Click(&dlg, "btnSpeichern");
            // A cancelled reservation of room 7 is no reason to warn.
            QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
            QCOMPARE(Column(S("select Von from OUTOFORDER")).size(), 1);

            // The same span for room 8, which holds a live reservation: a note, stored anyway.
            Click(&dlg, "btnEinfuegen");
            Child<TDDLookupComboBox>(&dlg, S("ObjNr"))->SetKeyValue(8);
            Child<TDDDateEdit>(&dlg, S("Von"))->SetMoment(At(2027, 5, 10));
            Child<TDDDateEdit>(&dlg, S("Bis"))->SetMoment(At(2027, 5, 12));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {OutOfOrder::ReservierungText});
            QCOMPARE(Count(S("select count(*) from OUTOFORDER")), 2);

            // The search goes to the first block whose column begins with the text.
            dlg.cbSuchFelder->setCurrentIndex(0);
            dlg.edSuchBegriff->setText(S("7"));
            dlg.Suche();
            QCOMPARE(dlg.DataSet().Record().FieldValues.GetValue(S("ObjNr")).toInt(), 7);
            dlg.cbSuchFelder->setCurrentIndex(1);
            // Both blocks begin on 10.05., so nothing matches and the row found before, room 7,
            // stays current.
            dlg.edSuchBegriff->setText(S("11.05.2027"));
            dlg.Suche();
            QCOMPARE(dlg.DataSet().Record().FieldValues.GetValue(S("ObjNr")).toInt(), 7);
            dlg.edSuchBegriff->setText(S("10.05.2027"));
            dlg.Suche();
            // Both blocks match this day, and the first row wins.
            QCOMPARE(dlg.DataSet().CurrentRow(), 0);
            dlg.cbSuchFelder->setCurrentIndex(0);
            dlg.edSuchBegriff->setText(S("8"));
            dlg.Suche();
            QCOMPARE(dlg.DataSet().Record().FieldValues.GetValue(S("ObjNr")).toInt(), 8);

            // Room 7 again from the end of its block on: refused, inclusive bounds.
            Click(&dlg, "btnEinfuegen");
            Child<TDDLookupComboBox>(&dlg, S("ObjNr"))->SetKeyValue(7);
            Child<TDDDateEdit>(&dlg, S("Von"))->SetMoment(At(2027, 5, 12));
            // Exactly the moment at which the stored block of room 7 ends, which still counts as
            // blocked.
            dlg.edSperreVonTime->setTime(QTime(11, 0));
            Child<TDDDateEdit>(&dlg, S("Bis"))->SetMoment(At(2027, 5, 13));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m_db->Env.Msgs().Texts().last(), OutOfOrder::UeberschneidungText);
            QCOMPARE(Count(S("select count(*) from OUTOFORDER")), 2);

            // Closing with an end before its begin keeps the window open.
            Child<TDDDateEdit>(&dlg, S("Bis"))->SetMoment(At(2027, 5, 1));
            // "Yes" makes the dialog try to save. The end on 01.05. lies before the begin, the
            // save fails, and so the window must stay open.
            m_db->Env.Msgs().QueueAnswer(mrYes);
            dlg.reject();
            QVERIFY(dlg.isVisible());
            QCOMPARE(m_db->Env.Msgs().Texts().last(), OutOfOrder::EndeVorAnfangText);
            // "No" gives up the input, and nothing is left to prevent closing.
            m_db->Env.Msgs().QueueAnswer(mrNo);
            dlg.reject();
            QVERIFY(!dlg.isVisible());
        }
        // The refused third block left no row behind.
        QCOMPARE(Column(S("select ObjNr from OUTOFORDER order by ObjNr")),
                 (QStringList {S("7"), S("8")}));
        // Refresh messages are posted and not delivered at once, so the queue for the listener has
        // to be emptied before counting.
        QCoreApplication::sendPostedEvents(&plan);
        // Two blocks were stored, yet the plan is refreshed once.
        QCOMPARE(plan.Count, 1);
        // The listener is a local variable, so it must be taken off the list before it goes out of
        // scope.
        GlobalRefresher->UnRegisterWndHandle(&plan);
    }

    void propertyTypes()
    {
        // The hint for a property type is help for the user and not a default value, so it turns
        // into an empty text. Real input such as "Nord;Süd" passes unchanged.
        QVERIFY(TEigTypen::UnSetVorgabe(TEigTypen::VorgabeHinweis(3)).isEmpty());
        QCOMPARE(TEigTypen::UnSetVorgabe(S("Nord;Süd")), S("Nord;Süd"));
        m_db->Db->Exec({S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_SORTIERUNG) values "
                          "(1, 7, 'DZ', 1)"),
                        S("insert into OBJEIG (OEIG_OBJNR, OEIG_TYP, OEIG_WERT) values (7, 1, "
                          "'Wald')"),
                        S("insert into OBJEIG (OEIG_OBJNR, OEIG_TYP, OEIG_WERT) values (7, 2, "
                          "'Nein')")});
        TDlgObjekteigenschaften dlg;
        dlg.show();
        Click(&dlg, "btnEinfuegen");
        // Blanks alone do not count as a name.
        Type(&dlg, S("OET_BEZ"), S("   "));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Vergeben Sie für die Eigenschaft eine erklärende Bezeichnung."));
        // With a name in place, the next rule applies: a property also needs a field type.
        Type(&dlg, S("OET_BEZ"), S("Ausrichtung"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Der Eigenschaft \"Ausrichtung\" wurde kein Feldtyp zugewiesen. Bitte "
                   "überprüfen Sie Ihre Eingaben."));
        dlg.cbEigenschaftenTyp->SetKeyValue(3);
        dlg.cbEigenschaftenTyp->setCurrentIndex(2);
        // The hint is shown as a placeholder and is not part of the field's text, so the save
        // below stores no default.
        QCOMPARE(dlg.edVorgabe->placeholderText(), TEigTypen::VorgabeHinweis(3));
        Click(&dlg, "btnSpeichern");
        // In SQL, joining a text with null gives null. coalesce() turns a missing default into an
        // empty text, so the result is "3:" in either case.
        QCOMPARE(
            Column(S(
                "select OET_TYP || ':' || coalesce(OET_VORGABE, '') from OBJEIGTYP where OET_BEZ = "
                "'Ausrichtung'")),
            QStringList {S("3:")});

        // Used types: No hides "Ausblick" and the room keeps its value; Yes deletes "Balkon"
        // with its value.
        QVERIFY(dlg.DataSet().Locate({1}));
        // Two questions follow each other and take the answers in this order: "OK" for the first,
        // "No" for the one about a type in use.
        m_db->Env.Msgs().QueueAnswer(mrOk);
        m_db->Env.Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnLoeschen");
        QCOMPARE(m_db->Env.Msgs().Texts().last(), TEigTypen::InUseQuestion());
        QCOMPARE(Column(S("select OET_INAKTIV from OBJEIGTYP where OET_NR = 1")),
                 QStringList {S("1")});
        QCOMPARE(Count(S("select count(*) from OBJEIG where OEIG_TYP = 1")), 1);
        // Three types are stored by now, the two from kRooms and "Ausrichtung"; the hidden one no
        // longer appears in the list.
        QCOMPARE(dlg.DataSet().Rows().size(), 2);
        QVERIFY(dlg.DataSet().Locate({2}));
        m_db->Env.Msgs().QueueAnswer(mrOk);
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&dlg, "btnLoeschen");
        QCOMPARE(Count(S("select count(*) from OBJEIGTYP where OET_NR = 2")), 0);
        QCOMPARE(Count(S("select count(*) from OBJEIG where OEIG_TYP = 2")), 0);
        // With "Ausblick" hidden and "Balkon" deleted, "Ausrichtung" is the one left.
        QCOMPARE(dlg.DataSet().Rows().size(), 1);
        // The room's grid lists hidden types too.
        TObjAccess room(true);
        QVERIFY(room.LoadObjekt(7));
        // The value from before is still there, although its type has been hidden.
        QCOMPARE(room.ObjEigList.GetEigValue(1), S("Wald"));
    }

private:
    std::unique_ptr<TStammTestDb> m_db;
};

QTEST_MAIN(TestRoomDialogs)
#include "tst_roomdialogs.moc"
