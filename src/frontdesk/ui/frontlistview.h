#pragma once

#include "foundation/core/listmodel.h"

#include <QAbstractItemView>
#include <QColor>
#include <QHeaderView>
#include <QTableView>

// The read-only list of the front-desk windows: whole rows, one at a time, columns sized to
// their contents.
inline QTableView *FrontListView(const QString &name, QAbstractItemModel *model)
{
    auto *view = new QTableView;
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return view;
}

// A list model whose one column, the day the list is about, is drawn in navy.
template<class Row> class TNavyColumnModel : public TListModel<Row>
{
public:
    int NavyColumn = -1;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole && index.isValid() && index.column() == NavyColumn)
            return QColor(0, 0, 128);
        return TListModel<Row>::data(index, role);
    }
};
