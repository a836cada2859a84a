#pragma once

#include "foundation/db/dbconnection.h"

#include <QString>

// The sentences for a server database the program cannot use as it stands, the same wherever
// the program meets the case (its start, gastrion-admin, the restore), with the command that
// mends it where there is one.

// The database the settings name is not on the server.
QString MissingDatabaseText(const TDbSettings &settings);
// The server does not answer, or refuses the login.
QString ServerUnreachableText(const TDbSettings &settings);
// The login may not create databases (CREATEDB); restore: while restoring a backup, which
// needs the right.
QString NoCreateDbText(const TDbSettings &settings, bool restore);
// What a login must own the database for.
enum class TOwnerNeed { CreateTables, Restore, Unlock };
// The login does not own the database, which it must for that need; owner, where known, is
// the login that does (to open the database again, running under it works as well).
QString NotOwnerText(const TDbSettings &settings, TOwnerNeed need,
                     const QString &owner = QString());
// The server answers and takes the login, but not on its maintenance database "postgres",
// through which a closed database is opened again.
QString NoMaintenanceDbText(const TDbSettings &settings);
