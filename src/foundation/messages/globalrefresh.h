#pragma once

#include <QEvent>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

// The refresh messages, posted as events of these types.
inline constexpr int WM_BUCHUNG_CHANGED = 1624;
inline constexpr int WM_LEISTUNG_POSTED = 1625;
inline constexpr int WM_RECHNUNG_CHANGED = 1627;
inline constexpr int WM_PLAN_CHANGED = 1628;
// Messages of the main window to itself.
inline constexpr int WM_START = 1925;
inline constexpr int WM_SHOW_DEPOSITS = 1926;

// A posted window message: its number is the event type, with its two parameters.
class TRefreshEvent : public QEvent
{
public:
    TRefreshEvent(int msg, qintptr wParam, qintptr lParam)
        : QEvent(QEvent::Type(msg)), WParam(wParam), LParam(lParam)
    {
    }
    qintptr WParam;
    qintptr LParam;
};

// Tells every registered window but the sender that bookings, invoices or plan settings
// changed; the windows re-read their data when the event arrives.
class TGlobalRefresh
{
public:
    TGlobalRefresh();

    void RegisterWndHandle(QObject *handle);
    void UnRegisterWndHandle(QObject *handle);
    // Posts to every listed window in list order except the sender; safe from any thread.
    void SendRefreshMsg(const QObject *senderHandle, int msg, qintptr wParam, qintptr lParam);
    int Count() const;

private:
    mutable QMutex m_mutex;
    QList<QPointer<QObject>> HandleList;
};

extern TGlobalRefresh *GlobalRefresher;
