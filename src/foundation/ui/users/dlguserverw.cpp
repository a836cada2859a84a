/*
 * Runs the modal window that adds, edits, deletes and locks the users of one list. ExecUserVerwDlg
 * lends it the list and the logged-in user, and the button handlers then change that list directly
 * in memory; TUserVerw::ShowUserVerwDlg saves it once the window has closed. UpdateDetails matches
 * the buttons to the selected user, so handlers that alter a user in place call it again after
 * refreshing the lines.
 */
#include "foundation/ui/users/dlguserverw.h"

#include "foundation/ui/controls/charcase.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/users/dlgedituser.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

const QString kUserExists = QStringLiteral("Benutzer existiert bereits!");
const QString kReallyDelete = QStringLiteral("Benutzer wirklich löschen?");
const QString kCurrentUserStays
    = QStringLiteral("Der angemeldete Benutzer kann nicht gelöscht werden.");
const QString kAdminNotCreated
    = QStringLiteral("Der Benutzer ADMIN kann nicht in der Benutzerverwaltung angelegt werden.");

} // namespace

// ---- TUserVerwDlg

TUserVerwDlg::TUserVerwDlg(QWidget *parent) : TUserListDlgBase(parent)
{
    setObjectName(QStringLiteral("TUserVerwDlg"));
    setWindowTitle(QStringLiteral("Benutzerverwaltung"));
    btnInsert
        = CreateButton(this, "btnInsert", QStringLiteral("A&nlegen"), QRect(176, 150, 120, 25));
    btnEdit
        = CreateButton(this, "btnEdit", QStringLiteral("&Bearbeiten"), QRect(306, 150, 120, 25));
    btnDelete
        = CreateButton(this, "btnDelete", QStringLiteral("&Löschen"), QRect(176, 181, 120, 25));
    btnLock = CreateButton(this, "btnLock", QStringLiteral("S&perren"), QRect(306, 181, 120, 25));
    btnCancel
        = CreateButton(this, "btnCancel", QStringLiteral("Schließen"), QRect(306, 231, 120, 25));
    btnLock->setIcon(QIcon(UserVerwPicture(0)));
    FitClientToControl(this, btnCancel, 8, 8);
    // Freezes the size reached so far, so fitting to the lowest button has to come first.
    setFixedSize(size());

    connect(btnInsert, &QPushButton::clicked, this, &TUserVerwDlg::btnInsertClick);
    connect(btnEdit, &QPushButton::clicked, this, &TUserVerwDlg::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TUserVerwDlg::btnDeleteClick);
    connect(btnLock, &QPushButton::clicked, this, &TUserVerwDlg::btnLockClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // CurrentUser is still null here, as ExecUserVerwDlg assigns it only after construction;
    // UpdateDetails must cope with that.
    UpdateDetails();
}

void TUserVerwDlg::UpdateDetails()
{
    TUserListDlgBase::UpdateDetails();
    const TUser *user = SelectedUser();
    // ADMIN can be edited but neither deleted nor locked. The logged-in user passes this test too
    // and is refused only in btnDeleteClick.
    const bool others = user && !user->IsAdmin();
    btnEdit->setEnabled(user);
    btnDelete->setEnabled(others);
    btnLock->setEnabled(others);
    const bool locked = user && user->Locked;
    // The caption names what a click will do, not the present state: a locked user gets
    // "Entsperren" with picture 2.
    btnLock->setText(locked ? QStringLiteral("&Entsperren") : QStringLiteral("S&perren"));
    btnLock->setIcon(QIcon(UserVerwPicture(locked ? 2 : 0)));
}

void TUserVerwDlg::LineDoubleClicked()
{
    // A double click does not pass through the button, so its enabled state is asked here.
    if (btnEdit->isEnabled())
        btnEditClick();
}

void TUserVerwDlg::btnInsertClick()
{
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("InputBox"));
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(QStringLiteral("Neuer Benutzer"));
    box.setLabelText(QStringLiteral("Anmeldename"));
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Abbrechen"));
    if (auto *edit = box.findChild<QLineEdit *>()) {
        edit->setMaxLength(TUser::MaxUserID);
        SetCharCaseUpper(edit);
    }
    const bool confirmed = box.exec() == QDialog::Accepted;
    // Blanks around a name cannot be seen in the list: " ANNA" would be a second ANNA.
    const QString name = box.textValue().trimmed().left(TUser::MaxUserID);
    lbUsers->setFocus();
    // The character check comes last because it shows a message of its own, which a cancelled or
    // empty input should not trigger.
    if (!confirmed || name.isEmpty() || !CheckUserFileText(name, QStringLiteral("Anmeldename")))
        return;
    // Asked before the ADMIN test, so an ADMIN already in the list is reported as existing; the
    // other message appears only when the list has none.
    if (Users->UserExists(name)) {
        ShowMsgDlg(kUserExists, mtError, mbOK, 0);
        return;
    }
    // A second way to the name that has every right would bypass the first start.
    if (name == AdminUserID) {
        ShowMsgDlg(kAdminNotCreated, mtWarning, mbOK, 0);
        return;
    }
    auto created = std::make_unique<TUser>();
    created->UserID = name;
    // The list owns its users through unique_ptr, so this pointer stays valid after the move and
    // while the list grows.
    TUser *user = created.get();
    Users->AddUser(std::move(created));
    // The new user is already in the list while being edited; if the edit dialog returns false,
    // the entry is taken out again.
    if (ExecEditUserDlg(this, *Users, *user, Users->RightList, CurrentUser))
        FillList();
    else
        Users->DeleteUser(user->UserID);
    lbUsers->setFocus();
}

void TUserVerwDlg::btnEditClick()
{
    if (TUser *user = SelectedUser()) {
        ExecEditUserDlg(this, *Users, *user, Users->RightList, CurrentUser);
        RefreshLines();
        UpdateDetails();
    }
    lbUsers->setFocus();
}

void TUserVerwDlg::btnDeleteClick()
{
    TUser *user = SelectedUser();
    if (user && !user->IsAdmin()) {
        // The main window keeps referring to whoever is logged in.
        if (user == CurrentUser) {
            ShowMsgDlg(kCurrentUserStays, mtWarning, mbOK, 0);
        } else if (ShowMsgDlg(kReallyDelete, mtConfirmation, mbYes | mbNo, 0) == mrYes) {
            // Destroys the object, leaving the local pointer dangling: nothing may use it
            // afterwards, and the list has to be refilled.
            Users->DeleteUser(user->UserID);
            FillList();
        }
    }
    lbUsers->setFocus();
}

void TUserVerwDlg::btnLockClick()
{
    TUser *user = SelectedUser();
    if (user && !user->IsAdmin() && MayChangeSecurityOf(CurrentUser, *user)) {
        // Changes memory only; the record file follows with the save after the window closes.
        user->Locked = !user->Locked;
        RefreshLines();
        UpdateDetails();
    }
    lbUsers->setFocus();
}

void ExecUserVerwDlg(QWidget *owner, TUsers &users, const TUser *currentUser)
{
    auto *dlg = new TUserVerwDlg(owner);
    const TFormReleaser release(dlg);
    // Needed before the window runs, since btnInsertClick uses Users without a null check. Both
    // objects are borrowed and must outlive the call.
    dlg->Users = &users;
    dlg->CurrentUser = currentUser;
    ExecModalForm(dlg, owner, poScreenCenter);
}
