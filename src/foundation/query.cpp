/*
 * Runs SQL text with named parameters on one connection and reads the result row by row. Open and
 * ExecSQL both end the previous run, prepare and bind through PrepareAndBind, then execute; Open
 * stays on the first row, while ExecSQL releases the result at once. The typed readers go through
 * FieldByName, which looks names up in the record that Open stored.
 */
#include "query.h"

#include "dbconnection.h"
#include "dberror.h"

#include <QSqlDriver>
#include <QSqlError>

#include <cmath>

TQuery::TQuery(const QSqlDatabase &db, const QString &sql) : m_db(db), m_query(db)
{
    m_query.setForwardOnly(true);
    SetSQL(sql);
}

void TQuery::SetSQL(const QString &sql)
{
    Close();
    m_sql = sql;
    m_params.clear();
}

void TQuery::SetParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.startsWith(u':') ? name : u':' + name, value);
}

void TQuery::PrepareAndBind()
{
    // An empty text equals the initial m_preparedSql, so the second test still sends it to
    // SqlPrepare.
    if (m_preparedSql != m_sql || m_sql.isEmpty()) {
        // Cleared first: if SqlPrepare throws, the next run prepares again.
        m_preparedSql.clear();
        SqlPrepare(m_query, m_sql);
        m_preparedSql = m_sql;
    }
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        BindValue(m_query, it.key(), it.value());
}

void TQuery::Open()
{
    Close();
    PrepareAndBind();
    SqlExec(m_query);
    m_active = true;
    m_record = m_query.record();
    m_indexCache.clear();
    m_onRow = m_query.next();
}

int TQuery::ExecSQL()
{
    Close();
    PrepareAndBind();
    SqlExec(m_query);
    // Read before finish, because Qt reports -1 for an inactive query.
    const int affected = m_query.numRowsAffected();
    m_query.finish();
    return affected;
}

void TQuery::Close()
{
    if (m_active || m_query.isActive())
        m_query.finish();
    m_active = false;
    m_onRow = false;
}

void TQuery::Next()
{
    if (m_onRow)
        m_onRow = m_query.next();
}

int TQuery::IndexOf(const QString &name) const
{
    auto it = m_indexCache.constFind(name);
    if (it != m_indexCache.cend())
        return *it;
    const int i = m_record.indexOf(name); // without regard to case
    // Misses are kept too, as -1, until the next Open clears the cache.
    m_indexCache.insert(name, i);
    return i;
}

bool TQuery::HasField(const QString &name) const
{
    return IndexOf(name) >= 0;
}

QVariant TQuery::FieldByName(const QString &name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return Field(i);
}

QVariant TQuery::Field(int index) const
{
    // Past the last row or after Close a known column reads as null; FieldByName still throws for
    // an unknown one.
    if (!m_onRow)
        return QVariant();
    const QVariant v = m_query.value(index);
    // PostgreSQL hands moments over as instants in UTC (the session's zone); their UTC
    // figures are the wall-clock value that was stored.
    if (v.metaType().id() == QMetaType::QDateTime && !v.isNull())
        return QVariant::fromValue(TDateTime::fromQDateTime(v.toDateTime().toUTC()));
    return v;
}

QString TQuery::AsString(const QString &name) const
{
    return FieldByName(name).toString();
}

int TQuery::AsInteger(const QString &name) const
{
    const QVariant v = FieldByName(name);
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
    return v.metaType().id() == QMetaType::Double ? int(std::llround(v.toDouble())) : v.toInt();
}

double TQuery::AsFloat(const QString &name) const
{
    return FieldByName(name).toDouble();
}

bool TQuery::AsBoolean(const QString &name) const
{
    return FieldByName(name).toInt() != 0;
}

TDateTime TQuery::AsDateTime(const QString &name) const
{
    return VariantToDateTime(FieldByName(name));
}
