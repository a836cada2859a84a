#pragma once

#include "foundation/core/listmodel.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/qsdataset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// One listed row: the values of the table's described columns, in the order of the dictionary.
struct TDDRow
{
    QVariantList Values;
};

// A column of the grid over a data set: a described column with the dictionary's caption, or
// one with its own title and text.
struct TDDGridColumn
{
    QString FieldName;
    QString Title; // empty: the dictionary's caption
    std::function<QVariant(const QVariant &value)> Display; // empty: the value as the type shows
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
};

// The rows of one dictionary-described table on the record layer. The rows are listed through
// a statement (with bound values); the current row is a TDDAccess record, and every write goes
// through it: Post inserts or updates it, Delete deletes it, each in the one transaction of
// RunSave, so initial values, record numbers and the one date format hold for every window.
// Before storing, the hooks run (a window takes its controls into the record and checks its own
// rules there), then the dictionary's rules: a mandatory column needs a value and a text may
// not exceed its maximum length. A refused post keeps the row in editing and names the column
// at fault through FieldRefused; its message is shown once. What the save says of the row it
// stored (ShowStoredNotice) is said once the rows are read again and the stored row is shown.
class TDDDataSet : public TQSDataSet
{
    Q_OBJECT

public:
    TDDDataSet(const QString &tableName, const QStringList &keyFieldNames,
               QObject *parent = nullptr);
    // Takes a record class of its own (one that overrides the record's operations).
    TDDDataSet(std::unique_ptr<TDDAccess> record, QObject *parent = nullptr);
    ~TDDDataSet() override;

    // The statement that lists the rows, e.g. "select * from BUCHHERKUNFT order by BH_BEZ".
    void SetSQL(const QString &select);
    void SetParam(const QString &name, const QVariant &value);
    void SetGridColumns(const QList<TDDGridColumn> &columns);
    void SetReadOnly(bool readOnly);

    // Opening reads the rows and stands on the first one. Throws EDatabaseError.
    void Open();
    void Close();

    // The current row; while inserting, the new one.
    TDDAccess &Record() { return *m_record; }
    const QList<TDDRow> &Rows() const { return m_model.Rows(); }
    // A column's value in a listed row.
    QVariant Value(int row, const QString &fieldName) const;
    // Moves to the listed row with this key; false when there is none.
    bool Locate(const QVariantList &keyValues);

    // Run in the order added before a row is stored; one returning false (or throwing
    // ESilentAbort) stops the post, with its message shown and the focus set by the hook.
    void AddBeforePost(std::function<bool()> hook) { m_beforePost.append(std::move(hook)); }
    // Run before a stored row is deleted; one returning false stops the delete.
    void AddBeforeDelete(std::function<bool()> hook) { m_beforeDelete.append(std::move(hook)); }

    TDataSetState State() const override { return m_state; }
    bool Bof() const override;
    bool Eof() const override;
    bool IsEmpty() const override { return m_model.Count() == 0; }
    bool CanModify() const override { return Active() && !m_readOnly; }
    QAbstractItemModel *Model() const override
    {
        return const_cast<TListModel<TDDRow> *>(&m_model);
    }
    int CurrentRow() const override { return m_row; }
    bool SetCurrentRow(int row) override;

    void First() override;
    void Prior() override;
    void Next() override;
    void Last() override;
    void Insert() override;
    void Delete() override;
    void Edit() override;
    [[nodiscard]] bool Post() override;
    void Cancel() override;
    void Refresh() override;

signals:
    void AfterInsert();
    void AfterEdit();
    void AfterPost();
    void AfterCancel();
    void AfterDelete();
    // The current row changed (a move, or the rows were read anew).
    void AfterScroll();
    // A check of the dictionary refused a column's value.
    void FieldRefused(const QString &fieldName);

private:
    void ReadRows();
    void ShowRow(int row);
    bool MoveTo(int row);
    bool CheckBrowseMode();
    bool CheckRecord();
    void SetState(TDataSetState state);
    QString DisplayText(int fieldIndex, const QVariant &value) const;
    int FieldIndex(const QString &fieldName) const;

    std::unique_ptr<TDDAccess> m_record;
    QString m_select;
    QHash<QString, QVariant> m_params;
    QList<TDDGridColumn> m_gridColumns;
    TListModel<TDDRow> m_model;
    TDataSetState m_state = dsInactive;
    int m_row = -1;
    bool m_readOnly = false;
    QList<std::function<bool()>> m_beforePost;
    QList<std::function<bool()>> m_beforeDelete;
};

// The text a value of a field type shows in a grid: dates as "dd.MM.yyyy" (with the time when
// there is one; day 0 empty), floats with two decimals, German style.
QString DDDisplayText(TFieldType fieldType, const QVariant &value);
