#pragma once

#include "foundation/db/dbconnection.h"
#include "masterdata/dbbackuptools.h"

#include <QString>

// Whose the objects of a backup are, read before a restore changes anything (dbbackup.h).
namespace DbBackup {

// Whether the restore keeps the backup's owners (keepOwners) or makes the login the owner of
// every object (--no-owner). pg_restore sets an owner after each object's privileges, so no
// check beforehand tells whether a login that is no superuser may hand an object over: the
// owners are kept only by a superuser or where every one is the restored database's owner.
// Another's object is never taken over: a backup holding one is refused with error, naming
// them and the way, before anything is changed.
bool RestoreOwners(const TPgServer &server, const TDbSettings &settings, const QString &file,
                   const QString &current, bool &keepOwners, QString &error, QString &said);

} // namespace DbBackup
