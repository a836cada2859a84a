#pragma once

#include "foundation/users/useradmin.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

// Edits one entry of a right list: a new one, or the display text of an existing one.
class TEditRightDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TEditRightDlg(QWidget *parent = nullptr);

    QLineEdit *edID;
    QLineEdit *edValue;

private:
    void btnOkClick();

    QPushButton *btnOk;
    QPushButton *btnCancel;
};

// The list of possible rights, with their IDs and display texts.
class TEditRightListDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TEditRightListDlg(QWidget *parent = nullptr);
    TUsers *Users = nullptr;

    // Closing counts as OK: the changes are in the list already.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Refills the grid and selects the data row (clamped to the rows there are).
    void FillGrid(int row);
    int SelectedRow() const;
    QString SelectedID() const;
    void btnInsertClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnSortClick();

    QTableWidget *sgRights;
    QPushButton *Button1;
    QPushButton *btnInsert;
    QPushButton *btnEdit;
    QPushButton *btnDelete;
    QPushButton *btnSort;
};

// Edits the display text of the entry ID; true when confirmed.
bool ExecEditRightDlg(QWidget *owner, TUserRights &rights, const QString &ID);
// Adds an entry with access on; true when one was added.
bool ExecAddRightDlg(QWidget *owner, TUserRights &rights);
// Edits users.RightList, then drops the users' entries of rights no longer listed.
void ExecRightListDlg(QWidget *owner, TUsers &users);
