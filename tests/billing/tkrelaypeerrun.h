#pragma once

// The stand-in telephone partner (tests/billing/tkrelaypeer.cpp) run in a folder of the test's
// own, serving the given records and logging each request.

#include "billing/telefmt.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class TRelayPeerRun
{
public:
    explicit TRelayPeerRun(const QString &mode = QStringLiteral("normal"),
                           const QList<QByteArray> &records = {})
    {
        QFile f(m_dir.filePath(QStringLiteral("records")));
        if (f.open(QIODevice::WriteOnly))
            for (const auto &r : records)
                f.write(r);
        f.close();
        m_peer.setProgram(QStringLiteral(TKRELAYPEER_PATH));
        m_peer.setArguments({Socket(), QStringLiteral("--records"), f.fileName(),
                             QStringLiteral("--log"), m_dir.filePath(QStringLiteral("log")),
                             QStringLiteral("--mode"), mode});
        m_peer.start();
        m_peer.waitForReadyRead(5000); // it says "ready" once it listens
    }
    // Ends the partner and starts it anew on the same socket, as after a restart.
    void Restart()
    {
        m_peer.kill();
        m_peer.waitForFinished();
        m_peer.start();
        m_peer.waitForReadyRead(5000);
    }
    TRelayPeerRun(const QString &mode, const QList<TTKRelay_AccountRec> &records)
        : TRelayPeerRun(mode, Bytes(records))
    {
    }
    ~TRelayPeerRun()
    {
        m_peer.kill();
        m_peer.waitForFinished();
    }
    QString Socket() const { return m_dir.filePath(QStringLiteral("TK-Relay")); }
    QString Folder() const { return m_dir.path(); }
    QStringList Log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    static QList<QByteArray> Bytes(const QList<TTKRelay_AccountRec> &records)
    {
        QList<QByteArray> out;
        for (const auto &r : records)
            out << r.ToBytes();
        return out;
    }
    QTemporaryDir m_dir;
    QProcess m_peer;
};
