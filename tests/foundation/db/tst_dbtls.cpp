/*
 * Runs a TLS-capable PostgreSQL server for the whole test object and checks how connections to it
 * are refused, accepted and judged for encryption. initTestCase must come first: it starts the
 * server and copies its root certificate to an awkward file name, and the later tests build their
 * settings from that server. The two address tests need no connection and check only how a server
 * name is split and whether it means this machine. The last test leaves the library calls behind
 * and runs the administration program, which gets its settings through gastrion.ini alone.
 */
#include "common/adminrun.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "common/tlspgserver.h"
#include "foundation/db/dberror.h"
#include "foundation/db/serverrights.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/inifile.h"
#include "masterdata/dbbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// The German sentence a refused encrypted connection begins with, for the server as named.
QString TlsRefusedStart(const TDbSettings &s)
{
    // Both values go into one arg() call, which replaces in a single pass, so a percent sign
    // inside the server name could not be taken for a placeholder. The server appears as the
    // settings spell it.
    return QStringLiteral("Die verschlüsselte Verbindung zum Datenbankserver \"%1\" (sslmode %2) "
                          "kam nicht zustande.")
        .arg(s.SERVER, s.sslmode);
}

// Stores the connection settings where the administration program looks for them. All six keys are
// written on each call, so a second call leaves nothing of the first: the unencrypted run
// overwrites the earlier sslrootcert with an empty value. The function has to return void because
// QVERIFY leaves it with a plain return; the calling test then goes on with the failure already
// recorded.
void WriteTlsIni(const TDbSettings &s)
{
    TIniFile f(QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini")));
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), s.SERVER);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), s.DATABASE);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), s.USERNAME);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("PASSWORD"), s.PASSWORD);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("sslmode"), s.sslmode);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("sslrootcert"), s.sslrootcert);
    QVERIFY(f.Save());
}

} // namespace

// The server and the certificate copy are shared by the tests, while each test opens and closes
// connections under names of its own.
class TestDbTls : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTlsPgServer> m_server;
    // Lives as long as the test object and is removed with it. It holds the copied root
    // certificate and is also the folder in which the missing certificate is looked for.
    QTemporaryDir m_files;
    // The right root certificate under a name that libpq reads only when it is quoted.
    QString m_quotedRoot;

    // The data table carries this choice as an int, and the test casts it back before calling
    // RootFile. The rows cannot hold the path itself as simply, since it depends on the running
    // server and the temporary folder.
    enum TRoot { RightRoot, OtherRoot, NoRootFile };
    QString RootFile(TRoot root) const
    {
        switch (root) {
        case RightRoot:
            return m_quotedRoot;
        case OtherRoot:
            return m_server->OtherRootCert();
        case NoRootFile:
            break;
        }
        // The folder exists and only the file is absent, so the refusal comes from the missing
        // certificate file itself.
        return m_files.filePath(QStringLiteral("fehlt.crt"));
    }

private slots:
    // A skip or a failure here keeps QtTest from running the test functions, which use m_server
    // without checking it.
    void initTestCase()
    {
        // libpq's words as the tests look for them, whatever the machine's language.
        qputenv("LANGUAGE", "en");
        // The check is for this one path, so a PostgreSQL installed elsewhere or in another major
        // version skips the whole test.
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb")))
            QSKIP("PostgreSQL 15 is not installed");
        // The constructor reports trouble through Problem(): an empty text means that the server
        // can be used, anything else is shown as the reason of the failure.
        m_server = std::make_unique<TTlsPgServer>();
        QVERIFY2(m_server->Problem().isEmpty(), qPrintable(m_server->Problem()));
        // Blanks, single quotes and a backslash (doubled only for C++) each have a meaning in a
        // libpq connection string. The path arrives whole only if the value is quoted and the
        // quotes and the backslash in it are escaped.
        m_quotedRoot = m_files.filePath(QStringLiteral("Stamm 'Hotel' \\ 2.crt"));
        QVERIFY(QFile::copy(m_server->RootCert(), m_quotedRoot));
    }

    // QtTest calls this after a skipped initTestCase too; resetting the empty pointer then does
    // nothing.
    void cleanupTestCase() { m_server.reset(); }

    // Local are an empty host, a path, localhost in any case, the whole 127/8 block and the IPv6
    // loopback in its spellings. The rows with false sit close to these on purpose: comparing only
    // the beginning would take "127.0.0.1.hotel.example" for this machine.
    void thisMachine_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow("no host") << QString() << true;
        QTest::newRow("socket folder") << QStringLiteral("/var/run/postgresql") << true;
        QTest::newRow("localhost") << QStringLiteral("localhost") << true;
        QTest::newRow("localhost in capitals") << QStringLiteral("LocalHost") << true;
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("elsewhere in 127/8") << QStringLiteral("127.45.6.7") << true;
        QTest::newRow("::1") << QStringLiteral("::1") << true;
        QTest::newRow("::1 written out") << QStringLiteral("0:0:0:0:0:0:0:1") << true;
        QTest::newRow("[::1]") << QStringLiteral("[::1]") << true;
        QTest::newRow("server name") << QStringLiteral("dbserver") << false;
        QTest::newRow("name beginning with localhost")
            << QStringLiteral("localhost.hotel.example") << false;
        QTest::newRow("name beginning with 127")
            << QStringLiteral("127.0.0.1.hotel.example") << false;
        QTest::newRow("LAN address") << QStringLiteral("192.168.1.20") << false;
        QTest::newRow("128.0.0.1") << QStringLiteral("128.0.0.1") << false;
        QTest::newRow("::2") << QStringLiteral("::2") << false;
    }
    void thisMachine()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(IsThisMachine(host), local);
    }

    // The server is named as the settings name it, with or without a port; an IPv6 address
    // has a port only in brackets.
    void serverAddress_data()
    {
        // portGiven tells apart two cases that both have an empty port: "dbserver" has no colon
        // and gives false, "dbserver:" has one and gives true.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("portGiven");
        // Blanks around the whole entry are dropped before it is split.
        QTest::newRow("name and port")
            << S(" dbserver:5433 ") << S("dbserver") << S("5433") << true;
        QTest::newRow("name") << S("dbserver") << S("dbserver") << QString() << false;
        QTest::newRow("IPv4 and port") << S("10.0.0.5:5432") << S("10.0.0.5") << S("5432") << true;
        QTest::newRow("socket folder")
            << S("/var/run/postgresql") << S("/var/run/postgresql") << QString() << false;
        QTest::newRow("::1") << S("::1") << S("::1") << QString() << false;
        // Without brackets several colons mean a bare IPv6 address. A split at the last colon
        // would give the host "2001:db8:" and the port "5432".
        QTest::newRow("IPv6 ending in digits")
            << S("2001:db8::5432") << S("2001:db8::5432") << QString() << false;
        QTest::newRow("[::1]") << S("[::1]") << S("::1") << QString() << false;
        QTest::newRow("[::1]:5433") << S("[::1]:5433") << S("::1") << S("5433") << true;
        QTest::newRow("[2001:db8::1]:6543")
            << S("[2001:db8::1]:6543") << S("2001:db8::1") << S("6543") << true;
        // Splitting does not judge the port; "abc" is handed on as it was written.
        QTest::newRow("port not a number")
            << S("dbserver:abc") << S("dbserver") << S("abc") << true;
        QTest::newRow("empty port") << S("dbserver:") << S("dbserver") << QString() << true;
    }
    void serverAddress()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, portGiven);
        TDbSettings s;
        s.SERVER = server;
        const TServerAddress address = ServerAddress(s);
        QCOMPARE(address.host, host);
        QCOMPARE(address.port, port);
        QCOMPARE(address.portGiven, portGiven);
        QCOMPARE(ServerHost(s), host);
        // This shortcut holds for the rows above only, where a socket folder and ::1 are the only
        // local hosts. A new row with localhost or a 127 address needs the expression extended.
        QCOMPARE(IsThisMachine(host), host == u"::1" || host.startsWith(u'/'));
    }

    void refusedWithLibpqWords_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("root");
        // Holds a fragment of libpq's English text, which is why initTestCase sets the language.
        QTest::addColumn<QString>("libpq");
        // The certificate is made out to "localhost".
        QTest::newRow("certificate of another name")
            << QStringLiteral("127.0.0.1") << int(RightRoot)
            << QStringLiteral("does not match host name \"127.0.0.1\"");
        QTest::newRow("root certificate of another authority")
            << QStringLiteral("localhost") << int(OtherRoot)
            << QStringLiteral("certificate verify failed");
        QTest::newRow("no root certificate file")
            << QStringLiteral("localhost") << int(NoRootFile) << QStringLiteral("does not exist");
    }
    void refusedWithLibpqWords()
    {
        QFETCH(QString, host);
        QFETCH(int, root);
        QFETCH(QString, libpq);
        const TDbSettings s
            = m_server->Settings(host, QStringLiteral("verify-full"), RootFile(TRoot(root)));
        try {
            OpenDatabase(s, QString(), QStringLiteral("tls-refused"));
            // QFAIL returns from the function, so the close at its end would not be reached on
            // this path.
            CloseDatabase(QStringLiteral("tls-refused"));
            QFAIL("the connection was taken");
        } catch (const EDatabaseError &e) {
            // The refusal is marked on the exception itself, so callers need not search the
            // message for libpq's words.
            QVERIFY(e.TlsRefusal());
            QVERIFY2(e.Message().startsWith(TlsRefusedStart(s)), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QStringLiteral("Meldung der Datenbankbibliothek: "))
                         && e.Message().contains(libpq),
                     qPrintable(e.Message()));
            // The program's start says the same, without a probe that would fail alike, and so
            // does the unlock, never as a server out of reach.
            QString details;
            QCOMPARE(DbBackup::OpenFailureText(s, e, details), e.Message());
            QString text;
            QVERIFY(!DbBackup::OpenClosedDatabase(s, text, details));
            QCOMPARE(text, e.Message());
        }
        CloseDatabase(QStringLiteral("tls-refused"));
    }

    void acceptedWithRightRoot()
    {
        const TDbSettings s = m_server->Settings(QStringLiteral("localhost"),
                                                 QStringLiteral("verify-full"), m_quotedRoot);
        {
            QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("tls-taken"));
            QVERIFY(SessionEncrypted(db));
        }
        // The block above has ended by now and db with it: Qt wants no QSqlDatabase copy alive
        // when its connection is removed.
        CloseDatabase(QStringLiteral("tls-taken"));
    }

    // What check notes: a server of another machine reached without encryption. The session is
    // the loopback server's; the settings name the machine it stands for.
    void unencryptedLinkNoted_data()
    {
        // The columns are the mode the session is opened with, the server name put into the
        // settings afterwards, whether the session must be encrypted, and whether a note is due. A
        // note needs both a plain session and a foreign name, so each of the other rows lacks at
        // least one of the two.
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("noted");
        QTest::newRow("plain, another machine")
            << QStringLiteral("disable") << QStringLiteral("db.hotel.example:5432") << false
            << true;
        QTest::newRow("plain, 127.0.0.1")
            << QStringLiteral("disable") << QStringLiteral("127.0.0.1:5432") << false << false;
        QTest::newRow("plain, localhost")
            << QStringLiteral("disable") << QStringLiteral("localhost") << false << false;
        QTest::newRow("required, another machine")
            << QStringLiteral("require") << QStringLiteral("db.hotel.example:5432") << true
            << false;
        // Unset stays libpq's default, which encrypts where the server offers it.
        QTest::newRow("default, another machine")
            << QString() << QStringLiteral("db.hotel.example:5432") << true << false;
    }
    void unencryptedLinkNoted()
    {
        QFETCH(QString, sslmode);
        QFETCH(QString, named);
        QFETCH(bool, encrypted);
        QFETCH(bool, noted);
        TDbSettings s = m_server->Settings(QStringLiteral("127.0.0.1"), sslmode, QString());
        {
            QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("tls-note"));
            QCOMPARE(SessionEncrypted(db), encrypted);
            // Changed only after the session is open. The connection stays with the loopback
            // server, while the note is worked out from the new name and the real state of the
            // session.
            s.SERVER = named;
            const QString note = UnencryptedLinkText(s, db);
            QCOMPARE(!note.isEmpty(), noted);
            if (noted)
                QVERIFY2(note.startsWith(QStringLiteral("Hinweis: Die Verbindung zum "
                                                        "Datenbankserver \"%1\" auf einem anderen "
                                                        "Rechner ist nicht verschlüsselt")
                                             .arg(named)),
                         qPrintable(note));
        }
        CloseDatabase(QStringLiteral("tls-note"));
    }

    // The administration program reads both keys from gastrion.ini: refused with the server's
    // certificate of another name, accepted with the right root certificate.
    void adminTakesTlsSettings()
    {
        TTestEnvironment env;
        const QString root = RootFile(RightRoot);
        WriteTlsIni(m_server->Settings(QStringLiteral("127.0.0.1"), QStringLiteral("verify-full"),
                                       root, QStringLiteral("gastrion_tls")));
        // Only the host differs from the accepted run below: the root certificate is right, but
        // the server's certificate does not cover 127.0.0.1.
        const TRun refused = RunAdmin({QStringLiteral("check")});
        QCOMPARE(refused.exitCode, 1);
        // The sentence must stand on the first line of the error output; libpq's words may follow
        // anywhere after it.
        const QString first = refused.err.section(u'\n', 0, 0);
        QVERIFY2(first.startsWith(QStringLiteral("Fehler: Die verschlüsselte Verbindung")),
                 qPrintable(refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("does not match host name")),
                 qPrintable(refused.err));

        WriteTlsIni(m_server->Settings(QStringLiteral("localhost"), QStringLiteral("verify-full"),
                                       root, QStringLiteral("gastrion_tls")));
        // create has to run before check, which needs a finished database. The later unencrypted
        // check names gastrion_tls as well and relies on what is created here.
        const TRun created = RunAdmin({QStringLiteral("create")});
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const TRun checked = RunAdmin({QStringLiteral("check")});
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));
        QVERIFY2(!checked.out.contains(QStringLiteral("Hinweis")), qPrintable(checked.out));

        // Unencrypted to this machine: nothing to note.
        WriteTlsIni(m_server->Settings(QStringLiteral("localhost"), QStringLiteral("disable"),
                                       QString(), QStringLiteral("gastrion_tls")));
        const TRun plain = RunAdmin({QStringLiteral("check")});
        QVERIFY2(plain.exitCode == 0, qPrintable(plain.out + plain.err));
        QVERIFY2(!plain.out.contains(QStringLiteral("Hinweis")), qPrintable(plain.out));
    }
};

QTEST_MAIN(TestDbTls)
#include "tst_dbtls.moc"
