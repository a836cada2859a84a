#pragma once

#include "foundation/db/dbconnection.h"

// A server session finds functions, operators, types and tables along its search_path, and a
// function or operator whose argument types fit better wins over PostgreSQL's own: what
// another login may create in a schema of that path, or did create there, runs under the
// hotel's login in the program's statements. Trusted are the superusers, the database's owner
// (the members of pg_database_owner), the session's own login and the owner of the program's
// tables. Throws EDatabaseError where a schema of the path is owned by or grants CREATE to
// another role or PUBLIC, holds a function, operator, type, collation or conversion of
// another owner or a relation of one named like the program's tables, or where an entry names
// a missing schema that another role or PUBLIC may create: each named, with the statements a
// superuser runs and that nothing was changed. Another application's own tables beside the
// program's stay allowed. Runs before any other statement of the program on the session, its
// own reads with pg_catalog alone on the path; the session's path is as before afterwards.
// Nothing to check on the embedded database. With backup, the database is one a restore of
// that file has just made and will drop again: the text speaks of the backup, whose source
// database the statements are run in before it is saved anew.
void RequireTrustedSearchPath(const QSqlDatabase &db, const QString &backup = QString());
