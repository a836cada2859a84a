#pragma once

#include "common/adminrun.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

// The statements of an administrator's advice, run as printed in psql as the server's
// superuser, starting in psql's default database: "mit der Datenbank "X" verbunden" becomes
// psql's \connect to X as written, each statement quoted in the advice follows as it stands.
// The first statement that fails stops psql; what it said, and its exit code.
inline TRun RunAdviceInPsql(const QString &advice)
{
    static const QRegularExpression database(
        QStringLiteral("mit der Datenbank (\"(?:[^\"]|\"\")*\") verbunden"));
    static const QRegularExpression statement(
        QStringLiteral("\"((?:ALTER DATABASE|GRANT|DO) .*?;)\"[ .]"));
    QString script;
    const QRegularExpressionMatch connect = database.match(advice);
    if (connect.hasMatch())
        script += QStringLiteral("\\connect ") + connect.captured(1) + u'\n';
    for (auto m = statement.globalMatch(advice); m.hasNext();)
        script += m.next().captured(1) + u'\n';
    const TDbSettings admin = TTestDatabase::PgServerSettings();
    const TServerAddress address = ServerAddress(admin);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), address.host);
    if (address.portGiven)
        env.insert(QStringLiteral("PGPORT"), address.port);
    env.insert(QStringLiteral("PGUSER"), admin.USERNAME);
    env.insert(QStringLiteral("PGPASSWORD"), admin.PASSWORD);
    env.insert(QStringLiteral("PGDATABASE"), QStringLiteral("postgres"));
    QProcess psql;
    psql.setProcessEnvironment(env);
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")});
    TRun r;
    if (!psql.waitForStarted()) {
        r.err = QStringLiteral("psql cannot be started");
        return r;
    }
    psql.write(script.toUtf8());
    psql.closeWriteChannel();
    psql.waitForFinished(120000);
    r.exitCode = psql.exitCode();
    r.out = QString::fromUtf8(psql.readAllStandardOutput());
    r.err = script + QString::fromUtf8(psql.readAllStandardError());
    return r;
}
