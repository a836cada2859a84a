#pragma once

#include "foundation/core/datetime.h"
#include "foundation/dictionary/fieldtype.h"
#include "printing/llhelpers.h"
#include "printing/reportfeed.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <span>

// The days a list covers, as its statements compare them: from the first day up to, not
// including, the day after the last, so that a moment at 18:00 on the last day is inside and
// a day column compares the same way as a moment column.
struct TListPeriod
{
    TDateTime Von;
    TDateTime Bis;

    static TListPeriod Day(const TDateTime &day) { return {day.dateOnly(), day.dateOnly()}; }
    // The first moment inside and the first moment after the period.
    TDateTime Start() const { return Von.dateOnly(); }
    TDateTime End() const { return Bis.dateOnly().addDays(1); }
};

// The columns of a list's one statement and the report fields they become: each joined table
// under its own prefix ("RES.RES_NR", "KND.KND_NAME1"), and computed values under a name of
// their own. The names and classes are found once, not per record; a table left out by an
// outer join gives the empty values of its fields.
class TListColumns
{
public:
    // The table's columns read through alias, as fields prefix "." column.
    TListColumns &Table(const QString &prefix, QLatin1StringView table,
                        std::span<const QLatin1StringView> columns, const QString &alias);
    // The fields of a table the statement does not read, as Table names them: empty values.
    TListColumns &Absent(const QString &prefix, QLatin1StringView table,
                         std::span<const QLatin1StringView> columns);
    // An expression of the statement, as the field name (taken as it stands).
    TListColumns &Value(const QString &name, const QString &expression, TFieldClass fieldClass);

    // The select list of every column in the order added.
    QString SelectList() const;
    // The select expression of one column.
    const QString &Select(int column) const { return m_select[column]; }
    int Count() const { return int(m_names.size()); }
    // The column of a value or a table's column in the statement's rows; -1 when not added.
    int IndexOf(const QString &fieldName) const;
    // The same for a column the list's own code reads from the rows the feed hands over: it
    // is read whether the layout uses it or not.
    int Need(const QString &fieldName);
    // The columns as the report feed reads them.
    QList<TReportColumn> ReportColumns() const;

    // A row of every column without values, for records a list adds after the statement's.
    QSqlRecord BlankRow() const;

    // Defines the used fields of one row of the statement.
    void Define(TL20_ *ll, const QSqlRecord &row, bool empty) const;

private:
    QStringList m_select;
    QStringList m_names;
    QList<TFieldClass> m_classes;
    QList<bool> m_needed;
    // Filled on first use, when the dictionary is loaded.
    mutable std::shared_ptr<TLLColumns> m_columns;
};

// A row of a statement that reads some of a list's columns: a column's value by its index among
// all the list's columns.
struct TListRowValues
{
    const TQuery &Query;
    const QList<int> &Place; // a column's place in the statement, by its index in the list

    QVariant operator()(int column) const;
};

// A list read by one statement: select list, the rest of the statement after it, its bound
// values. Source() makes what the report feed walks: the columns' fields of each row, then
// whatever further fields the list adds.
struct TListStatement
{
    TListColumns Columns;
    QString From;
    QHash<QString, QVariant> Bindings;

    QString Sql() const;
    // The rows, for lists that add or sort records in memory before the walk; each hands the
    // statement on its row to each as well, for models read from the same columns.
    QList<QSqlRecord> ReadRows(const std::function<void(const TQuery &)> &each = {}) const;
    // The rows with only the given columns read, for a pass over many rows that needs few of
    // their columns; each row in the statement's order.
    void Walk(const QList<int> &columns, const std::function<void(const TListRowValues &)> &each) const;
    TReportSource Source(const QString &repTyp) const;
};

// The joins that give each room (alias o) its reservation of the day (r): the one not
// cancelled with the earliest departure on or after the day, of those the earliest arrival,
// then the lowest number; it may start after the day. Then the reservation's detail valid on
// the day (d: the latest starting before the day after), its booking (b) and the booking's
// customer (k); each empty when missing. Binds TAG and TAGNACH (RoomDayBindings).
QString RoomDayJoins();
void RoomDayBindings(QHash<QString, QVariant> &bindings, const TDateTime &day);

// Texts per key read by one statement before the walk, for fields that gather several rows
// of a record (the guests of a reservation): the key is the statement's first column, the
// text what text makes of the row; each key keeps its texts in the statement's order.
QHash<int, QStringList> ListTexts(const QString &sql, const QHash<QString, QVariant> &bindings,
                                  const std::function<QString(const TQuery &)> &text);

// Year, month or day of a moment column as a whole number, on either database.
enum class TDatePart { Year, Month, Day };
QString SqlDatePart(const QSqlDatabase &db, TDatePart part, const QString &column);

// "nulls first" where the database needs it said (PostgreSQL sorts NULLs last ascending).
QString SqlNullsFirst(const QSqlDatabase &db);
