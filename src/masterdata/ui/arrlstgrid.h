#pragma once

#include "masterdata/arrlstrel.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class QTableView;
class TArrLstDelegate;

// The services grid of the package editor over the package's TArrLstRel: "Leistung", "gilt
// für", "Menge", "Buchungsintervall", "In Logis inkludieren"; the last three but the quantity
// are picked from lists, the quantity is typed while the line has a fixed quantity. The keys "+"
// and "-" add and remove a line only while no cell is being edited, so a minus typed into a
// quantity stays a minus.
class TArrLstGridControl : public QAbstractTableModel
{
    Q_OBJECT

public:
    TArrLstGridControl(QTableView *Grid, TArrLstRel &ArrLeistungen, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Shows the list anew after it was loaded or replaced.
    void Reload();
    // Appends a service; false (after the message) when the package holds it already.
    bool Add(int LstNr, const QString &LstBez, int Anzahl);
    // Asks "Datensatz löschen?" and removes the line; true when one was removed.
    bool Delete(int Index);
    // Whether a cell is being edited now: the keys "+" and "-" then belong to the cell.
    bool Editing() const;

    const TArrLstRel &List() const { return m_list; }

signals:
    // The user changed, added or removed a line.
    void Edited();

private:
    QTableView *m_grid;
    TArrLstDelegate *m_delegate;
    TArrLstRel &m_list;
};

// Pick lists for the columns that have them, a plain editor for the quantity.
class TArrLstDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

    // Whether a cell's editor is open.
    bool Editing() const { return m_open > 0; }

private:
    mutable int m_open = 0;
};
