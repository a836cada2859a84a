#pragma once

#include "foundation/users/useradmin.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The login: a user who exists, is not locked and types the password. A wrong name, a locked
// user and a wrong password get the same answer, and there is no limit on the attempts; after
// three failures in a row a name waits before its next answer (TLoginBremse), "OK" disabled
// while "Abbrechen" still works.
class TLoginDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget *parent = nullptr);

    TUsers *Users = nullptr;
    TUser *LoginUser = nullptr;

private:
    void btnOkClick();
    // Enables "OK" once the typed name may be answered, and says how long it waits till then.
    void ShowPause();

    QLabel *lblHint;
    QLineEdit *edUser;
    QLineEdit *edPassword;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QTimer *pauseTimer;
};

// The user who logged in, or null when the login was cancelled.
TUser *ExecLoginDlg(QWidget *owner, TUsers &users);
