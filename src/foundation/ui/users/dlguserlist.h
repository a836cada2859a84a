#pragma once

#include "foundation/users/useradmin.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// Roles of the lines of the user lists.
enum TUserListRole { UserIDRole = Qt::UserRole, UserLockedRole };

// The pictures of the user administration: 0 is the lock drawn before a locked user's line and
// the lock button's picture for "S&perren", 2 the open lock for "&Entsperren".
QPixmap UserVerwPicture(int index);

// The list of login names with the details of the selected user, shared by the administration
// and the user picker. The list is refilled whenever the dialog is shown.
class TUserListDlgBase : public QDialog
{
    Q_OBJECT
public:
    TUsers *Users = nullptr;
    // The user of the selected line, or null.
    TUser *SelectedUser() const;

protected:
    explicit TUserListDlgBase(QWidget *parent);
    // Login names in the order of the users, no line selected, details updated, list focused.
    void FillList();
    // The lines' texts and lock marks anew, the selection kept.
    void RefreshLines();
    virtual void UpdateDetails();
    virtual void LineDoubleClicked() { }
    void showEvent(QShowEvent *event) override;

    QLabel *lblList;
    QListWidget *lbUsers;
    QGroupBox *gbDetails;
    QLabel *lblName;
    QLabel *lblVorname;
    QLabel *lblBemerkung;
};

// Picks one user.
class TUserVerwListDlg : public TUserListDlgBase
{
    Q_OBJECT
public:
    explicit TUserVerwListDlg(QWidget *parent = nullptr);
    TUser *SelUser = nullptr;

protected:
    void UpdateDetails() override;
    void LineDoubleClicked() override;

private:
    void btnOkClick();

    QPushButton *btnOk;
    QPushButton *btnCancel;
};

// The user picked, or null when the picker was cancelled.
TUser *ExecUserSelectDlg(QWidget *owner, TUsers &users);
