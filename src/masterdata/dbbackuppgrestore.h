#pragma once

#include "foundation/db/dbconnection.h"

#include <QSqlDatabase>
#include <QString>

// The restore of a PostgreSQL database (dbbackup.h).
namespace DbBackup {

struct TSafetyCopy;

// Why a file is no backup that pg_restore can read; empty when it is. The file is only read;
// what the archive holds is checked after it has been restored into a database of its own.
QString CheckPgArchive(const TDbSettings &settings, const QString &file);

// Replaces the PostgreSQL database the connection works on by a backup of pg_dump. The
// database is closed to every new session first (superusers' too), then the sessions on it are
// counted: the connection must be the only one, else it is opened again and nothing changed.
// The backup is restored into a new database, checked like an embedded file and renamed into
// the place of the current one, which gets the new one's name; the connection is closed for
// the renaming and opened again. Then the replaced database is written to the safety copy and
// dropped; when its copy fails, it stays on the server and safety->Problem names it. A process
// killed while the database is closed leaves it closed (ClosedDatabaseText,
// OpenClosedDatabase); at any point the old or the new database is under the name. The
// restored database belongs to the login the replaced one belonged to; the objects in it keep
// the backup's owners where the restoring login is a superuser, else they are the restoring
// login's; such a login restores only the program's own objects, and a backup that holds any
// other entry is refused before anything changes, naming them and the restore by the server's
// administrator (RestoreOwners). Both databases beside the program's carry their mark (LeftoverMark)
// while they are there. The server's own databases are refused before anything changes, with
// the way into a database of the hotel's own (DbBuilder::ServersOwnDatabaseNote). False with
// the reason in error and the server's or pg_restore's own words in details; nothing changed
// then.
bool RestorePostgres(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
                     QString &error, TSafetyCopy *safety = nullptr, QString *details = nullptr);

} // namespace DbBackup
