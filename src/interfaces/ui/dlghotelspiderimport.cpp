/*
 * Shows the online bookings that have come in and the reservations put on hold, and lets staff
 * confirm, dismiss, open or release them. FillGrid and FillHeld load m_rows and m_held and rebuild
 * the two tables from them, so a table row is also the index into its list. The buttons act on the
 * selected row and then load again; UpdateButtons enables them according to the selection.
 * AutoSizeGridCol fits the booking columns after each load and whenever the grid's width changes.
 */
#include "interfaces/ui/dlghotelspiderimport.h"

#include "foundation/db/dberror.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Cells centred, without the focus frame of the current cell.
class THSInboxDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option from the model, so it has to run first or it would
        // overwrite the alignment. Only the drawing changes; the cell keeps its focus for the
        // keyboard.
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        option->displayAlignment = Qt::AlignCenter;
    }
};

QString HSInboxGoneText(const THSInboxRow &row)
{
    return QStringLiteral(
               "Die Reservierung %1 der Buchung %2 gibt es nicht mehr; sie wurde storniert oder "
               "gelöscht. Es wurde nichts bestätigt. Nehmen Sie die Zeile mit \"Löschen\" aus der "
               "Liste.")
        .arg(row.ResNr)
        .arg(row.BuchNr);
}

// A row's note as its cells' tooltip, wrapped into lines of a readable width (a tooltip of rich
// text wraps, one of plain text runs on in one line); markup in the note stays text.
QString HSInboxTip(const QString &note)
{
    // An empty note gives an empty string and thus no tooltip, where "<p></p>" would still count
    // as text. A note "A < B" becomes "<p>A &lt; B</p>" and is shown as written.
    return note.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(note.toHtmlEscaped());
}

} // namespace

// Builds both pages, connects them, fills the lists and only then chooses the window's size. The
// fill methods end in UpdateButtons, which touches both tables and the buttons, so all of these
// must exist before the first fill.
TDlgHotelSpiderImport::TDlgHotelSpiderImport(QWidget *owner) : QDialog(owner)
{
    // The object name is also the key under which AttachFormStorage keeps the placement; renaming
    // it loses track of stored placements.
    setObjectName(QStringLiteral("frmOnlineBuchungen"));
    setWindowTitle(QStringLiteral("Online-Buchungen"));

    auto *Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    lbDescription = new QLabel(QStringLiteral("Sehen Sie hier eingegangene Online-Buchungen. Bestätigen Sie "
                                              "geprüfte Buchungen um sie als feste Buchungen in Dovran Gastrion "
                                              "zu übernehmen. "),
                               this);
    lbDescription->setObjectName(QStringLiteral("lbDescription"));
    lbDescription->setWordWrap(true);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(lbDescription, 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsNewBookings = new QWidget(PageControl1);
    tsNewBookings->setObjectName(QStringLiteral("tsNewBookings"));
    PageControl1->addTab(tsNewBookings, QStringLiteral("Neue Online-Buchungen / Reservierungen"));

    sgOnlineBuchungen = new QTableWidget(tsNewBookings);
    sgOnlineBuchungen->setObjectName(QStringLiteral("sgOnlineBuchungen"));
    // The count has to agree with HSInboxHeaders and HSInboxCells, as FillGrid sets one item for
    // each cell text it gets.
    sgOnlineBuchungen->setColumnCount(8);
    sgOnlineBuchungen->setHorizontalHeaderLabels(HSInboxHeaders());
    sgOnlineBuchungen->verticalHeader()->hide();
    sgOnlineBuchungen->verticalHeader()->setDefaultSectionSize(17);
    sgOnlineBuchungen->verticalHeader()->setMinimumSectionSize(17);
    // Interactive mode leaves the widths to setColumnWidth, which AutoSizeGridCol needs; with
    // stretched or content-sized sections the header would decide them itself.
    sgOnlineBuchungen->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgOnlineBuchungen->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Whole rows and one at a time: Selected() relies on this when it takes the top row of the
    // first range.
    sgOnlineBuchungen->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgOnlineBuchungen->setSelectionMode(QAbstractItemView::SingleSelection);
    sgOnlineBuchungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgOnlineBuchungen->setWordWrap(false);
    // A view does not own its delegate, so the table is passed as parent to have it deleted.
    sgOnlineBuchungen->setItemDelegate(new THSInboxDelegate(sgOnlineBuchungen));
    // Banded rows: every second data row light grey, as the header row above the first.
    sgOnlineBuchungen->setAlternatingRowColors(true);
    QPalette banded = sgOnlineBuchungen->palette();
    banded.setColor(QPalette::AlternateBase, QColor(0xF0, 0xF0, 0xF0));
    sgOnlineBuchungen->setPalette(banded);

    btnLoeschen = new QPushButton(QStringLiteral("Löschen"), tsNewBookings);
    btnLoeschen->setObjectName(QStringLiteral("btnLoeschen"));
    btnBestaetigen = new QPushButton(QStringLiteral("Bestätigen"), tsNewBookings);
    btnBestaetigen->setObjectName(QStringLiteral("btnBestaetigen"));
    auto *pageButtons = new QHBoxLayout;
    pageButtons->addWidget(btnLoeschen);
    pageButtons->addStretch();
    pageButtons->addWidget(btnBestaetigen);
    auto *page = new QVBoxLayout(tsNewBookings);
    page->addWidget(sgOnlineBuchungen, 1);
    page->addLayout(pageButtons);

    tsHeld = new QWidget(PageControl1);
    tsHeld->setObjectName(QStringLiteral("tsHeld"));
    // The page order matters: FillGrid sets the caption of tab 0 and FillHeld that of tab 1.
    PageControl1->addTab(tsHeld, QStringLiteral("Zurückgestellte Reservierungen"));
    sgZurueckgestellt = new QTableWidget(tsHeld);
    sgZurueckgestellt->setObjectName(QStringLiteral("sgZurueckgestellt"));
    sgZurueckgestellt->setColumnCount(4);
    sgZurueckgestellt->setHorizontalHeaderLabels({QStringLiteral("Reservierung"), QStringLiteral("Abgelehnt"),
                                                  QStringLiteral("Zuletzt"), QStringLiteral("Grund")});
    sgZurueckgestellt->verticalHeader()->hide();
    sgZurueckgestellt->horizontalHeader()->setStretchLastSection(true);
    sgZurueckgestellt->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgZurueckgestellt->setSelectionMode(QAbstractItemView::SingleSelection);
    sgZurueckgestellt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnFreigeben = new QPushButton(QStringLiteral("Freigeben"), tsHeld);
    btnFreigeben->setObjectName(QStringLiteral("btnFreigeben"));
    btnFreigeben->setToolTip(QStringLiteral("Die nächste Übertragung versucht die Reservierung wieder zu übernehmen."));
    auto *heldButtons = new QHBoxLayout;
    heldButtons->addStretch();
    heldButtons->addWidget(btnFreigeben);
    auto *heldPage = new QVBoxLayout(tsHeld);
    heldPage->addWidget(sgZurueckgestellt, 1);
    heldPage->addLayout(heldButtons);

    pbClose = new QPushButton(QStringLiteral("Schließen"), this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(pbClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(top);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(closeRow);

    // Without this, Enter in the dialog could press one of them, for example "Löschen".
    for (QPushButton *b : {btnLoeschen, btnBestaetigen, btnFreigeben, pbClose})
        b->setAutoDefault(false);
    connect(btnFreigeben, &QPushButton::clicked, this, &TDlgHotelSpiderImport::btnFreigebenClick);
    connect(sgZurueckgestellt, &QTableWidget::itemSelectionChanged, this, &TDlgHotelSpiderImport::UpdateButtons);
    connect(btnBestaetigen, &QPushButton::clicked, this, &TDlgHotelSpiderImport::btnBestaetigenClick);
    connect(btnLoeschen, &QPushButton::clicked, this, &TDlgHotelSpiderImport::btnLoeschenClick);
    connect(pbClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(sgOnlineBuchungen, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { sgOnlineBuchungenDblClick(row); });
    connect(sgOnlineBuchungen, &QTableWidget::itemSelectionChanged, this, &TDlgHotelSpiderImport::UpdateButtons);

    // The viewport is watched instead of the table because its width is the one the columns are
    // fitted to; it also changes when a vertical scroll bar appears.
    sgOnlineBuchungen->viewport()->installEventFilter(this);
    setMinimumSize(766, 365);
    // The lists are filled before the size is worked out, since the size hint depends on the
    // fitted columns.
    FillHeld();
    FillGrid();
    // Opened without a stored placement, the window is as wide as its columns need, so that the
    // name, town and country are not cut off or hidden behind the scroll bar; never wider than
    // the screen. The grid's size hint is the sum of its fitted columns.
    sgOnlineBuchungen->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    int width = qMax(minimumWidth(), sizeHint().width());
    // With a minimum of 766, a hint of 1300 and a screen 1280 wide, the window becomes 1280 wide.
    // Without an owner the primary screen sets the limit.
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        width = qMin(width, screen->availableGeometry().width());
    resize(width, minimumHeight());
    // The list has the focus, so that the arrow keys walk it at once.
    sgOnlineBuchungen->setFocus();
    AttachFormStorage(this, objectName() + u'\\');
}

// Loads the inbox again and rebuilds the table, the tab caption and the buttons. If loading fails,
// the message is shown and the list is left empty, so no button can act on outdated rows. Pointers
// got from Selected() are invalid afterwards.
void TDlgHotelSpiderImport::FillGrid()
{
    try {
        m_rows = LoadHSInbox(TDateTime::Now());
    } catch (const std::exception &e) {
        m_rows.clear();
        ShowMsgDlg(QStringLiteral("Die Online-Buchungen können nicht gelesen werden: ") + ExceptionText(e), mtError,
                   mbOK, 0, QString(), ExceptionDetails(e));
    }
    sgOnlineBuchungen->clearContents();
    sgOnlineBuchungen->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QStringList cells = HSInboxCells(m_rows.at(r));
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setToolTip(HSInboxTip(m_rows.at(r).Note));
            sgOnlineBuchungen->setItem(r, c, item);
        }
    }
    PageControl1->setTabText(0, HSInboxCaption(m_rows));
    // Selects the first row, so that the buttons and arrow keys have something to work on.
    if (!m_rows.isEmpty())
        sgOnlineBuchungen->setCurrentCell(0, 1);
    else
        sgOnlineBuchungen->clearSelection();
    // Called directly too, because no selection signal comes when the selection is the same as
    // before.
    UpdateButtons();
    AutoSizeGridCol();
}

// Does for the held reservations what FillGrid does for the inbox, with an empty list after a
// failed load.
void TDlgHotelSpiderImport::FillHeld()
{
    try {
        m_held = LoadHSHeld();
    } catch (const std::exception &e) {
        m_held.clear();
        ShowMsgDlg(QStringLiteral("Die zurückgestellten Reservierungen können nicht gelesen werden: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
    sgZurueckgestellt->clearContents();
    sgZurueckgestellt->setRowCount(int(m_held.size()));
    for (int r = 0; r < m_held.size(); ++r) {
        const THSHeldRow &h = m_held.at(r);
        // A count of 3 reads "3-mal"; a zero date leaves its cell blank.
        const QStringList cells
            = {h.UniqueID, QStringLiteral("%1-mal").arg(h.Count),
               h.LastDate.isZero() ? QString()
                                   : h.LastDate.toString(QStringLiteral("dd.MM.yyyy hh:mm")),
               h.Reason};
        for (int c = 0; c < cells.size(); ++c)
            sgZurueckgestellt->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    PageControl1->setTabText(1, QStringLiteral("Zurückgestellte Reservierungen (%1)").arg(m_held.size()));
    sgZurueckgestellt->resizeColumnsToContents();
    if (!m_held.isEmpty())
        sgZurueckgestellt->selectRow(0);
    UpdateButtons();
}

void TDlgHotelSpiderImport::btnFreigebenClick()
{
    const QList<QTableWidgetSelectionRange> ranges = sgZurueckgestellt->selectedRanges();
    // No selection gives -1, which the range check below turns away.
    const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    if (row < 0 || row >= m_held.size())
        return;
    try {
        ReleaseHSHeld(m_held.at(row).UniqueID);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Die Reservierung kann nicht freigegeben werden: ") + ExceptionText(e), mtError,
                   mbOK, 0, QString(), ExceptionDetails(e));
    }
    // Loaded again even after an error, so that the list shows what is really stored.
    FillHeld();
}

// Gives each column the width of its widest text plus 10 pixels, but at least what its header
// needs, and spreads the space left over. With 8 columns, a sum of 700 and 773 available, extra is
// 73 / 7 = 10: column 0 keeps its width, columns 1 to 6 grow by 10 and the last one by 13. If the
// columns need more than there is, they keep their widths and the grid scrolls.
void TDlgHotelSpiderImport::AutoSizeGridCol()
{
    const QFontMetrics fm(sgOnlineBuchungen->font());
    QHeaderView *header = sgOnlineBuchungen->horizontalHeader();
    const int n = sgOnlineBuchungen->columnCount();
    QList<int> widths(n, 0);
    int sum = 0;
    for (int c = 0; c < n; ++c) {
        int w = 0;
        for (int r = 0; r < sgOnlineBuchungen->rowCount(); ++r)
            if (const QTableWidgetItem *item = sgOnlineBuchungen->item(r, c))
                w = qMax(w, fm.horizontalAdvance(item->text()));
        // The header is drawn in its own (bold) style with its own margins.
        widths[c] = qMax(w + 10, header->sectionSizeHint(c));
        sum += widths[c];
    }
    const int available = sgOnlineBuchungen->viewport()->width();
    // More than two columns are required, so that there are columns between the first and the last
    // and n - 1 is not zero.
    if (sum < available && n > 2) {
        const int extra = (available - sum) / (n - 1);
        int others = 0;
        for (int c = 1; c < n - 1; ++c)
            widths[c] += extra;
        for (int c = 0; c < n - 1; ++c)
            others += widths[c];
        // The last column takes what is left, including the remainder of the division, so the
        // widths add up exactly to the viewport.
        widths[n - 1] = available - others;
    }
    for (int c = 0; c < n; ++c)
        sgOnlineBuchungen->setColumnWidth(c, widths[c]);
}

bool TDlgHotelSpiderImport::eventFilter(QObject *watched, QEvent *event)
{
    // The columns follow the grid's width whenever the window's size changes it.
    if (watched == sgOnlineBuchungen->viewport() && event->type() == QEvent::Resize)
        AutoSizeGridCol();
    // The event is passed on, so the table still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// Points into m_rows and is valid only until the next FillGrid; callers that need the row longer
// copy it. Null means that no row is selected.
const THSInboxRow *TDlgHotelSpiderImport::Selected() const
{
    const QList<QTableWidgetSelectionRange> ranges = sgOnlineBuchungen->selectedRanges();
    if (ranges.isEmpty())
        return nullptr;
    const int row = ranges.first().topRow();
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

void TDlgHotelSpiderImport::UpdateButtons()
{
    // An empty list has nothing to confirm or dismiss.
    const bool any = Selected() != nullptr;
    btnBestaetigen->setEnabled(any);
    btnLoeschen->setEnabled(any);
    if (btnFreigeben)
        btnFreigeben->setEnabled(!sgZurueckgestellt->selectedRanges().isEmpty());
}

// Opens the booking of the double-clicked row. A row with neither a booking of its own nor named
// ones only shows an explanation; otherwise its note comes first, then the booking dialog.
void TDlgHotelSpiderImport::sgOnlineBuchungenDblClick(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // A copy, because the message boxes and dialogs below run their own event loops and the row
    // must outlast any reload of m_rows.
    const THSInboxRow r = m_rows.at(row);
    if (r.BuchNr == 0 && r.Bookings.isEmpty()) {
        ShowMsgDlg(HSInboxNoBookingText(r), mtInformation, mbOK);
        return;
    }
    // What the staff should know of the row before they change its booking.
    if (!r.Note.isEmpty())
        ShowMsgDlg(r.Note, mtInformation, mbOK);
    // The booking dialog is reached through a hook that may be unset; then the double click ends
    // after the note.
    if (!FrontdeskEntry::ExecBuchungDlg)
        return;
    // A row without booking of its own opens one its note names; of several, the one chosen.
    int buchNr = r.BuchNr != 0 ? r.BuchNr : ChooseBooking(r.Bookings);
    // The choice was cancelled.
    if (buchNr == 0)
        return;
    // The reservation number belongs to the row's own booking, so a booking picked from the note
    // is opened with 0.
    int resNr = r.BuchNr != 0 ? r.ResNr : 0;
    FrontdeskEntry::ExecBuchungDlg(this, bmEdit, buchNr, resNr, nullptr);
}

// Returns the only booking without asking, lets the user pick among several, and returns 0 if the
// question is cancelled. The list must not be empty; the caller has already dealt with that case.
int TDlgHotelSpiderImport::ChooseBooking(const QList<int> &bookings)
{
    if (bookings.size() == 1)
        return bookings.first();
    QDialog choice(this);
    choice.setObjectName(QStringLiteral("dlgBuchungWaehlen"));
    choice.setWindowTitle(QStringLiteral("Buchung öffnen"));
    auto *text = new QLabel(QStringLiteral("Diese Meldung nennt mehrere Buchungen. Welche "
                                           "möchten Sie öffnen?"),
                            &choice);
    text->setWordWrap(true);
    auto *list = new QListWidget(&choice);
    list->setObjectName(QStringLiteral("lbBuchungen"));
    for (const int buchNr : bookings) {
        auto *item = new QListWidgetItem(QStringLiteral("Buchung %1").arg(buchNr), list);
        // The number is kept as data, so the result does not depend on the text shown.
        item->setData(Qt::UserRole, buchNr);
    }
    // The first entry is preselected, so "Öffnen" works at once.
    list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(&choice);
    QPushButton *open = buttons->addButton(QStringLiteral("Öffnen"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("btnOeffnen"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnAbbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, &choice, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &choice, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &choice, &QDialog::accept);
    auto *layout = new QVBoxLayout(&choice);
    layout->addWidget(text);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    if (choice.exec() != QDialog::Accepted || !list->currentItem())
        return 0;
    return list->currentItem()->data(Qt::UserRole).toInt();
}

// Confirms the selected row and explains the two outcomes in which nothing was taken over. The
// list is loaded again and the plan's refresh sent whatever the outcome, since the data may have
// changed in the meantime.
void TDlgHotelSpiderImport::btnBestaetigenClick()
{
    const THSInboxRow *selected = Selected();
    if (!selected)
        return;
    // Copied because FillGrid replaces m_rows, to which the pointer belongs.
    const THSInboxRow row = *selected;
    const THSConfirmOutcome outcome = ConfirmHSInboxRow(row);
    if (outcome == THSConfirmOutcome::NotTakenOver)
        ShowMsgDlg(HSInboxNoBookingText(row), mtInformation, mbOK);
    else if (outcome == THSConfirmOutcome::Gone)
        ShowMsgDlg(HSInboxGoneText(row), mtInformation, mbOK);
    FillGrid();
    if (GlobalRefresher)
        GlobalRefresher->SendRefreshMsg(this, WM_PLAN_CHANGED, 0, 0);
}

void TDlgHotelSpiderImport::btnLoeschenClick()
{
    const THSInboxRow *selected = Selected();
    if (!selected)
        return;
    // The row is used in place, so this has to come before FillGrid. Unlike confirming, dismissing
    // sends no refresh of the plan.
    DismissHSInboxRow(*selected);
    FillGrid();
}
