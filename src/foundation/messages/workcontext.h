#pragma once

#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// A question that work may put to the user. The key names it, so that the caller of work on
// another thread can state its answer beforehand.
struct TQuestion
{
    QString Key;
    QString Text;
    TMsgDlgButtons Buttons = mbYes | mbNo;
    TMsgDlgType DlgType = mtConfirmation;
    QString Details = {}; // the driver's own words behind the German text, for support
    bool MayAskInTransaction = false; // see TMsgRequest
};

// One thing the work said: its dialog type as code (mtError, mtWarning, ...) and its text.
struct TWorkMessage
{
    int Code = mtInformation;
    QString Text;
    friend bool operator==(const TWorkMessage &, const TWorkMessage &) = default;
};

// What the model needs of the program around it: the company defaults, someone to answer its
// questions and to hear its messages. On the main thread the user answers through the message
// box; work on another thread is handed a context made on the main thread, with a copy of the
// defaults and the answers its caller states per question, so that it never reads an object of
// the main thread and never waits for a box nobody sees. Every message is collected, so that a
// worker's refusal keeps its reason.
class TWorkContext
{
public:
    // For work on the main thread: questions and messages go to the message box.
    static std::shared_ptr<TWorkContext> ForMainThread();
    // Made on the main thread for work on another: each question is answered as stated in
    // answers (key -> modal result); one not stated gets No (Cancel where No is no choice).
    // Messages are only collected and logged.
    static std::shared_ptr<TWorkContext> ForWorker(const QHash<QString, int> &answers = {});

    virtual ~TWorkContext() = default;
    TWorkContext(const TWorkContext &) = delete;
    TWorkContext &operator=(const TWorkContext &) = delete;

    // The company defaults as they were when the context was made; the process's default
    // context of the main thread reads the current ones.
    const TMandantVorgaben &Vorgaben() const;
    // Asks, returns the modal result.
    int Ask(const TQuestion &question);
    // A message of ShowMsgDlg while this context is the thread's: shown on the main thread,
    // collected always.
    int Tell(const TMsgRequest &request);

    bool AsksUser() const { return m_asksUser; }
    void SetAnswer(const QString &key, int result) { m_answers.insert(key, result); }
    const QList<TWorkMessage> &Messages() const { return m_messages; }
    // The text of the last message that was no question, empty when there was none: after
    // work that failed, why it refused.
    QString Reason() const;

protected:
    // copyDefaults false: the context reads the current defaults (the main thread's default).
    TWorkContext(bool asksUser, const QHash<QString, int> &answers, bool copyDefaults,
                 bool collects = true);

private:
    friend class TUseWorkContext;
    friend TWorkContext &WorkContext();
    static TWorkContext &MainDefault();

    bool m_asksUser;
    bool m_collects;
    std::unique_ptr<TMandantVorgaben> m_vorgaben; // null: the current defaults
    QHash<QString, int> m_answers;
    QList<TWorkMessage> m_messages;
};

// The calling thread's context: the one installed by TUseWorkContext, else on the main thread
// the process's default, which reads the current defaults and asks through the message box. A
// worker without one fails at once with "Programmfehler: …": it must be handed a context.
TWorkContext &WorkContext();
// The context installed on the calling thread, null when there is none.
TWorkContext *InstalledWorkContext();

// Installs a context for the calling thread while it lives; the previous one comes back after.
class TUseWorkContext
{
public:
    explicit TUseWorkContext(std::shared_ptr<TWorkContext> context);
    ~TUseWorkContext();
    TUseWorkContext(const TUseWorkContext &) = delete;
    TUseWorkContext &operator=(const TUseWorkContext &) = delete;

private:
    std::shared_ptr<TWorkContext> m_context;
    std::shared_ptr<TWorkContext> m_previous;
};
