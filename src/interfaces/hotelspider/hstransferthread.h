#pragma once

#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

class TBuchungContext;
class THSExchange;

// One transfer with the channel manager on a thread of its own: a full run (HSMsgNo -1) or one
// message (0 to 8). The interface version is taken from the settings as they stand when the
// thread runs. Only one transfer works at a time in the program: a thread that starts while
// another one works does nothing. The thread hands its results to the main thread by queued
// calls, which reach a receiver only while it exists: the sender's invokable
// DoVisualThreadSwap(QString, bool) (the settings dialog's memo and connection test) and
// SetHotelSpiderStatus(int) of the sender or the first of its parents that has one (the main
// window). After a version-4 run that ended without an error the staged reservations are taken
// over into bookings; what the booking model said meanwhile goes into the log as warnings.
// The thread never deletes itself; whoever starts it deletes it when it has finished.
class THSTransferThread : public QThread
{
    Q_OBJECT

public:
    THSTransferThread(QObject *Sender, int HSMsgNo, int HSVersion);
    ~THSTransferThread() override;

    int HSMsgNo() const { return m_msgNo; }
    int HSVersion() const { return m_version; }
    // After the end: true when another transfer was working and this one did nothing.
    bool Locked() const { return m_locked.load(); }
    // Whether a transfer is working now.
    static bool Busy();

protected:
    void run() override;

private:
    QPointer<QObject> m_sender;
    QPointer<QObject> m_statusReceiver;
    bool m_senderShowsExchange = false;
    int m_msgNo;
    int m_version;
    std::atomic<bool> m_locked {false};
    // Made here on the main thread: the takeover works with the company defaults as they were
    // when the transfer was started, never with the object a login reloads meanwhile.
    std::shared_ptr<TBuchungContext> m_context;
};

// The end of a version-4 run: takes the staged reservations over under Context; the model's
// messages and the reservations left out go into the log as warnings, a fault that ends the
// takeover as an error (THSExchange::Abort).
void TakeOverHSTransfer(THSExchange &Exchange, const std::shared_ptr<TBuchungContext> &Context);

// Shows a transfer's error text in a message box on the main thread; texts that arrive while one
// is shown wait for it to close. Any thread.
void ShowHSTransferError(const QString &Text);
