// The room plan's editing: the modes and drags, the booking actions of the toolbar and the
// context menus, the room status menu and the undo list.

#include "billing/ui/billingentries.h"
#include "booking/buchungspeicher.h"
#include "booking/prices/preisvarianten.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "roomplan/planfilter.h"
#include "roomplan/ui/dlgplandruck.h"
#include "roomplan/ui/frmzimmerplan.h"
#include "roomplan/ui/plancolors.h"
#include "roomplan/ui/planpaintbox.h"
#include "roomplan/ui/planpainter.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>

namespace {

// Shown by EditBuchung when loading fails although the booking was not deleted elsewhere; a
// deleted one gets its own text from GeloeschtGemeldet.
const QString kNichtGeladen = QStringLiteral("Buchung konnte nicht geladen werden.");

QString DateText(const TDateTime &t)
{
    return t.date().toString(FormatSettings.ShortDateFormat);
}

} // namespace

// Counts an operation that waits for a dialog; when the last ends, a plan change that arrived
// meanwhile is handled once.
struct TfrmZimmerplan::TBusy
{
    // Operations nest: RunAction holds one count while EditBuchung takes a second, so FBusy goes
    // 1, 2, 1, 0 and only the outermost end goes on to the pending work.
    explicit TBusy(TfrmZimmerplan *w) : W(w) { ++W->FBusy; }
    ~TBusy()
    {
        // A held mouse button counts as an operation too. Whoever ends a drag must therefore clear
        // FButtonDown before its TBusy goes out of scope, as MouseReleasedBeleg does, or the
        // pending work stays where it is.
        if (--W->FBusy > 0 || W->FButtonDown)
            return;
        // The event is posted, not handled here, so that the reload runs from the event loop after
        // the operation's own code has returned. A pending plan change goes before a pending
        // refresh.
        if (W->FPlanChangePending) {
            QCoreApplication::postEvent(W, new QEvent(QEvent::Type(WM_PLAN_CHANGED)));
        } else if (W->FRefreshPending) {
            // Cleared before the timer is set, so that the end of another operation does not
            // schedule a second refresh. The form is the timer's context object: if it is
            // destroyed first, the call is dropped.
            W->FRefreshPending = false;
            QTimer::singleShot(0, W, [w = W] { w->Refresh(); });
        }
    }
    // A copy would lower FBusy a second time for a single increment.
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
    TfrmZimmerplan *W;
};

// Creates one QAction per definition and keeps it in FActions. The toolbar and the context menu
// then take the same objects by name, so enabling or hiding an action acts on both places. The
// names listed below must exist in PlanActionDefs, as a missing one yields a null pointer.
void TfrmZimmerplan::BuildActions(QToolBar *bar)
{
    // The group is exclusive by default: checking one mode unchecks the one before.
    auto *modes = new QActionGroup(this);
    for (const TPlanActionDef &d : PlanActionDefs()) {
        auto *a = new QAction(d.Caption, this);
        a->setObjectName(d.Name);
        a->setToolTip(d.Hint);
        a->setProperty("Tag", d.Right);
        const QString name = d.Name;
        connect(a, &QAction::triggered, this, [this, name] { RunAction(name); });
        if (name.startsWith(u"Mode")) {
            a->setCheckable(true);
            modes->addAction(a);
        }
        FActions.insert(name, a);
    }
    // Matches the initial value of FMode, which is ZPM_New.
    FActions.value(QStringLiteral("ModeNew"))->setChecked(true);

    // The undo button with the newest ten entries, first, so that a narrow window shows it.
    btnUndo = new QToolButton;
    btnUndo->setObjectName(QStringLiteral("btnUndo"));
    btnUndo->setText(QString::fromUtf8("Rückgängig"));
    btnUndo->setToolTip(QString::fromUtf8("Rückgängig"));
    btnUndo->setProperty("Tag", 100);
    btnUndo->setPopupMode(QToolButton::MenuButtonPopup);
    mnuUndo = new QMenu(btnUndo);
    mnuUndo->setObjectName(QStringLiteral("mnuUndo"));
    btnUndo->setMenu(mnuUndo);
    // The list is built only when the menu opens, so it need not be kept in step with FUndo.
    connect(mnuUndo, &QMenu::aboutToShow, this, &TfrmZimmerplan::FillUndoMenu);
    // A click on the button itself takes back the newest entry, number 0; only the arrow beside it
    // opens the menu.
    connect(btnUndo, &QToolButton::clicked, this, [this] { UndoEntries(0); });
    // On a bar without actions value(0) is null, and insertWidget then appends.
    bar->insertWidget(bar->actions().value(0), btnUndo);
    bar->addSeparator();
    for (const char *name : {"ModeNew", "ModeAdd", "ModeEdit", "ModeMove", "ModeMoveTo"})
        bar->addAction(FActions.value(QString::fromLatin1(name)));
    const QList<QStringList> toolGroups = {
        {"BuchungNeu", "BuchungEdit", "BuchungDruck"},
        {"BuchungPlandruck"},
        {"BuchungCheckIn", "BuchungCheckOut", "BuchungGruppenCheckIn", "BuchungGruppenCheckOut"},
        {"BuchungLeistErfassung", "BuchungRechnung"},
        {"BuchungSuche"},
    };
    for (const QStringList &group : toolGroups) {
        // The mode buttons already stand on the bar, so each group, the first included, gets a
        // separator in front; the context menu below starts empty and skips its first one.
        bar->addSeparator();
        for (const QString &name : group)
            bar->addAction(FActions.value(name));
    }


    PopupBelegAction = new QMenu(this);
    PopupBelegAction->setObjectName(QStringLiteral("PopupBelegAction"));
    const QList<QStringList> groups = {
        {"BuchungNeu", "BuchungEdit", "BuchungDruck"},
        {"acMeldeschein"},
        {"BuchungCheckIn", "BuchungCheckOut", "BuchungReCheckIn", "BuchungReCheckOut",
         "BuchungOptionBest"},
        {"BuchungGruppenCheckIn", "BuchungGruppenCheckOut", "BuchungGruppenOptionBest"},
        {"BuchungLeistErfassung", "BuchungRechnung"},
        {"BuchungSuche"},
        {"BuchungNoShow", "BuchungAngebot"},
    };
    for (const QStringList &group : groups) {
        if (!PopupBelegAction->isEmpty())
            PopupBelegAction->addSeparator();
        for (const QString &name : group)
            PopupBelegAction->addAction(FActions.value(name));
    }
    // Which status items make sense follows the selected reservation.
    connect(PopupBelegAction, &QMenu::aboutToShow, this, [this] {
        // The reservation is looked up by number each time the menu opens, as a reload may have
        // replaced the items since the last time.
        const TBelegItem *r = FBPD ? FBPD->GetBelegItemByResNr(FSelResNr) : nullptr;
        if (!r)
            return;
        // The status items exclude each other: a reservation of type rtOption shows
        // BuchungAngebot, and others show BuchungNoShow. Confirming is offered for an option that
        // is not yet an offer.
        const bool option = r->ResTyp == rtOption;
        FActions.value(QStringLiteral("BuchungOptionBest"))
            ->setVisible(option && r->ResStatus != resOffer);
        FActions.value(QStringLiteral("BuchungNoShow"))->setVisible(!option);
        FActions.value(QStringLiteral("BuchungAngebot"))->setVisible(option);
        // A local booking is loaded, so that opening the menu leaves FBPD->Buchung, on which the
        // actions work, untouched.
        TBuchung b;
        if (!b.LoadBuchung(r->BuchNr))
            return;
        // The group item looks at the whole booking, not just at the selected bar. With a fixed
        // room selected and a second room still an option, the single confirmation is hidden and
        // the group confirmation shown.
        const bool anyOption = std::any_of(b.ReservList.begin(), b.ReservList.end(), [](const auto &x) {
            return x->Typ == rtOption && x->Status != resOffer;
        });
        FActions.value(QStringLiteral("BuchungGruppenOptionBest"))->setVisible(anyOption);
    });
    BuildRoomStatusMenu();
    UpdateActions();
}

// Fills the menu with two blocks from the same status list. The tag carries both the status and
// the scope: for index 2, tag 2 sets the one room and tag 1002 all rooms. SetRoomStatus and the
// enabling below both split at 1000.
void TfrmZimmerplan::BuildRoomStatusMenu()
{
    PopupObjekt = new QMenu(this);
    PopupObjekt->setObjectName(QStringLiteral("PopupObjekt"));
    QStringList status;
    TDMCommon::GetReinigungsStatusList(status);
    const auto add = [this](const QString &caption, int tag) {
        QAction *a = PopupObjekt->addAction(caption);
        a->setObjectName(QStringLiteral("status%1").arg(tag));
        a->setProperty("Tag", tag);
        connect(a, &QAction::triggered, this, [this, tag] { SetRoomStatus(tag); });
    };
    for (int i = 0; i < status.size(); ++i)
        add(QString::fromUtf8("Zimmerstatus auf \"%1\" setzen").arg(status[i]), i);
    PopupObjekt->addSeparator();
    for (int i = 0; i < status.size(); ++i)
        add(QString::fromUtf8("Alle auf \"%1\" setzen").arg(status[i]), 1000 + i);
    connect(PopupObjekt, &QMenu::aboutToShow, this, [this] {
        // FMenuPos is stored by MouseReleasedBeleg before the popup. Below the last room there is
        // no row, and only the items for all rooms stay enabled.
        const bool onRow = RowAtY(FMenuPos.y()) != nullptr;
        for (QAction *a : PopupObjekt->actions())
            if (!a->isSeparator() && a->property("Tag").toInt() < 1000)
                a->setEnabled(onRow);
    });
}

// Stores the status first and changes the rows in memory only on success, so that the plan shows
// the new status with a repaint and without being read again. Tags below 1000 mean the room under
// FMenuPos, the others all rooms.
void TfrmZimmerplan::SetRoomStatus(int tag)
{
    if (!FBPD || !DMCommon)
        return;
    const QString failed = QStringLiteral("Fehler beim Setzen des Zimmerstatus");
    if (tag < 1000) {
        TObjektRow *row = RowAtY(FMenuPos.y());
        if (!row)
            return;
        if (!DMCommon->SetObjektStatus(row->ObjNr, tag, false)) {
            ShowMsgDlg(failed, mtError, mbOK);
            return;
        }
        row->Status = tag;
    } else {
        if (ShowMsgDlg(QString::fromUtf8("Möchten Sie wirklich den Status aller Zimmer umsetzen ?"),
                       mtConfirmation, mbYes | mbNo)
            != mrYes)
            return;
        // Room number 0 together with true stands for all rooms here; tag 1002 gives status 2.
        if (!DMCommon->SetObjektStatus(0, tag - 1000, true)) {
            ShowMsgDlg(failed, mtError, mbOK);
            return;
        }
        for (const auto &row : FBPD->ObjRows)
            row->Status = tag - 1000;
    }
    pbBeleg->update();
}

// The order decides: a set HasRight answers alone, without a UserAdmin every right is granted, and
// with a UserAdmin but no current user none is.
bool TfrmZimmerplan::UserHasRight(int right) const
{
    if (HasRight)
        return HasRight(right);
    if (!UserAdmin)
        return true;
    return UserAdmin->CurrentUser && UserAdmin->CurrentUser->HasRight(right);
}

// Enabled states depend on the user's rights, on whether a reservation is selected and on the undo
// list. Call this after each change of one of them; nothing here notices such a change by itself.
void TfrmZimmerplan::UpdateActions()
{
    const bool bar = FSelResNr != -1;
    for (const TPlanActionDef &d : PlanActionDefs())
        if (QAction *a = FActions.value(d.Name))
            a->setEnabled(PlanActionEnabled(d, UserHasRight(d.Right), bar));
    if (btnUndo)
        btnUndo->setEnabled(!FUndo.IsEmpty());
}

void TfrmZimmerplan::ModeExecute(TZimmerPlanMode mode)
{
    FMode = mode;
    // The array is indexed by the mode's value, so its order must be that of TZimmerPlanMode.
    // RunAction holds the same list and turns the index back into the mode.
    static const char *names[] = {"ModeNew", "ModeAdd", "ModeEdit", "ModeMove", "ModeMoveTo"};
    // setChecked does not emit triggered, so RunAction is not entered again from here.
    if (QAction *a = FActions.value(QString::fromLatin1(names[mode])))
        a->setChecked(true);
    // Periods collected with Shift belong to the mode they were dragged in and are dropped when a
    // mode is chosen, even the same one again.
    if (!FNewRes.isEmpty()) {
        FNewRes.clear();
        RepaintPlan();
    }
}

// Built from View() on every call and not stored, so a drag that scrolls the days converts with
// the frame shown now.
TPlanGeometry TfrmZimmerplan::BelegGeometry() const
{
    return View().Geometry(PlanLabelWidth, pbBeleg->width());
}

// Returns null without plan data or when y lies on no shown row. What has to outlast a reload,
// such as the row of a drag, is kept as ObjNr and not as this pointer.
TObjektRow *TfrmZimmerplan::RowAtY(int y) const
{
    if (!FBPD)
        return nullptr;
    return RoomRowAt(ShownRoomRows(*FBPD), FFirstRow, View().RowHeight(), y);
}

// Copies what the user sees of the selected bar, so that it can still be used after a dialog
// during which the plan may have been read again. Without a selection ResNr is 0, which callers
// test.
TBarSeen TfrmZimmerplan::SelectedSeen() const
{
    const TBelegItem *r = FBPD ? FBPD->GetBelegItemByResNr(FSelResNr) : nullptr;
    return r ? TBarSeen::Of(*r) : TBarSeen();
}

// Decides while the mouse hovers what the next press will do: FEditAction is copied into the drag
// by MousePressedBeleg, and the cursor shows it beforehand. During a press both stay as they are.
void TfrmZimmerplan::UpdateEditAction(const QPoint &pos)
{
    if (FButtonDown || !FBPD)
        return;
    FEditAction = REA_None;
    // While periods are being collected no bar can be grabbed; each press then drags out another
    // period.
    if (FNewRes.isEmpty() && FSelResNr != -1) {
        const TZeitItem *bar = FBPD->BarOfRes(FSelResNr);
        const TObjektRow *row = RowAtY(pos.y());
        // Only on the row the bar was painted on: a bar scrolled away keeps its old rectangle.
        if (bar && bar->Beleg && row && row->ObjNr == bar->Beleg->ResObjNr)
            FEditAction = EditActionAt(FMode, bar->R, pos);
    }
    switch (FEditAction) {
    case REA_LeftSize:
    case REA_RightSize:
        pbBeleg->setCursor(Qt::SizeHorCursor);
        break;
    case REA_Move:
        pbBeleg->setCursor(Qt::SizeAllCursor);
        break;
    case REA_MoveTo:
        pbBeleg->setCursor(Qt::SizeVerCursor);
        break;
    default:
        pbBeleg->unsetCursor();
    }
}

// Starts a possible drag and selects the bar under the mouse. The button is not looked at, so a
// right press selects as well, and the menu opened on release refers to the bar clicked.
void TfrmZimmerplan::MousePressedBeleg(const QPoint &pos, Qt::MouseButton)
{
    if (!FBPD || FButtonDown)
        return;
    FButtonDown = true;
    FDrag = TPlanDrag();
    FDrag.Mode = FMode;
    FDrag.Action = FEditAction;
    FDrag.Press = pos;
    FDrag.ExactTimes = PreisVarianten.orvik;
    // First the bar selected until now, so that a press on an empty spot in ZPM_Add still knows
    // its booking; a bar under the mouse replaces it below.
    FDragSeen = SelectedSeen();
    const TObjektRow *row = RowAtY(pos.y());
    FPressObjNr = row ? row->ObjNr : 0;
    FDragObjNr = FPressObjNr;
    // Further periods are being collected: the selection must stay, as BookNewResItems takes the
    // booking to add to from it.
    if (!FNewRes.isEmpty())
        return;
    TZeitItem *bar = nullptr;
    if (row) {
        const int rowH = View().RowHeight();
        // Integer division gives the top of the row: with rows 24 pixels high, y = 50 lies in row
        // 2, whose top is 48.
        bar = BarAt(*row, BelegGeometry(), pos, (pos.y() / rowH) * rowH, rowH);
    }
    // A press beside the bars keeps the selection: adding periods to the selected booking
    // starts there.
    if (bar && bar->Beleg) {
        SelectReservation(bar->Beleg->ResNr);
        FDrag.BarTime = bar->Time;
        FDragSeen = TBarSeen::Of(*bar->Beleg);
    }
}

// Follows the mouse while the button is held. ZPM_New needs no bar, the other modes need the one
// noted at the press, and all need the edit right. FDrag works out the period; this method adds
// the room, the hint and the scrolling at the frame's edges.
void TfrmZimmerplan::MouseDraggedBeleg(const QPoint &pos)
{
    if (!FBPD || !(FMode == ZPM_New || FDragSeen.ResNr != 0) || !UserHasRight(PlanEditRight))
        return;
    FDragPos = pos;
    const bool moves = FMode == ZPM_Move || FMode == ZPM_MoveTo;
    const TObjektRow *under = RowAtY(pos.y());
    // Moves go to the room under the mouse. The other modes stay on the row of the press, however
    // far the mouse wanders up or down.
    const bool hasRow = moves ? under != nullptr : FPressObjNr != 0;
    const bool wasStarted = FDrag.Started;
    const TPlanGeometry g = BelegGeometry();
    const bool changed = FDrag.Move(pos, hasRow, [&g](int x) { return g.XToTime(x); });
    if (!FDrag.Started)
        return;
    // Done once, at the step where the press turns into a drag: a new reservation has nothing to
    // do with the bar selected before.
    if (!wasStarted && FMode == ZPM_New)
        ClearSelection();
    // Between rooms or below the last one the drag bar stays on the last room reached.
    if (moves && under)
        FDragObjNr = under->ObjNr;
    // A move can change the room while the period stays the same, so it is always repainted.
    if (changed || moves)
        pbBeleg->update();
    QString hint = DateText(FDrag.Time.a) + QStringLiteral(" bis ") + DateText(FDrag.Time.e);
    const TObjektRow *target = FBPD->GetObjRowByNr(FDragObjNr);
    if (moves && target)
        hint += (FMode == ZPM_Move ? QStringLiteral("\numbuchen auf ") : QStringLiteral("\numziehen auf "))
            + QString::number(target->ObjNr) + QStringLiteral(" (") + target->ObjTyp
            + QLatin1Char(')');
    const int dy = FMode == ZPM_Edit ? 10 : FMode == ZPM_Move || FMode == ZPM_MoveTo ? 15 : 20;
    // Only x follows the mouse; the height is that of the press plus the offset, so the hint keeps
    // its line during the drag.
    QToolTip::showText(pbBeleg->mapToGlobal(QPoint(pos.x(), FDrag.Press.y() + dy)), hint, pbBeleg);
    FollowDragWithTime();
}

// Stops a scroll when the drag has left the edge or changed sides, then starts one in the wanted
// direction. If it runs forwards and the direction becomes -1, false differs from true, so it is
// stopped and started backwards; at direction 1 it runs on without a stop.
void TfrmZimmerplan::FollowDragWithTime()
{
    const int direction = FDrag.ScrollDirection(FAktZf);
    if (direction == 0 || FScrollBackwards != (direction < 0))
        StopTimeScroll();
    if (direction != 0)
        StartTimeScroll(direction < 0);
}

void TfrmZimmerplan::MouseReleasedBeleg(const QPoint &pos, Qt::MouseButton button,
                                        Qt::KeyboardModifiers modifiers)
{
    if (!FButtonDown)
        return;
    // Must come before the TBusy below, whose destructor leaves pending refreshes alone as long as
    // the button counts as down.
    FButtonDown = false;
    StopTimeScroll();
    TBusy busy(this);
    // The press never became a drag, so it was a click; only the right button does something more.
    // The place of the press, not of the release, picks the menu: room status over the room names,
    // booking actions elsewhere.
    if (!FDrag.Started) {
        if (button != Qt::RightButton)
            return;
        if (FDrag.Press.x() < PlanLabelWidth) {
            FMenuPos = FDrag.Press;
            PopupObjekt->popup(pbBeleg->mapToGlobal(pos));
        } else {
            PopupBelegAction->popup(pbBeleg->mapToGlobal(pos));
        }
        return;
    }
    QToolTip::hideText();
    // The drag is copied and reset before anything is stored: the dialogs that may follow let the
    // plan repaint, and PaintDrag must then no longer show the bar.
    const TPlanDrag drag = FDrag;
    FDrag = TPlanDrag();
    FEditAction = REA_None;
    pbBeleg->update();
    // Found by number, as the rows may have been read again during the drag. Null when the drag
    // never had a room.
    const TObjektRow *target = FBPD->GetObjRowByNr(FDragObjNr);
    switch (FMode) {
    case ZPM_New:
    case ZPM_Add:
        if (drag.HasPeriod() && target)
            FNewRes << TNeuePeriode {drag.Time.a, drag.Time.e, target->ObjTyp, target->ObjNr,
                                     target->ObjBetten};
        // With Shift held the user collects further periods.
        if (modifiers & Qt::ShiftModifier)
            return;
        if (!FNewRes.isEmpty())
            BookNewResItems();
        // Cleared whether the dialog was confirmed or cancelled. Leftover periods would otherwise
        // stay painted and be booked with the next drag.
        FNewRes.clear();
        RepaintPlan();
        return;
    default:
        break;
    }
    const TBarSeen seen = FDragSeen;
    if (seen.ResNr == 0 || !target)
        return;
    // A move released over the room names or below the last room goes nowhere.
    if ((FMode == ZPM_Move || FMode == ZPM_MoveTo)
        && (pos.x() < PlanLabelWidth || !RowAtY(pos.y())))
        return;
    TPlanAktion aktion(*FBPD->Buchung, &FUndo);
    // Nothing is stored unless something differs: the period in ZPM_Edit, period or room in
    // ZPM_Move, the room in ZPM_MoveTo, which passes on only the start of the dragged time. A bar
    // put back where it was causes neither a save nor an undo entry.
    if (FMode == ZPM_Edit && drag.HasPeriod() && drag.PeriodChanged())
        Finish(aktion.Veraendern(seen, drag.Time.a, drag.Time.e));
    else if (FMode == ZPM_Move && drag.HasPeriod()
             && (drag.PeriodChanged() || target->ObjNr != seen.ObjNr))
        Finish(aktion.Umbuchen(seen, drag.Time.a, drag.Time.e, target->ObjTyp, target->ObjNr));
    else if (FMode == ZPM_MoveTo && target->ObjNr != seen.ObjNr)
        Finish(aktion.Umziehen(seen, drag.Time.a, target->ObjTyp, target->ObjNr));
}

void TfrmZimmerplan::MouseDoubleClicked(const QPoint &pos, bool warte)
{
    if (!FBPD || FSelResNr == -1 || !UserHasRight(PlanEditRight))
        return;
    // Only on the selected bar itself.
    TZeitItem *bar = nullptr;
    if (warte) {
        bar = WaitBarAt(*FBPD, View().Geometry(PlanLabelWidth, pbWarte->width()), pos, FFirstLine,
                        View().WarteHeight());
    } else if (const TObjektRow *row = RowAtY(pos.y())) {
        const int rowH = View().RowHeight();
        bar = BarAt(*row, BelegGeometry(), pos, (pos.y() / rowH) * rowH, rowH);
    }
    // A press beside the bars keeps the selection, so without this test a double click on an empty
    // spot would open the selected booking.
    if (bar && bar->Beleg && bar->Beleg->ResNr == FSelResNr)
        EditBuchung();
}

// Common end of the plan's actions: Done and Stale read the plan again, other results leave it as
// it is.
void TfrmZimmerplan::Finish(TPlanResult result)
{
    // A reservation changed elsewhere is shown as it is stored now.
    if (result == TPlanResult::Done || result == TPlanResult::Stale)
        AfterChange();
    UpdateActions();
}

// The number decides the selection after the reload: -1 clears it, 0 and above selects that
// reservation, and the default -2 meets neither branch and keeps it. The reload comes first, so
// that the selection is made on the new data.
void TfrmZimmerplan::AfterChange(int ResNr)
{
    ReloadPlan(true, true);
    if (ResNr == -1)
        ClearSelection();
    else if (ResNr >= 0)
        SelectReservation(ResNr);
    LayoutWarteRows();
    RepaintPlan();
    UpdateActions();
}

// Answers for bars first and for out-of-order periods only where no bar lies. An empty string
// means there is nothing to show. Bars in the waiting area have no room, hence the empty room
// text.
QString TfrmZimmerplan::HintAt(bool warte, const QPoint &pos) const
{
    if (!FBPD)
        return QString();
    if (warte) {
        const TZeitItem *bar = WaitBarAt(*FBPD, View().Geometry(PlanLabelWidth, pbWarte->width()),
                                         pos, FFirstLine, View().WarteHeight());
        return bar && bar->Beleg ? BarHintText(*bar->Beleg, QString(), THintArt::Warte) : QString();
    }
    const TObjektRow *row = RowAtY(pos.y());
    if (!row)
        return QString();
    const int rowH = View().RowHeight();
    const int top = (pos.y() / rowH) * rowH;
    if (const TZeitItem *bar = BarAt(*row, BelegGeometry(), pos, top, rowH); bar && bar->Beleg) {
        // A short name of blanks counts as none, and the room number is shown instead.
        const QString kurz = row->ObjKBez.trimmed();
        const QString room = BPConf.Display.ShowKurzBez && !kurz.isEmpty()
            ? kurz
            : QString::number(row->ObjNr);
        return BarHintText(*bar->Beleg, room, BarHintArt());
    }
    if (const TZeitItem *ooo = OutOfOrderAt(*row, BelegGeometry(), pos, top, rowH);
        ooo && ooo->OutOfOrder)
        return OutOfOrderHintText(*ooo->OutOfOrder);
    return QString();
}

// Several requests during one operation end in a single refresh, since only a flag is set. Callers
// that hold a TBusy themselves, such as EditBuchung, always get the delayed one, which runs after
// their dialog code has finished.
void TfrmZimmerplan::RefreshWhenIdle()
{
    if (FBusy > 0 || FButtonDown) {
        FRefreshPending = true;
        return;
    }
    Refresh();
}

void TfrmZimmerplan::Refresh()
{
    ReloadPlan(true, true);
    LayoutWarteRows();
    pbSkala->update();
    pbSaison->update();
    BPlanFilter();
}

// Loads the booking, lets the dialog edit it and brings undo list and plan up to date. The undo
// entry is pushed before the dialog, while the stored booking is still unchanged, then completed
// by Settle on success or removed by Drop on cancel.
void TfrmZimmerplan::EditBuchung()
{
    const TBarSeen seen = SelectedSeen();
    if (seen.ResNr == 0 || !FrontdeskEntry::ExecBuchungDlg || !FBPD)
        return;
    TBusy busy(this);
    TBuchung &b = *FBPD->Buchung;
    if (!b.LoadBuchung(seen.BuchNr)) {
        if (!GeloeschtGemeldet(seen.BuchNr))
            ShowMsgDlg(kNichtGeladen, mtError, mbOK);
        return;
    }
    // The result is kept because Settle and Drop name no entry: called after a refused Push they
    // would not concern this change.
    const bool pushed =
        FUndo.Push(QString::fromUtf8("Änderung"), false, seen.BuchNr, QString::number(seen.ObjNr));
    // The dialog gets variables, not the fields of seen, and may change them; the reservation
    // number it leaves is selected afterwards.
    int nr = seen.BuchNr;
    int resNr = seen.ResNr;
    // What the dialog's saves change in the accounts, each recorded inside its save.
    const TKontoMitschnitt saves(seen.BuchNr);
    if (FrontdeskEntry::ExecBuchungDlg(this, bmEdit, nr, resNr, &b)) {
        if (pushed)
            FUndo.Settle(b.StoredVersion, saves);
        AfterChange(resNr);
    } else {
        if (pushed)
            FUndo.Drop();
        // The dialog may have refused the booking as deleted or changed elsewhere: the plan
        // shows it as it is stored now.
        RefreshWhenIdle();
    }
    UpdateActions();
}

// Returns true when the booking is gone and the user has been told. Callers use it to replace
// their general load error, or as a check before opening a window. A number of 0 or less is no
// stored booking and gives false without asking.
bool TfrmZimmerplan::GeloeschtGemeldet(int BuchNr)
{
    if (BuchNr <= 0 || !TBuchungSpeicher::Geloescht(BuchNr))
        return false;
    ShowMsgDlg(TBuchungSpeicher::GeloeschtText(
                   BuchNr, QStringLiteral("Der Belegungsplan wird neu geladen.")),
               mtWarning, mbOK);
    RefreshWhenIdle();
    return true;
}

// Unlike an edit, the undo entry is pushed after the dialog, because the booking's number is known
// only then. The bar selected meanwhile supplies just the room shown in the entry.
void TfrmZimmerplan::NewBuchung()
{
    if (!FrontdeskEntry::ExecBuchungDlg)
        return;
    TBusy busy(this);
    int nr = 0;
    int resNr = -1;
    // The saves of the new booking, so that its undo deletes only what they wrote.
    const TKontoMitschnitt saves(0);
    if (!FrontdeskEntry::ExecBuchungDlg(this, bmNew, nr, resNr, nullptr))
        return;
    const TBarSeen seen = SelectedSeen();
    FUndo.Push(QStringLiteral("Neuanlage"), true, nr,
               seen.ResNr ? QString::number(seen.ObjNr) : QString(), &saves);
    AfterChange();
}

// Turns the collected periods into reservations and opens the booking dialog on them: in ZPM_Add
// within the selected booking, otherwise in a new one. The caller clears FNewRes afterwards,
// whatever the outcome.
void TfrmZimmerplan::BookNewResItems()
{
    if (!FrontdeskEntry::ExecBuchungDlg || !FBPD)
        return;
    const bool add = FMode == ZPM_Add;
    const TBarSeen seen = SelectedSeen();
    if (add && seen.BuchNr <= 0)
        return;
    TBuchung &b = *FBPD->Buchung;
    // No undo list is passed, since the entry is made below, around the dialog that does the
    // saving.
    TPlanAktion aktion(b, nullptr);
    if (const TPlanResult r = aktion.NeueReservierungen(FNewRes, add ? seen.BuchNr : 0);
        r != TPlanResult::Done) {
        if (r == TPlanResult::Stale)
            RefreshWhenIdle();
        return;
    }
    const QString room = seen.ResNr ? QString::number(seen.ObjNr) : QString();
    // Only an existing booking has an earlier state to record before the dialog. A new one gets
    // its entry after the save, marked true, and its account changes are recorded under number 0
    // until then.
    const bool pushed = add && FUndo.Push(QString::fromUtf8("Änderung"), false, seen.BuchNr, room);
    int nr = b.Nr;
    int resNr = -1;
    const TKontoMitschnitt saves(add ? seen.BuchNr : 0);
    if (FrontdeskEntry::ExecBuchungDlg(this, add ? bmEdit : bmNew, nr, resNr, &b)) {
        if (pushed)
            FUndo.Settle(b.StoredVersion, saves);
        else if (!add)
            FUndo.Push(QStringLiteral("Neuanlage"), true, nr, room, &saves);
        AfterChange();
    } else {
        if (pushed)
            FUndo.Drop();
        RefreshWhenIdle();
    }
    UpdateActions();
}

// Single entry for toolbar, menus and callers that use an action's name. Right and selection are
// tested again here, because a call by name does not pass through the enabled state of a QAction.
void TfrmZimmerplan::RunAction(const QString &name)
{
    if (!FBPD)
        return;
    const TPlanActionDef *d = PlanActionDef(name);
    if (!d || !PlanActionEnabled(*d, UserHasRight(d->Right), FSelResNr != -1))
        return;
    static const QStringList modes = {"ModeNew", "ModeAdd", "ModeEdit", "ModeMove", "ModeMoveTo"};
    // The index is the mode's value: "ModeMove" stands at 3 and becomes TZimmerPlanMode(3). Names
    // not in the list give -1 and go on below.
    if (const int m = int(modes.indexOf(name)); m >= 0) {
        ModeExecute(TZimmerPlanMode(m));
        return;
    }
    if (name == u"BuchungNeu") {
        NewBuchung();
        return;
    }
    if (name == u"BuchungPlandruck") {
        // The visible frame ends before AktZf.e: its last day is the last one printed.
        TBPDruckProp p;
        p.von = FAktZf.a.dateOnly();
        // A week from 1 June has AktZf.e on 8 June, and 7 June is printed as the last day.
        p.bis = FAktZf.e.addDays(-1).dateOnly();
        p.oben = 0;
        p.unten = 0;
        p.links = 5;
        p.rechts = 0;
        if (ExecPlandruckDlg(this, p))
            PrintBelegungsplan(p, this);
        return;
    }
    if (name == u"BuchungSuche") {
        if (!FrontdeskEntry::ExecFindGastBuch)
            return;
        TBusy busy(this);
        int buchNr = -1, resNr = -1, kndNr = -1, zimmer = 0, gast = 0;
        TDateTime datum = TDateTime::Today();
        if (!FrontdeskEntry::ExecFindGastBuch(this, buchNr, resNr, kndNr, stModeGast, true, true,
                                              datum, zimmer, gast))
            return;
        // The reservation found may lie outside the visible days, so the frame is moved to its
        // date and the plan brought up to date before it is selected.
        FAktZf = FrameAround(datum, FActiveTimeSet);
        NavigationDone();
        SelectReservation(resNr);
        return;
    }
    // Everything from here on works on the selected reservation; the actions above need none and
    // have returned already.
    const TBarSeen seen = SelectedSeen();
    if (seen.ResNr == 0)
        return;
    TBusy busy(this);
    TBuchung &b = *FBPD->Buchung;
    TPlanAktion aktion(b, &FUndo);
    if (name == u"BuchungEdit") {
        EditBuchung();
    } else if (name == u"BuchungDruck") {
        // The windows these open read the booking themselves; one deleted elsewhere is said
        // so here, before any of them shows.
        if (FrontdeskEntry::PrintBuchung && !GeloeschtGemeldet(seen.BuchNr))
            FrontdeskEntry::PrintBuchung(seen.BuchNr, false);
    } else if (name == u"acMeldeschein") {
        if (!b.LoadBuchung(seen.BuchNr)) {
            if (!GeloeschtGemeldet(seen.BuchNr))
                ShowMsgDlg(QStringLiteral("Buchung/Buchungsgäste konnten nicht geladen werden."),
                           mtError, mbOK);
        } else if (FrontdeskEntry::ExecMeldeschein)
            FrontdeskEntry::ExecMeldeschein(this, seen.BuchNr);
    } else if (name == u"BuchungDelete") {
        // The reservation no longer exists, so the selection is cleared with -1 and the change is
        // announced. Any other result goes through Finish, which keeps the selection.
        if (const TPlanResult r = aktion.Loeschen(seen); r == TPlanResult::Done) {
            AfterChange(-1);
            if (GlobalRefresher)
                GlobalRefresher->SendRefreshMsg(this, WM_BUCHUNG_CHANGED, 0, 0);
        } else {
            Finish(r);
        }
    } else if (name == u"BuchungCheckIn") {
        Finish(aktion.CheckIn(seen));
    } else if (name == u"BuchungCheckOut") {
        Finish(aktion.CheckOut(seen));
    } else if (name == u"BuchungReCheckIn") {
        Finish(aktion.ReCheckIn(seen));
    } else if (name == u"BuchungReCheckOut") {
        Finish(aktion.ReCheckOut(seen));
    } else if (name == u"BuchungOptionBest") {
        Finish(aktion.OptionBestaetigen(seen));
    } else if (name == u"BuchungGruppenCheckIn") {
        Finish(aktion.GruppenCheckIn(seen));
    } else if (name == u"BuchungGruppenCheckOut") {
        Finish(aktion.GruppenCheckOut(seen));
    } else if (name == u"BuchungGruppenOptionBest") {
        Finish(aktion.GruppenOptionBestaetigen(seen));
    } else if (name == u"BuchungNoShow") {
        Finish(aktion.NoShow(seen));
    } else if (name == u"BuchungAngebot") {
        Finish(aktion.Angebot(seen));
    } else if (name == u"BuchungLeistErfassung") {
        if (!BillingEntry::ExecLeistKonten)
            return;
        b.InitBuchung();
        if (!b.LoadBuchung(seen.BuchNr)) {
            GeloeschtGemeldet(seen.BuchNr);
            return;
        }
        // Same order as in EditBuchung: entry first, then the recording of account changes, then
        // the window, and Drop or Settle by its answer.
        const bool pushed = FUndo.Push(QString::fromUtf8("Änderung"), false, seen.BuchNr,
                                       QString::number(seen.ObjNr));
        const TKontoMitschnitt saves(seen.BuchNr);
        if (!BillingEntry::ExecLeistKonten(this, b, -1, seen.ResNr, true, false, nullptr)) {
            if (pushed)
                FUndo.Drop();
        } else if (pushed) {
            FUndo.Settle(b.StoredVersion, saves);
        }
        UpdateActions();
    } else if (name == u"BuchungRechnung") {
        if (!BillingEntry::ExecRechKonten || GeloeschtGemeldet(seen.BuchNr))
            return;
        BillingEntry::ExecRechKonten(this, seen.BuchNr, false);
        if (GlobalRefresher)
            GlobalRefresher->SendRefreshMsg(this, WM_RECHNUNG_CHANGED, 0, 0);
    } else if (name == u"KurkartenDrucken") {
        if (FrontdeskEntry::ExecKurkarte && !GeloeschtGemeldet(seen.BuchNr))
            FrontdeskEntry::ExecKurkarte(this, seen.ResNr);
    }
}

// Rebuilt at each opening, so the k held by an item is its place in the list as shown, 0 being the
// newest.
void TfrmZimmerplan::FillUndoMenu()
{
    mnuUndo->clear();
    for (int k = 0; k < FUndo.Count() && k < TPlanUndoList::MenuEntries; ++k) {
        QAction *a = mnuUndo->addAction(FUndo.MenuCaption(k));
        // The final 1 is appended separately, because "u%11" would be read as place marker 11.
        // Entry 3 becomes "u31" with tag 103.
        a->setObjectName(QStringLiteral("u%1").arg(k) + QLatin1Char('1'));
        a->setProperty("Tag", 100 + k);
        connect(a, &QAction::triggered, this, [this, k] { UndoEntries(k); });
    }
}

void TfrmZimmerplan::UndoEntries(int k)
{
    // Also covers the empty list: Count() is 0, so the button's k = 0 ends here.
    if (k < 0 || k >= FUndo.Count())
        return;
    TBusy busy(this);
    if (ShowMsgDlg(FUndo.Question(k), mtConfirmation, mbYes | mbNo) == mrYes)
        FUndo.Undo(k);
    AfterChange();
    if (GlobalRefresher)
        GlobalRefresher->SendRefreshMsg(this, WM_BUCHUNG_CHANGED, 0, 0);
}

// Draws the collected periods and, above them, the bar being dragged. Both go through paintOne,
// which finds the room's row by number among the shown rows.
void TfrmZimmerplan::PaintDrag(QPainter &p)
{
    if (FNewRes.isEmpty() && !FDrag.Started)
        return;
    const QList<TObjektRow *> shown = ShownRoomRows(*FBPD);
    const int rowH = View().RowHeight();
    const TPlanGeometry g = BelegGeometry();
    const auto paintOne = [&](const TZf &t, int objNr, const QColor &fill, const QColor &frame,
                              const QString &text) {
        int index = -1;
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i]->ObjNr == objNr)
                index = i;
        // Catches two cases at once: a room scrolled off the top, and one the filter hides, whose
        // index stays -1.
        if (index < FFirstRow)
            return;
        // With FFirstRow 5 and rows of 24 pixels, the room at index 7 starts at 2 * 24 = 48.
        const int top = (index - FFirstRow) * rowH;
        if (top > pbBeleg->height())
            return;
        TZeitItem item;
        item.Time = t;
        const TPixRect r = g.PaintRect(item, top, top + rowH, true);
        if (r.IsEmpty())
            return;
        const QRect rect(r.Left, r.Top, r.Width(), r.Height());
        p.fillRect(rect, fill);
        p.setPen(frame);
        // drawRect with a one-pixel pen reaches one pixel past the width and height, so the
        // rectangle is reduced to keep the frame inside the filled area.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        p.drawText(rect, Qt::AlignCenter, text);
    };
    for (const TNeuePeriode &n : std::as_const(FNewRes))
        paintOne({n.Von, n.Bis}, n.ObjNr, palette().color(QPalette::Highlight),
                 palette().color(QPalette::HighlightedText), QStringLiteral("#neu#"));
    if (!FDrag.Started)
        return;
    const bool isNew = FMode == ZPM_New || FMode == ZPM_Add;
    // A dragged reservation keeps its own colour and text. For a new period, or when its bar is
    // not found in the plan data, yellow and "#neu#" are used.
    const TZeitItem *bar = isNew ? nullptr : FBPD->BarOfRes(FSelResNr);
    const QColor fill = bar ? PlanColor(bar->GColor) : QColor(255, 255, 0);
    paintOne(FDrag.Time, FDragObjNr, fill, Qt::black,
             bar ? bar->tiTextm : QStringLiteral("#neu#"));
}
