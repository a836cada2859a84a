#pragma once

#include "interfaces/onvarasync.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

class QAbstractButton;
class QLabel;
class QPushButton;

// Where a window shows a portal run under way: how far it is, and the one "Abbrechen" the run
// leaves open. While the panel shows a run, no input reaches any window but its button, a
// message opened meanwhile and the window's way to close (LetClose); clicks elsewhere are
// dropped, not kept for later. Its text keeps its width, so that a new one does not lay the
// window out anew.
class TOnvaraRunPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TOnvaraRunPanel(QWidget *parent = nullptr);
    ~TOnvaraRunPanel() override;

    // Calls run with the progress to hand to the portal run, the panel shown for that time.
    template<class Run> auto Shown(Run run) -> decltype(run(std::declval<TOnvaraProgress *>()))
    {
        TOnvaraProgress progress;
        struct TShowing
        {
            TOnvaraRunPanel *Panel;
            ~TShowing() { Panel->End(); }
        } showing {this};
        Begin(&progress);
        return run(&progress);
    }

    bool Running() const { return m_progress != nullptr; }
    // What the button does: the run ends its request or rolls its store back.
    void Cancel();
    QPushButton *CancelButton() const { return m_cancel; }
    // During a run close and Escape in the panel's window take effect: the window's closing
    // cancels the run.
    void LetClose(QAbstractButton *close) { m_close = close; }
    // What the panel said last of the run that ended.
    const QString &LastText() const { return m_last; }
    // Says how a run ended, without the button, until the next run begins.
    void ShowEnded(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Begin(TOnvaraProgress *progress);
    void End();
    void ShowProgress();

    QLabel *m_text = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer m_refresh;
    TOnvaraProgress *m_progress = nullptr;
    QPointer<QAbstractButton> m_close;
    QString m_last;
    // The modal window open when the run began; one opened later takes input.
    QPointer<QWidget> m_modalBefore;
};

// The run the main window starts at start-up and on its timer, shown in the status line of
// sender when it is a main window.
void OnvaraTransferShown(QObject *sender);
