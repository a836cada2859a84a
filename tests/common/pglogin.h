#pragma once

#include "common/adminrun.h"
#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/settings/inifile.h"

#include <QDir>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

// A statement on the test server's maintenance database, as its superuser.
inline void PgServerRun(const QString &sql)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = QStringLiteral("postgres");
    {
        QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("pg-server"));
        SqlRun(db, sql);
    }
    CloseDatabase(QStringLiteral("pg-server"));
}

// Waits (at most ten seconds) until the server lists no session of the named database, or of
// the named login (byLogin): a closed one stays listed until its server process has ended.
// server names the server and a superuser of it.
inline void AwaitNoSessionsOn(TDbSettings server, const QString &name, bool byLogin)
{
    server.DATABASE = QStringLiteral("postgres");
    {
        QSqlDatabase db = OpenDatabase(server, QString(), QStringLiteral("pg-sessions"));
        QSqlQuery q(db);
        SqlPrepare(q, byLogin ? QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                               "usename = :NAME")
                              : QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                               "datname = :NAME"));
        BindValue(q, QStringLiteral(":NAME"), name);
        for (int i = 0; i < 1000; ++i) {
            SqlExec(q);
            if (q.next() && q.value(0).toInt() == 0)
                break;
            q.finish();
            QThread::msleep(10);
        }
    }
    CloseDatabase(QStringLiteral("pg-sessions"));
}

// The same for a database of the test server.
inline void AwaitNoSessions(const QString &database)
{
    AwaitNoSessionsOn(TTestDatabase::PgServerSettings(), database, false);
}

// Writes gastrion.ini of the data folder for the given server database.
inline void WritePgIni(const TDbSettings &settings)
{
    TIniFile f(QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini")));
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), settings.SERVER);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), settings.DATABASE);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), settings.USERNAME);
    f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("PASSWORD"), settings.PASSWORD);
    if (!settings.sslmode.isEmpty())
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("sslmode"), settings.sslmode);
    if (!settings.sslrootcert.isEmpty())
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("sslrootcert"),
                      settings.sslrootcert);
    f.Save();
}

// A login of its own on the test server, as a hotel's program has one: no superuser, allowed
// to make databases when createDb; Settings name a database of the login's name. Gone with the
// object, its databases too.
struct TPgLogin
{
    explicit TPgLogin(bool createDb = true)
        : Role(QStringLiteral("pult_") + QUuid::createUuid().toString(QUuid::Id128).left(10))
    {
        PgServerRun(QStringLiteral("create role %1 login %2")
                        .arg(Role, createDb ? QStringLiteral("createdb") : QString()));
        Settings = TTestDatabase::PgServerSettings();
        Settings.USERNAME = Role;
        Settings.PASSWORD.clear();
        Settings.DATABASE = Role;
    }
    ~TPgLogin()
    {
        PgSessionStashFlush();
        try {
            PgServerRun(QStringLiteral("drop database if exists %1 with (force)")
                            .arg(QuoteServerName(Role)));
            PgServerRun(QStringLiteral("drop owned by %1").arg(Role));
            PgServerRun(QStringLiteral("drop role if exists %1").arg(Role));
        } catch (const std::exception &) {
        }
    }
    TPgLogin(const TPgLogin &) = delete;
    TPgLogin &operator=(const TPgLogin &) = delete;

    // Its database made by the administration program, named in gastrion.ini of the data
    // folder; what the program said.
    TRun Create() const
    {
        WritePgIni(Settings);
        return RunAdmin({QStringLiteral("create")});
    }

    QString Role;
    TDbSettings Settings;
};
