#pragma once

#include "foundation/core/datetime.h"
#include "foundation/core/namemap.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3_stmt;

// A statement with its text and named parameters (":NAME"), run on one connection. The object
// keeps the last few statements it ran prepared, so that a record object switching between its
// select and its update prepares each once. Every failure throws EDatabaseError.
class TQuery
{
public:
    explicit TQuery(const QSqlDatabase &db, const QString &sql = QString());
    ~TQuery();

    void SetSQL(const QString &sql);
    const QString &SQL() const { return m_sql; }
    void SetParam(const QString &name, const QVariant &value);
    // The same for a value made for the call (the row mappers' values), taken over as it is.
    void SetParam(const QString &name, QVariant &&value);
    // Every value of the hash under its name.
    void SetParams(const QHash<QString, QVariant> &values);
    // The index-th of the statement's parameters in a fixed order, named name (":NAME"): a row
    // mapper sets every column of a row on each run, and a parameter kept by its place costs no
    // look-up of its name. A statement's index always names the same parameter, and a parameter
    // is set either by name or by place.
    void SetParamAt(qsizetype index, const QString &name, QVariant &&value);
    // The value set at index by SetParamAt; an invalid one where none was set.
    QVariant PlacedValue(qsizetype index) const
    {
        return index < qsizetype(m_placed.size()) ? m_placed[size_t(index)].value : QVariant();
    }
    void ClearParams()
    {
        m_params.clear();
        m_placed.clear();
    }

    // Reads each result whole when it opens instead of row by row as it is walked: RowCount()
    // is known at once, and further statements on the connection cannot cut the result short
    // (a PostgreSQL result read forward ends with the next statement). Costs the memory of
    // every row.
    void SetReadWhole(bool whole) { m_readWhole = whole; }
    // The rows of the open result read whole; -1 otherwise.
    int RowCount() const { return m_active && m_readWhole ? m_rowCount : -1; }

    // Runs a statement that returns rows and stands on the first one.
    void Open();
    // Runs a statement and returns the number of rows it changed.
    int ExecSQL();
    void Close();

    bool Active() const { return m_active; }
    bool Eof() const { return !m_onRow; }
    // Past the last row it throws the statement's error when the result ended part way, so
    // that the rows read are never taken for the whole result: the statement failed after its
    // first rows (PostgreSQL sends rows as it makes them), or, on PostgreSQL, another statement
    // on the same connection took the rest of a result read row by row (read it whole, or run
    // the other statement after the walk).
    void Next();
    // Back to the first row of a result read whole, for a second walk without a second run.
    void First();
    // On SQLite, the rest of a result read forward, from the current row on: take sees the
    // database's statement standing on each row in turn and reads its columns itself (the
    // driver would first make a variant of every value, which costs more than the step), then
    // the result is closed. False, nothing read, elsewhere: the rows are then read by Field.
    // The values are the driver's: an integer, a double, a null, a text or bytes. Throws
    // EDatabaseError when a step fails.
    bool TakeSqliteRows(const std::function<void(sqlite3_stmt *)> &take);
    // The same for a walk with Next: on SQLite, from the current row of a result read forward
    // on, Next steps the database's statement itself and Field reads the row from it, as
    // SqliteValue makes it; the result is closed after its last row. False, nothing changed,
    // elsewhere.
    bool ReadSqliteDirect();
    // A column of the row a TakeSqliteRows statement stands on, as the driver makes it.
    static QVariant SqliteValue(sqlite3_stmt *row, int column);

    // The columns of the open result; names are found without regard to case.
    const QSqlRecord &Record() const;
    int FieldIndex(const QString &name) const;
    bool HasField(const QString &name) const { return FieldIndex(name) >= 0; }
    QVariant FieldByName(const QString &name) const;
    QVariant Field(int index) const;
    QString AsString(const QString &name) const;
    int AsInteger(const QString &name) const;
    double AsFloat(const QString &name) const;
    bool AsBoolean(const QString &name) const;
    TDateTime AsDateTime(const QString &name) const;

    QSqlDatabase Database() const { return m_db; }
    // The opening of the connection the current statement was prepared on; -1 before any.
    int PreparedGeneration() const { return m_current ? m_current->generation : -1; }

private:
    struct Prepared
    {
        QString sql;
        int generation = 0;
        std::unique_ptr<QSqlQuery> query;
        QSqlRecord record;
        bool recordRead = false;
        TNameMap<int> index;
        TNameMap<QVariant> bound; // the values the statement holds from its last run
        std::vector<QVariant> boundAt; // the same for the parameters set by place
        // Per column: a PostgreSQL moment, whose text TQuery reads itself (see Field).
        std::vector<bool> pgMoments;
    };
    struct Placed
    {
        QString name;
        QVariant value;
    };
    Prepared &PrepareAndBind();
    // Takes the result whole and stands on its first row; false without rows.
    bool ReadWhole(QSqlQuery &q);
    void BindParams(Prepared &p) const;
    // At the end of the rows: throws the error that ended them, if any.
    void CheckReadToEnd();

    QSqlDatabase m_db;
    QString m_sql;
    TNameMap<QVariant> m_params;
    std::vector<Placed> m_placed;
    QList<std::shared_ptr<Prepared>> m_prepared; // most recently used first
    QList<std::shared_ptr<Prepared>> m_stale;    // of an earlier opening, freed outside a transaction
    Prepared *m_current = nullptr;
    bool m_active = false;
    bool m_onRow = false;
    bool m_readWhole = false;
    int m_rowCount = 0;
    sqlite3_stmt *m_direct = nullptr; // the statement Next steps itself (ReadSqliteDirect)
};
