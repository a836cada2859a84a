#pragma once

#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"

#include <QHash>
#include <QLatin1StringView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <span>
#include <vector>

// The two updates that bring a stored row, found by its key, to the values of its parameters
// and write nothing where it holds them already: the first sets the columns no index of the
// table holds when every indexed column is equal, the second sets every column when an indexed
// one differs. An update writes the entries of every index whose columns it sets, and those
// lie deeper the more rows the table holds; a row that differs only outside its indexes
// touches none. Each statement names every column's parameter. The embedded database's form:
// on the server a gather (TRowGather::AddChanged) does the same in one statement.
QStringList RowUpdateChangedSqls(QLatin1StringView table,
                                 std::span<const QLatin1StringView> columns,
                                 std::span<const QLatin1StringView> key);

// Brings stored rows to the rows given through RowUpdateChangedSqls (sqls), each bound by the
// mapper's Bind, each text run on the statement that statement(sql) gives (a kept one).
template<class Row, class Statement>
void RowUpdateChanged(const std::vector<Row> &rows, const QStringList &sqls,
                      void (*bind)(TQuery &, const Row &, int), Statement statement)
{
    for (const Row &row : rows)
        for (const QString &sql : sqls) {
            TQuery &q = statement(sql);
            bind(q, row, 0);
            q.ExecSQL();
        }
}

// PostgreSQL: the writes of one save in one statement. Every statement costs a round trip,
// which wakes the workstation and a server process once more; with many workstations those
// wake-ups cost more than the inserts. While a gather stands on the calling thread, the
// writers hand it their rows instead of inserting them, and Run writes all of them at once: a
// data-modifying WITH of one insert per table (and one update of its stored rows that take new
// values), each table's rows bound as one JSON value, so
// the statement's text stays the same whatever the number of rows and is prepared once per
// connection. On SQLite (no round trips) no gather stands and the writers insert as before.
class TRowGather
{
public:
    // Stands on the calling thread until it ends when db is a PostgreSQL connection; kept
    // gives the connection's statement of a text, kept prepared from one save to the next.
    TRowGather(const QSqlDatabase &db, std::function<TQuery &(const QString &)> kept);
    ~TRowGather();
    TRowGather(const TRowGather &) = delete;
    TRowGather &operator=(const TRowGather &) = delete;

    // The gather standing on the calling thread; null when none does.
    static TRowGather *Current();

    // Takes over rows of a row mapper's table (db/rows/<TABLE>.h: TABLE, Columns, Bind).
    template<class Row>
    void Add(QLatin1StringView table, std::span<const QLatin1StringView> columns,
             const std::vector<Row> &rows, void (*bind)(TQuery &, const Row &, int))
    {
        for (const Row &r : rows) {
            bind(m_collect, r, 0);
            AddRow(table, columns);
        }
    }

    // Takes over rows of a row mapper's table whose stored rows, found by the key's columns,
    // are to hold them: Run sets the columns of those that differ anywhere and leaves the
    // others untouched.
    template<class Row>
    void AddChanged(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                    std::span<const QLatin1StringView> key, const std::vector<Row> &rows,
                    void (*bind)(TQuery &, const Row &, int))
    {
        for (const Row &r : rows) {
            bind(m_collect, r, 0);
            AddRow(table, columns, key);
        }
    }

    // A lock the next Run takes in its statement: select is a query (its parameters in
    // params, named apart from the columns') of the rows to lock; when it finds none, Run
    // calls missing, which throws (after its message), and the save's rollback takes back
    // what the statement wrote.
    void Guard(const QString &select, const QHash<QString, QVariant> &params,
               std::function<void()> missing);

    // Writes the rows taken over since the last Run and takes the guard's lock, in one
    // statement. Database errors throw.
    void Run();

private:
    struct TTable
    {
        QString Name;
        QString Columns;
        QStringList Keys; // each column's '"name":' in the JSON of a row
        QString Json;
        QStringList Key; // the key's columns of rows that update stored ones; empty: inserts
        QStringList Set; // the other columns of those
    };
    void AddRow(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                std::span<const QLatin1StringView> key = {});

    QSqlDatabase m_db;
    std::function<TQuery &(const QString &)> m_kept;
    TRowGather *m_outer = nullptr;
    bool m_standing = false;
    TQuery m_collect;
    std::vector<TTable> m_tables;
    QString m_guard;
    QHash<QString, QVariant> m_guardParams;
    std::function<void()> m_missing;
};
