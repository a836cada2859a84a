#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace Kasse {

// What a workstation on PostgreSQL is told of the clocks once at each start, and what
// `gastrion-admin check` notes of the machine it runs on: a database without the hotel's zone
// (the desks date by the zone each session begins with until one is set); a workstation clock
// that differs from the server's by more than UhrenSpielraumMinuten (both times, by how much,
// and that the desks go by the server's clock); a right clock whose zone is not the hotel's (the
// zone to set). Workstation and server are read against each other in one statement. SQLite:
// nothing.
QStringList UhrHinweise(const QSqlDatabase &cn);

} // namespace Kasse
