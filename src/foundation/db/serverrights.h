#pragma once

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"

#include <QString>
#include <QStringList>

// The sentences for a server database the program cannot use as it stands, the same wherever
// the program meets the case (its start, gastrion-admin, the restore), with the command that
// mends it where there is one.

// Why the server settings cannot be handed to a connection (";" in sslmode or sslrootcert, a
// SERVER longer than any server name, a DATABASE or USERNAME the server would cut to another
// name), as the message itself; empty when they can, and for the embedded database. Asks
// nobody: OpenDatabase refuses such settings before connecting (it is defined beside it), and
// so does every connection to the maintenance database made for them, on the settings as read.
QString ServerSettingsProblem(const TDbSettings &settings);
// The database the settings name is not on the server.
QString MissingDatabaseText(const TDbSettings &settings);
// The server does not answer, or refuses the login.
QString ServerUnreachableText(const TDbSettings &settings);
// The settings reach a server on another machine and the connection's session is not
// encrypted: what gastrion-admin check notes. Empty otherwise.
QString UnencryptedLinkText(const TDbSettings &settings, const QSqlDatabase &db);
// The login may not create databases (CREATEDB); restore: while restoring a backup, which
// needs the right.
QString NoCreateDbText(const TDbSettings &settings, bool restore);
// What a login must own the database for.
enum class TOwnerNeed { CreateTables, Restore, Unlock, Zeitzone };
// The login does not own the database, which it must for that need; owner, where known, is
// the login that does (to open the database again, running under it works as well; for the
// zone, name it only where it owns the tables as well, which the correction needs too). For the
// zone, schema is where the program's tables were found, whose tables alone the advice hands
// over ("public" where unknown).
QString NotOwnerText(const TDbSettings &settings, TOwnerNeed need, const QString &owner = QString(),
                     const QString &schema = QString());
// The server answers and takes the login, but not on its maintenance database "postgres",
// through which a closed database is opened again.
QString NoMaintenanceDbText(const TDbSettings &settings);

// A text as an SQL string literal, for statements printed to be run as they stand.
QString SqlTextLiteral(const QString &text);

// The entries of a search_path setting as the server takes them: a quoted name as written (a
// doubled quote for one), an unquoted one with its ASCII letters in lower case, "$user" (quoted
// or not) for the login's own name.
QStringList SearchPathEntries(const QString &setting, const QString &login);
// The functions of the program's triggers on a server, by their names (without arguments).
QStringList ProgramTriggerFunctions();

// Where the program's tables lie for a session on a server: its current schema where that
// holds one of them; else the first schema of its search_path that exists, that the login may
// not use (USAGE) and that holds them, which the server leaves out of current_schema(). Name
// empty where neither holds them.
struct TTableSchema
{
    QString Name;
    bool Usable = true; // the login has USAGE on it
};
TTableSchema ProgramTableSchema(const QSqlDatabase &db);
// The login may not use the schema in which the program's tables lie (USAGE), which every
// work on them needs: what "Die Datenbank … ist leer" would wrongly say of such a database.
QString NoSchemaUsageText(const QString &login, const QString &database, const QString &schema);

// What gastrion-admin does with the program's tables: read them (check) or change them
// (upgrade), which only the login they belong to may.
enum class TTableNeed { Read, Change };
// What the login lacks to read the program's tables, for the grant that gives it just that:
// the schema they lie in, whether USAGE on it, and the program's tables and views of it the
// login may not read (names as the server's catalogue holds them).
struct TReadGrant
{
    QString Schema;
    bool Usage = false;
    QStringList Relations;
};
// The login may not read (Read) or change (Change) the program's tables, which the command of
// gastrion-admin named ("check", "upgrade") needs: table is one it may not read (or empty),
// owner (where known) the login they belong to, under which the command works, and grant what
// the administrator grants the login so that it reads them (an upgrade needs their owner).
QString NoTableRightText(const TDbSettings &settings, TTableNeed need, const QString &command,
                         const QString &table, const QString &owner,
                         const TReadGrant &grant = TReadGrant());
// For a command of gastrion-admin that reads the program's tables: throws EDatabaseError with
// NoTableRightText (Read) when the login may not read one of them (on a server, a login that
// neither owns them nor was given the right, or may not use their schema), the server's
// refusal of that table as its details. Nothing to check on the embedded database.
void RequireTableReadRight(const QSqlDatabase &db, const TDbSettings &settings,
                           const QString &command);
// The same sentence (Change) for a statement of the command that the server refused for a right
// the login lacks (EDatabaseError::MissingRight), the server's words as its details.
EDatabaseError TableChangeRefused(const QSqlDatabase &db, const TDbSettings &settings,
                                  const QString &command, const EDatabaseError &refusal);
