/*
 * Sets up the first user when the program starts without user files. EnsureUserFiles asks
 * TUserVerw whether they are missing, shows TFirstStartDlg modally, then builds a TUser with the
 * typed password and hands it to TUserVerw::CreateFirstUserFiles. The dialog itself writes
 * nothing: OK closes it with Accepted once both fields hold the same, long enough text, and the
 * password has to be read from its field before the dialog is released.
 */
#include "foundation/ui/users/dlgfirststart.h"

#include "foundation/ui/controls/charcase.h"
#include "foundation/ui/forms/formroutines.h"

#include "foundation/users/useradmin.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kHint = QStringLiteral(
    "Es sind noch keine Benutzer eingerichtet. Bitte legen Sie das Passwort des Benutzers ADMIN "
    "fest und geben Sie es zur Bestätigung ein zweites Mal ein.");
const QString kTooShort = QStringLiteral("Das Passwort muss mindestens %1 Zeichen lang sein.")
                              .arg(TFirstStartDlg::MinPasswordLength);
const QString kMismatch
    = QStringLiteral("Die beiden Eingaben stimmen nicht überein. Bitte geben Sie das Passwort "
                     "in beiden Feldern gleich ein.");

const QString kSetUpElsewhere = QStringLiteral(
    "Unter einer anderen Anmeldung wurden soeben die Benutzer eingerichtet; das hier eingegebene "
    "Passwort wurde nicht gespeichert. Bitte melden Sie sich mit dem dort festgelegten Passwort "
    "des Benutzers ADMIN an.");

} // namespace

TFirstStartDlg::TFirstStartDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFirstStartDlg"));
    setWindowTitle(QStringLiteral("Benutzer ADMIN einrichten"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto *hint = new QLabel(kHint, this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);
    hint->setGeometry(8, 8, 320, 48);

    // The label is 16 pixels high and the field 22, so y + 3 centres the one on the other: for y =
    // 92 the field covers 92 to 114 and the label 95 to 111.
    auto edit = [this](const char *name, const QString &caption, int y) {
        auto *label = new QLabel(caption, this);
        label->setGeometry(8, y + 3, 100, 16);
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(112, y, 216, 22);
        e->setMaxLength(TUser::MaxPassword);
        e->setEchoMode(QLineEdit::Password);
        // Login names and passwords are typed in capitals, as the login expects them.
        SetCharCaseUpper(e);
        label->setBuddy(e);
        return e;
    };
    (new QLabel(QStringLiteral("Anmeldename"), this))->setGeometry(8, 67, 100, 16);
    auto *user = new QLabel(QString(AdminUserID.toString()), this);
    user->setObjectName(QStringLiteral("lblUser"));
    user->setGeometry(112, 67, 216, 16);
    edPassword1 = edit("edPassword1", QStringLiteral("Passwort"), 92);
    edPassword2 = edit("edPassword2", QStringLiteral("Bestätigung"), 120);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(158, 156, 80, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(248, 156, 80, 25);
    // With auto-default left on, a focused Cancel button would take over Return; switched off,
    // Return goes on meaning OK.
    btnCancel->setAutoDefault(false);
    FitClientToControl(this, btnCancel, 8, 8);
    setFixedSize(size());

    connect(btnOk, &QPushButton::clicked, this, &TFirstStartDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFirstStartDlg::Password() const
{
    return edPassword1->text();
}

void TFirstStartDlg::btnOkClick()
{
    const QString password = edPassword1->text();
    // Length comes before equality: "ABC" against "ABD" has 3 characters, under 8, and gives
    // kTooShort although the two differ as well. A null pointer means that both tests passed;
    // otherwise accept() is not reached and the dialog stays open.
    const QString *problem = password.size() < MinPasswordLength ? &kTooShort
        : password != edPassword2->text()                        ? &kMismatch
                                                                 : nullptr;
    if (problem) {
        ShowMsgDlg(*problem, mtWarning, mbOK, 0);
        edPassword1->setFocus();
        edPassword1->selectAll();
        return;
    }
    accept();
}

bool EnsureUserFiles(const QString &dir, QWidget *owner,
                     const QList<QPair<QString, QString>> &rights)
{
    if (!TUserVerw::UserFilesMissing(dir))
        return true;
    auto *dlg = new TFirstStartDlg(owner);
    const TFormReleaser release(dlg);
    if (ExecModalForm(dlg, owner, poScreenCenter) != QDialog::Accepted)
        return false;
    const TWaitCursor wait;
    auto admin = std::make_unique<TUser>();
    admin->UserID = AdminUserID.toString();
    // A refused password ends the attempt before CreateFirstUserFiles is called; the unique_ptr
    // frees the user.
    if (!admin->SetPassword(dlg->Password()))
        return false;
    // Another login may have passed the same UserFilesMissing test while this dialog was open, so
    // the outcome is taken from this call and not from that earlier test. The admin object is
    // handed over here and must not be used afterwards.
    switch (TUserVerw::CreateFirstUserFiles(dir, std::move(admin), rights)) {
    case TUserVerw::TFirstStart::Written:
        return true;
    case TUserVerw::TFirstStart::SetUpElsewhere:
        // The other login's set stands; this one goes on to the login.
        ShowMsgDlg(kSetUpElsewhere, mtInformation, mbOK, 0);
        return true;
    case TUserVerw::TFirstStart::Failed:
        break;
    }
    return false;
}
