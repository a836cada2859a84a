#pragma once

#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"
#include "roomplan/planaktion.h"
#include "roomplan/planhint.h"
#include "roomplan/plandrag.h"
#include "roomplan/plannavigation.h"
#include "roomplan/planundo.h"

#include "roomplan/plangeometry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QMenu;
class QScrollBar;
class TBPlanHintWindow;
class QSplitter;
class QToolButton;
class TLegendShape;
class TMonthTabStrip;
class TPlanPaintBox;
struct TPlanView;

// "Belegungsplan": rooms from top to bottom, days from left to right, the reservations as bars,
// the time scale with the season and event strips above and the reservations without a room in
// the waiting area below. The bottom strip moves through time: period buttons, continuous
// scrolling, month tabs.
class TfrmZimmerplan : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmZimmerplan(QWidget *owner = nullptr);
    ~TfrmZimmerplan() override;

    // The visible frame: the days AktZf.a to AktZf.e - 1.
    const TZf &AktZf() const { return FAktZf; }
    const TZf &VarZf() const { return FVarZf; }
    const TBPConfTimeSet &ActiveTimeSet() const { return FActiveTimeSet; }
    const TBPConfFilter &ActiveFilterSet() const { return FActiveFilterSet; }
    const TMonthTabs &MonthTabs() const { return FTabs; }
    TBPData *BPD() const { return FBPD.get(); }
    bool TimeScrolling() const { return FTimeScrolling; }
    // How long a shown hint stays before it follows the mouse: on the bars and on the waiting
    // area.
    static constexpr int HintReshowMs = 1000;
    static constexpr int WarteHintReshowMs = 750;

    // The selection is kept by reservation number, so that no read invalidates it.
    int SelectedResNr() const { return FSelResNr; }
    void SelectReservation(int ResNr);
    void ClearSelection();

    // The first shown room row at the top of the bar area, as an index into the shown rows.
    int FirstVisibleRow() const { return FFirstRow; }
    int FirstVisibleWarteLine() const { return FFirstLine; }
    QScrollBar *RoomScrollBar() const { return sbBeleg; }
    QScrollBar *WarteScrollBar() const { return sbWarte; }

    void ReloadPlan(bool Reset, bool CacheUpDown);
    void LayoutWarteRows();
    void RepaintPlan();
    void BPlanFilter();
    void ApplyPlanSettings();

    // Navigation as the buttons, tabs and menus do it.
    void SetTimeSet(int days); // 7, 14 or 31
    void GotoToday();
    // The frame around a day, as "Heute" does with today.
    void PositionOn(const TDateTime &day);
    void ChooseZeitraum();
    void ClickMonthTab(int index);
    void MonthBack();
    void MonthForward();
    void YearJump(int years);
    void SetKategorie(const QString &ObjTyp); // empty: all categories
    void SetSortOrder(int SortOrder);
    void StartTimeScroll(bool Backwards);
    void StopTimeScroll();

    // The period dialog's answers, for the tests; null: the dialog itself.
    std::function<bool(TDateTime &Von, TDateTime &Bis)> AskZeitraum;

    // Editing: the mode, the actions by object name, the undo list.
    TZimmerPlanMode ZPMode() const { return FMode; }
    void ModeExecute(TZimmerPlanMode mode);
    QAction *PlanAction(const QString &name) const { return FActions.value(name); }
    void RunAction(const QString &name);
    const TPlanUndoList &UndoList() const { return FUndo; }
    // Undoes entry k and every newer one, after the question.
    void UndoEntries(int k);
    void UpdateActions();
    // Whether the user holds a right; null: the logged-in user's rights.
    std::function<bool(int right)> HasRight;
    // Periods dragged out and not yet booked.
    const QList<TNeuePeriode> &NewResItems() const { return FNewRes; }

    // The hint text of what lies under pos in the bar area or the waiting area.
    QString HintAt(bool warte, const QPoint &pos) const;

protected:
    // The category overview's differences.
    virtual bool KeepsFilterOnPlanChange() const { return true; }
    virtual THintArt BarHintArt() const { return THintArt::Plan; }
    // Runs Refresh now, or once the operation that waits for a dialog or a drag ends.
    void RefreshWhenIdle();
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void BuildToolBar(class QVBoxLayout *layout);
    void BuildBottomStrip(class QVBoxLayout *layout);
    void BuildKategorieMenu();
    void SetKategorieCaption();
    void FillMonthTabs();
    void AddMonthTabs();
    void SyncMonthTab();
    void ScrollStep();
    void SetupRoomScroll();
    void SetupWarteScroll();
    void ShowPeriodButton(QToolButton *pressed);
    void ReadErrorOnce();
    void ReSetActiveTimeSet();
    void OpenSettings();
    TPlanView View() const;
    void PaintBeleg(class QPainter &p);
    void PaintWarte(class QPainter &p);
    void PaintSkala(class QPainter &p);
    void PaintSaison(class QPainter &p);
    void MouseMovedBeleg(const QPoint &pos);
    void MouseMovedWarte(const QPoint &pos);
    void MousePressedBeleg(const QPoint &pos, Qt::MouseButton button);
    void MousePressedWarte(const QPoint &pos, Qt::MouseButton button);
    void MouseDraggedBeleg(const QPoint &pos);
    // Scrolls the days while a drag is held at the frame's first or last day.
    void FollowDragWithTime();
    void UpdateEditAction(const QPoint &pos);
    void MouseReleasedBeleg(const QPoint &pos, Qt::MouseButton button,
                            Qt::KeyboardModifiers modifiers);
    void MouseDoubleClicked(const QPoint &pos, bool warte);
    void BuildActions(class QToolBar *bar);
    void BuildRoomStatusMenu();
    void SetRoomStatus(int tag);
    void FillUndoMenu();
    void PaintDrag(class QPainter &p);
    bool UserHasRight(int right) const;
    TPlanGeometry BelegGeometry() const;
    TObjektRow *RowAtY(int y) const;
    // The selected bar as the user sees it; ResNr 0 when none is selected.
    TBarSeen SelectedSeen() const;
    void EditBuchung();
    // Booking BuchNr was deleted at another workstation: said so, and the plan, which still
    // shows its bars, is read anew once the operation ends.
    bool GeloeschtGemeldet(int BuchNr);
    void NewBuchung();
    void BookNewResItems();
    // After a stored change: reload with reset, select ResNr (-2: keep), repaint.
    void AfterChange(int ResNr = -2);
    void Finish(TPlanResult result);
    void Refresh();
    // Operations that wait for a dialog or a drag keep numbers only; a broadcast arriving
    // meanwhile is handled once they end.
    struct TBusy;
    int FBusy = 0;
    bool FPlanChangePending = false;
    bool FRefreshPending = false;

    void RemoveMarks();
    void RestoreWarteHeight();
    void SaveWarteHeight();
    void NavigationDone();

    std::unique_ptr<TBPData> FBPD;
    TZf FAktZf, FVarZf;
    TBPConfTimeSet FActiveTimeSet;
    TBPConfFilter FActiveFilterSet;
    TMonthTabs FTabs;
    int FSelResNr = -1;
    int FSelBuchNr = -1;
    bool FTimeScrolling = false;
    bool FScrollBackwards = false;
    QTimer FScrollTimer;
    QElapsedTimer FLastScrollStep;
    int FFirstRow = 0;
    int FFirstLine = 0;
    int FShownCount = -1;
    bool FErrorShown = false;
    bool FMarksActive = true;
    bool FBelegPainted = false, FWartePainted = false;
    QRect FRowMark; // on the bar area or the waiting area, as FRowMarkOnWarte says
    bool FRowMarkOnWarte = false;
    QRect FColMark; // on the scale
    bool FWarteRestored = false;

    TPlanPaintBox *pbSkala = nullptr;
    TPlanPaintBox *pbSaison = nullptr;
    TPlanPaintBox *pbBeleg = nullptr;
    TPlanPaintBox *pbWarte = nullptr;
    QWidget *pnMain = nullptr;
    QWidget *pnSkala = nullptr;
    QWidget *pnSkalamini = nullptr;
    QWidget *pnWarte = nullptr;
    QSplitter *Splitter1 = nullptr;
    QScrollBar *sbBeleg = nullptr;
    QScrollBar *sbWarte = nullptr;
    QToolButton *btnKategorie = nullptr;
    QToolButton *btnScrollLeft = nullptr;
    QToolButton *btnScrollRight = nullptr;
    QToolButton *btnHeute = nullptr;
    QToolButton *btn7 = nullptr;
    QToolButton *btn14 = nullptr;
    QToolButton *btn31 = nullptr;
    QToolButton *btnFrei = nullptr;
    TMonthTabStrip *tsClickMonth = nullptr;
    QList<TLegendShape *> FLegend;

    TZimmerPlanMode FMode = ZPM_New;
    TResEditAction FEditAction = REA_None;
    TPlanDrag FDrag;
    TBarSeen FDragSeen; // the bar pressed: what a drag changes, also once scrolled out of sight
    QPoint FDragPos; // the mouse at the drag's last move, followed again after a time scroll
    bool FButtonDown = false;
    int FPressObjNr = 0; // the room row under the press
    int FDragObjNr = 0; // the room row the drag bar is on
    QPoint FMenuPos; // the press that opened the room status menu
    QList<TNeuePeriode> FNewRes;
    TPlanUndoList FUndo;
    QHash<QString, QAction *> FActions;
    QToolButton *btnUndo = nullptr;
    QMenu *mnuUndo = nullptr;
    QMenu *PopupBelegAction = nullptr;
    QMenu *PopupObjekt = nullptr;
    // Hidden whenever the mouse leaves the bars; nothing on the plan shows it.
    TBPlanHintWindow *BPlanHintWnd = nullptr;
    // A hint on the screen is asked again for what lies under the mouse after its reshow time.
    QTimer FHintTimer;
    bool FHintOnWarte = false;
    void HintFollows(bool warte);
    void ReshowHint();
};
