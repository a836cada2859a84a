#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/numberblocks.h"
#include "foundation/dictionary/secretfield.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/DD.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <atomic>

#include <algorithm>
#include <map>

TDDBasic *DDBasic = nullptr;

// What a dictionary keeps per thread: the connection, the prepared record-number draw and
// transaction statements.
struct TDDThreadState
{
    QString OwnName; // set when the thread opened the connection itself
    QSqlDatabase Db;
    std::unique_ptr<TQuery> Draw;
    TKeptTransaction Trans;
    QHash<QString, std::shared_ptr<TQuery>> Kept;
    // PostgreSQL: the connection beside Db on which numbers that may have gaps are drawn and
    // committed at once while Db is in a save; opened on its first use.
    QString SideName;
    QSqlDatabase Side;
    std::unique_ptr<TQuery> SideDraw;
    // Draws of several counters in one statement, by their number.
    std::map<int, std::unique_ptr<TQuery>> SideDrawsAhead;

    ~TDDThreadState()
    {
        Draw.reset();
        SideDraw.reset();
        SideDrawsAhead.clear();
        if (!SideName.isEmpty()) {
            Side = QSqlDatabase();
            CloseDatabase(SideName);
        }
        Trans.Free();
        Kept.clear();
        if (!OwnName.isEmpty()) {
            Db = QSqlDatabase();
            CloseDatabase(OwnName);
        }
    }
};

namespace {
std::atomic<quint64> nextDictionarySerial {1};
} // namespace

TFieldClass FieldClassOf(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo:
        return TFieldClass::Text;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return TFieldClass::Integer;
    case TFieldType::ftBoolean:
        return TFieldClass::Boolean;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return TFieldClass::Float;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return TFieldClass::Date;
    case TFieldType::ftUnknown:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        break;
    }
    return TFieldClass::Other;
}

bool IsSecretField(const TDDFieldDesc &desc)
{
    return BuiltInSchema().IsSecretColumn(desc.TblName, desc.FieldName);
}

void TDDTblDescList::Add(const QString &name, std::shared_ptr<const TDDFieldDesc> desc)
{
    m_index.try_emplace(name.toUpper(), m_entries.size());
    m_entries.append({name, std::move(desc)});
}

const TDDFieldDesc *TDDTblDescList::FieldDescByName(const QString &fieldName) const
{
    auto it = m_index.find(fieldName);
    if (it == m_index.end())
        it = m_index.find(fieldName.toUpper());
    return it == m_index.end() ? nullptr : m_entries[it->second].second.get();
}

const TDDFieldDesc *TDDTblDescList::FieldDescByIndex(int i) const
{
    if (i < 0 || i >= m_entries.size())
        throw EGastrionError(QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(i));
    return m_entries[i].second.get();
}

TDDBasic::TDDBasic(const QSqlDatabase &BasisDB)
    : cnBasis(BasisDB),
      m_serial(nextDictionarySerial++),
      m_mainThread(QThread::currentThreadId()),
      m_main(std::make_unique<TDDThreadState>())
{
    m_main->Db = cnBasis;
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                : QStringLiteral("gastrion");
    RegKey = QStringLiteral("Software/") + program;
}

TDDBasic::~TDDBasic() = default;

namespace {
// Set once the calling thread's states are destroyed. Trivially destructible, so it can still
// be read while the thread is ending.
thread_local bool workerStatesGone = false;

struct TWorkerStates
{
    QHash<quint64, std::shared_ptr<TDDThreadState>> States;
    ~TWorkerStates() { workerStatesGone = true; }
};

// The states of the calling worker thread, one per dictionary. Destroyed when the thread
// ends, which closes the thread's connections.
QHash<quint64, std::shared_ptr<TDDThreadState>> &WorkerStates()
{
    thread_local TWorkerStates states;
    return states.States;
}
} // namespace

TDDThreadState &TDDBasic::ThreadState() const
{
    if (OnMainThread())
        return *m_main;
    if (WorkerStates().isEmpty()) {
        // A thread's locals go only after QThread::wait() has returned, when the program may
        // already be taking down the connection registry: the thread closes its connections
        // itself as it finishes. A thread Qt did not start (std::thread) reports its end only
        // after its locals are gone; they closed the connections then.
        QThread *thread = QThread::currentThread();
        QObject::connect(
            thread, &QThread::finished, thread,
            [] {
                if (!workerStatesGone)
                    WorkerStates().clear();
            },
            Qt::DirectConnection);
    }
    std::shared_ptr<TDDThreadState> &state = WorkerStates()[m_serial];
    if (!state) {
        const QString name = QStringLiteral("%1-thread-%2-%3")
                                 .arg(cnBasis.connectionName())
                                 .arg(quintptr(QThread::currentThreadId()))
                                 .arg(m_serial);
        auto fresh = std::make_shared<TDDThreadState>();
        fresh->Db = CloneDatabase(cnBasis, name);
        fresh->OwnName = name;
        state = std::move(fresh);
    }
    return *state;
}

TKeptTransaction *TDDBasic::KeptTransaction(const QSqlDatabase &cn) const
{
    // Without opening a connection for a worker that begins on one handed to it.
    TDDThreadState *state = m_main.get();
    if (!OnMainThread()) {
        const auto it = WorkerStates().constFind(m_serial);
        state = it == WorkerStates().constEnd() ? nullptr : it->get();
    }
    return state && state->Db.driver() == cn.driver() ? &state->Trans : nullptr;
}

bool TDDBasic::OnMainThread() const
{
    return QThread::currentThreadId() == m_mainThread;
}

QSqlDatabase TDDBasic::Connection() const
{
    return ThreadState().Db;
}

static bool IsNumeric(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

void TDDBasic::SetNull(TFieldType fieldType, QVariant &value)
{
    if (value.isValid() && !value.isNull()) {
        // Only a text can have an empty text form among the values that reach a record.
        const int id = value.metaType().id();
        if (id != QMetaType::QString && id != QMetaType::QByteArray && id != QMetaType::QChar)
            return;
        if (!value.toString().isEmpty())
            return;
    }
    switch (FieldClassOf(fieldType)) {
    case TFieldClass::Text:
        value = QString();
        break;
    case TFieldClass::Integer:
    case TFieldClass::Float:
    case TFieldClass::Date:
        value = 0;
        break;
    case TFieldClass::Boolean:
        value = false;
        break;
    case TFieldClass::Other:
        value = QVariant();
        break;
    }
}

bool TDDBasic::IsNull(TFieldType fieldType, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (FieldClassOf(fieldType)) {
    case TFieldClass::Text:
        return value.toString().isEmpty();
    case TFieldClass::Integer:
        return IsNumeric(value) ? value.toLongLong() == 0 && value.toDouble() == 0.0 : true;
    case TFieldClass::Float:
        return IsNumeric(value) ? value.toDouble() == 0.0 : true;
    case TFieldClass::Date:
        if (value.metaType() == QMetaType::fromType<TDateTime>())
            return value.value<TDateTime>().isZero();
        return true;
    case TFieldClass::Boolean:
        return value.metaType().id() == QMetaType::Bool ? !value.toBool()
                                                        : (IsNumeric(value) ? value.toDouble() == 0.0 : false);
    case TFieldClass::Other:
        return true;
    }
    return true;
}

static bool FlagOf(const QVariant &v)
{
    return !v.isNull() && v.toInt() == 1 && v.toDouble() == 1.0;
}

static QVariant RawOrNull(const QVariant &v)
{
    return v.isNull() ? QVariant() : v;
}

void TDDBasic::LoadDD()
{
    namespace D = tbl::DD;
    TQuery q(cnBasis, QStringLiteral("select * from %1 order by %2, %3")
                          .arg(D::TABLE, D::DD_TBLNAME, D::DD_FIELDNUM));
    q.Open();
    // A reload (after a restore) replaces what the last load read: added to it, every column
    // would be described twice, and a record made afterwards would write each column twice,
    // the second time with its initial value. Read into new lists first, so that a failed read
    // leaves the dictionary as it was; records made before keep the descriptions they share.
    TDDTblDescList descList;
    TNoCaseNameMap<TTableIndex> tables;
    QStringList refused;
    // Each column found by its name once, not once for every row of the dictionary (a
    // dictionary without rows is read without them).
    if (!q.Eof()) {
        const auto column = [&q](const QString &name) {
            const int i = q.FieldIndex(name);
            if (i < 0)
                throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
            return i;
        };
        const bool longIndexColumn = q.HasField(D::DD_LUTABLEINDEXFIELD);
        const int tblName = column(D::DD_TBLNAME), fieldName = column(D::DD_FIELDNAME),
                  fieldType = column(D::DD_FIELDTYPE), caption = column(D::DD_CAPTION),
                  iniValue = column(D::DD_INIVALUE), minValue = column(D::DD_MINVALUE),
                  maxValue = column(D::DD_MAXVALUE), visible = column(D::DD_VISIBLE),
                  search = column(D::DD_SEARCH), mandatory = column(D::DD_MANDATORY),
                  readonly = column(D::DD_READONLY), autoInc = column(D::DD_AUTOINC),
                  maxLength = column(D::DD_MAXLENGTH), autoIncValue = column(D::DD_AUTOINCVALUE),
                  luTable = column(D::DD_LUTABLE), luTableField = column(D::DD_LUTABLEFIELD),
                  luTableIndexField = column(longIndexColumn ? QString(D::DD_LUTABLEINDEXFIELD)
                                                             : QStringLiteral("DD_LUTABLEINDEXF")); // older databases
        for (; !q.Eof(); q.Next()) {
            auto d = std::make_shared<TDDFieldDesc>();
            d->TblName = q.Field(tblName).toString();
            d->FieldName = q.Field(fieldName).toString();
            d->FieldType = FieldTypeFromCode(VariantToInt(q.Field(fieldType)));
            d->Caption = q.Field(caption).toString();
            d->IniValue = RawOrNull(q.Field(iniValue));
            d->MinValue = RawOrNull(q.Field(minValue));
            d->MaxValue = RawOrNull(q.Field(maxValue));
            SetNull(d->FieldType, d->IniValue);
            SetNull(d->FieldType, d->MinValue);
            SetNull(d->FieldType, d->MaxValue);
            d->Visible = FlagOf(q.Field(visible));
            d->Search = FlagOf(q.Field(search));
            d->Mandatory = FlagOf(q.Field(mandatory));
            d->Readonly = FlagOf(q.Field(readonly));
            d->AutoInc = FlagOf(q.Field(autoInc));
            d->MaxLength = VariantToInt(q.Field(maxLength));
            d->AutoIncValue = VariantToInt(q.Field(autoIncValue));
            d->luTable = q.Field(luTable).toString();
            d->luTableField = q.Field(luTableField).toString();
            d->luTableIndexField = q.Field(luTableIndexField).toString();
            // Names from DD end up in SQL text; a row whose names are no identifiers is refused.
            bool valid = IsSqlIdentifier(d->TblName) && IsSqlIdentifier(d->FieldName);
            for (const QString *lu : {&d->luTable, &d->luTableField, &d->luTableIndexField})
                valid = valid && (lu->isEmpty() || IsSqlIdentifier(*lu));
            if (!valid) {
                refused << QStringLiteral("%1.%2").arg(d->TblName, d->FieldName);
                continue;
            }
            TTableIndex &table = tables[d->TblName];
            table.Rows << descList.Count();
            table.Fields.insert(d->FieldName, d.get());
            const QString name = d->FieldName;
            descList.Add(name, std::move(d));
        }
    }
    q.Close();
    DescList = std::move(descList);
    m_tables = std::move(tables);
    m_refused = std::move(refused);
    if (!m_refused.isEmpty())
        ShowMsgDlg(QStringLiteral("Ungültige Einträge im Datenwörterbuch wurden übergangen:\r%1")
                       .arg(m_refused.join(QStringLiteral("\r"))),
                   mtWarning, mbOK, 0);
}

void TDDBasic::GetTableDesc(const QString &tblName, TDDTblDescList &tblDescList) const
{
    const auto table = m_tables.constFind(tblName);
    if (table == m_tables.constEnd())
        return;
    for (const int i : table->Rows)
        tblDescList.Add(DescList.FieldDescByIndex(i)->FieldName, DescList.SharedAt(i));
}

const TDDFieldDesc *TDDBasic::GetFieldDesc(const QString &tblName, const QString &fieldName) const
{
    const auto table = m_tables.constFind(tblName);
    return table == m_tables.constEnd() ? nullptr : table->Fields.value(fieldName, nullptr);
}

std::unique_ptr<TQuery> TDDBasic::GetLookupSetA(const QString &tblname) const
{
    TDDTblDescList desc;
    GetTableDesc(tblname, desc);
    if (desc.Count() == 0)
        throw EGastrionError(
            QStringLiteral("Die Tabelle \"%1\" ist im Datenwörterbuch nicht beschrieben.").arg(tblname));
    auto q = NewQuery(QStringLiteral("select * from %1 order by %2")
                          .arg(QuoteIdent(cnBasis, tblname),
                               QuoteIdent(cnBasis, desc.FieldDescByIndex(0)->FieldName)));
    q->Open();
    return q;
}

namespace {

// PostgreSQL: the connection beside the thread's own on which numbers that may have gaps are
// drawn and committed at once.
QSqlDatabase SideConnection(TDDThreadState &state)
{
    if (state.SideName.isEmpty()) {
        const QString name = state.Db.connectionName() + QStringLiteral("-draw");
        state.Side = CloneDatabase(state.Db, name);
        state.SideName = name;
        // The draw's commit need not wait for the disk, which would keep the counter's row
        // locked that long: the save that stores the numbers commits after it and waits for
        // the log up to its own commit, the draw's included; a draw lost in a crash before
        // that was never stored.
        SqlRun(state.Side, QStringLiteral("SET synchronous_commit = off"));
    }
    return state.Side;
}

} // namespace

void TDDBasic::DrawAhead(const QList<TNumberRequest> &requests, TNumberBlocks &ahead)
{
    TDDThreadState &state = ThreadState();
    if (DbKindOf(state.Db) != TDbKind::Postgres || !DbInTransaction(state.Db))
        return;
    QList<TNumberRequest> wanted;
    for (const TNumberRequest &r : requests)
        if (r.Count > 0)
            wanted << r;
    if (wanted.isEmpty())
        return;
    namespace D = tbl::DD;
    std::unique_ptr<TQuery> &statement = state.SideDrawsAhead[int(wanted.size())];
    if (!statement) {
        QStringList add, find;
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            add << QStringLiteral("when (C.%1 = :T%3 and C.%2 = :F%3) then :C%3")
                       .arg(D::DD_TBLNAME, D::DD_FIELDNAME)
                       .arg(i);
            find << QStringLiteral("(%1 = :K%3 and UPPER(%1) = :U%3 and %2 = :G%3)")
                        .arg(D::DD_TBLNAME, D::DD_FIELDNAME)
                        .arg(i);
        }
        // The counters' rows are locked in the order of their names, the same for every
        // save, so that two saves never wait for each other.
        statement = std::make_unique<TQuery>(
            SideConnection(state),
            QStringLiteral("update %1 C set %2 = C.%2 + case %3 else 0 end from (select %4 as TN, "
                           "%5 as FN from %1 where %6 = 1 and (%7) order by %4, %5 for update) L "
                           "where C.%4 = L.TN and C.%5 = L.FN returning C.%4, C.%5, C.%2")
                .arg(D::TABLE, D::DD_AUTOINCVALUE, add.join(u' '), D::DD_TBLNAME, D::DD_FIELDNAME,
                     D::DD_AUTOINC, find.join(QStringLiteral(" or "))));
    }
    TQuery &q = *statement;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const TNumberRequest &r = wanted[i];
        q.SetParam(QStringLiteral("T%1").arg(i), r.Table);
        q.SetParam(QStringLiteral("F%1").arg(i), r.Field);
        q.SetParam(QStringLiteral("C%1").arg(i), r.Count);
        q.SetParam(QStringLiteral("K%1").arg(i), r.Table);
        q.SetParam(QStringLiteral("U%1").arg(i), r.Table);
        q.SetParam(QStringLiteral("G%1").arg(i), r.Field);
    }
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString table = q.Field(0).toString(), field = q.Field(1).toString();
        const int last = q.Field(2).toInt();
        for (const TNumberRequest &r : std::as_const(wanted))
            if (r.Table == table && r.Field == field)
                ahead.Keep(table, field, last - r.Count + 1, last + 1, false);
    }
    q.Close();
}

int TDDBasic::GetAutoIncValue(const QString &tblName, const QString &fieldName, int count,
                              TNumberDraw draw, TNumberBlocks *ahead)
{
    if (ahead) {
        if (const int first = ahead->Take(tblName, fieldName, count); first != 0)
            return first;
        if (ahead->Ahead() > 1) {
            const int block = count * ahead->Ahead();
            // Only SQLite draws inside the save, and gives the block back with it.
            const QSqlDatabase db = ThreadState().Db;
            const bool goesBack = DbKindOf(db) == TDbKind::Sqlite && DbInTransaction(db);
            const int first = GetAutoIncValue(tblName, fieldName, block, TNumberDraw::MayHaveGaps);
            if (first >= 0)
                ahead->Keep(tblName, fieldName, first + count, first + block, goesBack);
            return first;
        }
    }
    // One statement draws the block, so two workstations never receive the same number. The
    // table name is compared with the upper-cased stored name; the comparison as the database
    // compares text only lets it find the row by its index. The name is bound twice under two
    // names: Qt's embedded-database driver sorts out a parameter used twice anew on every run,
    // which costs more than the second value.
    static const QString kDraw
        = QStringLiteral("update %1 set %2 = %2 + :COUNT where (%3 = :TBLKEY) and (UPPER(%3) = :TBLNAME) "
                         "and (%4 = :FIELDNAME) and (%5 = 1) returning %2")
              .arg(tbl::DD::TABLE, tbl::DD::DD_AUTOINCVALUE, tbl::DD::DD_TBLNAME, tbl::DD::DD_FIELDNAME,
                   tbl::DD::DD_AUTOINC);
    // Made once: every draw of a save runs through here.
    static const QString kCount = QStringLiteral(":COUNT"), kKey = QStringLiteral(":TBLKEY"),
                         kTable = QStringLiteral(":TBLNAME"), kField = QStringLiteral(":FIELDNAME"),
                         kValue = tbl::DD::DD_AUTOINCVALUE.toString();
    TDDThreadState &state = ThreadState();
    std::unique_ptr<TQuery> *statement = &state.Draw;
    QSqlDatabase db = state.Db;
    // Inside a save the counter's row would stay locked until the save ends, and every other
    // save drawing from it would wait that long. A number that may have gaps is drawn on the
    // side connection instead, committed at once. SQLite's save holds the one write lock
    // anyway: there the draw stays in the save and goes back with it.
    if (draw == TNumberDraw::MayHaveGaps && DbKindOf(db) == TDbKind::Postgres
        && DbInTransaction(db)) {
        statement = &state.SideDraw;
        db = SideConnection(state);
    }
    if (!*statement)
        *statement = std::make_unique<TQuery>(db, kDraw);
    TQuery &q = **statement;
    q.SetParam(kCount, count);
    q.SetParam(kKey, tblName);
    q.SetParam(kTable, tblName);
    q.SetParam(kField, fieldName);
    q.Open();
    int result = -1;
    // The statement has made its change before it hands out the first row (both databases
    // buffer RETURNING rows), so closing after it loses nothing.
    if (!q.Eof())
        result = q.AsInteger(kValue) - count + 1;
    q.Close();
    return result;
}

namespace {

// How long the start-up repair waits for counters that another workstation holds in an open
// save: each at most a moment, all together a few seconds; a counter still held is skipped
// (the save that holds it keeps it right) and named.
constexpr int kRepairWaitMs = 500;
constexpr int kRepairBudgetMs = 2000;

// The embedded database's wait for a lock, for the time of one repair.
class TSqliteBusyWait
{
public:
    TSqliteBusyWait(const QSqlDatabase &db, int waitMs) : m_db(db)
    {
        if (waitMs < 0 || DbKindOf(db) != TDbKind::Sqlite)
            return;
        QSqlQuery q = SqlRun(db, QStringLiteral("PRAGMA busy_timeout"));
        m_previous = q.next() ? q.value(0).toInt() : -1;
        SqlRun(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(waitMs));
    }
    ~TSqliteBusyWait()
    {
        if (m_previous < 0)
            return;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_previous));
    }
    TSqliteBusyWait(const TSqliteBusyWait &) = delete;
    TSqliteBusyWait &operator=(const TSqliteBusyWait &) = delete;

private:
    QSqlDatabase m_db;
    int m_previous = -1;
};

} // namespace

bool TDDBasic::RepairAutoIncValue(const QString &tblName, const QString &fieldName, int waitMs,
                                  bool *busy)
{
    if (busy)
        *busy = false;
    try {
        const QString table = QuoteIdent(cnBasis, tblName);
        const QString column = QuoteIdent(cnBasis, fieldName);
        const TSqliteBusyWait sqliteWait(cnBasis, waitMs);
        // Made before the transaction, so that they are freed after its rollback: Qt's
        // PostgreSQL driver cannot free a statement inside a failed transaction.
        namespace D = tbl::DD;
        TQuery lock(cnBasis,
                    QStringLiteral("select %1 from %2 where (%3 = :TBLNAME) "
                                   "and (%4 = :FIELDNAME) for update")
                        .arg(D::DD_AUTOINCVALUE, D::TABLE, D::DD_TBLNAME, D::DD_FIELDNAME));
        TQuery maxQ(cnBasis, QStringLiteral("select max(%1) as MaxNum from %2").arg(column, table));
        // Only ever raised: numbers above the largest stored one may be drawn by a save still
        // open on another workstation, which drew them without holding the counter.
        TQuery upd(cnBasis,
                   QStringLiteral("update %1 set %2 = :MAXNUM where (%3 = :TBLNAME) "
                                  "and (%4 = :FIELDNAME) and (%2 < :BELOW)")
                       .arg(D::TABLE, D::DD_AUTOINCVALUE, D::DD_TBLNAME, D::DD_FIELDNAME));
        TTransaction trans(this);
        // Lock the counter first: a save that draws from it holds the lock until its rows are
        // stored, so the largest number read afterwards includes them.
        if (DbKindOf(cnBasis) == TDbKind::Postgres) {
            if (waitMs >= 0 && trans.Outermost())
                SqlRun(cnBasis,
                       QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(std::max(waitMs, 1)));
            lock.SetParam(QStringLiteral("TBLNAME"), tblName);
            lock.SetParam(QStringLiteral("FIELDNAME"), fieldName);
            lock.Open();
            lock.Close();
        }
        maxQ.Open();
        const QVariant maxNum = maxQ.FieldByName(QStringLiteral("MaxNum"));
        maxQ.Close();
        const qlonglong largest = maxNum.isNull() ? 0 : maxNum.toLongLong();
        upd.SetParam(QStringLiteral("MAXNUM"), largest);
        upd.SetParam(QStringLiteral("BELOW"), largest);
        upd.SetParam(QStringLiteral("TBLNAME"), tblName);
        upd.SetParam(QStringLiteral("FIELDNAME"), fieldName);
        upd.ExecSQL();
        trans.Commit();
        return true;
    } catch (const EDatabaseError &e) {
        if (busy)
            *busy = e.Busy();
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

namespace {

using TCounterList = QList<QPair<QString, QString>>;

// One row per counter (table, column) with the largest stored number: TBL, FLD, MAXNUM.
QString LargestNumbersSql(const QSqlDatabase &cnBasis, const TCounterList &columns)
{
    QStringList largest;
    for (qsizetype i = 0; i < columns.size(); ++i)
        largest << QStringLiteral("select cast(:T%1 as varchar(64)) as TBL, cast(:F%1 as varchar(64)) as FLD, "
                                  "coalesce(max(%2), 0) as MAXNUM from %3")
                       .arg(i)
                       .arg(QuoteIdent(cnBasis, columns[i].second), QuoteIdent(cnBasis, columns[i].first));
    return largest.join(QStringLiteral(" union all "));
}

void BindCounters(TQuery &q, const TCounterList &columns)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        q.SetParam(QStringLiteral("T%1").arg(i), columns[i].first);
        q.SetParam(QStringLiteral("F%1").arg(i), columns[i].second);
    }
}

// PostgreSQL: the counters below the largest number stored. Read under a shared lock of every
// counter, which waits for a save that drew from one (it holds it until its rows are stored,
// so the numbers read include them) but not for another workstation starting at the same
// moment: starting workstations lock nothing exclusively while no counter needs raising.
// False when it failed, busy telling whether a save held a counter too long.
bool CountersBehind(TDDBasic *dd, const TCounterList &columns, int waitMs, TCounterList &behind,
                    bool *busy)
{
    const QSqlDatabase &cnBasis = dd->cnBasis;
    *busy = false;
    behind.clear();
    if (columns.isEmpty())
        return true;
    try {
        // Made before the transaction, so that it is freed after a rollback.
        namespace D = tbl::DD;
        TQuery q(cnBasis,
                 QStringLiteral("select M.TBL, M.FLD from (%1) M, %2 where (%2.%3 = M.TBL) "
                                "and (%2.%4 = M.FLD) and (%2.%5 < M.MAXNUM)")
                     .arg(LargestNumbersSql(cnBasis, columns), D::TABLE, D::DD_TBLNAME,
                          D::DD_FIELDNAME, D::DD_AUTOINCVALUE));
        TTransaction trans(cnBasis, dd);
        if (trans.Outermost())
            SqlRun(cnBasis, QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(std::max(waitMs, 1)));
        SqlRun(cnBasis,
               QStringLiteral("select %1 from %2 where %3 = 1 for share")
                   .arg(D::DD_AUTOINCVALUE, D::TABLE, D::DD_AUTOINC));
        BindCounters(q, columns);
        for (q.Open(); !q.Eof(); q.Next())
            behind.append({q.AsString(QStringLiteral("TBL")), q.AsString(QStringLiteral("FLD"))});
        q.Close();
        trans.Commit();
        return true;
    } catch (const EDatabaseError &e) {
        *busy = e.Busy();
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

// Raises every given counter (table, column) of dd's connection in one transaction; false when
// any failed, busy telling whether another workstation held one.
bool RepairAutoIncValuesAtOnce(TDDBasic *dd, const TCounterList &columns, int waitMs, bool *busy)
{
    const QSqlDatabase &cnBasis = dd->cnBasis;
    *busy = false;
    if (columns.isEmpty())
        return true;
    // All counters raised by one statement: a start-up pays a few round trips instead of
    // several per counter.
    try {
        const TSqliteBusyWait sqliteWait(cnBasis, waitMs);
        // Only ever raised, as in RepairAutoIncValue. Made before the transaction, so that it is
        // freed after a rollback.
        namespace D = tbl::DD;
        TQuery upd(cnBasis,
                   QStringLiteral("update %2 set %3 = M.MAXNUM from (%1) M "
                                  "where (%2.%4 = M.TBL) and (%2.%5 = M.FLD) "
                                  "and (%2.%3 < M.MAXNUM)")
                       .arg(LargestNumbersSql(cnBasis, columns), D::TABLE, D::DD_AUTOINCVALUE,
                            D::DD_TBLNAME, D::DD_FIELDNAME));
        TTransaction trans(cnBasis, dd);
        // Lock the counters first: a save that draws from one holds the lock until its rows
        // are stored, so the largest numbers read afterwards include them.
        if (DbKindOf(cnBasis) == TDbKind::Postgres) {
            if (trans.Outermost())
                SqlRun(cnBasis,
                       QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(std::max(waitMs, 1)));
            SqlRun(cnBasis,
                   QStringLiteral("select %1 from %2 where %3 = 1 for update")
                       .arg(D::DD_AUTOINCVALUE, D::TABLE, D::DD_AUTOINC));
        }
        BindCounters(upd, columns);
        upd.ExecSQL();
        trans.Commit();
        return true;
    } catch (const EDatabaseError &e) {
        *busy = e.Busy();
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

void TDDBasic::RepairAutoIncValues()
{
    QList<QPair<QString, QString>> columns;
    {
        namespace D = tbl::DD;
        TQuery q(cnBasis,
                 QStringLiteral("select %1, %2 from %3 where %4=1")
                     .arg(D::DD_TBLNAME, D::DD_FIELDNAME, D::TABLE, D::DD_AUTOINC));
        q.Open();
        for (; !q.Eof(); q.Next())
            columns.append({q.AsString(D::DD_TBLNAME), q.AsString(D::DD_FIELDNAME)});
    }
    QElapsedTimer spent;
    spent.start();
    bool busy = false;
    if (DbKindOf(cnBasis) == TDbKind::Postgres) {
        // Workstations that start together only read: the few counters behind are raised one
        // by one below.
        TCounterList behind;
        if (CountersBehind(this, columns, kRepairWaitMs, behind, &busy))
            columns = behind;
    } else if (RepairAutoIncValuesAtOnce(this, columns, kRepairWaitMs, &busy)) {
        return;
    }
    // A counter held by another workstation, or a described table that is missing, fails the
    // whole statement: then each counter on its own, so that only those are left as they are.
    QStringList skipped;
    for (const auto &[table, field] : columns) {
        const int left = int(kRepairBudgetMs - spent.elapsed());
        if (!RepairAutoIncValue(table, field, std::clamp(left, 0, kRepairWaitMs), &busy) && busy)
            skipped << QStringLiteral("%1.%2").arg(table, field);
    }
    if (!skipped.isEmpty())
        ShowMsgDlg(
            QStringLiteral("Die folgenden Nummernzähler wurden beim Start nicht geprüft, weil "
                           "ein anderer Arbeitsplatz sie gerade benutzt:\r%1\r"
                           "Sie werden beim nächsten Start geprüft.")
                .arg(skipped.join(QStringLiteral(", "))),
            mtWarning, mbOK, 0);
}

void TDDBasic::BeginTrans()
{
    BeginTrans(Connection());
}

bool TDDBasic::InTransaction() const
{
    return InTransaction(Connection());
}

void TDDBasic::CommitTrans()
{
    CommitTrans(Connection());
}

void TDDBasic::RollbackTrans()
{
    RollbackTrans(Connection());
}

void TDDBasic::BeginTrans(const QSqlDatabase &cn)
{
    if (!EnableTrans || DbInTransaction(cn))
        return;
    if (TKeptTransaction *kept = KeptTransaction(cn))
        DbBeginTransaction(cn, *kept);
    else
        DbBeginTransaction(cn);
}

bool TDDBasic::InTransaction(const QSqlDatabase &cn) const
{
    return EnableTrans && DbInTransaction(cn);
}

void TDDBasic::CommitTrans(const QSqlDatabase &cn)
{
    if (!EnableTrans || !DbInTransaction(cn))
        return;
    if (TKeptTransaction *kept = KeptTransaction(cn))
        DbCommit(cn, *kept);
    else
        DbCommit(cn);
}

void TDDBasic::RollbackTrans(const QSqlDatabase &cn)
{
    if (EnableTrans && DbInTransaction(cn))
        DbRollback(cn);
}

std::unique_ptr<TQuery> TDDBasic::NewQuery(const QString &sql) const
{
    return std::make_unique<TQuery>(Connection(), sql.trimmed().isEmpty() ? QString() : sql);
}

TQuery &TDDBasic::KeptQuery(const QString &sql) const
{
    TDDThreadState &state = ThreadState();
    std::shared_ptr<TQuery> &q = state.Kept[sql];
    if (!q)
        q = std::make_shared<TQuery>(state.Db, sql);
    return *q;
}

void TDDBasic::ForgetConnectionState()
{
    TDDThreadState &state = ThreadState();
    state.Draw.reset();
    state.SideDraw.reset();
    state.SideDrawsAhead.clear();
    if (!state.SideName.isEmpty()) {
        state.Side = QSqlDatabase();
        CloseDatabase(state.SideName);
        state.SideName.clear();
    }
    state.Trans.Free();
    state.Kept.clear();
}

std::unique_ptr<TQuery> TDDBasic::NewCommand(const QString &sql) const
{
    return NewQuery(sql);
}

namespace {
// The transactions open on this thread, the first-opened first.
thread_local std::vector<TTransaction *> openTransactions;

void RemoveOpen(const TTransaction *t)
{
    auto &open = openTransactions;
    open.erase(std::remove(open.begin(), open.end(), t), open.end());
}
} // namespace

TTransaction::TTransaction(TDDBasic *dd) : TTransaction(dd->Connection(), dd) { }

TTransaction::TTransaction(const QSqlDatabase &cn, TDDBasic *dd)
    : m_dd(dd), m_cn(cn), m_wasOpen(dd->InTransaction(cn))
{
    m_dd->BeginTrans(m_cn);
    m_outer = OpenOn(m_cn);
    if (!m_outer) {
        openTransactions.push_back(this);
        m_msgHold.emplace();
    }
}

TTransaction::~TTransaction()
{
    if (!m_done && !m_wasOpen) {
        try {
            m_dd->RollbackTrans(m_cn);
        } catch (...) {
        }
    }
    if (!m_outer)
        Settle(false);
    RemoveOpen(this);
}

TTransaction *TTransaction::OpenOn(const QSqlDatabase &cn)
{
    const QString name = cn.connectionName();
    for (TTransaction *t : openTransactions)
        if (t->m_cn.connectionName() == name)
            return t;
    return nullptr;
}

void TTransaction::Commit()
{
    // A callback may add another; one that throws leaves the transaction to the rollback.
    if (!m_outer)
        for (size_t i = 0; i < m_beforeCommit.size(); ++i) {
            const auto fn = m_beforeCommit[i];
            fn();
        }
    m_done = true;
    if (!m_wasOpen)
        m_dd->CommitTrans(m_cn);
    if (!m_outer)
        Settle(true);
}

void TTransaction::Rollback()
{
    m_done = true;
    if (!m_wasOpen) {
        try {
            m_dd->RollbackTrans(m_cn);
        } catch (...) {
        }
    }
    if (!m_outer)
        Settle(false);
}

void TTransaction::Settle(bool committed)
{
    if (m_settled)
        return;
    m_settled = true;
    // Whatever the callbacks save opens a transaction of its own.
    RemoveOpen(this);
    const auto onCommit = std::move(m_onCommit);
    const auto onRollback = std::move(m_onRollback);
    auto run = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const std::exception &e) {
            qWarning("Nach dem Ende einer Speicherung: %s", e.what());
        }
    };
    if (committed)
        std::for_each(onCommit.begin(), onCommit.end(), run);
    else
        std::for_each(onRollback.rbegin(), onRollback.rend(), run);
    // The locks are given back: the messages held meanwhile are shown now, but for the
    // notices of what a rolled-back save would have stored.
    if (!committed && m_msgHold)
        m_msgHold->DropStoredNotices();
    m_msgHold.reset();
}

void TTransaction::AfterCommit(std::function<void()> fn, TDDBasic *dd)
{
    AfterCommit(dd->Connection(), std::move(fn));
}

void TTransaction::AfterRollback(std::function<void()> fn, TDDBasic *dd)
{
    AfterRollback(dd->Connection(), std::move(fn));
}

void TTransaction::AfterCommit(const QSqlDatabase &cn, std::function<void()> fn)
{
    if (TTransaction *t = OpenOn(cn))
        t->m_onCommit.push_back(std::move(fn));
    else
        fn();
}

void TTransaction::BeforeCommit(std::function<void()> fn, TDDBasic *dd)
{
    if (TTransaction *t = OpenOn(dd->Connection()))
        t->m_beforeCommit.push_back(std::move(fn));
    else
        fn();
}

void TTransaction::AfterRollback(const QSqlDatabase &cn, std::function<void()> fn)
{
    if (TTransaction *t = OpenOn(cn))
        t->m_onRollback.push_back(std::move(fn));
}
