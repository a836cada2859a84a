/*
 * Shows one user's data in a dialog and writes them back after OK. SetUser fills the fields and
 * keeps pointers to the user, the user list and the acting user; btnOkClick checks the input
 * without changing the user, and TakeOver then writes it. The rights are held as ticks in lbRights
 * until that moment, so switching all of them or copying another user's is undone by Cancel.
 * PasswordChangeable decides in all three steps whether the password fields count. ExecEditUserDlg
 * makes these calls in the required order.
 */
#include "foundation/ui/users/dlgedituser.h"

#include "foundation/ui/controls/charcase.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/users/dlgfirststart.h"
#include "foundation/ui/users/dlguserlist.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// The length stays open as %1 because it depends on the user: btnOkClick fills in a different
// minimum for ADMIN.
const QString kPasswordRule
    = QStringLiteral("Das Passwort muß mindestens %1 Zeichen lang sein und  nochmals im Feld "
                     "\"Bestätigung\" eingetragen werden.");
const QString kLoginTooLong
    = QStringLiteral("Der Anmeldename darf höchstens %1 Zeichen lang sein.").arg(TUser::MaxUserID);
const QString kCopyRights = QStringLiteral("Alle Rechte von Benutzer %1 übernehmen ?");
const QString kUnchanged = QStringLiteral("(unverändert)");
const QString kAdminOnly
    = QStringLiteral("Nur der Benutzer ADMIN kann das Passwort des Benutzers ADMIN ändern.");

constexpr int kExtraRightsHeight = 180;

// Places a label and its field in one line of the parent, with y as the field's top edge. The
// length limit also cuts texts set by the program, so a stored value longer than maxLength appears
// shortened.
QLineEdit *Edit(QWidget *parent, const char *name, const QString &caption, int y, int maxLength)
{
    auto *label = new QLabel(caption, parent);
    label->setGeometry(8, y + 3, 88, 16);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(100, y, 170, 22);
    edit->setMaxLength(maxLength);
    label->setBuddy(edit);
    return edit;
}

} // namespace

TEditUserDlg::TEditUserDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditUserDlg"));
    setWindowTitle(QStringLiteral("Benutzer bearbeiten"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    (new QLabel(QStringLiteral("Benutzerdaten"), this))->setGeometry(8, 8, 200, 16);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(8, 26, 280, 180);
    edUser = Edit(panel, "edUser", QStringLiteral("Anmeldename"), 8, TUser::MaxUserID);
    edPassword1 = Edit(panel, "edPassword1", QStringLiteral("Passwort"), 36, TUser::MaxPassword);
    edPassword2 = Edit(panel, "edPassword2", QStringLiteral("Bestätigung"), 64, TUser::MaxPassword);
    edName = Edit(panel, "edName", QStringLiteral("Name"), 92, TUser::MaxName);
    edVorname = Edit(panel, "edVorname", QStringLiteral("Vorname"), 120, TUser::MaxVorname);
    edBemerkung = Edit(panel, "edBemerkung", QStringLiteral("Bemerkung"), 148, TUser::MaxBemerkung);
    // The login name is the user's key: shown, not edited.
    edUser->setReadOnly(true);
    edUser->setEnabled(false);
    edUser->setFocusPolicy(Qt::NoFocus);
    // The passwords are put in capitals like the login name, so SetPassword gets them that way.
    // Whoever changes this for one field has to consider the passwords already stored.
    for (QLineEdit *edit : {edUser, edPassword1, edPassword2})
        SetCharCaseUpper(edit);
    for (QLineEdit *edit : {edPassword1, edPassword2})
        edit->setEchoMode(QLineEdit::Password);

    (new QLabel(QStringLiteral("Benutzerrechte"), this))->setGeometry(296, 8, 200, 16);
    lbRights = new QListWidget(this);
    lbRights->setObjectName(QStringLiteral("lbRights"));
    lbRights->setGeometry(296, 26, 250, 180);
    btnAllon = CreateButton(this, "btnAllon", QStringLiteral("Alle einschalten"),
                            QRect(296, 214, 122, 25));
    btnAlloff = CreateButton(this, "btnAlloff", QStringLiteral("Alle ausschalten"),
                             QRect(424, 214, 122, 25));
    btnCopyall = CreateButton(this, "btnCopyall", QStringLiteral("Rechte kopieren"),
                              QRect(296, 245, 122, 25));
    btnOk = CreateButton(this, "btnOk", QStringLiteral("OK"), QRect(366, 286, 85, 25));
    btnCancel
        = CreateButton(this, "btnCancel", QStringLiteral("Abbrechen"), QRect(461, 286, 85, 25));
    btnOk->setAutoDefault(true);
    btnOk->setDefault(true);
    FitClientToControl(this, btnCancel, 8, 8);
    // Taken before the window is enlarged, because resizeEvent measures growth from this size.
    // Taken after resize, it would leave the list at its small height with the additional space
    // empty below it.
    m_designedSize = size();
    setMinimumSize(size());
    // The rights are many: the list shows more of them than the fields beside it need.
    resize(width(), height() + kExtraRightsHeight);
    AttachFormStorage(this, QStringLiteral("TEditUserDlg\\"));

    connect(btnAllon, &QPushButton::clicked, this, [this] { SetAllRights(true); });
    connect(btnAlloff, &QPushButton::clicked, this, [this] { SetAllRights(false); });
    connect(btnCopyall, &QPushButton::clicked, this, &TEditUserDlg::btnCopyallClick);
    connect(btnOk, &QPushButton::clicked, this, &TEditUserDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TEditUserDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A default QSize is empty, so events arriving during construction end here, before the
    // controls below exist.
    if (m_designedSize.isEmpty())
        return;
    // The growth over the designed size, never negative. A window 100 wider and 180 higher gives
    // the list 350 by 360 pixels and puts btnAlloff at 524, 394, still flush with the list's right
    // edge. The base positions repeat those in the constructor, so a control moved there has to be
    // moved here too.
    const int dw = qMax(0, width() - m_designedSize.width());
    const int dh = qMax(0, height() - m_designedSize.height());
    lbRights->setGeometry(296, 26, 250 + dw, 180 + dh);
    btnAllon->move(296, 214 + dh);
    btnAlloff->move(424 + dw, 214 + dh);
    btnCopyall->move(296, 245 + dh);
    btnOk->move(366 + dw, 286 + dh);
    btnCancel->move(461 + dw, 286 + dh);
}

// False until SetUser has been called. The fields, the check on OK and the write in TakeOver all
// ask here, so a password that can't be edited is neither demanded nor written.
bool TEditUserDlg::PasswordChangeable() const
{
    return User && MayChangeSecurityOf(Actor, *User);
}

// Keeps the addresses of its arguments, not copies: users, user and rights have to outlive the
// dialog, as does actor unless it is null. It has to run before the dialog is shown, since OK does
// nothing without a user.
void TEditUserDlg::SetUser(TUsers &users, TUser &user, const TUserRights &rights,
                           const TUser *actor)
{
    Users = &users;
    User = &user;
    Rights = &rights;
    Actor = actor;

    edUser->setText(user.UserID);
    edPassword1->clear();
    edPassword2->clear();
    const bool changeable = PasswordChangeable();
    for (QLineEdit *edit : {edPassword1, edPassword2}) {
        edit->setEnabled(changeable);
        // The hint appears under the condition by which btnOkClick accepts two empty fields. A
        // user without a password sees no hint and has to be given one.
        edit->setPlaceholderText(user.HasPassword() ? kUnchanged : QString());
        edit->setToolTip(changeable ? QString() : kAdminOnly);
    }
    edName->setText(user.Name);
    edVorname->setText(user.Vorname);
    edBemerkung->setText(user.Bemerkung);
    // A long text is read from its start, not from where typing would go on.
    for (QLineEdit *edit : {edName, edVorname, edBemerkung})
        edit->setCursorPosition(0);

    lbRights->clear();
    for (int i = 0; i < rights.Count(); ++i) {
        const TUserRight &right = *rights.At(i);
        // The item enters the list through its parent argument and belongs to it from then on, so
        // clear above also deletes the items of an earlier call.
        auto *item = new QListWidgetItem(right.Value, lbRights);
        // The visible text is the right's description; TakeOver and btnCopyallClick find the right
        // by this ID.
        item->setData(Qt::UserRole, right.ID);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // ADMIN is shown with every right ticked, whatever his entries say. The ticks are for
        // display: the list is disabled for him and TakeOver doesn't write them.
        item->setCheckState(user.IsAdmin() || user.Rights.HasRight(right.ID) ? Qt::Checked
                                                                             : Qt::Unchecked);
    }
    const bool rightsEditable = !user.IsAdmin();
    for (QWidget *w : std::initializer_list<QWidget *> {lbRights, btnAllon, btnAlloff, btnCopyall})
        w->setEnabled(rightsEditable);
}

// Checks from top to bottom and stops at the first fault, leaving the dialog open. The user object
// isn't touched here, so cancelling after a refused OK still changes nothing.
void TEditUserDlg::btnOkClick()
{
    if (!User)
        return;
    // Looks at the user's own name and not at the field, which cuts a longer name to the limit and
    // would hide the excess.
    if (User->UserID.size() > TUser::MaxUserID) {
        ShowMsgDlg(kLoginTooLong, mtWarning, mbOK, 0);
        return;
    }
    const QString password = edPassword1->text();
    // Two empty fields mean "keep" only if there is a password to keep. For a user without one,
    // the length 0 is below the minimum and the rule is shown. A text in the second field alone is
    // also refused.
    const bool keepPassword
        = password.isEmpty() && edPassword2->text().isEmpty() && User->HasPassword();
    // ADMIN holds every right: his password keeps the length the first start demands.
    const int minimum = User->IsAdmin() ? TFirstStartDlg::MinPasswordLength : MinPasswordLength;
    if (PasswordChangeable() && !keepPassword
        && (password.size() < minimum || password != edPassword2->text())) {
        ShowMsgDlg(kPasswordRule.arg(minimum), mtInformation, mbOK, 0);
        edPassword1->setFocus();
        return;
    }
    const std::pair<QLineEdit *, QString> texts[] = {
        {edName, QStringLiteral("Name")},
        {edVorname, QStringLiteral("Vorname")},
        {edBemerkung, QStringLiteral("Bemerkung")},
    };
    for (const auto &[edit, caption] : texts) {
        if (!CheckUserFileText(edit->text(), caption)) {
            edit->setFocus();
            return;
        }
    }
    accept();
}

void TEditUserDlg::TakeOver()
{
    // The field shows the name in capitals; a name written elsewhere in small letters takes
    // them over, but never becomes another user's name or ADMIN behind ADMIN's back.
    const QString id = edUser->text().left(TUser::MaxUserID);
    // The comparison with the present name comes first, so an unchanged name doesn't count as one
    // that exists already.
    if (id != User->UserID && !Users->UserExists(id)
        && (id != AdminUserID || (Actor && Actor->IsAdmin())))
        User->UserID = id;
    User->Name = edName->text().left(TUser::MaxName);
    User->Vorname = edVorname->text().left(TUser::MaxVorname);
    User->Bemerkung = edBemerkung->text().left(TUser::MaxBemerkung);
    // An empty field leaves the stored hash as it is. btnOkClick has let it pass only for a user
    // who has a password or whose password may not be changed.
    if (PasswordChangeable() && !edPassword1->text().isEmpty()) {
        const TWaitCursor wait;
        User->SetPassword(edPassword1->text().left(TUser::MaxPassword));
    }
    if (User->IsAdmin())
        return;
    // One entry per possible right, in the order of the list of possible rights.
    for (int row = 0; row < lbRights->count(); ++row) {
        const QListWidgetItem *item = lbRights->item(row);
        const QString id = item->data(Qt::UserRole).toString();
        // The old entry goes first, so that the right isn't listed twice and the new one follows
        // the order of the list. An unticked right is also added, with false as its value. Rights
        // of the user that aren't in the list of possible rights are left alone.
        User->Rights.DeleteRight(id);
        User->Rights.AddRight(id, QString(), item->checkState() == Qt::Checked);
    }
}

// Changes the ticks alone; the user gets them in TakeOver.
void TEditUserDlg::SetAllRights(bool on)
{
    for (int row = 0; row < lbRights->count(); ++row)
        lbRights->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Replaces the ticks and doesn't merge them: a right the chosen user lacks is unticked even if it
// was set before. Choosing nobody or answering No leaves the ticks as they were.
void TEditUserDlg::btnCopyallClick()
{
    const TUser *from = ExecUserSelectDlg(this, *Users);
    if (!from
        || ShowMsgDlg(kCopyRights.arg(from->UserID), mtConfirmation, mbYes | mbNo, 0) != mrYes)
        return;
    for (int row = 0; row < lbRights->count(); ++row) {
        QListWidgetItem *item = lbRights->item(row);
        const bool allowed = from->Rights.HasRight(item->data(Qt::UserRole).toString());
        item->setCheckState(allowed ? Qt::Checked : Qt::Unchecked);
    }
}

bool ExecEditUserDlg(QWidget *owner, TUsers &users, TUser &user, const TUserRights &rights,
                     const TUser *actor)
{
    auto *dlg = new TEditUserDlg(owner);
    // Releases the dialog on both ways out of the function. TakeOver has to run inside this scope,
    // since it reads the dialog's fields.
    const TFormReleaser release(dlg);
    dlg->SetUser(users, user, rights, actor);
    if (ExecModalForm(dlg, owner, poScreenCenter) != QDialog::Accepted)
        return false;
    dlg->TakeOver();
    return true;
}
