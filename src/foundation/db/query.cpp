#include "foundation/db/query.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace {
constexpr int kKeptStatements = 6;
const QSqlRecord kNoRecord;

// The driver hands PostgreSQL's moments over in local time; counting one back from the epoch
// asks the C library's zone rules each time, which costs more than reading the whole row. So
// every thread remembers the moments it counted back (a load meets the same few dates again
// and again); the daylight-saving flag tells the two moments of a repeated hour apart.
qint64 EpochMSecs(const QDateTime &dt)
{
    if (dt.timeSpec() != Qt::LocalTime)
        return dt.toMSecsSinceEpoch();
    const qint64 local
        = dt.date().toJulianDay() * TDateTime::MSecsPerDay + dt.time().msecsSinceStartOfDay();
    const qint64 key = local * 2 + (dt.isDaylightTime() ? 1 : 0);
    thread_local QHash<qint64, qint64> known;
    const auto it = known.constFind(key);
    if (it != known.cend())
        return *it;
    if (known.size() >= 4096)
        known.clear();
    const qint64 epoch = dt.toMSecsSinceEpoch();
    known.insert(key, epoch);
    return epoch;
}

// PostgreSQL's type "timestamp with time zone", the type of every moment column.
constexpr Oid kTimestampTzOid = 1184;

// The result the driver holds of a PostgreSQL statement, or null (another database, or a
// driver that does not hand it over).
PGresult *PgResultOf(const QSqlQuery &q)
{
    const QSqlResult *r = q.result();
    if (!r)
        return nullptr;
    const QVariant h = r->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_result*") != 0
                         && qstrcmp(h.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(h.constData());
}

// Which columns of a PostgreSQL result are moments; empty for SQLite.
std::vector<bool> PgMomentColumns(const QSqlQuery &q)
{
    std::vector<bool> moments;
    if (!q.driver() || q.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return moments;
    const PGresult *res = PgResultOf(q);
    if (!res)
        return moments;
    const int columns = PQnfields(res);
    moments.resize(size_t(columns));
    for (int i = 0; i < columns; ++i)
        moments[size_t(i)] = PQftype(res, i) == kTimestampTzOid;
    return moments;
}

// A moment as the session in UTC sends it ("2026-10-25 02:30:00.5+00"), read from the
// server's text on the driver's current row: the driver would make a zoned QDateTime of it,
// parsing the text and converting it to local time, and TQuery would count it back, which
// costs more than the rest of a row. Null for a null and for any other form (a session in
// another zone, a year before Christ or after 9999), which goes the driver's way.
std::optional<TDateTime> PgUtcMoment(const QSqlQuery &q, int column)
{
    const PGresult *res = PgResultOf(q);
    if (!res)
        return std::nullopt;
    // A result read row by row holds the current row alone; a whole one every row.
    const int row = q.isForwardOnly() && PQntuples(res) == 1 ? 0 : q.at();
    if (row < 0 || row >= PQntuples(res) || column >= PQnfields(res)
        || PQgetisnull(res, row, column))
        return std::nullopt;
    const char *text = PQgetvalue(res, row, column);
    const int length = PQgetlength(res, row, column);
    constexpr int kShortest = 19 + 3, kLongest = 23 + 3; // "yyyy-MM-dd HH:mm:ss[.zzz]+00"
    if (length < kShortest || length > kLongest || std::memcmp(text + length - 3, "+00", 3) != 0)
        return std::nullopt;
    char16_t wide[kLongest];
    for (int i = 0; i < length - 3; ++i)
        wide[i] = char16_t(uchar(text[i]));
    return TDateTime::fromSqlText(QStringView(wide, length - 3));
}

// Whether a statement that holds the bound value a needs b bound anew. Only whole numbers
// and text are compared, where equal means the same value in the database; a null is never
// taken for an empty text. Everything else is bound again.
bool SameBoundValue(const QVariant &a, const QVariant &b)
{
    // Read from the variants' data directly: QVariant's own isNull and metaType are calls
    // into the library, which cost more than the comparison for every column of a row.
    const QVariant::Private &x = a.data_ptr();
    const QVariant::Private &y = b.data_ptr();
    if (x.typeInterface() != y.typeInterface() || x.is_null != y.is_null)
        return false;
    switch (x.type().id()) {
    case QMetaType::Int:
        return *static_cast<const int *>(a.constData()) == *static_cast<const int *>(b.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(a.constData())
            == *static_cast<const qlonglong *>(b.constData());
    case QMetaType::QString: {
        // The drivers bind a null text as NULL; QString's own comparison takes it for "".
        const auto &s = *static_cast<const QString *>(a.constData());
        const auto &t = *static_cast<const QString *>(b.constData());
        return s.isNull() == t.isNull()
            && ((s.size() == t.size() && s.constData() == t.constData()) || s == t);
    }
    default:
        return false;
    }
}
// PostgreSQL frees a prepared statement with a message of its own (Qt's driver sends
// DEALLOCATE): the round trips of a piece of work count it.
void CountFreed(const QSqlDatabase &db, qsizetype statements)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return;
    for (qsizetype i = 0; i < statements; ++i)
        CountSqlRoundTrip();
}
} // namespace

TQuery::TQuery(const QSqlDatabase &db, const QString &sql) : m_db(db)
{
    SetSQL(sql);
}

TQuery::~TQuery()
{
    Close();
    CountFreed(m_db, m_prepared.size() + m_stale.size());
}

void TQuery::SetSQL(const QString &sql)
{
    Close();
    if (sql == m_sql)
        return; // same statement: its parameters are set again by the caller
    m_sql = sql;
    ClearParams();
}

void TQuery::SetParam(const QString &name, const QVariant &value)
{
    SetParam(name, QVariant(value));
}

void TQuery::SetParams(const QHash<QString, QVariant> &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        SetParam(it.key(), it.value());
}

void TQuery::SetParam(const QString &name, QVariant &&value)
{
    if (!name.startsWith(u':')) {
        m_params.insert_or_assign(u':' + name, std::move(value));
        return;
    }
    const auto it = m_params.find(name);
    if (it != m_params.end())
        it->second = std::move(value);
    else
        m_params.emplace(name, std::move(value));
}

void TQuery::SetParamAt(qsizetype index, const QString &name, QVariant &&value)
{
    if (qsizetype(m_placed.size()) <= index)
        m_placed.resize(size_t(index) + 1);
    Placed &p = m_placed[size_t(index)];
    // The mappers hand the same shared text on every run: no copy, no comparison.
    if (p.name.constData() != name.constData())
        p.name = name;
    p.value = std::move(value);
}

TQuery::Prepared &TQuery::PrepareAndBind()
{
    const int generation = ConnectionGeneration(m_db);
    if (!m_prepared.isEmpty() && m_prepared.first()->sql == m_sql
        && m_prepared.first()->generation == generation) {
        m_current = m_prepared.first().get();
        BindParams(*m_current);
        return *m_current;
    }
    // Statements prepared before the connection was opened again are void. Freeing one makes
    // Qt's PostgreSQL driver deallocate it on the new session, which does not know it; inside a
    // transaction that error would abort the transaction, so they are freed once none is open.
    for (qsizetype i = m_prepared.size() - 1; i >= 0; --i) {
        if (m_prepared[i]->generation != generation) {
            if (m_current == m_prepared[i].get())
                m_current = nullptr;
            m_stale.append(m_prepared.takeAt(i));
        }
    }
    if (!m_stale.isEmpty() && !DbInTransaction(m_db)) {
        CountFreed(m_db, m_stale.size());
        m_stale.clear();
    }
    std::shared_ptr<Prepared> found;
    for (qsizetype i = 0; i < m_prepared.size(); ++i) {
        if (m_prepared[i]->sql == m_sql) {
            found = m_prepared[i];
            m_prepared.removeAt(i);
            break;
        }
    }
    if (!found) {
        found = std::make_shared<Prepared>();
        found->sql = m_sql;
        found->generation = generation;
        found->query = std::make_unique<QSqlQuery>(m_db);
        found->query->setForwardOnly(true);
        SqlPrepare(*found->query, m_sql);
    }
    m_prepared.prepend(found);
    while (m_prepared.size() > kKeptStatements) {
        m_prepared.removeLast();
        CountFreed(m_db, 1);
    }
    m_current = found.get();
    BindParams(*m_current);
    return *m_current;
}

bool TQuery::ReadWhole(QSqlQuery &q)
{
    // PostgreSQL has every row at hand and tells their number; SQLite's driver takes them
    // into its cache on the way to the last.
    if (q.driver() && q.driver()->hasFeature(QSqlDriver::QuerySize) && q.size() >= 0)
        m_rowCount = q.size();
    else
        m_rowCount = q.last() ? q.at() + 1 : 0;
    return q.first();
}

// A prepared statement keeps its values from one run to the next, and Qt finds a parameter
// by a string hash that costs more than the rest of a small statement's binding; so a value
// goes to the statement only when it differs from the one it holds (a record number drawn
// again for the same column binds nothing).
void TQuery::BindParams(Prepared &p) const
{
    // Numbers and texts go as they are; only the other kinds are converted.
    auto bindable = [](const QVariant &value, QVariant &converted) -> const QVariant & {
        const int type = value.data_ptr().type().id();
        if (type == QMetaType::Int || type == QMetaType::QString || type == QMetaType::Double
            || type == QMetaType::LongLong)
            return value;
        converted = ToBindable(value);
        return converted;
    };
    QVariant converted;
    for (const auto &[name, value] : m_params) {
        const QVariant &v = bindable(value, converted);
        const auto it = p.bound.find(name);
        if (it != p.bound.end() && SameBoundValue(it->second, v))
            continue;
        p.query->bindValue(name, v);
        if (it != p.bound.end())
            it->second = v;
        else
            p.bound.emplace(name, v);
    }
    // By place: the statement's value of the same index, without a look-up.
    if (p.boundAt.size() < m_placed.size())
        p.boundAt.resize(m_placed.size());
    for (size_t i = 0; i < m_placed.size(); ++i) {
        const Placed &placed = m_placed[i];
        if (placed.name.isNull())
            continue; // an index no one set
        const QVariant &v = bindable(placed.value, converted);
        if (SameBoundValue(p.boundAt[i], v))
            continue;
        p.query->bindValue(placed.name, v);
        p.boundAt[i] = v;
    }
}

void TQuery::Open()
{
    Close();
    Prepared &p = PrepareAndBind();
    if (p.query->isForwardOnly() == m_readWhole)
        p.query->setForwardOnly(!m_readWhole);
    SqlExec(*p.query);
    if (!p.recordRead) {
        p.record = p.query->record();
        p.pgMoments = PgMomentColumns(*p.query);
        p.recordRead = true;
    }
    m_active = true;
    m_onRow = m_readWhole ? ReadWhole(*p.query) : p.query->next();
    if (!m_onRow)
        CheckReadToEnd();
}

int TQuery::ExecSQL()
{
    Close();
    Prepared &p = PrepareAndBind();
    SqlExec(*p.query);
    const int affected = p.query->numRowsAffected();
    p.query->finish();
    return affected;
}

void TQuery::Close()
{
    if (m_current && (m_active || m_current->query->isActive()))
        m_current->query->finish();
    m_active = false;
    m_onRow = false;
    m_direct = nullptr;
}

void TQuery::Next()
{
    if (!m_onRow)
        return;
    if (m_direct) {
        const int rc = sqlite3_step(m_direct);
        if (rc == SQLITE_ROW)
            return;
        m_onRow = false;
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_direct)));
            Close();
            throw EDatabaseError(message, rc);
        }
        Close();
        return;
    }
    m_onRow = m_current->query->next();
    if (!m_onRow)
        CheckReadToEnd();
}

void TQuery::CheckReadToEnd()
{
    // Asked once per result, at its end: the driver keeps the error of its last fetch, so no
    // round trip is added.
    const QSqlQuery &q = *m_current->query;
    if (!q.lastError().isValid())
        return;
    const EDatabaseError error
        = EDatabaseError::FromSqlError(q.lastError(), q.driver() && q.driver()->isOpen());
    Close();
    throw error;
}

void TQuery::First()
{
    if (m_active && m_readWhole)
        m_onRow = m_current->query->first();
}

bool TQuery::ReadSqliteDirect()
{
    if (!m_active || m_readWhole || !m_current)
        return false;
    if (m_direct)
        return true;
    QSqlQuery &q = *m_current->query;
    const QSqlResult *r = q.result();
    // A number policy other than the default makes the driver turn doubles into integers.
    if (!r || !q.driver() || q.driver()->dbmsType() != QSqlDriver::SQLite || !q.isForwardOnly()
        || q.numericalPrecisionPolicy() == QSql::LowPrecisionInt32
        || q.numericalPrecisionPolicy() == QSql::LowPrecisionInt64)
        return false;
    const QVariant h = r->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return false;
    sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
    if (!stmt)
        return false;
    // Read forward, the driver's statement stands on the row it handed over last.
    m_direct = stmt;
    if (!m_onRow)
        Close();
    return true;
}

bool TQuery::TakeSqliteRows(const std::function<void(sqlite3_stmt *)> &take)
{
    if (!ReadSqliteDirect())
        return false;
    for (; m_onRow; Next())
        take(m_direct);
    return true;
}

QVariant TQuery::SqliteValue(sqlite3_stmt *row, int column)
{
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(row, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(row, column);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const void *bytes = sqlite3_column_blob(row, column);
        return QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(row, column));
    }
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(row, column));
    }
    }
}

const QSqlRecord &TQuery::Record() const
{
    return m_current && m_active ? m_current->record : kNoRecord;
}

int TQuery::FieldIndex(const QString &name) const
{
    if (!m_current || !m_active)
        return -1;
    auto it = m_current->index.find(name);
    if (it != m_current->index.end())
        return it->second;
    const int i = m_current->record.indexOf(name); // without regard to case
    m_current->index.emplace(name, i);
    return i;
}

QVariant TQuery::FieldByName(const QString &name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return Field(i);
}

QVariant TQuery::Field(int index) const
{
    if (!m_onRow)
        return QVariant();
    if (m_direct)
        return SqliteValue(m_direct, index);
    const QSqlQuery &q = *m_current->query;
    if (index >= 0 && size_t(index) < m_current->pgMoments.size()
        && m_current->pgMoments[size_t(index)]) {
        if (const auto moment = PgUtcMoment(q, index))
            return QVariant::fromValue(*moment);
    }
    // Not const: the value is handed back without a copy (every field of every row passes).
    QVariant v = q.value(index);
    // PostgreSQL hands moments over as instants in UTC (the session's zone); their UTC
    // figures are the wall-clock value that was stored.
    if (v.metaType().id() == QMetaType::QDateTime && !v.isNull()) {
        // Counted from the epoch, which needs no zone conversion of the value.
        static constexpr qint64 kEpochDay = 25569; // 1970-01-01
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return QVariant::fromValue(TDateTime());
        return QVariant::fromValue(
            TDateTime::fromMSecs(EpochMSecs(dt) + kEpochDay * TDateTime::MSecsPerDay));
    }
    return v;
}

QString TQuery::AsString(const QString &name) const
{
    return FieldByName(name).toString();
}

int TQuery::AsInteger(const QString &name) const
{
    return VariantToInt(FieldByName(name));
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
