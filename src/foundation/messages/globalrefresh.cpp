/*
 * Keeps a mutex-guarded list of weak window pointers and turns one refresh call into a separate
 * posted event per live receiver, without waiting for any of them to handle it.
 */
#include "foundation/messages/globalrefresh.h"

#include <QCoreApplication>

TGlobalRefresh *GlobalRefresher = nullptr;

TGlobalRefresh::TGlobalRefresh()
{
    for (int msg : {WM_BUCHUNG_CHANGED, WM_LEISTUNG_POSTED, WM_RECHNUNG_CHANGED, WM_PLAN_CHANGED,
                    WM_START, WM_SHOW_DEPOSITS})
        QEvent::registerEventType(msg);
}

void TGlobalRefresh::RegisterWndHandle(QObject *handle)
{
    QMutexLocker lock(&m_mutex);
    HandleList.append(handle);
}

void TGlobalRefresh::UnRegisterWndHandle(QObject *handle)
{
    QMutexLocker lock(&m_mutex);
    // Takes out one entry per call, so a window registered twice stays listed once.
    for (qsizetype i = 0; i < HandleList.size(); ++i) {
        if (HandleList[i].data() == handle) {
            HandleList.removeAt(i);
            return;
        }
    }
}

void TGlobalRefresh::SendRefreshMsg(const QObject *senderHandle, int msg, qintptr wParam, qintptr lParam)
{
    // Posting works on a copy, so the mutex is held only while copying.
    QList<QPointer<QObject>> receivers;
    {
        QMutexLocker lock(&m_mutex);
        receivers = HandleList;
    }
    for (const QPointer<QObject> &r : receivers) {
        // A window destroyed meanwhile receives nothing.
        if (!r || (senderHandle && r.data() == senderHandle))
            continue;
        QCoreApplication::postEvent(r.data(), new TRefreshEvent(msg, wParam, lParam));
    }
}

int TGlobalRefresh::Count() const
{
    // Entries of destroyed windows count too until they are unregistered.
    QMutexLocker lock(&m_mutex);
    return int(HandleList.size());
}
