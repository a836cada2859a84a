#pragma once

// What the tests of the server's database names share: the test server's databases by their
// exact names (made, closed, dropped, asked), a neighbour whose name differs only in case, and
// gastrion.ini naming one of them.

#include "app/startup.h"
#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/serverdatabases.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dm.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/serverrights.h"
#include "masterdata/dbbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

// A database of the test server by its exact name: whether there is one, whether it takes new
// sessions, and its owner.
struct TSnDatabase
{
    bool Exists = false;
    bool Open = false;
    QString Owner;
};

inline TSnDatabase SnDatabase(const QString &name)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    TSnDatabase d;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("sn-ask"));
        QSqlQuery q(db);
        q.prepare(S("select datallowconn, pg_get_userbyid(datdba) from pg_database where "
                    "datname = :NAME"));
        q.bindValue(S(":NAME"), name);
        if (q.exec() && q.next()) {
            d.Exists = true;
            d.Open = q.value(0).toBool();
            d.Owner = q.value(1).toString();
        }
    }
    CloseDatabase(S("sn-ask"));
    return d;
}

// Runs fn on a session of the named database, closed and flushed afterwards, so that no session
// of the test stays on it.
template<typename F> inline void SnOn(const QString &name, F fn)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = name;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("sn-on"));
        fn(db);
    }
    CloseDatabase(S("sn-on"));
    PgSessionStashFlush();
    AwaitNoSessions(name);
}

inline QString SnZone(const QString &name)
{
    QString zone;
    SnOn(name, [&](const QSqlDatabase &db) { zone = HotelZone::Recorded(db); });
    return zone;
}

inline void SnMake(const QString &name)
{
    PgServerRun(S("create database %1 template template0 encoding 'UTF8' lc_collate 'C.UTF-8' "
                  "lc_ctype 'C.UTF-8'")
                    .arg(QuoteServerName(name)));
}

inline void SnAllow(const QString &name, bool allow)
{
    PgServerRun(S("alter database %1 allow_connections %2")
                    .arg(QuoteServerName(name), allow ? S("true") : S("false")));
}

// A leftover of a restore of database, made and marked as the restore makes and marks it.
inline void SnMakeLeftover(const QString &leftover, const QString &database, bool replaced)
{
    SnMake(leftover);
    MarkLeftover(leftover, database, replaced);
}

// The neighbour: a row, a zone and a leftover of a restore of its own.
inline void SnMakeNeighbour(const QString &name)
{
    SnMake(name);
    SnOn(name, [](const QSqlDatabase &db) {
        SqlRun(db, S("create table nachbar (wer text)"));
        SqlRun(db, S("insert into nachbar values ('Nachbar')"));
        HotelZone::Record(db, S("Asia/Tokyo"));
    });
    SnMakeLeftover(name + S("_alt_0a1b2c3d"), name, true);
}

// What the neighbour holds, in one line to compare.
inline QString SnNeighbourState(const QString &name)
{
    const TSnDatabase d = SnDatabase(name);
    if (!d.Exists)
        return S("fehlt");
    QString rows;
    SnOn(name, [&](const QSqlDatabase &db) {
        QSqlQuery q = SqlRun(db, S("select string_agg(wer, ',') from nachbar"));
        rows = q.next() ? q.value(0).toString() : QString();
    });
    return S("%1 %2 %3 %4")
        .arg(rows, SnZone(name), d.Open ? S("offen") : S("geschlossen"),
             SnDatabase(name + S("_alt_0a1b2c3d")).Exists ? S("Rest") : S("ohne Rest"));
}

// The rows and the zone of a database made with a table "nachbar", in one line to compare.
inline QString SnNeighbourRows(const QString &name)
{
    QString rows;
    SnOn(name, [&](const QSqlDatabase &db) {
        QSqlQuery q = SqlRun(db, S("select string_agg(wer, ',') from nachbar"));
        rows = q.next() ? q.value(0).toString() : QString();
    });
    return rows + u' ' + SnZone(name);
}

// gastrion.ini of the data folder naming the database, under the login given or the test's.
inline void SnWriteIni(const QString &database, const QString &login = QString())
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = database;
    if (!login.isEmpty()) {
        s.USERNAME = login;
        s.PASSWORD.clear();
    }
    WritePgIni(s);
}

inline QProcessEnvironment SnZoneEnv(const QString &tz)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("TZ"), tz);
    env.remove(S("PGTZ"));
    return env;
}

inline QString SnRun(const TRun &r)
{
    return S("exit %1\n%2\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// The sessions the server has counted on the named database; those of the test itself ended
// and counted first.
inline qint64 SnSessions(const QString &name)
{
    PgSessionStashFlush();
    AwaitNoSessions(name);
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = S("postgres");
    qint64 sessions = -1;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("sn-count"));
        QSqlQuery q(db);
        q.prepare(S("select sessions from pg_stat_database where datname = :NAME"));
        q.bindValue(S(":NAME"), name);
        if (q.exec() && q.next())
            sessions = q.value(0).toLongLong();
    }
    CloseDatabase(S("sn-count"));
    return sessions;
}

// A name of exactly 63 bytes in UTF-8: the head, umlauts and a letter to fill.
inline QString SnName63(const QString &head, QChar umlaut)
{
    QString name = head;
    while (name.toUtf8().size() + 2 <= 63)
        name += umlaut;
    while (name.toUtf8().size() < 63)
        name += u'x';
    return name;
}

// Names of this run: the table's name with a tail of its own, the neighbour's alike.
inline QString SnUnique(const QString &name, const QString &tail)
{
    return name + u'_' + tail;
}

// The names tried, each beside a neighbour whose name differs only in case: with capitals, a
// blank and an umlaut (letters); with umlauts and digits (umlauts); with a sign of the
// connection string, or in small letters beside one in capitals (signs).
inline void SnNames(bool letters = true, bool signs = true, bool umlauts = true)
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("neighbour");
    if (letters) {
        QTest::newRow("Nord") << S("Nord") << S("nord");
        QTest::newRow("Hotel Süd") << S("Hotel Süd") << S("hotel süd");
    }
    if (umlauts)
        QTest::newRow("Gäste-2026") << S("Gäste-2026") << S("gäste-2026");
    if (signs) {
        QTest::newRow("Hotel=Nord") << S("Hotel=Nord") << S("hotel=nord");
        QTest::newRow("nord beside Nord") << S("nord") << S("Nord");
    }
}
