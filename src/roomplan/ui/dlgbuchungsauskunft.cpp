/*
 * Lists the rooms for a period, lets the user tick some and opens a booking for them. Arrival,
 * departure and nights are kept in step by AnreiseChanged and AbreiseChanged, which both end in
 * Calculate; from there ShowRows fills the grid for the current category tab and ShowSummary the
 * text below it. The ticks live in FAuskunft and not in the grid, which is only redrawn from it.
 * FShown links the two by giving the list index for each grid row. InChange stops the period
 * fields from answering each other's updates.
 */
#include "roomplan/ui/dlgbuchungsauskunft.h"

#include "booking/buchung.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/ui/controls/qsdbnavigator.h"
#include "foundation/ui/controls/viewdataset.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A missing number gives an empty cell, which keeps it apart from a real 0.
QString Days(const std::optional<int> &d)
{
    return d ? QString::number(*d) : QString();
}

} // namespace

TDlgBuchungsAuskunft::TDlgBuchungsAuskunft(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("DlgBuchungsAuskunft"));
    setWindowTitle(QStringLiteral("Buchungsauskunft"));
    SetFormStorage(this, QStringLiteral("DlgBuchungsAuskunft\\"));
    auto *layout = new QVBoxLayout(this);

    auto *period = new QGroupBox(QStringLiteral(" Buchungszeitraum "));
    auto *periodRow = new QHBoxLayout(period);
    dtAnreise = new QDateEdit(QDate::currentDate());
    dtAnreise->setObjectName(QStringLiteral("dtAnreise"));
    dtAnreise->setCalendarPopup(true);
    dtAnreise->setDisplayFormat(ShortDateFormat());
    dtAbreise = new QDateEdit(QDate::currentDate().addDays(1));
    dtAbreise->setObjectName(QStringLiteral("dtAbreise"));
    dtAbreise->setCalendarPopup(true);
    dtAbreise->setDisplayFormat(ShortDateFormat());
    seNaechte = new QSpinBox;
    seNaechte->setObjectName(QStringLiteral("seNaechte"));
    seNaechte->setRange(1, 999);
    // The casts give the three pairs one common type; without them the braced list would not
    // compile.
    for (const auto &[caption, w] : {std::pair {"Anreise :", static_cast<QWidget *>(dtAnreise)},
                                     std::pair {"Abreise :", static_cast<QWidget *>(dtAbreise)},
                                     std::pair {"Übernachtung :", static_cast<QWidget *>(seNaechte)}}) {
        periodRow->addWidget(new QLabel(QString::fromUtf8(caption)));
        periodRow->addWidget(w);
    }
    periodRow->addStretch();
    layout->addWidget(period);

    Grid = new QTableWidget(0, 8);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral(" "), QStringLiteral(" Zimmer/Objekt"),
                                     QStringLiteral(" Kategorie"), QStringLiteral("zuvor frei"),
                                     QStringLiteral("danach frei"), QStringLiteral("Betten"),
                                     QStringLiteral("Zustellbetten"), QStringLiteral("Etage")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(17);
    // The table handles keys itself, so Space and Enter have to be caught before they reach it.
    Grid->installEventFilter(this);
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int) { ToggleRow(row); });
    // A click on the tick column's title calculates anew.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0)
            Calculate();
    });
    layout->addWidget(Grid, 1);

    tsKategorie = new QTabBar;
    tsKategorie->setObjectName(QStringLiteral("tsKategorie"));
    tsKategorie->setShape(QTabBar::RoundedSouth);
    connect(tsKategorie, &QTabBar::currentChanged, this, [this](int) { ShowRows(); });
    // The navigator moves through the listed rooms; it edits nothing.
    Navigator = new TQSDBNavigator;
    Navigator->setObjectName(QStringLiteral("Navigator"));
    // Relies on the order of the enum: nbInsert and what follows it are hidden, the buttons before
    // it stay.
    for (int b = nbInsert; b < NavigateBtnCount; ++b)
        Navigator->SetButtonVisible(TNavigateBtn(b), false);
    Navigator->SetDataSet(new TViewDataSet(Grid));
    auto *belowGrid = new QHBoxLayout;
    belowGrid->addWidget(Navigator);
    belowGrid->addWidget(tsKategorie, 1);
    layout->addLayout(belowGrid);

    auto *chosen = new QGroupBox(QStringLiteral(" Gewählte Zimmer / Objekte "));
    auto *chosenCol = new QVBoxLayout(chosen);
    lblGewaehlt = new QLabel;
    lblGewaehlt->setObjectName(QStringLiteral("lblGewaehlt"));
    memGewaehlt = new QPlainTextEdit;
    memGewaehlt->setObjectName(QStringLiteral("memGewaehlt"));
    memGewaehlt->setReadOnly(true);
    memGewaehlt->setFrameShape(QFrame::NoFrame);
    memGewaehlt->setMaximumHeight(60);
    chosenCol->addWidget(lblGewaehlt);
    chosenCol->addWidget(memGewaehlt);
    layout->addWidget(chosen);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnBuchen = new QPushButton(QStringLiteral("Buchen"));
    btnBuchen->setObjectName(QStringLiteral("btnBuchen"));
    btnBuchen->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"));
    cancel->setObjectName(QStringLiteral("btnAbbrechen"));
    buttons->addWidget(btnBuchen);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(btnBuchen, &QPushButton::clicked, this, &TDlgBuchungsAuskunft::Buchen);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);

    // A date counts only once its editing is finished, so half-typed dates start no calculation;
    // the number of nights acts on each change.
    connect(dtAnreise, &QDateEdit::editingFinished, this, &TDlgBuchungsAuskunft::AnreiseChanged);
    connect(seNaechte, &QSpinBox::valueChanged, this, &TDlgBuchungsAuskunft::AnreiseChanged);
    connect(dtAbreise, &QDateEdit::editingFinished, this, &TDlgBuchungsAuskunft::AbreiseChanged);

    try {
        FAuskunft.LoadKategorien();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
    // The first tab added becomes the current one and already triggers ShowRows, so the grid and
    // the summary controls have to exist by now.
    for (int i = 0; i < FAuskunft.Tabs().size(); ++i)
        tsKategorie->addTab(FAuskunft.TabCaption(i));
    // Sets the departure from the arrival and the nights, and makes the first calculation.
    AnreiseChanged();
}

// The flag holds back the signal of the nights box, so that the new period is calculated once, by
// the call at the end, and not also in between.
void TDlgBuchungsAuskunft::SetPeriod(const QDate &anreise, int naechte)
{
    InChange = true;
    dtAnreise->setDate(anreise);
    seNaechte->setValue(naechte);
    InChange = false;
    AnreiseChanged();
}

// Arrival and nights lead here and the departure follows: 10 May with 3 nights gives 13 May.
void TDlgBuchungsAuskunft::AnreiseChanged()
{
    if (InChange)
        return;
    InChange = true;
    // The minimum has to move before the date. If the arrival goes from 20 May back to 10 May, the
    // old minimum of 21 May would otherwise hold the new departure back.
    dtAbreise->setMinimumDate(dtAnreise->date().addDays(1));
    dtAbreise->setDate(dtAnreise->date().addDays(seNaechte->value()));
    InChange = false;
    Calculate();
}

// Here the departure leads and the nights follow, at least 1. InChange matters because setting the
// nights emits valueChanged, which would run AnreiseChanged and calculate a second time.
void TDlgBuchungsAuskunft::AbreiseChanged()
{
    if (InChange)
        return;
    InChange = true;
    seNaechte->setValue(std::max(1, int(dtAnreise->date().daysTo(dtAbreise->date()))));
    InChange = false;
    Calculate();
}

// After an error the message is shown and the view is still redrawn, from whatever FAuskunft then
// holds.
void TDlgBuchungsAuskunft::Calculate()
{
    try {
        FAuskunft.Calculate(TDateTime::fromDate(dtAnreise->date()),
                            TDateTime::fromDate(dtAbreise->date()));
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
    // The captions are fetched again after each calculation; the second bound guards against
    // having fewer tabs than categories.
    for (int i = 0; i < FAuskunft.Tabs().size() && i < tsKategorie->count(); ++i)
        tsKategorie->setTabText(i, FAuskunft.TabCaption(i));
    ShowRows();
}

// The rows follow through currentChanged, which stays silent if the tab is already the current
// one.
void TDlgBuchungsAuskunft::SelectTab(int tab)
{
    tsKategorie->setCurrentIndex(tab);
}

void TDlgBuchungsAuskunft::ShowRows()
{
    // Holds indexes into SelListe, one for each grid row, and must be renewed together with the
    // rows, since ToggleRow relies on it.
    FShown = FAuskunft.RowsOf(tsKategorie->currentIndex());
    Grid->setRowCount(int(FShown.size()));
    for (int r = 0; r < FShown.size(); ++r) {
        const TSelListEntry &e = FAuskunft.SelListe()[FShown[r]];
        const QStringList cells = {e.Selected ? QString::fromUtf8("✔") : QString(),
                                   QString::number(e.ObjNr),
                                   e.ObjtBez,
                                   Days(e.ZuvorFrei),
                                   Days(e.DanachFrei),
                                   QString::number(e.ObjBetten),
                                   QString::number(e.ObjBettenZus),
                                   QString::number(e.ObjEtage)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c >= 3)
                item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership and deletes the item that was in the cell before.
            Grid->setItem(r, c, item);
        }
    }
    // Only when no row is current, so that a redraw does not move the user's position.
    if (Grid->rowCount() > 0 && Grid->currentRow() < 0)
        Grid->setCurrentCell(0, 1);
    ShowSummary();
}

void TDlgBuchungsAuskunft::ShowSummary()
{
    lblGewaehlt->setText(FAuskunft.Summary());
    lblGewaehlt->setEnabled(FAuskunft.SummaryEnabled());
    const QStringList lines = FAuskunft.DetailLines();
    memGewaehlt->setPlainText(lines.join(u'\n'));
    // The box is at most 60 pixels high, so the scroll bar appears from the fourth line on.
    memGewaehlt->setVerticalScrollBarPolicy(lines.size() < 4 ? Qt::ScrollBarAlwaysOff
                                                             : Qt::ScrollBarAlwaysOn);
}

// Translates the grid row into a list index: with 4, 7 and 9 in FShown, row 1 toggles entry 7. The
// check also catches the -1 that Space delivers when no row is current.
void TDlgBuchungsAuskunft::ToggleRow(int row)
{
    if (row < 0 || row >= FShown.size())
        return;
    FAuskunft.Toggle(FShown[row]);
    // Redraws everything, since a tick also changes the summary.
    ShowRows();
    Grid->selectRow(row);
}

void TDlgBuchungsAuskunft::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list wants the whole height: the child window opens maximised.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
        sub && !event->spontaneous() && !m_maximised) {
        // Maximises only on the first show. The flag and the test for spontaneous events, such as
        // a restore by the window system, leave a size chosen later alone.
        m_maximised = true;
        sub->showMaximized();
    }
}

bool TDlgBuchungsAuskunft::eventFilter(QObject *watched, QEvent *event)
{
    // Space ticks the current row, Enter books.
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space) {
            ToggleRow(Grid->currentRow());
            // Returning true ends the handling here, so the table does not also act on the key.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Buchen();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDlgBuchungsAuskunft::Buchen()
{
    TBuchung b;
    // Without a booking to build, nothing opens and the list stays as it is.
    if (!FAuskunft.BuildBooking(b))
        return;
    int nr = 0;
    int resNr = -1;
    // The booking dialog's save tells the other windows.
    if (FrontdeskEntry::ExecBuchungDlg)
        FrontdeskEntry::ExecBuchungDlg(this, bmNew, nr, resNr, &b);
    // The dialog's outcome is not looked at: the list is calculated again after a cancel too, so
    // that it matches the bookings as they now stand.
    Calculate();
}
