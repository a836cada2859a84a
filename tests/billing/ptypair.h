#pragma once

// Two connected pseudo terminals made by socat, standing in for a serial device: the program
// writes to Device(), the test reads what arrives at the other end.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class TPtyPair
{
public:
    TPtyPair()
    {
        m_a = m_dir.filePath(QStringLiteral("device"));
        m_b = m_dir.filePath(QStringLiteral("peer"));
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("pty,raw,echo=0,link=") + m_a,
                       QStringLiteral("pty,raw,echo=0,link=") + m_b});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !(QFileInfo::exists(m_a) && QFileInfo::exists(m_b)))
            QThread::msleep(10);
        m_fd = ::open(QFile::encodeName(m_b).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    }
    ~TPtyPair()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_socat.terminate();
        m_socat.waitForFinished(3000);
    }
    bool Ok() const { return m_fd >= 0; }
    QString Device() const { return m_a; }

    // What arrived until the line stayed quiet for quietMs.
    QByteArray Read(int quietMs = 300)
    {
        QByteArray got;
        for (;;) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0)
                return got;
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.append(buf, n);
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_a, m_b;
    QProcess m_socat;
    int m_fd = -1;
};

