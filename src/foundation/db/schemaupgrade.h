#pragma once

#include "foundation/db/schemadiff.h"

// Brings a database of this program's schema version up to the table definitions: adds
// missing tables, columns, indexes, dictionary rows and base rows in one transaction. It never
// drops or changes a stored row; columns of another type stay as they are and are reported.
namespace SchemaUpgrade {

// Throws EGastrionError with a German text, having changed nothing, when the database is empty
// (no tables: "gastrion-admin create" fills it), has another schema version or another program
// holds it. Returns what was added.
QList<TSchemaDifference> Upgrade(const QSqlDatabase &db, const TSchema &schema);

} // namespace SchemaUpgrade
