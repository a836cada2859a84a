#include "appexception.h"

#include "appexit.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/messages/msgdlg.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTimer>

#include <atomic>

void TAppExceptionHandler::Handle(const std::exception &e)
{
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    if (db && db->ConnectionLost() && DM) {
        HandleLostConnection(e);
        return;
    }
    // The box of an error that no window handled carries the program's title.
    ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0, QCoreApplication::applicationName(),
               ExceptionDetails(e));
}

void TAppExceptionHandler::CheckConnection()
{
    if (!DM || m_reconnecting || m_endingAfterLoss || AppEndRequested())
        return;
    if (DM->Connected()) {
        QSqlQuery probe(DM->cnMain());
        if (probe.exec(QStringLiteral("SELECT 1")))
            return;
    }
    HandleLostConnection(
        EDatabaseError(QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."),
                       EDatabaseError::ConnectionLostCode, true));
}

void InstallLostConnectionCheck(bool install)
{
    static std::atomic<bool> pending = false;
    if (!install) {
        SetConnectionLostNotice(nullptr);
        return;
    }
    SetConnectionLostNotice([] {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || pending.exchange(true))
            return;
        // The window whose work met the loss says so in its own box; the question follows
        // once that box is closed instead of rising above it.
        static std::function<void()> check;
        check = [] {
            if (MsgDlgShowing()) {
                QTimer::singleShot(100, QCoreApplication::instance(), check);
                return;
            }
            pending = false;
            AppExceptionHandler().CheckConnection();
        };
        QMetaObject::invokeMethod(app, check, Qt::QueuedConnection);
    });
}

void TAppExceptionHandler::HandleUnknown()
{
    ShowMsgDlg(QStringLiteral("Unbekannter Fehler."), mtError, mbOK, 0,
               QCoreApplication::applicationName());
}

void TAppExceptionHandler::HandleLostConnection(const std::exception &e)
{
    // The question and the last message run event loops of their own, in which further work
    // can hit the same lost connection; the question already open, or the decided end, answers
    // for those too.
    if (m_reconnecting || m_endingAfterLoss || AppEndRequested())
        return;
    m_reconnecting = true;
    const bool reconnected = DM->ReConnect();
    m_reconnecting = false;
    if (reconnected)
        return;
    // Shown before the loops are ended: a box opened after that would close at once.
    m_endingAfterLoss = true;
    ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0, QString(), ExceptionDetails(e));
    RequestAppEnd(1);
    m_endingAfterLoss = false;
}

TAppExceptionHandler &AppExceptionHandler()
{
    static TAppExceptionHandler handler;
    return handler;
}

void HandleAppException(const std::exception &e)
{
    AppExceptionHandler().Handle(e);
}
