#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

// Acts on the modal windows that come up while the driver lives, as a user would.
//
// - TModalDriver(action): the action runs on the first modal window.
// - On(name, action) ...: a script, one step per window named by its object name, in order. A
//   step that opens a further window clicks through a queued click (QTimer::singleShot), which
//   returns at once, so that the script goes on inside the nested window's loop. A window may
//   have several steps in a row.
// - OnEvery(action): runs once on every modal window that no step waits for, each time it comes
//   up (for a sequence of windows that the test answers by name).
//
// After each action the driver waits two ticks, so that what the action queued happens first.
// Checks belong after the modal run: a failed check inside would leave the window open. After
// the deadline every modal window is closed, so that a fault cannot hang the run, and the driver
// stops once none is left; Done() then tells the steps were not all taken and Pending() which
// one waited.
class TModalDriver
{
public:
    using TAction = std::function<void(QWidget *)>;

    TModalDriver()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(10);
        m_clock.start();
    }
    explicit TModalDriver(TAction action) : TModalDriver() { On(QString(), std::move(action)); }
    TModalDriver(const TModalDriver &) = delete;
    TModalDriver &operator=(const TModalDriver &) = delete;

    // A step for the next modal window of that object name; an empty name takes any window.
    TModalDriver &On(const QString &window, TAction action)
    {
        m_steps.push_back({window, std::move(action)});
        return *this;
    }
    TModalDriver &OnEvery(TAction action)
    {
        m_every = std::move(action);
        return *this;
    }

    bool Done() const { return m_steps.empty() && !m_stalled; }
    QString Pending() const
    {
        return m_steps.empty() ? QStringLiteral("stalled") : m_steps.front().window;
    }
    // The object names of the windows acted on, in order.
    const QStringList &Seen() const { return m_seen; }

    // Far beyond a busy machine's slowest file dialog: it ends only a run that hangs.
    static constexpr int DeadlineMs = 60000;

private:
    struct TStep
    {
        QString window;
        TAction action;
    };

    void Tick()
    {
        if (m_clock.elapsed() > DeadlineMs) {
            CloseAll();
            // Done once nothing is left open: a driver that outlives its test must not close the
            // windows of the next.
            if (!QApplication::activeModalWidget())
                m_timer.stop();
            return;
        }
        // Let whatever the last action queued happen first.
        if (m_cooldown > 0) {
            --m_cooldown;
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        m_answered.removeIf([](const QPointer<QWidget> &w) { return !w || !w->isVisible(); });
        if (!m_steps.empty()
            && (m_steps.front().window.isEmpty()
                || m_steps.front().window == modal->objectName())) {
            const TStep step = m_steps.front();
            m_steps.pop_front();
            Act(modal, step.action);
        } else if (m_every && !m_answered.contains(modal)) {
            m_answered << modal;
            Act(modal, m_every);
        }
    }

    void Act(QWidget *modal, const TAction &action)
    {
        m_seen << modal->objectName();
        m_cooldown = 2;
        action(modal);
    }

    // Ends every modal window, innermost first; one that refuses to close is left to the next
    // tick rather than tried again at once.
    void CloseAll()
    {
        m_stalled = m_stalled || !m_steps.empty();
        m_steps.clear();
        m_every = nullptr;
        QWidget *last = nullptr;
        while (QWidget *modal = QApplication::activeModalWidget()) {
            if (modal == last)
                break;
            last = modal;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        }
    }

    std::deque<TStep> m_steps;
    TAction m_every;
    QList<QPointer<QWidget>> m_answered;
    QStringList m_seen;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_cooldown = 0;
    bool m_stalled = false;
};
