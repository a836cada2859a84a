#include "masterdata/ui/arrlstgrid.h"

#include "foundation/messages/msgdlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

TArrLstGridControl::TArrLstGridControl(QTableView *Grid, TArrLstRel &ArrLeistungen, QObject *parent)
    : QAbstractTableModel(parent)
    , m_grid(Grid)
    , m_delegate(new TArrLstDelegate(Grid))
    , m_list(ArrLeistungen)
{
    m_grid->setModel(this);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::EditKeyPressed);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    const int widths[] = {147, 95, 70, 110, 80};
    for (int c = 0; c < TArrLstRel::ColumnCount; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #ffffe1; color: navy; }"));
}

int TArrLstGridControl::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.size());
}

int TArrLstGridControl::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : TArrLstRel::ColumnCount;
}

QVariant TArrLstGridControl::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_list.Text(index.row(), index.column());
    if (role == Qt::EditRole)
        return m_list.EditText(index.row(), index.column());
    return {};
}

bool TArrLstGridControl::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    if (!m_list.SetEditText(index.row(), index.column(), value.toString()))
        return false;
    // The mode decides what the quantity shows.
    emit dataChanged(this->index(index.row(), 0),
                     this->index(index.row(), TArrLstRel::ColumnCount - 1));
    emit Edited();
    return true;
}

QVariant TArrLstGridControl::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return TArrLstRel::Headers().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TArrLstGridControl::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || !m_list.IsEditable(index.column()))
        return f;
    if (index.column() == TArrLstRel::colMenge && m_list.at(index.row()).LSTAngleichen != 0)
        return f;
    return f | Qt::ItemIsEditable;
}

void TArrLstGridControl::Reload()
{
    beginResetModel();
    endResetModel();
    m_grid->setEnabled(true);
}

bool TArrLstGridControl::Add(int LstNr, const QString &LstBez, int Anzahl)
{
    if (m_list.validate(LstNr))
        return m_list.Add(LstNr, LstBez, Anzahl); // refused with its message
    const int row = int(m_list.size());
    beginInsertRows(QModelIndex(), row, row);
    (void)m_list.Add(LstNr, LstBez, Anzahl);
    endInsertRows();
    m_grid->setCurrentIndex(index(row, TArrLstRel::colGiltFuer));
    m_grid->setFocus();
    emit Edited();
    return true;
}

bool TArrLstGridControl::Delete(int Index)
{
    if (Index < 0 || Index >= m_list.size())
        return false;
    if (ShowMsgDlg(QStringLiteral("Datensatz löschen?"), mtConfirmation, mbYes | mbNo, 0) != mrYes)
        return false;
    beginRemoveRows(QModelIndex(), Index, Index);
    m_list.removeAt(Index);
    endRemoveRows();
    if (!m_list.isEmpty())
        m_grid->setCurrentIndex(index(0, TArrLstRel::colGiltFuer));
    m_grid->setFocus();
    emit Edited();
    return true;
}

bool TArrLstGridControl::Editing() const
{
    return m_delegate->Editing();
}

QWidget *TArrLstDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TArrLstGridControl *>(index.model());
    const QStringList picks = model ? model->List().PickList(index.column()) : QStringList();
    ++m_open;
    if (picks.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("ArrLstPickList"));
    combo->addItems(picks);
    return combo;
}

void TArrLstDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TArrLstDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                   const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TArrLstDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    m_open = qMax(0, m_open - 1);
    QStyledItemDelegate::destroyEditor(editor, index);
}
