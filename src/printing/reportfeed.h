#pragma once

#include "printing/engine/l20.h"
#include "printing/llhelpers.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TQuery;

// One column of a statement that the feed puts together itself.
struct TReportColumn
{
    QString Select; // the expression in the select list
    QString Name;   // the report field
    // Other: the class of the type the database reports.
    TFieldClass Class = TFieldClass::Other;
    // Read by the list's own DefineFields, whether the layout uses it or not.
    bool Needed = false;
};

// A record's row as a list's code sees it: the columns as a QSqlRecord, whose values At also
// gives by position without the copy of a whole field that QSqlRecord::value makes for each.
class TReportRow : public QSqlRecord
{
public:
    // The columns and values of row.
    void Assign(const QSqlRecord &row);
    // The value of column i; null outside the columns.
    const QVariant &At(int i) const
    {
        static const QVariant none;
        if (i < 0 || size_t(i) >= m_values.size())
            return none;
        // A row held in memory has hundreds of columns, of which a list reads a few: each is
        // taken from the record when first asked for.
        if (!m_taken[size_t(i)]) {
            m_values[size_t(i)] = value(i);
            m_taken[size_t(i)] = true;
        }
        return m_values[size_t(i)];
    }
    // byPosition: the value is read by At alone, the record keeps the column without it.
    void SetAt(int i, const QVariant &value, bool byPosition = false)
    {
        if (!byPosition)
            setValue(i, value);
        m_values[size_t(i)] = value;
        m_taken[size_t(i)] = true;
    }
    void SetAt(int i, QVariant &&value, bool byPosition = false)
    {
        if (!byPosition)
            setValue(i, value);
        m_values[size_t(i)] = std::move(value);
        m_taken[size_t(i)] = true;
    }

private:
    mutable std::vector<QVariant> m_values;
    mutable std::vector<bool> m_taken;
};

// What a list hands the report engine: its report type, its "Parameter." variables, and its
// records: the rows of a statement, then the rows held in memory (of the same columns). Each
// record defines the used columns of its row as fields named prefix "." column, then whatever
// DefineFields adds.
struct TReportSource
{
    QString RepTyp;
    // Each becomes the variable "Parameter." name, typed by its value: a TDateTime a date, a
    // number numeric, a Boolean a Boolean, anything else text.
    QList<QPair<QString, QVariant>> Params;
    QString Prefix;
    // The dictionary table that describes the columns; empty: the prefix.
    QString Table;
    // The statement and its bound values; empty: the rows below.
    QString Sql;
    QHash<QString, QVariant> Bindings;
    // Instead of Sql, a statement declared column by column: "select", the columns'
    // expressions, then From. Only the columns the layout uses and the needed ones are read
    // (so a print reads what it shows, and its result held whole stays small); the feed
    // defines the used ones itself, and the row DefineFields sees holds the needed ones in
    // their places, the others null. Rows held in memory have these columns too.
    QList<TReportColumn> Columns;
    QString From;
    // Defines "Parameter.RecordCount", the number of records, after the parameters.
    bool CountParam = false;
    // The connection whose database the statement reads; invalid: the calling thread's. The
    // feed reads through a copy of its own.
    QSqlDatabase Database;
    QList<QSqlRecord> Rows;
    // Records a list makes from its statement's rows, such as sums after them: as each run
    // starts, EachRecord sees every row of the result as DefineFields sees it (read whole, so
    // one execution serves both; of a declared statement the needed columns in their places),
    // then the rows RowsAfter gives follow the statement's in place of Rows. The columns they
    // read must be needed ones. Known before the list's DefineVariables.
    std::function<void(const TReportRow &row)> EachRecord;
    std::function<QList<QSqlRecord>()> RowsAfter;
    // Further variables of the list, after the shared ones and the parameters.
    std::function<void(TL20_ *ll)> DefineVariables;
    // Further fields of a record: related rows, computed values. After the last row (no rows at
    // all) row holds the columns without values and empty is set.
    std::function<void(TL20_ *ll, const TReportRow &row, bool empty)> DefineFields;
    // EachRecord and DefineFields read the statement's values by At alone: the rows they see
    // keep the columns of a declared statement without values, which saves a copy of each.
    bool ReadsByPosition = false;
};

// Feeds a list to a report component: the design pass sees the first record without moving on,
// every run starts at the first record (also after the user cancelled one), the progress counts
// the records handed over, and the last one carries the last-record flag. A list without rows
// hands over no record: its fields are defined empty and the engine is told so. A statement's
// result is read whole as the run starts, once for the design pass and the run after it: the number
// of its rows is the progress's whole, and the statements of the variable event and of Lookup
// cannot cut it short on PostgreSQL. The rows are read forward and kept packed, a few bytes a
// value: SQLite's driver would cache each value as a variant of its own, and PostgreSQL's client
// would hold the whole result beside them.
class TPackedRows;

class TReportFeed
{
public:
    explicit TReportFeed(TReportSource list);
    ~TReportFeed();
    TReportFeed(const TReportFeed &) = delete;
    TReportFeed &operator=(const TReportFeed &) = delete;

    // Fills the component's variable and field events.
    void Attach(TL20_ &ll);
    // The feed's own component, attached.
    TL20_ &Component() { return m_ll; }
    // Lets the user choose a report of the list's type and preview, print or design it; true
    // when a print ended without error.
    bool Print();

    const TReportSource &List() const { return m_list; }
    // Records handed over in the running walk (0 before the first and after the last).
    int RecordNo() const { return m_recordNo; }
    // The statement the last run read (of a declared one, the columns the layout uses);
    // empty before the first and for rows held in memory alone.
    QString Statement() const;

private:
    void DefineVariables(TL20_ *ll);
    void DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord, int &result);
    void Start(TL20_ *ll);
    // The statement of a list declared by its columns, reading what the layout uses.
    QString DeclaredSql(TL20_ *ll);
    void Reset();
    bool AtEnd() const;
    bool OnStatementRow() const;
    const TReportRow &CurrentRow();
    // The statement's current row as handed on: of a declared statement the needed columns in
    // their places, otherwise every column.
    const TReportRow &StatementRow();
    // The names, classes and empty row of the statement's columns, once per run.
    void DescribeColumns(const QSqlRecord &read);
    // The used fields of a declared statement's current row, straight from the statement; the
    // needed columns go to the row handed on.
    const TReportRow &DefineDeclaredRow(TL20_ *ll);
    QSqlDatabase Connection() const;
    bool Declared() const { return !m_list.Columns.isEmpty(); }
    // The statement's rows, read whole by the statement or packed.
    bool StatementOpen() const;
    bool StatementEof() const;
    QVariant StatementField(int index) const;
    void StatementNext();
    void StatementFirst();

    TReportSource m_list;
    TL20_ m_ll;
    std::unique_ptr<TQuery> m_query;
    std::unique_ptr<TPackedRows> m_packed; // the statement's rows
    QSqlRecord m_columns;
    // The statement's current row, filled in place: one record for the whole walk.
    TReportRow m_row;
    // The columns without values (after the last row), and the row held in memory handed on.
    TReportRow m_blank;
    TReportRow m_memoryRow;
    TLLColumns m_names;
    // Of a declared statement: each column's place in the statement (-1: not read), and the
    // needed ones.
    QList<int> m_place;
    QList<int> m_needed;
    int m_count = 0;
    int m_recordNo = 0;
    int m_memoryNo = 0; // rows held in memory handed over
    bool m_started = false;
};

// Defines "Parameter." name for each value, typed by the value.
void DefineLLParameters(TL20_ *ll, const QList<QPair<QString, QVariant>> &params);
