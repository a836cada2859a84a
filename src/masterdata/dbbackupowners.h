#pragma once

#include "foundation/db/dbconnection.h"
#include "masterdata/dbbackuptools.h"

#include <QString>

// Whose the objects of a restored backup are, settled before a restore changes anything
// (dbbackup.h).
namespace DbBackup {

// Whether the restore keeps the backup's owners (keepOwners: the restoring login is a superuser)
// or makes the login the owner of every object (--no-owner). A login that is no superuser
// restores only what is the program's own: each entry the restore would run is read from the
// archive's table of contents (never from the script's or the list's lines, where a name may
// hold blanks, line breaks or " OWNER TO ") and judged by its kind and name against the
// program's schema; a backup holding another entry, or a grant of CREATE, is refused with
// error, naming them and the way, before anything is changed. The archive's owners are not read
// then.
bool RestoreOwners(const TPgServer &server, const TDbSettings &settings, const QString &file,
                   const QString &current, bool &keepOwners, QString &error, QString &said);

} // namespace DbBackup
