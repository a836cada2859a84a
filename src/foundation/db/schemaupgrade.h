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

// The stored rows that the program's case rule makes equal in a unique key of text, one line per
// key: its table and columns and each row's values ("DBPARAM (DBP_NAME): 'İ-1' und 'i-1'"). On
// SQLite the rule's present edition, where indexes of the earlier one hold them (the rebuild of
// OutdatedCaseOrder refuses them); on PostgreSQL the rule of a database of LC_CTYPE C.UTF-8,
// where one of another rule holds them (OtherCaseRule: a restore into such a database refuses
// them). Only reads.
QStringList CaseRuleClashes(const QSqlDatabase &db);

} // namespace SchemaUpgrade
