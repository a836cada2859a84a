#include "reportfeed.h"

#include "dmdruck.h"
#include "llhelpers.h"

#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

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
        m_names = LLColumnsOf(m_list.Prefix, m_columns, m_list.Table);
        return;
    }
    if (!m_query || m_query->SQL() != sql) {
        m_query = std::make_unique<TQuery>(Connection(), sql);
        m_query->SetReadWhole(true);
    }
    m_query->SetParams(m_list.Bindings);
    m_query->Open();
    DescribeColumns();
    if (m_list.RowsAfter) {
        if (m_list.EachRecord) {
            for (; !m_query->Eof(); m_query->Next())
                m_list.EachRecord(StatementRow());
            m_query->First();
        }
        m_list.Rows = m_list.RowsAfter();
    }
    m_count = m_query->RowCount() + int(m_list.Rows.size());
}

void TReportFeed::DescribeColumns()
{
    if (!Declared()) {
        m_columns = m_query->Record();
        m_columns.clearValues();
        m_row = m_columns;
        // Names and classes are found once per run, not per row.
        m_names = LLColumnsOf(m_list.Prefix, m_columns, m_list.Table);
        return;
    }
    // The rows handed on have every declared column in its place, read or not.
    const QSqlRecord &read = m_query->Record();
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
    m_row = m_columns;
}

bool TReportFeed::OnStatementRow() const
{
    return m_query && m_query->Active() && !m_query->Eof();
}

bool TReportFeed::AtEnd() const
{
    if (m_query && !m_query->Active())
        return true;
    return !OnStatementRow() && m_memoryNo >= m_list.Rows.size();
}

const QSqlRecord &TReportFeed::StatementRow()
{
    if (Declared()) {
        for (int i : std::as_const(m_needed))
            m_row.setValue(i, m_query->Field(m_place[i]));
    } else {
        for (int i = 0; i < m_row.count(); ++i)
            m_row.setValue(i, m_query->Field(i));
    }
    return m_row;
}

const QSqlRecord &TReportFeed::DefineDeclaredRow(TL20_ *ll)
{
    const QList<bool> &used = LLUsedFields(ll, m_names);
    for (int i = 0; i < m_names.Names.size(); ++i)
        if (used[i] && m_place[i] >= 0)
            DefineLLField(ll, m_names.Names[i], m_names.Classes[i], m_query->Field(m_place[i]));
    return StatementRow();
}

const QSqlRecord &TReportFeed::CurrentRow()
{
    if (AtEnd())
        return m_columns;
    if (!OnStatementRow())
        return m_list.Rows.at(m_memoryNo);
    return StatementRow();
}

void TReportFeed::Reset()
{
    if (m_query)
        m_query->Close();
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
    const QSqlRecord &row = declaredRow ? DefineDeclaredRow(ll) : CurrentRow();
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
        m_query->Next();
    else
        ++m_memoryNo;
    if (AtEnd()) {
        isLastRecord = true;
        Reset();
    }
}
