#pragma once

#include "foundation/settings/interfacesettings.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class TSpeedBar;
class TUserDialogs;
class TUserVerw;

// The program's frame window: every other window opens inside it as a child window or on top
// of it as a modal dialog. It runs the start sequence (wait for the start dialog, login, the
// user's cash desk, the timers of the interfaces), the change of user and the status line, and
// enables each action by the rights of the user logged in; action tags not yet in the list of
// possible rights are entered there.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // The speed bar's pages.
    enum { SpeedPageFavoriten = 0, SpeedPageHilfe = 1 };

    QMdiArea *MdiArea() const { return m_mdiArea; }
    QAction *Action(const QString &name) const;
    QList<QAction *> Actions() const { return m_actions; }
    // The menu or submenu of that object name ("mnDatei", "mnAbgaben", ...).
    QMenu *Menu(const QString &name) const;
    QToolBar *QuickToolBar() const { return m_quickBar; }
    QToolBar *HelpToolBar() const { return m_helpBar; }
    QToolBar *OnvaraToolBar() const { return m_onvaraBar; }
    TSpeedBar *Speedbar() const { return m_speedbar; }
    QDockWidget *SpeedbarDock() const { return m_speedDock; }
    // Panels 0 to 5 of the status line.
    QLabel *StatusPanel(int index) const { return m_panels.value(index); }
    QTimer &SysTimer() { return m_sysTimer; }
    QTimer &OVTransferTimer() { return m_ovTimer; }
    QTimer &HPTransferTimer() { return m_hpTimer; }
    QTimer &HSTransferTimer() { return m_hsTimer; }

    // How long the start dialog stays at least before the login, in milliseconds.
    int StartWaitMs = 2000;
    // How long closing waits for running transfer threads before it gives up on them.
    int ThreadWaitMs = 10000;

    // The running channel-manager transfer threads; the window owns them.
    QList<QPointer<QThread>> ThreadList;
    THSTransStatus HotelSpiderStatus = tsUnknown;

    // The start sequence: P is 0 at the program's start, 1 after a change of user.
    void RunStartSequence(int P);
    // Closes every child window and logs in anew; refused while a child window stays open.
    void BenutzerwechselExecute();
    // Enables each action by its entry point and the current user's rights, and enters
    // unknown action tags into the list of possible rights.
    void MainActionListUpdate();
    // Enables the submenus of a menu that have an enabled entry; true when the menu has one.
    bool EnableSubmenus(QMenu *menu);
    void UpdateStatusLine(bool Relayout);
    void SetMainFormCaption();
    void SetOnvaraToolBar(bool Value);
    void SetAbgabenMenus();
    // The cash desk's deposit button: opens the deposit monitor when the user may.
    void ShowDepositverwaltung();

    // Takes a transfer thread that has not started yet: refused (false, the thread deleted)
    // when a thread of its class is still registered or the window is closing; otherwise
    // listed, started, and deleted when it has finished.
    Q_INVOKABLE bool StartTransferThread(QThread *thread);
    // Ends the running channel transfers and waits for them (a restore replaces the database
    // under them); the timers start the next one as before.
    Q_INVOKABLE void StopTransferThreads() { WaitForTransferThreads(); }
    // Called by a transfer thread through a queued call with its outcome (THSTransStatus).
    Q_INVOKABLE void SetHotelSpiderStatus(int status);

    // The help file of the program: an HTML page in the help folder named after the program.
    static QString HelpFile();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct TBinding
    {
        std::function<bool()> Available;
        std::function<void()> Execute;
    };

    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateSpeedbar();
    void CreateStatusLine();
    void BindActions();
    void Bind(const char *name, std::function<bool()> available, std::function<void()> execute);
    void ApplyClientVariants();
    void ExecuteAction(QAction *action);

    bool Ending() const;
    int OpenChildWindows() const;
    void WaitForStartDialog();
    void StartInterfaces();
    void StartHotelSpiderTransfer();
    void StopTimers();
    void ShutDown();
    void WaitForTransferThreads();
    void FirstShow();
    void RestoreSpeedbarWidth();
    void SaveSpeedbarWidth();
    void SetSpeedbarWidth(int width);
    void ArrangeIcons();
    void ShowHelpContents();

    // Handlers of the actions with more than one step.
    void BuchungNeuExecute();
    void LeistungErfassenExecute();
    void RechnungNeuExecute();
    void PassantenrechnungNeuExecute();
    void SucheExecute(int mode);
    void HotelDatenExecute();
    void VorgabeExecute();
    void AboutExecute();
    void
    RunOutsideTool(const std::function<void(QWidget *, const QString &, const QString &)> &tool);
    QString DBVersionText() const;
    QString ReportVersionText() const;

    QMdiArea *m_mdiArea = nullptr;
    QList<QAction *> m_actions;
    QHash<QString, QAction *> m_actionByName;
    QHash<QAction *, TBinding> m_bindings;
    QHash<QString, QMenu *> m_menus;
    QToolBar *m_quickBar = nullptr;
    QToolBar *m_helpBar = nullptr;
    QToolBar *m_onvaraBar = nullptr;
    TSpeedBar *m_speedbar = nullptr;
    QDockWidget *m_speedDock = nullptr;
    QList<QLabel *> m_panels;
    QTimer m_sysTimer;
    QTimer m_ovTimer;
    QTimer m_hpTimer;
    QTimer m_hsTimer;

    std::unique_ptr<TUserVerw> m_userAdmin;
    std::unique_ptr<TUserDialogs> m_userDialogs;
    std::unique_ptr<TOnvaraConfig> m_onvara;
    std::unique_ptr<THotelPartnerConfig> m_hotelPartner;
    std::unique_ptr<THotelSpiderConfig> m_hotelSpider;
    std::function<void()> m_previousMandantHandler;
    bool m_shown = false;
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_inStartSequence = false;
    bool m_updatingActions = false;
};

// The one main window of the program.
extern TFrmMain *FrmMain;
