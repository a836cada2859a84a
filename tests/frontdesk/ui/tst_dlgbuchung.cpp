#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/bookingfixture.h"
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "frontdesk/buchungsinfo.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/gastbaum.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/kndsuche.h"
#include "frontdesk/objzuord.h"
#include "frontdesk/ui/dlgbuchung.h"
#include "frontdesk/ui/dlgeditresdet.h"
#include "frontdesk/ui/dlgkndsuche.h"
#include "frontdesk/ui/dlgobjzuord.h"
#include "frontdesk/ui/dlgresedit.h"
#include "roomplan/bpconf.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

GASTRION_DB_TEST

namespace {

// Days count from one: Day(1) is 1 March 2027 and Day(13) is the 13th. Arrival and departure in
// the tests can so be read as plain day numbers.
TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}

QString Text(QWidget *w, const char *label)
{
    return Child<QLabel>(w, label)->text();
}

// Reads just the first field of the row the query stands on after Open, so the statement has to
// return a row, as count(*) does even over an empty table.
int Count(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

// Adds a "DZ" room from Day(von) to Day(bis). The number of adults also limits how many guests the
// room takes: with the default of 1 a second guest is refused, so tests that put two guests into
// one room pass 2.
TReserv *AddRes(TBuchung &b, int von, int bis, int adults = 1)
{
    return b.AddRes(rtFest, Day(von), Day(bis), QStringLiteral("DZ"), TDateTime(), 0, false,
                    adults, 0, 0, adults, 0, 0, 0, QStringLiteral("STANDARD"), 0);
}

// A stored booking of customer 1 with two rooms; its number.
int StoredBooking(QList<int> *resNrs = nullptr)
{
    TBuchung b;
    b.KndNr = 1;
    AddRes(b, 1, 3);
    AddRes(b, 2, 4);
    // A failed write gives 0 and leaves resNrs as it was, so a caller that goes on to use the list
    // has to check the number first, as opening() does.
    if (!b.SaveBuchung())
        return 0;
    // Read after the save and in the order of ReservList: the first number belongs to the stay
    // from day 1 to 3, the second to the one from day 2 to 4.
    if (resNrs)
        for (const auto &r : b.ReservList)
            *resNrs << r->Nr;
    return b.Nr;
}

// The guest tree as indented texts.
QStringList TreeTexts(QTreeWidget *tree)
{
    QStringList lines;
    // A lambda declared with auto cannot name itself, so it receives itself as its first argument.
    // The return type must be written out, because the recursive call stands inside the body from
    // which it would otherwise be deduced.
    auto walk = [&](auto &self, QTreeWidgetItem *item, const QString &indent) -> void {
        lines << indent + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            self(self, item->child(i), indent + QStringLiteral("  "));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(walk, tree->topLevelItem(i), QString());
    return lines;
}

// Renders the model's guest tree with the same two blanks for each level as TreeTexts() uses for
// the widget, so that the two lists can be compared line by line. A change to the indentation in
// one needs the same change in the other.
QStringList ModelTexts(const QList<TGastKnoten> &nodes, const QString &indent = QString())
{
    QStringList lines;
    for (const TGastKnoten &n : nodes) {
        lines << indent + n.Text;
        lines << ModelTexts(n.Kinder, indent + QStringLiteral("  "));
    }
    return lines;
}

// Searches all levels for the start of the text, without regard to case, and gives the first hit
// or null. "Gast" therefore finds the guest of that name but not the node "Unbekannter Gast".
QTreeWidgetItem *FindNode(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found
        = tree->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestDlgBuchung : public QObject
{
    Q_OBJECT

private slots:
    // Stands in initTestCase because a skip there leaves out the whole class, where a skip in a
    // single test would leave out just that one.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Qt Test calls this before each test function and, where there is a data table, before each
    // of its rows. Tests can therefore expect exact row counts, such as no booking at all after a
    // refused write.
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kBookingSetup);
        // theDepositIsChecked() counts on these 7 days: with an arrival ten days from today the
        // due date proposed lies 10 - 7 = 3 days ahead.
        MandantVorgaben->VGANZAHLUNGTAGE = 7;
        MandantVorgaben->VGANZAHLUNGTYP = 0;
    }
    // Runs after a failed test as well. The switches and the hook are global, so a test that stops
    // early would otherwise pass its settings on; a hook left behind would make later saves throw.
    void cleanup()
    {
        PlanSwitches = TPlanSwitches();
        FrontdeskVarianten = TFrontdeskVarianten();
        TBuchungSpeicher::BeforeStatement = nullptr;
        m_db.reset();
    }

    void opening_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("handed"); // a booking with two new rooms of customer 2
        QTest::addColumn<QString>("buchNr"); // "stored", "missing" or a number
        QTest::addColumn<QString>("resNr"); // "first", or a number
        QTest::addColumn<bool>("ok"); // OK pressed, else Abbrechen
        QTest::addColumn<bool>("result");
        // -1 stands for a list without a current room.
        QTest::addColumn<int>("selectedRow"); // -2: the dialog never showed
        QTest::addColumn<QString>("kunde");
        QTest::newRow("new, empty") << int(bmNew) << false << "0" << "-1" << false << false << -1
                                    << "nicht gewählt";
        // Room number -1 matches neither room, so the last of the two, row 1, becomes the current
        // one. The customer of the handed booking is expected to be gone: the label says that none
        // is chosen.
        QTest::newRow("new, rooms handed in")
            << int(bmNew) << true << "0" << "-1" << false << false << 1 << "nicht gewählt";
        QTest::newRow("edit, booking missing")
            << int(bmEdit) << false << "missing" << "-1" << false << false << -2 << "";
        QTest::newRow("edit, first room chosen")
            << int(bmEdit) << false << "stored" << "first" << true << true << 0 << "Kd-Nr. 1";
        // An unknown room number is no error when the booking itself exists: the dialog opens with
        // the last room, row 1, as the current one.
        QTest::newRow("edit, room not in the booking")
            << int(bmEdit) << false << "stored" << "12345" << false << false << 1 << "Kd-Nr. 1";
    }
    void opening()
    {
        QFETCH(int, mode);
        QFETCH(bool, handed);
        QFETCH(QString, buchNr);
        QFETCH(QString, resNr);
        QFETCH(bool, ok);
        QFETCH(bool, result);
        QFETCH(int, selectedRow);
        QFETCH(QString, kunde);
        QList<int> stored;
        // Stored for each row, also for those that open a new booking, since the number of the
        // missing booking is derived from it: 100 above the only booking in the table.
        const int storedNr = StoredBooking(&stored);
        QVERIFY(storedNr > 0);
        int nr = buchNr == QStringLiteral("stored") ? storedNr
            : buchNr == QStringLiteral("missing")   ? storedNr + 100
                                                    : buchNr.toInt();
        int res = resNr == QStringLiteral("first") ? stored.first() : resNr.toInt();
        // The dialog function changes both variables in place, so their first values are kept:
        // after a cancel or a missing booking they have to be unchanged.
        const int nrIn = nr, resIn = res;
        TBuchung booking;
        if (handed) {
            booking.KndNr = 2;
            AddRes(booking, 1, 3);
            AddRes(booking, 1, 3);
        }
        // Stays at -2 when the callback below does not run, which is how the test sees that no
        // dialog was shown.
        int seenRow = -2;
        QString seenKunde, seenStatus, seenNr;
        int treeTop = -1;
        // ExecBuchungDlg() does not return while its dialog is open, so the driver has to exist
        // before the call and does its work from within it. The callback reads what it needs
        // before it clicks, because the dialog cannot be asked any more once the call has
        // returned.
        TModalDriver driver([&](QWidget *w) {
            auto *dlg = static_cast<TdlgBuchung *>(w);
            QTreeWidget *list = dlg->ResListe();
            seenRow = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
            seenKunde = Text(w, "lblKndNr");
            seenStatus = Text(w, "lblStatus");
            seenNr = Text(w, "lblBuchNr");
            treeTop = dlg->GastBaum()->topLevelItemCount();
            QTest::mouseClick(Child<QPushButton>(w, ok ? "btnOK" : "btnAbbrechen"),
                              Qt::LeftButton);
        });
        const bool got = ExecBuchungDlg(nullptr, TBuchMode(mode), nr, res,
                                        handed ? &booking : nullptr);
        QCOMPARE(got, result);
        QCOMPARE(seenRow, selectedRow);
        // Without a dialog nothing was read into the other variables, so there is nothing left to
        // compare.
        if (selectedRow == -2)
            return;
        QCOMPARE(seenKunde, kunde);
        QCOMPARE(seenStatus, mode == bmNew ? QStringLiteral("Neu") : QStringLiteral("Edit"));
        if (mode == bmNew) {
            QCOMPARE(seenNr, QStringLiteral("Neu"));
            // The tree has one top node even without rooms, and the two handed rooms add one each:
            // 1 + 2 = 3.
            QCOMPARE(treeTop, handed ? 3 : 1);
        }
        if (handed) {
            // The handed booking keeps what the dialog did, and starts without customer.
            QCOMPARE(booking.KndNr, 0);
            QCOMPARE(int(booking.ReservList.size()), 2);
        }
        // "OK" hands back the stored booking's number and the chosen room; otherwise both
        // variables keep what was passed in.
        if (result) {
            QCOMPARE(nr, storedNr);
            QCOMPARE(res, stored.first());
        } else {
            QCOMPARE(nr, nrIn);
            QCOMPARE(res, resIn);
        }
    }

    void aPaidDepositCannotBeChanged()
    {
        const int nr = StoredBooking();
        // A payment date makes the deposit a paid one; the booking's own date serves as that here.
        // The second round sets it back to 1899-12-30, day zero of TDateTime, which stands for not
        // paid.
        m_db->Db->Exec({QStringLiteral("update BUCH set BUCH_ANZAHLUNG = 100, BUCH_ANZBEZAHLT = "
                                       "BUCH_DATUM where BUCH_NR = %1")
                            .arg(nr)});
        for (bool paid : {true, false}) {
            if (!paid)
                m_db->Db->Exec({QStringLiteral("update BUCH set BUCH_ANZBEZAHLT = "
                                               "'1899-12-30 00:00:00' where BUCH_NR = %1")
                                    .arg(nr)});
            // A new dialog for each round, since the row was changed in the database behind the
            // previous one. Mode and number are set before show(), after which the fields are
            // expected to be filled.
            TdlgBuchung dlg(nullptr);
            dlg.BuchMode = bmEdit;
            dlg.BuchNr = nr;
            dlg.show();
            QCOMPARE(Child<QLineEdit>(&dlg, "edAnzahlung")->isEnabled(), !paid);
            QCOMPARE(Child<QWidget>(&dlg, "deAnzFaellig")->isEnabled(), !paid);
            // The amount is shown in both rounds; payment decides only whether it can be edited.
            QCOMPARE(Child<QLineEdit>(&dlg, "edAnzahlung")->text(), QStringLiteral("100,00"));
        }
    }

    void anOfferedRoomShowsTheOfferButton()
    {
        TBuchung b;
        TReserv *r = AddRes(b, 1, 3);
        AddRes(b, 1, 3);
        // Posting the lodging handed out rooms: this one waits for one.
        r->ObjNr = 0;
        for (bool offered : {false, true}) {
            r->Status = offered ? resOffer : resNone;
            TdlgBuchung dlg(nullptr);
            // The dialog works on this very object and does not own it. The booking is declared
            // before the dialog here and in the other tests, so that it outlives it.
            dlg.Buch = &b;
            dlg.show();
            QCOMPARE(Child<QPushButton>(&dlg, "btnAngebot")->isVisible(), offered);
            QTreeWidgetItem *first = dlg.ResListe()->topLevelItem(0);
            // A room without a number is shown by these placeholders, whether it is offered or
            // not.
            QCOMPARE(first->text(1), QStringLiteral("-/?"));
            QCOMPARE(first->text(7), QStringLiteral("***"));
        }
    }

    // The customer's fields beside the name are only shown: they look so and leave the tab
    // order; the name stays a field to search with.
    void theCustomersDisplayFieldsLookReadOnly()
    {
        TBuchung b;
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        dlg.show();
        for (const char *name : {"edName2", "edPlz", "edOrt", "edLand", "edAnzBezahlt"}) {
            auto *e = Child<QLineEdit>(&dlg, name);
            QVERIFY2(e->isReadOnly(), name);
            // The read-only look is the button colour as background. The colours are compared with
            // each other instead of with fixed values, so the test does not depend on one
            // particular palette.
            QCOMPARE(e->palette().color(QPalette::Active, QPalette::Base),
                     e->palette().color(QPalette::Active, QPalette::Button));
            // ClickFocus takes the field out of the tab order but still lets a mouse click reach
            // it.
            QCOMPARE(e->focusPolicy(), Qt::ClickFocus);
        }
        auto *name1 = Child<QLineEdit>(&dlg, "edName1");
        QVERIFY(!name1->isReadOnly());
        // Also proves that the comparison above says something: under a palette where both colours
        // are the same, this check would fail.
        QVERIFY(name1->palette().color(QPalette::Active, QPalette::Base)
                != name1->palette().color(QPalette::Active, QPalette::Button));
    }

    void okWithoutCustomerKeepsTheDialogOpen()
    {
        TBuchung b;
        AddRes(b, 1, 3);
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        dlg.show();
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnOK"), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("Bitte zuerst einen Master bzw. Kunden wählen."));
        // The table starts empty, so 0 means that the refusal came without any booking being
        // written.
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), 0);
    }

    void aFailedWriteCanBeRepeated()
    {
        TBuchung b;
        AddRes(b, 1, 3);
        AddRes(b, 2, 5);
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        // Stands in for the search dialog: the returned value is the number of the chosen
        // customer, and an invalid QVariant means that none was chosen.
        dlg.KndSuche = [](QWidget *, int, TDDAccess &, bool, TLastSearchInputs *) {
            return QVariant(2);
        };
        dlg.show();
        dlg.KundeSuchen();
        QCOMPARE(Text(&dlg, "lblKndNr"), QStringLiteral("Kd-Nr. 2"));
        // The last statement of the write fails.
        TBuchungSpeicher::BeforeStatement = [](TBuchung &, int step) {
            if (step == 4)
                throw EDatabaseError(QStringLiteral("Platte voll"));
        };
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnOK"), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("Fehler beim Speichern der Buchung: Platte voll"));
        // The hook lets the earlier steps through and throws at step 4, so an empty table shows
        // that what they had written was taken back together with the failed step.
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), 0);
        // With the hook gone the same dialog is asked again. The booking in memory must have come
        // through the failure in a state that can still be saved, without loading or typing
        // anything anew.
        TBuchungSpeicher::BeforeStatement = nullptr;
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnOK"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Exactly one booking and two rooms: the repeated write must not leave doubles of the
        // first try. There is no guest, because with two rooms the customer is not put into either
        // of them.
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), 1);
        QCOMPARE(Count(QStringLiteral("select count(*) from RES")), 2);
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCHGAST")), 0);
        QCOMPARE(dlg.BuchNr, b.Nr);
        // After a successful "OK" the dialog reports the booking's new number and, as its chosen
        // room, the last one.
        QCOMPARE(dlg.SelResNr, b.ReservList.back()->Nr);
    }

    // Another desk changed or deleted the booking after the dialog opened it: "OK" stores
    // nothing and keeps the dialog; the message says which, and its remedy can be followed: a
    // deleted booking is closed without storing, not opened again.
    void aBookingChangedOrDeletedElsewhereIsNotStored_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("said");
        QTest::newRow("changed")
            << "changed"
            << "Die Buchung Nr. %1 wurde inzwischen an einem anderen Arbeitsplatz geändert oder "
               "gelöscht. Ihre Änderungen wurden nicht gespeichert. Bitte laden Sie die Buchung "
               "neu.";
        QTest::newRow("deleted")
            << "deleted"
            << "Die Buchung wurde nicht gespeichert, keine Ihrer Eingaben in diesem Dialog. Die "
               "Buchung Nr. %1 wurde inzwischen gelöscht. Bitte schließen Sie den Dialog mit "
               "\"Abbrechen\" (die Frage nach dem Speichern mit \"Nein\") und legen Sie die "
               "Buchung bei Bedarf neu an.";
    }
    void aBookingChangedOrDeletedElsewhereIsNotStored()
    {
        QFETCH(QString, other);
        QFETCH(QString, said);
        const int nr = StoredBooking();
        TdlgBuchung dlg(nullptr);
        dlg.BuchMode = bmEdit;
        dlg.BuchNr = nr;
        dlg.show();
        // Typed so that the dialog holds a change that would be lost or stored when "OK" is
        // pressed.
        QTest::keyClicks(Child<QLineEdit>(&dlg, "edBText"), QStringLiteral("Anruf"));
        if (other == u"changed") {
            // Raising the version by one is what the dialog has to notice: it then no longer
            // matches the one the booking was opened with.
            SqlRun(m_db->Conn(),
                   QStringLiteral("update BUCH set BUCH_VERSION = BUCH_VERSION "
                                  "+ 1 where BUCH_NR = %1")
                       .arg(nr));
        } else {
            TBuchung elsewhere;
            QVERIFY(elsewhere.LoadBuchung(nr));
            QVERIFY(elsewhere.DeleteBuchung(nr));
        }
        // Counted after the other desk's action: 1 for the changed booking, 0 for the deleted one.
        // "OK" must leave this number alone, so a deleted booking may not come back either.
        const int bookings = Count(QStringLiteral("select count(*) from BUCH"));
        // The recorder is emptied so that the whole list can be compared below, which proves that
        // one message appears and no second one follows it.
        m_db->Env.Msgs().Clear();
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnOK"), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {said.arg(nr)});
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), bookings);
        if (other == u"changed")
            return;
        // "Abbrechen", the question answered with "Nein".
        m_db->Env.Msgs().Clear();
        // The question is put and answered during the click, so the answer has to be waiting
        // before it.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnAbbrechen"), Qt::LeftButton);
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Möchten Sie die Änderungen speichern ?")});
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), 0);
        QCOMPARE(Count(QStringLiteral("select count(*) from RES")), 0);
    }

    void theCustomerFromTheSearch_data()
    {
        QTest::addColumn<int>("rooms");
        QTest::addColumn<bool>("alreadyGuest");
        QTest::addColumn<bool>("blacklisted");
        QTest::addColumn<int>("guests");
        QTest::addColumn<QStringList>("messages");
        // With one room it is clear where the customer sleeps, so he becomes its guest; with two
        // rooms he is put into neither. A customer who is already a guest is reported and not
        // added again, which keeps the count at 1.
        QTest::newRow("one room: first guest") << 1 << false << false << 1 << QStringList();
        QTest::newRow("two rooms: no guest") << 2 << false << false << 0 << QStringList();
        QTest::newRow("already a guest")
            << 1 << true << false << 1
            << QStringList {"\"Gast\" ist auch als Gast eingtragen. Bitte überprüfen."};
        QTest::newRow("black list") << 1 << false << true << 1
                                    << QStringList {"\"Gast\" befindet sich auf der schwarzen "
                                                    "Liste!"};
    }
    void theCustomerFromTheSearch()
    {
        QFETCH(int, rooms);
        QFETCH(bool, alreadyGuest);
        QFETCH(bool, blacklisted);
        QFETCH(int, guests);
        QFETCH(QStringList, messages);
        if (blacklisted)
            m_db->Db->Exec({QStringLiteral("update KND set KND_BLACKLIST = 1 where KND_NR = 2")});
        TBuchung b;
        // Two adults, so that a second guest would fit: when the count stays at 1 for a customer
        // who is already a guest, it is not for lack of room.
        TReserv *r = AddRes(b, 1, 3, 2);
        for (int i = 1; i < rooms; ++i)
            AddRes(b, 1, 3);
        if (alreadyGuest) {
            TKndAccess knd(false);
            QVERIFY(knd.LoadKunde(2));
            GastAufnehmen(b, GastAdresseAus(knd), r, false);
        }
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        QString preset;
        // Gives customer 2 only when the dialog asks for all customer types and allows new ones to
        // be made. A call with other arguments gets nothing, and the check of KndNr below fails.
        dlg.KndSuche = [&](QWidget *, int typ, TDDAccess &, bool adhoc, TLastSearchInputs *lsi) {
            preset = lsi && !lsi->isEmpty() ? lsi->first().Eingabe.toString() : QString();
            return typ == KndTypAlle && adhoc ? QVariant(2) : QVariant();
        };
        dlg.show();
        Child<QLineEdit>(&dlg, "edName1")->setText(QStringLiteral("ga"));
        // The messages are counted first so that mid(before) leaves only those that the search
        // itself caused.
        const int before = m_db->Env.Msgs().Texts().size();
        dlg.KundeSuchen();
        // The typed name is passed to the search in upper case.
        QCOMPARE(preset, QStringLiteral("GA"));
        QCOMPARE(b.KndNr, 2);
        QCOMPARE(int(b.GastList.size()), guests);
        QCOMPARE(m_db->Env.Msgs().Texts().mid(before), messages);
        // The tree shows the booking as it is.
        dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
        QCOMPARE(TreeTexts(dlg.GastBaum()), ModelTexts(::GastBaum(b)));
    }

    void theGuestSearchWarnsOfTheBlackList()
    {
        m_db->Db->Exec({QStringLiteral("update KND set KND_BLACKLIST = 1 where KND_NR = 3")});
        TBuchung b;
        AddRes(b, 1, 3, 2);
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        // The guest search asks with type 0, unlike the customer search, which asks for
        // KndTypAlle; any other type gets no hit here.
        dlg.KndSuche = [](QWidget *, int typ, TDDAccess &, bool, TLastSearchInputs *) {
            return typ == 0 ? QVariant(3) : QVariant();
        };
        dlg.show();
        dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
        // The current node decides where the guest goes: with the room selected, the person found
        // is placed in it.
        dlg.GastBaum()->setCurrentItem(FindNode(dlg.GastBaum(), QStringLiteral("DZ")));
        dlg.GastSuchen(false);
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("\"Zweit\" befindet sich auf der Schwarzen Liste !"));
        // The black list only warns. The guest is taken into the booking all the same.
        QCOMPARE(int(b.GastList.size()), 1);
        QCOMPARE(b.GastList.front()->Res, b.ReservList.front().get());
    }

    void aNameTypedInPlaceSearchesAndRenamesNoGuest()
    {
        TBuchung b;
        TReserv *r = AddRes(b, 1, 3, 2);
        TKndAccess knd(false);
        QVERIFY(knd.LoadKunde(1));
        QVERIFY(GastAufnehmen(b, GastAdresseAus(knd), r, false));
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        QString searched;
        // Finding nobody makes the dialog offer to create the person, which the queued "Nein"
        // below declines.
        dlg.KndSuche = [&](QWidget *, int, TDDAccess &, bool, TLastSearchInputs *lsi) {
            searched = lsi->first().Eingabe.toString();
            return QVariant();
        };
        dlg.show();
        dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
        QTreeWidgetItem *node = FindNode(dlg.GastBaum(), QStringLiteral("Muster"));
        QVERIFY(node);
        m_db->Env.Msgs().QueueAnswer(mrNo); // no new guest
        node->setText(0, QStringLiteral("Zweit")); // as an edit in place ends
        // The search need not have run when setText() returns, so the test waits for it instead of
        // comparing at once.
        QTRY_COMPARE(searched, QStringLiteral("ZWEIT"));
        // What was typed is a search term and not a new name: the guest keeps his own, and the
        // tree goes back to showing it.
        QCOMPARE(b.GastList.front()->Name1, QStringLiteral("Muster"));
        QCOMPARE(int(b.GastList.size()), 1);
        QCOMPARE(TreeTexts(dlg.GastBaum()), ModelTexts(::GastBaum(b)));
    }

    // A name with "ß" or an umlaut, typed in any case, finds the address whose search term the
    // program made from it; none is offered to be made a second time.
    void aTypedNameFindsItsAddress_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("found");
        const QStringList places {"Kunde", "Gast im Baum", "Gast eingetippt"};
        // Three ways to start a search, each with five spellings. The expected number is 20 plus
        // the position in the list of names in the test: "Weiß" is at 0 and gives 20, "Özdemir" at
        // 3 gives 23. "mül" is only the beginning of a name.
        for (const QString &where : places) {
            const QByteArray w = where.toUtf8();
            // newRow() keeps its own copy of the tag, so the temporary byte array may end with the
            // statement.
            QTest::newRow((w + ": Weiß").constData()) << where << QStringLiteral("Weiß") << 20;
            QTest::newRow((w + ": weiß").constData()) << where << QStringLiteral("weiß") << 20;
            QTest::newRow((w + ": Strauß").constData()) << where << QStringLiteral("strauß") << 21;
            QTest::newRow((w + ": mül").constData()) << where << QStringLiteral("mül") << 22;
            QTest::newRow((w + ": ÖZ").constData()) << where << QStringLiteral("ÖZ") << 23;
        }
    }
    void aTypedNameFindsItsAddress()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(int, found);
        const QList<std::pair<QString, QString>> names {{QStringLiteral("Weiß"), QStringLiteral("Anna")},
                                                        {QStringLiteral("Strauß"), QString()},
                                                        {QStringLiteral("Müller"), QStringLiteral("Jörg")},
                                                        {QStringLiteral("Özdemir"), QString()}};
        for (int i = 0; i < names.size(); ++i) {
            auto q = DDBasic->NewCommand(QStringLiteral(
                "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_MATCHCODE) "
                "values (:NR, 0, :N1, :N2, :MC)"));
            q->SetParam(QStringLiteral("NR"), 20 + i);
            q->SetParam(QStringLiteral("N1"), names[i].first);
            q->SetParam(QStringLiteral("N2"), names[i].second);
            // The search term comes from the program's own function and not from a fixed text, so
            // the test checks that storing and searching treat "ß" and umlauts alike.
            q->SetParam(QStringLiteral("MC"), KndMatchcode(names[i].first, names[i].second));
            q->ExecSQL();
        }
        TBuchung b;
        TReserv *r = AddRes(b, 1, 3, 2);
        TKndAccess muster(false);
        QVERIFY(muster.LoadKunde(1));
        QVERIFY(GastAufnehmen(b, GastAdresseAus(muster), r, false));
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        // The search as the user sees it: the presets in its rows, searched at once; the first
        // hit taken over.
        int hits = -1;
        // Runs the real search dialog without a modal loop, handing on the type, the access object
        // and the presets it was given. A hidden grid counts as no hit, and then an invalid value
        // is returned, as after a cancelled search.
        dlg.KndSuche = [&](QWidget *, int typ, TDDAccess &da, bool adhoc,
                           TLastSearchInputs *lsi) {
            TDlgKndSuche search(nullptr, typ, QStringLiteral("Kunden"), da, adhoc, lsi,
                                QStringLiteral("Knd_Nr"));
            search.show();
            hits = search.Grid()->isVisible() ? search.Grid()->model()->rowCount() : 0;
            if (hits == 0)
                return QVariant();
            search.Grid()->setCurrentIndex(search.Grid()->model()->index(0, 0));
            search.TakeOver();
            return search.KeyValue;
        };
        dlg.show();
        const int before = m_db->Env.Msgs().Texts().size();
        if (where == QLatin1String("Kunde")) {
            Child<QLineEdit>(&dlg, "edName1")->setText(typed);
            dlg.KundeSuchen();
            QCOMPARE(b.KndNr, found);
        } else {
            dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
            QTreeWidgetItem *node = FindNode(dlg.GastBaum(), QStringLiteral("Muster"));
            QVERIFY(node);
            if (where == QLatin1String("Gast im Baum")) {
                {
                    // The node's text is what the search starts from; no edit in place ends.
                    const QSignalBlocker quiet(dlg.GastBaum());
                    node->setText(0, typed);
                }
                dlg.GastBaum()->setCurrentItem(node);
                dlg.GastSuchen(false);
            } else {
                node->setText(0, typed); // as an edit in place ends
                // As long as hits is -1 the search set off by the edit is still to come.
                QTRY_VERIFY(hits >= 0);
            }
            // The guest is looked up by customer number in the whole list, since "Muster" may
            // still be in it beside the new one.
            QTRY_VERIFY(std::any_of(b.GastList.begin(), b.GastList.end(),
                                    [&](const auto &g) { return g->KndNr == found; }));
        }
        // Exactly one hit, so that taking the first row cannot hide a search that found too much.
        QCOMPARE(hits, 1);
        QCOMPARE(m_db->Env.Msgs().Texts().mid(before).filter(QStringLiteral("anlegen")),
                 QStringList());
    }

    // Closing with a change asks; "Nein" drops it, "Abbrechen" keeps the dialog open and "Ja"
    // writes as "OK" does. Without a change nothing is asked.
    void closingWithAChangeAsks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("answer"); // 0: no question expected
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing changed") << QString() << 0 << false << false;
        QTest::newRow("text, no") << QStringLiteral("Text") << int(mrNo) << false << false;
        QTest::newRow("text, cancel") << QStringLiteral("Text") << int(mrCancel) << true << false;
        QTest::newRow("text, yes") << QStringLiteral("Text") << int(mrYes) << false << true;
        QTest::newRow("new booking, no") << QStringLiteral("Neu") << int(mrNo) << false << false;
        QTest::newRow("new booking, yes") << QStringLiteral("Neu") << int(mrYes) << false << true;
        QTest::newRow("guest removed, no") << QStringLiteral("Gast") << int(mrNo) << false << false;
        QTest::newRow("reservation note, yes")
            << QStringLiteral("Notiz") << int(mrYes) << false << true;
    }
    void closingWithAChangeAsks()
    {
        QFETCH(QString, change);
        QFETCH(int, answer);
        QFETCH(bool, open);
        QFETCH(bool, written);
        const bool neu = change == QLatin1String("Neu");
        const int nr = neu ? 0 : StoredBooking();
        // The guest has to be in the database before the dialog opens, so that removing him is a
        // change to stored data.
        if (change == QLatin1String("Gast")) {
            TBuchung b;
            QVERIFY(b.LoadBuchung(nr));
            TKndAccess knd(false);
            QVERIFY(knd.LoadKunde(2));
            QVERIFY(GastAufnehmen(b, GastAdresseAus(knd), b.ReservList.front().get(), false));
            QVERIFY(b.SaveBuchung());
        }
        const int bookings = Count(QStringLiteral("select count(*) from BUCH"));
        TdlgBuchung dlg(nullptr);
        dlg.BuchMode = neu ? bmNew : bmEdit;
        dlg.BuchNr = nr;
        dlg.KndSuche = [](QWidget *, int, TDDAccess &, bool, TLastSearchInputs *) {
            return QVariant(2);
        };
        dlg.show();
        // Filling the fields on opening must not count as a change; otherwise an untouched dialog
        // would ask on closing.
        QVERIFY(!dlg.Geaendert());
        if (change == QLatin1String("Text")) {
            QTest::keyClicks(Child<QLineEdit>(&dlg, "edBText"), QStringLiteral("Anruf"));
        } else if (neu) {
            // A new booking needs a customer, or "Ja" would be refused and the dialog stay open.
            // The room is added directly to the booking the dialog holds, without any action in a
            // widget, and still has to be noticed as a change.
            dlg.KundeSuchen();
            QVERIFY(AddRes(*dlg.Buch, 1, 3));
        } else if (change == QLatin1String("Gast")) {
            QCOMPARE(int(dlg.Buch->GastList.size()), 1);
            dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
            dlg.GastBaum()->setCurrentItem(FindNode(dlg.GastBaum(), QStringLiteral("Gast")));
            dlg.GastLoeschen();
            QCOMPARE(int(dlg.Buch->GastList.size()), 0);
        } else if (change == QLatin1String("Notiz")) {
            dlg.findChild<QTabWidget *>()->setCurrentIndex(3);
            auto *memo = Child<QPlainTextEdit>(&dlg, "meResHinweis");
            // The memo still has the focus when Escape is pressed, so the note must be taken over
            // on closing and not only when the field is left.
            memo->setFocus();
            QTest::keyClicks(memo, QStringLiteral("Allergie"));
        }
        const int before = m_db->Env.Msgs().Texts().size();
        if (answer)
            m_db->Env.Msgs().QueueAnswer(answer);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        const QStringList asked = m_db->Env.Msgs().Texts().mid(before);
        QCOMPARE(asked, answer ? QStringList {QStringLiteral("Möchten Sie die Änderungen speichern ?")}
                               : QStringList());
        QCOMPARE(dlg.isVisible(), open);
        if (!open)
            QCOMPARE(dlg.result(), written ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The bool adds 1 only where a new booking was written; in all other rows the number of
        // bookings stays as it was.
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), bookings + (neu && written));
        if (change == QLatin1String("Text"))
            QCOMPARE(Count(QStringLiteral("select count(*) from BUCH where BUCH_TEXT = 'Anruf'")),
                     int(written));
        // The removal was answered with "Nein", so the guest still stands in the table although he
        // was gone from the dialog's booking.
        if (change == QLatin1String("Gast"))
            QCOMPARE(Count(QStringLiteral("select count(*) from BUCHGAST")), 1);
        if (change == QLatin1String("Notiz"))
            QCOMPARE(Count(QStringLiteral("select count(*) from RES where RES_HINWEIS = 'Allergie'")),
                     1);
    }

    // "Ja" with a booking that cannot be written keeps the dialog and what was typed.
    void yesWithoutCustomerKeepsTheDialog()
    {
        TdlgBuchung dlg(nullptr);
        dlg.show();
        QTest::keyClicks(Child<QLineEdit>(&dlg, "edBText"), QStringLiteral("Anruf"));
        m_db->Env.Msgs().QueueAnswer(mrYes);
        // Called directly; it takes the same way as Escape. The "Ja" leads to the check for a
        // customer, and its refusal has to stop the closing.
        dlg.reject();
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("Bitte zuerst einen Master bzw. Kunden wählen."));
        QCOMPARE(Child<QLineEdit>(&dlg, "edBText")->text(), QStringLiteral("Anruf"));
    }

    // Escape on an open list closes the list, not the dialog.
    void escapeClosesAnOpenListOnly()
    {
        TdlgBuchung dlg(nullptr);
        dlg.show();
        // The list can only open over a window that is really on the screen, hence the wait; the
        // page with the box has to be the current one for the same reason.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *combo = dlg.findChild<TDDLookupComboBox *>(QStringLiteral("cbHerkunft"));
        QVERIFY(combo);
        dlg.findChild<QTabWidget *>()->setCurrentIndex(2);
        combo->setFocus();
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        const int before = m_db->Env.Msgs().Texts().size();
        // An open list receives the keys itself, so Escape goes to its view and not to the dialog.
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        QTRY_VERIFY(!combo->view()->isVisible());
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts().size(), before);
    }

    // "Neu" hands the address form the name, first name, postcode and town typed; a chosen
    // customer's own data is not handed on.
    void aNewCustomerTakesWhatWasTyped()
    {
        TBuchung b;
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        QVariantMap handed;
        // Records the values handed to the address form and returns false, as when the form is
        // cancelled, so the booking still has no customer afterwards.
        dlg.KundeDlg = [&](QWidget *, TKndDlgMode, int, TDDAccess *, const QVariantMap &werte) {
            handed = werte;
            return false;
        };
        dlg.show();
        Child<QLineEdit>(&dlg, "edName1")->setText(QStringLiteral("Weiß, Anna"));
        Child<QLineEdit>(&dlg, "edPlz")->setText(QStringLiteral("80331"));
        Child<QLineEdit>(&dlg, "edOrt")->setText(QStringLiteral("München"));
        dlg.KundeNeu();
        // The name is split at the comma: "Weiß, Anna" gives "Weiß" as name and "Anna", without
        // the blank, as first name.
        QCOMPARE(handed.value(QStringLiteral("KND_NAME1")).toString(), QStringLiteral("Weiß"));
        QCOMPARE(handed.value(QStringLiteral("KND_NAME2")).toString(), QStringLiteral("Anna"));
        QCOMPARE(handed.value(QStringLiteral("KND_PLZ")).toString(), QStringLiteral("80331"));
        QCOMPARE(handed.value(QStringLiteral("KND_ORT")).toString(), QStringLiteral("München"));

        // Set on the booking directly, while the postcode and town typed above are still in their
        // fields. They now count as the customer's own data and are held back; only the name goes
        // to the form.
        b.KndNr = 1;
        Child<QLineEdit>(&dlg, "edName1")->setText(QStringLiteral("Gast"));
        dlg.KundeNeu();
        QCOMPARE(handed.value(QStringLiteral("KND_NAME1")).toString(), QStringLiteral("Gast"));
        QVERIFY(handed.value(QStringLiteral("KND_PLZ")).toString().isEmpty());
        QVERIFY(handed.value(QStringLiteral("KND_ORT")).toString().isEmpty());
    }

    void aRefusedDropLeavesTreeAndBookingEqual()
    {
        TBuchung b;
        TReserv *r = AddRes(b, 1, 3, 1);
        TKndAccess knd(false);
        QVERIFY(knd.LoadKunde(1));
        QVERIFY(GastAufnehmen(b, GastAdresseAus(knd), r, false));
        QVERIFY(knd.LoadKunde(2));
        // Without a room the guest belongs to the booking only and waits: his Res stays null until
        // a drop gives him one.
        TGast *waiting = GastAufnehmen(b, GastAdresseAus(knd), nullptr, true);
        QVERIFY(waiting);
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        dlg.show();
        dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
        QTreeWidget *tree = dlg.GastBaum();
        // The room holds one guest: the booking refuses the second.
        QVERIFY(!dlg.GastDrop(FindNode(tree, QStringLiteral("Gast")),
                              FindNode(tree, QStringLiteral("DZ"))));
        QVERIFY(!waiting->Res);
        QCOMPARE(TreeTexts(tree), ModelTexts(::GastBaum(b)));
        // Onto another guest is no drop at all.
        QVERIFY(!dlg.GastDrop(FindNode(tree, QStringLiteral("Gast")),
                              FindNode(tree, QStringLiteral("Muster"))));
        // The first guest leaves the room, the second takes its place.
        QVERIFY(dlg.GastDrop(FindNode(tree, QStringLiteral("Muster")),
                             tree->topLevelItem(0)));
        // The place that became free is shown as "Unbekannter Gast"; a drop on it puts the waiting
        // guest into that room.
        QVERIFY(dlg.GastDrop(FindNode(tree, QStringLiteral("Gast")),
                             FindNode(tree, QStringLiteral("Unbekannter Gast"))));
        QCOMPARE(waiting->Res, r);
        QCOMPARE(TreeTexts(tree), ModelTexts(::GastBaum(b)));
    }

    void theDepositIsChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("dueProposed");
        // Input is read in the German way, the point grouping thousands and the comma starting the
        // decimals: "1.250,5" becomes "1.250,50". A refused input is replaced by "0,00" with a
        // message and proposes no due date, and a typed 0 does the same without a message.
        // 16777215 is the largest amount accepted.
        QTest::newRow("an amount") << "250" << "250,00" << false << true;
        QTest::newRow("German decimals") << "1.250,5" << "1.250,50" << false << true;
        QTest::newRow("nothing") << "0" << "0,00" << false << false;
        QTest::newRow("below 0") << "-5" << "0,00" << true << false;
        QTest::newRow("above the limit") << "16777216" << "0,00" << true << false;
        QTest::newRow("the limit") << "16777215" << "16.777.215,00" << false << true;
        QTest::newRow("text") << "abc" << "0,00" << true << false;
    }
    void theDepositIsChecked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        QFETCH(bool, dueProposed);
        TBuchung b;
        b.ReservList.push_back(std::make_unique<TReserv>());
        // Only the arrival matters here, so the reservation is made by hand and dated from today
        // instead of with the fixed days of Day().
        b.ReservList.back()->von = TDateTime::Today().addDays(10);
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        dlg.show();
        Child<QLineEdit>(&dlg, "edAnzahlung")->setText(typed);
        const int before = m_db->Env.Msgs().Texts().size();
        // Setting the text does not leave the field, so the check that belongs to leaving it is
        // called directly.
        dlg.AnzahlungVerlassen();
        QCOMPARE(Child<QLineEdit>(&dlg, "edAnzahlung")->text(), shown);
        QCOMPARE(m_db->Env.Msgs().Texts().size() > before, refused);
        const auto *due = Child<QLineEdit>(&dlg, "deAnzFaellig");
        QCOMPARE(due->text(),
                 dueProposed ? TDateTime::Today().addDays(3).date().toString(
                                   QStringLiteral("dd.MM.yyyy"))
                             : QString());
    }

    void threeRoomsByCount()
    {
        TBuchung b;
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        dlg.show();
        TModalDriver driver;
        // Registered under the editor's object name before ResNeu() is called, because that call
        // waits until the editor is closed.
        driver.On(QStringLiteral("dlgResEdit"), [](QWidget *w) {
            Child<QSpinBox>(w, "seAnzahl")->setValue(3);
            auto *cat = Child<QComboBox>(w, "cbKategorie");
            // The category is chosen before the adults are set: choosing one can change the number
            // of adults, as theAdultsFollowTheBeds() shows, and would then overwrite the 2.
            cat->setCurrentIndex(cat->findText(QStringLiteral("DZ")));
            Child<QSpinBox>(w, "seErw")->setValue(2);
            QTest::mouseClick(Child<QPushButton>(w, "btnOK"), Qt::LeftButton);
        });
        dlg.ResNeu();
        // Proves that the editor really appeared and was handled.
        QVERIFY(driver.Done());
        QCOMPARE(int(b.ReservList.size()), 3);
        QCOMPARE(dlg.ResListe()->topLevelItemCount(), 3);
        // Of the rooms just added, the last becomes the current one.
        QCOMPARE(dlg.ResListe()->currentItem(), dlg.ResListe()->topLevelItem(2));
        for (const auto &r : b.ReservList)
            QCOMPARE(r->Details.First()->AnzErw, 2);
    }

    void theEditorRefusesBadInput_data()
    {
        QTest::addColumn<QString>("kategorie");
        QTest::addColumn<QString>("zimmer");
        QTest::addColumn<QString>("preis");
        QTest::addColumn<QString>("message");
        QTest::newRow("no category, no room")
            << "Alle" << "" << "" << "Bitte zuerst eine Zimmerkategorie oder ein Zimmer wählen.";
        QTest::newRow("no room") << "Alle" << "999" << ""
                                 << "Bitte eine gültige Zimmernummer eingeben.";
        QTest::newRow("abc as price") << "DZ" << "" << "abc" << "Bitte einen gültigen Preis eingeben.";
    }
    void theEditorRefusesBadInput()
    {
        QFETCH(QString, kategorie);
        QFETCH(QString, zimmer);
        QFETCH(QString, preis);
        QFETCH(QString, message);
        TBuchung b;
        TReserv *res = nullptr;
        TdlgResEdit dlg(nullptr, &b, res, rmNew, 0, nullptr);
        auto *cat = Child<QComboBox>(&dlg, "cbKategorie");
        cat->setCurrentIndex(cat->findText(kategorie));
        Child<QComboBox>(&dlg, "cbZiWunsch")->setEditText(zimmer);
        // The price counts only when it is set to manual, so the box is ticked just for the row
        // that tests it.
        if (!preis.isEmpty()) {
            Child<QCheckBox>(&dlg, "cbManuell")->setChecked(true);
            Child<QLineEdit>(&dlg, "edPreis")->setText(preis);
        }
        QVERIFY(!dlg.Uebernehmen());
        QCOMPARE(m_db->Env.Msgs().Texts().last(), message);
        // Refused input must not leave a half-made reservation in the booking.
        QVERIFY(b.ReservList.empty());
    }

    void theRoomAssignmentGivesAndTakesRooms()
    {
        TBuchung b;
        TReserv *first = AddRes(b, 1, 3);
        TReserv *second = AddRes(b, 2, 4);
        // Posting the lodging handed out rooms: both wait for one.
        for (TReserv *r : {first, second})
            ZimmerZuordnen(*r, 0);
        TdlgObjZuord dlg(nullptr, &b);
        QTableWidget *free = dlg.FreieZimmerGrid();
        // Two rooms are free for the first reservation. Nothing has been selected yet, so
        // Zuordnen() works on the first reservation and the first free room, which gives it 101.
        QCOMPARE(free->rowCount(), 2);
        dlg.Zuordnen();
        QCOMPARE(first->ObjNr, 101);
        QCOMPARE(dlg.Reservierungen()->item(0, 6)->text(), QStringLiteral("101"));
        dlg.SelectRes(1);
        // The stays, days 1 to 3 and 2 to 4, overlap, so room 101 is no longer offered to the
        // second reservation and only 102 is left.
        QCOMPARE(free->rowCount(), 1);
        QCOMPARE(free->item(0, 0)->text(), QStringLiteral("102"));
        // A checked-in room stays as it is.
        second->ObjNr = 102;
        second->Status = resCheckedIn;
        // Row 1 was already the current one when its reservation was changed directly. Going to
        // another row and back makes the dialog look at it again.
        dlg.SelectRes(0);
        dlg.SelectRes(1);
        QVERIFY(!Child<QPushButton>(&dlg, "btnEntfernen")->isEnabled());
        // Called in spite of the disabled button: the method itself has to leave a checked-in room
        // alone.
        dlg.Entfernen();
        QCOMPARE(second->ObjNr, 102);
        dlg.SelectRes(0);
        dlg.Entfernen();
        QCOMPARE(first->ObjNr, 0);
        // A reservation that loses its room goes back to the waiting list.
        QVERIFY(first->WarteListe);
    }

    void theDetailsGridChangesOneDay()
    {
        TBuchung b;
        TReserv r;
        r.ObjTyp = QStringLiteral("DZ");
        r.von = Day(1);
        r.bis = Day(13);
        // The reservation does not come from AddRes(), so its first detail gets its start by hand.
        // This one detail then covers the whole stay.
        r.Details.First()->von = r.von;
        TdlgEditResDet dlg(nullptr, &r);
        QCOMPARE(dlg.Grid()->columnCount(), 7);
        QVERIFY(Child<QPushButton>(&dlg, "btnVor")->isEnabled());
        QVERIFY(!Child<QPushButton>(&dlg, "btnZurueck")->isEnabled());
        // Five steps take the first day shown from 1 to 6. The seven columns then hold days 6 to
        // 12, the last night before departure on the 13th, so there is nothing further to show.
        for (int i = 0; i < 5; ++i)
            dlg.Vor();
        QVERIFY(!Child<QPushButton>(&dlg, "btnVor")->isEnabled());
        QCOMPARE(dlg.AktVon(), Day(6));
        QVERIFY(!dlg.CellEdited(1, 1, QStringLiteral("abc")));
        // A refused price must not split the stay.
        QCOMPARE(r.Details.Count(), 1);
        QVERIFY(dlg.CellEdited(1, 6, QStringLiteral("95,5")));
        // A price for day 6 alone splits the single detail into three: the days before it, the day
        // itself and the days after it. The middle one is Items(1).
        QCOMPARE(r.Details.Count(), 3);
        QCOMPARE(r.Details.Items(1)->Preis, 95.5);
        QCOMPARE(r.Details.Items(1)->von, Day(6));
    }

    // Where new reservations take the beds: a category gives its fewest, a wished room its
    // own and its category; only a new reservation changes its adults.
    void theAdultsFollowTheBeds_data()
    {
        QTest::addColumn<bool>("schalter");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("kategorie");
        QTest::addColumn<QString>("zimmer"); // typed, then left
        QTest::addColumn<QString>("kategorieDanach");
        QTest::addColumn<int>("erwachsene");
        // Without the switch the adults stay at 1. With it "DZ" gives 2, the fewest beds of rooms
        // 101 and 102, and wishing for room 102 gives its own 3. An unknown room changes nothing,
        // and 0 beds leave the 1 in place. The category follows the wished room whether the switch
        // is on or off.
        QTest::newRow("switch off") << false << int(rmNew) << "DZ" << "" << "DZ" << 1;
        QTest::newRow("category") << true << int(rmNew) << "DZ" << "" << "DZ" << 2;
        QTest::newRow("category without beds") << true << int(rmNew) << "EZ" << "" << "EZ" << 1;
        QTest::newRow("wished room") << true << int(rmNew) << "Alle" << "102" << "DZ" << 3;
        QTest::newRow("wished room, switch off")
            << false << int(rmNew) << "Alle" << "102" << "DZ" << 1;
        QTest::newRow("no room") << true << int(rmNew) << "DZ" << "999" << "DZ" << 2;
        QTest::newRow("changing a reservation") << true << int(rmEdit) << "DZ" << "102" << "DZ"
                                                << 1;
    }
    void theAdultsFollowTheBeds()
    {
        QFETCH(bool, schalter);
        QFETCH(int, mode);
        QFETCH(QString, kategorie);
        QFETCH(QString, zimmer);
        QFETCH(QString, kategorieDanach);
        QFETCH(int, erwachsene);
        PlanSwitches.ResSetMaxPersAnzahl = schalter;
        for (const char *sql : {"update OBJEKT set OBJ_BETTEN = 2 where OBJ_NR = 101",
                                "update OBJEKT set OBJ_BETTEN = 3 where OBJ_NR = 102",
                                "update OBJEKT set OBJ_BETTEN = 0 where OBJ_NR = 201"})
            DDBasic->NewQuery(QLatin1String(sql))->ExecSQL();
        TBuchung b;
        TReserv *res = mode == rmEdit ? AddRes(b, 1, 3) : nullptr;
        TdlgResEdit dlg(nullptr, &b, res, TResMode(mode), 0, nullptr);
        dlg.show();
        // The wished room takes effect when its field loses the focus, and focus changes arrive
        // only in an active window. Without this wait the rows with a room would test nothing.
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto *cat = Child<QComboBox>(&dlg, "cbKategorie");
        cat->setCurrentIndex(cat->findText(kategorie));
        if (!zimmer.isEmpty()) {
            auto *room = Child<QComboBox>(&dlg, "cbZiWunsch");
            room->setFocus();
            room->setEditText(zimmer);
            // Moving the focus on is what ends the input in the room field.
            Child<QSpinBox>(&dlg, "seDauer")->setFocus();
        }
        QCOMPARE(cat->currentText(), kategorieDanach);
        QCOMPARE(Child<QSpinBox>(&dlg, "seErw")->value(), erwachsene);
        QCOMPARE(Child<QSpinBox>(&dlg, "seTaxErw")->value(), erwachsene);
        // The typed room has to survive the change of category that it sets off.
        if (zimmer == QStringLiteral("102"))
            QCOMPARE(Child<QComboBox>(&dlg, "cbZiWunsch")->currentText(), zimmer);
    }

    // The group fields are small: resting on one shows its whole text in lines, for ten
    // seconds.
    void theGroupFieldsHintTheirWholeText()
    {
        // Set before the dialog is built, which shows the group fields only with this variant.
        FrontdeskVarianten.BuchungIndividual = true;
        TBuchung b;
        b.Individual[2] = QStringLiteral("Montag Stadtführung mit Besuch des Museums, Dienstag "
                                         "Schifffahrt auf dem See, Mittwoch frei");
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        dlg.show();
        // The widgets are numbered from 1 and the texts from 0, so Individual[2] belongs to
        // meIndividual3.
        auto *field = Child<QPlainTextEdit>(&dlg, "meIndividual3");
        // isHidden() and not isVisible(): the field lies on a page that is not the current one and
        // so is not visible even when it is in use.
        QVERIFY(!field->isHidden());
        QCOMPARE(field->toolTipDuration(), 10000);
        const QString hint = field->toolTip();
        QVERIFY(hint.contains(QStringLiteral("Montag Stadtführung mit Besuch des Museums, Dienstag")));
        QVERIFY(hint.contains(QStringLiteral("Schifffahrt auf dem See, Mittwoch frei")));
        // A line break stands between these two words, so they must not appear joined by a blank.
        QVERIFY(!hint.contains(QStringLiteral("Dienstag Schifffahrt")));
        // A text that looks like markup stays text.
        field->setPlainText(QStringLiteral("<b>VIP</b> & Partner"));
        // Qt shows a tooltip as rich text when it looks like markup, so the special characters
        // have to be escaped to appear as typed.
        QVERIFY(field->toolTip().contains(QStringLiteral("&lt;b&gt;VIP&lt;/b&gt; &amp; Partner")));
        field->clear();
        QCOMPARE(field->toolTip(), QString());
    }

    // Growing the window: the two memos share the extra height in halves, the group fields in
    // sixths beside them, and memos and fields halve the extra width.
    void theTextsPageGrowsByItsRule_data()
    {
        QTest::addColumn<bool>("felder");
        QTest::newRow("with the group fields") << true;
        QTest::newRow("without") << false;
    }
    void theTextsPageGrowsByItsRule()
    {
        QFETCH(bool, felder);
        FrontdeskVarianten.BuchungIndividual = felder;
        TBuchung b;
        TdlgBuchung dlg(nullptr);
        dlg.Buch = &b;
        dlg.show();
        // The page must be the current one, or its layout would not follow the window.
        Child<QTabWidget>(&dlg, "pcBuchung")->setCurrentIndex(2);
        // Starts from the smallest window, and the pending events are processed so that the layout
        // is settled before it is measured.
        dlg.resize(dlg.minimumSize());
        QApplication::processEvents();
        QWidget *page = Child<QWidget>(&dlg, "tsBuchungsinfo");
        QList<QWidget *> memos = {Child<QWidget>(&dlg, "meHinweis"),
                                  Child<QWidget>(&dlg, "meBemerkung")};
        QList<QWidget *> fields;
        for (int i = 1; i <= 6; ++i)
            fields << Child<QWidget>(&dlg, QStringLiteral("meIndividual%1").arg(i));
        auto geometries = [](const QList<QWidget *> &ws) {
            QList<QRect> g;
            for (QWidget *w : ws)
                g << w->geometry();
            return g;
        };
        // What the page has beyond its smallest size, shared by the rule.
        auto teilung = [&] {
            // The expected shares come from the function that holds the rule; the test checks that
            // the widgets on the page follow it.
            const QSize extra = page->size() - page->minimumSizeHint();
            return InfoSeiteTeilung(extra.width(), extra.height(), felder);
        };
        QVERIFY(page->width() >= page->minimumSizeHint().width());
        QVERIFY(page->height() >= page->minimumSizeHint().height());
        // Even the smallest window may leave the page more than its smallest size, so the shares
        // at the start are kept and later subtracted: only the growth between the two sizes is
        // compared.
        const QList<QRect> memos0 = geometries(memos), fields0 = geometries(fields);
        const TInfoSeiteTeilung t0 = teilung();
        const int height0 = page->height();
        // 101 is odd and 125 divides by neither 2 nor 6, as 125 = 6 * 20 + 5. The left-over pixels
        // thus have to go where the rule puts them.
        dlg.resize(dlg.size() + QSize(101, 125));
        QApplication::processEvents();
        QVERIFY(page->height() > height0);
        const TInfoSeiteTeilung t = teilung();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(memos[i]->height(), memos0[i].height() + t.Memo[i] - t0.Memo[i]);
            QCOMPARE(memos[i]->width(), memos0[i].width() + t.MemoBreite - t0.MemoBreite);
        }
        // The lower memo's bottom edge moves by the full growth of the page, so no gap opens below
        // it.
        QCOMPARE(memos[1]->geometry().bottom(), memos0[1].bottom() + page->height() - height0);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(!fields[i]->isHidden(), felder);
            // Hidden fields take no part in the layout, so their geometry says nothing.
            if (!felder)
                continue;
            QCOMPARE(fields[i]->height(), fields0[i].height() + t.Feld[i] - t0.Feld[i]);
            QCOMPARE(fields[i]->width(), fields0[i].width() + t.FeldBreite - t0.FeldBreite);
            QVERIFY(fields[i]->x() > memos[0]->geometry().right());
        }
        if (felder) {
            QCOMPARE(fields[5]->geometry().bottom(), memos[1]->geometry().bottom());
            // QRect::right() is x + width - 1, so this demands the same margin on the right as the
            // memos have on the left.
            QCOMPARE(fields[5]->geometry().right(), page->width() - 1 - (memos[0]->x()));
        } else {
            // Without the group fields the memos reach across the whole page up to that same
            // margin.
            QCOMPARE(memos[0]->geometry().right(), page->width() - 1 - memos[0]->x());
        }
    }

private:
    // Made in init() and released in cleanup(), so stored rows, recorded messages and queued
    // answers do not pass from one test to the next.
    std::unique_ptr<TTestDataModule> m_db;
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestDlgBuchung)
#include "tst_dlgbuchung.moc"
