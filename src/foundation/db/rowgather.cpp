/*
 * Gathers the rows meant for a PostgreSQL connection and writes them with one statement instead of
 * one per row. A gatherer registers itself as the current one of its thread; AddRow then takes the
 * values set by place in m_collect and appends them as a JSON object to the text of their table.
 * Run sends each table's array as one parameter and lets the database turn it back into rows to
 * insert or update. RowUpdateChangedSqls stands apart from this and only builds the texts of
 * updates that skip unchanged rows.
 */
#include "foundation/db/rowgather.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// The innermost gatherer standing on this thread. Being thread-local, it needs no lock, and a
// gatherer never receives rows written by another thread.
thread_local TRowGather *g_gather = nullptr;

// A value as JSON, in the form PostgreSQL's input of the column's type reads it as the
// statement's own parameter would be read: numbers as numbers, everything else as text.
void AppendJson(QString &out, const QVariant &value)
{
    const QVariant v = ToBindable(value);
    if (v.isNull()) {
        out += QLatin1StringView("null");
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out += v.toString();
        return;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The shortest text that reads back as the same double; JSON has no NaN or infinity,
        // which the column's input takes as text.
        if (std::isfinite(d))
            out += QString::number(d, 'g', QLocale::FloatingPointShortest);
        else
            out += std::isnan(d) ? QLatin1StringView("\"NaN\"")
                : d > 0          ? QLatin1StringView("\"Infinity\"")
                                 : QLatin1StringView("\"-Infinity\"");
        return;
    }
    case QMetaType::QString:
        // Qt's drivers bind a null text as NULL.
        if (v.toString().isNull()) {
            out += QLatin1StringView("null");
            return;
        }
        break;
    // A type without a case above stops the write here, so that no value reaches the database in a
    // form nobody has checked.
    default:
        throw EGastrionError(
            QStringLiteral("Wert vom Typ %1 kann nicht gesammelt geschrieben werden")
                .arg(QString::fromLatin1(v.metaType().name())));
    }
    const QString text = v.toString();
    out.reserve(out.size() + text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1StringView("\\\"");
            break;
        case u'\\':
            out += QLatin1StringView("\\\\");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}
} // namespace

// Returns at most two updates, of which at most one changes a given row. With key ID, plain column
// A and indexed column B, the first sets A alone where B is the same and A differs; the second
// sets A and B where B differs. The first thus leaves the indexed columns out of its set list, and
// an unchanged row matches neither. Without columns besides the key the list is empty.
QStringList RowUpdateChangedSqls(QLatin1StringView table,
                                 std::span<const QLatin1StringView> columns,
                                 std::span<const QLatin1StringView> key)
{
    const auto in = [](std::span<const QLatin1StringView> list, QLatin1StringView c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    // Upper case on both sides makes the look-up independent of case. For a table the built-in
    // schema doesn't know, the set stays empty and all its columns count as plain.
    QSet<QString> indexed;
    if (const TTableDef *def = BuiltInSchema().Table(QString(table)))
        for (const TIndexDef &index : def->Indexes)
            for (const QString &c : index.Columns)
                indexed.insert(TSchema::IndexTermColumn(c).toUpper());
    // Texts compare without regard to case in the table's own collation; a change of case alone
    // is a change of the row.
    const QString same = QStringLiteral("%1 is :%1 collate binary");
    QStringList keyEqual, plainSets, plainSame, indexedSame, allSets;
    for (QLatin1StringView c : columns) {
        const QString name(c);
        if (in(key, c)) {
            keyEqual << name + QLatin1StringView(" = :") + name;
            continue;
        }
        const QString set = name + QLatin1StringView(" = :") + name;
        allSets << set;
        if (indexed.contains(name.toUpper())) {
            indexedSame << same.arg(name);
        } else {
            plainSets << set;
            plainSame << same.arg(name);
        }
    }
    const QString where = keyEqual.join(QLatin1StringView(" and "));
    // Keeps the where clause valid for a table without indexed columns, whose list of terms is
    // empty.
    const auto all = [](const QStringList &terms) {
        return terms.isEmpty() ? QStringLiteral("1 = 1") : terms.join(QLatin1StringView(" and "));
    };
    QStringList sqls;
    if (!plainSets.isEmpty())
        sqls << QStringLiteral("update %1 set %2 where %3 and %4 and not (%5)")
                    .arg(table, plainSets.join(u", "), where, all(indexedSame), all(plainSame));
    if (!indexedSame.isEmpty())
        sqls << QStringLiteral("update %1 set %2 where %3 and not (%4)")
                    .arg(table, allSets.join(u", "), where, all(indexedSame));
    return sqls;
}

TRowGather::TRowGather(const QSqlDatabase &db, std::function<TQuery &(const QString &)> kept)
    : m_db(db), m_kept(std::move(kept)), m_collect(db)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return;
    // The gatherer found standing is remembered, so that gatherers can be nested; they must end in
    // reverse order on the thread that made them.
    m_outer = g_gather;
    g_gather = this;
    m_standing = true;
}

// Rows that were added but not run are dropped here, not written.
TRowGather::~TRowGather()
{
    if (m_standing)
        g_gather = m_outer;
}

// Null when no gatherer stands on this thread.
TRowGather *TRowGather::Current()
{
    return g_gather;
}

// An empty key means insert, otherwise update, and a table can have one entry of each kind. The
// first call fixes the entry's columns; later calls must bring the same ones in the same order,
// because their values are matched by place alone.
void TRowGather::AddRow(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                        std::span<const QLatin1StringView> key)
{
    const bool update = !key.empty();
    auto it = std::find_if(m_tables.begin(), m_tables.end(), [&](const TTable &t) {
        return t.Name == table && t.Key.isEmpty() != update;
    });
    if (it == m_tables.end()) {
        QStringList keys, keyColumns, set;
        for (size_t k = 0; k < columns.size(); ++k) {
            // PostgreSQL keeps the names in lower case.
            keys << (k > 0 ? QStringLiteral(",\"") : QStringLiteral("\""))
                    + QString(columns[k]).toLower() + QStringLiteral("\":");
            if (update)
                (std::find(key.begin(), key.end(), columns[k]) != key.end() ? keyColumns : set)
                    << QString(columns[k]);
        }
        m_tables.push_back(
            {QString(table), RowSelectList(columns), keys, QString(), keyColumns, set});
        it = m_tables.end() - 1;
    }
    // The array stays open between calls, as in [{"id":1},{"id":2} after two rows; Run adds the
    // closing bracket.
    QString &json = it->Json;
    json += json.isEmpty() ? u'[' : u',';
    json += u'{';
    for (qsizetype k = 0; k < it->Keys.size(); ++k) {
        json += it->Keys[k];
        AppendJson(json, m_collect.PlacedValue(k));
    }
    json += u'}';
}

// The writes don't depend on the select: they are already done when missing is called because it
// found no row.
void TRowGather::Guard(const QString &select, const QHash<QString, QVariant> &params,
                       std::function<void()> missing)
{
    m_guard = select;
    m_guardParams = params;
    m_missing = std::move(missing);
}

// PostgreSQL carries out every writing part of a with clause, even if the final select doesn't
// read it. All parts see the data as it was before the statement, so an update can't reach a row
// inserted by the same run.
void TRowGather::Run()
{
    if (m_tables.empty() && m_guard.isEmpty())
        return;
    QStringList with;
    if (!m_guard.isEmpty())
        with << QStringLiteral("G as (%1)").arg(m_guard);
    for (size_t i = 0; i < m_tables.size(); ++i) {
        const TTable &t = m_tables[i];
        const QString rows
            = QStringLiteral("json_populate_recordset(cast(null as %1), cast(:ROWS%2 as json))")
                  .arg(t.Name)
                  .arg(i);
        if (t.Key.isEmpty()) {
            with << QStringLiteral("W%1 as (insert into %2 (%3) select %3 from %4)")
                        .arg(i)
                        .arg(t.Name, t.Columns, rows);
            continue;
        }
        // A row that holds every value already is left as it is. Texts compare without regard
        // to case in their own type, but a change of case alone is a change of the row: every
        // value compares as its text.
        QStringList match, stored, given, givenText;
        for (const QString &k : t.Key)
            match << QStringLiteral("T.%1 = J.%1").arg(k);
        for (const QString &c : t.Set) {
            stored << QStringLiteral("cast(T.%1 as text)").arg(c);
            given << QStringLiteral("J.") + c;
            givenText << QStringLiteral("cast(J.%1 as text)").arg(c);
        }
        // The stored rows are reached through the key's index: joined to the rows of the
        // function alone, which the planner takes for a hundred, a small table is read whole.
        with << QStringLiteral("J%1 as (select * from %2)").arg(i).arg(rows);
        // "is distinct from" treats two nulls as equal, which "<>" would not. The word row is
        // needed for a set list of a single column.
        with << QStringLiteral("W%1 as (update %2 T set (%3) = row(%4) from J%1 J where %5 and "
                               "T.%6 = any(array(select %6 from J%1)) and (%7) is distinct from "
                               "(%8))")
                    .arg(i)
                    .arg(t.Name, t.Set.join(u", "), given.join(u", "),
                         match.join(QLatin1StringView(" and ")), t.Key.first(), stored.join(u", "),
                         givenText.join(u", "));
    }
    const QString sql
        = QStringLiteral("with %1 select %2")
              .arg(with.join(QStringLiteral(", ")),
                   m_guard.isEmpty() ? QStringLiteral("1") : QStringLiteral("count(*) from G"));
    // The text depends on the tables, columns and guard but not on values or the number of rows,
    // so runs of the same shape share one statement.
    TQuery &q = m_kept(sql);
    for (size_t i = 0; i < m_tables.size(); ++i)
        q.SetParam(QStringLiteral("ROWS%1").arg(i), m_tables[i].Json + u']');
    for (auto it = m_guardParams.cbegin(); it != m_guardParams.cend(); ++it)
        q.SetParam(it.key(), it.value());
    // Cleared before the statement runs, so that after a failure a later Run doesn't send these
    // rows again.
    m_tables.clear();
    q.Open();
    const bool found = q.Eof() || q.Field(0).toLongLong() > 0;
    q.Close();
    // A guard holds for one run. It is cleared before m_missing is called, so an exception from
    // there leaves no old guard behind.
    if (!m_guard.isEmpty()) {
        m_guard.clear();
        m_guardParams.clear();
        if (!found)
            m_missing();
    }
}
