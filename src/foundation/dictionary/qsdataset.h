#pragma once

#include <QObject>

class QAbstractItemModel;

// A set of rows with a current row and an edit state: what a navigator or a data-aware button
// moves through and edits, and what a grid shows. At most one row is edited at a time; moving
// on while a row is edited stores it first.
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

    // The rows as a grid shows them, one model row per row of the set.
    virtual QAbstractItemModel *Model() const = 0;
    // -1 without rows.
    virtual int CurrentRow() const = 0;
    // Moves to a row; a row being edited is stored first. False when the move was refused
    // (the row being edited could not be stored; its reason has been shown once).
    virtual bool SetCurrentRow(int row) = 0;

    virtual void First() = 0;
    virtual void Prior() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;
    virtual void Insert() = 0;
    virtual void Delete() = 0;
    virtual void Edit() = 0;
    // Stores the edited row; false when that failed (the reason has been shown, the row is
    // still being edited).
    [[nodiscard]] virtual bool Post() = 0;
    virtual void Cancel() = 0;
    virtual void Refresh() = 0;

signals:
    // The set was opened or closed, or editing began or ended.
    void StateChanged();
    // The current row moved or the rows changed.
    void DataChanged();
};
