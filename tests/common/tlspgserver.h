#pragma once

#include "foundation/db/dbconnection.h"

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own that speaks TLS: a certificate authority made with
// openssl for it, a server certificate for the name "localhost" signed by that authority, and
// a second authority that signed nothing of the server's. It listens on 127.0.0.1 alone, takes
// the superuser "postgres" without a password and is stopped and removed with the object.
class TTlsPgServer
{
public:
    TTlsPgServer();
    ~TTlsPgServer();
    TTlsPgServer(const TTlsPgServer &) = delete;
    TTlsPgServer &operator=(const TTlsPgServer &) = delete;

    // Empty once the server runs; else why it could not be started (the test then skips).
    QString Problem() const { return m_problem; }
    // The root certificate that signed the server's, and one that did not.
    QString RootCert() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    QString OtherRootCert() const { return m_dir.filePath(QStringLiteral("other-ca.crt")); }
    // The server reached as host ("localhost" is the name in its certificate, "127.0.0.1" is
    // another) with the given TLS settings, on the database named.
    TDbSettings Settings(const QString &host, const QString &sslmode, const QString &rootCert,
                         const QString &database = QStringLiteral("postgres")) const;

private:
    bool MakeCertificates();
    bool Start();

    QTemporaryDir m_dir;
    QString m_problem;
    int m_port = 0;
    bool m_running = false;
};
