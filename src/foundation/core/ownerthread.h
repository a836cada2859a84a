#pragma once

#include <QString>
#include <QThread>

#include <stdexcept>

// The failure of a worker thread that reached an object of the main thread.
[[noreturn]] inline void ThrowNotOwnerThread(const char *object)
{
    throw std::logic_error(QStringLiteral("Programmfehler: %1 gehört dem Hauptprogramm und darf "
                                          "in einem Hintergrund-Thread nicht verwendet werden.")
                               .arg(QLatin1StringView(object))
                               .toStdString());
}

// Marks an object that keeps state for the windows (VAT at one document date, the currency list,
// the company defaults) as belonging to the thread that made it, the main thread. A worker
// thread that reaches such an object is a fault of the program: it fails at once with a clear
// message instead of racing with the windows. Workers make objects of their own instead.
class TOwnerThread
{
public:
    explicit TOwnerThread(const char *object)
        : m_object(object), m_owner(QThread::currentThreadId())
    {
    }

    bool IsOwner() const { return QThread::currentThreadId() == m_owner; }

    // Throws std::logic_error on any other thread.
    void Check() const
    {
        if (!IsOwner())
            ThrowNotOwnerThread(m_object);
    }

private:
    const char *m_object;
    Qt::HANDLE m_owner;
};
