#pragma once

#include "foundation/db/dbconnection.h"

// Opens a PostgreSQL connection under the given name to a database whose objects others may
// have made, to read it without running any of them: from its first statement on (the
// driver's own included) the session finds names in pg_catalog alone, above what the
// database's owner set for it, and a read that a row-level policy would filter is refused
// instead. Throws EDatabaseError as OpenDatabase does.
QSqlDatabase OpenCatalogOnlyDatabase(const TDbSettings &settings, const QString &connectionName);
