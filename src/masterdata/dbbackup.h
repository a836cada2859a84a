#pragma once

#include "foundation/db/dbconnection.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// Backup and restore of the program's database with the databases' own means: the embedded
// file through SQLite's online backup, a PostgreSQL database through pg_dump and pg_restore,
// started with an argument list and the password in the child's environment only. A backup is
// written under a temporary name, made readable by its owner only and then renamed into place,
// so that a file of the final name is always whole.
namespace DbBackup {

// The proposed file of a backup made now, in the backup folder: "gastrion_<yyyyMMdd_HHmmss>"
// with ".db" (embedded) or ".backup" (PostgreSQL, custom format).
QString ProposedFile(const QString &backupDir, bool embedded, const QDateTime &now);

// Writes a backup of the database the connection works on to file. False with the reason in
// error (the tool's own words included); nothing of the final name is left then.
bool Backup(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
            QString &error);

// Why a file cannot be restored: not this program's database, of another schema version,
// without dictionary or company row. Empty when it can. The file is only read; its pages are
// checked by the restore while it copies them.
QString CheckRestoreFile(const QString &file);

// Replaces the embedded database's content by that of a checked file in one transaction: a
// process killed during the copy leaves the old content, and so does a damaged file (every
// page and record is read while the copy is made; the copy is committed only when all are
// sound). The connection must be the only one on the database; another open connection
// (window, thread, workstation) refuses it. False with the reason in error.
bool RestoreEmbedded(const QSqlDatabase &db, const QString &file, QString &error);

// Why a file is no backup that pg_restore can read; empty when it is. The file is only read;
// what the archive holds is checked after it has been restored into a database of its own.
QString CheckPgArchive(const TDbSettings &settings, const QString &file);

// Replaces the PostgreSQL database the connection works on by a backup of pg_dump: restored
// into a new database first, checked like an embedded file, then renamed into the place of the
// current one, which is dropped. The connection must be the only one on the database; it is
// closed for the renaming and opened again. A process killed at any point leaves the old or
// the new database under the name. False with the reason in error; nothing changed then.
bool RestorePostgres(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
                     QString &error);

// The program's restore: the embedded file or the PostgreSQL database of the program's
// connection (which must be the dictionary's connection of the calling thread) replaced by the
// backup, then the record counters checked. What the data access kept for the database before
// (statements, number draws, the draws' side connection) is dropped before and after, so that
// the program stores new records in the restored database as after a start. False with the
// reason in error.
bool RestoreDatabase(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
                     QString &error);

// Only the administrator replaces the database.
bool MayRestore(const QString &userId);

} // namespace DbBackup
