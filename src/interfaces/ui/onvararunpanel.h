#pragma once

#include "interfaces/onvarasync.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

class QLabel;
class QPushButton;

// Where a window shows a portal run under way: how far it is, and the one "Abbrechen" the run
// leaves open. While the panel shows a run, no input reaches any window but its button and a
// message opened meanwhile; clicks elsewhere are dropped, not kept for later.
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
    // The modal window open when the run began; one opened later takes input.
    QPointer<QWidget> m_modalBefore;
};

// The run the main window starts at start-up and on its timer, shown in the status line of
// sender when it is a main window.
void OnvaraTransferShown(QObject *sender);
