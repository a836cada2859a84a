#pragma once

// An FTP server on loopback for the tests: Debian's pyftpdlib in a child process, serving a
// temporary folder to one user, on a port the system chose. With Tls it speaks explicit FTPS
// (AUTH TLS required on control and data) with the run's test certificate for 127.0.0.1. With
// StallAfter it takes that many bytes of an upload into the file and then stops reading and
// answering, as a server that hangs mid-way.

#include "common/loopbackpeer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class THpFtpPeer
{
public:
    static constexpr const char *User = "hp";
    static constexpr const char *Password = "geheim";

    explicit THpFtpPeer(bool Tls = false, int StallAfter = -1)
    {
        QFile script(m_dir.filePath(QStringLiteral("server.py")));
        script.open(QIODevice::WriteOnly);
        script.write(R"(import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_FTPHandler, TLS_DTPHandler
from pyftpdlib.servers import FTPServer
import logging
class DTP(TLS_DTPHandler):
    # libcurl starts the data connection's TLS before its transfer command; the handler
    # would take that for a disconnect.
    def readable(self):
        if self._ssl_requested and not self._ssl_established:
            return True
        return super().readable()
class StallingDTP(DTPHandler):
    def handle_read(self):
        self.ac_in_buffer_size = max(1, STALL - self.tot_bytes_received)
        super().handle_read()
        self.file_obj.flush()
        if self.tot_bytes_received >= STALL:
            self.ioloop.modify(self._fileno, 0) # read no more
    handle_read_event = handle_read
    def handle_close(self):
        if self.tot_bytes_received < STALL: # past it, the end of the upload is not answered
            super().handle_close()
STALL = int(sys.argv[4]) if len(sys.argv) == 5 else -1
logging.disable(logging.CRITICAL)
root = sys.argv[1]
auth = DummyAuthorizer()
auth.add_user(sys.argv[2], sys.argv[3], root, perm='elradfmw')
if len(sys.argv) > 5:
    handler = TLS_FTPHandler
    handler.certfile = sys.argv[4]
    handler.keyfile = sys.argv[5]
    handler.tls_control_required = True
    handler.tls_data_required = True
    handler.dtp_handler = DTP
else:
    handler = FTPHandler
    if STALL >= 0:
        handler.dtp_handler = StallingDTP
handler.authorizer = auth
server = FTPServer(('127.0.0.1', 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
)");
        script.close();
        QDir(m_dir.path()).mkpath(QStringLiteral("root"));
        QStringList args{script.fileName(), Root(), QLatin1String(User), QLatin1String(Password)};
        if (Tls)
            args << TLoopbackPeer::TestCertificateFile() << TLoopbackPeer::TestKeyFile();
        else if (StallAfter >= 0)
            args << QString::number(StallAfter);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(20000))
            m_port = m_process.readLine().trimmed().toUShort();
    }
    ~THpFtpPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool Running() const { return m_port != 0; }
    quint16 Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The user's folder on the server.
    QString Root() const { return m_dir.filePath(QStringLiteral("root")); }
    // The bytes of a file below the user's folder; empty and false when there is none.
    bool ReadFile(const QString &path, QByteArray *bytes) const
    {
        QFile f(QDir(Root()).filePath(path));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        *bytes = f.readAll();
        return true;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
