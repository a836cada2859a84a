/*
 * Forwards each request of the user administration to its dialog function, adding the owner
 * window.
 */
#include "foundation/ui/users/userdialogs.h"

#include "foundation/ui/users/dlglogin.h"
#include "foundation/ui/users/dlgrights.h"
#include "foundation/ui/users/dlguserverw.h"

#include <QApplication>

// The QPointer becomes null once its widget is destroyed; the active window then steps in, which
// may itself be null.
QWidget *TWidgetUserDialogs::Owner() const
{
    return m_owner ? m_owner.data() : QApplication::activeWindow();
}

TUser *TWidgetUserDialogs::Login(TUsers &users)
{
    return ExecLoginDlg(Owner(), users);
}

void TWidgetUserDialogs::UserAdministration(TUsers &users, const TUser *currentUser)
{
    ExecUserVerwDlg(Owner(), users, currentUser);
}

void TWidgetUserDialogs::RightListEditor(TUsers &users)
{
    ExecRightListDlg(Owner(), users);
}
