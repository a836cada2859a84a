#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace Kasse {

// What a workstation on PostgreSQL is told of the clocks once at each start, and what
// `gastrion-admin check` notes of the machine it runs on: a database without the hotel's zone
// (the desks date by the zone each session begins with until one is set); a workstation clock
// that differs from the server's by more than UhrenSpielraumMinuten (both times, by how much,
// and that the desks go by the server's clock); a right clock whose zone is not the hotel's (the
// zone to set, or the command that records the workstation's as the hotel's where the recorded
// one is wrong); a recorded zone that names no place (ZoneOhneOrt). Workstation and server are
// read against each other in one statement. SQLite: nothing.
QStringList UhrHinweise(const QSqlDatabase &cn);

// The hotel's zone recorded as a setting that names no place (HotelZone::IsPlaceName): how the
// desks read it (as the server's sessions do), how versions before this one read it where that
// differs, and what to do.
QString ZoneOhneOrt(const QSqlDatabase &cn, const QString &zone);

} // namespace Kasse
