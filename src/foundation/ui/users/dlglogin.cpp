#include "foundation/ui/users/dlglogin.h"

#include "foundation/ui/controls/charcase.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/users/dlguserlist.h"
#include "foundation/users/loginbremse.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kWrongInput
    = QStringLiteral("Falsche Eingabe. Bitte überprüfen Sie Ihren Anmeldenamen und Ihr Passwort.");
const QString kLoginHint = QStringLiteral("Bitte geben Sie Ihren Anmeldenamen und Ihr Passwort "
                                          "ein und bestätigen Sie mit <OK>.");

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
    lblHint = new QLabel(kLoginHint, this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setTextFormat(Qt::PlainText);
    lblHint->setWordWrap(true);
    lblHint->setGeometry(64, 8, 260, 40);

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
    // The pause belongs to the name: typing another one is answered by that name's count.
    pauseTimer = new QTimer(this);
    pauseTimer->setInterval(250);
    connect(pauseTimer, &QTimer::timeout, this, &TLoginDlg::ShowPause);
    connect(edUser, &QLineEdit::textChanged, this, &TLoginDlg::ShowPause);
    // Made while the window is shown and the name typed, so that a name nobody has is answered
    // in the time of a wrong password.
    PrepareCheckOfNobody();
}

void TLoginDlg::ShowPause()
{
    const qint64 rest = LoginBremse().RestMs(edUser->text());
    btnOk->setEnabled(rest == 0);
    if (rest == 0) {
        pauseTimer->stop();
        lblHint->setText(kLoginHint);
        return;
    }
    const qint64 sekunden = (rest + 999) / 1000;
    lblHint->setText(sekunden == 1
                         ? QStringLiteral("Nach mehreren falschen Eingaben können Sie sich erst "
                                          "in einer Sekunde wieder anmelden.")
                         : QStringLiteral("Nach mehreren falschen Eingaben können Sie sich erst "
                                          "in %1 Sekunden wieder anmelden.")
                               .arg(sekunden));
    if (!pauseTimer->isActive())
        pauseTimer->start();
}

void TLoginDlg::btnOkClick()
{
    const QString name = edUser->text();
    if (LoginBremse().RestMs(name) > 0)
        return;
    TUser *user = Users ? Users->GetUser(name) : nullptr;
    bool ok = false;
    {
        const TWaitCursor wait;
        // A known name waits for the stand-in as an unknown one does, so that the first answer
        // after the window opens tells no name either.
        AwaitCheckOfNobody();
        // A user without a password has no hash to check, which would answer at once: the
        // stand-in is checked instead, as for a name nobody has.
        ok = user && !user->Locked && user->HasPassword()
            ? user->CheckPassword(edPassword->text())
            : CheckPasswordOfNobody(edPassword->text());
    }
    if (!ok) {
        ShowMsgDlg(kWrongInput, mtError, mbOK, 0);
        // Counted once the answer is read, so that the pause is not spent while it is shown.
        LoginBremse().Fehlschlag(name);
        ShowPause();
        // The typed texts stay; the password is selected, so that typing replaces it.
        edPassword->setFocus();
        edPassword->selectAll();
        return;
    }
    LoginBremse().Erfolg(name);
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
