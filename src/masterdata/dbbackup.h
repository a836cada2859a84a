#pragma once

#include "foundation/db/dbconnection.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// Backup and restore of the program's database with the databases' own means: the embedded
// file through SQLite's online backup, a PostgreSQL database through pg_dump and pg_restore,
// started with an argument list and the password in the child's environment only. A backup is
// written under a temporary name, made with the mode of the program's private files before it
// is written and then renamed into place, so that a file of the final name is always whole.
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

// Why a file cannot be restored: not this program's database, of another schema version,
// without dictionary or company row. Empty when it can. The file is only read; its pages are
// checked by the restore while it copies them.
QString CheckRestoreFile(const QString &file);

// The copy of the database a restore replaces, so that it can be brought back: File is
// written by the restore; Problem is set when the database was replaced but its copy could not
// be written, and says why and where the replaced database stays.
struct TSafetyCopy
{
    QString File;
    QString Problem;
};

// Replaces the embedded database's content by that of a checked file in one transaction: a
// process killed during the copy leaves the old content, and so does a damaged file (every
// page and record is read while the copy is made; the copy is committed only when all are
// sound). The connection must be the only one on the database; another open connection
// (window, thread, workstation) refuses it. With a safety copy, the old content is written to
// its file under the same lock, before it is replaced; when that fails nothing is replaced.
// False with the reason in error.
bool RestoreEmbedded(const QSqlDatabase &db, const QString &file, QString &error,
                     TSafetyCopy *safety = nullptr);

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
// the backup's owners where the restoring login is a superuser or each of them is that login,
// else they are the restoring login's; a backup that holds objects of other owners beyond the
// program's own is then refused before anything changes, naming them and the restore by the
// server's administrator. Both databases beside the program's carry their mark (LeftoverMark)
// while they are there. The server's own databases are refused before anything changes, with
// the way into a database of the hotel's own (DbBuilder::ServersOwnDatabaseNote). False with
// the reason in error and the server's or pg_restore's own words in details; nothing changed
// then.
bool RestorePostgres(const QSqlDatabase &db, const TDbSettings &settings, const QString &file,
                     QString &error, TSafetyCopy *safety = nullptr, QString *details = nullptr);

// Why the PostgreSQL database the settings name takes no connections, and how it is opened
// again: a restore works on it, or it is closed (so a cancelled restore leaves it); a closed
// template that unlock leaves closed is said with what to do instead
// (DbBuilder::ClosedTemplateText). Empty when it takes them, for the embedded database, and
// when the server cannot be asked.
QString ClosedDatabaseText(const TDbSettings &settings);

// Why the database the settings name could not be opened (e the failure), in the sentences the
// program's start and gastrion-admin both give: settings no connection takes (said as they
// are, the server not asked), a server database closed by a restore, not on the server, or a
// server that does not answer or refuses the login; details then holds the server's own words.
// Else "Fehler beim Öffnen der Datenbank: " and the failure's text. A database open under its
// name while a restore works on it is said as one the restore closed: the restore has just
// renamed it.
QString OpenFailureText(const TDbSettings &settings, const std::exception &e, QString &details);

// Opens the database the settings name with open (the start's connection, gastrion-admin's).
// Where the server refuses or ends the session while the database is found under its name and
// open and no restore works on it, a restore renamed it while the session began: it is opened
// once more (a session whose own first statements fail is not). What fails is
// thrown as EDatabaseError with OpenFailureText's sentence, the server's words its details.
void OpenBesideRestore(const TDbSettings &settings, const std::function<void()> &open);

// Opens the PostgreSQL database the settings name to new sessions again after a restore was
// cut off while it was closed, through the server's maintenance database "postgres"; refused
// while a restore works on it, and for a closed template of the server other than template1
// (template0, or one its administrator marked). False with the reason in text, in the sentences of
// the start and of gastrion-admin (settings no connection takes, a server that does not answer or
// refuses the login, a database not on it, a login that does not own it or may not reach
// "postgres"), and the server's own words in details; else text says what was done.
bool OpenClosedDatabase(const TDbSettings &settings, QString &text, QString &details);

// A database a cut-off restore left on the server beside the program's: "<db>_neu_<8 hex>", the
// backup restored into a database of its own, or "<db>_alt_<8 hex>", the database a restore
// replaced, which may be the only copy of what it held. The name alone does not make one (a
// date has eight hex digits): the restore marks each with the server's comment on it, naming
// the database it belongs to and which of the two it is (LeftoverMark), right after it made
// "_neu_" and in the transaction that renames to "_alt_".
// Any login that may make databases can give one such a name and mark, so a database is
// taken for the hotel's leftover only where it also belongs to the owner of the hotel's
// database, as the restore makes it; its content is read without running any of its code.
struct TLeftover
{
    QString Name;
    bool Replaced = false; // "_alt_"
    bool Marked = false;   // the hotel's (marked, its owner's); else neither read nor dropped
    bool Template = false; // marked as a template of the server: neither opened nor dropped
    QString Size;          // as the server writes it ("12 MB"); empty when it may not be read
    QString Content;       // what it holds, or why that was not read
    QString Apart;         // of another: why it is not the hotel's, as check says it
};

// The mark of a restore's database beside the named one: the server's comment on it.
QString LeftoverMark(const QString &database, bool replaced);

// What is said of a database named like a leftover that carries no mark.
QString UnmarkedLeftoverText(const QString &name);
// What is said of a leftover the server marks as a template, which it does not drop: how its
// owner unmarks it, so that drop takes it.
QString TemplateLeftoverText(const QString &name);

// The databases named like leftovers of restores of the server database the settings name, by
// name; the contents of the marked ones are read only while no restore of it works, those of
// the others never. restoreRuns: one works now, and some of them may be its own.
QList<TLeftover> Leftovers(const TDbSettings &settings, bool &restoreRuns);

// Drops the hotel's leftover of that exact name (TLeftover::Marked); a replaced database
// ("_alt_") only after it was written to a backup file in backupDir. Also an unmarked "_neu_"
// of the hotel database's owner that holds no relation (a restore cut off before its mark).
// Refused while a restore of the database works, for every other database, and for one the
// server marks as a template, before it is opened (TemplateLeftoverText). False with the
// reason in text; else text says what was done.
bool DropLeftover(const TDbSettings &settings, const QString &name, const QString &backupDir,
                  QString &text);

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
