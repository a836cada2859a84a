/*
 * Builds the buttons that move through and edit a TQSDataSet, and keeps a grid on the set's
 * current row. NavBtnAllowed decides what the set's state permits and PerformNavAction carries an
 * action out; TQSDBNavigator and TQSDBBitBtn both work through these two functions. FollowDataSet
 * ties either control to a set, so state and data signals lead back to its update method.
 * LinkGridToDataSet passes row changes both ways and blocks the selection's signals while it
 * follows the set, so that one move does not set off another. CreateDataButtonRow puts these
 * controls together for a window.
 */
#include "foundation/ui/controls/qsdbnavigator.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>

namespace {

// The rows of the table below are looked up by the value of TNavigateBtn, so both must keep the
// same order. caption and hint are read as UTF-8 because of their umlauts, namePart as Latin-1.
struct TNavBtnText
{
    const char *namePart;
    const char *caption;
    const char *hint;
};

// Name part of the picture, default caption and default hint of each action.
const TNavBtnText kNavBtnTexts[NavigateBtnCount] = {
    {"FIRST", "Erster", "Erster Datensatz"},
    {"PRIOR", "Vorheriger", "Vorheriger Datensatz"},
    {"NEXT", "Nächster", "Nächster Datensatz"},
    {"LAST", "Letzter", "Letzter Datensatz"},
    {"INSERT", "Einfügen", "Datensatz einfügen"},
    {"DELETE", "Löschen", "Datensatz löschen"},
    {"EDIT", "Bearbeiten", "Datensatz bearbeiten"},
    {"POST", "Speichern", "Übernehmen"},
    {"CANCEL", "Abbrechen", "Bearbeiten abbrechen"},
    {"REFRESH", "Aktualisieren", "Daten aktualisieren"},
    {"APPLYUPDATES", "Alles übernehmen", "Aktualisierung durchführen"},
    {"CANCELUPDATES", "Alles verwerfen", "Aktualisierungen abbrechen"},
};

// The drawing functions use fixed coordinates made for a 16 by 16 box; changing this number alone
// enlarges or crops the canvas but does not scale the shapes.
constexpr int kGlyphSize = 16;

// Only bsColor1 and bsColor2 tell groups of actions apart by colour; bsStandard and bsCustom fall
// through to black.
QColor GlyphColor(TQSDBButtonStyle style, TNavigateBtn btn)
{
    if (style == bsColor1 || style == bsColor2) {
        const bool second = style == bsColor2;
        switch (btn) {
        case nbInsert:
        case nbPost:
        case nbApplyUpdates:
            return second ? QColor(0, 128, 64) : QColor(0, 140, 0);
        case nbDelete:
        case nbCancel:
        case nbCancelUpdates:
            return second ? QColor(176, 48, 32) : QColor(200, 0, 0);
        case nbEdit:
            return second ? QColor(160, 100, 0) : QColor(0, 90, 180);
        default:
            return second ? QColor(48, 72, 144) : QColor(0, 0, 160);
        }
    }
    return QColor(Qt::black);
}

// The triangle is 5 wide and 10 high, centred on y = 8, and x is its left edge whichever way it
// points. It is filled with the painter's pen colour, so the pen must be set first.
void DrawTriangle(QPainter &p, double x, bool pointsLeft)
{
    QPainterPath path;
    const double w = 5;
    if (pointsLeft) {
        path.moveTo(x, 8);
        path.lineTo(x + w, 3);
        path.lineTo(x + w, 13);
    } else {
        path.moveTo(x + w, 8);
        path.lineTo(x, 3);
        path.lineTo(x, 13);
    }
    path.closeSubpath();
    p.fillPath(path, p.pen().color());
}

// dx shifts the shape sideways, which lets DrawGlyph set two of them side by side for the action
// on all updates.
void DrawCross(QPainter &p, double dx)
{
    p.drawLine(QPointF(3 + dx, 4), QPointF(10 + dx, 11));
    p.drawLine(QPointF(10 + dx, 4), QPointF(3 + dx, 11));
}

void DrawCheck(QPainter &p, double dx)
{
    p.drawLine(QPointF(2 + dx, 8), QPointF(5 + dx, 12));
    p.drawLine(QPointF(5 + dx, 12), QPointF(11 + dx, 3));
}

// One frame of an action's picture, drawn in the given colour.
QPixmap DrawGlyph(TNavigateBtn btn, const QColor &color)
{
    QPixmap pixmap(kGlyphSize, kGlyphSize);
    // A new pixmap has undefined content, so it is cleared before the painter draws on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    switch (btn) {
    case nbFirst:
        p.fillRect(QRectF(3, 3, 2, 10), color);
        DrawTriangle(p, 6, true);
        break;
    case nbPrior:
        DrawTriangle(p, 5, true);
        break;
    case nbNext:
        DrawTriangle(p, 6, false);
        break;
    case nbLast:
        DrawTriangle(p, 5, false);
        p.fillRect(QRectF(11, 3, 2, 10), color);
        break;
    case nbInsert:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case nbDelete:
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case nbEdit: {
        QPainterPath path;
        path.moveTo(8, 3);
        path.lineTo(13, 12);
        path.lineTo(3, 12);
        path.closeSubpath();
        p.fillPath(path, color);
        break;
    }
    case nbPost:
        DrawCheck(p, 1);
        break;
    case nbCancel:
        DrawCross(p, 1);
        break;
    case nbRefresh:
        // Angles are in sixteenths of a degree, counted counterclockwise from three o'clock. The
        // arc starts at 60 and sweeps 300 degrees, so it ends at (13, 8), where the triangle forms
        // the arrow head.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 300 * 16);
        DrawTriangle(p, 9, false);
        break;
    case nbApplyUpdates:
        // The mark reaches from x = 2 to 11, so the shifts -1 and 3 give 1 to 10 and 5 to 14: the
        // two overlap but stay within the 16 pixels.
        DrawCheck(p, -1);
        DrawCheck(p, 3);
        break;
    case nbCancelUpdates:
        DrawCross(p, -1);
        DrawCross(p, 3);
        break;
    }
    return pixmap;
}

// Makes a control follow a data set: its update runs whenever the set's state or data change,
// and once more when the set goes away (the QPointer forgets it).
template<class TControl>
void FollowDataSet(TControl *control, QPointer<TQSDataSet> &current, TQSDataSet *dataSet,
                   void (TControl::*update)())
{
    // Binding the same set again must not connect a second time, or each signal would run the
    // update twice.
    if (current == dataSet)
        return;
    // Drops each connection from the old set to this control, including ones made outside this
    // function.
    if (current)
        QObject::disconnect(current, nullptr, control, nullptr);
    // current refers to the control's own member, which the update reads, so it has to change
    // before the update runs at the end.
    current = dataSet;
    if (dataSet) {
        QObject::connect(dataSet, &TQSDataSet::StateChanged, control, update);
        QObject::connect(dataSet, &TQSDataSet::DataChanged, control, update);
        // Queued, so that the update runs from the event loop after the set's destructor has
        // finished, when the QPointer already reads null.
        QObject::connect(dataSet, &QObject::destroyed, control, update, Qt::QueuedConnection);
    }
    (control->*update)();
}

} // namespace

// btn indexes the table unchecked and must be one of the enum's values.
QString NavBtnCaption(TNavigateBtn btn)
{
    return QString::fromUtf8(kNavBtnTexts[btn].caption);
}

QString NavBtnHint(TNavigateBtn btn)
{
    return QString::fromUtf8(kNavBtnTexts[btn].hint);
}

// For example, bsColor2 with nbPost gives "QS2DBN_POST".
QString NavBtnGlyphName(TQSDBButtonStyle style, TNavigateBtn btn)
{
    const char *prefix = style == bsColor1 ? "QS1DBN_" : style == bsColor2 ? "QS2DBN_" : "STDDBN_";
    return QString::fromLatin1(prefix) + QString::fromLatin1(kNavBtnTexts[btn].namePart);
}

QIcon NavBtnGlyph(TQSDBButtonStyle style, TNavigateBtn btn)
{
    QIcon icon;
    icon.addPixmap(DrawGlyph(btn, GlyphColor(style, btn)), QIcon::Normal);
    // The disabled picture has the same shape in one grey for every style.
    icon.addPixmap(DrawGlyph(btn, QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}

std::optional<bool> NavBtnAllowed(TNavigateBtn btn, const TQSDataSet *dataSet)
{
    const bool active = dataSet && dataSet->Active();
    // The set is asked about changes only when it exists and is open; the cases below rely on
    // active or canModify being false before they touch the pointer.
    const bool canModify = active && dataSet->CanModify();
    switch (btn) {
    case nbFirst:
    case nbPrior:
        return active && !dataSet->Bof();
    case nbNext:
    case nbLast:
        return active && !dataSet->Eof();
    case nbDelete:
        return canModify && !dataSet->IsEmpty();
    case nbInsert:
    case nbRefresh:
        return canModify;
    case nbEdit:
        // Edit and Post exclude each other: while a row is being edited Post and Cancel are on and
        // Edit is off. Insert does not look at Editing and stays on.
        return canModify && !dataSet->Editing();
    case nbPost:
    case nbCancel:
        return canModify && dataSet->Editing();
    case nbApplyUpdates:
    case nbCancelUpdates:
        break;
    }
    // The callers treat the empty answer differently: TQSDBNavigator disables the button,
    // TQSDBBitBtn keeps its last m_dbEnabled.
    return std::nullopt;
}

void PerformNavAction(TQSDataSet *dataSet, TNavigateBtn btn, bool confirmDelete)
{
    // Only an open set is required here. NavBtnAllowed is not asked again, so a caller that
    // bypasses the buttons' enabled state leaves the decision to the set's own methods.
    if (!dataSet || !dataSet->Active())
        return;
    switch (btn) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbLast:
        dataSet->Last();
        break;
    case nbInsert:
        dataSet->Insert();
        break;
    case nbDelete:
        // A row not stored yet is dropped without asking; the question is about stored rows.
        if (!confirmDelete || dataSet->State() == TQSDataSet::dsInsert
            || ShowMsgDlg(QStringLiteral("Datensatz löschen?"), mtConfirmation, mbOK | mbCancel, 0)
                != mrCancel)
            dataSet->Delete();
        break;
    case nbEdit:
        // With no row to change, "Bearbeiten" begins a new one rather than doing nothing.
        if (dataSet->IsEmpty())
            dataSet->Insert();
        else
            dataSet->Edit();
        break;
    case nbPost:
        dataSet->Post();
        break;
    case nbCancel:
        dataSet->Cancel();
        break;
    case nbRefresh:
        dataSet->Refresh();
        break;
    case nbApplyUpdates:
    case nbCancelUpdates:
        break;
    }
}

TQSDBNavigator::TQSDBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < NavigateBtnCount; ++i) {
        const auto btn = TNavigateBtn(i);
        auto *button = new QToolButton(this);
        // The names follow the table, for example "nbFIRST"; changing a namePart also changes what
        // findChild or a style sheet has to look for.
        button->setObjectName(QStringLiteral("nb") + QString::fromLatin1(kNavBtnTexts[i].namePart));
        button->setToolTip(NavBtnHint(btn));
        // Neither a click nor Tab gives the button the focus, so it stays in the grid or field the
        // user is working in.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        // The lambda reads m_dataSet and m_confirmDelete at the time of the click, so later
        // changes to them need no new connection.
        connect(button, &QToolButton::clicked, this, [this, btn] {
            PerformNavAction(m_dataSet, btn, m_confirmDelete);
            emit Clicked(btn);
        });
        row->addWidget(button);
        m_buttons[i] = button;
    }
    m_buttons[nbApplyUpdates]->setVisible(false);
    m_buttons[nbCancelUpdates]->setVisible(false);
    // Both calls go through the whole of m_buttons and therefore have to follow the loop that
    // fills it.
    LoadGlyphs();
    UpdateButtons();
}

// Passing null unbinds the navigator, which then disables its buttons.
void TQSDBNavigator::SetDataSet(TQSDataSet *dataSet)
{
    FollowDataSet(this, m_dataSet, dataSet, &TQSDBNavigator::UpdateButtons);
}

// Only the pictures change. Here bsCustom still draws the black set, while TQSDBBitBtn leaves its
// look alone in that style.
void TQSDBNavigator::SetButtonStyle(TQSDBButtonStyle style)
{
    m_style = style;
    LoadGlyphs();
}

void TQSDBNavigator::SetButtonVisible(TNavigateBtn btn, bool visible)
{
    m_buttons[btn]->setVisible(visible);
}

void TQSDBNavigator::LoadGlyphs()
{
    for (int i = 0; i < NavigateBtnCount; ++i)
        m_buttons[i]->setIcon(NavBtnGlyph(m_style, TNavigateBtn(i)));
}

// ApplyUpdates and CancelUpdates have no answer from the set and so stay disabled even when they
// are made visible.
void TQSDBNavigator::UpdateButtons()
{
    for (int i = 0; i < NavigateBtnCount; ++i)
        m_buttons[i]->setEnabled(NavBtnAllowed(TNavigateBtn(i), m_dataSet).value_or(false));
}

void TQSDBNavigator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt does not enable a child while its parent is disabled, so the buttons are worked out
    // afresh when the navigator's own state changes. Their own change events go to the buttons and
    // do not come back here.
    if (event->type() == QEvent::EnabledChange)
        UpdateButtons();
}

TQSDBBitBtn::TQSDBBitBtn(QWidget *parent) : TQSDBBitBtn(nbPost, parent)
{
}

TQSDBBitBtn::TQSDBBitBtn(TNavigateBtn kind, QWidget *parent) : QPushButton(parent), m_kind(kind)
{
    // Connected first, so the action runs before every handler the form connects.
    connect(this, &QAbstractButton::clicked, this, &TQSDBBitBtn::DoAction);
    // Without a data set most kinds start disabled. The two update kinds get no answer from
    // NavBtnAllowed, keep m_dbEnabled at its initial true and start enabled.
    ApplyLook();
    ApplyAlign();
    UpdateEnabled();
}

void TQSDBBitBtn::SetDataSet(TQSDataSet *dataSet)
{
    FollowDataSet(this, m_dataSet, dataSet, &TQSDBBitBtn::UpdateEnabled);
}

void TQSDBBitBtn::SetButtonEnabled(bool enabled)
{
    m_buttonEnabled = enabled;
    UpdateEnabled();
}

void TQSDBBitBtn::SetButtonKind(TNavigateBtn kind)
{
    // Default texts are emptied while m_kind still names the old action, so that ApplyLook fills
    // in the new ones: going from nbPost to nbDelete turns "Speichern" into "Löschen", but a
    // caption "OK" stays. With bsCustom ApplyLook fills in nothing, so clearing would leave the
    // button blank.
    if (m_style != bsCustom) {
        if (text() == NavBtnCaption(m_kind))
            setText(QString());
        if (toolTip() == NavBtnHint(m_kind))
            setToolTip(QString());
    }
    m_kind = kind;
    ApplyLook();
    // ApplyLook may have set a new icon, so the alLeft steps, which include CenterBtnGlyph, run
    // again for it. The alStandard values do not depend on the icon.
    if (m_align == alLeft)
        ApplyAlign();
    UpdateEnabled();
}

void TQSDBBitBtn::SetButtonStyle(TQSDBButtonStyle style)
{
    m_style = style;
    ApplyLook();
    if (m_align == alLeft)
        ApplyAlign();
}

void TQSDBBitBtn::SetButtonAlign(TQSDBButtonAlign align)
{
    if (m_align == align)
        return;
    m_align = align;
    ApplyAlign();
}

void TQSDBBitBtn::ApplyLook()
{
    // A change to bsCustom keeps the picture, caption and hint the button has at that moment.
    if (m_style == bsCustom)
        return;
    setIcon(NavBtnGlyph(m_style, m_kind));
    // A caption that is empty or the object's name marks a button just placed.
    if (text().isEmpty() || (!objectName().isEmpty() && text() == objectName()))
        setText(NavBtnCaption(m_kind));
    if (toolTip().isEmpty())
        setToolTip(NavBtnHint(m_kind));
}

void TQSDBBitBtn::ApplyAlign()
{
    if (m_align == alLeft) {
        setProperty("Margin", 8);
        setProperty("Spacing", 4);
        CenterBtnGlyph(this, 8, 16);
    } else {
        // A negative margin means no fixed place: paintEvent leaves such a button to Qt's own
        // centred drawing.
        setProperty("Margin", -1);
        setProperty("Spacing", 4);
    }
    // Setting a dynamic property does not repaint the widget by itself.
    update();
}

void TQSDBBitBtn::UpdateEnabled()
{
    if (const std::optional<bool> allowed = NavBtnAllowed(m_kind, m_dataSet))
        m_dbEnabled = *allowed;
    // The application's switch and the set's answer are held apart so that neither overwrites the
    // other. A direct setEnabled from outside lasts only until the next update; SetButtonEnabled
    // is the lasting way.
    setEnabled(m_buttonEnabled && m_dbEnabled);
}

void TQSDBBitBtn::DoAction()
{
    PerformNavAction(m_dataSet, m_kind, m_confirmDelete);
}

void TQSDBBitBtn::paintEvent(QPaintEvent *event)
{
    const TGlyphLayout layout = GlyphLayout(this);
    if (layout.Margin < 0) {
        QPushButton::paintEvent(event);
        return;
    }
    // Qt centres picture and caption; a margin puts the picture at a fixed place instead.
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The copy without text and icon lets the style draw just the button's surface; picture and
    // caption are then placed by hand.
    QStyleOptionButton bevel = option;
    bevel.text.clear();
    bevel.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, bevel);
    // x runs from left to right: with a margin of 8, a picture 16 wide and a spacing of 4 the
    // caption starts at 28. Without an icon it starts at the margin itself.
    int x = layout.Margin;
    if (!icon().isNull()) {
        const QPixmap pixmap
            = icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // On a scaled display the pixmap holds more device pixels than it covers: 32 pixels at a
        // ratio of 2 count as 16 here.
        const QSize logical = pixmap.deviceIndependentSize().toSize();
        p.drawPixmap(x, (height() - logical.height()) / 2, pixmap);
        x += logical.width() + layout.Spacing;
    }
    p.drawItemText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, palette(),
                   isEnabled(), text(), QPalette::ButtonText);
}

// The grid needs its model before this call. Setting another model later gives the view a new
// selection model, which the connection made here does not watch.
void LinkGridToDataSet(QAbstractItemView *grid, TQSDataSet *dataSet)
{
    // The grid may show the rows through a sorting proxy.
    const auto toGrid = [grid, dataSet](int row) {
        // The index is invalid when the proxy filters the row out; follow handles that case.
        QModelIndex index = dataSet->Model()->index(row, 0);
        if (auto *proxy = qobject_cast<QAbstractProxyModel *>(grid->model()))
            index = proxy->mapFromSource(index);
        return index;
    };
    const auto fromGrid = [grid](const QModelIndex &index) {
        // One proxy level is undone, so the proxy's source has to be the data set's own model.
        if (auto *proxy = qobject_cast<QAbstractProxyModel *>(grid->model()))
            return proxy->mapToSource(index).row();
        return index.row();
    };
    // Puts the grid on the data set's row without asking the data set to move.
    const auto follow = [grid, dataSet, toGrid] {
        QItemSelectionModel *selection = grid->selectionModel();
        if (!selection)
            return;
        const QModelIndex index = toGrid(dataSet->CurrentRow());
        // Without the block, setting the current index would emit currentRowChanged and ask the
        // data set to move. The view does not hear of the change either, hence the explicit
        // scrollTo and viewport updates below.
        const QSignalBlocker block(selection);
        // A new row is not among the listed ones: none is marked while it is entered.
        if (dataSet->State() == TQSDataSet::dsInsert) {
            if (index.isValid())
                selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            // clearSelection leaves the current index in place, so the grid keeps its position
            // though no row is marked.
            selection->clearSelection();
            grid->viewport()->update();
            return;
        }
        // When the row is already current and selected nothing is touched, so repeated DataChanged
        // signals do not scroll the grid back while the user looks elsewhere.
        if (selection->currentIndex().row() == index.row() && index.isValid()
            && selection->isRowSelected(index.row(), index.parent()))
            return;
        if (index.isValid()) {
            selection->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            grid->scrollTo(index);
        } else {
            // Drops the current index as well as the selection, since the set's row has no
            // counterpart in the grid.
            selection->clear();
        }
        grid->viewport()->update();
    };
    QObject::connect(dataSet, &TQSDataSet::DataChanged, grid, follow);
    // The view and its selection model also react to the reset; queuing lets them finish before
    // the row is marked again.
    QObject::connect(dataSet->Model(), &QAbstractItemModel::modelReset, grid, follow,
                     Qt::QueuedConnection);
    if (QItemSelectionModel *selection = grid->selectionModel())
        QObject::connect(selection, &QItemSelectionModel::currentRowChanged, dataSet,
                         [grid, dataSet, fromGrid, follow](const QModelIndex &current) {
                             // A refused move (the row being edited could not be stored) puts
                             // the grid back, so that it does not try again on its own; once
                             // more after the click that asked for it has marked its row.
                             if (current.isValid() && !dataSet->SetCurrentRow(fromGrid(current))) {
                                 follow();
                                 QTimer::singleShot(0, grid, follow);
                             }
                         });
    // Brings the grid to the set's row at once, without waiting for the first signal.
    follow();
}

TDataButtonRow CreateDataButtonRow(QWidget *parent, TQSDataSet *data, const QString &cancelName,
                                   const QString &cancelCaption)
{
    TDataButtonRow row;
    row.Navigator = new TQSDBNavigator(parent);
    row.Navigator->setObjectName(QStringLiteral("navigator"));
    // Hides the actions from nbInsert (4) to nbCancelUpdates (11); the four moving buttons, 0 to
    // 3, remain.
    for (int b = nbInsert; b < NavigateBtnCount; ++b)
        row.Navigator->SetButtonVisible(TNavigateBtn(b), false);
    row.Navigator->SetDataSet(data);
    // The layout has no parent yet: the caller has to add it to the window's layout, which then
    // takes ownership. The buttons already belong to parent.
    row.Row = new QHBoxLayout;
    row.Row->addWidget(row.Navigator);
    row.Row->addStretch();
    // The list's order is the order on screen and in Buttons.
    const QList<QPair<TNavigateBtn, QString>> kinds {{nbInsert, QStringLiteral("btnEinfuegen")},
                                                     {nbEdit, QStringLiteral("btnBearbeiten")},
                                                     {nbDelete, QStringLiteral("btnLoeschen")},
                                                     {nbPost, QStringLiteral("btnSpeichern")},
                                                     {nbCancel, cancelName}};
    for (const auto &[kind, name] : kinds) {
        auto *button = new TQSDBBitBtn(kind, parent);
        button->setObjectName(name);
        // Replaces the default caption before the minimum width is measured from the text.
        if (kind == nbCancel)
            button->setText(cancelCaption);
        // With a picture 16 wide the caption starts at 8 + 16 + 4 = 28, so the 48 added below
        // leaves 20 pixels free on its right.
        button->SetButtonAlign(alLeft);
        // The picture stands in a slot of its own left of the caption: room for both.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 48);
        button->SetDataSet(data);
        // In a dialog push buttons are auto-default, and Enter in a field could then trigger one
        // of these actions.
        button->setAutoDefault(false);
        row.Row->addWidget(button);
        row.Buttons.append(button);
    }
    return row;
}
