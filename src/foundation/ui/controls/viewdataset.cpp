/*
 * Presents an item view as a read-only data set by asking the view and its model anew on each
 * call, with no row position of its own. Changes of rows, layout or current row are passed on as
 * DataChanged. The view is held weakly, so once it is gone the set reports no rows.
 */
#include "foundation/ui/controls/viewdataset.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

TViewDataSet::TViewDataSet(QAbstractItemView *view) : TQSDataSet(view), m_view(view)
{
    // The view must have its model by now, as its selection model is needed below too.
    QAbstractItemModel *model = view->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &TQSDataSet::DataChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &TQSDataSet::DataChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TQSDataSet::DataChanged);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TQSDataSet::DataChanged);
}

int TViewDataSet::RowCount() const
{
    return m_view && m_view->model() ? m_view->model()->rowCount() : 0;
}

bool TViewDataSet::Bof() const
{
    return CurrentRow() <= 0;
}

bool TViewDataSet::Eof() const
{
    // Without a current row Bof and Eof are both true; with 5 rows only row 4 is the end.
    return CurrentRow() < 0 || CurrentRow() >= RowCount() - 1;
}

bool TViewDataSet::IsEmpty() const
{
    return RowCount() == 0;
}

QAbstractItemModel *TViewDataSet::Model() const
{
    return m_view ? m_view->model() : nullptr;
}

int TViewDataSet::CurrentRow() const
{
    return m_view && RowCount() > 0 ? m_view->currentIndex().row() : -1;
}

bool TViewDataSet::SetCurrentRow(int row)
{
    if (!m_view || row < 0 || row >= RowCount())
        return false;
    const QModelIndex current = m_view->currentIndex();
    const QModelIndex target = m_view->model()->index(row, current.isValid() ? current.column() : 0);
    m_view->setCurrentIndex(target);
    m_view->scrollTo(target);
    return true;
}
