#pragma once

// What the master-data tests share: a database with the common lookups and a logged-in user,
// and statements read back as text.

#include "common/testdb.h"
#include "common/texts.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/users/useradmin.h"

#include <QTest>

#include <memory>

namespace StammTest {

// The one S() of tests/common, so that a test file of the folder that uses it directly meets no
// second one in its batch.
using ::S;

// The rows of a statement, each row's cells joined by "|".
inline QStringList Rows(const QString &sql)
{
    QStringList rows;
    auto q = DDBasic->NewQuery(sql);
    for (q->Open(); !q->Eof(); q->Next()) {
        QStringList cells;
        for (int i = 0; i < q->Record().count(); ++i)
            cells << q->Field(i).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The first column of a statement.
inline QStringList Column(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    QStringList values;
    for (q->Open(); !q->Eof(); q->Next())
        values << q->Field(0).toString();
    return values;
}

inline int Count(const QString &sql)
{
    return Column(sql).value(0).toInt();
}

// Counts the plan messages that reach it.
class TPlanListener : public QObject
{
public:
    int Count = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Type(WM_PLAN_CHANGED))
            ++Count;
        return QObject::event(e);
    }
};

} // namespace StammTest

// A fresh database with the given rows and the common lookups installed; with a user, "EMMA"
// is logged in, so that the records' audit columns name her.
class TStammTestDb : public TTestDataModule
{
public:
    explicit TStammTestDb(const QStringList &rows, bool withUser = true)
        : TTestDataModule(QString(), rows)
    {
        DMCommon = &m_common;
        if (!withUser)
            return;
        m_users = std::make_unique<TUserVerw>(Env.Home());
        m_user.UserID = QStringLiteral("EMMA");
        m_users->CurrentUser = &m_user;
        UserAdmin = m_users.get();
    }
    // The logged-in user; a test may log another one in by changing its name.
    TUser &User() { return m_user; }

    ~TStammTestDb()
    {
        if (m_users)
            UserAdmin = nullptr;
        DMCommon = nullptr;
    }

private:
    TDMCommon m_common;
    std::unique_ptr<TUserVerw> m_users;
    TUser m_user;
};
