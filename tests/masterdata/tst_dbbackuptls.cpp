/*
 * Starts one TLS server for the whole class and makes the same backup twice over one open
 * connection. The first attempt uses settings whose host name the server certificate does not
 * cover. It must fail with the program's German message, followed by the library's own text, and
 * must leave no file. The second attempt uses matching settings and must write a file that is not
 * empty.
 */
#include "common/tlspgserver.h"
#include "masterdata/dbbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

// pg_dump reaches the server as the program's settings say: sslmode and sslrootcert go to it
// as PGSSLMODE and PGSSLROOTCERT.
class TestDbBackupTls : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTlsPgServer> m_server;
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        // The test looks for the English words "does not match host name". The variable is set
        // before anything else starts, so that child processes inherit it and do not translate
        // that text.
        qputenv("LANGUAGE", "en");
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb")))
            QSKIP("PostgreSQL 15 is not installed");
        m_server = std::make_unique<TTlsPgServer>();
        QVERIFY2(m_server->Problem().isEmpty(), qPrintable(m_server->Problem()));
    }

    void cleanupTestCase() { m_server.reset(); }

    void backupVerifiesServer()
    {
        // A name a connect string would have to quote; the environment takes it as it is.
        const QString root = m_files.filePath(QStringLiteral("Stamm 'Hotel' \\ 2.crt"));
        QVERIFY(QFile::copy(m_server->RootCert(), root));
        const TDbSettings right
            = m_server->Settings(QStringLiteral("localhost"), QStringLiteral("verify-full"), root);
        {
            // The handle lives in this inner block so that it is gone before CloseDatabase runs;
            // Qt expects no QSqlDatabase copy to be left when a connection is removed.
            QSqlDatabase db = OpenDatabase(right, QString(), QStringLiteral("backup-tls"));
            const QString file = m_files.filePath(QStringLiteral("gastrion.backup"));
            QString error;

            // The certificate is made out to "localhost".
            const TDbSettings otherName = m_server->Settings(QStringLiteral("127.0.0.1"),
                                                             QStringLiteral("verify-full"), root);
            // The connection was opened with the matching settings, so the refusal can come only
            // from the settings passed here.
            QVERIFY(!DbBackup::Backup(db, otherName, file, error));
            QVERIFY2(error.startsWith(QStringLiteral("Die verschlüsselte Verbindung zum "
                                                     "Datenbankserver \"%1\" (sslmode "
                                                     "verify-full) kam nicht zustande.")
                                          .arg(otherName.SERVER)),
                     qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral("Meldung der Datenbankbibliothek: "))
                         && error.contains(QStringLiteral("does not match host name")),
                     qPrintable(error));
            QVERIFY(!QFileInfo::exists(file));

            QVERIFY2(DbBackup::Backup(db, right, file, error), qPrintable(error));
            QVERIFY(QFileInfo(file).size() > 0);
        }
        CloseDatabase(QStringLiteral("backup-tls"));
    }
};

QTEST_MAIN(TestDbBackupTls)
#include "tst_dbbackuptls.moc"
