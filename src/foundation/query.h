#pragma once

#include "datetime.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// A statement with its text and named parameters (":NAME"), run on one connection. The text
// is prepared once and again only when it changes, so a query object reused for the same
// statement costs one prepare. Every failure throws EDatabaseError.
class TQuery
{
public:
    explicit TQuery(const QSqlDatabase &db, const QString &sql = QString());

    void SetSQL(const QString &sql);
    const QString &SQL() const { return m_sql; }
    void SetParam(const QString &name, const QVariant &value);
    void ClearParams() { m_params.clear(); }

    // Runs a statement that returns rows and stands on the first one.
    void Open();
    // Runs a statement and returns the number of rows it changed; a statement that returns
    // rows (RETURNING) is read to its end first, so its writes are complete.
    int ExecSQL();
    void Close();

    bool Active() const { return m_active; }
    bool Eof() const { return !m_onRow; }
    void Next();

    const QSqlRecord &Record() const { return m_record; }
    bool HasField(const QString &name) const;
    QVariant FieldByName(const QString &name) const;
    QVariant Field(int index) const;
    QString AsString(const QString &name) const;
    int AsInteger(const QString &name) const;
    double AsFloat(const QString &name) const;
    bool AsBoolean(const QString &name) const;
    TDateTime AsDateTime(const QString &name) const;

    QSqlDatabase Database() const { return m_db; }

private:
    void PrepareAndBind();
    int IndexOf(const QString &name) const;

    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_sql;
    QString m_preparedSql;
    QHash<QString, QVariant> m_params;
    QSqlRecord m_record;
    mutable QHash<QString, int> m_indexCache;
    bool m_active = false;
    bool m_onRow = false;
};
