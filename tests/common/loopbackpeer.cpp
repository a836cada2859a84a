/*
 * Runs a small HTTP or HTTPS server on the loopback address, on a thread of its own, so that a
 * test can block while its requests are answered. The constructor starts the thread and waits
 * until the server listens. Each connection gathers bytes until a request is complete, which is
 * then recorded and answered from the queue or, when that is empty, with the default answer.
 * Queue, default answer, request list and send progress are shared between the test's thread and
 * the server's, and m_mutex guards them. Answers must be queued before the request that should
 * receive them.
 */
#include "common/loopbackpeer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// Lives on the peer's thread: the server and its connections.
class TLoopbackPeerServer : public QObject
{
public:
    explicit TLoopbackPeerServer(TLoopbackPeer *peer) : m_peer(peer) {}

    // Must run on the peer's thread, because the server created here belongs to the thread that
    // creates it. Gives the port, or 0 when listening fails.
    quint16 Listen(bool tls, const QString &certFile, const QString &keyFile)
    {
        if (tls) {
            auto *server = new QSslServer(this);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            QFile cert(certFile);
            QFile key(keyFile);
            if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
                conf.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
                conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
            }
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(conf);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
        // A TLS server lists a connection only once its handshake is done.
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { Accept(); });
        // Port 0 lets the system pick a free one, so several peers can run side by side.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_server->serverPort();
    }

private:
    // Two signals lead here, possibly for the same connection. The loop takes whatever is pending,
    // so a second call finds nothing and does no harm.
    void Accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            auto *buffer = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                Serve(socket, *buffer);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
            // Bytes that came in before readyRead was connected raise no further signal of their
            // own, so they are fetched here.
            if (socket->bytesAvailable() > 0) {
                *buffer += socket->readAll();
                Serve(socket, *buffer);
            }
        }
    }

    // Called again after each arrival, and parses from the start of the buffer until the request
    // is whole.
    void Serve(QTcpSocket *socket, QByteArray &buffer)
    {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        TLoopbackPeer::TRequest request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = first.value(0);
        request.Path = first.value(1);
        // Without a Content-Length the body counts as empty and the request ends with its head.
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines.at(i).left(colon).trimmed();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            request.Headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the blank line's CR LF CR LF. With headEnd 100 and a length of 20, the request
        // is whole at 124 bytes.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.Body = buffer.mid(headEnd + 4, length);
        // Emptied before the reply goes out, since the disconnect that follows the reply deletes
        // the buffer.
        buffer.clear();

        TLoopbackPeer::TAnswer answer;
        bool silent;
        {
            QMutexLocker lock(&m_peer->m_mutex);
            m_peer->m_requests.append(request);
            silent = m_peer->m_silent;
            // The answer is taken even when the peer is silent, so a request left unanswered still
            // uses up one queued answer.
            answer = m_peer->m_queue.isEmpty() ? m_peer->m_default : m_peer->m_queue.takeFirst();
        }
        if (silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.Status) + " Status\r\n";
        reply += "Content-Type: " + answer.ContentType + "\r\n";
        if (!answer.ContentEncoding.isEmpty())
            reply += "Content-Encoding: " + answer.ContentEncoding + "\r\n";
        // The announced length covers body and filler, 10 and 1000 giving 1010. Without it, the
        // closing of the connection marks the end of the body.
        if (!answer.NoLength)
            reply += "Content-Length: " + QByteArray::number(answer.Body.size() + answer.Filler)
                + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += answer.Body;
        if (answer.Filler > 0) {
            Stream(socket, reply, answer.Filler);
            return;
        }
        socket->write(reply);
        socket->disconnectFromHost();
    }

    // Writes head and filler a piece at a time, as the connection takes them, and notes how far
    // it got when the connection ends.
    void Stream(QTcpSocket *socket, const QByteArray &head, qint64 filler)
    {
        static constexpr qint64 piece = 1024 * 1024;
        {
            QMutexLocker lock(&m_peer->m_mutex);
            m_peer->m_sent = {};
        }
        // Shared, because the lambda is copied into the signal's handler and both copies must
        // count down the same number after this method has returned.
        auto left = std::make_shared<qint64>(filler);
        auto topUp = [this, socket, left] {
            // A piece is added only while less than one piece is waiting, so under 2 MiB is held
            // in memory however large the filler is.
            while (*left > 0 && socket->bytesToWrite() < piece
                   && socket->state() == QAbstractSocket::ConnectedState) {
                const qint64 n = qMin(piece, *left);
                socket->write(QByteArray(n, 'x'));
                *left -= n;
            }
            if (*left == 0 && socket->bytesToWrite() == 0) {
                {
                    QMutexLocker lock(&m_peer->m_mutex);
                    m_peer->m_sent.Complete = true;
                }
                // At -1 neither condition above holds any more, so later bytesWritten signals
                // cannot finish the answer twice.
                --*left; // once
                socket->disconnectFromHost();
            }
        };
        // Connected before the head is written, so Written counts the head's bytes along with the
        // filler's.
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, topUp](qint64 n) {
            {
                QMutexLocker lock(&m_peer->m_mutex);
                m_peer->m_sent.Written += n;
            }
            topUp();
        });
        auto ended = [this] {
            QMutexLocker lock(&m_peer->m_mutex);
            m_peer->m_sent.Ended = true;
        };
        QObject::connect(socket, &QTcpSocket::disconnected, this, ended);
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, ended);
        socket->write(head);
        topUp();
    }

    TLoopbackPeer *m_peer;
    QTcpServer *m_server = nullptr;
};

// The first header of that name wins, in any case of letters. A missing header and an empty one
// both give an empty value.
QByteArray TLoopbackPeer::TRequest::Header(const QByteArray &name) const
{
    for (const auto &h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// With Tls, an empty path is replaced by the run's own certificate or key. Pass both or neither,
// as the two must belong together.
TLoopbackPeer::TLoopbackPeer(bool Tls, const QString &certFile, const QString &keyFile)
    : m_tls(Tls),
      m_certFile(Tls && certFile.isEmpty() ? TestCertificateFile() : certFile),
      m_keyFile(Tls && keyFile.isEmpty() ? TestKeyFile() : keyFile)
{
    m_server = new TLoopbackPeerServer(this);
    // Possible only because the server has no QObject parent; the peer is handed to it as a plain
    // pointer.
    m_server->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until Listen has run over there, so m_port is set before the check below and before
    // BaseUrl is used.
    QMetaObject::invokeMethod(
        m_server, [this] { m_port = m_server->Listen(m_tls, m_certFile, m_keyFile); }, Qt::BlockingQueuedConnection);
    if (m_port == 0) {
        std::fprintf(stderr, "loopback peer: cannot listen\n");
        std::abort();
    }
}

TLoopbackPeer::~TLoopbackPeer()
{
    // Deleted on its own thread, with its sockets as children. This has to come before quit, as
    // the call needs the thread's event loop still running.
    QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString TLoopbackPeer::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(m_tls ? u"https" : u"http").arg(m_port);
}

void TLoopbackPeer::Queue(const TAnswer &answer)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(answer);
}

void TLoopbackPeer::QueueFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "loopback peer: cannot read %s\n", qPrintable(path));
        std::abort();
    }
    QueueBody(f.readAll());
}

void TLoopbackPeer::SetDefault(const TAnswer &answer)
{
    QMutexLocker lock(&m_mutex);
    m_default = answer;
}

void TLoopbackPeer::SetSilent(bool silent)
{
    QMutexLocker lock(&m_mutex);
    m_silent = silent;
}

TLoopbackPeer::TSent TLoopbackPeer::LastSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_sent;
}

QList<TLoopbackPeer::TRequest> TLoopbackPeer::Requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void TLoopbackPeer::ClearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

namespace {

// Creates the certificate and key in a temporary folder that is removed along with this object.
struct TRunCertificate
{
    QTemporaryDir Dir;
    QString Cert;
    QString Key;
    TRunCertificate() { TLoopbackPeer::MakeCertificate(Dir.path(), &Cert, &Key); }
};

TRunCertificate &RunCertificate()
{
    // Made on first use and kept until the process ends, so the peers of one run share a
    // certificate.
    static TRunCertificate c;
    return c;
}

} // namespace

QString TLoopbackPeer::TestCertificateFile()
{
    return RunCertificate().Cert;
}

QString TLoopbackPeer::TestKeyFile()
{
    return RunCertificate().Key;
}

bool TLoopbackPeer::MakeCertificate(const QString &dir, QString *certFile, QString *keyFile)
{
    const QString cert = dir + QStringLiteral("/peer.crt");
    const QString key = dir + QStringLiteral("/peer.key");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    *certFile = cert;
    *keyFile = key;
    return true;
}

// Adds to the process-wide default, so it concerns connections configured from that default
// afterwards. Call it before the client under test connects.
void TLoopbackPeer::TrustCertificate(const QString &certFile)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(certFile, QSsl::Pem);
    QSslConfiguration::setDefaultConfiguration(conf);
}
