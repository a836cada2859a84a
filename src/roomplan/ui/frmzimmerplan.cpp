/*
 * Runs the room plan window: it reads the bookings of a time frame and keeps the paint areas,
 * scroll bars, month tabs and mouse marks in step with it. Navigation first changes FAktZf, and
 * where needed FActiveTimeSet, then calls NavigationDone to read, place the waiting rows and
 * repaint. The painters get their state through a TPlanView built by View. Filter and sort changes
 * go through BPlanFilter and need no new read. A settings change that arrives during a dialog or
 * drag is only noted, so the rows stay until that ends.
 */
#include "roomplan/ui/frmzimmerplan.h"

#include "booking/prices/preisvarianten.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/forms/formroutines.h"
#include "roomplan/planfilter.h"
#include "roomplan/plangeometry.h"
#include "roomplan/ui/bplanhintwindow.h"
#include "roomplan/ui/dlgbplanconfig.h"
#include "roomplan/ui/dlgqsgetzeitraum.h"
#include "roomplan/ui/plancolors.h"
#include "roomplan/ui/planpaintbox.h"
#include "roomplan/ui/planpainter.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QCursor>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <functional>

// The month tabs: equally wide, the selected one in the window colour.
class TMonthTabStrip : public QWidget
{
public:
    explicit TMonthTabStrip(const TMonthTabs &tabs) : FTabs(tabs)
    {
        setObjectName(QStringLiteral("tsClickMonth"));
        setToolTip(QStringLiteral("Auf einen Monat springen"));
        setMinimumHeight(18);
    }

    // Receives the index of the tab pressed with the left button; while it is unset, presses do
    // nothing.
    std::function<void(int)> OnClick;

    // A tab's own width, as the strip measures it to decide how many fit.
    int TabWidth(const QDate &day) const
    {
        // The text's width in the strip's own font plus 14 pixels of room around it.
        return fontMetrics().horizontalAdvance(MonthTabText(day)) + 14;
    }
    QRect TabRect(int i) const
    {
        // At least 1, so an empty tab list does not divide by zero. The whole-number division can
        // leave pixels over at the right: 500 pixels for 12 tabs give 41 each and 8 unused.
        const int n = std::max<int>(1, int(FTabs.Days.size()));
        const int w = width() / n;
        return QRect(i * w, 0, w, height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        for (int i = 0; i < FTabs.Days.size(); ++i) {
            // drawRect reaches one pixel further right and down than the rectangle's size, so the
            // frame is drawn one pixel smaller to stay inside the tab.
            const QRect r = TabRect(i).adjusted(0, 0, -1, -1);
            const bool sel = i == FTabs.Selected;
            p.fillRect(r, sel ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(r);
            p.setPen(palette().color(QPalette::WindowText));
            QFont f = font();
            f.setBold(sel);
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, MonthTabText(FTabs.Days[i]));
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || !OnClick)
            return;
        // A press on the unused pixels to the right of the last tab hits no rectangle and is
        // ignored.
        for (int i = 0; i < FTabs.Days.size(); ++i)
            if (TabRect(i).contains(e->position().toPoint())) {
                OnClick(i);
                return;
            }
    }

private:
    // The tabs belong to the window and are changed there. The strip sees the new values through
    // this reference but is not told of them, so a change has to be followed by update().
    const TMonthTabs &FTabs;
};

// A shape of the colour legend: a rounded rectangle with a grey frame, a no-show band on request.
class TLegendShape : public QWidget
{
public:
    TLegendShape()
    {
        setFixedSize(21, 10);
    }
    QColor Fill;
    QColor Band; // invalid: none
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(128, 128, 128));
        p.setBrush(Fill);
        // The half pixel puts the thin frame on pixel centres, which keeps it sharp under
        // antialiasing.
        p.drawRoundedRect(QRectF(0.5, 0.5, 20, 9), 3, 3);
        if (Band.isValid())
            p.fillRect(QRect(2, 1, 17, 3), Band);
    }
};

namespace {

// Decodes UTF-8, which captions with umlauts need; read as Latin-1, an umlaut would turn into two
// characters.
QString PlanText(const char *text)
{
    return QString::fromUtf8(text);
}

// The key under which the height of the waiting area is kept.
const QString WarteHeightGroup = QStringLiteral("Settings/Belegungsplan");
const QString WarteHeightValue = QStringLiteral("pnWarte");

QToolButton *PanelButton(const char *name, const QString &caption, const QString &hint,
                         bool navy, bool bold)
{
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(false);
    // A click on one of these buttons leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedHeight(18);
    b->setMinimumWidth(28);
    QString style;
    if (navy)
        style += QStringLiteral("color: navy;");
    if (bold)
        style += QStringLiteral("font-weight: bold;");
    b->setStyleSheet(style.isEmpty() ? QString() : QStringLiteral("QToolButton{%1}").arg(style));
    return b;
}

TDateTime Today()
{
    return TDateTime::Today();
}

} // namespace

// Builds the window in a fixed order: the data object, the controls, the paint and mouse
// callbacks, then the settings and the first read. The event filter for the child widgets comes
// last, because findChildren sees only widgets that exist by then.
TfrmZimmerplan::TfrmZimmerplan(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmZimmerplan"));
    setWindowTitle(QStringLiteral("Belegungsplan"));
    setMinimumSize(320, 200);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    SetFormStorage(this, QStringLiteral("frmZimmerplan\\"));

    // The plan opens around today in the 31-day view, which matches the button checked in
    // BuildBottomStrip.
    FActiveTimeSet = BPConf.Display.TimeSets.Days31;
    FAktZf = FrameAround(Today(), FActiveTimeSet);
    FVarZf = FAktZf;
    try {
        // If this throws, FBPD stays null and the window still opens. That is why the methods that
        // work on the plan data test FBPD first.
        FBPD = std::make_unique<TBPData>();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildToolBar(layout);

    // pnMain: the scale above, the bar area, the splitter and the waiting area.
    pnMain = new QWidget;
    pnMain->setObjectName(QStringLiteral("pnMain"));
    auto *mainLayout = new QVBoxLayout(pnMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    pnSkala = new QWidget;
    pnSkala->setObjectName(QStringLiteral("pnSkala"));
    auto *skalaRow = new QHBoxLayout(pnSkala);
    skalaRow->setContentsMargins(0, 0, 0, 0);
    skalaRow->setSpacing(0);
    auto *pnSkala2 = new QWidget;
    pnSkala2->setObjectName(QStringLiteral("pnSkala2"));
    auto *skalaCol = new QVBoxLayout(pnSkala2);
    skalaCol->setContentsMargins(0, 0, 0, 0);
    skalaCol->setSpacing(0);
    pbSkala = new TPlanPaintBox("pbSkala");
    pbSaison = new TPlanPaintBox("pbSaison");
    skalaCol->addWidget(pbSkala);
    skalaCol->addWidget(pbSaison);
    pnSkalamini = new QWidget;
    pnSkalamini->setObjectName(QStringLiteral("pnSkalamini"));
    skalaRow->addWidget(pnSkala2, 1);
    skalaRow->addWidget(pnSkalamini);
    mainLayout->addWidget(pnSkala);

    auto *pnBeleg = new QWidget;
    pnBeleg->setObjectName(QStringLiteral("pnBeleg"));
    auto *belegRow = new QHBoxLayout(pnBeleg);
    belegRow->setContentsMargins(0, 0, 0, 0);
    belegRow->setSpacing(0);
    pbBeleg = new TPlanPaintBox("pbBeleg");
    sbBeleg = new QScrollBar(Qt::Vertical);
    sbBeleg->setObjectName(QStringLiteral("sbBeleg"));
    belegRow->addWidget(pbBeleg, 1);
    belegRow->addWidget(sbBeleg);
    // Leaves a gap above the scroll bar as wide as the bar itself, so the time scale ends where
    // the bar area ends and the days line up.
    pnSkalamini->setFixedWidth(sbBeleg->sizeHint().width());

    pnWarte = new QWidget;
    pnWarte->setObjectName(QStringLiteral("pnWarte"));
    auto *warteRow = new QHBoxLayout(pnWarte);
    warteRow->setContentsMargins(0, 0, 0, 0);
    warteRow->setSpacing(0);
    pbWarte = new TPlanPaintBox("pbWarte");
    sbWarte = new QScrollBar(Qt::Vertical);
    sbWarte->setObjectName(QStringLiteral("sbWarte"));
    warteRow->addWidget(pbWarte, 1);
    warteRow->addWidget(sbWarte);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    // Neither area can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(pnBeleg);
    Splitter1->addWidget(pnWarte);
    // Extra height gained by a larger window goes to the bar area, while the waiting area keeps
    // its height.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    pnWarte->resize(pnWarte->width(), 50);
    Splitter1->setSizes({400, 50});
    mainLayout->addWidget(Splitter1, 1);
    layout->addWidget(pnMain, 1);
    BuildBottomStrip(layout);

    pbSkala->OnPaint = [this](QPainter &p) { PaintSkala(p); };
    pbSaison->OnPaint = [this](QPainter &p) { PaintSaison(p); };
    pbBeleg->OnPaint = [this](QPainter &p) { PaintBeleg(p); };
    pbWarte->OnPaint = [this](QPainter &p) { PaintWarte(p); };
    // A move with the left button held after a press goes to the drag handling; hint and marks
    // follow only otherwise.
    pbBeleg->OnMove = [this](const QPoint &pt, Qt::MouseButtons buttons) {
        if (FButtonDown && (buttons & Qt::LeftButton)) {
            MouseDraggedBeleg(pt);
        } else {
            HintFollows(false);
            MouseMovedBeleg(pt);
        }
    };
    pbWarte->OnMove = [this](const QPoint &pt, Qt::MouseButtons) {
        HintFollows(true);
        MouseMovedWarte(pt);
    };
    // The timer is a member with the window as its parent. Members are destroyed before QObject
    // deletes its children, so the timer has left the child list by then and is not deleted twice.
    FHintTimer.setParent(this);
    FHintTimer.setSingleShot(true);
    connect(&FHintTimer, &QTimer::timeout, this, &TfrmZimmerplan::ReshowHint);
    pbBeleg->OnPress = [this](const QPoint &pt, Qt::MouseButton b) { MousePressedBeleg(pt, b); };
    pbWarte->OnPress = [this](const QPoint &pt, Qt::MouseButton b) { MousePressedWarte(pt, b); };
    pbBeleg->OnRelease = [this](const QPoint &pt, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        MouseReleasedBeleg(pt, b, m);
    };
    pbBeleg->OnDoubleClick = [this](const QPoint &pt) { MouseDoubleClicked(pt, false); };
    pbWarte->OnDoubleClick = [this](const QPoint &pt) { MouseDoubleClicked(pt, true); };
    BPlanHintWnd = new TBPlanHintWindow(this);
    pbBeleg->OnLeave = [this] {
        RemoveMarks();
        TBPlanHintWindow::DeactivateHint(BPlanHintWnd);
    };
    pbWarte->OnLeave = [this] {
        RemoveMarks();
        TBPlanHintWindow::DeactivateHint(BPlanHintWnd);
    };
    // The marks go first, because they cover the rows as they lay before the scroll.
    connect(sbBeleg, &QScrollBar::valueChanged, this, [this](int v) {
        RemoveMarks();
        FFirstRow = v;
        pbBeleg->update();
    });
    connect(sbWarte, &QScrollBar::valueChanged, this, [this](int v) {
        RemoveMarks();
        FFirstLine = v;
        pbWarte->update();
    });
    pbBeleg->installEventFilter(this);
    pbWarte->installEventFilter(this);

    FScrollTimer.setParent(this);
    FScrollTimer.setObjectName(QStringLiteral("tmScroll"));
    FScrollTimer.setInterval(ScrollIntervalMs);
    connect(&FScrollTimer, &QTimer::timeout, this, &TfrmZimmerplan::ScrollStep);

    // The settings come before the read and the scroll setup, because they set the filter and the
    // strip heights used from here on.
    ApplyPlanSettings();
    ReloadPlan(true, true);
    LayoutWarteRows();
    SetupRoomScroll();
    BuildKategorieMenu();
    SetKategorieCaption();
    FMarksActive = BPConf.Display.MausMarker;

    // Keyboard preview: the arrow keys scroll through time wherever the focus is.
    installEventFilter(this);
    // pbBeleg and pbWarte already have this filter; Qt keeps one entry for the same filter object,
    // so their events still arrive once. Widgets created later, for example in a derived
    // constructor, are not covered.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
}

// Covers a window that is deleted without having been closed, since closeEvent is the other place
// that unregisters it.
TfrmZimmerplan::~TfrmZimmerplan()
{
    FScrollTimer.stop();
    if (GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
}

void TfrmZimmerplan::BuildToolBar(QVBoxLayout *layout)
{
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("ActionToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    btnKategorie = new QToolButton;
    btnKategorie->setObjectName(QStringLiteral("btnKategorie"));
    btnKategorie->setPopupMode(QToolButton::InstantPopup);
    // The menu stays empty here; BuildKategorieMenu fills it later in the constructor.
    btnKategorie->setMenu(new QMenu(btnKategorie));
    bar->addWidget(btnKategorie);

    auto *sort = new QToolButton;
    sort->setObjectName(QStringLiteral("btnSortierung"));
    sort->setText(QStringLiteral("Sortierung"));
    sort->setPopupMode(QToolButton::InstantPopup);
    auto *sortMenu = new QMenu(sort);
    sortMenu->setObjectName(QStringLiteral("mnuSortierung"));
    for (const TPlanSortAction &a : PlanSortActions()) {
        QAction *act = sortMenu->addAction(a.Caption);
        act->setObjectName(QStringLiteral("acnSort%1").arg(a.SortOrder));
        // Copied so that the lambda carries its own value; the loop's reference is gone by the
        // time the action is triggered.
        const int order = a.SortOrder;
        connect(act, &QAction::triggered, this, [this, order] { SetSortOrder(order); });
    }
    sort->setMenu(sortMenu);
    bar->addWidget(sort);

    QAction *settings = bar->addAction(PlanText("Einste&llungen"));
    settings->setObjectName(QStringLiteral("acnEinstellungen"));
    connect(settings, &QAction::triggered, this, &TfrmZimmerplan::OpenSettings);
    auto *refresh = new QAction(QStringLiteral("&aktualisieren"), this);
    refresh->setObjectName(QStringLiteral("BuchungRefresh"));
    refresh->setToolTip(QStringLiteral("Ansicht aktualisieren"));
    connect(refresh, &QAction::triggered, this, &TfrmZimmerplan::Refresh);
    // A toolbar's own button drops the accelerator of its action's caption; this one keeps it.
    auto *btnRefresh = new QToolButton;
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setDefaultAction(refresh);
    // setDefaultAction writes its own text into the button, so this has to come after it.
    btnRefresh->setText(refresh->text());
    bar->addWidget(btnRefresh);
    BuildActions(bar);
    layout->addWidget(bar);
}

// Clears the menu first, so it can be filled again. If the codes cannot be read, the message
// appears and the menu offers "alle" alone.
void TfrmZimmerplan::BuildKategorieMenu()
{
    QMenu *menu = btnKategorie->menu();
    menu->clear();
    QAction *alle = menu->addAction(QStringLiteral("alle"));
    alle->setObjectName(QStringLiteral("alle"));
    // An empty code switches the category filter off, see SetKategorie.
    connect(alle, &QAction::triggered, this, [this] { SetKategorie(QString()); });
    QStringList codes;
    try {
        codes = PlanKategorien();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    for (const QString &code : std::as_const(codes)) {
        QAction *a = menu->addAction(code);
        a->setObjectName(QStringLiteral("kat_") + code);
        connect(a, &QAction::triggered, this, [this, code] { SetKategorie(code); });
    }
}

void TfrmZimmerplan::BuildBottomStrip(QVBoxLayout *layout)
{
    auto *pnControl = new QWidget;
    pnControl->setObjectName(QStringLiteral("pnControl"));
    pnControl->setFixedHeight(40);
    auto *row = new QHBoxLayout(pnControl);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(2);

    auto *pnTimeScroll = new QWidget;
    // TfrmKategorieSpiegel looks this panel up by its name and shifts row 1 of its grid; under
    // another name it would find no grid and leave its date field out of the layout.
    pnTimeScroll->setObjectName(QStringLiteral("pnTimeScroll"));
    pnTimeScroll->setFixedWidth(120);
    auto *grid = new QGridLayout(pnTimeScroll);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    btnScrollLeft = PanelButton("btnScrollLeft", QStringLiteral("<<"), PlanText("zurückblättern"),
                                false, true);
    btnHeute = PanelButton("btnHeute", QStringLiteral("Heute"),
                           PlanText("Zum heutigen Datum springen"), true, false);
    btnScrollRight
        = PanelButton("btnScrollRight", QStringLiteral(">>"), PlanText("vorblättern"), false, true);
    btn7 = PanelButton("btn7", QStringLiteral("7"), PlanText("7-Tage-Übersicht"), true, false);
    btn14 = PanelButton("btn14", QStringLiteral("14"), PlanText("14-Tage-Übersicht"), true, false);
    btn31 = PanelButton("btn31", QStringLiteral("31"), PlanText("31-Tage-Übersicht"), true, false);
    btnFrei = PanelButton("btnFrei", QStringLiteral("?"), PlanText("Freie wählbarer Zeitraum"),
                          true, false);
    // The buttons are checkable but do not exclude each other. A click first toggles the button
    // itself, so each handler has to end in ShowPeriodButton to set the four states right.
    for (QToolButton *b : {btn7, btn14, btn31, btnFrei})
        b->setCheckable(true);
    btn31->setChecked(true);
    auto *top = new QHBoxLayout;
    top->setSpacing(1);
    top->addWidget(btnScrollLeft);
    top->addWidget(btnHeute, 1);
    top->addWidget(btnScrollRight);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(1);
    for (QToolButton *b : {btn7, btn14, btn31, btnFrei})
        bottom->addWidget(b);
    grid->addLayout(top, 0, 0);
    grid->addLayout(bottom, 1, 0);

    // Held down, "<<" and ">>" scroll until released.
    connect(btnScrollLeft, &QToolButton::pressed, this, [this] { StartTimeScroll(true); });
    connect(btnScrollLeft, &QToolButton::released, this, &TfrmZimmerplan::StopTimeScroll);
    connect(btnScrollRight, &QToolButton::pressed, this, [this] { StartTimeScroll(false); });
    connect(btnScrollRight, &QToolButton::released, this, &TfrmZimmerplan::StopTimeScroll);
    connect(btnHeute, &QToolButton::clicked, this, &TfrmZimmerplan::GotoToday);
    connect(btn7, &QToolButton::clicked, this, [this] { SetTimeSet(7); });
    connect(btn14, &QToolButton::clicked, this, [this] { SetTimeSet(14); });
    connect(btn31, &QToolButton::clicked, this, [this] { SetTimeSet(31); });
    connect(btnFrei, &QToolButton::clicked, this, &TfrmZimmerplan::ChooseZeitraum);
    row->addWidget(pnTimeScroll);

    auto *panel1 = new QWidget;
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *col = new QVBoxLayout(panel1);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    auto *tabsRow = new QHBoxLayout;
    tabsRow->setSpacing(1);
    auto *yearBack = PanelButton("btnMonthScrollLeftQuick", QStringLiteral("<<"),
                                 PlanText("1 Jahr zurück"), false, false);
    auto *monthBack = PanelButton("btnMonthScrollLeft", QStringLiteral("<"),
                                  PlanText("1 Monat zurück"), false, false);
    auto *monthFwd = PanelButton("btnMonthScrollRight", QStringLiteral(">"),
                                 PlanText("1 Monat weiter"), false, false);
    auto *yearFwd = PanelButton("btnMonthScrollRightQuick", QStringLiteral(">>"),
                                PlanText("1 Jahr weiter"), false, false);
    tsClickMonth = new TMonthTabStrip(FTabs);
    tsClickMonth->OnClick = [this](int i) { ClickMonthTab(i); };
    connect(yearBack, &QToolButton::clicked, this, [this] { YearJump(-1); });
    connect(monthBack, &QToolButton::clicked, this, &TfrmZimmerplan::MonthBack);
    connect(monthFwd, &QToolButton::clicked, this, &TfrmZimmerplan::MonthForward);
    connect(yearFwd, &QToolButton::clicked, this, [this] { YearJump(1); });
    tabsRow->addWidget(yearBack);
    tabsRow->addWidget(monthBack);
    tabsRow->addWidget(tsClickMonth, 1);
    tabsRow->addWidget(monthFwd);
    tabsRow->addWidget(yearFwd);
    col->addLayout(tabsRow);

    auto *legend = new QHBoxLayout;
    legend->setSpacing(4);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(9);
    // ApplyPlanSettings finds the shapes by index, so these captions must keep the order of its
    // colour list; index 4, "nicht angereist", is the one that gets a band.
    for (const char *caption : {"Reserviert", "Checked-In", "Checked-Out", "Option",
                                "nicht angereist", "Überbuchung"}) {
        auto *shape = new TLegendShape;
        FLegend << shape;
        auto *label = new QLabel(PlanText(caption));
        label->setFont(arial);
        legend->addWidget(shape);
        legend->addWidget(label);
        legend->addSpacing(6);
    }
    legend->addStretch();
    col->addLayout(legend);
    row->addWidget(panel1, 1);
    layout->addWidget(pnControl);
}

// Takes strip heights, filter and legend colours from the configuration. It overwrites
// FActiveFilterSet, so a caller that wants to keep the user's filter has to save it before.
void TfrmZimmerplan::ApplyPlanSettings()
{
    const TBPConfSet &d = BPConf.Display;
    const int scale = 4 * d.ScaleSets.Zeitskala.RowHeight;
    const int saison = d.ScaleSets.Saisonskala.RowHeight;
    const int event = d.ScaleSets.Veranstaltungskala.RowHeight;
    // The strip must be as high as its two boxes together. With row heights of 14, 16 and 16 the
    // scale takes 4 * 14 = 56, the box below 16 + 16 + 5 = 37, and the strip 93.
    pnSkala->setFixedHeight(scale + saison + event + 3 * 1 + 2);
    pbSkala->setFixedHeight(scale);
    pbSaison->setFixedHeight(saison + event + 3 * 1 + 2);
    FActiveFilterSet = d.FilterSet;
    const TBPConfObjects &o = d.Objects;
    // One colour for each legend shape, in the order of FLegend. The fifth repeats the colour of
    // the first, and its band tells the two apart.
    const int fills[] = {o.reserviert.BColor, o.CheckedIn.BColor, o.CheckedOut.BColor,
                         o.Option.BColor, o.reserviert.BColor, o.Ueberbuchung.BColor};
    for (int i = 0; i < FLegend.size(); ++i) {
        FLegend[i]->Fill = PlanColor(fills[i]);
        FLegend[i]->Band = i == 4 ? PlanColor(o.NoShow.BColor) : QColor();
        FLegend[i]->update();
    }
}

// Built anew for each use, so a changed frame, selection or setting shows at the next paint
// without further notice. Bpd points to data the window owns and is null if that could not be
// created.
TPlanView TfrmZimmerplan::View() const
{
    TPlanView v;
    v.Bpd = FBPD.get();
    v.Zf = FAktZf;
    v.Display = BPConf.Display;
    v.NoHalfDay = PreisVarianten.tuvq;
    v.ExactTimes = PreisVarianten.orvik;
    v.AbgerechetStatus = PlanSwitches.AbgerechetStatus;
    v.SelResNr = FSelResNr;
    v.SelBuchNr = FSelBuchNr;
    v.Today = Today().date();
    return v;
}

// Reads FAktZf into the plan data. Opening and changed settings pass true for both flags,
// navigation passes only CacheUpDown, and a step of a running scroll passes neither. Placing the
// waiting rows and repainting are left to the caller.
void TfrmZimmerplan::ReloadPlan(bool Reset, bool CacheUpDown)
{
    if (!FBPD)
        return;
    if (!FBPD->ReadRes(FAktZf, Reset, CacheUpDown)) {
        ReadErrorOnce();
    } else {
        // A read that succeeds lets the next failure show its message again.
        FErrorShown = false;
    }
    // Only the bars placed by this read get their look: a scroll step costs what it reads.
    RenewBarLooks(*FBPD, BPConf.Display, PreisVarianten.rqm);
    // A selected reservation that has no bar after the read is dropped, so the selection does not
    // point to something the data no longer holds.
    if (FSelResNr != -1 && !FBPD->BarOfRes(FSelResNr))
        ClearSelection();
}

void TfrmZimmerplan::ReadErrorOnce()
{
    // A continuous scroll stops; the message comes once, after the handler that read.
    if (FTimeScrolling)
        StopTimeScroll();
    if (FErrorShown)
        return;
    FErrorShown = true;
    // Copied now, because the message runs later from the event loop and another read may have
    // changed the text by then.
    const QString details = FBPD->LastError();
    // Passing this as context drops the message if the window is destroyed first.
    QTimer::singleShot(0, this, [details] {
        ShowMsgDlg(PlanText("Der Belegungsplan konnte nicht gelesen werden."), mtError, mbOK, 0,
                   QString(), details);
    });
}

void TfrmZimmerplan::LayoutWarteRows()
{
    if (!FBPD)
        return;
    // The count is taken before the layout to compare with the new one. SetupWarteScroll goes back
    // to the first line, so it runs only when the number of lines has changed.
    const int before = FBPD->WarteRowCount;
    // The leading :: picks the free function; without it the name would find this method.
    const int lines = ::LayoutWarteRows(*FBPD, FAktZf);
    if (lines != before)
        SetupWarteScroll();
}

// The two areas with bars get their update through BPlanFilter, so only the scale boxes are
// updated here.
void TfrmZimmerplan::RepaintPlan()
{
    pbSkala->update();
    pbSaison->update();
    BPlanFilter();
}

// Applies the chosen category and sort order to the data already read. NavigationDone and
// ScrollStep reach it through RepaintPlan after their read, so newly read rows follow the same
// filter.
void TfrmZimmerplan::BPlanFilter()
{
    if (!FBPD)
        return;
    ::BPlanFilter(*FBPD, FActiveFilterSet);
    SetKategorieCaption();
    pbWarte->update();
    LayoutWarteRows();
    // The scroll range counts the rows the filter shows.
    if (int(ShownRoomRows(*FBPD).size()) != FShownCount)
        SetupRoomScroll();
    pbBeleg->update();
}

void TfrmZimmerplan::SetKategorieCaption()
{
    btnKategorie->setText(KategorieCaption(FActiveFilterSet));
}

// Sets the range and goes back to the first row. BPlanFilter therefore calls it only when the
// number of shown rows differs from FShownCount: a new sort order for the same 40 rows keeps the
// scroll position.
void TfrmZimmerplan::SetupRoomScroll()
{
    FShownCount = FBPD ? int(ShownRoomRows(*FBPD).size()) : 0;
    const TPlanScroll s = PlanScroll(FShownCount, pbBeleg->height(), View().RowHeight());
    // Keeps setRange and setValue from running the valueChanged handler while the range is only
    // half set up; FFirstRow is set by hand below instead.
    const QSignalBlocker block(sbBeleg);
    sbBeleg->setRange(0, s.Max);
    // A page step below 1 is raised to 1, so paging moves even when the area is very low.
    sbBeleg->setPageStep(std::max(1, s.LargeChange));
    sbBeleg->setSingleStep(1);
    sbBeleg->setValue(0);
    FFirstRow = 0;
}

// The same for the waiting area, counted in its lines and their own height. FFirstLine has to be
// reset by hand, because the blocked signal does not do it.
void TfrmZimmerplan::SetupWarteScroll()
{
    const int count = FBPD ? FBPD->WarteRowCount : 0;
    const TPlanScroll s = PlanScroll(count, pbWarte->height(), View().WarteHeight());
    const QSignalBlocker block(sbWarte);
    sbWarte->setRange(0, s.Max);
    sbWarte->setPageStep(std::max(1, s.LargeChange));
    sbWarte->setSingleStep(1);
    sbWarte->setValue(0);
    FFirstLine = 0;
}

// The common end of a jump; the caller has set FAktZf before. The waiting rows are placed between
// reading and painting, because their layout depends on both the data and the frame.
void TfrmZimmerplan::NavigationDone()
{
    ReloadPlan(false, true);
    LayoutWarteRows();
    RepaintPlan();
}

void TfrmZimmerplan::ShowPeriodButton(QToolButton *pressed)
{
    for (QToolButton *b : {btn7, btn14, btn31, btnFrei})
        b->setChecked(b == pressed);
}

// Values other than 7 and 14 select the 31-day set.
void TfrmZimmerplan::SetTimeSet(int days)
{
    const TBPConfTimeSets &sets = BPConf.Display.TimeSets;
    const TBPConfTimeSet &to = days == 7 ? sets.Days07 : days == 14 ? sets.Days14 : sets.Days31;
    // SwitchTimeSet needs the old set as well as the new one, so FActiveTimeSet may change only
    // after this line.
    FAktZf = SwitchTimeSet(FAktZf, FActiveTimeSet, to);
    FActiveTimeSet = to;
    NavigationDone();
    SyncMonthTab();
    ShowPeriodButton(days == 7 ? btn7 : days == 14 ? btn14 : btn31);
}

void TfrmZimmerplan::GotoToday()
{
    PositionOn(Today());
}

// Keeps the period in force and moves only the frame. The tabs are filled again from today's date,
// not from the given day, and then the one for the new frame is selected.
void TfrmZimmerplan::PositionOn(const TDateTime &day)
{
    FAktZf = FrameAround(day, FActiveTimeSet);
    NavigationDone();
    FillMonthTabs();
    SyncMonthTab();
}

void TfrmZimmerplan::ChooseZeitraum()
{
    // With tuvq set the dialog starts from FVarZf, which is kept from the last choice made here.
    // Otherwise it starts from the visible frame, less one day at its end: a frame ending on the
    // 8th offers the 7th.
    TDateTime von = PreisVarianten.tuvq ? FVarZf.a : FAktZf.a;
    TDateTime bis = PreisVarianten.tuvq ? FVarZf.e : FAktZf.e.addDays(-1);
    // AskZeitraum takes the place of the dialog when it is set. The 1 is the least difference, so
    // "bis" has to lie at least one day after "vom".
    const bool ok = AskZeitraum ? AskZeitraum(von, bis) : ExecZeitraumDlg(this, true, 1, von, bis);
    if (!ok) {
        // The buttons show the period in force, not the click.
        ShowPeriodButton(FActiveTimeSet == BPConf.Display.TimeSets.Days07   ? btn7
                         : FActiveTimeSet == BPConf.Display.TimeSets.Days14 ? btn14
                                                                            : btn31);
        return;
    }
    const TChosenPeriod chosen = ChosenPeriod(von, bis);
    // FVarZf and FAktZf both come from the chosen period but are kept apart: the first refills the
    // dialog next time, the second is the frame that is read and drawn. FActiveTimeSet does not
    // change.
    FVarZf = chosen.VarZf;
    FAktZf = chosen.AktZf;
    NavigationDone();
    SyncMonthTab();
    ShowPeriodButton(btnFrei);
}

void TfrmZimmerplan::FillMonthTabs()
{
    // The strip hands over its own text measure and width, so that FTabs can work out how many
    // months fit without knowing the widget.
    FTabs.Fill(Today().date(), FActiveTimeSet.ShowMonthsBefore,
               [this](const QDate &d) { return tsClickMonth->TabWidth(d); }, tsClickMonth->width());
    tsClickMonth->update();
}

// Runs when the strip is resized and extends the list, where FillMonthTabs starts it afresh.
void TfrmZimmerplan::AddMonthTabs()
{
    FTabs.AddMore([this](const QDate &d) { return tsClickMonth->TabWidth(d); },
                  tsClickMonth->width());
    tsClickMonth->update();
}

// Only selects the tab that belongs to the frame. It moves nothing, so it can follow a navigation
// without starting another.
void TfrmZimmerplan::SyncMonthTab()
{
    FTabs.Selected = FTabs.TabOf(FrameAnchor(FAktZf, FActiveTimeSet));
    tsClickMonth->update();
}

// Handles mouse clicks and is also the way MonthBack, MonthForward and YearJump move the plan. An
// index outside the list is ignored.
void TfrmZimmerplan::ClickMonthTab(int index)
{
    if (index < 0 || index >= FTabs.Days.size())
        return;
    FTabs.Selected = index;
    tsClickMonth->update();
    // If the frame's anchor already lies in this tab, selecting it is enough; going on would read
    // again and drop a 7 or 14-day view.
    if (FTabs.HoldsAnchor(index, FrameAnchor(FAktZf, FActiveTimeSet)))
        return;
    // A jump to a month ends in the 31-day view whatever was shown before. The set has to change
    // first, because MonthFrame builds the frame with it.
    FActiveTimeSet = BPConf.Display.TimeSets.Days31;
    FAktZf = MonthFrame(FTabs.Days[index], FActiveTimeSet);
    NavigationDone();
    ShowPeriodButton(btn31);
}

// A negative index from Back means there is no tab to go to, and the plan stays where it is.
void TfrmZimmerplan::MonthBack()
{
    const int index = FTabs.Back(FAktZf.a);
    if (index >= 0)
        ClickMonthTab(index);
}

void TfrmZimmerplan::MonthForward()
{
    const int index = FTabs.Forward();
    if (index >= 0)
        ClickMonthTab(index);
}

void TfrmZimmerplan::YearJump(int years)
{
    FTabs.ShiftYears(years);
    tsClickMonth->update();
    // The tabs now stand for other years, so clicking the selected one takes the plan along. With
    // none selected only the strip changes.
    if (FTabs.Selected >= 0)
        ClickMonthTab(FTabs.Selected);
}

// An empty ObjTyp shows all categories. The choice stays in FActiveFilterSet and does not reach
// the configuration.
void TfrmZimmerplan::SetKategorie(const QString &ObjTyp)
{
    FActiveFilterSet.ShowAll = ObjTyp.isEmpty();
    FActiveFilterSet.ObjTyp = ObjTyp;
    BPlanFilter();
}

void TfrmZimmerplan::SetSortOrder(int SortOrder)
{
    FActiveFilterSet.SortOrder = SortOrder;
    BPlanFilter();
}

// Scrolls until StopTimeScroll is called. A second start during a scroll is ignored, so pressing
// the other arrow key does not turn the direction.
void TfrmZimmerplan::StartTimeScroll(bool Backwards)
{
    if (FTimeScrolling)
        return;
    FTimeScrolling = true;
    FScrollBackwards = Backwards;
    // The days move under the mouse, so a column mark left on the scale would end up over another
    // day.
    FColMark = QRect();
    pbSkala->Mark = QRect();
    pbSkala->update();
    // One step every 200 ms, also when a display without detectable key repeat ends and
    // restarts the scroll with every repeat of a held arrow key.
    if (!FLastScrollStep.isValid() || FLastScrollStep.elapsed() >= ScrollIntervalMs)
        ScrollStep();
    // The first step may already have ended the scroll: a failed read calls StopTimeScroll through
    // ReadErrorOnce, and then the timer must not start.
    if (FTimeScrolling)
        FScrollTimer.start();
}

void TfrmZimmerplan::ScrollStep()
{
    // Restarted before the read, so the interval counts from the start of one step to the next and
    // includes the reading time.
    FLastScrollStep.start();
    const int step = ScrollStepDays(FAktZf) * (FScrollBackwards ? -1 : 1);
    // Both ends move by the same number of days, so the length of the frame stays the same.
    FAktZf = {FAktZf.a.addDays(step), FAktZf.e.addDays(step)};
    ReloadPlan(false, false);
    LayoutWarteRows();
    RepaintPlan();
    // A drag held at the edge goes on over the new days.
    if (FButtonDown && FDrag.Started)
        MouseDraggedBeleg(FDragPos);
}

// Called from several places whether or not a scroll is running, and does nothing in the second
// case. The month tab is matched to the frame here, not at each step.
void TfrmZimmerplan::StopTimeScroll()
{
    if (!FTimeScrolling)
        return;
    FScrollTimer.stop();
    FTimeScrolling = false;
    SyncMonthTab();
}

// A number that is not in the plan data clears the selection: both fields then hold -1, the value
// for nothing selected.
void TfrmZimmerplan::SelectReservation(int ResNr)
{
    const TBelegItem *r = FBPD ? FBPD->GetBelegItemByResNr(ResNr) : nullptr;
    FSelResNr = r ? ResNr : -1;
    FSelBuchNr = r ? r->BuchNr : -1;
    pbBeleg->update();
    pbWarte->update();
    UpdateActions();
}

void TfrmZimmerplan::ClearSelection()
{
    // With nothing selected there is no need to repaint or to update the actions again.
    if (FSelResNr == -1)
        return;
    FSelResNr = -1;
    FSelBuchNr = -1;
    pbBeleg->update();
    pbWarte->update();
    UpdateActions();
}

void TfrmZimmerplan::OpenSettings()
{
    ShowModalForm<TDlgBPlanConfig>(this, poOwnerFormCenter);
    // Only the switch for the mouse marks is taken over here. Heights, colours and the filter are
    // renewed in event, on WM_PLAN_CHANGED.
    FMarksActive = BPConf.Display.MausMarker;
    if (!FMarksActive)
        RemoveMarks();
}

// Picks the set from the length of the frame: 5 days give Hours, 7 to 13 Days07, 14 to 30 Days14,
// and 31 or more Days31. The set is fetched from the configuration again, so changed values take
// effect.
void TfrmZimmerplan::ReSetActiveTimeSet()
{
    const TBPConfTimeSets &sets = BPConf.Display.TimeSets;
    const int n = int(FAktZf.Days());
    const TBPConfTimeSet &to = n < 7 ? sets.Hours
        : n <= 13                    ? sets.Days07
        : n <= 30                    ? sets.Days14
                                     : sets.Days31;
    // Shifts the start so that the day after the lead-in stays the same. If the old set shows 3
    // days before it and the new one 1, a frame from the 1st starts on the 3rd, and that day is
    // still the 4th.
    const TDateTime a = FAktZf.a.addDays(FActiveTimeSet.ShowDaysBefore - to.ShowDaysBefore);
    // The end follows the moved start at the old distance, taken in milliseconds so that part days
    // are kept.
    FAktZf = {a, TDateTime::fromMSecs(a.msecs() + (FAktZf.e.msecs() - FAktZf.a.msecs()))};
    FActiveTimeSet = to;
}

bool TfrmZimmerplan::event(QEvent *e)
{
    // Without plan data neither branch applies, and the event goes to the base class.
    if (int(e->type()) == WM_PLAN_CHANGED && FBPD && (FBusy > 0 || FButtonDown)) {
        // An operation waits for a dialog or a drag runs: the rows stay until it ends.
        FPlanChangePending = true;
        return true;
    }
    if (int(e->type()) == WM_PLAN_CHANGED && FBPD) {
        // The full reload below also covers a change noted earlier, so both notes are cleared.
        FPlanChangePending = false;
        FRefreshPending = false;
        // The settings changed: new heights, fonts and colours; the filter chosen here stays
        // on the room plan.
        ReSetActiveTimeSet();
        // Saved before ApplyPlanSettings, which replaces it with the configured filter.
        const TBPConfFilter kept = FActiveFilterSet;
        ApplyPlanSettings();
        if (KeepsFilterOnPlanChange())
            FActiveFilterSet = kept;
        BPlanFilter();
        ReloadPlan(true, true);
        // ReloadPlan renews the looks only of the bars its read has placed; after a change of
        // colours or fonts the others need it too.
        SetAllBarLooks(*FBPD, BPConf.Display, PreisVarianten.rqm);
        LayoutWarteRows();
        // The row heights may have changed while the number of rows did not, so the scroll ranges
        // are set up whether or not the counts differ.
        SetupRoomScroll();
        SetupWarteScroll();
        RepaintPlan();
        return true;
    }
    return QWidget::event(e);
}

// Sees the events of the window and of the child widgets present at the end of the constructor.
// Returning true keeps an event from its widget; resize events pass on, so the widget still
// handles them itself.
bool TfrmZimmerplan::eventFilter(QObject *watched, QEvent *e)
{
    // "&aktualisieren" goes before the main window's menu of the same letter while the plan
    // has the focus.
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::AltModifier) {
            // Accepting the ShortcutOverride makes Qt deliver the key as a normal key press
            // instead of looking for a shortcut. The refresh runs on that second event, so it
            // happens once.
            e->accept();
            if (e->type() == QEvent::KeyPress)
                if (QAction *refresh = findChild<QAction *>(QStringLiteral("BuchungRefresh")))
                    refresh->trigger();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            // Repeats of a held key are swallowed, because the timer keeps the scroll going until
            // the real release.
            if (key->isAutoRepeat())
                return true;
            if (e->type() == QEvent::KeyPress)
                StartTimeScroll(key->key() == Qt::Key_Left);
            else
                StopTimeScroll();
            return true;
        }
    }
    if (e->type() == QEvent::Resize) {
        if (watched == pbBeleg)
            SetupRoomScroll();
        else if (watched == pbWarte)
            SetupWarteScroll();
        else if (watched == tsClickMonth)
            AddMonthTabs();
    }
    if (e->type() == QEvent::ToolTip && (watched == pbBeleg || watched == pbWarte)) {
        auto *help = static_cast<QHelpEvent *>(e);
        // No hint while a drag runs: the drag shows its own.
        const QString text = FDrag.Started ? QString() : HintAt(watched == pbWarte, help->pos());
        if (text.isEmpty() && watched == pbWarte)
            TBPlanHintWindow::DeactivateHint(BPlanHintWnd);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, static_cast<QWidget *>(watched));
        // Handled here in full, so the widget does not show a tooltip of its own as well.
        return true;
    }
    if (e->type() == QEvent::Wheel && (watched == pbBeleg || watched == pbWarte)) {
        auto *wheel = static_cast<QWheelEvent *>(e);
        const int delta = wheel->angleDelta().y();
        // One notch of a usual wheel is 120: a delta of 240 scrolls two rows, and a finer wheel's
        // 40 still scrolls one.
        const int steps = std::max(1, std::abs(delta) / 120);
        QScrollBar *sb = watched == pbBeleg ? sbBeleg : sbWarte;
        // setValue keeps to the scroll bar's range, and its valueChanged handler moves the rows
        // and removes the marks.
        for (int i = 0; i < steps; ++i)
            sb->setValue(sb->value() + (delta > 0 ? -1 : 1));
        return true;
    }
    return QWidget::eventFilter(watched, e);
}


void TfrmZimmerplan::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (GlobalRefresher)
        GlobalRefresher->RegisterWndHandle(this);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. The size is then left alone; otherwise a plan in an MDI window is maximised.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !e->spontaneous()
        && !sub->isMaximized())
        sub->showMaximized();
    // The number of tabs depends on the strip's width and on today's date, so they are filled at
    // each show.
    FillMonthTabs();
    SyncMonthTab();
    BPlanFilter();
    // Only the first show restores the stored height; later ones keep what the splitter has.
    if (!FWarteRestored) {
        FWarteRestored = true;
        // After the layout has given the panels their heights.
        QTimer::singleShot(0, this, &TfrmZimmerplan::RestoreWarteHeight);
    }
}

void TfrmZimmerplan::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // On becoming active the tabs are filled from today's date again, so a window left open over
    // the end of a month catches up.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) {
        FillMonthTabs();
        SyncMonthTab();
        BPlanFilter();
    }
}

// A hidden window may not receive the release of a held button or key, so the scroll is ended
// here.
void TfrmZimmerplan::hideEvent(QHideEvent *e)
{
    StopTimeScroll();
    SaveWarteHeight();
    QWidget::hideEvent(e);
}

// Unregisters the window from the refresher; the next showEvent registers it again.
void TfrmZimmerplan::closeEvent(QCloseEvent *e)
{
    StopTimeScroll();
    SaveWarteHeight();
    if (GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
    QWidget::closeEvent(e);
}

// An ignored wheel event would be passed on to the parent widget.
void TfrmZimmerplan::wheelEvent(QWheelEvent *e)
{
    // The wheel counts as handled wherever the mouse is.
    e->accept();
}

void TfrmZimmerplan::RestoreWarteHeight()
{
    auto s = OpenUserSettings();
    s->beginGroup(WarteHeightGroup);
    // With nothing stored, or a value that is no number, the height set up in the constructor
    // stays.
    if (!s->contains(WarteHeightValue))
        return;
    bool ok = false;
    const int stored = s->value(WarteHeightValue).toInt(&ok);
    if (!ok)
        return;
    const int current = pnWarte->height();
    const int height = RestoredWarteHeight(stored, pnMain->height(), pnSkala->height(), current);
    if (height == current)
        return;
    // The two sizes share the splitter's height without its handle: 503 pixels less a handle of 3
    // leave 500, and a waiting area of 120 leaves 380 for the bars.
    const int total = Splitter1->height() - Splitter1->handleWidth();
    Splitter1->setSizes({std::max(1, total - height), height});
}

void TfrmZimmerplan::SaveWarteHeight()
{
    // Before the first show the panel does not have the user's height yet, and saving it would
    // overwrite the stored one.
    if (!FWarteRestored)
        return;
    auto s = OpenUserSettings();
    s->beginGroup(WarteHeightGroup);
    s->setValue(WarteHeightValue, pnWarte->height());
}

void TfrmZimmerplan::PaintSkala(QPainter &p)
{
    PaintSkalaStrip(p, pbSkala->rect(), View());
}

void TfrmZimmerplan::PaintSaison(QPainter &p)
{
    PaintSaisonStrip(p, pbSaison->rect(), View());
}

void TfrmZimmerplan::PaintBeleg(QPainter &p)
{
    if (!FBPD) {
        p.fillRect(pbBeleg->rect(), Qt::white);
        return;
    }
    PaintBelegArea(p, pbBeleg->rect(), View(), ShownRoomRows(*FBPD), FFirstRow);
    // Drawn after the area, so that the drag lies on top of the bars.
    PaintDrag(p);
    // The mouse marks wait until both areas have been painted once; PaintWarte sets the other
    // flag.
    FBelegPainted = true;
}

void TfrmZimmerplan::PaintWarte(QPainter &p)
{
    PaintWarteArea(p, pbWarte->rect(), View(), FFirstLine);
    FWartePainted = true;
}

// Moves the row mark in the bar area and the column mark on the time scale. Each is compared with
// the last one, so a move within the same cell repaints nothing. The edit action is updated even
// when the marks are off.
void TfrmZimmerplan::MouseMovedBeleg(const QPoint &pos)
{
    UpdateEditAction(pos);
    if (!FMarksActive || !FBelegPainted || !FWartePainted || !FBPD)
        return;
    // RowMarkRect gets a position counted from the top visible row, so only the rows from there on
    // count: 40 shown rows scrolled by 12 leave 28.
    const int shown = int(ShownRoomRows(*FBPD).size()) - FFirstRow;
    const TPixRect row = RowMarkRect(pos.y(), View().RowHeight(), shown);
    const QRect rowRect(row.Left, row.Top, row.Width(), row.Height());
    // The area is compared too, because the same rectangle in the waiting area marks a different
    // row.
    if (rowRect != FRowMark || FRowMarkOnWarte) {
        // This clears the column mark as well. FColMark is then empty, so the comparison further
        // down sets the mark again.
        RemoveMarks();
        FRowMark = rowRect;
        FRowMarkOnWarte = false;
        pbBeleg->Mark = rowRect;
        pbBeleg->MarkColor = PlanColor(BPConf.Display.ColorSets.MausMarkierung.BColor);
        pbBeleg->update();
    }
    // The column is worked out on the scale's own width and height, since its mark is drawn there.
    const TPixRect col = ColumnMarkRect(pos.x(), FAktZf, pbSkala->width(),
                                        BPConf.Display.ScaleSets.Zeitskala.RowHeight,
                                        pbSkala->height());
    const QRect colRect(col.Left, col.Top, col.Width(), col.Height());
    if (colRect != FColMark) {
        FColMark = colRect;
        pbSkala->Mark = colRect;
        pbSkala->MarkColor = PlanColor(BPConf.Display.ColorSets.MausMarkierung.BColor);
        pbSkala->update();
    }
}

// The counterpart for the waiting area, with its own line height and first visible line. The
// column mark goes to the same time scale, so FColMark is shared by both areas.
void TfrmZimmerplan::MouseMovedWarte(const QPoint &pos)
{
    if (!FMarksActive || !FBelegPainted || !FWartePainted || !FBPD)
        return;
    const int lines = FBPD->WarteRowCount - FFirstLine;
    const TPixRect row = RowMarkRect(pos.y(), View().WarteHeight(), lines);
    const QRect rowRect(row.Left, row.Top, row.Width(), row.Height());
    // Leaving the bar area for the waiting area has to move the mark even if the rectangle is the
    // same, hence the second test.
    if (rowRect != FRowMark || !FRowMarkOnWarte) {
        RemoveMarks();
        FRowMark = rowRect;
        FRowMarkOnWarte = true;
        pbWarte->Mark = rowRect;
        pbWarte->MarkColor = PlanColor(BPConf.Display.ColorSets.MausMarkierung.BColor);
        pbWarte->update();
    }
    const TPixRect col = ColumnMarkRect(pos.x(), FAktZf, pbSkala->width(),
                                        BPConf.Display.ScaleSets.Zeitskala.RowHeight,
                                        pbSkala->height());
    const QRect colRect(col.Left, col.Top, col.Width(), col.Height());
    if (colRect != FColMark) {
        FColMark = colRect;
        pbSkala->Mark = colRect;
        pbSkala->MarkColor = PlanColor(BPConf.Display.ColorSets.MausMarkierung.BColor);
        pbSkala->update();
    }
}

// Renews a visible hint after a delay while the mouse moves. A timer already running for the same
// area is not started again, since steady movement would then put the hint off for good; a change
// of area restarts it with that area's delay.
void TfrmZimmerplan::HintFollows(bool warte)
{
    if (!QToolTip::isVisible() || FDrag.Started
        || (FHintTimer.isActive() && FHintOnWarte == warte))
        return;
    FHintOnWarte = warte;
    FHintTimer.start(warte ? WarteHintReshowMs : HintReshowMs);
}

void TfrmZimmerplan::ReshowHint()
{
    QWidget *box = FHintOnWarte ? pbWarte : pbBeleg;
    // Uses the cursor's place now, not at the start of the timer, because the mouse may have moved
    // on or left the area since.
    const QPoint pos = box->mapFromGlobal(QCursor::pos());
    if (FDrag.Started || !box->rect().contains(pos))
        return;
    const QString text = HintAt(FHintOnWarte, pos);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(box->mapToGlobal(pos), text, box);
}

// Clears the marks of both areas and the scale, along with the remembered rectangles, so the next
// mouse move sets them anew.
void TfrmZimmerplan::RemoveMarks()
{
    for (TPlanPaintBox *box : {pbBeleg, pbWarte, pbSkala}) {
        if (box->Mark.isEmpty())
            continue;
        // The old rectangle is kept for the update, so only the marked part is repainted.
        const QRect old = box->Mark;
        box->Mark = QRect();
        box->update(old);
    }
    FRowMark = QRect();
    FColMark = QRect();
}

// A right press leaves the selection as it is and opens no menu while nothing is selected. Another
// button selects the bar under the mouse.
void TfrmZimmerplan::MousePressedWarte(const QPoint &pos, Qt::MouseButton button)
{
    if (!FBPD)
        return;
    // The right button opens the menu of the bar selected last.
    if (button == Qt::RightButton) {
        if (FSelResNr != -1)
            PopupBelegAction->popup(pbWarte->mapToGlobal(pos));
        return;
    }
    // The first visible line goes along, so the position is matched to the lines as they are
    // scrolled now.
    TZeitItem *bar = WaitBarAt(*FBPD, View().Geometry(PlanLabelWidth, pbWarte->width()), pos,
                               FFirstLine, View().WarteHeight());
    // A bar without a Beleg counts like empty space and clears the selection.
    if (bar && bar->Beleg)
        SelectReservation(bar->Beleg->ResNr);
    else
        ClearSelection();
}
