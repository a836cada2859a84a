/*
 * Brings up a throwaway PostgreSQL server with TLS for a test and takes it down again. The
 * constructor makes the certificates first and goes on to the start only if that worked, since the
 * server is configured with them. The external programs run through RunTool, whose answer lands in
 * m_problem during setup: empty means go on, a text ends the setup or, for a taken port, leads to
 * another attempt. m_running is true only after a successful start and tells the destructor
 * whether there is a server to stop.
 */
#include "common/tlspgserver.h"

#include "common/pgsessionstash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kPgBin = QStringLiteral("/usr/lib/postgresql/15/bin");

// Runs a program to its end; the server's tools run as "postgres" when the test runs as root,
// as the server refuses root. Empty when it succeeded; else what it said.
QString RunTool(const QString &program, const QStringList &args, bool asServer = false)
{
    QProcess p;
    // Callers get one text, whichever channel the tool complained on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The "--" ends runuser's own options, so that arguments such as -D reach the program.
    if (asServer && geteuid() == 0)
        p.start(QStringLiteral("runuser"),
                QStringList {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                             program}
                    + args);
    else
        p.start(program, args);
    if (!p.waitForStarted())
        return program + QStringLiteral(" cannot be started");
    // A tool that asks for input meets its end at once instead of waiting for an answer.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QString said = QString::fromLocal8Bit(p.readAll());
    // A crash counts as a failure like an exit code other than 0. The program's name keeps the
    // result non-empty even when the tool failed silently, since callers take an empty text for
    // success.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(": ") + said;
    return QString();
}

// Hands a file or folder to the server's login when the test runs as root.
void GiveToServer(const QString &path)
{
    // Without root the server runs under the test's own login, which owns the files already.
    if (geteuid() != 0)
        return;
    if (const passwd *pw = getpwnam("postgres")) [[maybe_unused]]
        int rc = chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid);
}

} // namespace

TTlsPgServer::TTlsPgServer()
{
    // Leaving here keeps m_running false, so the destructor does not call pg_ctl.
    if (!QFileInfo::exists(kPgBin + QStringLiteral("/initdb"))) {
        m_problem = QStringLiteral("PostgreSQL 15 is not installed");
        return;
    }
    // The server's login reaches its folder below the test's.
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (MakeCertificates())
        m_running = Start();
}

TTlsPgServer::~TTlsPgServer()
{
    // Kept sessions of the test program belong to a server that is going away.
    PgSessionStashFlush();
    // An immediate stop skips the orderly shutdown, which costs nothing as the data goes too. -w
    // waits for the end, because m_dir is removed right after this body.
    if (m_running)
        RunTool(kPgBin + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("pgdata")),
                 QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                 QStringLiteral("stop")},
                true);
}

bool TTlsPgServer::MakeCertificates()
{
    const QString ssl = QStringLiteral("openssl");
    // -nodes leaves the keys unencrypted, so neither openssl nor the server asks for a passphrase.
    const QStringList ecKey
        = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    auto file = [this](const char *name) { return m_dir.filePath(QString::fromLatin1(name)); };
    {
        // The block closes the file, so its text is written out before openssl reads it as
        // -extfile.
        QFile ext(file("server.ext"));
        if (!ext.open(QIODevice::WriteOnly)
            || ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n") < 0) {
            m_problem = QStringLiteral("cannot write server.ext");
            return false;
        }
    }
    for (const char *ca : {"ca", "other-ca"}) {
        const QString base = QString::fromLatin1(ca);
        m_problem = RunTool(
            ssl,
            QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                + QStringList {
                    QStringLiteral("-keyout"), m_dir.filePath(base + QStringLiteral(".key")),
                    QStringLiteral("-out"), m_dir.filePath(base + QStringLiteral(".crt")),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Test-CA ") + base});
        if (!m_problem.isEmpty())
            return false;
    }
    // The server's certificate takes two steps: a request made with its own key, then the
    // signature with the key of "ca". A failed request skips the signing and keeps its message.
    m_problem
        = RunTool(ssl,
                  QStringList {QStringLiteral("req")} + ecKey
                      + QStringList {QStringLiteral("-keyout"), file("server.key"),
                                     QStringLiteral("-out"), file("server.csr"),
                                     QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
    if (m_problem.isEmpty())
        m_problem
            = RunTool(ssl,
                      {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       file("server.csr"), QStringLiteral("-CA"), file("ca.crt"),
                       QStringLiteral("-CAkey"), file("ca.key"), QStringLiteral("-CAcreateserial"),
                       QStringLiteral("-out"), file("server.crt"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-extfile"), file("server.ext")});
    return m_problem.isEmpty();
}

bool TTlsPgServer::Start()
{
    const QString data = m_dir.filePath(QStringLiteral("pgdata"));
    // Made here because the server's login may only pass through m_dir, not create anything in it.
    QDir().mkpath(data);
    GiveToServer(data);
    m_problem
        = RunTool(kPgBin + QStringLiteral("/initdb"),
                  {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                   QStringLiteral("--auth=trust"), QStringLiteral("--encoding=UTF8"),
                   QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                  true);
    if (!m_problem.isEmpty())
        return false;
    // The server reads its key only when nobody else may.
    for (const char *name : {"server.crt", "server.key"}) {
        // The server looks up the bare names server.crt and server.key from its start options in
        // the data folder.
        const QString target = QDir(data).filePath(QString::fromLatin1(name));
        QFile::copy(m_dir.filePath(QString::fromLatin1(name)), target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GiveToServer(target);
    }
    // A loopback port below the range of outgoing connections; another server may take it
    // between the probe and the start, so a start that finds it taken tries another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The upper bound is excluded: 20000 to 31999.
        const int port = QRandomGenerator::global()->bounded(20000, 32000);
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        // A connection means that somebody listens there already; this uses up one of the five
        // attempts.
        if (probe.waitForConnected(200))
            continue;
        const QString log = m_dir.filePath(QStringLiteral("server.log"));
        // Created here for the same reason as the data folder, and emptied so that the search
        // below sees this attempt's messages alone.
        QFile(log).open(QIODevice::WriteOnly | QIODevice::Truncate);
        GiveToServer(log);
        // -w waits up to 60 seconds until the server takes connections, so a test may connect once
        // the object exists. -k puts the Unix socket into the data folder, where the server's
        // login may write.
        m_problem
            = RunTool(kPgBin + QStringLiteral("/pg_ctl"),
                      {QStringLiteral("-D"), data, QStringLiteral("-l"), log, QStringLiteral("-w"),
                       QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                       QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c ssl=on "
                                      "-c ssl_cert_file=server.crt -c ssl_key_file=server.key "
                                      "-c fsync=off -c synchronous_commit=off -c autovacuum=off")
                           .arg(port)
                           .arg(data),
                       QStringLiteral("start")},
                      true);
        if (m_problem.isEmpty()) {
            m_port = port;
            return true;
        }
        // Only a taken port is worth another attempt; any other failure ends the start with its
        // message in m_problem.
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains("already in use"))
            return false;
    }
    return false;
}

TDbSettings TTlsPgServer::Settings(const QString &host, const QString &sslmode,
                                   const QString &rootCert, const QString &database) const
{
    TDbSettings s;
    // The port drawn at the start travels inside SERVER, for example "localhost:20500".
    s.SERVER = QStringLiteral("%1:%2").arg(host).arg(m_port);
    s.DATABASE = database;
    s.USERNAME = QStringLiteral("postgres");
    s.sslmode = sslmode;
    s.sslrootcert = rootCert;
    return s;
}
