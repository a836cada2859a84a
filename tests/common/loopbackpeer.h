#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

class TLoopbackPeerServer;

// A partner program on loopback for tests: an HTTP server, or an HTTPS server with a certificate
// made for the run, on a thread of its own. It answers each request with the next queued answer
// (the default answer when none is queued) and records every request. A silent peer accepts and
// never answers.
class TLoopbackPeer
{
public:
    struct TRequest
    {
        QByteArray Method;
        QByteArray Path;
        QList<QPair<QByteArray, QByteArray>> Headers;
        QByteArray Body;
        // The value of a header, its name compared without regard to case.
        QByteArray Header(const QByteArray &name) const;
    };
    struct TAnswer
    {
        int Status = 200;
        QByteArray Body;
        QByteArray ContentType = "text/xml; charset=utf-8";
        QByteArray ContentEncoding = {}; // sent as "Content-Encoding" when set
        // Bytes ("x") sent after Body in pieces as the connection takes them, so that a large
        // answer is never held whole; counted in the Content-Length unless NoLength, where the
        // body ends with the connection.
        qint64 Filler = 0;
        bool NoLength = false;
    };
    // How far the last answer with filler got: bytes handed to the connection, whether all were,
    // and whether the connection has ended.
    struct TSent
    {
        qint64 Written = 0;
        bool Complete = false;
        bool Ended = false;
    };

    // Tls: HTTPS with the run's certificate (TestCertificateFile), or with the given one.
    // Listens on 127.0.0.1 at once.
    explicit TLoopbackPeer(bool Tls, const QString &certFile = QString(),
                           const QString &keyFile = QString());
    ~TLoopbackPeer();
    TLoopbackPeer(const TLoopbackPeer &) = delete;
    TLoopbackPeer &operator=(const TLoopbackPeer &) = delete;

    quint16 Port() const { return m_port; }
    // "https://127.0.0.1:<port>/" (or http).
    QString BaseUrl() const;

    void Queue(const TAnswer &answer);
    void QueueBody(const QByteArray &body) { Queue({200, body}); }
    // Queues the bytes of a file; fails the test run loudly when it cannot be read.
    void QueueFile(const QString &path);
    void SetDefault(const TAnswer &answer);
    void SetSilent(bool silent);
    QList<TRequest> Requests() const;
    TSent LastSent() const;
    void ClearRequests();

    // The run's certificate for 127.0.0.1 ("localhost"), made once per process with openssl, and
    // its key. Empty when openssl failed.
    static QString TestCertificateFile();
    static QString TestKeyFile();
    // Makes a self-signed certificate and key into dir; false when openssl failed.
    static bool MakeCertificate(const QString &dir, QString *certFile, QString *keyFile);
    // Lets the program's TLS connections of this process trust the certificate in the file.
    static void TrustCertificate(const QString &certFile);

private:
    friend class TLoopbackPeerServer;
    QThread m_thread;
    TLoopbackPeerServer *m_server = nullptr;
    quint16 m_port = 0;
    bool m_tls;
    QString m_certFile;
    QString m_keyFile;
    mutable QMutex m_mutex;
    QList<TAnswer> m_queue;
    TAnswer m_default;
    bool m_silent = false;
    QList<TRequest> m_requests;
    TSent m_sent;
};
