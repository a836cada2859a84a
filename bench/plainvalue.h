#pragma once

// How a plain program reads a row's values: the baseline a benchmark times the program against.
// Benchmarks that include this link the PostgreSQL client library.

#include "foundation/core/datetime.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <libpq-fe.h>

#include <cstring>

// A value of the current row as a plain program reads it: on PostgreSQL a moment from the
// server's text, as the program's own reader takes it, not through the driver's zoned
// QDateTime, which costs more than the rest of a row; anything else as the driver hands it over.
inline QVariant PlainValue(const QSqlQuery &q, int column)
{
    constexpr Oid kTimestampTz = 1184;
    if (!q.driver() || q.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return q.value(column);
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (h.isValid()
        && (qstrcmp(h.typeName(), "pg_result*") == 0 || qstrcmp(h.typeName(), "PGresult*") == 0)) {
        const PGresult *res = *static_cast<PGresult *const *>(h.constData());
        // A result read row by row holds the current row alone.
        const int row = q.isForwardOnly() && PQntuples(res) == 1 ? 0 : q.at();
        if (res && column < PQnfields(res) && PQftype(res, column) == kTimestampTz && row >= 0
            && row < PQntuples(res) && !PQgetisnull(res, row, column)) {
            const char *text = PQgetvalue(res, row, column);
            const int length = PQgetlength(res, row, column);
            if (length > 3 && length <= 26 && std::memcmp(text + length - 3, "+00", 3) == 0) {
                char16_t wide[26];
                for (int i = 0; i < length - 3; ++i)
                    wide[i] = char16_t(uchar(text[i]));
                if (const auto moment = TDateTime::fromSqlText(QStringView(wide, length - 3)))
                    return QVariant::fromValue(*moment);
            }
        }
    }
    return q.value(column);
}

// A value of the current row as text, as a plain program writes it out: a moment as its SQL text.
inline QString PlainText(const QSqlQuery &q, int column)
{
    const QVariant v = PlainValue(q, column);
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>().toSqlText();
    return v.toString();
}
