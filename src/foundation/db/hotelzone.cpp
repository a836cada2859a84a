#include "foundation/db/hotelzone.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>
#include <QThread>
#include <QTimeZone>

namespace HotelZone {

QString RecordedSql()
{
    // "TimeZone=Europe/Berlin" among the database's settings for every login (setrole 0).
    return QStringLiteral(
        "(select substr(c.cfg, 10) from pg_db_role_setting s cross join unnest(s.setconfig) as "
        "c(cfg) where s.setrole = 0 and s.setdatabase = (select oid from pg_database where "
        "datname = current_database()) and lower(c.cfg) like 'timezone=%' limit 1)");
}

QString SessionStartZoneSql()
{
    // A session opened otherwise than by OpenDatabase asks the server.
    return QStringLiteral("coalesce(nullif(current_setting('%1', true), ''), (select reset_val "
                          "from pg_settings where name = 'TimeZone'))")
        .arg(QLatin1String(SessionStartZoneSetting));
}

namespace {

// body over v, the value evaluated first, with the session's TimeZone set to zone as the server
// reads a setting ("at time zone" would read a bare number as hours west and CET as the fixed
// abbreviation); then UTC again, which the program's sessions speak, within a transaction too,
// where the zone would otherwise hold to its end. The subqueries (kept apart by offset 0) fix the
// order: the value (its arithmetic may depend on the session's zone), the zone, the body, UTC.
QString UnderZoneSql(const QString &value, const QString &zone, const QString &body)
{
    return QStringLiteral(
               "(select case when set_config('TimeZone', 'UTC', true) is not null then r end "
               "from (select case when set_config('TimeZone', %2, true) is not null then %3 end "
               "as r from (select %1 as v offset 0) zv offset 0) zr)")
        .arg(value, zone, body);
}

} // namespace

QString WallClockOfZoneSql(const QString &instant, const QString &zone)
{
    return UnderZoneSql(
        instant, zone,
        QStringLiteral("date_trunc('milliseconds', cast(v as timestamp)) at time zone 'UTC'"));
}

QString InstantOfWallClockSql(const QString &moment, const QString &zone)
{
    return UnderZoneSql(moment, zone, QStringLiteral("cast(v at time zone 'UTC' as timestamptz)"));
}

QString WallClockSql(const QString &instant)
{
    return WallClockOfZoneSql(
        instant, QStringLiteral("coalesce(%1, %2)").arg(RecordedSql(), SessionStartZoneSql()));
}

QString Recorded(const QSqlDatabase &cn)
{
    TQuery q(cn, QStringLiteral("select %1 as ZONE").arg(RecordedSql()));
    q.Open();
    const QString zone = q.AsString(QStringLiteral("ZONE"));
    q.Close();
    return zone;
}

QString SessionStartZone(const QSqlDatabase &cn)
{
    TQuery q(cn, QStringLiteral("select %1 as ZONE").arg(SessionStartZoneSql()));
    q.Open();
    const QString zone = q.AsString(QStringLiteral("ZONE"));
    q.Close();
    return zone;
}

QString DesksStartZone(const QSqlDatabase &cn)
{
    // libpq reads PGTZ and PGOPTIONS from the environment as it connects: both are taken out
    // for that moment, one such connection at a time, and put back at once. An empty options
    // of the connection's own keeps libpq from PGOPTIONS as well.
    static QMutex connecting;
    const QString name
        = QStringLiteral("hotelzone-start-%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
    QString zone;
    {
        QSqlDatabase own = QSqlDatabase::cloneDatabase(cn.connectionName(), name);
        own.setConnectOptions(own.connectOptions() + QStringLiteral(";options=''"));
        bool opened = false;
        {
            QMutexLocker lock(&connecting);
            const char *names[] = {"PGTZ", "PGOPTIONS"};
            QByteArray kept[2];
            bool had[2];
            for (int i = 0; i < 2; ++i) {
                had[i] = qEnvironmentVariableIsSet(names[i]);
                kept[i] = qgetenv(names[i]);
                qunsetenv(names[i]);
            }
            opened = own.open();
            for (int i = 0; i < 2; ++i)
                if (had[i])
                    qputenv(names[i], kept[i]);
        }
        try {
            if (!opened)
                throw EDatabaseError::FromSqlError(own.lastError(), false, true);
            zone = SessionStartZone(own);
        } catch (...) {
            own.close();
            own = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        own.close();
    }
    QSqlDatabase::removeDatabase(name);
    return zone;
}

QString ServerName(const QSqlDatabase &cn, const QString &name)
{
    if (name.trimmed().isEmpty())
        return QString();
    TQuery q(cn,
             QStringLiteral("select name as ZONE from pg_timezone_names where lower(name) = "
                            "lower(:NAME) order by name = :NAME desc, name limit 1"));
    q.SetParam(QStringLiteral("NAME"), name.trimmed());
    q.Open();
    const QString zone = q.Eof() ? QString() : q.AsString(QStringLiteral("ZONE"));
    q.Close();
    return zone;
}

bool IsPlaceName(const QString &zone)
{
    // The zone database's areas, and its old names of countries and places (the "backward"
    // links: US/Eastern, Japan, GB …), each a place's clock. Not taken: Etc/ and the copies
    // under posix/ and right/, Factory, posixrules and localtime (the server's own machine's
    // zone), UTC and its kin, the rules EST5EDT and the like, and names that are abbreviations
    // as well (CET, EST, MET …), which a setting reads otherwise than "at time zone" does.
    static const QStringList areas {
        QStringLiteral("Africa"),    QStringLiteral("America"), QStringLiteral("Antarctica"),
        QStringLiteral("Arctic"),    QStringLiteral("Asia"),    QStringLiteral("Atlantic"),
        QStringLiteral("Australia"), QStringLiteral("Europe"),  QStringLiteral("Indian"),
        QStringLiteral("Pacific"),   QStringLiteral("Brazil"),  QStringLiteral("Canada"),
        QStringLiteral("Chile"),     QStringLiteral("Mexico"),  QStringLiteral("US")};
    static const QStringList countries {
        QStringLiteral("Cuba"),      QStringLiteral("Egypt"),   QStringLiteral("Eire"),
        QStringLiteral("GB"),        QStringLiteral("GB-Eire"), QStringLiteral("Hongkong"),
        QStringLiteral("Iceland"),   QStringLiteral("Iran"),    QStringLiteral("Israel"),
        QStringLiteral("Jamaica"),   QStringLiteral("Japan"),   QStringLiteral("Kwajalein"),
        QStringLiteral("Libya"),     QStringLiteral("NZ"),      QStringLiteral("NZ-CHAT"),
        QStringLiteral("Navajo"),    QStringLiteral("PRC"),     QStringLiteral("Poland"),
        QStringLiteral("Portugal"),  QStringLiteral("ROC"),     QStringLiteral("ROK"),
        QStringLiteral("Singapore"), QStringLiteral("Turkey"),  QStringLiteral("W-SU")};
    static const QRegularExpression areaAndPlace(
        QStringLiteral("^([A-Za-z]+)(/[A-Za-z][A-Za-z0-9_+-]*)+$"));
    const QString z = zone.trimmed();
    if (const QRegularExpressionMatch m = areaAndPlace.match(z); m.hasMatch())
        return areas.contains(m.captured(1), Qt::CaseInsensitive);
    return countries.contains(z, Qt::CaseInsensitive);
}

QString NoPlaceText(const QString &zone)
{
    return QStringLiteral(
               "\"%1\" ist keine Zeitzone eines Ortes. Die Zeitzone des Hotels ist die des "
               "Ortes, an dem es liegt, benannt nach Gebiet und Ort, zum Beispiel "
               "\"Europe/Berlin\"; ein Hotel, dessen Uhr das ganze Jahr UTC zeigt, nennt "
               "ebenso seinen Ort, zum Beispiel \"Atlantic/Reykjavik\".")
        .arg(zone.trimmed());
}

void Record(const QSqlDatabase &cn, const QString &zone, const QString &database)
{
    // A setting takes no parameter: the server quotes the value.
    TQuery q(cn,
             QStringLiteral("select quote_literal(cast(:ZONE as text)) as V, "
                            "current_database() as DB"));
    q.SetParam(QStringLiteral("ZONE"), zone);
    q.Open();
    const QString value = q.AsString(QStringLiteral("V"));
    const QString own = q.AsString(QStringLiteral("DB"));
    q.Close();
    SqlRun(cn,
           QStringLiteral("ALTER DATABASE %1 SET timezone = %2")
               .arg(QuoteServerName(database.isEmpty() ? own : database), value));
}

QString WorkstationZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QString WorkstationPlace(const QSqlDatabase &cn)
{
    const QString own = WorkstationZone();
    if (!IsPlaceName(own))
        return QString();
    const QString zone = ServerName(cn, own);
    return IsPlaceName(zone) ? zone : QString();
}

QString SetHint()
{
    return QStringLiteral("\"gastrion-admin zeitzone NAME\" (zum Beispiel \"gastrion-admin "
                          "zeitzone Europe/Berlin\"), wenn alle Kassen abgeschlossen sind");
}

namespace {

// Whether a zone as the workstation names it is the zone the server began the session with.
bool SameZone(const QSqlDatabase &cn, const QString &named, const QString &zone)
{
    if (named.trimmed().compare(zone, Qt::CaseInsensitive) == 0)
        return true;
    return !named.trimmed().isEmpty() && ServerName(cn, named) == zone;
}

} // namespace

TStartZoneSetBy SessionStartZoneSetBy(const QSqlDatabase &cn, const QString &zone)
{
    // libpq hands PGTZ to the server after PGOPTIONS, so that PGTZ wins where both name one.
    if (SameZone(cn, qEnvironmentVariable("PGTZ"), zone))
        return TStartZoneSetBy::Pgtz;
    static const QRegularExpression option(QStringLiteral("(?:-c\\s*|--)timezone=(\\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString named;
    for (const QRegularExpressionMatch &m : option.globalMatch(qEnvironmentVariable("PGOPTIONS")))
        named = m.captured(1); // the last one counts
    if (!named.isEmpty() && SameZone(cn, named, zone))
        return TStartZoneSetBy::Pgoptions;
    // ALTER ROLE … SET timezone, in this database or in all.
    TQuery q(cn,
             QStringLiteral("select count(*) as N from pg_db_role_setting s cross join "
                            "unnest(s.setconfig) as c(cfg) where s.setrole = (select oid from "
                            "pg_roles where rolname = session_user) and s.setdatabase in (0, "
                            "(select oid from pg_database where datname = current_database())) "
                            "and lower(c.cfg) like 'timezone=%'"));
    q.Open();
    const bool login = q.AsInteger(QStringLiteral("N")) > 0;
    q.Close();
    return login ? TStartZoneSetBy::Login : TStartZoneSetBy::Server;
}

} // namespace HotelZone
