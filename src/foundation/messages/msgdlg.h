#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Dialog types of the program-wide message box.
enum TMsgDlgType {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4
};

// Buttons, one bit each, bit 0 first.
enum TMsgDlgBtn : int {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbHelp = 1 << 10,
    mbClose = 1 << 11,
};
using TMsgDlgButtons = int;

// Result codes: the button pressed, 0 when nothing was shown.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11,
};

struct TMsgRequest
{
    QString Text;
    TMsgDlgType DlgType = mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    int HelpCtx = 0;
    QString Caption; // empty: the caption of the dialog type
    QString Details; // shown on request below the text: the driver's own words, for support
    // A question that may come while a transaction is open: the reconnect question, asked when
    // the connection that held the transaction's locks is lost.
    bool MayAskInTransaction = false;
    // Tells what a save stored ("… erhält Zimmer 12"): held with the save's messages and
    // dropped when the save rolls back, since nothing of it was stored.
    bool StoredResult = false;
};

// Shows one message and returns the button pressed. The program installs a message box,
// tests a scripted presenter; worker threads always use the logging presenter.
class TMsgPresenter
{
public:
    virtual ~TMsgPresenter() = default;
    virtual int Present(const TMsgRequest &request) = 0;
};

// Writes the message to the log and answers 0: nothing was shown.
class TLoggingMsgPresenter : public TMsgPresenter
{
public:
    int Present(const TMsgRequest &request) override;
};

// Records every message and answers from a queue; an empty queue answers with the first
// button of the set (OK for {OK}, Yes for {Yes, No}).
class TScriptedMsgPresenter : public TMsgPresenter
{
public:
    int Present(const TMsgRequest &request) override;

    void QueueAnswer(int result) { m_answers.append(result); }
    // Runs while a message is shown, before it is recorded: what another workstation does
    // while the box is open.
    std::function<void(const TMsgRequest &request)> WhileShown;
    const QList<TMsgRequest> &Requests() const { return m_requests; }
    QStringList Texts() const;
    void Clear();

private:
    QList<int> m_answers;
    QList<TMsgRequest> m_requests;
};

// Installs the presenter of the main thread; returns the one it replaces.
std::shared_ptr<TMsgPresenter> SetMsgPresenter(std::shared_ptr<TMsgPresenter> presenter);
std::shared_ptr<TMsgPresenter> MsgPresenter();

// The program-wide message switch; off, ShowMsgDlg shows nothing and answers 0.
void SetMsgDlgEnabled(bool enabled);
bool MsgDlgEnabled();

// caption: the box's title instead of the one of its type (the program's title for an error
// that no handler caught).
// The message for a mandatory field left empty, with the field's caption.
QString MissingValueText(const QString &caption);

// details: the original text behind a German message (a driver's error), kept out of the
// message itself and shown on request.
int ShowMsgDlg(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx = 0,
               const QString &caption = QString(), const QString &details = QString());
// A notice (OK only) of what the running save stores: outside a save shown as ShowMsgDlg shows
// it, inside one dropped when the save rolls back (TMsgRequest::StoredResult).
int ShowStoredNotice(const QString &text, TMsgDlgType dlgType = mtInformation);

// While one lives on its thread, the notices of stored results said there are kept in it, not
// shown: a check that runs before its save (and may ask) hands them to the save, which says them
// again inside its transaction (Say), so that they go when it rolls back.
class TStoredNoticeDefer
{
public:
    TStoredNoticeDefer();
    ~TStoredNoticeDefer();
    TStoredNoticeDefer(const TStoredNoticeDefer &) = delete;
    TStoredNoticeDefer &operator=(const TStoredNoticeDefer &) = delete;

    // Ends the deferral and says the kept notices with ShowStoredNotice.
    void Say();

private:
    friend int ShowStoredNotice(const QString &text, TMsgDlgType dlgType);
    QList<TMsgRequest> m_notices;
    TStoredNoticeDefer *m_outer;
    bool m_active = true;
};

// Holds back the messages of the main thread while it lives: a box shown while a transaction
// holds its locks keeps every other workstation's save waiting. The outermost transaction of
// the main thread holds them (TTransaction) and shows them in order when it has committed or
// rolled back; a held message answers with the first button of its set. A question (more than
// one button) cannot wait for its answer: it is shown at once, and the fault is reported to
// the handler of questions in a transaction. Made on another thread it does nothing.
class TMsgHold
{
public:
    TMsgHold();
    ~TMsgHold();
    TMsgHold(const TMsgHold &) = delete;
    TMsgHold &operator=(const TMsgHold &) = delete;

    // The save it holds for rolled back: the notices of stored results held since it began
    // are dropped; refusals and other messages are still shown.
    void DropStoredNotices();

private:
    bool m_active;
    qsizetype m_first = 0; // the first held message said while it lives
};

// True while the main thread holds its messages back.
bool MsgsHeld();
// More than one button: the answer decides what happens next.
bool IsQuestion(TMsgDlgButtons buttons);
// Called for a question put while the main thread holds its messages back (inside a
// transaction). The program logs it; the tests fail the test that does it. Null: the log.
using TQuestionInTransactionHandler = void (*)(const TMsgRequest &request);
TQuestionInTransactionHandler
SetQuestionInTransactionHandler(TQuestionInTransactionHandler handler);

// True while a message box is shown on the main thread; work that would open a box of its own
// for the same cause (the reconnect question) waits until it is closed.
bool MsgDlgShowing();

// The modal result of the first button of a set, in the box's button order.
int DefaultResultOf(TMsgDlgButtons buttons);

// The hourglass pointer during long work; the program installs what shows it.
void ShowBusyCursor(bool busy);
void SetBusyCursorHandler(void (*handler)(bool busy));
