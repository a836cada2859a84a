/*
 * Gives a correction's statement the SQL text for one column: the quoted name where the connected
 * database has the column, else the default from the built-in schema. The result is put into the
 * statement's text, not bound as a value.
 */
#include "foundation/db/datenkorrektur.h"

#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"

#include <QSqlQuery>

namespace {

// From the catalogue, so that no statement fails inside the caller's read transaction.
const char *const kSqliteHasColumn
    = "SELECT 1 FROM pragma_table_info(:TBL) WHERE upper(name) = upper(:COL)";
// The names are lowered because PostgreSQL stores unquoted names in lower case. Dropped columns
// keep a row in pg_attribute and system columns have numbers below 1, so both are filtered out.
const char *const kPgHasColumn
    = "SELECT 1 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
      "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
      "AND c.relname = lower(:TBL) AND a.attname = lower(:COL) AND a.attnum > 0 "
      "AND NOT a.attisdropped";

bool HasColumn(const QSqlDatabase &cn, const QString &table, const QString &column)
{
    QSqlQuery q(cn);
    SqlPrepare(
        q,
        QString::fromLatin1(DbKindOf(cn) == TDbKind::Postgres ? kPgHasColumn : kSqliteHasColumn));
    BindValue(q, QStringLiteral(":TBL"), table);
    BindValue(q, QStringLiteral(":COL"), column);
    SqlExec(q);
    return q.next();
}

} // namespace

QString KorrekturSpalte(const QSqlDatabase &cn, const QString &table, const QString &column)
{
    if (HasColumn(cn, table, column))
        return QuoteIdent(cn, column);
    const TTableDef *t = BuiltInSchema().Table(table);
    const TColumnDef *c = t ? t->Column(column) : nullptr;
    // Neither the database nor the schema knows the column: falling back to NULL here would hide a
    // wrong name in the caller.
    if (!c)
        throw EGastrionError(QStringLiteral("Programmfehler: die Spalte %1.%2 ist nicht definiert.")
                                 .arg(table, column));
    const QString value = TSchema::ColumnDefault(DbKindOf(cn), *c);
    return value.isEmpty() ? QStringLiteral("NULL") : value;
}
