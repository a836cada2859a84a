#pragma once

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"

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

// Creates the database the settings name and builds the schema in it. Refuses, with
// EDatabaseExists, a database that already exists. The embedded file is built under a temporary
// name of its own (TTempCopy) and given its name when complete, only where none stands then (a
// creation that finds one placed meanwhile is refused so as well); a PostgreSQL database that
// exists without tables is filled, and one made here is never dropped again (a failed creation
// leaves it empty).
void CreateDatabase(const TDbSettings &settings, const QString &dataDir, const TSchema &schema);

} // namespace DbBuilder
