/*
 * Opens the login, user administration and right list dialogs for callers that hold a TUsers, each
 * over the window chosen by Owner.
 */
#include "userdialogs.h"

#include "dlglogin.h"
#include "dlgrights.h"
#include "dlguserverw.h"

#include <QApplication>

QWidget *TWidgetUserDialogs::Owner() const
{
    // Without an active window this is null too.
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
