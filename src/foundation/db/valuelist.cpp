/*
 * Builds the two halves of a condition on a list: the text bound as its one value, and the SQL
 * that unpacks that text again. Both halves must be made for the same TDbKind, since PostgreSQL
 * reads an array literal and SQLite a JSON array.
 */
#include "foundation/db/valuelist.h"

#include <QJsonArray>
#include <QJsonDocument>

QString NumbersValue(TDbKind kind, const std::vector<int> &numbers)
{
    QStringList texts;
    texts.reserve(qsizetype(numbers.size()));
    for (int n : numbers)
        texts << QString::number(n);
    const QString joined = texts.join(u',');
    // 3 and 7 become "{3,7}" or "[3,7]"; no numbers give "{}" or "[]", valid lists that match no
    // row.
    return kind == TDbKind::Postgres ? u'{' + joined + u'}' : u'[' + joined + u']';
}

QString NumbersInSql(TDbKind kind, const QString &column, const QString &param)
{
    return (kind == TDbKind::Postgres ? QStringLiteral("%1 = any(cast(%2 as integer[]))")
                                      : QStringLiteral("%1 in (select value from json_each(%2))"))
        .arg(column, param);
}

QString TextsValue(TDbKind kind, const QStringList &texts)
{
    if (kind != TDbKind::Postgres)
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
    // Each element quoted, so that no text's commas, braces or blanks split it.
    QStringList quoted;
    quoted.reserve(texts.size());
    for (QString t : texts) {
        // Backslashes are doubled first: done second, it would also double those put before the
        // quotes. The text a"b becomes "a\"b".
        t.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        quoted << u'"' + t + u'"';
    }
    return u'{' + quoted.join(u',') + u'}';
}

QString TextsInSql(TDbKind kind, const QString &column, const QString &param)
{
    // An array of the column's own type, so that the index of the column serves.
    return (kind == TDbKind::Postgres
                ? QStringLiteral("%1 = any(cast(%2 as citext[]))")
                : QStringLiteral("%1 in (select value from json_each(%2))"))
        .arg(column, param);
}
