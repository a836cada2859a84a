#include "reportfeed.h"

#include "dmdruck.h"
#include "llhelpers.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

// A named namespace: the packed rows, known beyond this file, hold one.
namespace reportfeed {

// Bytes added at the end, without the zeroing and the checks of a vector's insert: a list's
// rows pass here value by value.
class TByteBuffer
{
public:
    size_t size() const { return m_size; }
    const char *data() const { return m_data.get(); }
    // n bytes more at the end, to be written.
    char *Grow(size_t n)
    {
        if (m_size + n > m_capacity) [[unlikely]]
            Reserve(std::max(m_capacity * 2, m_size + n + 4096));
        char *at = m_data.get() + m_size;
        m_size += n;
        return at;
    }
    void Append(const void *bytes, size_t n)
    {
        if (n != 0)
            std::memcpy(Grow(n), bytes, n);
    }
    void shrink_to_fit()
    {
        if (m_capacity != m_size)
            Reserve(m_size);
    }

private:
    // realloc: a large block grows and shrinks where it lies, without a copy of the rows.
    void Reserve(size_t capacity)
    {
        if (capacity == 0) {
            m_data.reset();
            m_capacity = 0;
            return;
        }
        void *data = std::realloc(m_data.get(), capacity);
        if (!data)
            throw std::bad_alloc();
        m_data.release();
        m_data.reset(static_cast<char *>(data));
        m_capacity = capacity;
    }

    struct TFree
    {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, TFree> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace reportfeed

// The rows of a result read whole, packed: Qt's SQLite driver would cache every value as a
// variant of its own (32 bytes before its text), which made a list of 100,000 records cost
// tens of megabytes. Each value is its kind, then its bytes (a text as SQLite holds it, in
// UTF-8); a row is found by its offset. Packing pays on short lists too: rows kept as the
// driver's variants took longer to walk. The values are taken from SQLite's statement without
// the driver's variants, and the plain ones go to their fields without a variant either.
class TPackedRows
{
public:
    // Takes every row of the open statement and closes it.
    void ReadAll(TQuery &q)
    {
        Close();
        m_columns = q.Record().count();
        // Straight from SQLite's statement: no variant of the driver's for any value.
        const bool taken = q.TakeSqliteRows([this](sqlite3_stmt *row) {
            m_rows.push_back(m_bytes.size());
            for (int c = 0; c < m_columns; ++c)
                Put(row, c);
        });
        for (; !taken && !q.Eof(); q.Next()) {
            m_rows.push_back(m_bytes.size());
            for (int c = 0; c < m_columns; ++c)
                Put(q.Field(c));
        }
        q.Close();
        m_bytes.shrink_to_fit();
        m_rows.shrink_to_fit();
        m_at = 0;
        m_open = true;
    }
    void Close()
    {
        m_open = false;
        m_foundRow = size_t(-1);
        m_bytes = {};
        m_rows = {};
        m_other = {};
    }
    bool Open() const { return m_open; }
    int Count() const { return int(m_rows.size()); }
    bool Eof() const { return !m_open || m_at >= m_rows.size(); }
    void Next()
    {
        if (!Eof())
            ++m_at;
    }
    void First() { m_at = 0; }
    QVariant Field(int column) const
    {
        const char *at = Value(column);
        return at ? Get(at) : QVariant();
    }
    // The value as it is packed, where it is one of the plain kinds.
    bool Plain(int column, TLLPlainValue &out) const
    {
        const char *at = Value(column);
        if (!at)
            return false;
        switch (Kind(*at++)) {
        case kNull:
            out.Kind = TLLPlainValue::TKind::Null;
            return true;
        case kLongLong:
            out.Kind = TLLPlainValue::TKind::Whole;
            out.Whole = Load<qlonglong>(at);
            return true;
        case kDouble:
            out.Kind = TLLPlainValue::TKind::Double;
            out.Double = Load<double>(at);
            return true;
        case kUtf8:
            out.Kind = TLLPlainValue::TKind::Utf8;
            out.Size = Load<qint32>(at);
            out.Text = at + 4;
            return true;
        default:
            return false;
        }
    }

private:
    enum Kind : char { kNull, kLongLong, kInt, kDouble, kString, kUtf8, kBytes, kOther };

    // A kind and its value of fixed size.
    template <typename T> void Put(Kind kind, const T &value)
    {
        char *at = m_bytes.Grow(1 + sizeof(T));
        *at = kind;
        std::memcpy(at + 1, &value, sizeof(T));
    }
    template <typename T> static T Load(const char *at)
    {
        T value;
        std::memcpy(&value, at, sizeof(T));
        return value;
    }
    void Put(const QVariant &v)
    {
        const int type = v.metaType().id();
        if (v.isNull()) {
            Put(kNull, qint32(type));
            return;
        }
        switch (type) {
        case QMetaType::LongLong:
            Put(kLongLong, *static_cast<const qlonglong *>(v.constData()));
            return;
        case QMetaType::Int:
            Put(kInt, *static_cast<const int *>(v.constData()));
            return;
        case QMetaType::Double:
            Put(kDouble, *static_cast<const double *>(v.constData()));
            return;
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(v.constData());
            Put(kString, qint32(text.size()));
            const char *p = reinterpret_cast<const char *>(text.constData());
            m_bytes.Append(p, size_t(text.size()) * sizeof(QChar));
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray &bytes = *static_cast<const QByteArray *>(v.constData());
            Put(kBytes, qint32(bytes.size()));
            m_bytes.Append(bytes.constData(), size_t(bytes.size()));
            return;
        }
        default:
            Put(kOther, qint32(m_other.size()));
            m_other.push_back(v);
        }
    }
    // A column of SQLite's statement as the driver would make it a variant: a text is kept as
    // the database holds it (UTF-8), and a null is a null text.
    void Put(sqlite3_stmt *row, int c)
    {
        switch (sqlite3_column_type(row, c)) {
        case SQLITE_INTEGER:
            Put(kLongLong, qlonglong(sqlite3_column_int64(row, c)));
            return;
        case SQLITE_FLOAT:
            Put(kDouble, sqlite3_column_double(row, c));
            return;
        case SQLITE_NULL:
            Put(kNull, qint32(QMetaType::QString));
            return;
        case SQLITE_BLOB: {
            const void *bytes = sqlite3_column_blob(row, c);
            const int n = sqlite3_column_bytes(row, c);
            Put(kBytes, qint32(n));
            m_bytes.Append(bytes, size_t(n));
            return;
        }
        default: {
            const unsigned char *text = sqlite3_column_text(row, c);
            const int n = sqlite3_column_bytes(row, c);
            Put(kUtf8, qint32(n));
            m_bytes.Append(text, size_t(n));
            return;
        }
        }
    }
    // Where the value of column begins in the current row; null off the rows. The row's
    // columns are found once, when its first value is asked for.
    const char *Value(int column) const
    {
        if (Eof() || column < 0 || column >= m_columns)
            return nullptr;
        if (m_foundRow != m_at) {
            m_found.resize(size_t(m_columns));
            const char *at = m_bytes.data() + m_rows[m_at];
            for (int c = 0; c < m_columns; ++c) {
                m_found[size_t(c)] = at;
                at = Skip(at);
            }
            m_foundRow = m_at;
        }
        return m_found[size_t(column)];
    }
    static const char *Skip(const char *at)
    {
        switch (Kind(*at++)) {
        case kLongLong:
        case kDouble:
            return at + 8;
        case kString:
            return at + 4 + Load<qint32>(at) * qsizetype(sizeof(QChar));
        case kUtf8:
        case kBytes:
            return at + 4 + Load<qint32>(at);
        default: // null, int, other
            return at + 4;
        }
    }
    QVariant Get(const char *at) const
    {
        switch (Kind(*at++)) {
        case kNull:
            return QVariant(QMetaType(Load<qint32>(at)));
        case kLongLong:
            return QVariant(Load<qlonglong>(at));
        case kInt:
            return QVariant(Load<int>(at));
        case kDouble:
            return QVariant(Load<double>(at));
        case kString:
            return QVariant(QString(reinterpret_cast<const QChar *>(at + 4), Load<qint32>(at)));
        case kUtf8:
            return QVariant(QString::fromUtf8(at + 4, Load<qint32>(at)));
        case kBytes:
            return QVariant(QByteArray(at + 4, Load<qint32>(at)));
        case kOther:
            return m_other[size_t(Load<qint32>(at))];
        }
        return QVariant();
    }

    int m_columns = 0;
    bool m_open = false;
    size_t m_at = 0;
    // Where the values of the row last asked for begin.
    mutable size_t m_foundRow = size_t(-1);
    mutable std::vector<const char *> m_found;
    reportfeed::TByteBuffer m_bytes;
    std::vector<size_t> m_rows;
    std::vector<QVariant> m_other;
};


void TReportRow::Assign(const QSqlRecord &row)
{
    QSqlRecord::operator=(row);
    m_values.resize(size_t(row.count()));
    m_taken.assign(size_t(row.count()), false);
}

void DefineLLParameters(TL20_ *ll, const QList<QPair<QString, QVariant>> &params)
{
    for (const auto &p : params) {
        const QString name = QStringLiteral("Parameter.") + p.first;
        const QVariant &v = p.second;
        if (v.metaType() == QMetaType::fromType<TDateTime>()) {
            LLDefineVarDate(ll, name, v.value<TDateTime>());
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            LLDefineVarBool(ll, name, v.toBool());
            break;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            LLDefineVarInt(ll, name, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            LLDefineVarFloat(ll, name, v.toDouble());
            break;
        case QMetaType::QDate:
            LLDefineVarDate(ll, name, TDateTime::fromDate(v.toDate()));
            break;
        case QMetaType::QDateTime:
            LLDefineVarDate(ll, name, TDateTime::fromQDateTime(v.toDateTime()));
            break;
        default:
            LLDefineVarText(ll, name, v.toString());
            break;
        }
    }
}

TReportFeed::TReportFeed(TReportSource list) : m_list(std::move(list))
{
    Attach(m_ll);
}

TReportFeed::~TReportFeed() = default;

QString TReportFeed::Statement() const
{
    return m_query ? m_query->SQL() : QString();
}

bool TReportFeed::StatementOpen() const
{
    return m_packed ? m_packed->Open() : m_query && m_query->Active();
}

bool TReportFeed::StatementEof() const
{
    return m_packed ? m_packed->Eof() : m_query->Eof();
}

QVariant TReportFeed::StatementField(int index) const
{
    return m_packed ? m_packed->Field(index) : m_query->Field(index);
}

void TReportFeed::StatementNext()
{
    if (m_packed)
        m_packed->Next();
    else
        m_query->Next();
}

void TReportFeed::StatementFirst()
{
    if (m_packed)
        m_packed->First();
    else
        m_query->First();
}

void TReportFeed::Attach(TL20_ &ll)
{
    ll.OnDefineVariables
        = [this](TL20_ *sender, int, bool, int &, bool &, int &) { DefineVariables(sender); };
    ll.OnDefineFields = [this](TL20_ *sender, int, bool designMode, int &percentage,
                               bool &isLastRecord, int &result) {
        DefineFields(sender, designMode, percentage, isLastRecord, result);
    };
}

bool TReportFeed::Print()
{
    return DMDruck && DMDruck->CallPrintManager(m_list.RepTyp, QStringList(), &m_ll);
}

void TReportFeed::DefineVariables(TL20_ *ll)
{
    if (DMDruck)
        DMDruck->SetLLVariables(ll);
    DefineLLParameters(ll, m_list.Params);
    // The number of rows and the records made from them are known once the statement ran;
    // the run after this variable event walks the same execution.
    if ((m_list.CountParam || m_list.RowsAfter) && !m_started)
        Start(ll);
    if (m_list.CountParam)
        LLDefineVarInt(ll, QStringLiteral("Parameter.RecordCount"), m_count);
    if (m_list.DefineVariables)
        m_list.DefineVariables(ll);
}

QSqlDatabase TReportFeed::Connection() const
{
    return m_list.Database.isValid() ? m_list.Database : DDBasic->Connection();
}

QString TReportFeed::DeclaredSql(TL20_ *ll)
{
    TLLColumns names;
    for (const TReportColumn &c : std::as_const(m_list.Columns))
        names.Names << c.Name;
    const QList<bool> &used = LLUsedFields(ll, names);
    m_place.fill(-1, m_list.Columns.size());
    m_needed.clear();
    // The statement reads the columns in use alone, so that its result held whole stays small.
    QStringList select;
    for (qsizetype i = 0; i < m_list.Columns.size(); ++i) {
        const TReportColumn &c = m_list.Columns[i];
        const bool read = used[i] || c.Needed;
        if (c.Needed)
            m_needed << int(i);
        if (read) {
            m_place[i] = int(select.size());
            select << c.Select;
        }
    }
    if (select.isEmpty())
        select << QStringLiteral("null");
    return QStringLiteral("select %1 %2").arg(select.join(QStringLiteral(", ")), m_list.From);
}

void TReportFeed::Start(TL20_ *ll)
{
    m_recordNo = 0;
    m_memoryNo = 0;
    m_started = true;
    const QString sql = Declared() ? DeclaredSql(ll) : m_list.Sql;
    if (sql.trimmed().isEmpty()) {
        m_count = int(m_list.Rows.size());
        m_columns = m_list.Rows.isEmpty() ? QSqlRecord() : m_list.Rows.first();
        m_columns.clearValues();
        m_blank.Assign(m_columns);
        m_names = LLColumnsOf(m_list.Prefix, m_columns, m_list.Table);
        return;
    }
    if (!m_query || m_query->SQL() != sql) {
        m_query = std::make_unique<TQuery>(Connection(), sql);
        m_packed = std::make_unique<TPackedRows>();
    }
    m_query->SetParams(m_list.Bindings);
    m_query->Open();
    // Read forward (on PostgreSQL row by row, not the whole result held by the client beside
    // the packed rows) and taken whole before anything else runs a statement on the
    // connection, which would cut the result short.
    const QSqlRecord read = m_query->Record();
    m_packed->ReadAll(*m_query);
    DescribeColumns(read);
    if (m_list.RowsAfter) {
        if (m_list.EachRecord) {
            for (; !StatementEof(); StatementNext())
                m_list.EachRecord(StatementRow());
            StatementFirst();
        }
        m_list.Rows = m_list.RowsAfter();
    }
    m_count = (m_packed ? m_packed->Count() : m_query->RowCount()) + int(m_list.Rows.size());
}

void TReportFeed::DescribeColumns(const QSqlRecord &read)
{
    if (!Declared()) {
        m_columns = read;
        m_columns.clearValues();
        m_row.Assign(m_columns);
        m_blank.Assign(m_columns);
        // Names and classes are found once per run, not per row.
        m_names = LLColumnsOf(m_list.Prefix, m_columns, m_list.Table);
        return;
    }
    // The rows handed on have every declared column in its place, read or not.
    m_columns = QSqlRecord();
    m_names = TLLColumns();
    for (int i = 0; i < m_list.Columns.size(); ++i) {
        const TReportColumn &c = m_list.Columns[i];
        const int at = m_place[i];
        const QSqlField field = at >= 0 ? read.field(at)
                                        : QSqlField(QStringLiteral("LISTVALUE%1").arg(i),
                                                    QMetaType::fromType<QString>());
        m_columns.append(field);
        m_names.Names << c.Name;
        // A column the dictionary does not describe takes the class its value has.
        m_names.Classes << (c.Class != TFieldClass::Other || at < 0
                                ? c.Class
                                : LLColumnClass(field, QString()));
    }
    m_columns.clearValues();
    m_row.Assign(m_columns);
    m_blank.Assign(m_columns);
}

bool TReportFeed::OnStatementRow() const
{
    return StatementOpen() && !StatementEof();
}

bool TReportFeed::AtEnd() const
{
    if (m_query && !StatementOpen())
        return true;
    return !OnStatementRow() && m_memoryNo >= m_list.Rows.size();
}

const TReportRow &TReportFeed::StatementRow()
{
    if (Declared()) {
        for (int i : std::as_const(m_needed))
            m_row.SetAt(i, StatementField(m_place[i]), m_list.ReadsByPosition);
    } else {
        for (int i = 0; i < m_row.count(); ++i)
            m_row.SetAt(i, StatementField(i));
    }
    return m_row;
}

const TReportRow &TReportFeed::DefineDeclaredRow(TL20_ *ll)
{
    const QList<bool> &used = LLUsedFields(ll, m_names);
    TLLPlainValue plain;
    for (int i = 0; i < m_names.Names.size(); ++i) {
        if (!used[i] || m_place[i] < 0)
            continue;
        // A packed value goes to its field without a variant where its kind allows.
        if (m_packed && m_packed->Plain(m_place[i], plain)
            && DefineLLColumnPlain(ll, m_names, i, plain))
            continue;
        DefineLLColumnField(ll, m_names, i, StatementField(m_place[i]));
    }
    return StatementRow();
}

const TReportRow &TReportFeed::CurrentRow()
{
    if (AtEnd())
        return m_blank;
    if (!OnStatementRow()) {
        m_memoryRow.Assign(m_list.Rows.at(m_memoryNo));
        return m_memoryRow;
    }
    return StatementRow();
}

void TReportFeed::Reset()
{
    if (m_query)
        m_query->Close();
    if (m_packed)
        m_packed->Close();
    m_started = false;
    m_recordNo = 0;
    m_memoryNo = 0;
}

void TReportFeed::DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord,
                               int &result)
{
    // A cancelled run only walks to its end: it ends at once, and the next starts afresh.
    if (!designMode && ll->Cancelled()) {
        isLastRecord = true;
        Reset();
        return;
    }
    // The design pass sees the first record; the run after it goes on from there.
    if (!m_started || (designMode && m_recordNo > 0))
        Start(ll);
    const bool empty = AtEnd();
    const bool declaredRow = Declared() && OnStatementRow();
    const TReportRow &row = declaredRow ? DefineDeclaredRow(ll) : CurrentRow();
    if (!declaredRow && (Declared() || !m_list.Prefix.isEmpty()))
        DefineLLFieldsFromRow(ll, m_names, row, empty);
    if (m_list.DefineFields)
        m_list.DefineFields(ll, row, empty);
    percentage = ProzentValue(m_count, m_recordNo);
    if (designMode)
        return;
    if (empty && m_recordNo == 0) {
        // No rows: the fields are known, empty, but there is no record to print.
        result = LL_EVENT_NO_RECORD;
        isLastRecord = true;
        Reset();
        return;
    }
    ++m_recordNo;
    if (OnStatementRow())
        StatementNext();
    else
        ++m_memoryNo;
    if (AtEnd()) {
        isLastRecord = true;
        Reset();
    }
}
