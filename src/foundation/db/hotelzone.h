#pragma once

#include <QSqlDatabase>
#include <QString>

// The hotel's time zone, on PostgreSQL a setting of its database (ALTER DATABASE … SET
// timezone), which only gastrion-admin writes. The desks' clock dates by it; a server's, a
// login's or a workstation's own setting never does. SQLite keeps none: one machine, its own.
namespace HotelZone {

// An expression of the zone recorded for the connection's current database, null where none
// is: read from the database's own setting (no login's), so that every workstation dates by
// one zone from the moment it is changed.
QString RecordedSql();
// An expression of the instant (a timestamptz expression) on the wall clock of zone (a text
// expression holding a value of the setting TimeZone), as a moment is stored (its figures as
// if in UTC, which the program's sessions speak), cut to the millisecond. The zone is read as
// the server's own sessions read the setting, in every form it takes (a place's name, a name
// that is an abbreviation too, hours, an interval, a POSIX string); the session speaks UTC
// again afterwards.
QString WallClockOfZoneSql(const QString &instant, const QString &zone);
// The same on the hotel's wall clock: in the zone recorded, or, where none is, in the zone the
// session began with, by which the desks dated before a zone was recorded.
QString WallClockSql(const QString &instant);
// An expression of the zone the connection's session began with (see SessionStartZone).
QString SessionStartZoneSql();
// The inverse: the instant that a stored moment (figures of the wall clock of zone) names.
QString InstantOfWallClockSql(const QString &moment, const QString &zone);
// The zone recorded for the connection's current database; empty where none is.
QString Recorded(const QSqlDatabase &cn);
// The zone the connection's session began with: the server's, the database's or the login's
// setting, or the workstation's PGTZ or PGOPTIONS. The desks dated by it before a zone was
// recorded, and still do where none is. Read when the connection opened: a reload of the
// server's configuration reaches the desks when the workstation connects again.
QString SessionStartZone(const QSqlDatabase &cn);
// The zone the desks' sessions begin with where no zone is recorded, without this
// workstation's own PGTZ and PGOPTIONS: the server's, the database's or the login's setting.
// Read on a connection of its own to cn's database, opened with both taken out of the
// process's environment for the moment it connects.
QString DesksStartZone(const QSqlDatabase &cn);
// The server's name of the zone name (its own spelling); empty where the server knows none.
QString ServerName(const QSqlDatabase &cn, const QString &name);
// Whether zone names a place, the one rule of what a hotel's zone is: Area/Location of the zone
// database (Europe/Berlin, America/Argentina/Buenos_Aires) or one of its old names of a country
// or place (US/Eastern, Japan). By the name alone; whether the server knows it, ServerName says.
bool IsPlaceName(const QString &zone);
// Why zone is refused as the hotel's, with two names that are taken.
QString NoPlaceText(const QString &zone);
// Records zone, as the server names it, for the named database, or the connection's own
// where database is empty.
void Record(const QSqlDatabase &cn, const QString &zone, const QString &database = QString());
// The workstation's IANA zone.
QString WorkstationZone();
// The server's name of the workstation's zone where that names a place (IsPlaceName) the
// server knows; else empty.
QString WorkstationPlace(const QSqlDatabase &cn);
// How an administrator sets the zone: with every desk closed.
QString SetHint();

// What set the zone a session began with (SessionStartZone): this workstation's PGTZ or
// PGOPTIONS, which libpq hands the server, else a setting of the login, else the server's own.
enum class TStartZoneSetBy { Server, Login, Pgtz, Pgoptions };
TStartZoneSetBy SessionStartZoneSetBy(const QSqlDatabase &cn, const QString &zone);

} // namespace HotelZone
