#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// A read-only table model over a list of value rows, for every grid whose rows are no table of
// the database (or are read some other way). Each column says its title and how a row shows in
// it; SetRows replaces the rows at once.
template<class Row> class TListModel : public QAbstractTableModel
{
public:
    struct TColumn
    {
        QString Title;
        std::function<QVariant(const Row &)> Display;
        Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    };

    explicit TListModel(QObject *parent = nullptr) : QAbstractTableModel(parent) { }

    void SetColumns(QList<TColumn> columns)
    {
        beginResetModel();
        m_columns = std::move(columns);
        endResetModel();
    }
    // Gives back the rows it held, for a caller that reuses their memory.
    QList<Row> SetRows(QList<Row> rows)
    {
        beginResetModel();
        std::swap(m_rows, rows);
        endResetModel();
        return rows;
    }
    const QList<Row> &Rows() const { return m_rows; }
    const Row &RowAt(int index) const { return m_rows.at(index); }
    int Count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
            return QVariant();
        const TColumn &column = m_columns[index.column()];
        if (role == Qt::DisplayRole)
            return column.Display ? column.Display(m_rows[index.row()]) : QVariant();
        if (role == Qt::TextAlignmentRole)
            return int(column.Align);
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_columns[section].Title;
        if (role == Qt::TextAlignmentRole)
            return int(m_columns[section].Align);
        return QVariant();
    }

private:
    QList<TColumn> m_columns;
    QList<Row> m_rows;
};
