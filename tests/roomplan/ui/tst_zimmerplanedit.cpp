#include "booking/buchung.h"
#include "common/bookingfixture.h"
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
#include <QTest>

GASTRION_DB_TEST

namespace {

// A stored booking of customer 1 in room 101 from today + 2 to today + 5.
int StoreBooking()
{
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
    return b.SaveBuchung() ? b.Nr : 0;
}

TDateTime StoredBis(int buchNr)
{
    TBuchung b;
    return b.LoadBuchung(buchNr) ? b.ReservList.front()->bis : TDateTime();
}

void Mouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

// The painted rectangle of the reservation's bar.
QRect BarRect(TfrmZimmerplan &plan, int resNr)
{
    plan.grab(); // paints, so that every bar knows its rectangle
    const TZeitItem *bar = plan.BPD()->BarOfRes(resNr);
    return bar ? QRect(bar->R.Left, bar->R.Top, bar->R.Width(), bar->R.Height()) : QRect();
}

int FirstResNr(int buchNr)
{
    TBuchung b;
    return b.LoadBuchung(buchNr) ? b.ReservList.front()->Nr : 0;
}

} // namespace

class TestZimmerplanEdit : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDataModule> m_db;
    TDMCommon m_common;
    int m_nr = 0;

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kBookingSetup);
        BPConf = DefaultBPConf();
        DMCommon = &m_common;
        m_nr = StoreBooking();
        QVERIFY(m_nr > 0);
    }
    void cleanup()
    {
        FrontdeskEntry::ExecBuchungDlg = nullptr;
        DMCommon = nullptr;
        m_db.reset();
    }

    // The double click opens the booking only with the right to change bookings; a cancelled
    // dialog leaves no undo entry, a confirmed one leaves one.
    void doubleClick_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("undo");
        QTest::newRow("confirmed") << true << true << 1 << 1;
        QTest::newRow("cancelled") << true << false << 1 << 0;
        QTest::newRow("without the right") << false << true << 0 << 0;
    }
    void doubleClick()
    {
        QFETCH(bool, right);
        QFETCH(bool, ok);
        QFETCH(int, dialogs);
        QFETCH(int, undo);
        int opened = 0;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode mode, int &nr, int &, TBuchung *b) {
            ++opened;
            if (mode != bmEdit || !b || b->Nr != nr)
                return false;
            return ok && b->SaveBuchung();
        };
        TfrmZimmerplan plan;
        plan.HasRight = [right](int r) { return right || r != PlanEditRight; };
        plan.resize(1000, 600);
        plan.show();
        const int resNr = FirstResNr(m_nr);
        const QRect bar = BarRect(plan, resNr);
        QVERIFY(!bar.isEmpty());
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        // The sequence the platform delivers for a double click.
        Mouse(box, QEvent::MouseButtonPress, bar.center(), Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseButtonRelease, bar.center(), Qt::LeftButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonDblClick, bar.center(), Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseButtonRelease, bar.center(), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(opened, dialogs);
        QCOMPARE(plan.UndoList().Count(), undo);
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
        int resetsInDialog = -1;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &rn, TBuchung *) {
            const int before = plan.BPD()->ResetCount();
            QCoreApplication::postEvent(&plan, new QEvent(QEvent::Type(WM_PLAN_CHANGED)));
            QCoreApplication::postEvent(&plan, new QEvent(QEvent::Type(WM_PLAN_CHANGED)));
            QCoreApplication::processEvents();
            resetsInDialog = plan.BPD()->ResetCount() - before;
            rn = resNr;
            return false;
        };
        const int before = plan.BPD()->ResetCount();
        plan.RunAction(QStringLiteral("BuchungEdit"));
        QCOMPARE(resetsInDialog, 0);
        QCoreApplication::processEvents();
        QCOMPARE(plan.BPD()->ResetCount() - before, 1);
        QCOMPARE(plan.SelectedResNr(), resNr);
    }

    // Lengthening by dragging the right edge in the edit mode stores the new departure after
    // the question; a plan change arriving mid-drag waits for the release.
    void dragLengthens_data()
    {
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
        const QPoint edge(bar.right() - 1, bar.center().y());
        const double perDay = (box->width() - PlanLabelWidth) / double(plan.AktZf().Days());
        const QPoint to(edge.x() + int(2 * perDay), edge.y());
        Mouse(box, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, edge + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        const int before = plan.BPD()->ResetCount();
        QCoreApplication::postEvent(&plan, new QEvent(QEvent::Type(WM_PLAN_CHANGED)));
        QCoreApplication::processEvents();
        QCOMPARE(plan.BPD()->ResetCount(), before);
        Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        m_db->Env.Msgs().Clear();
        m_db->Env.Msgs().QueueAnswer(answer);
        Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(m_db->Env.Msgs().Texts().value(0),
                 QString::fromUtf8("Veränderung wirklich durchführen ?"));
        QCOMPARE(StoredBis(m_nr), TDateTime::Today().addDays(days));
        QCOMPARE(plan.UndoList().Count(), answer == mrYes ? 1 : 0);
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
        const TZf shown = plan.AktZf();
        Mouse(box, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, edge + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        QVERIFY(!plan.TimeScrolling());
        const QPoint atEdge(box->width() + 40, edge.y());
        Mouse(box, QEvent::MouseMove, atEdge, Qt::NoButton, Qt::LeftButton);
        QVERIFY(plan.TimeScrolling());
        QTRY_VERIFY_WITH_TIMEOUT(plan.AktZf().a >= shown.a.addDays(3), 5000);
        m_db->Env.Msgs().Clear();
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Mouse(box, QEvent::MouseButtonRelease, atEdge, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!plan.TimeScrolling());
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
        const QPoint to(from.x() + int(2 * perDay), from.y());
        Mouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(plan.SelectedResNr(), resNr);
        Mouse(box, QEvent::MouseMove, from + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(opened, 1);
        QCOMPARE(reservations, 2);
        QVERIFY(plan.UndoList().IsEmpty());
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
        const QPoint to = labels ? QPoint(50, at.y()) : QPoint(at.x() + 40, box->height() - 2);
        Mouse(box, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        Mouse(box, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        Mouse(box, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        m_db->Env.Msgs().Clear();
        Mouse(box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
        QCOMPARE(StoredBis(m_nr), TDateTime::Today().addDays(5));
        QVERIFY(plan.UndoList().IsEmpty());
    }

    // Without the right to change bookings the modes and the status actions stay disabled.
    void rights_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("withRight");
        QTest::addColumn<bool>("withoutRight");
        QTest::newRow("mode") << "ModeEdit" << true << false;
        QTest::newRow("offer") << "BuchungAngebot" << true << false;
        QTest::newRow("confirm option") << "BuchungOptionBest" << true << false;
        QTest::newRow("print") << "BuchungDruck" << true << true;
    }
    void rights()
    {
        QFETCH(QString, action);
        QFETCH(bool, withRight);
        QFETCH(bool, withoutRight);
        TfrmZimmerplan plan;
        plan.SelectReservation(FirstResNr(m_nr));
        plan.HasRight = [](int) { return true; };
        plan.UpdateActions();
        QCOMPARE(plan.PlanAction(action)->isEnabled(), withRight);
        plan.HasRight = [](int r) { return r != PlanEditRight; };
        plan.UpdateActions();
        QCOMPARE(plan.PlanAction(action)->isEnabled(), withoutRight);
    }
};

QTEST_MAIN(TestZimmerplanEdit)
#include "tst_zimmerplanedit.moc"
