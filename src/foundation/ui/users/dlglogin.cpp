#include "foundation/ui/users/dlglogin.h"

#include "foundation/ui/controls/charcase.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/users/dlguserlist.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kWrongInput
    = QStringLiteral("Falsche Eingabe. Bitte überprüfen Sie Ihren Anmeldenamen und Ihr Passwort.");

} // namespace

TLoginDlg::TLoginDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TLoginDlg"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(8, 8, 48, 48);
    picture->setPixmap(
        UserVerwPicture(0).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *hint = new QLabel(QStringLiteral("Bitte geben Sie Ihren Anmeldenamen und Ihr Passwort "
                                           "ein und bestätigen Sie mit <OK>."),
                            this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setGeometry(64, 8, 260, 40);

    auto *lblUser = new QLabel(QStringLiteral("Anmeldename"), this);
    lblUser->setGeometry(64, 59, 90, 16);
    edUser = new QLineEdit(this);
    edUser->setObjectName(QStringLiteral("edUser"));
    edUser->setGeometry(158, 56, 166, 22);
    edUser->setMaxLength(TUser::MaxUserID);
    lblUser->setBuddy(edUser);

    auto *lblPassword = new QLabel(QStringLiteral("Passwort"), this);
    lblPassword->setGeometry(64, 87, 90, 16);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setGeometry(158, 84, 166, 22);
    edPassword->setMaxLength(TUser::MaxPassword);
    edPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(edPassword);
    SetCharCaseUpper(edUser);
    SetCharCaseUpper(edPassword);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(158, 118, 80, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(244, 118, 80, 25);
    btnCancel->setAutoDefault(false);
    FitClientToControl(this, btnCancel, 8, 8);
    setFixedSize(size());

    connect(btnOk, &QPushButton::clicked, this, &TLoginDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLoginDlg::btnOkClick()
{
    TUser *user = Users ? Users->GetUser(edUser->text()) : nullptr;
    bool ok = false;
    if (user && !user->Locked) {
        const TWaitCursor wait;
        ok = user->CheckPassword(edPassword->text());
    }
    if (!ok) {
        ShowMsgDlg(kWrongInput, mtError, mbOK, 0);
        // The typed texts stay; the password is selected, so that typing replaces it.
        edPassword->setFocus();
        edPassword->selectAll();
        return;
    }
    LoginUser = user;
    accept();
}

TUser *ExecLoginDlg(QWidget *owner, TUsers &users)
{
    auto *dlg = new TLoginDlg(owner);
    const TFormReleaser release(dlg);
    dlg->Users = &users;
    if (ExecModalForm(dlg, owner, poScreenCenter) != QDialog::Accepted)
        return nullptr;
    return dlg->LoginUser;
}
