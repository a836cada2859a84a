#include "foundation/db/hotelzone.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"

#include <QRegularExpression>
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

QString WallClockOfZoneSql(const QString &instant, const QString &zone)
{
    // "at time zone" would read a bare number as hours west and CET as the fixed abbreviation;
    // the setting itself reads them as the server's sessions do. The nested subqueries order
    // the steps: the instant is taken in the session's zone (its arithmetic may depend on it),
    // the wall clock in the zone, then UTC is set back, which the program's sessions speak
    // (within a transaction too, where the zone would otherwise hold to its end).
    return QStringLiteral("(select case when set_config('TimeZone', 'UTC', true) is not null "
                          "then wall at time zone 'UTC' end from (select case when "
                          "set_config('TimeZone', %2, true) is not null then "
                          "date_trunc('milliseconds', cast(instant as timestamp)) end as wall from "
                          "(select %1 as instant offset 0) hotel_instant offset 0) "
                          "hotel_wall_clock)")
        .arg(instant, zone);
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

bool IsPlaceName(const QSqlDatabase &cn, const QString &zone)
{
    // An area and a place ("Europe/Berlin") is a file of the zone database, which the setting
    // took; no abbreviation, number or POSIX string has that form. Others are asked for, which
    // costs the server a reading of its whole zone database.
    static const QRegularExpression areaAndPlace(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)+$"));
    if (areaAndPlace.match(zone).hasMatch())
        return true;
    TQuery q(cn,
             QStringLiteral("select exists (select 1 from pg_timezone_names where lower(name) = "
                            "lower(:ZONE)) as NAME, exists (select 1 from pg_timezone_abbrevs "
                            "where lower(abbrev) = lower(:ZONE)) as ABBREV"));
    q.SetParam(QStringLiteral("ZONE"), zone.trimmed());
    q.Open();
    const bool name = q.AsBoolean(QStringLiteral("NAME"));
    const bool abbreviation = q.AsBoolean(QStringLiteral("ABBREV"));
    q.Close();
    return name && (!abbreviation || IsUniversal(zone));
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
               .arg(QuoteIdent(cn, database.isEmpty() ? own : database), value));
}

QString WorkstationZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

bool IsUniversal(const QString &zone)
{
    const QString z = zone.trimmed();
    return z.startsWith(QStringLiteral("Etc/"), Qt::CaseInsensitive)
        || z.compare(QStringLiteral("UTC"), Qt::CaseInsensitive) == 0
        || z.compare(QStringLiteral("UCT"), Qt::CaseInsensitive) == 0
        || z.compare(QStringLiteral("GMT"), Qt::CaseInsensitive) == 0
        || z.compare(QStringLiteral("Universal"), Qt::CaseInsensitive) == 0
        || z.compare(QStringLiteral("Zulu"), Qt::CaseInsensitive) == 0;
}

QString SetHint()
{
    return QStringLiteral("\"gastrion-admin zeitzone NAME\" (zum Beispiel \"gastrion-admin "
                          "zeitzone Europe/Berlin\")");
}

} // namespace HotelZone
