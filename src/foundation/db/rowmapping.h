#pragma once

#include "foundation/core/datetime.h"
#include "foundation/db/query.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>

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
// ":A", ":B", ...: the parameter of each column is its own name.
QStringList RowParams(std::span<const QLatin1StringView> columns);
QString RowInsertSql(QLatin1StringView table, std::span<const QLatin1StringView> columns);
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
inline QVariant RowValue(const TDateTime &v)
{
    return QVariant(v.toSqlText());
}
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
