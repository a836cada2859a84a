#pragma once

// What the tests of gastrion-admin share: the server databases they make, drop and ask about,
// the zone's environment of a workstation, and the refusals' German with the server's words.

#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/psqladvice.h"
#include "common/serverdatabases.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/serverrights.h"
#include "foundation/db/versioncheck.h"
#include "foundation/settings/inifile.h"
#include "masterdata/dbbackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(TDbSettings)

namespace {

inline QByteArray Hash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A refusal said in the start's German on its first line, the server's words behind.
inline bool SaysInGerman(const TRun &r, const QString &sentence)
{
    return r.exitCode == 1 && r.err.section(u'\n', 0, 0).contains(sentence)
        && r.err.contains(QStringLiteral("\nMeldung des Servers: "));
}

// The text behind "Meldung des Servers" is the server's alone, naming what: it ends with the
// SQLSTATE in brackets, and no warning of a library follows.
inline bool AfterTheServersWordsNothing(const TRun &r, const QString &what)
{
    const QString words = r.err.section(QStringLiteral("\nMeldung des Servers: "), 1);
    return words.contains(what) && !words.contains(QStringLiteral("Technische Meldung"))
        && QRegularExpression(QStringLiteral("\\n\\([0-9A-Z]{5}\\)\\n$")).match(words).hasMatch();
}

// The server's refusal of a right the login lacks, in its words behind the German sentence.
inline bool ServerRefused(const TRun &r)
{
    const QString words = r.err.section(QStringLiteral("\nMeldung des Servers: "), 1);
    return words.contains(QStringLiteral("permission denied"));
}

// The server database named by the settings, made by the server's superuser and closed to new
// sessions, as a restore cut off leaves it.
inline void MakeClosedDatabase(const QString &name)
{
    PgServerRun(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                               "lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                    .arg(name));
    PgServerRun(QStringLiteral("alter database %1 allow_connections false").arg(name));
}

// The environment of gastrion-admin on a workstation set to zone tz, with PGTZ pgtz if given.
inline QProcessEnvironment AdminZoneEnv(const QString &tz, const QString &pgtz = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), tz);
    if (pgtz.isEmpty())
        env.remove(QStringLiteral("PGTZ"));
    else
        env.insert(QStringLiteral("PGTZ"), pgtz);
    return env;
}

// The hotel's zone recorded for the server database; no session of the test stays on it.
inline QString AdminRecordedZone(const QString &database)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = database;
    QString zone;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("admin-zone"));
        zone = HotelZone::Recorded(db);
    }
    CloseDatabase(QStringLiteral("admin-zone"));
    PgSessionStashFlush();
    AwaitNoSessions(database);
    return zone;
}

// Whether the server holds a database of the name.
inline bool AdminDatabaseExists(const QString &database)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = QStringLiteral("postgres");
    bool exists = false;
    {
        QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("admin-exists"));
        QSqlQuery q(db);
        SqlPrepare(q, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = :NAME"));
        BindValue(q, QStringLiteral(":NAME"), database);
        SqlExec(q);
        exists = q.next() && q.value(0).toInt() > 0;
    }
    CloseDatabase(QStringLiteral("admin-exists"));
    return exists;
}

// What create and upgrade print of a zone recorded.
inline QString AdminZoneLine(const QString &zone)
{
    return QStringLiteral("Zeitzone des Hotels: \"%1\", in der Datenbank festgelegt; die Kassen "
                          "datieren nach ihr. Ändern mit \"gastrion-admin zeitzone NAME\" (zum "
                          "Beispiel \"gastrion-admin zeitzone Europe/Berlin\"), wenn alle Kassen "
                          "abgeschlossen sind.")
        .arg(zone);
}

// Runs of the administration program side by side, what each printed in the order of the
// commands: for commands that only read and refuse, so that a table of them costs the time of
// one run per row rather than of each.
inline QList<TRun> RunAdminTogether(const QList<QStringList> &commands)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList &args : commands) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        processes.back()->start(AdminProgramPath(), args);
    }
    QList<TRun> runs;
    for (const auto &p : processes) {
        TRun r;
        if (p->waitForFinished(120000)) {
            r.exitCode = p->exitCode();
            r.out = QString::fromUtf8(p->readAllStandardOutput());
            r.err = QString::fromUtf8(p->readAllStandardError());
        }
        runs << r;
    }
    return runs;
}
} // namespace
