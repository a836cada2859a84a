// A stand-in for the telephone partner program: serves call records from a file of 122-byte
// records on a local socket and logs each request it receives, one line each, to stdout and to
// the log file. Modes: "normal" answers every request, "silent" reads requests and never
// answers, "short" answers with half a frame and hangs up.
//
//   tkrelaypeer <socket> [--records file] [--log file] [--mode normal|silent|short]

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QtEndian>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Requests and answers both have this fixed size. No frame carries its length, so a reader finds
// the end by counting bytes.
constexpr int kFrame = 1024;
constexpr int kRecord = 122;

// Collects exactly kFrame bytes, since a stream socket may deliver a frame in pieces: after 400
// bytes the next recv asks for 624 at offset 400. A hang-up (0) or an error gives false, and the
// partly filled frame is then not used.
bool ReadFrame(int fd, QByteArray &frame)
{
    frame.fill('\0', kFrame);
    int got = 0;
    while (got < kFrame) {
        const ssize_t n = ::recv(fd, frame.data() + got, size_t(kFrame - got), 0);
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: tkrelaypeer <socket> [--records f] [--log f] [--mode m]\n");
        return 2;
    }
    const QString socketPath = args[1];
    QString recordsFile, logFile, mode = QStringLiteral("normal");
    // Options are read in pairs; an unknown pair is skipped, and a last option without a value is
    // ignored.
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--records")
            recordsFile = args[i + 1];
        else if (args[i] == u"--log")
            logFile = args[i + 1];
        else if (args[i] == u"--mode")
            mode = args[i + 1];
    }
    // Stays empty without a readable file; a request 9001 then gets result 0.
    QByteArray records;
    if (!recordsFile.isEmpty()) {
        QFile f(recordsFile);
        if (f.open(QIODevice::ReadOnly))
            records = f.readAll();
    }
    QFile log(logFile);
    if (!logFile.isEmpty())
        log.open(QIODevice::Append | QIODevice::Text);
    // Flushes after each line, so that a test sees the request at once and a kill loses no line.
    auto say = [&](const QString &line) {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
        if (log.isOpen()) {
            log.write(line.toUtf8() + '\n');
            log.flush();
        }
    };

    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The path needs room for its closing zero too, which the zeroed addr supplies.
    if (path.size() >= qsizetype(sizeof addr.sun_path))
        return 2;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    // A killed run leaves its socket file behind and bind fails on an existing path, hence the
    // unlink before.
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::chmod(path.constData(), 0600) != 0 || ::listen(server, 4) != 0) {
        std::perror("tkrelaypeer");
        return 1;
    }
    // Tells whoever started it that it listens.
    std::printf("ready\n");
    std::fflush(stdout);
    // Lives outside the accept loop: a new connection goes on with the next record, a restarted
    // process with the first.
    qsizetype next = 0;
    for (;;) {  // ends when killed
        const int fd = ::accept(server, nullptr, nullptr);
        if (fd < 0)
            continue;
        QByteArray frame;
        while (ReadFrame(fd, frame)) {
            const qint32 code = qFromLittleEndian<qint32>(frame.constData());
            const qint32 number = qFromLittleEndian<qint32>(frame.constData() + 4);
            QString line = QString::number(code);
            if (code == 9002 || code == 9003)
                line += u' ' + QString::number(number);
            if (code == 9002) {
                // Read unsigned and capped: a length byte of 200 gives 30, not a negative number.
                const int len = std::min<int>(quint8(frame[8]), 30);
                line += u' ' + QString::fromLatin1(frame.constData() + 9, len);
            }
            say(line);
            if (mode == u"silent")
                continue;
            QByteArray answer(kFrame, '\0');
            qint32 result = 1;
            if (code == 9001) {
                // With 244 bytes of records, the requests at offsets 0 and 122 get a record and
                // the third gets result 0. An incomplete last record is not sent.
                if (next + kRecord <= records.size()) {
                    std::memcpy(answer.data() + 4, records.constData() + next, kRecord);
                    next += kRecord;
                } else {
                    result = 0;
                }
            } else if (code < 9000 || code > 9003) {
                result = 0;
            }
            qToLittleEndian<qint32>(result, answer.data());
            if (mode == u"short") {
                ::send(fd, answer.constData(), kFrame / 2, MSG_NOSIGNAL);
                // Leaves the read loop for the close below; the next client is still accepted.
                break;
            }
            ::send(fd, answer.constData(), kFrame, MSG_NOSIGNAL);
        }
        ::close(fd);
    }
}
