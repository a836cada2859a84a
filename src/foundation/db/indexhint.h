#pragma once

#include "foundation/db/dbconnection.h"

#include <QString>

// SQLite picks an index by its guess of how many rows a condition leaves. For a period's
// stays it may walk the arrivals (or every stay of a status) through all the years before
// the period; a unary plus before a column keeps it off that column's indexes, so it seeks
// the departure instead. PostgreSQL weighs by its statistics and gets no mark.
inline QString SqliteIndexOff(const QSqlDatabase &db)
{
    return DbKindOf(db) == TDbKind::Sqlite ? QStringLiteral("+") : QString();
}
