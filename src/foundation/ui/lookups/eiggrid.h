#pragma once

#include "foundation/lookups/eiglist.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class QTableView;

// The two-column grid of a record's free properties: "Eigenschaft" with each property's
// description, "Wert" with its value, which is edited in place: free text in a plain editor,
// yes or no and choices in a list to pick from.
class TEigListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TEigListModel(TEigList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Shows the list anew after it was loaded or reset.
    void Reload();
    const TEigList &List() const { return m_list; }

private:
    TEigList &m_list;
};

class TEigDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

// Gives the grid its look and shows the list in it: the first column 130 pixels wide, the
// second the rest, rows 16 pixels high, a vertical scroll bar only; a selected value cell is
// edited at once. Without properties the grid is disabled. The model belongs to the grid.
TEigListModel *dgEigInit(QTableView *dgEig, TEigList &list);
