#pragma once

#include "foundation/dictionary/qsdataset.h"

#include <QPointer>

class QAbstractItemView;

// The rows of a grid that edits nothing, as a data set: its current row is the grid's, so a
// navigator moves through a list that no table backs (a calculated result). Always browsing;
// the editing actions do nothing.
class TViewDataSet : public TQSDataSet
{
    Q_OBJECT

public:
    // The grid's model may be replaced later; the set follows the grid.
    explicit TViewDataSet(QAbstractItemView *view);

    TDataSetState State() const override { return m_view ? dsBrowse : dsInactive; }
    bool Bof() const override;
    bool Eof() const override;
    bool IsEmpty() const override;
    bool CanModify() const override { return false; }
    QAbstractItemModel *Model() const override;
    int CurrentRow() const override;
    bool SetCurrentRow(int row) override;
    void First() override { SetCurrentRow(0); }
    void Prior() override { SetCurrentRow(CurrentRow() - 1); }
    void Next() override { SetCurrentRow(CurrentRow() + 1); }
    void Last() override { SetCurrentRow(RowCount() - 1); }
    void Insert() override { }
    void Delete() override { }
    void Edit() override { }
    bool Post() override { return true; }
    void Cancel() override { }
    void Refresh() override { }

private:
    int RowCount() const;

    QPointer<QAbstractItemView> m_view;
};
