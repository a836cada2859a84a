#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs the action on the first modal window that comes up while the driver lives. Checks
// belong after the modal run: a failed check inside would leave the window open. A window still
// open after ten seconds is closed, so that a fault cannot hang the run.
class TModalDriver
{
public:
    explicit TModalDriver(std::function<void(QWidget *)> action) : m_action(std::move(action))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                m_timer.stop();
                m_action(modal);
            }
        });
        m_timer.start(10);
        QObject::connect(&m_guard, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_guard.setSingleShot(true);
        m_guard.start(10000);
    }

private:
    std::function<void(QWidget *)> m_action;
    QTimer m_timer;
    QTimer m_guard;
};
