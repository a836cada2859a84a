#pragma once

#include <QString>
#include <QStringList>

// "insert into TABLE (A, B) values (:A, :B)": each value is bound under its column's name.
inline QString InsertStatement(const QString &table, const QStringList &columns)
{
    return QStringLiteral("insert into %1 (%2) values (:%3)")
        .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :")));
}
