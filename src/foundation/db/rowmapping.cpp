/*
 * Builds SQL texts and parameter names from lists of column names, and converts single values
 * between the program's types and the variants a statement binds or returns. RowInsertSqls takes
 * its parameters from RowParams, so a binder that uses RowParamLists for the same row numbers
 * meets the names in the text. The column's C++ type picks the RowValue and RowRead overload; no
 * statement is run here.
 */
#include "foundation/db/rowmapping.h"

#include "foundation/db/dbconnection.h"

#include <QUuid>

#include <algorithm>
#include <array>

QString RowSelectList(std::span<const QLatin1StringView> columns, QStringView alias)
{
    QString text;
    for (QLatin1StringView c : columns) {
        if (!text.isEmpty())
            text += QLatin1StringView(", ");
        if (!alias.isEmpty()) {
            text += alias;
            text += u'.';
        }
        text += c;
    }
    return text;
}

QStringList RowParams(std::span<const QLatin1StringView> columns, int row)
{
    // Row 0 keeps the bare names, so a one-row insert and RowUpdateSql's text can share one
    // binder: row 0 gives ":A", row 2 gives ":A_2".
    const QString suffix = row > 0 ? u'_' + QString::number(row) : QString();
    QStringList params;
    for (QLatin1StringView c : columns)
        params << u':' + QString(c) + suffix;
    return params;
}

QList<QStringList> RowParamLists(std::span<const QLatin1StringView> columns, int rows)
{
    QList<QStringList> lists;
    for (int row = 0; row < rows; ++row)
        lists << RowParams(columns, row);
    return lists;
}

QStringList RowInsertSqls(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                          int rows)
{
    QStringList sqls;
    QString values;
    for (int row = 0; row < rows; ++row) {
        if (row > 0)
            values += QLatin1StringView(", ");
        values += u'(' + RowParams(columns, row).join(u", ") + u')';
        sqls << QStringLiteral("insert into %1 (%2) values %3")
                    .arg(table, RowSelectList(columns), values);
    }
    return sqls;
}

QString RowUpdateSql(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                     std::span<const QLatin1StringView> key)
{
    // The comparison is case-sensitive: a key column spelled differently in columns would land
    // among the set columns and no longer select the row.
    auto inKey = [&](QLatin1StringView c) {
        return std::find(key.begin(), key.end(), c) != key.end();
    };
    QStringList sets, where;
    for (QLatin1StringView c : columns)
        (inKey(c) ? where : sets) << QString(c) + QLatin1StringView(" = :") + c;
    return QStringLiteral("update %1 set %2 where %3")
        .arg(table, sets.join(u", "), where.join(QLatin1StringView(" and ")));
}

int RowsPerInsert(const QSqlDatabase &db, int maxRows)
{
    return DbKindOf(db) == TDbKind::Postgres ? maxRows : 1;
}

QVariant RowValue(const TDateTime &v)
{
    struct TKnown
    {
        qint64 MSecs = 0;
        QString Text;
    };
    // One slot per value of the product's top six bits (0 to 63), so the index stays inside the
    // array.
    thread_local std::array<TKnown, 64> known;
    // Moments a day apart spread over the slots.
    TKnown &k = known[size_t((quint64(v.msecs()) * 0x9E3779B97F4A7C15ull) >> 58)];
    // A null Text marks an unused slot, which a moment of 0 milliseconds could not be told from by
    // MSecs alone. Two moments that share a slot replace each other, which costs formatting but
    // gives no wrong text.
    if (k.Text.isNull() || k.MSecs != v.msecs()) {
        k.MSecs = v.msecs();
        k.Text = v.toSqlText();
    }
    return QVariant(k.Text);
}

QVariant RowGuidValue(const QString &v)
{
    if (!v.isEmpty())
        return QVariant(v);
    return QVariant(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
}

void RowRead(const QVariant &v, int &out)
{
    out = VariantToInt(v);
}

void RowRead(const QVariant &v, qint64 &out)
{
    out = v.toLongLong();
}

void RowRead(const QVariant &v, double &out)
{
    out = v.toDouble();
}

void RowRead(const QVariant &v, TNullable<int> &out)
{
    out = v.isNull() ? TNullable<int>() : TNullable<int>(VariantToInt(v));
}

void RowRead(const QVariant &v, TNullable<qint64> &out)
{
    out = v.isNull() ? TNullable<qint64>() : TNullable<qint64>(v.toLongLong());
}

void RowRead(const QVariant &v, TNullable<double> &out)
{
    out = v.isNull() ? TNullable<double>() : TNullable<double>(v.toDouble());
}

void RowRead(const QVariant &v, QString &out)
{
    out = v.toString();
}

void RowRead(const QVariant &v, TDateTime &out)
{
    // A moment stored as text is read straight from it: parsing the common form costs less
    // than looking it up among the moments read before.
    if (v.metaType().id() == QMetaType::QString) {
        // Reads the variant's own string without copying it, which the type test above makes
        // possible.
        const QString &text = *static_cast<const QString *>(v.constData());
        if (!text.isEmpty()) {
            if (const auto moment = TDateTime::fromSqlText(text)) {
                out = *moment;
                return;
            }
        }
    }
    out = VariantToDateTime(v);
}
