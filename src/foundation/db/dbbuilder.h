#pragma once

#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"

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

// True when the database the settings name exists (the file, or the PostgreSQL database).
bool DatabaseExists(const TDbSettings &settings, const QString &dataDir);

// Creates the database the settings name and builds the schema in it. Refuses, with
// EGastrionError, a database that already exists; removes what it created when it fails.
void CreateDatabase(const TDbSettings &settings, const QString &dataDir, const TSchema &schema);

} // namespace DbBuilder
