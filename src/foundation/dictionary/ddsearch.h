#pragma once

#include "foundation/dictionary/ddbasic.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class TDDAccess;

// The column a criterion row's column list entry stands for.
struct TFieldNameObject
{
    QString FieldName;
};

// One remembered criterion row: the positions of the chosen column (among the searchable
// columns) and comparison, the column, its field type and the value entered.
struct TLastSearchInput
{
    int i_SuchFeld = -1;
    int i_Constr = 0;
    QString FieldName;
    TFieldType Fieldtype = TFieldType::ftUnknown;
    QVariant Eingabe;
};
using TLastSearchInputs = QList<TLastSearchInput>;

// One condition: column, what stands between column and parameter, the value bound, the
// parameter's name (":" + column + "P" + number) and its number.
struct TSqlStatement
{
    QString FieldName;
    QString constr;
    QVariant Value;
    QString ParamName;
    int Index = 0;
};

// The comparisons of a criterion row, by position. On a text column ">=" means "begins with".
inline const QStringList SearchComparisons
    = {QStringLiteral("="), QStringLiteral(">="), QStringLiteral(">"), QStringLiteral("<"),
       QStringLiteral("<=")};
inline constexpr int SearchBeginsWith = 1;

// One criterion row as the user filled it in.
struct TSearchCriterion
{
    QString FieldName;
    int Constr = 0;
    QVariant Value;
};

// The searchable columns of a table, in the dictionary's order; a secret one (IsSecretField) is
// none.
QList<const TDDFieldDesc *> SearchableFields(const TDDTblDescList &desc);

// The conditions of the rows that hold a value (a row on a secret column is none, as it would
// confirm a guess): the empty text, 0, false and date 0 count as
// none. "Begins with" on a text column is compared with like, the value in upper case with a
// trailing "%", unless the value fills the column's maximum length (or the column has none):
// then it is compared whole. A "%" or "_" typed works as a wildcard.
QList<TSqlStatement> BuildSearchStatements(const TDDTblDescList &desc,
                                           const QList<TSearchCriterion> &rows);

// The condition over all columns: on one column, equal and "begins with" conditions are
// alternatives and the other comparisons are limits that all must hold, and either the
// alternatives or the limits satisfy the column; every column with conditions must be
// satisfied. Column names come from the table's description and are quoted; every value is a
// parameter. Empty without conditions.
// alias: the name that qualifies the columns where the statement reads more than one table.
QString BuildWhereClause(const QSqlDatabase &db, const TDDTblDescList &desc,
                         const QList<TSqlStatement> &conditions, const QString &alias = QString());

// Why a value typed for a search that puts it into a like pattern of its own cannot be taken:
// it holds one of like's wildcards ("%", "_"). Empty when it can.
QString WildcardText(const QString &value);

// The order clause: the sort chosen in the grid, else the caller's, else the key columns.
QString SearchOrderClause(const QSqlDatabase &db, const QString &sortString,
                          const QString &customSort, const QStringList &keyFields);

// The whole statement of a search with its values.
struct TSearchQuery
{
    QString Sql;
    QVariantMap Params;
};
TSearchQuery BuildSearchQuery(const QSqlDatabase &db, const QString &table,
                              const TDDTblDescList &desc, const QList<TSearchCriterion> &rows,
                              const QString &orderClause, const QString &filter);
// Where a search reads: the statement up to its condition ("select ... from ... join ...") and
// the alias of the described table in it (empty: the columns are unambiguous).
struct TSearchSource
{
    QString SelectFrom;
    QString Alias;
};
TSearchQuery BuildSearchQuery(const QSqlDatabase &db, const TSearchSource &source,
                              const TDDTblDescList &desc, const QList<TSearchCriterion> &rows,
                              const QString &orderClause, const QString &filter);

// Appends a preset criterion for a column: its position among the searchable columns (-1 when
// it is none), "begins with" for a text column and "=" otherwise, and the value.
void AddLastSearchInput(const TDDAccess &DA, TLastSearchInputs &LSI, const QString &FieldName,
                        const QVariant &Value);
