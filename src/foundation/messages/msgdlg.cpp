/*
 * Routes messages to whoever can show them. ShowMsgDlg and ShowStoredNotice build a request, which
 * SayMsgRequest gives to the thread's work context or, without one, to PresentMsgRequest; that
 * function drops, logs, holds or shows it. A context that asks the user comes back to
 * PresentMsgRequest, so holding works on both routes. TMsgHold objects nest through a shared
 * counter, and the last one to end shows the queue.
 */
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <bit>
#include <utility>

Q_LOGGING_CATEGORY(lcMsg, "gastrion.message")

namespace {
QMutex presenterMutex;
std::shared_ptr<TMsgPresenter> mainPresenter = std::make_shared<TLoggingMsgPresenter>();
std::atomic<bool> msgEnabled {true};
int msgShowing = 0; // main thread only
int msgHolds = 0; // main thread only
QList<TMsgRequest> heldMsgs; // main thread only, in the order they came
TQuestionInTransactionHandler questionInTransaction = nullptr;
void (*busyHandler)(bool) = nullptr;

bool OnMainThread()
{
    // Before an application object exists no thread counts as the main one: messages are then only
    // logged, and a TMsgHold made that early stays inactive.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

int TLoggingMsgPresenter::Present(const TMsgRequest &request)
{
    if (request.Details.isEmpty())
        qCWarning(lcMsg).noquote() << "type" << request.DlgType << ":" << request.Text;
    else
        qCWarning(lcMsg).noquote()
            << "type" << request.DlgType << ":" << request.Text << "(" << request.Details << ")";
    return mrNone;
}

int TScriptedMsgPresenter::Present(const TMsgRequest &request)
{
    if (WhileShown)
        WhileShown(request);
    // Each request takes one answer: with a single mrNo queued, two Yes/No questions in a row get
    // 7 and then 6.
    m_requests.append(request);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return DefaultResultOf(request.Buttons);
}

QStringList TScriptedMsgPresenter::Texts() const
{
    QStringList texts;
    for (const TMsgRequest &r : m_requests)
        texts << r.Text;
    return texts;
}

void TScriptedMsgPresenter::Clear()
{
    m_answers.clear();
    m_requests.clear();
}

std::shared_ptr<TMsgPresenter> SetMsgPresenter(std::shared_ptr<TMsgPresenter> presenter)
{
    QMutexLocker lock(&presenterMutex);
    // After the swap the parameter owns the former presenter, so the caller can keep it and
    // install it again later.
    std::swap(mainPresenter, presenter);
    return presenter;
}

std::shared_ptr<TMsgPresenter> MsgPresenter()
{
    // The returned copy shares ownership, so a presenter replaced while its box is open lives
    // until Present returns.
    QMutexLocker lock(&presenterMutex);
    return mainPresenter;
}

void SetMsgDlgEnabled(bool enabled)
{
    msgEnabled = enabled;
}

bool MsgDlgEnabled()
{
    return msgEnabled;
}

int DefaultResultOf(TMsgDlgButtons buttons)
{
    // The table's order decides, not the way the set was written: mbCancel | mbOK is 12 and gives
    // mrOk. Help has no entry, so a set of Help alone gives mrNone.
    static const std::pair<int, int> order[] = {
        {mbYes, mrYes},           {mbNo, mrNo},       {mbOK, mrOk},
        {mbCancel, mrCancel},     {mbAbort, mrAbort}, {mbRetry, mrRetry},
        {mbIgnore, mrIgnore},     {mbAll, mrAll},     {mbNoToAll, mrNoToAll},
        {mbYesToAll, mrYesToAll}, {mbClose, mrClose},
    };
    for (const auto &[bit, result] : order)
        if (buttons & bit)
            return result;
    return mrNone;
}

QString MissingValueText(const QString &caption)
{
    return QStringLiteral(
               "Das Feld \"%1\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben.")
        .arg(caption);
}

int PresentMsgRequest(const TMsgRequest &request);

namespace {
int SayMsgRequest(const TMsgRequest &request)
{
    // Work that was handed a context says everything through it: a worker's caller reads
    // there why the work refused.
    if (TWorkContext *context = InstalledWorkContext())
        return context->Tell(request);
    return PresentMsgRequest(request);
}
} // namespace

int ShowMsgDlg(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx,
               const QString &caption, const QString &details)
{
    return SayMsgRequest({text, dlgType, buttons, helpCtx, caption, details});
}

namespace {
thread_local TStoredNoticeDefer *storedNoticeDefer = nullptr;
} // namespace

int ShowStoredNotice(const QString &text, TMsgDlgType dlgType)
{
    TMsgRequest request;
    request.Text = text;
    request.DlgType = dlgType;
    request.StoredResult = true;
    // Tested before the work context is asked, so a kept notice is not collected there until Say
    // repeats it.
    if (storedNoticeDefer) {
        storedNoticeDefer->m_notices.append(request);
        return mrOk;
    }
    return SayMsgRequest(request);
}

TStoredNoticeDefer::TStoredNoticeDefer() : m_outer(storedNoticeDefer)
{
    storedNoticeDefer = this;
}

TStoredNoticeDefer::~TStoredNoticeDefer()
{
    if (m_active)
        storedNoticeDefer = m_outer;
}

void TStoredNoticeDefer::Say()
{
    // The outer deferral has to be current again before the notices are repeated, or they would
    // land in this object once more. If there is an outer one, it takes them over. Clearing
    // m_active keeps the destructor from resetting the pointer a second time.
    if (m_active) {
        storedNoticeDefer = m_outer;
        m_active = false;
    }
    const QList<TMsgRequest> notices = std::exchange(m_notices, {});
    for (const TMsgRequest &n : notices)
        ShowStoredNotice(n.Text, n.DlgType);
}

namespace {
int PresentNow(const TMsgRequest &request)
{
    ++msgShowing;
    // The guard lowers the count even when the presenter throws; otherwise MsgDlgShowing would
    // stay true for good.
    const auto shown = qScopeGuard([] { --msgShowing; });
    return MsgPresenter()->Present(request);
}
} // namespace

int PresentMsgRequest(const TMsgRequest &request)
{
    // The switch comes first: while it is off, nothing is logged or queued either, and a question
    // gets mrNone, which is none of its buttons.
    if (!msgEnabled)
        return mrNone;
    if (!OnMainThread()) {
        TLoggingMsgPresenter logger;
        return logger.Present(request);
    }
    // A held message is answered before anyone has seen it, an OK box with 1. A question goes on
    // to PresentNow and so appears ahead of messages already waiting.
    if (msgHolds > 0) {
        if (!IsQuestion(request.Buttons)) {
            heldMsgs.append(request);
            return DefaultResultOf(request.Buttons);
        }
        if (!request.MayAskInTransaction) {
            if (questionInTransaction)
                questionInTransaction(request);
            else
                qCWarning(lcMsg).noquote()
                    << "Programmfehler: Frage bei offener Transaktion:" << request.Text;
        }
    }
    return PresentNow(request);
}

TMsgHold::TMsgHold() : m_active(OnMainThread())
{
    if (m_active) {
        ++msgHolds;
        // Marks where this hold's own messages start. With two already queued m_first is 2, and a
        // rollback of the inner hold leaves entries 0 and 1 alone.
        m_first = heldMsgs.size();
    }
}

void TMsgHold::DropStoredNotices()
{
    if (!m_active)
        return;
    // The limit keeps the iterator inside the queue if it has become shorter since this hold
    // began.
    const auto from = heldMsgs.begin() + std::min(m_first, heldMsgs.size());
    heldMsgs.erase(
        std::remove_if(from, heldMsgs.end(), [](const TMsgRequest &r) { return r.StoredResult; }),
        heldMsgs.end());
}

TMsgHold::~TMsgHold()
{
    if (!m_active || --msgHolds > 0)
        return;
    // A box shown here may run a save of its own, which holds and shows its messages itself.
    const QList<TMsgRequest> held = std::exchange(heldMsgs, {});
    for (const TMsgRequest &request : held) {
        // An exception leaving a destructor would end the program. Catching it per message also
        // lets the remaining ones be shown.
        try {
            if (msgEnabled)
                PresentNow(request);
        } catch (const std::exception &e) {
            qCWarning(lcMsg).noquote() << request.Text << ":" << e.what();
        }
    }
}

bool MsgsHeld()
{
    return OnMainThread() && msgHolds > 0;
}

bool IsQuestion(TMsgDlgButtons buttons)
{
    // Help does not count as an answer: Yes, No and Help are 1027, without Help 3, two bits and so
    // a question; OK and Help are 1028, which leaves one bit.
    return std::popcount(unsigned(buttons & ~mbHelp)) > 1;
}

TQuestionInTransactionHandler SetQuestionInTransactionHandler(TQuestionInTransactionHandler handler)
{
    return std::exchange(questionInTransaction, handler);
}

bool MsgDlgShowing()
{
    return msgShowing > 0;
}

void ShowBusyCursor(bool busy)
{
    if (busyHandler && OnMainThread())
        busyHandler(busy);
}

void SetBusyCursorHandler(void (*handler)(bool busy))
{
    busyHandler = handler;
}
