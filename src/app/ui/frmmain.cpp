/*
 * Builds the main window from the action, menu and bar tables and runs the user's session in it.
 * The actions are made first, since menus and bars look them up by name; a triggered action goes
 * through ExecuteAction, while MainActionListUpdate enables or disables it by its binding and the
 * user's rights. The first show loads the users and posts WM_START, which leads through the login
 * to the timers and the interface transfers. Closing or destroying the window goes through
 * ShutDown, which stops the timers and waits for the transfer threads.
 */
#include "frmmain.h"

#include "app/appexit.h"
#include "app/appglobals.h"
#include "app/clientvariants.h"
#include "app/mainactions.h"
#include "app/ui/actionicons.h"
#include "app/ui/entrypoints.h"
#include "app/ui/speedbar.h"
#include "app/ui/startdialog.h"
#include "billing/ui/billingentries.h"
#include "booking/channelmanagerswitch.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/lookups/dlgmandant.h"
#include "foundation/ui/users/userdialogs.h"
#include "foundation/users/useradmin.h"
#include "interfaces/ui/interfacesentries.h"
#include "masterdata/ui/masterdataentries.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <algorithm>

TFrmMain *FrmMain = nullptr;

namespace {

const QString kSpeedbarKey = QStringLiteral("Settings/Hauptfenster/Speedbar");
// UpdateStatusLine and event() address the panels by number: 0 takes the hints, 1 the transfer
// outcome, 2 to 4 weekday, date and time, 5 the user's name.
constexpr int kStatusPanels = 6;
constexpr int kMinutesToMs = 60000;

QString StatusText(THSTransStatus status)
{
    switch (status) {
    case tsUnknown:
        return QStringLiteral("unknown");
    case tsSuccess:
        return QStringLiteral("Success");
    case tsWarning:
        return QStringLiteral("Warning");
    case tsError:
        return QStringLiteral("Error");
    }
    // Reached by a number outside the four cases, since SetHotelSpiderStatus casts whatever int it
    // is given; the panel then stays empty.
    return QString();
}

QColor StatusColor(THSTransStatus status)
{
    // Warning and unknown have no branch of their own and share the orange at the end.
    if (status == tsSuccess)
        return Qt::darkGreen;
    if (status == tsError)
        return Qt::red;
    return QColor(255, 140, 0);
}

// A transfer timer runs every Interval minutes; an interval below one minute does not run, as
// a timer of interval 0 never fires.
void ScheduleTransfer(QTimer &timer, bool active, int intervalMinutes)
{
    timer.stop();
    if (!active || intervalMinutes <= 0)
        return;
    timer.setInterval(intervalMinutes * kMinutesToMs);
    timer.start();
}

QString DateFormat()
{
    return FormatSettings.ShortDateFormat.isEmpty() ? QLocale().dateFormat(QLocale::ShortFormat)
                                                    : FormatSettings.ShortDateFormat;
}

QString TimeFormat()
{
    return FormatSettings.ShortTimeFormat.isEmpty() ? QLocale().timeFormat(QLocale::ShortFormat)
                                                    : FormatSettings.ShortTimeFormat;
}

} // namespace

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent)
{
    FrmMain = this;
    setObjectName(QStringLiteral("FrmMain"));
    // Comes before ApplyClientVariants, which already calls billing entries while the window is
    // being built.
    InstallEntryPoints();

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
    m_mdiArea->setBackground(QColor(128, 128, 128));
    setCentralWidget(m_mdiArea);
    // Un-maximised, the window stands whole on its screen, title bar included.
    QRect normal(QPoint(0, 0), QSize(1024, 700));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Leaves 40 pixels of the available width and 60 of its height free. On 1024 x 768 the
        // window becomes 984 x 700, as 768 - 60 = 708 still holds the full height; on 1920 x 1080
        // it keeps 1024 x 700.
        normal.setSize(normal.size().boundedTo(available.size() - QSize(40, 60)));
        normal.moveCenter(available.center());
    }
    setGeometry(normal);
    setWindowState(windowState() | Qt::WindowMaximized);

    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateSpeedbar();
    CreateStatusLine();
    BindActions();

    // The login and user administration show over this window unless tests installed others.
    if (!TUserVerw::Dialogs()) {
        m_userDialogs = std::make_unique<TWidgetUserDialogs>(this);
        TUserVerw::SetDialogs(m_userDialogs.get());
    }

    // No timer starts here. The status timer ticks once a second after a login; the three transfer
    // intervals are only initial values, which ScheduleTransfer replaces with the loaded settings
    // before it starts a timer.
    m_sysTimer.setInterval(1000);
    m_ovTimer.setInterval(300000);
    m_hpTimer.setInterval(900000);
    m_hsTimer.setInterval(300000);
    // Polling keeps the actions in step with state that changes without a signal. The Onvara bar
    // is only shown here: a count back at 0 does not hide it.
    connect(&m_sysTimer, &QTimer::timeout, this, [this] {
        UpdateStatusLine(false);
        if (AppConfig && AppConfig->NewOVBookings > 0)
            SetOnvaraToolBar(true);
        MainActionListUpdate();
    });
    connect(&m_ovTimer, &QTimer::timeout, this, [this] {
        if (InterfacesEntry::OnvaraTransfer)
            InterfacesEntry::OnvaraTransfer(this);
    });
    connect(&m_hpTimer, &QTimer::timeout, this, [] {
        if (InterfacesEntry::HotelPartnerFTPUpload)
            InterfacesEntry::HotelPartnerFTPUpload();
    });
    connect(&m_hsTimer, &QTimer::timeout, this, [this] { StartHotelSpiderTransfer(); });

    // "Hoteldaten" stores the hotel's name, which the caption shows.
    m_previousMandantHandler = SetMandantChangedHandler([this] {
        SetMainFormCaption();
        SetAbgabenMenus();
    });

    AttachFormStorage(this, QStringLiteral("FrmMain"));
    SetMainFormCaption();
    SetAbgabenMenus();
    ApplyClientVariants();
    // Comes last, because EnableSubmenus counts visible entries only, and the two calls before
    // decide what is visible.
    MainActionListUpdate();
}

TFrmMain::~TFrmMain()
{
    // Does nothing after a normal close, which has already shut down. A window destroyed without
    // closeEvent stops its timers and threads here, while its members still exist.
    ShutDown();
    SetMandantChangedHandler(m_previousMandantHandler);
    if (m_userDialogs && TUserVerw::Dialogs() == m_userDialogs.get())
        TUserVerw::SetDialogs(nullptr);
    // This and the globals below are cleared only while they still point to this window's own
    // object, so that one installed by another owner in the meantime stays in place.
    if (UserAdmin == m_userAdmin.get())
        UserAdmin = nullptr;
    if (AppConfig) {
        if (AppConfig->Onvara == m_onvara.get())
            AppConfig->Onvara = nullptr;
        if (AppConfig->HotelPartner == m_hotelPartner.get())
            AppConfig->HotelPartner = nullptr;
        if (AppConfig->HotelSpider == m_hotelSpider.get()) {
            AppConfig->HotelSpider = nullptr;
            UpdateChannelManagerSwitch();
        }
    }
    if (FrmMain == this)
        FrmMain = nullptr;
}

QAction *TFrmMain::Action(const QString &name) const
{
    // An unknown name gives nullptr. SetAbgabenMenus and ApplyClientVariants use the result
    // unchecked, so the names they ask for must stay in MainActionDefs().
    return m_actionByName.value(name);
}

QMenu *TFrmMain::Menu(const QString &name) const
{
    return m_menus.value(name);
}

void TFrmMain::CreateActions()
{
    for (const TMainActionDef &def : MainActionDefs()) {
        auto *action = new QAction(def.ItemText(), this);
        const QString name = QString::fromLatin1(def.Name);
        action->setObjectName(name);
        action->setProperty("Caption", def.CaptionText());
        // MainActionListUpdate reads Tag back as the number of the right the action needs, and
        // Caption as the name under which a missing right is entered.
        action->setProperty("Tag", def.Tag);
        action->setStatusTip(StripHotkey(def.StatusText()));
        action->setToolTip(StripHotkey(def.TipText()));
        action->setIcon(ActionPicture(ActionIconName(name), def.CaptionText(), 24));
        action->setIconVisibleInMenu(false);
        if (def.Shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(def.Shortcut)));
        action->setVisible(!def.Hidden);
        connect(action, &QAction::triggered, this, [this, action] { ExecuteAction(action); });
        m_actions.append(action);
        m_actionByName.insert(name, action);
    }
}

void TFrmMain::CreateMenus()
{
    // levels[d] holds the menu opened last at depth d, and a line of depth d + 1 goes into it, so
    // the table must list a menu before its entries. A submenu at depth 1 is stored in levels[1]
    // and receives the depth 2 lines that follow. Three slots allow submenus down to depth 2 and
    // plain entries down to depth 3.
    QMenu *levels[3] = {nullptr, nullptr, nullptr};
    for (const TMenuLine &line : MainMenuLines()) {
        const QString name = QString::fromLatin1(line.Name);
        if (line.Depth == 0) {
            levels[0] = menuBar()->addMenu(QString::fromUtf8(line.Text));
            levels[0]->setObjectName(name);
            levels[0]->setSeparatorsCollapsible(true);
            m_menus.insert(name, levels[0]);
            continue;
        }
        QMenu *parentMenu = levels[line.Depth - 1];
        if (line.IsSeparator()) {
            parentMenu->addSeparator();
        } else if (line.IsMenu()) {
            QMenu *sub = parentMenu->addMenu(QString::fromUtf8(line.Text));
            sub->setObjectName(name);
            sub->setSeparatorsCollapsible(true);
            // The menu and the action that opens it are two objects; the suffix keeps their names
            // apart, as in "mnAbgaben" and "mnAbgabenItem".
            sub->menuAction()->setObjectName(name + QStringLiteral("Item"));
            sub->menuAction()->setVisible(!line.Hidden);
            m_menus.insert(name, sub);
            levels[line.Depth] = sub;
        } else {
            // The menu takes the same QAction object that the tool bars take, so enabling,
            // disabling or hiding it once takes effect in both.
            parentMenu->addAction(Action(name));
        }
    }
    // Opening a menu is the idle moment at which its items must be current.
    for (QMenu *menu : std::as_const(m_menus))
        connect(menu, &QMenu::aboutToShow, this, &TFrmMain::MainActionListUpdate);
}

void TFrmMain::CreateToolBars()
{
    const auto fill = [this](QToolBar *bar, const QList<const char *> &items) {
        for (const char *item : items) {
            if (qstrcmp(item, "-") == 0)
                bar->addSeparator();
            else
                bar->addAction(Action(QString::fromLatin1(item)));
        }
    };
    m_quickBar = addToolBar(QStringLiteral("Schnellzugriff"));
    m_quickBar->setObjectName(QStringLiteral("QuickToolBar"));
    m_quickBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    fill(m_quickBar, QuickToolBarItems());

    m_helpBar = addToolBar(QStringLiteral("Hilfe"));
    m_helpBar->setObjectName(QStringLiteral("HelpToolBar"));
    m_helpBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_helpBar->setMinimumWidth(80);
    // The last bar of the row takes the rest of it; the spacer puts its buttons at the row's
    // right end. The quick-access bar keeps the row's left part, whatever the window's width,
    // and the window stays free to become narrower.
    auto *spacer = new QWidget(m_helpBar);
    spacer->setObjectName(QStringLiteral("HelpToolBarSpacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_helpBar->addWidget(spacer);
    fill(m_helpBar, HelpToolBarItems());

    m_onvaraBar = addToolBar(QStringLiteral("Onvara"));
    m_onvaraBar->setObjectName(QStringLiteral("OnvaraToolBar"));
    m_onvaraBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fill(m_onvaraBar, OnvaraToolBarItems());
    m_onvaraBar->hide();

    for (QToolBar *bar : {m_quickBar, m_helpBar, m_onvaraBar}) {
        bar->setMovable(false);
        // The main window's context menu offers this action for showing and hiding the bar;
        // disabled, it leaves the user no way to switch the bar from there.
        bar->toggleViewAction()->setEnabled(false);
    }
}

void TFrmMain::CreateSpeedbar()
{
    m_speedbar = new TSpeedBar;
    const int favoriten = m_speedbar->AddPage(QStringLiteral("Favoriten"));
    for (const TSpeedButtonDef &b : SpeedBarFavoriten())
        m_speedbar->AddButton(favoriten, QString::fromUtf8(b.Caption),
                              Action(QString::fromLatin1(b.Action)));
    const int hilfe = m_speedbar->AddPage(QStringLiteral("Hilfe"));
    for (const TSpeedButtonDef &b : SpeedBarHilfe())
        m_speedbar->AddButton(hilfe, QString::fromUtf8(b.Caption),
                              Action(QString::fromLatin1(b.Action)));

    m_speedDock = new QDockWidget(this);
    m_speedDock->setObjectName(QStringLiteral("SpeedbarDock"));
    m_speedDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget in place of the title bar removes the title; with no dock features either,
    // the user can change only the dock's width.
    m_speedDock->setTitleBarWidget(new QWidget(m_speedDock));
    m_speedDock->setWidget(m_speedbar);
    addDockWidget(Qt::LeftDockWidgetArea, m_speedDock);
    SetSpeedbarWidth(TSpeedBar::DefaultWidth);
    connect(m_speedbar, &TSpeedBar::DefaultWidthRequested, this,
            [this] { SetSpeedbarWidth(TSpeedBar::DefaultWidth); });
}

void TFrmMain::CreateStatusLine()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusLine"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < kStatusPanels; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i > 0)
            panel->setAlignment(Qt::AlignCenter);
        else // the hint panel's width follows the window's, never the other way round
            panel->setSizePolicy(QSizePolicy::Ignored, panel->sizePolicy().verticalPolicy());
        bar->addWidget(panel, i == 0 ? 1 : 0);
        m_panels.append(panel);
    }
    UpdateStatusLine(true);
}

void TFrmMain::Bind(const char *name, std::function<bool()> available,
                    std::function<void()> execute)
{
    QAction *action = Action(QString::fromLatin1(name));
    // A misspelt name stops a debug build here. In a release build the name is left unbound, and
    // an action without a binding stays disabled.
    Q_ASSERT_X(action, "TFrmMain::Bind", name);
    if (action)
        m_bindings.insert(action, TBinding {std::move(available), std::move(execute)});
}

void TFrmMain::ExecuteAction(QAction *action)
{
    // A shortcut or a speed-bar button of a disabled action does nothing.
    if (!action->isEnabled())
        return;
    const auto it = m_bindings.constFind(action);
    // Asked again because the enabled state dates from the last MainActionListUpdate, and what the
    // action depends on may have changed since then.
    if (it == m_bindings.constEnd() || !it->Available())
        return;
    const std::function<void()> execute = it->Execute; // the handler may rebuild the bindings
    execute();
    MainActionListUpdate();
}

void TFrmMain::ApplyClientVariants()
{
    // The ranges are kept on every installation; only numbering from them has a switch.
    Action(QStringLiteral("Rechnungsnummernkreise"))->setVisible(true);
    // The button is addressed by its position on the page, so a change to the order of
    // SpeedBarFavoriten() has to be followed here.
    if (!ClientVariant.kelvara)
        m_speedbar->RemoveButton(SpeedPageFavoriten, 7); // "Prospekt"
    Action(QStringLiteral("acMeldewesen"))->setVisible(ClientVariant.kelvara);
    Action(QStringLiteral("acAuswertungFruehstueck"))->setVisible(ClientVariant.WEXA);
    Action(QStringLiteral("acAuswertungReinigung"))->setVisible(ClientVariant.WEXA);
    Action(QStringLiteral("Action2"))->setVisible(ClientVariant.qpt);
    Action(QStringLiteral("Action3"))->setVisible(ClientVariant.qpt);
    if (ClientVariant.qpt) {
        QMenu *buchungen = Menu(QStringLiteral("mnBuchungen"));
        const QList<QAction *> items = buchungen->actions();
        // The separator belongs directly below Action2, so it is inserted before the entry that
        // follows: with Action2 at index 4 of 9 entries, before index 5. Where Action2 is the last
        // entry, or not in this menu (index -1), it is appended.
        const qsizetype at = items.indexOf(Action(QStringLiteral("Action2")));
        if (at >= 0 && at + 1 < items.size())
            buchungen->insertSeparator(items.at(at + 1));
        else
            buchungen->addSeparator();
    }
    Action(QStringLiteral("acInterfaceLexwareSummiert"))->setVisible(ClientVariant.selvin);
    if (ClientVariant.rqm && BillingEntry::LoadKassenDisplayParams) {
        BillingEntry::TKassenDisplayParams params;
        if (BillingEntry::LoadKassenDisplayParams(params) && params.Enabled) {
            if (BillingEntry::ClearKassenDisplay)
                BillingEntry::ClearKassenDisplay();
            if (BillingEntry::WriteKassenDisplay)
                BillingEntry::WriteKassenDisplay(params.Zeile1, params.Zeile2);
        }
    }
}

void TFrmMain::SetMainFormCaption()
{
    QString caption = AppConfig ? AppConfig->ProductFullName() : Product::Name;
    if (!MandantVorgaben->NAME1.isEmpty())
        caption += QStringLiteral(" - ") + MandantVorgaben->NAME1;
    setWindowTitle(caption);
}

void TFrmMain::SetAbgabenMenus()
{
    QAction *bettenSteuer = Action(QStringLiteral("acBettenSteuer"));
    QAction *kurtaxe = Action(QStringLiteral("acKurtaxe"));
    bettenSteuer->setVisible(MandantVorgaben->BETTENSTEUER == 1);
    // Hidden in either case, so the submenu and its separator show exactly when BETTENSTEUER is 1.
    kurtaxe->setVisible(false);
    const bool visible = bettenSteuer->isVisible() || kurtaxe->isVisible();
    QMenu *auswertungen = Menu(QStringLiteral("mnAuswertungen"));
    QAction *abgaben = Menu(QStringLiteral("mnAbgaben"))->menuAction();
    abgaben->setVisible(visible);
    const QList<QAction *> items = auswertungen->actions();
    const qsizetype at = items.indexOf(abgaben);
    // Separators get no name in CreateMenus, so this one is found by its place directly above the
    // submenu. It is hidden along with it, and a submenu in first place has none to look for.
    if (at > 0 && items.at(at - 1)->isSeparator())
        items.at(at - 1)->setVisible(visible);
}

void TFrmMain::SetOnvaraToolBar(bool Value)
{
    m_onvaraBar->setVisible(Value);
}

bool TFrmMain::Ending() const
{
    return m_closing || AppEndRequested() || QCoreApplication::closingDown();
}

int TFrmMain::OpenChildWindows() const
{
    int open = 0;
    for (const QMdiSubWindow *child : m_mdiArea->subWindowList())
        if (!child->isHidden())
            ++open;
    return open;
}

bool TFrmMain::EnableSubmenus(QMenu *menu)
{
    // A submenu is usable when one of its visible entries is; the top-level menus stay open.
    bool any = false;
    for (QAction *entry : menu->actions()) {
        if (entry->isSeparator() || !entry->isVisible())
            continue;
        if (entry->menu()) {
            // Called before the result is combined: written behind "any ||", the call would be
            // skipped once an earlier entry is usable, and later submenus would keep an outdated
            // state.
            const bool usable = EnableSubmenus(entry->menu());
            entry->setEnabled(usable);
            any = any || usable;
        } else {
            any = any || entry->isEnabled();
        }
    }
    return any;
}

void TFrmMain::MainActionListUpdate()
{
    // A message about a new right runs a modal loop, in which the timer would come back here.
    if (m_updatingActions)
        return;
    m_updatingActions = true;
    const auto done = qScopeGuard([this] { m_updatingActions = false; });
    const TUser *user = UserAdmin ? UserAdmin->CurrentUser : nullptr;
    for (QAction *action : std::as_const(m_actions)) {
        const int tag = action->property("Tag").toInt();
        const auto it = m_bindings.constFind(action);
        // Without a binding the action stays disabled whatever the user's rights. Tag 0 is ruled
        // out separately below, so an action that carries no tag cannot be used before a login.
        bool enabled = it != m_bindings.constEnd() && it->Available();
        // Without a user only what needs no right (window, help, exit) can be used.
        enabled = enabled && (user ? user->HasRight(tag) : tag != 0 && IsRightFreeTag(tag));
        action->setEnabled(enabled);
    }
    // Runs after the loop above, because a submenu's state is worked out from the entries just
    // set.
    for (QAction *top : menuBar()->actions())
        if (top->menu())
            EnableSubmenus(top->menu());
    if (!UserAdmin)
        return;
    // What is missing is decided by the tag alone. An action whose number is not in RightList is
    // collected here, and one message appears for each caption that AddRights returns.
    QList<QPair<QString, QString>> missing;
    for (QAction *action : std::as_const(m_actions)) {
        const int tag = action->property("Tag").toInt();
        const QString id = QString::number(tag);
        // A tag shared by two actions enters once, with the first one's caption.
        if (IsRightFreeTag(tag) || UserAdmin->Users.RightList.GetRight(id)
            || std::any_of(missing.cbegin(), missing.cend(),
                           [&id](const auto &right) { return right.first == id; }))
            continue;
        missing.append({id, StripHotkey(action->property("Caption").toString())});
    }
    if (missing.isEmpty())
        return;
    // Stored before anything is said: another login may write the files while a message shows.
    for (const QString &caption : UserAdmin->AddRights(missing))
        ShowMsgDlg(QStringLiteral("Es wurde der Menüpunkt \"") + caption
                       + QStringLiteral("\" hinzugefügt.Bitte überprüfen Sie die Benutzerrechte"),
                   mtInformation, mbOK, 0);
}

void TFrmMain::UpdateStatusLine(bool Relayout)
{
    // Resizes and late transfer reports can still call this while the window is closing; after
    // ShutDown the line stays as it is.
    if (Ending() && m_shutDown)
        return;
    QLabel *status = m_panels.at(1);
    // Without a channel manager there is no transfer whose outcome could be told.
    const QString statusText = HotelSpiderStatus == tsUnknown && !ChannelManagerSwitchOn()
                                   ? QString()
                                   : StatusText(HotelSpiderStatus);
    // A new outcome gets a panel as wide as its text, not the width of the one before.
    if (status->text() != statusText) {
        status->setText(statusText);
        Relayout = true;
    }
    QPalette pal = status->palette();
    pal.setColor(QPalette::WindowText, StatusColor(HotelSpiderStatus));
    status->setPalette(pal);

    const TUser *user = UserAdmin ? UserAdmin->CurrentUser : nullptr;
    const QString name = user ? user->Name : QString();
    if (m_panels.at(5)->text() != name) {
        m_panels.at(5)->setText(name);
        Relayout = true;
    }
    // The clock texts do not ask for a new layout, so the panels keep their widths from one second
    // to the next.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    m_panels.at(2)->setText(QLatin1Char(' ') + locale.dayName(now.date().dayOfWeek())
                            + QLatin1Char(' '));
    m_panels.at(3)->setText(now.date().toString(DateFormat()));
    m_panels.at(4)->setText(now.time().toString(TimeFormat()));
    if (!Relayout)
        return;
    // Panels 1 to 5 get the width of their text plus 15 pixels, and the hint panel at most the
    // rest less 40. Texts of 60, 50, 65, 35 and 45 pixels make 330 in sum; on a bar 1000 wide the
    // hint may then take 630. On a bar too narrow for them the limit is 0, not negative.
    int sum = 0;
    for (int i = kStatusPanels - 1; i >= 1; --i) {
        QLabel *panel = m_panels.at(i);
        const int width = panel->fontMetrics().horizontalAdvance(panel->text()) + 15;
        panel->setFixedWidth(width);
        sum += width;
    }
    // At most: a fixed width would hold the window at the width it had.
    m_panels.at(0)->setMaximumWidth(qMax(0, statusBar()->width() - sum - 40));
}

bool TFrmMain::event(QEvent *event)
{
    const int type = int(event->type());
    // WParam tells the two starts apart: FirstShow posts 0, a change of user posts 1. The cast
    // relies on this type number being posted only with a TRefreshEvent.
    if (type == WM_START) {
        RunStartSequence(int(static_cast<TRefreshEvent *>(event)->WParam));
        return true;
    }
    if (type == WM_SHOW_DEPOSITS) {
        ShowDepositverwaltung();
        return true;
    }
    // Taken before QMainWindow sees it: the base class would show the tip as a temporary status
    // bar message, which covers the panels for as long as it stands.
    if (event->type() == QEvent::StatusTip) {
        m_panels.at(0)->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TFrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window hidden and shown again must not load the users and ask for a login a second time.
    // The flag also permits SaveSpeedbarWidth to write.
    if (m_shown)
        return;
    m_shown = true;
    RestoreSpeedbarWidth();
    FirstShow();
}

void TFrmMain::FirstShow()
{
    m_userAdmin = std::make_unique<TUserVerw>(AppConfig->DirAppData());
    UserAdmin = m_userAdmin.get();
    // The close below is queued because this runs inside showEvent; the window finishes showing
    // before it goes away.
    if (!UserAdmin->LoadUsers()) {
        // The user files have shown why; without users the program cannot go on.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // New actions enter the list of rights at the first idle moment, before the login asks
    // for a user, so that the administrator logging in finds them.
    QMetaObject::invokeMethod(this, &TFrmMain::MainActionListUpdate, Qt::QueuedConnection);
    // Posted after the queued update and with the same priority, so Qt delivers it second.
    QCoreApplication::postEvent(this, new TRefreshEvent(WM_START, 0, 0));
}

void TFrmMain::hideEvent(QHideEvent *event)
{
    SaveSpeedbarWidth();
    QMainWindow::hideEvent(event);
}

void TFrmMain::RestoreSpeedbarWidth()
{
    const QVariant width = OpenUserSettings()->value(kSpeedbarKey);
    if (width.isValid())
        SetSpeedbarWidth(width.toInt());
}

void TFrmMain::SaveSpeedbarWidth()
{
    if (m_shown)
        OpenUserSettings()->setValue(kSpeedbarKey, m_speedDock->width());
}

void TFrmMain::SetSpeedbarWidth(int width)
{
    // Held at the width until the layout has taken it, then free for the user again.
    m_speedDock->setFixedWidth(width);
    resizeDocks({m_speedDock}, {width}, Qt::Horizontal);
    // setFixedWidth pinned both limits, so both are released. With the dock as context object, the
    // call is dropped if the dock is destroyed first.
    QTimer::singleShot(0, m_speedDock, [dock = m_speedDock] {
        dock->setMinimumWidth(0);
        dock->setMaximumWidth(QWIDGETSIZE_MAX);
    });
}

void TFrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    UpdateStatusLine(true);
}

void TFrmMain::WaitForStartDialog()
{
    QElapsedTimer started;
    started.start();
    // The caller enables the window again once the login asks.
    setEnabled(false);
    const QPointer<TFrmMain> alive(this);
    // Events are still handled while waiting. The timer runs for the remaining time plus 1 ms, so
    // that it ends past the limit: with StartWaitMs at 2000 and 500 ms gone it is set to 1501. A
    // loop that ends early goes round again unless the program is to end, and a StartWaitMs of 0
    // or less skips the wait.
    while (StartWaitMs > 0 && started.elapsed() <= StartWaitMs && !AppEndRequested()) {
        QEventLoop loop;
        QTimer::singleShot(int(StartWaitMs - started.elapsed()) + 1, &loop, &QEventLoop::quit);
        loop.exec();
        if (!alive)
            return;
    }
}

void TFrmMain::RunStartSequence(int P)
{
    // The wait and the login run event loops of their own, in which a second WM_START could
    // arrive.
    if (m_inStartSequence)
        return;
    // The window may be destroyed while one of the nested loops below runs. After each of them
    // this pointer is checked before a member is touched, and the two guards check it as well.
    const QPointer<TFrmMain> alive(this);
    m_inStartSequence = true;
    const auto done = qScopeGuard([this, alive] {
        if (alive)
            m_inStartSequence = false;
    });
    // Disabled from the wait until the login asks, however the start ends: the events handled
    // before the login must not reach the window.
    const auto enable = qScopeGuard([alive] {
        if (alive)
            alive->setEnabled(true);
    });
    // A first start waits for the start dialog. A change of user (1) has none and needs the child
    // windows closed; if one is still open, the sequence stops and the present user stays logged
    // in.
    if (P != 1) {
        WaitForStartDialog();
        if (!alive)
            return;
        CloseStartDialog();
    } else if (OpenChildWindows() > 0) {
        ShowMsgDlg(QStringLiteral("Bitte schließen Sie zuerst alle Fenster !"), mtInformation, mbOK,
                   0);
        return;
    }
    // Handles what queued up while the window was disabled. That may include a request to end the
    // program, hence the checks that follow.
    QCoreApplication::processEvents();
    if (!alive || Ending() || !UserAdmin)
        return;

    setEnabled(true);
    UserAdmin->ShowLoginDlg();
    if (!alive)
        return;
    // After a change of user the timers of the previous session are still running, which is why
    // the branch without a user stops them.
    const TUser *user = UserAdmin->CurrentUser;
    if (!user) {
        // Without a user the program ends; no interface is started for nobody.
        StopTimers();
        MainActionListUpdate();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    m_sysTimer.start();
    UpdateStatusLine(false);
    if (MasterdataEntry::LoadUserKasse)
        MasterdataEntry::LoadUserKasse(user->UserID);
    MainActionListUpdate();
    StartInterfaces();
}

void TFrmMain::StartInterfaces()
{
    if (!AppConfig)
        return;
    // Each run replaces the settings of an earlier one.
    m_onvara = std::make_unique<TOnvaraConfig>();
    // Set before the loader runs: it gets no argument, and Active and Interval are read afterwards
    // from the object AppConfig points to. At a later login the assignment above has just
    // destroyed the earlier object, so the old pointer must not be used. The two blocks below
    // follow the same order.
    AppConfig->Onvara = m_onvara.get();
    if (InterfacesEntry::LoadOnvaraConfig)
        InterfacesEntry::LoadOnvaraConfig();
    ScheduleTransfer(m_ovTimer, m_onvara->Active, m_onvara->Interval);
    if (m_onvara->Active && InterfacesEntry::OnvaraTransfer)
        InterfacesEntry::OnvaraTransfer(this);

    m_hotelPartner = std::make_unique<THotelPartnerConfig>();
    AppConfig->HotelPartner = m_hotelPartner.get();
    if (InterfacesEntry::LoadHotelPartnerConfig)
        InterfacesEntry::LoadHotelPartnerConfig();
    // Unlike the other two, this interface transfers nothing at the login; its first upload comes
    // after one full Interval.
    ScheduleTransfer(m_hpTimer, m_hotelPartner->Active, m_hotelPartner->Interval);

    m_hotelSpider = std::make_unique<THotelSpiderConfig>();
    AppConfig->HotelSpider = m_hotelSpider.get();
    if (InterfacesEntry::LoadHotelSpiderConfig)
        InterfacesEntry::LoadHotelSpiderConfig();
    // The bookings saved on any thread follow the switch just loaded.
    UpdateChannelManagerSwitch();
    ScheduleTransfer(m_hsTimer, m_hotelSpider->Active, m_hotelSpider->Interval);
    if (m_hotelSpider->Active)
        StartHotelSpiderTransfer();
}

void TFrmMain::StartHotelSpiderTransfer()
{
    if (!InterfacesEntry::CreateHSTransferThread || !m_hotelSpider || Ending())
        return;
    // The timer may fire while the previous transfer is still running; StartTransferThread then
    // deletes the new thread without starting it.
    StartTransferThread(InterfacesEntry::CreateHSTransferThread(this, -1, m_hotelSpider->Version));
}

bool TFrmMain::StartTransferThread(QThread *thread)
{
    // Takes ownership of the thread whatever the outcome, so after false the caller must not use
    // the pointer again.
    if (!thread)
        return false;
    // One thread per class may run at a time, compared by the name in its meta-object. A thread
    // class therefore needs Q_OBJECT; without it, it reports its base class's name and is taken
    // for another kind.
    bool refused = m_closing || m_shutDown;
    for (const QPointer<QThread> &running : std::as_const(ThreadList))
        if (running
            && qstrcmp(running->metaObject()->className(), thread->metaObject()->className()) == 0)
            refused = true;
    if (refused) {
        delete thread;
        return false;
    }
    // A child of the window would be destroyed with it even while running, and Qt aborts the
    // program when a running QThread is destroyed.
    thread->setParent(nullptr);
    ThreadList.append(thread);
    // With the window as context this runs in the window's thread, so the list is not changed from
    // the transfer thread. If WaitForTransferThreads has deleted the thread by then, t is null and
    // only empty entries are removed.
    connect(thread, &QThread::finished, this, [this, t = QPointer<QThread>(thread)] {
        ThreadList.removeAll(t);
        ThreadList.removeAll(nullptr);
        if (t)
            t->deleteLater();
    });
    thread->start();
    return true;
}

void TFrmMain::SetHotelSpiderStatus(int status)
{
    HotelSpiderStatus = THSTransStatus(status);
    // Changes labels, so this method must run in the GUI thread; a transfer thread has to reach it
    // through a queued call.
    UpdateStatusLine(false);
}

void TFrmMain::StopTimers()
{
    m_sysTimer.stop();
    m_ovTimer.stop();
    m_hpTimer.stop();
    m_hsTimer.stop();
}

void TFrmMain::BenutzerwechselExecute()
{
    // A copy of the list, so children that disappear on closing do not shift the indexes.
    const QList<QMdiSubWindow *> children = m_mdiArea->subWindowList();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        QMdiSubWindow *child = children.at(i);
        m_mdiArea->setActiveSubWindow(child);
        child->close();
    }
    // A child may refuse to close; the start sequence then finds it open and stops with a message.
    // Posting it lets this handler return first.
    QCoreApplication::postEvent(this, new TRefreshEvent(WM_START, 1, 0));
}

void TFrmMain::ShowDepositverwaltung()
{
    QAction *deposits = Action(QStringLiteral("Depositverwaltung"));
    // Brings the enabled state up to date first, so that a user without the right, or a moment at
    // which the action is not available, leads to nothing.
    MainActionListUpdate();
    if (deposits->isEnabled())
        deposits->trigger();
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // Set before ShutDown, so that Ending() is already true while it waits.
    m_closing = true;
    ShutDown();
    QMainWindow::closeEvent(event);
}

void TFrmMain::ShutDown()
{
    if (m_shutDown)
        return;
    // Set first, so that StartTransferThread refuses new threads from here on and a second call,
    // from the destructor, returns at once.
    m_shutDown = true;
    StopTimers();
    WaitForTransferThreads();
    CloseStartDialog();
}

void TFrmMain::WaitForTransferThreads()
{
    const QList<QPointer<QThread>> threads = ThreadList;
    ThreadList.clear();
    // Asks the threads to stop before waiting for the first, so that they wind down side by side
    // within the common time limit.
    for (const QPointer<QThread> &t : threads)
        if (t)
            t->requestInterruption();
    // One bound for all threads, so that a hanging transfer cannot keep the program alive.
    const QDeadlineTimer deadline(ThreadWaitMs);
    for (const QPointer<QThread> &t : threads) {
        if (!t)
            continue;
        // The threads share what is left of the time: with ThreadWaitMs at 5000 and 3000 ms spent
        // on the first, the second gets 2000. Once the time is up, wait() returns at once, still
        // with true for a thread that has finished.
        if (t->wait(deadline)) {
            delete t.data();
        } else {
            // Not deleted, since destroying a thread that still runs would abort the program.
            qWarning("Transfer thread still running after %d ms; left behind", ThreadWaitMs);
        }
    }
}
