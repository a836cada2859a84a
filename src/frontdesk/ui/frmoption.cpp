/*
 * Shows reservations held as options in a grid and lets the user confirm one or open its booking.
 * Rows come from LoadOptionen through Reload into m_model, which the grid displays. Loading waits
 * for the first show, and from then until closing the window is registered with GlobalRefresher
 * and reloads on booking changes. The button handlers take their row from CurrentRow, and a
 * successful action reloads with that row's BuchNr and ResNr so the selection survives. The filter
 * members m_nurAbgelaufen and m_datum apply to every load, whatever triggered it.
 */
#include "frontdesk/ui/frmoption.h"

#include "foundation/db/dberror.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "frontdesk/ui/frontlistview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Zero or a negative number gives an empty cell: 0 becomes "", 12 becomes "12".
QString OptZimmer(int obj)
{
    return obj > 0 ? QString::number(obj) : QString();
}

// A memo shows as one line in the grid.
QString OptEinzeilig(const QString &text)
{
    // The pair \r\n must be replaced before the single \n, otherwise "a\r\nb" would keep its \r
    // instead of becoming "a b".
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ');
}

} // namespace

TfrmOption::TfrmOption(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("Optionsüberwachung"));
    // The user is looked up at each call, so a change of login takes effect at once. Without a
    // user administration or a logged-in user the answer is false.
    HasRight = [](int recht) {
        return UserAdmin && UserAdmin->CurrentUser && UserAdmin->CurrentUser->HasRight(recht);
    };
    const Qt::Alignment centre = Qt::AlignCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    using Z = TOptionZeile;
    m_model.SetColumns({
        {QStringLiteral("Buch.-Nr."), [](const Z &z) { return z.BuchNr; }, right},
        {QStringLiteral("Knd-Nr."), [](const Z &z) { return z.KndNr; }, right},
        {QStringLiteral("Kunde / Master"), [](const Z &z) { return z.KndName1; }},
        {QStringLiteral("Option bis"), [](const Z &z) { return DatumText(z.OptBis); }},
        {QStringLiteral("Kategorie"), [](const Z &z) { return z.ObjTyp; }, centre},
        {QStringLiteral("Zimmer"), [](const Z &z) { return OptZimmer(z.Obj); }, centre},
        {QStringLiteral("Von"), [](const Z &z) { return DatumText(z.Von); }},
        {QStringLiteral("Bis"), [](const Z &z) { return DatumText(z.Bis); }},
        {QStringLiteral("Buch-Datum"), [](const Z &z) { return DatumText(z.BuchDatum); }},
        {QStringLiteral("Buch-Text"), [](const Z &z) { return z.BText; }},
        {QStringLiteral("Anzahlung"), [](const Z &z) { return MoneyText(z.Anzahlung); }, right},
        {QStringLiteral("Fällig am"), [](const Z &z) { return DatumText(z.AnzFaellig); }},
        {QStringLiteral("Bezahlt am"), [](const Z &z) { return DatumText(z.AnzBezahlt); }},
        {QStringLiteral("Bemerkung"), [](const Z &z) { return OptEinzeilig(z.Bemerkung); }},
    });

    // A zero-based index into the column list above: a column inserted before "Option bis" means
    // this number must be raised too.
    m_model.NavyColumn = 3; // "Option bis"

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Optionsreservierungen")));
    head->addStretch(1);
    m_cbAbgelaufen = new QCheckBox(QStringLiteral("Nur abgelaufene Optionen anzeigen"));
    m_cbAbgelaufen->setObjectName(QStringLiteral("cbAbgelaufen"));
    connect(m_cbAbgelaufen, &QCheckBox::toggled, this, &TfrmOption::AbgelaufenClick);
    head->addWidget(m_cbAbgelaufen);
    layout->addLayout(head);
    m_grid = FrontListView(QStringLiteral("grdOption"), &m_model);
    layout->addWidget(m_grid, 1);
    auto *note = new QLabel(QStringLiteral(
        "Hinweis: Durch \"Option bestätigen\" werden die Optionsreservierungen in feste "
        "Reservierungen ungewandelt.\nBei einem Check-In wird die Umwandlung automatisch "
        "durchgeführt."));
    note->setObjectName(QStringLiteral("lblHinweis"));
    note->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(note, 1);
    auto *edit = new QPushButton(QStringLiteral("&Buchung bearb."));
    edit->setObjectName(QStringLiteral("btnBuchEdit"));
    auto *ok = new QPushButton(QStringLiteral("&Option bestätigen"));
    ok->setObjectName(QStringLiteral("btnOptionOK"));
    ok->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("btnClose"));
    connect(edit, &QPushButton::clicked, this, &TfrmOption::BuchEditClick);
    connect(ok, &QPushButton::clicked, this, &TfrmOption::OptionOKClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid, &QTableView::doubleClicked, this, &TfrmOption::BuchEditClick);
    // A plain QWidget does not close on Escape as a QDialog does, so the key needs its own
    // shortcut.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    for (QPushButton *b : {edit, ok, close})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    setMinimumSize(390, 270);
    resize(900, 420);
    AttachFormStorage(this, QStringLiteral("frmOption\\"));
}

TfrmOption::~TfrmOption()
{
    // Covers a window destroyed without having been closed. After a normal close m_registered is
    // already false and nothing happens here.
    if (m_registered && GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
}

void TfrmOption::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Show events also arrive when a minimised window is restored; only the first one loads the
    // list.
    if (m_loaded)
        return;
    // Set before loading, because an error message in Reload runs its own event loop, and a show
    // event arriving there must not start a second load.
    m_loaded = true;
    Reload(0, 0);
    if (GlobalRefresher && !m_registered) {
        GlobalRefresher->RegisterWndHandle(this);
        m_registered = true;
    }
}

void TfrmOption::closeEvent(QCloseEvent *e)
{
    // A closed window should get no further refreshes; clearing the flag keeps the destructor from
    // unregistering again.
    if (m_registered && GlobalRefresher) {
        GlobalRefresher->UnRegisterWndHandle(this);
        m_registered = false;
    }
    QWidget::closeEvent(e);
}

bool TfrmOption::event(QEvent *e)
{
    if (int(e->type()) == WM_BUCHUNG_CHANGED) {
        // The key of the selected row is read before the reload replaces the rows. With nothing
        // selected, 0 and 0 are passed.
        const int row = CurrentRow();
        Reload(row >= 0 ? m_model.RowAt(row).BuchNr : 0, row >= 0 ? m_model.RowAt(row).ResNr : 0);
        return true;
    }
    return QWidget::event(e);
}

// Returns -1 for an empty grid, no current cell or a row beyond the model's count, so callers need
// only test for a negative value before RowAt.
int TfrmOption::CurrentRow() const
{
    const int row = m_grid->currentIndex().row();
    return row >= 0 && row < m_model.Count() ? row : -1;
}

void TfrmOption::SelectRow(int row)
{
    m_grid->selectRow(row);
}

void TfrmOption::Reload(int BuchNr, int ResNr)
{
    // Stays empty if loading throws, so after the error message the grid is cleared rather than
    // left with outdated rows.
    std::vector<TOptionZeile> rows;
    try {
        rows = LoadOptionen(m_nurAbgelaufen, m_datum);
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK);
    }
    m_model.SetRows(QList<TOptionZeile>(rows.begin(), rows.end()));
    // The first row is the fallback, and -1 means nothing to select. With rows (7,1), (7,2),
    // (9,1), Reload(7, 2) selects index 1; if (7,2) is no longer listed, index 0 is selected.
    int select = m_model.Count() > 0 ? 0 : -1;
    for (int i = 0; i < m_model.Count(); ++i)
        if (m_model.RowAt(i).BuchNr == BuchNr && m_model.RowAt(i).ResNr == ResNr)
            select = i;
    if (select >= 0)
        SelectRow(select);
}

void TfrmOption::AbgelaufenClick()
{
    // Kept in a member so that reloads caused by booking changes use the same filter as this
    // click.
    m_nurAbgelaufen = m_cbAbgelaufen->isChecked();
    // The day stays as it was when the box was ticked, also for later refreshes.
    m_datum = TDateTime::Today();
    Reload(0, 0);
}

void TfrmOption::OptionOKClick()
{
    const int row = CurrentRow();
    if (row < 0) {
        ShowMsgDlg(QStringLiteral("Die Liste ist leer: bitte wählen Sie zuerst eine Option aus."),
                   mtInformation, mbOK);
        return;
    }
    // Both rights are required, and an unset HasRight counts as a refusal.
    if (!HasRight || !HasRight(OptionMonitorRecht) || !HasRight(BuchungAendernRecht)) {
        ShowMsgDlg(QStringLiteral("Sie haben keine Berechtigung, Buchungen zu ändern."),
                   mtWarning, mbOK);
        return;
    }
    // A copy, not a reference: the save can cause a reload that replaces the model's rows while
    // these numbers are still needed below.
    const TOptionZeile z = m_model.RowAt(row);
    // The save announces the change to every window, this one included.
    if (OptionBestaetigen(z.BuchNr, z.ResNr))
        Reload(z.BuchNr, z.ResNr);
}

void TfrmOption::BuchEditClick()
{
    const int row = CurrentRow();
    if (row < 0) {
        ShowMsgDlg(QStringLiteral("Die Liste ist leer: bitte wählen Sie zuerst eine Option aus."),
                   mtInformation, mbOK);
        return;
    }
    if (!FrontdeskEntry::ExecBuchungDlg)
        return;
    // Both numbers are taken out of the model before the dialog opens, since a booking change
    // announced meanwhile can replace or reorder the rows.
    int buchNr = m_model.RowAt(row).BuchNr, resNr = m_model.RowAt(row).ResNr;
    if (FrontdeskEntry::ExecBuchungDlg(this, bmEdit, buchNr, resNr, nullptr))
        Reload(buchNr, resNr);
}
