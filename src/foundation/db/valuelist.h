#pragma once

#include "foundation/db/dbconnection.h"

#include <QString>
#include <QStringList>

#include <vector>

// A list of values bound as one value of a statement, and the condition that a column holds one
// of them: one statement text whatever their number, each value found through the column's
// index (an array on PostgreSQL, JSON on SQLite).
QString NumbersValue(TDbKind kind, const std::vector<int> &numbers);
QString NumbersInSql(TDbKind kind, const QString &column, const QString &param);
// Texts compare by the column's own rule (citext and UNOCASE compare without case). A statement
// with several texts is prepared for its list, not kept: PostgreSQL hashes a list it is given
// with the statement, while the one plan it keeps for any list compares every row with each
// text in turn.
QString TextsValue(TDbKind kind, const QStringList &texts);
QString TextsInSql(TDbKind kind, const QString &column, const QString &param);
