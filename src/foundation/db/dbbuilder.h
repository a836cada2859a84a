#pragma once

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"

#include <optional>

// The database a creation was to make exists already: it was there before, or another start
// placed it while this one built its own. Its text says so; what stands is left alone.
class EDatabaseExists : public EGastrionError
{
public:
    using EGastrionError::EGastrionError;
};

// Builds a database from the schema: tables, dictionary rows, base rows and the version row.
namespace DbBuilder {

// Creates every table of the schema on an empty database and fills DD, the base rows and
// VERSION, all in one transaction. Throws on failure; nothing is left behind then.
void CreateSchema(const QSqlDatabase &db, const TSchema &schema);

// Creates the tables of a schema with their dictionary and base rows in an existing database
// (no version row, no transaction of its own).
void AddTables(const QSqlDatabase &db, const TSchema &schema);

// Inserts dictionary rows, and base rows of the schema's tables.
void InsertDDRows(const QSqlDatabase &db, const QList<TDDRowDef> &rows);
void InsertBaseRows(const QSqlDatabase &db, const TSchema &schema, const QList<TBaseRow> &rows);

// True when the database the settings name exists: the file (an empty one does not count), or
// the PostgreSQL database holding at least one table.
bool DatabaseExists(const TDbSettings &settings, const QString &dataDir);

// True when the PostgreSQL server the settings name answers and has no database of that name;
// false when it has one, or cannot be asked (the opening then says why).
bool ServerLacksDatabase(const TDbSettings &settings);

// Whether a name is one of the server's own databases by its name alone: false for its
// maintenance database "postgres", true for its templates "template0" and "template1"; empty
// for every other name (which the server may still mark as a template: datistemplate).
std::optional<bool> ServersOwnName(const QString &name);
// The sentence that the named database belongs to the server itself: its maintenance database,
// or a template (isTemplate), whose content every database made after it inherits; of another
// name, that the server marks it as a template.
QString ServersOwnDatabaseText(const QString &name, bool isTemplate);
// How a hotel moves into a database of its own: backup, a new name in gastrion.ini, create
// with the hotel's zone (NAME where none is known), restore.
QString MoveToOwnDatabaseText(const QString &zone);

// Whether the server marks the named database as a template (datistemplate), asked on any
// session of that server; the session's own database where name is empty. Empty where the
// server has no database of that name, and on SQLite.
std::optional<bool> MarkedAsTemplate(const QSqlDatabase &cn, const QString &name = QString());
// How the administrator takes a hotel out of the template it lives in, with the zone recorded
// for it (empty where none is): template1, also where an earlier restore left it unmarked, is
// copied into a database of the hotel's own, owned by login (the hotel's, which the desks and
// gastrion-admin use), and made anew from template0 with its comment as it stands (empty:
// none); any other marked template is unmarked by its owner, and the hotel works on in it.
// Never that a database holding a hotel be marked as a template.
QString TemplateWayOutText(const QString &name, const QString &zone, const QString &login,
                           const QString &comment);
// Where the named database is closed to connections and a template that gastrion-admin unlock
// leaves closed (template0 by its name, any other but template1 by its mark): that, and what to
// do instead; empty for any other database. Asked on any session of the server.
QString ClosedTemplateText(const QSqlDatabase &cn, const QString &name);
// Whether the connection's database is one of the server's own: true for a template (marked,
// or named template0 or template1), false for the maintenance database "postgres"; empty for a
// database of its own and on SQLite. name: the database's name.
std::optional<bool> ServersOwnDatabase(const QSqlDatabase &cn, QString &name);
// Where the hotel lives in one of the server's own databases: what that is and the way out, a
// template's (TemplateWayOutText) or the move into a database of its own; empty otherwise.
// isTemplate as ServersOwnDatabase answers.
QString ServersOwnDatabaseNote(const QSqlDatabase &cn, bool &isTemplate);

// Creates the database the settings name and builds the schema in it. Refuses, with
// EDatabaseExists, a database that already exists. The embedded file is built under a temporary
// name of its own (TTempCopy) and given its name when complete, only where none stands then (a
// creation that finds one placed meanwhile is refused so as well); a PostgreSQL database that
// exists without tables is filled, and one made here is never dropped again (a failed creation
// leaves it empty). The server's own databases ("postgres", its templates) are refused before
// anything is made; the refusal of one with the program's tables and no zone of the hotel names
// "gastrion-admin zeitzone".
void CreateDatabase(const TDbSettings &settings, const QString &dataDir, const TSchema &schema);

} // namespace DbBuilder
