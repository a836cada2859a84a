/*
 * Drives the room plan window with synthetic mouse events and named actions against a test
 * database, then checks what was stored, selected, said to the user and kept for undo. Each test
 * starts from one freshly stored booking, and the dialogs the plan would open are replaced by
 * lambdas that act as the user. A second connection plays another workstation and changes the same
 * rows at a chosen moment. Questions are answered from a queue that must be filled before the step
 * that asks. Plan changes are handled through the event loop, so events are processed before the
 * plan read anew is examined.
 */
#include "billing/ui/billingentries.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/leistungheute.h"
#include "common/testdb.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/globalrefresh.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "roomplan/bpconf.h"
#include "roomplan/plangeometry.h"
#include "roomplan/ui/frmzimmerplan.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>

GASTRION_DB_TEST

namespace {

// A stored booking of customer 1 in room 101 from today + 2 to today + 5.
int StoreBooking()
{
    // The reservation is handed over with std::move, so r must not be touched after the push. Its
    // first detail exists from construction and has to be dated and priced here, starting on the
    // arrival day.
    TBuchung b;
    b.KndNr = 1;
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = QStringLiteral("DZ");
    r->ObjNr = 101;
    r->von = TDateTime::Today().addDays(2);
    r->bis = TDateTime::Today().addDays(5);
    r->Details.First()->von = r->von;
    r->Details.First()->Preis = 80;
    b.ReservList.push_back(std::move(r));
    // The number is read only after the save has succeeded. 0 reports a failed save, which init
    // turns into a failed test.
    return b.SaveBuchung() ? b.Nr : 0;
}

// Reads the departure from the database through a new TBuchung, so a change that only reached the
// plan's bars does not count. If the booking cannot be loaded, the result is a default TDateTime,
// which matches no expected day.
TDateTime StoredBis(int buchNr)
{
    TBuchung b;
    return b.LoadBuchung(buchNr) ? b.ReservList.front()->bis : TDateTime();
}

// Follows Qt's convention: button is the one whose state changed, buttons are those held after the
// event. A release therefore passes Qt::NoButton as buttons, and a move passes Qt::NoButton as
// button. Positions are relative to w.
void Mouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent delivers at once, so when this returns the handler is through, with every dialog
    // or question it opened. An answer to such a question must be queued before the call.
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

// The painted rectangle of the reservation's bar.
QRect BarRect(TfrmZimmerplan &plan, int resNr)
{
    plan.grab(); // paints, so that every bar knows its rectangle
    // A reservation without a bar gives an empty rectangle. Callers check isEmpty before aiming
    // the mouse, as a click at a null position would test something else.
    const TZeitItem *bar = plan.BPD()->BarOfRes(resNr);
    return bar ? QRect(bar->R.Left, bar->R.Top, bar->R.Width(), bar->R.Height()) : QRect();
}

// Gives 0 if the booking cannot be loaded. The tests need this number because the plan finds and
// selects bars by reservation, while m_nr names the booking.
int FirstResNr(int buchNr)
{
    TBuchung b;
    return b.LoadBuchung(buchNr) ? b.ReservList.front()->Nr : 0;
}

// The booking's account positions, one "number text quantity amount invoice cancelled" each,
// in order of number; the other desk's telephone posting (number 9000) left out.
QStringList KontoZeilen(const QSqlDatabase &db, int buchNr)
{
    // The fixed order lets two readings be compared as whole lists. The posting 9000 is left out
    // so that these rows stay equal whether or not the other desk has posted; TelefonPosten checks
    // that posting by itself.
    QSqlQuery q = SqlRun(db,
                         QStringLiteral("select LK_POS, LK_TEXT, LK_MENGE, LK_SUMME, "
                                        "LK_ABGERECHNET, LK_ABGERECHNETAUF, LK_STORNIERT "
                                        "from LEISTKONTO where LK_BUCHNR = %1 and LK_POS <> "
                                        "9000 order by LK_POS")
                             .arg(buchNr));
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        // The bound is the number of selected columns; a column added to the select has to be
        // added here too.
        for (int i = 0; i < 7; ++i)
            cols << q.value(i).toString();
        rows << cols.join(u' ');
    }
    return rows;
}

// "room arrival-departure" of each live reservation, in order of number.
QString Aufenthalte(int buchNr)
{
    // For a stay in room 101 from 3 to 6 May 2030 the text is "101 2030-05-03-2030-05-06", further
    // stays following after commas. Callers that want only the room of the first stay take the
    // part before the first blank.
    TBuchung b;
    if (!b.LoadBuchung(buchNr))
        return QStringLiteral("gone");
    QStringList parts;
    for (const auto &r : b.ReservList)
        if (!r->DataStorno)
            parts << QStringLiteral("%1 %2-%3")
                         .arg(r->ObjNr)
                         .arg(r->von.date().toString(Qt::ISODate),
                              r->bis.date().toString(Qt::ISODate));
    return parts.join(u',');
}

// Counts the posting only while its text, amount and open state are as AndererPlatz stored them,
// so one that was altered or invoiced counts as lost. -1 means the query gave no row and equals no
// expected count.
int TelefonPosten(const QSqlDatabase &db, int buchNr)
{
    QSqlQuery q = SqlRun(db,
                         QStringLiteral("select count(*) from LEISTKONTO where LK_BUCHNR = %1 "
                                        "and LK_POS = 9000 and LK_TEXT = 'Telefon' and "
                                        "LK_SUMME = 25 and LK_ABGERECHNET = 0")
                             .arg(buchNr));
    return q.next() ? q.value(0).toInt() : -1;
}

// Another workstation, on a connection of its own: "invoice" marks every position of the
// booking invoiced on invoice 7, "post" posts "Telefon" 25,00.
void AndererPlatz(const QSqlDatabase &other, const QString &what, int buchNr)
{
    // The update covers whatever positions exist at that moment. Run before a window's save it
    // marks only the earlier positions; run afterwards it marks those the window added as well.
    // Any text other than "invoice" posts the telephone call.
    if (what == u"invoice")
        SqlRun(other,
               QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                              "LK_ABGERECHNETAUF = 7 where LK_BUCHNR = %1")
                   .arg(buchNr));
    else
        SqlRun(other,
               QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                              "LK_TEXT, LK_SUMME, LK_MENGE) values (9000, %1, -1, "
                              "'Telefon', 25, 1)")
                   .arg(buchNr));
}

} // namespace

// Qt Test runs init and cleanup around every data row, not just every function, so each row has
// its own database module and booking, and deletions or invoices in one row do not reach the next.
class TestZimmerplanEdit : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDataModule> m_db;
    // The global DMCommon points here from init to cleanup, so the object has to live as long as
    // the test class.
    TDMCommon m_common;
    // Number of the booking that init stored.
    int m_nr = 0;

private slots:
    // Qt Test leaves out the whole class when initTestCase skips, so no test runs without a
    // database.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        // The database module comes first because StoreBooking saves into it. BPConf is a global,
        // so it is put back to its defaults for every row.
        m_db = std::make_unique<TTestDataModule>(QString(), kBookingSetup);
        BPConf = DefaultBPConf();
        DMCommon = &m_common;
        m_nr = StoreBooking();
        // A failure in init keeps Qt Test from running the test function, so the tests may rely on
        // m_nr naming a stored booking.
        QVERIFY(m_nr > 0);
    }
    void cleanup()
    {
        // The lambda left here refers to local variables of a test that has already returned.
        // cleanup also runs after a failed check, so the entry is cleared even when the test ended
        // early.
        FrontdeskEntry::ExecBuchungDlg = nullptr;
        DMCommon = nullptr;
        // The database goes last. The plan windows are locals of the test functions and are
        // already destroyed by now.
        m_db.reset();
    }

    // The double click opens the booking only with the right to change bookings; a cancelled
    // dialog leaves no undo entry, a confirmed one leaves one.
    void doubleClick_data()
    {
        // The last two columns are expectations: how often the dialog is opened and how many undo
        // entries are left afterwards.
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("undo");
        QTest::newRow("confirmed") << true << true << 1 << 1;
        QTest::newRow("cancelled") << true << false << 1 << 0;
        // ok is true here on purpose: if the plan opened the dialog in spite of the missing right,
        // the booking would be saved and an undo entry could appear.
        QTest::newRow("without the right") << false << true << 0 << 0;
    }
    void doubleClick()
    {
        QFETCH(bool, right);
        QFETCH(bool, ok);
        QFETCH(int, dialogs);
        QFETCH(int, undo);
        int opened = 0;
        // The counter goes up before any check, so a call with wrong arguments still counts as an
        // opened dialog.
        FrontdeskEntry::ExecBuchungDlg
            = [&](QWidget *, TBuchMode mode, int &nr, int &, TBuchung *b) {
                  ++opened;
                  // The plan must ask for an edit and hand over the loaded booking that belongs to
                  // nr. Otherwise the dialog counts as cancelled, and the confirmed row fails for
                  // want of its undo entry.
                  if (mode != bmEdit || !b || b->Nr != nr)
                      return false;
                  // With ok false the booking is not saved at all, as with a cancelled dialog.
                  return ok && b->SaveBuchung();
              };
        TfrmZimmerplan plan;
        // Refuses only PlanEditRight when right is false. Every other right stays granted, so the
        // result depends on this one alone.
        plan.HasRight = [right](int r) { return right || r != PlanEditRight; };
        plan.resize(1000, 600);
        plan.show();
        const int resNr = FirstResNr(m_nr);
        const QRect bar = BarRect(plan, resNr);
        QVERIFY(!bar.isEmpty());
        // The events go straight to the child widget that paints the bars; the bar rectangles are
        // used as positions inside it.
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        // The sequence the platform delivers for a double click.
        Mouse(box, QEvent::MouseButtonPress, bar.center(), Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseButtonRelease, bar.center(), Qt::LeftButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonDblClick, bar.center(), Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseButtonRelease, bar.center(), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(opened, dialogs);
        QCOMPARE(plan.UndoList().Count(), undo);
        // Holds in all rows: a click selects the bar even when the user may not open its booking.
        QCOMPARE(plan.SelectedResNr(), resNr);
    }

    // A plan change broadcast while the booking dialog is open frees nothing the operation
    // holds: the plan is read anew once, after the dialog.
    void planChangeWhileDialogOpen()
    {
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        // Starts at -1 so that the comparison with 0 below fails if the dialog was never opened.
        int resetsInDialog = -1;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &rn, TBuchung *) {
            const int before = plan.BPD()->ResetCount();
            // postEvent takes ownership of the event. Two are posted so that the count at the end
            // shows whether they are merged into one read.
            QCoreApplication::postEvent(&plan, new QEvent(QEvent::Type(WM_PLAN_CHANGED)));
            QCoreApplication::postEvent(&plan, new QEvent(QEvent::Type(WM_PLAN_CHANGED)));
            // A real modal dialog runs an event loop of its own. Processing events here does the
            // same, so both messages arrive while RunAction is still on the stack and the plan is
            // in the middle of its operation.
            QCoreApplication::processEvents();
            resetsInDialog = plan.BPD()->ResetCount() - before;
            rn = resNr;
            return false;
        };
        const int before = plan.BPD()->ResetCount();
        plan.RunAction(QStringLiteral("BuchungEdit"));
        QCOMPARE(resetsInDialog, 0);
        // The read that was held back may run only once control is back in the event loop. before
        // was taken ahead of RunAction, so the difference of 1 covers the dialog, its closing and
        // this step together.
        QCoreApplication::processEvents();
        QCOMPARE(plan.BPD()->ResetCount() - before, 1);
        QCOMPARE(plan.SelectedResNr(), resNr);
    }

    // Lengthening by dragging the right edge in the edit mode stores the new departure after
    // the question; a plan change arriving mid-drag waits for the release.
    void dragLengthens_data()
    {
        // days is the expected departure counted from today. The stay ends on today + 5 and the
        // drag adds two days: confirmed gives 5 + 2 = 7, refused leaves 5.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("days");
        QTest::newRow("confirmed") << int(mrYes) << 7;
        QTest::newRow("not confirmed") << int(mrNo) << 5;
    }
    void dragLengthens()
    {
        QFETCH(int, answer);
        QFETCH(int, days);
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        plan.SetTimeSet(14);
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        plan.RunAction(QStringLiteral("ModeEdit"));
        QCOMPARE(int(plan.ZPMode()), int(ZPM_Edit));
        const QRect bar = BarRect(plan, resNr);
        QVERIFY(!bar.isEmpty());
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        // QRect::right() is left + width - 1, so this point lies one pixel inside the bar's last
        // column. With left 300 and width 90, right() is 389 and the press lands on 388, still on
        // the bar.
        const QPoint edge(bar.right() - 1, bar.center().y());
        // Pixels per day; the column of room names is not part of the time axis. With 840 pixels
        // beside the names and 14 days a day takes 60 pixels, and the drag goes 120 to the right.
        // The cast to double avoids an integer division that would add up to a wrong day.
        const double perDay = (box->width() - PlanLabelWidth) / double(plan.AktZf().Days());
        const QPoint to(edge.x() + int(2 * perDay), edge.y());
        // The mouse passes over the edge before it is pressed, as a real one does. The move by one
        // pixel after the press then puts the plan into a drag before the plan change arrives.
        Mouse(box, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, edge + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        const int before = plan.BPD()->ResetCount();
        QCoreApplication::postEvent(&plan, new QEvent(QEvent::Type(WM_PLAN_CHANGED)));
        QCoreApplication::processEvents();
        // The message has been delivered by now, yet the count must stand still: a read in
        // mid-drag would replace the bars while one of them is being dragged.
        QCOMPARE(plan.BPD()->ResetCount(), before);
        Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        m_db->Env.Msgs().Clear();
        // The question comes up inside the release event, so the answer has to be waiting before
        // the release is sent.
        m_db->Env.Msgs().QueueAnswer(answer);
        Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // value(0) gives an empty string if nothing was asked, so a missing question fails the
        // comparison instead of reading past the list.
        QCOMPARE(m_db->Env.Msgs().Texts().value(0),
                 QString::fromUtf8("Veränderung wirklich durchführen ?"));
        QCOMPARE(StoredBis(m_nr), TDateTime::Today().addDays(days));
        QCOMPARE(plan.UndoList().Count(), answer == mrYes ? 1 : 0);
        // The release lets the waiting plan change through. Only growth of the count is asked for,
        // since the stored change may cause a read as well.
        QCoreApplication::processEvents();
        QVERIFY(plan.BPD()->ResetCount() > before);
    }

    // Held past the frame's last day, a lengthening drag scrolls the days on and the stay follows
    // the mouse beyond the days first shown; the release ends the scroll.
    void dragScrollsTheDays()
    {
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        plan.SetTimeSet(7);
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        plan.RunAction(QStringLiteral("ModeEdit"));
        const QRect bar = BarRect(plan, resNr);
        QVERIFY(!bar.isEmpty());
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        const QPoint edge(bar.right() - 1, bar.center().y());
        // Kept from before the drag; both the progress of the scroll and the stored departure are
        // measured against this frame.
        const TZf shown = plan.AktZf();
        Mouse(box, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, edge + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        // Holding the edge inside the box must not scroll; scrolling starts only when the mouse
        // leaves at the right, as the next move does.
        QVERIFY(!plan.TimeScrolling());
        // 40 pixels beyond the widget. Qt keeps sending moves to the widget where the button was
        // pressed, so such positions do occur in a real drag.
        const QPoint atEdge(box->width() + 40, edge.y());
        Mouse(box, QEvent::MouseMove, atEdge, Qt::NoButton, Qt::LeftButton);
        QVERIFY(plan.TimeScrolling());
        // Runs the event loop until the frame has moved on by three days, for five seconds at
        // most. No further mouse event is sent, so the scroll must go on by itself while the mouse
        // rests.
        QTRY_VERIFY_WITH_TIMEOUT(plan.AktZf().a >= shown.a.addDays(3), 5000);
        m_db->Env.Msgs().Clear();
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Mouse(box, QEvent::MouseButtonRelease, atEdge, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!plan.TimeScrolling());
        // How far the scroll got depends on timing, so no exact day is expected, only a departure
        // beyond the end of the frame first shown.
        QVERIFY2(StoredBis(m_nr) > shown.e, qPrintable(StoredBis(m_nr).date().toString()));
        QCOMPARE(plan.UndoList().Count(), 1);
    }

    // In the mode for adding, a period dragged beside the bars joins the selected booking: the
    // press there keeps the selection.
    void addToSelectedBooking()
    {
        int opened = 0;
        int reservations = 0;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode mode, int &nr, int &,
                                             TBuchung *b) {
            ++opened;
            // -1 marks a call that is not an edit of the expected booking. The good result is 2:
            // the stored reservation and the dragged one, which the plan has to add before it
            // opens the dialog.
            reservations = b && mode == bmEdit && b->Nr == nr ? int(b->ReservList.size()) : -1;
            return false;
        };
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        plan.SetTimeSet(14);
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        plan.RunAction(QStringLiteral("ModeAdd"));
        const QRect bar = BarRect(plan, resNr);
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        // The next row, beside the bar.
        const QPoint from(bar.left() + 2, bar.center().y() + bar.height() + 1);
        const double perDay = (box->width() - PlanLabelWidth) / double(plan.AktZf().Days());
        // Two days to the right on the same height, so the period stays in one room.
        const QPoint to(from.x() + int(2 * perDay), from.y());
        Mouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Checked between press and drag, because a press on free space that dropped the selection
        // would leave no booking for the new period to join.
        QCOMPARE(plan.SelectedResNr(), resNr);
        Mouse(box, QEvent::MouseMove, from + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(opened, 1);
        QCOMPARE(reservations, 2);
        // The dialog was cancelled, so the reservation added for it must leave no trace in the
        // undo list.
        QVERIFY(plan.UndoList().IsEmpty());
    }

    // A booking another workstation deleted, before the booking dialog opens or while it is
    // open (its save refused as deleted, then cancelled): the plan reads its bars anew, the
    // bar is gone, nothing stays selected or to undo, and what was said names the deletion.
    // Opened for editing, or with a period dragged out to add to it.
    void bookingDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("inDialog");
        QTest::newRow("edit, deleted before") << false << false;
        QTest::newRow("edit, deleted while the dialog is open") << false << true;
        QTest::newRow("add, deleted before") << true << false;
        QTest::newRow("add, deleted while the dialog is open") << true << true;
    }
    void bookingDeletedElsewhere()
    {
        QFETCH(bool, add);
        QFETCH(bool, inDialog);
        const QSqlDatabase other = m_db->Db->OpenConnection(QStringLiteral("other"));
        const auto deleteElsewhere = [&] {
            // Each text holds a table and its key column, so the second one with booking 12
            // becomes "delete from RES where RES_BUCHNR = 12". The rows that refer to the booking
            // go first and BUCH itself last.
            for (const char *where : {"LEISTKONTO where LK_BUCHNR", "RES where RES_BUCHNR",
                                      "BUCHGAST where BG_BUCHNR", "BUCH where BUCH_NR"})
                SqlRun(
                    other,
                    QStringLiteral("delete from %1 = %2").arg(QLatin1StringView(where)).arg(m_nr));
        };
        int opened = 0;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &, TBuchung *b) {
            ++opened;
            // The plan has already loaded the booking it passes in, so the deletion hits between
            // load and save. In the rows "deleted before" this lambda must not be reached at all.
            deleteElsewhere();
            // "OK": the save is refused with its message; then "Abbrechen".
            if (!b || b->SaveBuchung())
                return true;
            // Reached only when the save was refused. A save that went through returns true above,
            // and the checks on the messages then fail.
            return false;
        };
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        plan.SetTimeSet(14);
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        // Measured before the deletion. This shows that the bar was there, without which its
        // absence at the end would prove nothing, and the drag for adding is placed relative to
        // it.
        const QRect bar = BarRect(plan, resNr);
        QVERIFY(!bar.isEmpty());
        // Deleted after the selection, so the plan still displays a bar whose booking no longer
        // exists.
        if (!inDialog)
            deleteElsewhere();
        m_db->Env.Msgs().Clear();
        if (add) {
            plan.RunAction(QStringLiteral("ModeAdd"));
            auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
            // The next row, beside the bar.
            const QPoint from(bar.left() + 2, bar.center().y() + bar.height() + 1);
            const double perDay = (box->width() - PlanLabelWidth) / double(plan.AktZf().Days());
            const QPoint to(from.x() + int(2 * perDay), from.y());
            Mouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            Mouse(box, QEvent::MouseMove, from + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
            Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        } else {
            plan.RunAction(QStringLiteral("BuchungEdit"));
        }
        // The plan must notice a deletion that came first by itself and not open the dialog.
        QCOMPARE(opened, inDialog ? 1 : 0);
        const QString deleted
            = QStringLiteral("Die Buchung Nr. %1 wurde inzwischen gelöscht. ").arg(m_nr);
        // Taken before the event loop runs, so the list holds what the action itself said.
        const QStringList texts = m_db->Env.Msgs().Texts();
        if (inDialog) {
            // The save's own refusal, in the words of the booking dialog, last.
            QVERIFY2(!texts.isEmpty() && texts.last().contains(deleted)
                         && !texts.join(u'|').contains(QStringLiteral("nicht geladen")),
                     qPrintable(texts.join(u'|')));
        } else {
            // The whole list is compared: the deletion is reported once, with nothing before or
            // after it.
            QCOMPARE(texts,
                     QStringList {deleted + QStringLiteral("Der Belegungsplan wird neu geladen.")});
        }
        QCoreApplication::processEvents();
        QVERIFY(!plan.BPD()->BarOfRes(resNr));
        // -1 stands for no selection; the number of the vanished reservation must not linger.
        QCOMPARE(plan.SelectedResNr(), -1);
        QVERIFY(plan.UndoList().IsEmpty());
    }

    // The menu's actions on a booking another workstation deleted: each says so and reads the
    // plan anew, the bar is gone, no window opens (the invoice window not on booking -1) and
    // nothing is stored. On a booking still there, each opens what it opens, on that booking.
    void actionsOnABookingDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("deleted");
        // Makes two rows for each action, ten in all, so every refusal has a counterpart showing
        // that the same action does open its window on a booking that exists.
        for (const char *action : {"BuchungLeistErfassung", "acMeldeschein", "BuchungRechnung",
                                   "BuchungDruck", "KurkartenDrucken"}) {
            QTest::addRow("%s, deleted elsewhere", action) << QString::fromLatin1(action) << true;
            QTest::addRow("%s, still there", action) << QString::fromLatin1(action) << false;
        }
    }
    void actionsOnABookingDeletedElsewhere()
    {
        QFETCH(QString, action);
        QFETCH(bool, deleted);
        // What the windows the actions open were asked for: "window booking-or-reservation".
        QStringList opened;
        // cleanup clears only the booking dialog's entry. These five hold references to opened, so
        // the guard clears them on every way out, including the early return of a failed check. It
        // is declared after opened and is therefore destroyed before it.
        const auto restore = qScopeGuard([] {
            BillingEntry::ExecLeistKonten = nullptr;
            BillingEntry::ExecRechKonten = nullptr;
            FrontdeskEntry::PrintBuchung = nullptr;
            FrontdeskEntry::ExecMeldeschein = nullptr;
            FrontdeskEntry::ExecKurkarte = nullptr;
        });
        // Each replacement only notes which number it was given. Those with a result return false,
        // as if closed without a change, so the undo list must stay empty for them too.
        BillingEntry::ExecLeistKonten = [&](QWidget *, TBuchung &b, int, int, bool, bool,
                                            TReserv *) {
            opened << QStringLiteral("Leistungen %1").arg(b.Nr);
            return false;
        };
        BillingEntry::ExecRechKonten = [&](QWidget *, int nr, bool) {
            opened << QStringLiteral("Rechnung %1").arg(nr);
        };
        FrontdeskEntry::PrintBuchung = [&](int nr, bool) {
            opened << QStringLiteral("Druck %1").arg(nr);
        };
        FrontdeskEntry::ExecMeldeschein = [&](QWidget *, int nr) {
            opened << QStringLiteral("Meldeschein %1").arg(nr);
            return false;
        };
        // Unlike the others, this one is given the number of the reservation, not of the booking.
        FrontdeskEntry::ExecKurkarte = [&](QWidget *, int resNr) {
            opened << QStringLiteral("Kurkarte %1").arg(resNr);
        };
        const QSqlDatabase other = m_db->Db->OpenConnection(QStringLiteral("other"));
        // The booking's rows and every invoice, as the other workstation reads them.
        const auto stored = [&] {
            QStringList counts;
            // Payments and invoices are counted without regard to the booking, so one made on a
            // wrong number, such as -1, shows up as well. The counts become one text, for instance
            // "1 1 0 3 0 0".
            for (const QString &sql :
                 {QStringLiteral("select count(*) from BUCH where BUCH_NR = %1").arg(m_nr),
                  QStringLiteral("select count(*) from RES where RES_BUCHNR = %1").arg(m_nr),
                  QStringLiteral("select count(*) from BUCHGAST where BG_BUCHNR = %1").arg(m_nr),
                  QStringLiteral("select count(*) from LEISTKONTO where LK_BUCHNR = %1").arg(m_nr),
                  QStringLiteral("select count(*) from ZAHLUNG"),
                  QStringLiteral("select count(*) from RECHNUNG")}) {
                QSqlQuery q = SqlRun(other, sql);
                counts << (q.next() ? q.value(0).toString() : QStringLiteral("?"));
            }
            return counts.join(u' ');
        };
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        plan.SetTimeSet(14);
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        QVERIFY(plan.BPD()->BarOfRes(resNr));
        if (deleted)
            for (const char *where : {"LEISTKONTO where LK_BUCHNR", "RES where RES_BUCHNR",
                                      "BUCHGAST where BG_BUCHNR", "BUCH where BUCH_NR"})
                SqlRun(other,
                       QStringLiteral("delete from %1 = %2").arg(QLatin1StringView(where)).arg(m_nr));
        // Taken after the deletion, so in the deleted rows the action is measured against the
        // emptied tables and anything it writes back changes the text.
        const QString before = stored();
        m_db->Env.Msgs().Clear();
        plan.RunAction(action);
        QCoreApplication::processEvents();
        QCOMPARE(stored(), before);
        QVERIFY(plan.UndoList().IsEmpty());
        // Catches windows opened by any way other than the replaced entries. Hidden ones are let
        // through, as Qt may keep top-level widgets that are not visible.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(w == &plan || !w->isVisible(), qPrintable(w->windowTitle()));
        if (!deleted) {
            const QString what = action == u"BuchungLeistErfassung" ? QStringLiteral("Leistungen")
                : action == u"acMeldeschein"                         ? QStringLiteral("Meldeschein")
                : action == u"BuchungRechnung"                       ? QStringLiteral("Rechnung")
                : action == u"BuchungDruck"                          ? QStringLiteral("Druck")
                                                                     : QStringLiteral("Kurkarte");
            // The expected number is the reservation's for KurkartenDrucken and the booking's for
            // the other four.
            const int nr = action == u"KurkartenDrucken" ? resNr : m_nr;
            QCOMPARE(opened, QStringList {QStringLiteral("%1 %2").arg(what).arg(nr)});
            QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
            QVERIFY(plan.BPD()->BarOfRes(resNr));
            return;
        }
        // Neither a window nor a second message is allowed: the notice of the deletion is all the
        // user gets.
        QCOMPARE(opened, QStringList());
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Buchung Nr. %1 wurde inzwischen gelöscht. "
                                             "Der Belegungsplan wird neu geladen.")
                                  .arg(m_nr)});
        QVERIFY(!plan.BPD()->BarOfRes(resNr));
        QCOMPARE(plan.SelectedResNr(), -1);
    }

    // A move released over the room names or below the last room asks nothing, stores nothing.
    void moveReleasedNowhere_data()
    {
        QTest::addColumn<bool>("labels");
        QTest::newRow("over the room names") << true;
        QTest::newRow("below the last room") << false;
    }
    void moveReleasedNowhere()
    {
        QFETCH(bool, labels);
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        plan.RunAction(QStringLiteral("ModeMove"));
        const QRect bar = BarRect(plan, resNr);
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        const QPoint at = bar.center();
        // x = 50 lies in the column of room names at the height of the bar. The other target is
        // two pixels above the lower end of the box, under the rows of the rooms. Neither names a
        // room and a day together.
        const QPoint to = labels ? QPoint(50, at.y()) : QPoint(at.x() + 40, box->height() - 2);
        Mouse(box, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        // No answer is queued, as no question may come.
        m_db->Env.Msgs().Clear();
        Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
        // The departure serves as the sign that the stored stay was left alone.
        QCOMPARE(StoredBis(m_nr), TDateTime::Today().addDays(5));
        QVERIFY(plan.UndoList().IsEmpty());
    }

    // A move and its undo show the stored bookings in the days that were shown: the plan reads
    // its frame anew and stays where it is.
    void moveAndUndoKeepTheShownDays_data()
    {
        QTest::addColumn<int>("days");
        QTest::newRow("14 days") << 14;
        QTest::newRow("31 days") << 31;
    }
    void moveAndUndoKeepTheShownDays()
    {
        QFETCH(int, days);
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        plan.SetTimeSet(days);
        // Recorded after SetTimeSet, which changes the frame, and before the move; both later
        // comparisons refer to it.
        const TZf shown = plan.AktZf();
        const int resNr = FirstResNr(m_nr);
        plan.SelectReservation(resNr);
        plan.RunAction(QStringLiteral("ModeMove"));
        const QRect bar = BarRect(plan, resNr);
        QVERIFY(!bar.isEmpty());
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        const QPoint at = bar.center();
        // From the middle of the bar, its height plus two pixels down reaches the row of the next
        // room, 102. x stays the same, so the move changes the room and not the days.
        const QPoint to(at.x(), at.y() + bar.height() + 2);
        Mouse(box, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        m_db->Env.Msgs().Clear();
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(m_db->Env.Msgs().Texts().value(0),
                 QString::fromUtf8("Umbuchung wirklich durchführen ?"));
        // section cuts the text at the first blank, leaving the room of the first stay.
        QCOMPARE(Aufenthalte(m_nr).section(u' ', 0, 0), QStringLiteral("102"));
        QCOMPARE(plan.UndoList().Count(), 1);
        QCoreApplication::processEvents();
        // Compared only after the events have run, since a read still pending could shift the
        // frame later.
        QCOMPARE(plan.AktZf(), shown);
        m_db->Env.Msgs().Clear();
        // The undo asks for confirmation too, so it needs an answer of its own; the first one was
        // used up by the move.
        m_db->Env.Msgs().QueueAnswer(mrYes);
        plan.UndoEntries(0);
        QVERIFY(plan.UndoList().IsEmpty());
        QCOMPARE(Aufenthalte(m_nr).section(u' ', 0, 0), QStringLiteral("101"));
        QCoreApplication::processEvents();
        QCOMPARE(plan.AktZf(), shown);
    }

    // "Rückgängig" after the booking dialog or the service accounts window takes back what the
    // window stored and nothing of another desk: an invoice printed elsewhere while the window
    // was open keeps its positions invoiced, and a telephone posting stays, whether it came
    // before or after the window's save. A position of the window invoiced since, or the
    // window's own cancellation of an invoiced night, is not taken back: the undo says why and
    // changes nothing.
    void undoOfAWindowKeepsOtherDesksWork_data()
    {
        // An empty refusal means the undo must succeed. Otherwise it is the part of the message
        // that gives the reason, and the undo must change nothing.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("beforeSave");
        QTest::addColumn<QString>("refusal");
        const QString invoiced = QStringLiteral("wurde inzwischen abgerechnet.");
        const QString ownCancel
            = QStringLiteral("storniert; eine Stornierung kann nicht zurückgenommen werden.");
        // clang-format off
        QTest::newRow("dialog adds a room, invoiced before its save") << "add room" << "invoice" << true << "";
        // The invoice now covers the position the dialog stored, so it cannot be taken back. In
        // the row above, the invoice came first and touched only the three earlier nights, leaving
        // the new room's positions open.
        QTest::newRow("dialog adds a room, invoiced after its save") << "add room" << "invoice" << false << invoiced;
        QTest::newRow("dialog adds a room, posted before its save") << "add room" << "post" << true << "";
        QTest::newRow("dialog adds a room, posted after its save") << "add room" << "post" << false << "";
        // Lengthening works on the reservation whose nights are already invoiced, so the dialog's
        // own save cancels an invoiced night. Adding a room leaves those nights alone, which is
        // why the same timing is harmless there.
        QTest::newRow("dialog lengthens, invoiced before its save") << "lengthen" << "invoice" << true << ownCancel;
        QTest::newRow("dialog lengthens, invoiced after its save") << "lengthen" << "invoice" << false << invoiced;
        QTest::newRow("dialog lengthens, posted before its save") << "lengthen" << "post" << true << "";
        QTest::newRow("dialog lengthens, posted after its save") << "lengthen" << "post" << false << "";
        QTest::newRow("service accounts, invoiced before its save") << "accounts" << "invoice" << true << "";
        QTest::newRow("service accounts, invoiced after its save") << "accounts" << "invoice" << false << invoiced;
        QTest::newRow("service accounts, posted before its save") << "accounts" << "post" << true << "";
        QTest::newRow("service accounts, posted after its save") << "accounts" << "post" << false << "";
        // clang-format on
    }
    void undoOfAWindowKeepsOtherDesksWork()
    {
        QFETCH(QString, window);
        QFETCH(QString, elsewhere);
        QFETCH(bool, beforeSave);
        QFETCH(QString, refusal);
        const QSqlDatabase db = m_db->Conn();
        const QSqlDatabase other = m_db->Db->OpenConnection(QStringLiteral("other"));
        {
            // Three nights of lodging to start with.
            TBuchung b;
            QVERIFY(b.LoadBuchung(m_nr));
            // Posts the nights to the booking's account, so there are positions that the other
            // desk can invoice before the window saves.
            QVERIFY(b.VerbucheRes(b.ReservList.front().get()));
            QVERIFY(b.SaveBuchung());
        }
        QVERIFY(!KontoZeilen(db, m_nr).isEmpty());
        const QString bookingBefore = Aufenthalte(m_nr);
        QStringList beforeSaveRows, afterElsewhere;
        QString bookingSaved;
        // Wraps a window's save and puts the other desk's work on the chosen side of it. The rows
        // for the comparison are read after work done before the save, so that work belongs to the
        // state an undo must return to; work done later is found only in afterElsewhere.
        const auto save = [&](const std::function<bool()> &store) {
            if (beforeSave)
                AndererPlatz(other, elsewhere, m_nr);
            beforeSaveRows = KontoZeilen(db, m_nr);
            const bool stored = store();
            bookingSaved = Aufenthalte(m_nr);
            if (!beforeSave)
                AndererPlatz(other, elsewhere, m_nr);
            afterElsewhere = KontoZeilen(db, m_nr);
            return stored;
        };
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &, TBuchung *b) {
            return save([&] {
                if (window == u"add room") {
                    // The same three nights as the existing stay, but in room 102, so the two do
                    // not compete for a room.
                    const TDateTime von = TDateTime::Today().addDays(2);
                    if (!b->AddRes(rtFest, von, von.addDays(3), QStringLiteral("DZ"), TDateTime(),
                                   102, false, 2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 90))
                        return false;
                } else {
                    // Two nights more.
                    TReserv *r = b->ReservList.front().get();
                    // Only the departure changes; the other values are passed on as the
                    // reservation has them.
                    if (!b->ChangeRes(r, r->Typ, r->von, r->bis.addDays(2), r->ObjTyp, r->Optbis,
                                      r->WunschObj, r->Verpflegung, nullptr, true))
                        return false;
                }
                return b->SaveBuchung();
            });
        };
        BillingEntry::ExecLeistKonten
            = [&](QWidget *, TBuchung &b, int, int, bool, bool, TReserv *) {
                  return save([&b] {
                      // The accounts are loaded anew inside the save, after any earlier work of
                      // the other desk, so they include its invoice or posting.
                      b.Konten = std::make_unique<TLeistKonten>();
                      if (!b.Konten->LoadKonten(b.Nr))
                          return false;
                      AddLeistungHeute(*b.Konten->GetKonto(b.Nr, -1, -1, 0, nullptr),
                                       QStringLiteral("Minibar"), 7.5);
                      return b.Konten->SaveKonten();
                  });
              };
        const auto resetEntries = qScopeGuard([] { BillingEntry::ExecLeistKonten = nullptr; });
        TfrmZimmerplan plan;
        // The window is neither shown nor painted here: the actions need just the selected
        // reservation, not the rectangle of its bar.
        plan.SelectReservation(FirstResNr(m_nr));
        plan.RunAction(window == u"accounts" ? QStringLiteral("BuchungLeistErfassung")
                                             : QStringLiteral("BuchungEdit"));
        QCOMPARE(plan.UndoList().Count(), 1);
        // The telephone posting is not part of these rows, so where the other desk posts, a
        // difference can only come from the window's own save.
        QVERIFY(afterElsewhere != beforeSaveRows);
        m_db->Env.Msgs().Clear();
        m_db->Env.Msgs().QueueAnswer(mrYes);
        plan.UndoEntries(0);
        const QStringList texts = m_db->Env.Msgs().Texts();
        // The entry is gone after a refusal as well; an undo that can no longer succeed is not
        // offered again.
        QVERIFY(plan.UndoList().IsEmpty());
        if (refusal.isEmpty()) {
            QVERIFY2(texts.size() == 1, qPrintable(texts.join(u'|'))); // the question alone
            QCOMPARE(Aufenthalte(m_nr), bookingBefore);
            // Before the save the other desk's work is in what the window began with.
            QCOMPARE(KontoZeilen(db, m_nr), beforeSaveRows);
            // The posting must survive the undo on either side of the save. In the invoice rows
            // there was none, so 0 is expected.
            QCOMPARE(TelefonPosten(db, m_nr), elsewhere == u"post" ? 1 : 0);
        } else {
            // The question first, then the refusal with its reason.
            QCOMPARE(texts.size(), 2);
            QVERIFY2(texts.last().contains(refusal), qPrintable(texts.last()));
            QVERIFY(
                texts.last().endsWith(QStringLiteral("Aktion kann nicht mehr verworfen werden.")));
            // Compared with the state after the window's save, not before it: a refused undo may
            // not have taken back even a part.
            QCOMPARE(Aufenthalte(m_nr), bookingSaved);
            QCOMPARE(KontoZeilen(db, m_nr), afterElsewhere);
        }
    }

    // Undoing a booking made on the plan deletes only what its dialog stored: a telephone
    // posting on it, stored by another desk while the dialog was open or after it closed, keeps
    // the booking, and the undo says why.
    void undoOfANewBookingKeepsAnotherDesksPosting_data()
    {
        // The text picks the moment of the other desk's posting, an empty one meaning none. undone
        // tells whether the undo may delete the booking.
        QTest::addColumn<QString>("posted");
        QTest::addColumn<bool>("undone");
        QTest::newRow("nothing posted") << "" << true;
        QTest::newRow("posted while the dialog is open") << "in dialog" << false;
        QTest::newRow("posted after the dialog") << "after" << false;
    }
    void undoOfANewBookingKeepsAnotherDesksPosting()
    {
        QFETCH(QString, posted);
        QFETCH(bool, undone);
        const QSqlDatabase db = m_db->Conn();
        const QSqlDatabase other = m_db->Db->OpenConnection(QStringLiteral("other"));
        int made = 0;
        FrontdeskEntry::ExecBuchungDlg
            = [&](QWidget *, TBuchMode mode, int &nr, int &, TBuchung *) {
                  // Ignores the booking passed in and stores one of its own, which is right only
                  // for the mode that makes a new one.
                  if (mode != bmNew)
                      return false;
                  TBuchung b;
                  b.KndNr = 1;
                  // Today + 10 to today + 13 in room 102, well apart from the stay that init
                  // stored in room 101.
                  const TDateTime von = TDateTime::Today().addDays(10);
                  b.AddRes(rtFest, von, von.addDays(3), QStringLiteral("DZ"), TDateTime(), 102,
                           false, 2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
                  if (!b.SaveBuchung())
                      return false;
                  // nr is a reference to the plan's variable; through it the plan learns which
                  // booking was made and can offer to undo it. made keeps the number for the
                  // checks.
                  nr = made = b.Nr;
                  // Posted after the save, which gives the booking its number, but before the plan
                  // gets control back. The posting thus exists when the undo entry is made, and
                  // must still count as foreign.
                  if (posted == u"in dialog")
                      AndererPlatz(other, QStringLiteral("post"), made);
                  return true;
              };
        TfrmZimmerplan plan;
        plan.RunAction(QStringLiteral("BuchungNeu"));
        QVERIFY(made > 0);
        QCOMPARE(plan.UndoList().Count(), 1);
        // The save has posted lodging, so the empty account expected after a successful undo
        // really shows a deletion.
        QVERIFY(!KontoZeilen(db, made).isEmpty());
        if (posted == u"after")
            AndererPlatz(other, QStringLiteral("post"), made);
        m_db->Env.Msgs().Clear();
        m_db->Env.Msgs().QueueAnswer(mrYes);
        plan.UndoEntries(0);
        const QStringList texts = m_db->Env.Msgs().Texts();
        TBuchung after;
        // A deleted booking cannot be loaded, so the result of the load is the opposite of undone.
        QCOMPARE(after.LoadBuchung(made), !undone);
        if (undone) {
            QCOMPARE(texts.size(), 1);
            QVERIFY(KontoZeilen(db, made).isEmpty());
        } else {
            // Message 0 is the question; the refusal follows it.
            QCOMPARE(texts.value(1),
                     QStringLiteral("Auf die Buchung Nr. %1 wurde inzwischen in einem anderen "
                                    "Fenster oder an einem anderen Arbeitsplatz gebucht. Aktion "
                                    "kann nicht mehr verworfen werden.")
                         .arg(made));
            // Both must remain, the other desk's posting and the lodging: the refused undo may not
            // clear the account and keep only the booking.
            QCOMPARE(TelefonPosten(db, made), 1);
            QVERIFY(!KontoZeilen(db, made).isEmpty());
        }
    }

    // Without the right to change bookings the modes and the status actions stay disabled.
    void rights_data()
    {
        // Each row gives the expected enabled state once with all rights and once without
        // PlanEditRight.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("withRight");
        QTest::addColumn<bool>("withoutRight");
        QTest::newRow("mode") << "ModeEdit" << true << false;
        QTest::newRow("offer") << "BuchungAngebot" << true << false;
        QTest::newRow("confirm option") << "BuchungOptionBest" << true << false;
        // Printing changes nothing in the booking, so it stays enabled either way.
        QTest::newRow("print") << "BuchungDruck" << true << true;
    }
    void rights()
    {
        QFETCH(QString, action);
        QFETCH(bool, withRight);
        QFETCH(bool, withoutRight);
        TfrmZimmerplan plan;
        // The selection stays the same for both checks, so the right is the only thing that
        // differs between them.
        plan.SelectReservation(FirstResNr(m_nr));
        plan.HasRight = [](int) { return true; };
        // Replacing HasRight does not by itself touch the actions; their enabled state is worked
        // out anew here, and has to be again after the second change.
        plan.UpdateActions();
        QCOMPARE(plan.PlanAction(action)->isEnabled(), withRight);
        plan.HasRight = [](int r) { return r != PlanEditRight; };
        plan.UpdateActions();
        QCOMPARE(plan.PlanAction(action)->isEnabled(), withoutRight);
    }
};

// Provides main with an application object, which the widgets need. The class with Q_OBJECT is
// declared in a source file, so its moc output has to be included below, after the declaration.
QTEST_MAIN(TestZimmerplanEdit)
#include "tst_zimmerplanedit.moc"
