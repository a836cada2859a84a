#pragma once

#include "foundation/core/datetime.h"
#include "foundation/db/query.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <span>
#include <vector>

// What the generated row mappers (db/rows/<TABLE>.h, made from db/tables at build time) stand
// on: a value that may be NULL, the statement texts and the conversion of each column's value
// to and from the statements. The mappers name every column once, so a table's columns are
// never listed by hand.

// A number column that may hold NULL: reads as 0 while NULL, and a row read and written back
// keeps its NULL.
template<class T> class TNullable
{
public:
    TNullable() = default;
    TNullable(T value) : m_value(value), m_null(false) { }
    operator T() const { return m_value; }
    bool IsNull() const { return m_null; }

private:
    T m_value = T();
    bool m_null = true;
};

// "A, B, C" or, with an alias, "X.A, X.B, X.C".
QString RowSelectList(std::span<const QLatin1StringView> columns, QStringView alias = {});
// ":A", ":B", ...: the parameter of each column is its own name; in the row-th row of a
// statement that inserts several, from the second on, with the suffix "_<row>".
QStringList RowParams(std::span<const QLatin1StringView> columns, int row = 0);
// The parameter lists of rows 0 to rows - 1.
QList<QStringList> RowParamLists(std::span<const QLatin1StringView> columns, int rows);
// The inserts of 1 to rows rows, element n - 1 for n rows.
QStringList RowInsertSqls(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                          int rows);
// Every column but the key's is set; the key's columns select the row.
QString RowUpdateSql(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                     std::span<const QLatin1StringView> key);

// A column's value as a statement takes it: NULL as a typed null, moments as text.
inline QVariant RowValue(int v)
{
    return QVariant(v);
}
inline QVariant RowValue(qint64 v)
{
    return QVariant(qlonglong(v));
}
inline QVariant RowValue(double v)
{
    return QVariant(v);
}
template<class T> QVariant RowValue(const TNullable<T> &v)
{
    return v.IsNull() ? QVariant(QMetaType::fromType<T>()) : RowValue(T(v));
}
inline QVariant RowValue(const QString &v)
{
    return QVariant(v);
}
// A save binds the same few moments on row after row (the nights of a stay, the empty moment,
// the moment it posted): their texts are kept per thread, so a repeated one is neither
// formatted again nor, being the same shared text, bound again.
QVariant RowValue(const TDateTime &v);
// The row's own GUID: a new row (empty) gets a new one, in the form the databases make.
QVariant RowGuidValue(const QString &v);

// A column's value as a result holds it.
void RowRead(const QVariant &v, int &out);
void RowRead(const QVariant &v, qint64 &out);
void RowRead(const QVariant &v, double &out);
void RowRead(const QVariant &v, TNullable<int> &out);
void RowRead(const QVariant &v, TNullable<qint64> &out);
void RowRead(const QVariant &v, TNullable<double> &out);
void RowRead(const QVariant &v, QString &out);
void RowRead(const QVariant &v, TDateTime &out);

// How many rows one insert carries on the database: up to maxRows on a server, where each
// statement costs a round trip; one on the embedded database, where a statement of many rows
// costs Qt's driver more than the same rows one by one.
int RowsPerInsert(const QSqlDatabase &db, int maxRows);

// Inserts rows several a statement through a mapper's InsertSql(n) and Bind(q, row, i), each
// text run on the statement that statement(sql) gives (a kept one).
template<class Row, class Statement>
void RowInsertMany(const std::vector<Row> &rows, int maxRows, const QString &(*sql)(int),
                   void (*bind)(TQuery &, const Row &, int), Statement statement)
{
    for (size_t first = 0; first < rows.size(); first += size_t(maxRows)) {
        const int n = int(std::min<size_t>(size_t(maxRows), rows.size() - first));
        TQuery &q = statement(sql(n));
        for (int i = 0; i < n; ++i)
            bind(q, rows[first + size_t(i)], i);
        q.ExecSQL();
    }
}
