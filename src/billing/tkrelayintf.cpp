/*
 * Carries requests to the telephone partner as fixed-size frames over a local stream socket and
 * reads back one frame for each. The public calls put their data into m_block and hand a code to
 * Request, which connects when needed, sends a copy of the block and, after a complete answer,
 * stores the answer's data in m_block again. The connection stays open between requests; Fail
 * closes it, so the next request opens a new one.
 */
#include "billing/tkrelayintf.h"

#include "foundation/core/ansitext.h"
#include "foundation/settings/configstatus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kSocketKey = QStringLiteral("Settings/Interfaces/Telefon/Socket");

bool TrustedUid(uid_t uid)
{
    return uid == getuid() || uid == 0;
}

// Waits for the socket to become ready for events; false at the deadline.
bool WaitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        // The remaining time is computed anew on each pass, so a signal that interrupts poll does
        // not extend the wait.
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        pollfd p {fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

TTKRelayIntf::TTKRelayIntf(const QString &SocketPath) : m_path(SocketPath), m_block(BlockSize, '\0')
{
}

TTKRelayIntf::~TTKRelayIntf()
{
    Disconnect();
}

QString TTKRelayIntf::DefaultSocketPath()
{
    const QString set = OpenUserSettings()->value(kSocketKey).toString();
    if (!set.isEmpty())
        return set;
    const QString home = GastrionHome();
    const QString runtime = home.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        : QDir(home).filePath(QStringLiteral("run"));
    return QDir(runtime).filePath(QStringLiteral("TK-Relay"));
}

bool TTKRelayIntf::CheckConnection()
{
    return Request(ReqCheckConnection);
}

bool TTKRelayIntf::GetAccountData(TTKRelay_AccountRec &Rec)
{
    const bool ok = Request(ReqAccountData);
    // After a failed connection or a broken answer this decodes the data left from before, so Rec
    // holds a new record only when the result is true.
    Rec = TTKRelay_AccountRec::FromBytes(
        QByteArrayView(m_block).sliced(DataOffset, TTKRelay_AccountRec::Size));
    return ok;
}

bool TTKRelayIntf::CheckIn(int Nebenstelle, const QString &Name)
{
    qToLittleEndian<qint32>(Nebenstelle, m_block.data() + DataOffset);
    WriteAnsiField(m_block, DataOffset + 4, NameLength, Name);
    return Request(ReqCheckIn);
}

bool TTKRelayIntf::CheckOut(int Nebenstelle)
{
    qToLittleEndian<qint32>(Nebenstelle, m_block.data() + DataOffset);
    return Request(ReqCheckOut);
}

bool TTKRelayIntf::Fail(const QString &why)
{
    // Closing matters as much as the message: an answer arriving late on the old connection would
    // otherwise be read as the answer to the next request.
    m_error = why;
    Disconnect();
    return false;
}

void TTKRelayIntf::Disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool TTKRelayIntf::Connect()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // sun_path holds 108 bytes on Linux and must keep a closing zero, so a path of 107 bytes still
    // fits and one of 108 is refused.
    if (m_path.isEmpty() || path.size() >= qsizetype(sizeof addr.sun_path))
        return Fail(QStringLiteral("invalid socket path"));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));

    // Another user who may write the folder could put a socket of his own in its place.
    struct stat dir
    {
    };
    const QByteArray dirName = QFile::encodeName(QFileInfo(m_path).absolutePath());
    if (::stat(dirName.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return Fail(QStringLiteral("no socket folder"));
    // A folder of mode 0755 passes this test, one of mode 0775 fails on the group's write bit.
    if (!TrustedUid(dir.st_uid) || (dir.st_mode & (S_IWGRP | S_IWOTH)))
        return Fail(QStringLiteral("socket folder writable by others"));
    struct stat sock
    {
    };
    // lstat does not follow a symbolic link, so a link in the socket's place fails the S_ISSOCK
    // test.
    if (::lstat(path.constData(), &sock) != 0 || !S_ISSOCK(sock.st_mode))
        return Fail(QStringLiteral("no partner"));

    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return Fail(QStringLiteral("no socket"));
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return Fail(QStringLiteral("no partner"));
        if (!WaitFor(m_fd, POLLOUT, QDeadlineTimer(TimeoutMs)))
            return Fail(QStringLiteral("partner does not answer"));
        // Being writable only says that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return Fail(QStringLiteral("no partner"));
    }
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !TrustedUid(cred.uid))
        return Fail(QStringLiteral("partner runs under another user"));
    return true;
}

TTKRelayIntf::TSend TTKRelayIntf::SendFrame(const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < BlockSize) {
        // send may take only part of the frame: after 600 of 1024 bytes the loop goes on with the
        // other 424. MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would
        // end the program.
        const ssize_t n
            = ::send(m_fd, m_frame.constData() + sent, size_t(BlockSize - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(m_fd, POLLOUT, deadline))
            continue;
        const bool closed = n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN);
        // Closed is reported only while no byte has gone out, since only then can Request send the
        // whole frame again without the partner receiving a part of it twice.
        return sent == 0 && closed ? TSend::Closed : TSend::Failed;
    }
    return TSend::Sent;
}

bool TTKRelayIntf::Request(TRequest code)
{
    m_error.clear();
    m_frame = m_block;
    qToLittleEndian<qint32>(code, m_frame.data());
    // Has to be noted before Connect, which would make a new connection look like a kept one.
    const bool kept = m_fd >= 0;
    if (!Connect())
        return false;
    const QDeadlineTimer deadline(TimeoutMs);
    TSend sent = SendFrame(deadline);
    // A partner that restarted has closed the connection kept from before; the request never
    // reached it and goes once more over a new connection, so that no check-in is lost.
    if (sent == TSend::Closed && kept) {
        Disconnect();
        if (!Connect())
            return false;
        sent = SendFrame(deadline);
    }
    if (sent != TSend::Sent)
        return Fail(QStringLiteral("request not sent"));
    QByteArray answer(BlockSize, '\0');
    qsizetype got = 0;
    while (got < BlockSize) {
        const ssize_t n = ::recv(m_fd, answer.data() + got, size_t(BlockSize - got), 0);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(m_fd, POLLIN, deadline))
            continue;
        return Fail(n == 0 ? QStringLiteral("answer of wrong size")
                           : QStringLiteral("partner does not answer"));
    }
    // A partner that sends more than one frame is out of step with us.
    char extra;
    // The socket does not block, so with nothing further waiting recv returns -1 and the answer
    // stands.
    if (::recv(m_fd, &extra, 1, MSG_PEEK) > 0)
        return Fail(QStringLiteral("answer of wrong size"));
    std::memcpy(m_block.data() + DataOffset, answer.constData() + DataOffset,
                size_t(BlockSize - DataOffset));
    // A refusal is still a complete answer: its data has already been taken into m_block, and the
    // connection stays open for the next request.
    if (qFromLittleEndian<qint32>(answer.constData()) != 1) {
        m_error = QStringLiteral("refused");
        return false;
    }
    return true;
}
