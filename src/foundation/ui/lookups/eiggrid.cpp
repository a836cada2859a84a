/*
 * The model keeps no copy of the properties: it reads and writes the caller's TEigList through a
 * reference, so an accepted edit is in that list at once. dgEigInit ties the parts together by
 * giving the grid a model and a delegate. The delegate picks the editor from the property's type,
 * fills it from the model and hands its text back through setData. Whoever changes the list from
 * outside has to call Reload, and the list must live as long as the model shown in the grid.
 */
#include "foundation/ui/lookups/eiggrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QTableView>
#include <QToolTip>

namespace {
constexpr int kNameColumnWidth = 130;
constexpr int kRowHeight = 16;
} // namespace

TEigListModel::TEigListModel(TEigList &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list)
{
}

int TEigListModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat table: cells have no children, so a valid parent reports no rows.
    return parent.isValid() ? 0 : int(m_list.size());
}

int TEigListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TEigListModel::data(const QModelIndex &index, int role) const
{
    // An index taken before the list shrank can point past its end; it gets an empty value instead
    // of an element that is gone.
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    const TEig &eig = m_list[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == 0 ? eig.EigTypBez : eig.EigValue;
    case Qt::BackgroundRole:
        // The description column takes the tooltip colour, like the header, which sets it apart
        // from the editable values.
        return index.column() == 0 ? QToolTip::palette().brush(QPalette::ToolTipBase)
                                   : QApplication::palette().brush(QPalette::Base);
    default:
        return {};
    }
}

bool TEigListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the value column can be written. The text is stored as it comes, without a check
    // against the property's type.
    if (role != Qt::EditRole || index.column() != 1 || index.row() >= m_list.size())
        return false;
    m_list[index.row()].EigValue = value.toString();
    emit dataChanged(index, index);
    return true;
}

QVariant TEigListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return section == 0 ? QStringLiteral("Eigenschaft") : QStringLiteral("Wert");
    case Qt::FontRole: {
        QFont bold = QApplication::font();
        bold.setBold(true);
        return bold;
    }
    case Qt::ForegroundRole:
        return QApplication::palette().brush(QPalette::Dark);
    case Qt::BackgroundRole:
        return QToolTip::palette().brush(QPalette::ToolTipBase);
    default:
        return {};
    }
}

Qt::ItemFlags TEigListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // This flag keeps the edit triggers set in dgEigInit from opening an editor on a description.
    if (index.column() == 1)
        f |= Qt::ItemIsEditable;
    return f;
}

void TEigListModel::Reload()
{
    // Nothing is cached, so the bare reset is enough: attached views read the row count and the
    // cells again. It also drops the selection and any open editor.
    beginResetModel();
    endResetModel();
}

QWidget *TEigDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The property's type is only known to TEigListModel. With another model in front of it, such
    // as a proxy, the cast fails and the standard editor is used.
    const auto *model = qobject_cast<const TEigListModel *>(index.model());
    if (!model || index.column() != 1)
        return QStyledItemDelegate::createEditor(parent, option, index);
    const TEig &eig = model->List()[index.row()];
    if (eig.EigTypDTyp == edtJaNein || eig.EigTypDTyp == edtAuswahl) {
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("EigPickList"));
        // Being editable, the box can also show and return a value that its pick list does not
        // hold.
        combo->setEditable(true);
        combo->addItems(EigPickList(eig));
        return combo;
    }
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("EigEdit"));
    edit->setFrame(false);
    return edit;
}

void TEigDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // For an editable box this sets the text itself, so a stored value that is not among the
        // choices still appears instead of the first entry.
        combo->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TEigDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

TEigListModel *dgEigInit(QTableView *dgEig, TEigList &list)
{
    auto *model = new TEigListModel(list, dgEig);
    QAbstractItemModel *old = dgEig->model();
    dgEig->setModel(model);
    // Calling this again for the same grid replaces the model. The old one is deleted only if the
    // grid owns it, and only after the new one is in place.
    if (old && old->parent() == dgEig)
        old->deleteLater();
    dgEig->setItemDelegate(new TEigDelegate(dgEig));
    dgEig->setFrameShadow(QFrame::Plain);
    dgEig->verticalHeader()->hide();
    dgEig->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The minimum is lowered as well, because a style's own minimum can be taller than these 16
    // pixels.
    dgEig->verticalHeader()->setMinimumSectionSize(kRowHeight);
    dgEig->horizontalHeader()->setHighlightSections(false);
    dgEig->setShowGrid(true);
    dgEig->setSelectionMode(QAbstractItemView::SingleSelection);
    dgEig->setSelectionBehavior(QAbstractItemView::SelectItems);
    dgEig->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                           | QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    dgEig->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dgEig->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Widths can only be set once the model has given the header its columns, so this follows
    // setModel.
    dgEig->setColumnWidth(0, kNameColumnWidth);
    dgEig->horizontalHeader()->setStretchLastSection(true);
    // Decided from the list as it is at this call; Reload does not change it.
    dgEig->setEnabled(!list.isEmpty());
    return model;
}
