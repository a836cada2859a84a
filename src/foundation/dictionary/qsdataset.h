#pragma once

#include <QObject>
#include <QPointer>
#include <QSqlQueryModel>

#include <functional>

class QSqlTableModel;

// A set of rows with a current row and an edit state: what a navigator or a data-aware button
// moves through and edits. At most one row is edited at a time; moving on while a row is edited
// stores it first.
class TQSDataSet : public QObject
{
    Q_OBJECT

public:
    enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

    using QObject::QObject;

    virtual TDataSetState State() const = 0;
    bool Active() const { return State() != dsInactive; }
    bool Editing() const { return State() == dsEdit || State() == dsInsert; }
    // On the first row, on the last row; both hold for an empty set.
    virtual bool Bof() const = 0;
    virtual bool Eof() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool CanModify() const = 0;

    virtual void First() = 0;
    virtual void Prior() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;
    virtual void Insert() = 0;
    virtual void Delete() = 0;
    virtual void Edit() = 0;
    // Stores the edited row; false when that failed (the reason has been shown, the row is
    // still being edited).
    virtual bool Post() = 0;
    virtual void Cancel() = 0;
    virtual void Refresh() = 0;

signals:
    // The set was opened or closed, or editing began or ended.
    void StateChanged();
    // The current row moved or the rows changed.
    void DataChanged();
};

// A data set over the rows of a Qt Sql model. A QSqlTableModel can be edited (its edit strategy
// becomes OnManualSubmit, so that Post and Cancel decide); any other query model is read-only.
// A change made through the model while browsing (a grid cell edited) begins editing. A table
// model is given its table through QuoteIdent, so that PostgreSQL finds it under its folded name.
class TQSModelDataSet : public TQSDataSet
{
    Q_OBJECT

public:
    explicit TQSModelDataSet(QSqlQueryModel *model, QObject *parent = nullptr);

    // Opening selects a table model's rows and stands on the first row.
    void Open();
    void Close();

    QSqlQueryModel *Model() const { return m_model; }
    int CurrentRow() const { return m_row; }
    void SetCurrentRow(int row);
    void SetReadOnly(bool readOnly);
    // Re-reads the rows of a model that is no table model; a table model selects anew itself.
    void SetRefreshHandler(std::function<void()> handler) { m_refresh = std::move(handler); }

    TDataSetState State() const override { return m_state; }
    bool Bof() const override;
    bool Eof() const override;
    bool IsEmpty() const override;
    bool CanModify() const override;

    void First() override;
    void Prior() override;
    void Next() override;
    void Last() override;
    void Insert() override;
    void Delete() override;
    void Edit() override;
    bool Post() override;
    void Cancel() override;
    void Refresh() override;

private:
    QSqlTableModel *Table() const;
    int RowCount() const;
    void FetchAll();
    // Stores a row being edited before the position changes; false when that failed.
    bool CheckBrowseMode();
    void SetState(TDataSetState state);
    void MoveTo(int row);
    void KeepRowInRange();
    void OnModelDataChanged();

    QPointer<QSqlQueryModel> m_model;
    TDataSetState m_state = dsInactive;
    int m_row = -1;
    bool m_readOnly = false;
    bool m_changingModel = false; // our own writes do not begin editing
    std::function<void()> m_refresh;
};
