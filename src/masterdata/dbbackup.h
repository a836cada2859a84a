#pragma once

#include "foundation/db/dbconnection.h"
#include "masterdata/dbbackupembedded.h"
#include "masterdata/dbbackupleftovers.h"
#include "masterdata/dbbackupopen.h"
#include "masterdata/dbbackuppgrestore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// Backup and restore of the program's database with the databases' own means: the embedded
// file through SQLite's online backup, a PostgreSQL database through pg_dump and pg_restore,
// started with an argument list and the password in the child's environment only. A backup is
// written under a temporary name, made with the mode of the program's private files before it
// is written and then renamed into place, so that a file of the final name is always whole.
// Its parts: the embedded copy (dbbackupembedded), the server's restore (dbbackuppgrestore)
// with the backup's owners (dbbackupowners), the leftovers of a cut-off restore
// (dbbackupleftovers) and the openings beside a restore (dbbackupopen).
namespace DbBackup {

// The proposed file of a backup made now, in the backup folder: "gastrion_<yyyyMMdd_HHmmss>"
// with ".db" (embedded) or ".backup" (PostgreSQL, custom format).
QString ProposedFile(const QString &backupDir, bool embedded, const QDateTime &now);

// Writes a backup of the database the connection works on to file. False with the reason in
// error (the tool's own words included); nothing of the final name is left then. The copy is
// written under "<file>.<8 hex>.tmp", made with the mode of the program's private files before
// anything goes into it and locked while it is written; a backup or restore into a folder first
// removes the copies there that a killed one left (LeftoverCopies).
bool Backup(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
            QString &error);

// The copies in the folder that a backup or a restore's safety copy left when it was killed
// while writing it: files of the temporary names above (and SQLite's journal of one) that no
// running backup holds. They hold what the database held.
QStringList LeftoverCopies(const QString &dir);

// The copy of the database a restore replaces, so that it can be brought back: File is
// written by the restore; Problem is set when the database was replaced but its copy could not
// be written, and says why and where the replaced database stays.
struct TSafetyCopy
{
    QString File;
    QString Problem;
};

// The program's restore: the embedded file or the PostgreSQL database of the program's
// connection (which must be the dictionary's connection of the calling thread) replaced by the
// backup, then the record counters checked. What the data access kept for the database before
// (statements, number draws, the draws' side connection) is dropped before and after, so that
// the program stores new records in the restored database as after a start. False with the
// reason in error and, where there are any, the server's or a tool's own words in details.
bool RestoreDatabase(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
                     QString &error, TSafetyCopy *safety = nullptr, QString *details = nullptr);

// Only the administrator replaces the database.
bool MayRestore(const QString &userId);

} // namespace DbBackup
