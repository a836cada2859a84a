#pragma once

// What the main window's tests share: scripted login, user files, a refresh receiver and a
// driver for modal windows.

#include "common/modaldriver.h"
#include "app/ui/frmmain.h"
#include "common/testdb.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/users/useradmin.h"

#include <QApplication>
#include <QPair>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Logs in the users of a queue (an empty name cancels) and counts what it was asked.
class TScriptedUserDialogs : public TUserDialogs
{
public:
    QStringList LoginAnswers;
    int LoginCalls = 0;
    int AdministrationCalls = 0;
    std::function<void()> OnLogin;

    TUser *Login(TUsers &users) override
    {
        ++LoginCalls;
        if (OnLogin)
            OnLogin();
        const QString id = LoginAnswers.isEmpty() ? QString() : LoginAnswers.takeFirst();
        return id.isEmpty() ? nullptr : users.GetUser(id);
    }
    void UserAdministration(TUsers &, const TUser *) override { ++AdministrationCalls; }
    void RightListEditor(TUsers &) override { }
};

// A user of the user files with the rights of its own list (ID, access).
struct TTestUser
{
    QString UserID;
    QString Name;
    QList<QPair<QString, bool>> Rights;
};

// Writes the user files into the folder; the list of possible rights holds the given IDs.
inline void WriteUserFiles(const QString &dir, const QList<TTestUser> &users,
                           const QStringList &possibleRights = QStringList())
{
    TUserVerw files(dir);
    for (const QString &id : possibleRights)
        files.Users.RightList.AddRight(id, QStringLiteral("Recht ") + id, true);
    for (const TTestUser &given : users) {
        auto user = std::make_unique<TUser>();
        user->UserID = given.UserID;
        user->Name = given.Name;
        for (const auto &right : given.Rights)
            user->Rights.AddRight(right.first, QString(), right.second);
        files.Users.AddUser(std::move(user));
    }
    QVERIFY(files.SaveUsers());
}

// Records the refresh messages posted to it: (message, second parameter).
class TRefreshReceiver : public QObject
{
public:
    TRefreshReceiver() { GlobalRefresher->RegisterWndHandle(this); }
    ~TRefreshReceiver() override
    {
        if (GlobalRefresher)
            GlobalRefresher->UnRegisterWndHandle(this);
    }
    QList<QPair<int, qintptr>> Received;

protected:
    bool event(QEvent *e) override
    {
        const int type = int(e->type());
        if (type >= WM_BUCHUNG_CHANGED && type <= WM_PLAN_CHANGED) {
            Received.append({type, static_cast<TRefreshEvent *>(e)->LParam});
            return true;
        }
        return QObject::event(e);
    }
};

