#pragma once

// A web portal on loopback for the tests: an HTTP server on a free port that answers each POST
// from a function of the request's body, or, silent, accepts the connection and never answers.
// It runs on the test's thread: the synchronisation waits for the answer in an event loop of
// its own, in which the server is served.

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace OnvaraTest {

class TPortalPeer : public QObject
{
public:
    using TAnswer = std::function<QByteArray(const QByteArray &request)>;

    explicit TPortalPeer(TAnswer answer, bool silent = false)
        : m_answer(std::move(answer)), m_silent(silent)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
            }
        });
    }

    quint16 Port() const { return m_server.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    // Bodies of the requests received, and the request lines ("POST /path HTTP/1.1").
    QList<QByteArray> Requests;
    QList<QByteArray> RequestLines;

private:
    void Serve(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buf.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buf.size() < end + 4 + length)
            return;
        const QByteArray body = buf.mid(end + 4, length);
        RequestLines << buf.left(buf.indexOf("\r\n"));
        buf.clear();
        Requests << body;
        if (m_silent)
            return;
        const QByteArray answer = m_answer(body);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                 + QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        s->flush();
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    TAnswer m_answer;
    bool m_silent;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace OnvaraTest
