#pragma once

#include "foundation/users/useradmin.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The login: a user who exists, is not locked and types the password. A wrong name, a locked
// user and a wrong password get the same answer, and there is no limit on the attempts.
class TLoginDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget *parent = nullptr);

    TUsers *Users = nullptr;
    TUser *LoginUser = nullptr;

private:
    void btnOkClick();

    QLineEdit *edUser;
    QLineEdit *edPassword;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};

// The user who logged in, or null when the login was cancelled.
TUser *ExecLoginDlg(QWidget *owner, TUsers &users);
