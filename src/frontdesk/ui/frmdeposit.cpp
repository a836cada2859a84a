/*
 * Shows bookings with a deposit in one grid and the rooms of the selected booking in a second.
 * Reload is the hub: the first show, a changed filter, a broadcast booking change, a payment and
 * an edited booking lead to it, and it rereads the deposits, restores the selection by booking
 * number and has BuchungChanged read the rooms. Payments go through the Kasse routines, which
 * forward to billing. The window listens to GlobalRefresher from its first show until it is closed
 * or destroyed.
 */
#include "frontdesk/ui/frmdeposit.h"

#include "billing/ui/billingentries.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "frontdesk/ui/frontlistview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// "c": the date with the time of day; "---" while unpaid.
QString DepBezahltText(const TDateTime &t)
{
    if (t.isZero())
        return QStringLiteral("---");
    const QLocale german(QLocale::German, QLocale::Germany);
    // Example: 5 March 2024, half past two in the afternoon, gives 05.03.2024 14:30:00.
    return german.toString(t.date(), QStringLiteral("dd.MM.yyyy")) + u' '
        + german.toString(t.time(), QStringLiteral("HH:mm:ss"));
}

// Puts a multi-line remark on one grid line. The pair \r\n is replaced first so that it yields a
// single space; replacing \n first would leave the \r behind. "A\r\nB\nC" becomes "A B C".
QString DepEinzeilig(const QString &text)
{
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ');
}

void DepLeer()
{
    ShowMsgDlg(QStringLiteral("Die Liste ist leer: bitte wählen Sie zuerst eine Buchung aus."),
               mtInformation, mbOK);
}

} // namespace

TfrmDeposit::TfrmDeposit(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmDeposit"));
    setWindowTitle(QStringLiteral("Depositverwaltung"));
    // The billing entry is looked up at the time of the call, not here, so it may be set after
    // this window is built. While it is unset the answer is false, and the same holds for the two
    // routines below.
    Kasse.IsKasseOffen = [](TDateTime &offenSeit) {
        return BillingEntry::IsKasseOffen && BillingEntry::IsKasseOffen(offenSeit);
    };
    Kasse.AskKasseOeffnen = [] {
        return BillingEntry::AskKasseOeffnen && BillingEntry::AskKasseOeffnen();
    };
    Kasse.ExecZahlung = [this](TZahlungsPos &zahlung) {
        return BillingEntry::ExecZahlung && BillingEntry::ExecZahlung(this, Z_ANZAHLUNG, zahlung);
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    using Z = TDepositZeile;
    // Each column is a caption, a function that turns a row into the cell value, and an optional
    // alignment.
    m_model.SetColumns({
        {QStringLiteral("Buch.-Nr."), [](const Z &z) { return z.BuchNr; }, right},
        {QStringLiteral("Knd-Nr."), [](const Z &z) { return z.KndNr; }, right},
        {QStringLiteral("Kunde / Master"), [](const Z &z) { return z.KndName1; }},
        {QStringLiteral("Anzahlung"), [](const Z &z) { return MoneyText(z.Anzahlung); }, right},
        {QStringLiteral("Fällig am"), [](const Z &z) { return DatumText(z.Faellig); }},
        {QStringLiteral("Buch-Datum"), [](const Z &z) { return DatumText(z.BuchDatum); }},
        {QStringLiteral("Buch-Text"), [](const Z &z) { return z.BText; }},
        {QStringLiteral("Bezahlt am"), [](const Z &z) { return DepBezahltText(z.Bezahlt); }},
        {QStringLiteral("Bemerkung"), [](const Z &z) { return DepEinzeilig(z.Bemerkung); }},
    });
    using R = TResZimmer;
    m_zimmer.SetColumns({
        {QStringLiteral("Kategorie"), [](const R &r) { return r.Kategorie; }},
        {QStringLiteral("Zimmer"),
         [](const R &r) { return r.Zimmer > 0 ? QString::number(r.Zimmer) : QString(); }},
        {QStringLiteral("Von"), [](const R &r) { return DatumText(r.Von); }},
        {QStringLiteral("Bis"), [](const R &r) { return DatumText(r.Bis); }},
        {QStringLiteral("Gastname"), [](const R &r) { return r.GastName; }},
    });

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Buchungen mit Anzahlung")));
    head->addStretch(1);
    m_cbUeberfaellig = new QCheckBox(QStringLiteral("Nur überfällige"));
    m_cbUeberfaellig->setObjectName(QStringLiteral("cbUeberfaellig"));
    connect(m_cbUeberfaellig, &QCheckBox::toggled, this, &TfrmDeposit::FilterChanged);
    head->addWidget(m_cbUeberfaellig);
    head->addSpacing(12);
    head->addWidget(new QLabel(QStringLiteral("ab")));
    m_ab = new TDDDateEdit;
    m_ab->setObjectName(QStringLiteral("deAb"));
    // Set before DateEdited is connected, so the start day cannot reach FilterChanged while m_grid
    // is still null.
    m_ab->SetDate(QDate(2010, 1, 1));
    // Only the calendar changes the day: typing is swallowed (eventFilter).
    m_ab->installEventFilter(this);
    // The key filter does not see menu actions, so the context menu is switched off as well.
    m_ab->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_ab, &TDDDateEdit::DateEdited, this, &TfrmDeposit::FilterChanged);
    head->addWidget(m_ab);
    layout->addLayout(head);
    m_grid = FrontListView(QStringLiteral("grdDeposit"), &m_model);
    layout->addWidget(m_grid, 3);
    layout->addWidget(new QLabel(QStringLiteral("Reservierte Zimmer")));
    m_gridZimmer = FrontListView(QStringLiteral("grdRes"), &m_zimmer);
    layout->addWidget(m_gridZimmer, 2);

    auto *note = new QLabel(QStringLiteral(
        "Hinweis: Bestätigte Anzahlungen werden automatisch auf die nächste Rechnung verbucht, "
        "die für die jeweilige Buchung erstellt wird."));
    note->setObjectName(QStringLiteral("lblHinweis"));
    note->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(note, 1);
    auto *edit = new QPushButton(QStringLiteral("&Buchung bearb."));
    edit->setObjectName(QStringLiteral("btnBuchEdit"));
    auto *pay = new QPushButton(QStringLiteral("&Zahlung bestätigen"));
    pay->setObjectName(QStringLiteral("btnZahlung"));
    pay->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("btnClose"));
    connect(edit, &QPushButton::clicked, this, &TfrmDeposit::BuchEditClick);
    connect(pay, &QPushButton::clicked, this, &TfrmDeposit::ZahlungClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // A plain QWidget does not close on Escape as a QDialog does, hence the shortcut.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    for (QPushButton *b : {edit, pay, close})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // The selection model comes with the model set on the view. Setting another model on m_grid
    // would replace it and lose this connection.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmDeposit::BuchungChanged);

    setMinimumSize(390, 270);
    resize(860, 480);
    AttachFormStorage(this, QStringLiteral("frmDeposit\\"));
}

// Covers a window destroyed without a close event; after closeEvent m_registered is false and
// nothing is left to undo.
TfrmDeposit::~TfrmDeposit()
{
    if (m_registered && GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
}

// Loads at the first show. Qt can send further show events, for example on restoring a minimised
// window, and those return early.
void TfrmDeposit::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_loaded)
        return;
    // Set before Reload, which may open a message box and so run an event loop in which another
    // show event can arrive.
    m_loaded = true;
    Reload(0);
    if (GlobalRefresher && !m_registered) {
        GlobalRefresher->RegisterWndHandle(this);
        m_registered = true;
    }
}

void TfrmDeposit::closeEvent(QCloseEvent *e)
{
    if (m_registered && GlobalRefresher) {
        GlobalRefresher->UnRegisterWndHandle(this);
        m_registered = false;
    }
    QWidget::closeEvent(e);
}

// Swallows key presses in the date field except Alt+Down, which is left for the calendar, and the
// keys for moving on, confirming and closing. A typed 5 or a plain Down returns true here and
// leaves the day unchanged.
bool TfrmDeposit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_ab && e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        const bool picker = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        const bool moves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
            || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter;
        if (!picker && !moves)
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

// Handles the broadcast that a booking changed. The current booking's number is taken before
// Reload replaces the rows, since a row index may point to another booking afterwards.
bool TfrmDeposit::event(QEvent *e)
{
    if (int(e->type()) == WM_BUCHUNG_CHANGED) {
        const int row = CurrentRow();
        Reload(row >= 0 ? m_model.RowAt(row).BuchNr : 0);
        return true;
    }
    return QWidget::event(e);
}

// Returns -1 for no selection; callers must test it before using RowAt.
int TfrmDeposit::CurrentRow() const
{
    const int row = m_grid->currentIndex().row();
    return row >= 0 && row < m_model.Count() ? row : -1;
}

int TfrmDeposit::CurrentZimmer() const
{
    const int row = m_gridZimmer->currentIndex().row();
    return row >= 0 && row < m_zimmer.Count() ? row : -1;
}

void TfrmDeposit::SelectRow(int row)
{
    m_grid->selectRow(row);
}

// A failed read shows its message and leaves rows empty, so the grid is emptied rather than
// showing old deposits.
void TfrmDeposit::Reload(int BuchNr)
{
    std::vector<TDepositZeile> rows;
    try {
        rows = LoadDeposits(m_cbUeberfaellig->isChecked(), m_ab->Moment(), TDateTime::Today());
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK);
    }
    // Replacing the rows and selecting one both move the current row. The flag keeps
    // BuchungChanged from querying the rooms for these steps; one call at the end does it.
    m_reloading = true;
    m_model.SetRows(QList<TDepositZeile>(rows.begin(), rows.end()));
    // Falls back to the first row when the booking is not listed. The loop runs to the end, so the
    // last match wins: with bookings 7, 9, 9 and BuchNr 9, select goes from 0 to 1 to 2.
    int select = m_model.Count() > 0 ? 0 : -1;
    for (int i = 0; i < m_model.Count(); ++i)
        if (m_model.RowAt(i).BuchNr == BuchNr)
            select = i;
    if (select >= 0)
        SelectRow(select);
    m_reloading = false;
    // Must follow the reset of m_reloading, or it would return at once and the old rooms would
    // stay.
    BuchungChanged();
}

void TfrmDeposit::BuchungChanged()
{
    if (m_reloading)
        return;
    const int row = CurrentRow();
    QList<TResZimmer> zimmer;
    if (row >= 0) {
        try {
            zimmer = ReservierteZimmer(m_model.RowAt(row).BuchNr);
        } catch (const std::exception &e) {
            ShowMsgDlg(ExceptionText(e), mtError, mbOK);
        }
    }
    // Also runs with an empty list, so that no rooms of the previous booking remain when there is
    // no row or the read failed.
    m_zimmer.SetRows(zimmer);
    // A selected first room gives BuchEditClick a reservation to open.
    if (m_zimmer.Count() > 0)
        m_gridZimmer->selectRow(0);
}

// Keeps the current booking selected if it passes the new filter.
void TfrmDeposit::FilterChanged()
{
    const int row = CurrentRow();
    Reload(row >= 0 ? m_model.RowAt(row).BuchNr : 0);
}

void TfrmDeposit::ZahlungClick()
{
    const int row = CurrentRow();
    if (row < 0) {
        DepLeer();
        return;
    }
    // Copied out of the model, because the rows may be reloaded while the payment is being saved.
    const int buchNr = m_model.RowAt(row).BuchNr;
    // The save announces the booking to every window, this one included.
    switch (ZahlungBestaetigen(buchNr, Kasse)) {
    // These outcomes reread the list; after a cancelled or failed payment it stays as it is.
    // Without a default branch the compiler can warn about an outcome added later.
    case TDepositErgebnis::Verbucht:
    case TDepositErgebnis::Veraendert:
    case TDepositErgebnis::Abgewiesen:
        Reload(buchNr);
        break;
    case TDepositErgebnis::Abgebrochen:
    case TDepositErgebnis::Fehler:
        break;
    }
}

// Opens the selected booking at the selected room's reservation and rereads the list if the dialog
// reports success.
void TfrmDeposit::BuchEditClick()
{
    const int row = CurrentRow();
    if (row < 0) {
        DepLeer();
        return;
    }
    if (!FrontdeskEntry::ExecBuchungDlg)
        return;
    int buchNr = m_model.RowAt(row).BuchNr;
    const int zimmer = CurrentZimmer();
    // Without a room row the dialog selects the booking's last reservation.
    int resNr = zimmer >= 0 ? m_zimmer.RowAt(zimmer).ResNr : -1;
    if (FrontdeskEntry::ExecBuchungDlg(this, bmEdit, buchNr, resNr, nullptr))
        Reload(buchNr);
}
