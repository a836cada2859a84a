/*
 * Shows the stored invoices as a sorted, optionally filtered table and starts the work on them
 * from a row of buttons. Requery reads the rows through RechnungsUebersicht::Laden with the sort
 * box's index and the filter's values; Reload wraps it and puts the cursor back on its invoice.
 * The button handlers fetch the invoice number under the cursor, run a modal dialog through the
 * function entries in BillingEntry and FrontdeskEntry, and then call Changed, which reloads and
 * sends WM_RECHNUNG_CHANGED. The same message coming in from another window ends in event, which
 * reloads without sending. The window is on the refresher's list from its first show until it
 * closes or is destroyed.
 */
#include "billing/ui/dlgrechnungen.h"

#include "billing/rechnung.h"
#include "billing/rechnungsdruck.h"
#include "billing/rechstorno.h"
#include "billing/ui/billingentries.h"
#include "billing/ui/dlgrechfilter.h"
#include "billing/ui/dlgrechnungsliste.h"
#include "booking/buchung.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QVariant RgMoney(double v)
{
    return MoneyText(v);
}

} // namespace

TdlgRechnungen::TdlgRechnungen(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("dlgRechnungen"));
    setWindowTitle(QStringLiteral("Rechnungsübersicht"));
    setAttribute(Qt::WA_DeleteOnClose);
    using Z = TRechUebersichtZeile;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The place in this list is the column number. The stretch loop below addresses Name 1 and
    // Name 2 as 4 and 5, so a column put in before them has to shift those two numbers as well.
    m_model.SetColumns({
        {QStringLiteral("R-Nr."), [](const Z &r) { return r.Nr; }},
        {QStringLiteral("Buch-Nr."), [](const Z &r) { return r.BuchNr; }},
        {QStringLiteral("Knd-Nr."), [](const Z &r) { return r.KndNr; }},
        {QStringLiteral("Datum"), [](const Z &r) { return DatumText(r.Datum); }},
        {QStringLiteral("Name 1"), [](const Z &r) { return r.Name1; }},
        {QStringLiteral("Name 2"), [](const Z &r) { return r.Name2; }},
        {QStringLiteral("Netto"), [](const Z &r) { return RgMoney(r.Netto); }, right},
        {QStringLiteral("MwSt."), [](const Z &r) { return RgMoney(r.MwSt); }, right},
        {QStringLiteral("Brutto"), [](const Z &r) { return RgMoney(r.Brutto); }, right},
        {QStringLiteral("Rabatt"), [](const Z &r) { return RgMoney(r.Rabatt); }, right},
        {QStringLiteral("Saldo"), [](const Z &r) { return RgMoney(r.Saldo); }, right},
        {QStringLiteral("Plz"), [](const Z &r) { return r.Plz; }},
        {QStringLiteral("Ort"), [](const Z &r) { return r.Ort; }},
        {QStringLiteral("Land"), [](const Z &r) { return r.Land; }},
        {QStringLiteral("Kasse"), [](const Z &r) { return r.Kasse; }},
        {QStringLiteral("Gedruckt"),
         [](const Z &r) { return r.Fest ? QStringLiteral("Ja") : QStringLiteral("Nein"); }},
    });

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *filtern = new QPushButton(QStringLiteral("&Filtern"));
    filtern->setObjectName(QStringLiteral("pbFiltern"));
    top->addWidget(filtern);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Sortierung")));
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("cbSortierung"));
    // The position in the box is what Requery hands to Laden as the sort order, so the entries
    // must stay in the order of RechIndexListe, with none left out or sorted.
    for (const TRechIndex &i : RechIndexListe())
        m_sort->addItem(i.Name);
    top->addWidget(m_sort);
    top->addStretch(1);
    layout->addLayout(top);

    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("grdRechnungen"));
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // Row height follows the font: a font 16 pixels high gives rows of 22.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    // Numbers, dates and amounts as wide as they need; the names share the rest.
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int c : {4, 5})
        m_grid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const char *name, const QString &caption,
                            void (TdlgRechnungen::*slot)()) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button("pbNeu", QStringLiteral("&Neue Rechnung"), &TdlgRechnungen::pbNeuClick);
    button("pbBearbeiten", QStringLiteral("Rechnung &bearbeiten"),
           &TdlgRechnungen::pbBearbeitenClick);
    button("pbStornieren", QStringLiteral("Rechnung s&tornieren"),
           &TdlgRechnungen::pbStornierenClick);
    button("pbPassant", QStringLiteral("&Passantenrechnung"), &TdlgRechnungen::pbPassantClick);
    button("pbDrucken", QStringLiteral("Rechnung &drucken"), &TdlgRechnungen::pbDruckenClick);
    button("pbListe", QStringLiteral("&Liste drucken"), &TdlgRechnungen::pbListeClick);
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("pbClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // A plain QWidget does not close on Escape as a QDialog does, hence the shortcut. Closing also
    // deletes the window, because WA_DeleteOnClose is set.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    // Made once and kept as a child, so the filter's values are still there for each Requery and
    // for the invoice list after its dialog has closed.
    m_filter = new TDlgRechFilter(this);
    connect(filtern, &QPushButton::clicked, this, &TdlgRechnungen::pbFilternClick);
    // Connected only after the box is filled: the first addItem moves the current index from -1 to
    // 0 and would already start a query. A new sort order runs Requery itself, not Reload, so the
    // cursor goes to the last row.
    connect(m_sort, &QComboBox::currentIndexChanged, this, &TdlgRechnungen::Requery);
    connect(m_grid, &QTableView::doubleClicked, this, &TdlgRechnungen::pbBearbeitenClick);

    setMinimumSize(573, 300);
    resize(980, 440);
    AttachFormStorage(this, QStringLiteral("dlgRechnungen\\"));
    Requery();
}

// Covers destruction without a close, for example together with the owner. After a close
// m_registered is already false and nothing is unregistered twice.
TdlgRechnungen::~TdlgRechnungen()
{
    if (m_registered && GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
}

// A window can be shown several times, after being minimised for instance; the flag keeps it to
// one registration.
void TdlgRechnungen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (GlobalRefresher && !m_registered) {
        GlobalRefresher->RegisterWndHandle(this);
        m_registered = true;
    }
}

// Leaves the refresher's list right here, since WA_DeleteOnClose destroys the window somewhat
// later. Resetting the flag lets a later show register again and keeps the destructor from
// repeating the step.
void TdlgRechnungen::closeEvent(QCloseEvent *e)
{
    if (m_registered && GlobalRefresher) {
        GlobalRefresher->UnRegisterWndHandle(this);
        m_registered = false;
    }
    QWidget::closeEvent(e);
}

// The refresher's message arrives as a Qt event whose type is the message number. Calling Changed
// here would send it out again, and two open windows would keep each other reloading.
bool TdlgRechnungen::event(QEvent *e)
{
    // Another window's change: read again, and tell nobody (they know it already).
    if (int(e->type()) == WM_RECHNUNG_CHANGED) {
        Reload();
        return true;
    }
    return QWidget::event(e);
}

// The row is also checked against the model's count, so callers may pass any result other than -1
// straight to RowAt.
int TdlgRechnungen::CurrentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() && i.row() < m_model.Count() ? i.row() : -1;
}

// Rows out of range are ignored. Requery relies on this: an empty list makes it ask for row 0 - 1
// = -1.
void TdlgRechnungen::SetCurrentRow(int row)
{
    if (row < 0 || row >= m_model.Count())
        return;
    m_grid->setCurrentIndex(m_model.index(row, 0));
    m_grid->selectRow(row);
    m_grid->scrollTo(m_model.index(row, 0));
}

// m_platz goes round in a circle: Laden takes it and returns the new rows, SetRows takes those and
// gives back the rows shown until now.
void TdlgRechnungen::Requery()
{
    // The list before the last one lends its memory to the next.
    m_platz = m_model.SetRows(RechnungsUebersicht::Laden(
        m_sort->currentIndex(), m_gefiltert ? m_filter->Werte : RechnungsUebersicht::KeinFilter(),
        std::move(m_platz)));
    // Drops the old rows but keeps the capacity, which is what the next Laden is given.
    m_platz.clear();
    // A (re)opened list stands on its last row.
    SetCurrentRow(m_model.Count() - 1);
}

// The invoice numbers must be read before Requery replaces the rows; row indices would not do, as
// rows can move or vanish. With the cursor on invoice 17 and 18 below it, Position gets 17 and 18;
// 0 stands for no invoice. When it finds neither, the cursor stays on the last row, where Requery
// put it.
void TdlgRechnungen::Reload()
{
    const int row = CurrentRow();
    const int vorher = row >= 0 ? m_model.RowAt(row).Nr : 0;
    const int folge = row >= 0 && row + 1 < m_model.Count() ? m_model.RowAt(row + 1).Nr : 0;
    Requery();
    const int at = RechnungsUebersicht::Position(m_model.Rows(), vorher, folge);
    if (at >= 0)
        SetCurrentRow(at);
}

// Runs when an invoice dialog has returned, whether or not something was stored in it, as the
// dialogs report nothing back.
void TdlgRechnungen::Changed()
{
    Reload();
    if (GlobalRefresher)
        GlobalRefresher->SendRefreshMsg(this, WM_RECHNUNG_CHANGED, 0, 0);
}

// The message is shown here, so a caller that gets 0 just returns.
int TdlgRechnungen::GewaehlteNr()
{
    const int row = CurrentRow();
    if (row >= 0)
        return m_model.RowAt(row).Nr;
    ShowMsgDlg(QStringLiteral("Bitte wählen Sie zuerst eine Rechnung aus."), mtInformation, mbOK);
    return 0;
}

void TdlgRechnungen::pbFilternClick()
{
    if (m_filter->exec() != QDialog::Accepted)
        return;
    // Accepting the dialog is not enough to filter: with its Filter flag off, the full list comes
    // back. After a cancel, neither the flag nor the list changes.
    m_gefiltert = m_filter->Werte.Filter;
    Reload();
}

void TdlgRechnungen::pbNeuClick()
{
    // The entries are tested before use; if one is not set, the button does nothing.
    if (!FrontdeskEntry::ExecSelectBuch || !BillingEntry::ExecRechKonten)
        return;
    const int buchNr = FrontdeskEntry::ExecSelectBuch(this, TDateTime::Today());
    if (buchNr == -1)
        return;
    BillingEntry::ExecRechKonten(this, buchNr, false);
    Changed();
}

void TdlgRechnungen::pbPassantClick()
{
    if (!BillingEntry::ExecRechKonten)
        return;
    // Booking number 0 asks for a walk-in invoice.
    BillingEntry::ExecRechKonten(this, 0, false);
    Changed();
}

void TdlgRechnungen::pbBearbeitenClick()
{
    const int nr = GewaehlteNr();
    if (nr == 0 || !BillingEntry::ExecRechKontenForRechnung)
        return;
    // Loaded only to find out whether the invoice can be read; the dialog gets the number and
    // loads its own copy.
    TRechnung rechnung;
    if (!rechnung.Load(nr))
        return;
    BillingEntry::ExecRechKontenForRechnung(this, nr);
    Changed();
}

void TdlgRechnungen::pbDruckenClick()
{
    const int nr = GewaehlteNr();
    if (nr == 0)
        return;
    TRechnung rechnung;
    if (!rechnung.Load(nr))
        return;
    PrintRechnung(nr);
    // Fest was read before printing. An invoice already marked is a reprint and needs neither the
    // question nor a second mark.
    if (rechnung.Data.Fest)
        return;
    if (ShowMsgDlg(QStringLiteral("Wurde die Rechnung ordnungsgemäß gedruckt?"), mtConfirmation,
                   mbYes | mbNo)
        != mrYes)
        return;
    // Only the printed mark is written: the payments stay as stored, closing stamps included.
    // The save tells the other windows.
    if (rechnung.MarkFest())
        Reload();
}

void TdlgRechnungen::pbStornierenClick()
{
    const int nr = GewaehlteNr();
    if (nr == 0)
        return;
    // An invoice is cancelled, never deleted: no question offers what would only be refused.
    TRechnung rechnung;
    // The row names an invoice that cannot be loaded, so the list is read again.
    if (!rechnung.Load(nr)) {
        Reload();
        return;
    }
    // Made, not stored: the user sees the cancellation invoice first and saves or discards it.
    auto buchung = std::make_unique<TBuchung>();
    // TRechStorno works on the booking by reference, so the booking has to exist first. Moving the
    // two pointers later hands over ownership while both objects stay at their addresses. If there
    // is no cancellation invoice or no entry, both are released on return and nothing was stored.
    std::unique_ptr<TRechnung> storno = TRechStorno(rechnung, *buchung).Erzeugen();
    if (!storno || !BillingEntry::ExecRechKontenForStorno)
        return;
    BillingEntry::ExecRechKontenForStorno(this, std::move(storno), std::move(buchung));
    Changed();
}

void TdlgRechnungen::pbListeClick()
{
    // An active filter is passed on as the list's starting values. Otherwise UseParams is false
    // and the zeros and empty dates are not looked at.
    if (m_gefiltert) {
        const TRechFilterWerte &f = m_filter->Werte;
        ExecRechnungsListe(this, f.NrVon, f.NrBis, f.OpenOnly, true, f.DatumVon, f.DatumBis);
    } else {
        ExecRechnungsListe(this, 0, 0, false, false, TDateTime(), TDateTime());
    }
}
