#pragma once

#include "foundation/users/useradmin.h"

#include <QPointer>
#include <QWidget>

// The user administration's windows as the program shows them, owned by the main window.
// Install with TUserVerw::SetDialogs.
class TWidgetUserDialogs : public TUserDialogs
{
public:
    explicit TWidgetUserDialogs(QWidget *owner = nullptr) : m_owner(owner) { }
    void SetOwner(QWidget *owner) { m_owner = owner; }

    TUser *Login(TUsers &users) override;
    void UserAdministration(TUsers &users, const TUser *currentUser) override;
    void RightListEditor(TUsers &users) override;

private:
    QWidget *Owner() const;
    QPointer<QWidget> m_owner;
};
