/*
 * Edits the list of possible rights held by a TUsers object. TEditRightListDlg shows the list in a
 * grid whose row numbers are the list indexes; its buttons change the list directly, adding and
 * editing through TEditRightDlg, and FillGrid then rebuilds the grid from it. Closing takes
 * nothing back, as reject() is turned into accept(). Users must be set before the dialog is shown,
 * as ExecRightListDlg does, and that function brings the users' own rights into line with the list
 * at the end.
 */
#include "foundation/ui/users/dlgrights.h"

#include "foundation/ui/forms/formroutines.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

const QString kRightExists = QStringLiteral("Recht existiert bereits!");
const QString kDeleteEntry = QStringLiteral("Eintrag löschen?");

} // namespace

// ---- TEditRightDlg

TEditRightDlg::TEditRightDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditRightDlg"));
    setWindowTitle(QStringLiteral("Recht bearbeiten"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto *lblID = new QLabel(QStringLiteral("ID"), this);
    lblID->setGeometry(8, 11, 50, 16);
    edID = new QLineEdit(this);
    edID->setObjectName(QStringLiteral("edID"));
    edID->setGeometry(64, 8, 240, 22);
    edID->setMaxLength(TUserRight::MaxID);
    lblID->setBuddy(edID);
    auto *lblValue = new QLabel(QStringLiteral("Value"), this);
    lblValue->setGeometry(8, 39, 50, 16);
    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->setGeometry(64, 36, 240, 22);
    edValue->setMaxLength(TUserRight::MaxValue);
    lblValue->setBuddy(edValue);
    btnOk = CreateButton(this, "btnOk", QStringLiteral("OK"), QRect(134, 70, 80, 25));
    btnCancel = CreateButton(this, "btnCancel", QStringLiteral("Abbrechen"), QRect(224, 70, 80, 25));
    btnOk->setAutoDefault(true);
    btnOk->setDefault(true);
    FitClientToControl(this, btnCancel, 8, 8);
    setFixedSize(size());
    connect(btnOk, &QPushButton::clicked, this, &TEditRightDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TEditRightDlg::btnOkClick()
{
    // These checks run for a new entry and for an existing one, whose locked ID is tested as well.
    // The first text refused gets the focus and the dialog stays open.
    if (!CheckUserFileText(edID->text(), QStringLiteral("ID"))) {
        edID->setFocus();
        return;
    }
    if (!CheckUserFileText(edValue->text(), QStringLiteral("Value"))) {
        edValue->setFocus();
        return;
    }
    accept();
}

bool ExecEditRightDlg(QWidget *owner, TUserRights &rights, const QString &ID)
{
    // The pointer is kept while the dialog runs and written through afterwards, so the entry must
    // stay in the list until then. An unknown ID returns false without a dialog.
    TUserRight *right = rights.GetRight(ID);
    if (!right)
        return false;
    auto *dlg = new TEditRightDlg(owner);
    const TFormReleaser release(dlg);
    dlg->edID->setText(ID);
    dlg->edID->setReadOnly(true);
    dlg->edID->setEnabled(false);
    dlg->edValue->setText(right->Value);
    if (ExecModalForm(dlg, owner, poDesigned) != QDialog::Accepted)
        return false;
    right->Value = dlg->edValue->text().left(TUserRight::MaxValue);
    return true;
}

bool ExecAddRightDlg(QWidget *owner, TUserRights &rights)
{
    auto *dlg = new TEditRightDlg(owner);
    const TFormReleaser release(dlg);
    if (ExecModalForm(dlg, owner, poDesigned) != QDialog::Accepted)
        return false;
    // The new ID is tested against the list after the dialog has closed. A refused one gives the
    // message and then false, as a cancel does, so btnInsertClick does not refill its grid.
    if (!rights.AddRight(dlg->edID->text(), dlg->edValue->text(), true)) {
        ShowMsgDlg(kRightExists, mtError, mbOK, 0);
        return false;
    }
    return true;
}

// ---- TEditRightListDlg

TEditRightListDlg::TEditRightListDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditRightListDlg"));
    setWindowTitle(QStringLiteral("Liste der möglichen Rechte"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    sgRights = new QTableWidget(this);
    sgRights->setObjectName(QStringLiteral("sgRights"));
    sgRights->setGeometry(8, 8, 260, 240);
    sgRights->setColumnCount(2);
    sgRights->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Value")});
    sgRights->verticalHeader()->hide();
    // Without a minimum of its own the header derives one from the font, which can be more than
    // the 18 pixels wanted for the rows.
    sgRights->verticalHeader()->setMinimumSectionSize(1);
    sgRights->verticalHeader()->setDefaultSectionSize(18);
    sgRights->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgRights->setColumnWidth(0, 49);
    sgRights->setColumnWidth(1, 187);
    sgRights->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgRights->setSelectionMode(QAbstractItemView::SingleSelection);
    sgRights->setEditTriggers(QAbstractItemView::NoEditTriggers);

    btnInsert = CreateButton(this, "btnInsert", QStringLiteral("Neu"), QRect(276, 8, 90, 25));
    btnEdit = CreateButton(this, "btnEdit", QStringLiteral("Editieren"), QRect(276, 39, 90, 25));
    btnDelete = CreateButton(this, "btnDelete", QStringLiteral("Löschen"), QRect(276, 70, 90, 25));
    btnSort = CreateButton(this, "btnSort", QStringLiteral("Sortieren"), QRect(276, 101, 90, 25));
    Button1 = CreateButton(this, "Button1", QStringLiteral("Schließen"), QRect(276, 223, 90, 25));
    FitClientToControl(this, Button1, 8, 8);
    setFixedSize(size());

    connect(btnInsert, &QPushButton::clicked, this, &TEditRightListDlg::btnInsertClick);
    connect(btnEdit, &QPushButton::clicked, this, &TEditRightListDlg::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TEditRightListDlg::btnDeleteClick);
    connect(btnSort, &QPushButton::clicked, this, &TEditRightListDlg::btnSortClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TEditRightListDlg::reject()
{
    accept();
}

void TEditRightListDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Filled here and not in the constructor, since Users is set between the two. On the first
    // show no row is current, which gives -1, and FillGrid clamps that to 0.
    FillGrid(SelectedRow());
}

void TEditRightListDlg::FillGrid(int row)
{
    const TUserRights *list = Users ? &Users->RightList : nullptr;
    const int count = list ? list->Count() : 0;
    sgRights->clearContents();
    // An empty list still shows one blank row below the header.
    sgRights->setRowCount(std::max(count, 1));
    for (int i = 0; i < count; ++i) {
        const TUserRight &right = *list->At(i);
        sgRights->setItem(i, 0, new QTableWidgetItem(right.ID));
        sgRights->setItem(i, 1, new QTableWidgetItem(right.Value));
    }
    for (QPushButton *b : {btnEdit, btnDelete, btnSort})
        b->setEnabled(count > 0);
    // The row count is at least 1, so the upper bound does not drop below 0, as std::clamp needs.
    // With 3 rows, 5 becomes 2 and -1 becomes 0.
    sgRights->selectRow(std::clamp(row, 0, sgRights->rowCount() - 1));
    sgRights->setFocus();
}

int TEditRightListDlg::SelectedRow() const
{
    return sgRights->currentRow();
}

QString TEditRightListDlg::SelectedID() const
{
    // The grid's rows are the list's entries in list order.
    const int row = SelectedRow();
    // The blank row of an empty list is row 0 with a count of 0, so it fails the range test and
    // gives an empty ID.
    return Users && row >= 0 && row < Users->RightList.Count() ? Users->RightList.At(row)->ID
                                                               : QString();
}

void TEditRightListDlg::btnInsertClick()
{
    if (ExecAddRightDlg(this, Users->RightList))
        FillGrid(Users->RightList.Count() - 1);
    sgRights->setFocus();
}

void TEditRightListDlg::btnEditClick()
{
    const int row = SelectedRow();
    if (row >= 0 && row < Users->RightList.Count()
        && ExecEditRightDlg(this, Users->RightList, SelectedID()))
        FillGrid(row);
    sgRights->setFocus();
}

void TEditRightListDlg::btnDeleteClick()
{
    const int row = SelectedRow();
    if (row < 0 || row >= Users->RightList.Count()
        || ShowMsgDlg(kDeleteEntry, mtConfirmation, mbYes | mbNo, 0) != mrYes) {
        sgRights->setFocus();
        return;
    }
    // The ID has to be read before the entry goes, as the same row then means the next one. With
    // A, B, C, D: deleting D at row 3 selects row 2, which is C; deleting B at row 1 keeps row 1,
    // which is now C.
    Users->RightList.DeleteRight(SelectedID());
    // From the third data row down the row above the removed one is selected.
    FillGrid(row >= 2 && Users->RightList.Count() > 0 ? row - 1 : row);
}

void TEditRightListDlg::btnSortClick()
{
    Users->RightList.Sort();
    // The row number is kept, not the entry: after sorting, the selected line may show another
    // right.
    FillGrid(SelectedRow());
}

void ExecRightListDlg(QWidget *owner, TUsers &users)
{
    auto *dlg = new TEditRightListDlg(owner);
    const TFormReleaser release(dlg);
    dlg->Users = &users;
    ExecModalForm(dlg, owner, poScreenCenter);
    // Runs whichever way the dialog ended, since its changes are in the list at once. Doing it
    // here and not after each deletion takes one pass for all changes.
    users.RebuildUserRights();
}
