#pragma once

#include "foundation/users/useradmin.h"

#include <QDialog>
#include <QSize>

class QLineEdit;
class QListWidget;
class QPushButton;

// Edits one user's data, password and rights against the list of possible rights. The user
// changes only when the dialog closes with OK (TakeOver).
//
// The password is known only as a hash, so both password fields start empty; left empty for a
// user who has a password, they keep it. Only ADMIN may change ADMIN's password, and ADMIN's
// rights are not edited at all, since ADMIN has every right.
class TEditUserDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MinPasswordLength = 4;

    explicit TEditUserDlg(QWidget *parent = nullptr);

    void SetUser(TUsers &users, TUser &user, const TUserRights &rights, const TUser *actor);
    // Writes the fields into the user; called after OK.
    void TakeOver();

    TUsers *Users = nullptr;
    TUser *User = nullptr;
    const TUserRights *Rights = nullptr;
    const TUser *Actor = nullptr;

protected:
    // The list of rights grows with the window; the buttons keep their places at its edges.
    void resizeEvent(QResizeEvent *event) override;

private:
    bool PasswordChangeable() const;
    void btnOkClick();
    void SetAllRights(bool on);
    void btnCopyallClick();

    QLineEdit *edUser;
    QLineEdit *edPassword1;
    QLineEdit *edPassword2;
    QLineEdit *edName;
    QLineEdit *edVorname;
    QLineEdit *edBemerkung;
    QListWidget *lbRights;
    QPushButton *btnAllon;
    QPushButton *btnAlloff;
    QPushButton *btnCopyall;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QSize m_designedSize; // the size the controls were placed for
};

// Edits the user against the list of possible rights; actor is who is logged in. True when
// closed with OK (the values are then in the user); otherwise the user stays unchanged.
bool ExecEditUserDlg(QWidget *owner, TUsers &users, TUser &user, const TUserRights &rights,
                     const TUser *actor);
