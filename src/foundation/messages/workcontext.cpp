/*
 * Decides per thread who answers questions and hears messages. TUseWorkContext puts a context into
 * a thread-local slot, where WorkContext and the message functions find it. Ask and Tell first
 * record what was said, then either pass it to the message box or answer and log it without a
 * user.
 */
#include "foundation/messages/workcontext.h"

#include "foundation/core/ownerthread.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMsg)

// Shows a request through the presenter of the calling thread, past any work context
// (msgdlg.cpp).
int PresentMsgRequest(const TMsgRequest &request);

namespace {
thread_local std::shared_ptr<TWorkContext> installed;

// Prefers the refusing button, unlike DefaultResultOf: Yes/No gives 7 instead of 6, OK/Cancel
// gives 2 instead of 1.
int UnstatedAnswer(TMsgDlgButtons buttons)
{
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbCancel)
        return mrCancel;
    return DefaultResultOf(buttons);
}
} // namespace

// Copying the defaults dereferences MandantVorgaben, which checks the calling thread; a context
// with a copy can therefore be made only on the thread that owns them.
TWorkContext::TWorkContext(bool asksUser, const QHash<QString, int> &answers, bool copyDefaults,
                           bool collects)
    : m_asksUser(asksUser)
    , m_collects(collects)
    , m_vorgaben(copyDefaults ? std::make_unique<TMandantVorgaben>(*MandantVorgaben) : nullptr)
    , m_answers(answers)
{
}

std::shared_ptr<TWorkContext> TWorkContext::ForMainThread()
{
    return std::shared_ptr<TWorkContext>(new TWorkContext(true, {}, true));
}

std::shared_ptr<TWorkContext> TWorkContext::ForWorker(const QHash<QString, int> &answers)
{
    return std::shared_ptr<TWorkContext>(new TWorkContext(false, answers, true));
}

TWorkContext &TWorkContext::MainDefault()
{
    // Collects nothing: it lives as long as the program.
    static TWorkContext context(true, {}, false, false);
    return context;
}

const TMandantVorgaben &TWorkContext::Vorgaben() const
{
    return m_vorgaben ? *m_vorgaben : *MandantVorgaben;
}

int TWorkContext::Ask(const TQuestion &question)
{
    // Recorded as mtConfirmation whatever the question's own dialog type, because Reason skips
    // entries by that code.
    if (m_collects)
        m_messages.append({mtConfirmation, question.Text});
    if (m_asksUser)
        return PresentMsgRequest(
            {question.Text, question.DlgType, question.Buttons, 0, {}, question.Details,
             question.MayAskInTransaction});
    const int answer = m_answers.value(question.Key, UnstatedAnswer(question.Buttons));
    qCInfo(lcMsg).noquote() << "answered" << answer << ":" << question.Text;
    return answer;
}

int TWorkContext::Tell(const TMsgRequest &request)
{
    if (m_collects)
        m_messages.append({request.DlgType, request.Text});
    if (m_asksUser)
        return PresentMsgRequest(request);
    // Without a user the result is mrNone, even for a plain OK message.
    qCWarning(lcMsg).noquote() << "type" << request.DlgType << ":" << request.Text;
    return mrNone;
}

QString TWorkContext::Reason() const
{
    for (auto m = m_messages.crbegin(); m != m_messages.crend(); ++m)
        if (m->Code != mtConfirmation)
            return m->Text;
    return {};
}

TWorkContext *InstalledWorkContext()
{
    return installed.get();
}

TWorkContext &WorkContext()
{
    if (installed)
        return *installed;
    // The default context reads the live defaults, so another thread is turned away here, before
    // it can get hold of them.
    if (!MandantVorgaben.IsOwner())
        ThrowNotOwnerThread("WorkContext()");
    return TWorkContext::MainDefault();
}

TUseWorkContext::TUseWorkContext(std::shared_ptr<TWorkContext> context)
    : m_context(std::move(context)), m_previous(installed)
{
    // Contexts nest: each object remembers what it displaced, so they must end in reverse order of
    // their creation.
    installed = m_context;
}

TUseWorkContext::~TUseWorkContext()
{
    installed = m_previous;
}
