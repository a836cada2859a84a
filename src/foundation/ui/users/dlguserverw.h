#pragma once

#include "foundation/ui/users/dlguserlist.h"

// The user administration: add, edit, delete, lock and unlock users.
class TUserVerwDlg : public TUserListDlgBase
{
    Q_OBJECT
public:
    explicit TUserVerwDlg(QWidget *parent = nullptr);
    // Who is logged in: that user cannot be deleted, and only ADMIN may change ADMIN.
    const TUser *CurrentUser = nullptr;

protected:
    void UpdateDetails() override;
    void LineDoubleClicked() override;

private:
    void btnInsertClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnLockClick();

    QPushButton *btnInsert;
    QPushButton *btnEdit;
    QPushButton *btnDelete;
    QPushButton *btnLock;
    QPushButton *btnCancel;
};

void ExecUserVerwDlg(QWidget *owner, TUsers &users, const TUser *currentUser);
