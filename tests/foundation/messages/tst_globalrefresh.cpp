/*
 * Checks that TGlobalRefresh posts a refresh event to the registered windows, leaving out the
 * sender. TReceiver objects stand in for windows and collect what reaches them. Because events are
 * posted, a test has to turn the event loop between SendRefreshMsg and its checks. Double
 * registration, destroyed windows and calls from another thread are covered too.
 */
#include "foundation/messages/globalrefresh.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace {
// Stands in for a window: records the refresh events it receives.
class TReceiver : public QObject
{
public:
    struct Got { int msg; qintptr wParam; qintptr lParam; };
    QList<Got> received;

protected:
    bool event(QEvent *e) override
    {
        // Takes the message numbers as one unbroken range; the cast below relies on each event
        // type within it being a TRefreshEvent.
        if (e->type() >= QEvent::Type(WM_BUCHUNG_CHANGED) && e->type() <= QEvent::Type(WM_PLAN_CHANGED)) {
            auto *r = static_cast<TRefreshEvent *>(e);
            // The values are copied because Qt deletes a posted event once it has been handled.
            received.append({int(e->type()), r->WParam, r->LParam});
            return true;
        }
        return QObject::event(e);
    }
};
} // namespace

class TestGlobalRefresh : public QObject
{
    Q_OBJECT

private slots:
    void postsToEveryoneButTheSender()
    {
        TGlobalRefresh refresher;
        TReceiver a, b, c;
        refresher.RegisterWndHandle(&a);
        refresher.RegisterWndHandle(&b);
        refresher.RegisterWndHandle(&c);
        refresher.SendRefreshMsg(&b, WM_BUCHUNG_CHANGED, 0, 4711);
        // Posted, not sent: nothing arrives before the event loop turns.
        QVERIFY(a.received.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(a.received.size(), 1);
        QCOMPARE(a.received.first().msg, WM_BUCHUNG_CHANGED);
        QCOMPARE(a.received.first().lParam, qintptr(4711));
        QVERIFY(b.received.isEmpty());
        QCOMPARE(c.received.size(), 1);

        // Without a sender every window receives it.
        refresher.SendRefreshMsg(nullptr, WM_PLAN_CHANGED, 0, 0);
        QCoreApplication::processEvents();
        QCOMPARE(b.received.size(), 1);
        QCOMPARE(b.received.first().msg, WM_PLAN_CHANGED);
    }

    void aWindowRegisteredTwiceHearsTwice()
    {
        TGlobalRefresh refresher;
        TReceiver a, other;
        refresher.RegisterWndHandle(&a);
        refresher.RegisterWndHandle(&a);
        // The sender is not registered itself, so nobody is left out and both entries of a are
        // served.
        refresher.SendRefreshMsg(&other, WM_RECHNUNG_CHANGED, 0, -1);
        QCoreApplication::processEvents();
        QCOMPARE(a.received.size(), 2);
        // Its own broadcast reaches neither registration.
        refresher.SendRefreshMsg(&a, WM_RECHNUNG_CHANGED, 0, -1);
        QCoreApplication::processEvents();
        QCOMPARE(a.received.size(), 2);
        // Removes one entry, not every entry of that window: 2 become 1.
        refresher.UnRegisterWndHandle(&a);
        QCOMPARE(refresher.Count(), 1);
        refresher.UnRegisterWndHandle(&other); // not listed: nothing happens
        QCOMPARE(refresher.Count(), 1);
    }

    void nothingRegisteredAndDestroyedWindows()
    {
        TGlobalRefresh refresher;
        refresher.SendRefreshMsg(nullptr, WM_BUCHUNG_CHANGED, 0, 0);
        auto *gone = new TReceiver;
        TReceiver alive;
        refresher.RegisterWndHandle(gone);
        refresher.RegisterWndHandle(&alive);
        // Destroyed without being unregistered; the next broadcast must pass it over and still
        // reach the window behind it.
        delete gone;
        refresher.SendRefreshMsg(nullptr, WM_BUCHUNG_CHANGED, 0, 1);
        QCoreApplication::processEvents();
        QCOMPARE(alive.received.size(), 1);
    }

    void postsFromAWorkerThread()
    {
        TGlobalRefresh refresher;
        TReceiver a;
        refresher.RegisterWndHandle(&a);
        QThread *worker = QThread::create([&] { refresher.SendRefreshMsg(nullptr, WM_PLAN_CHANGED, 0, 0); });
        worker->start();
        // Once the thread has ended the event is already posted, so refresher is no longer in use
        // there.
        QVERIFY(worker->wait(5000));
        delete worker;
        // The event is handled on the receiver's own thread.
        QTRY_COMPARE(a.received.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestGlobalRefresh)
#include "tst_globalrefresh.moc"
