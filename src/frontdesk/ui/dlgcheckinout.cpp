/*
 * Shows the reservations arriving or leaving on one day, with the guests of the selected one, and
 * checks rooms or guests in or out. TdlgTagesliste does the work for both directions, chosen by
 * m_art; TdlgCheckIn and TdlgCheckOut add the buttons and then call FinishButtons. A new day, a
 * finished step or a booking message leads to Reload, which fills the upper list and calls
 * ResChanged, which fills the details and the guest list and ends in GastChanged. m_reloading
 * holds back ResChanged while the upper list is being exchanged.
 */
#include "frontdesk/ui/dlgcheckinout.h"

#include "billing/ui/billingentries.h"
#include "foundation/db/dberror.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "frontdesk/ui/frontlistview.h"
#include "frontdesk/ui/tagesfeld.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A reservation without a room waits for one.
QString CIOZimmer(int obj)
{
    // A number of 0 or below counts as no room: 12 gives "12", 0 gives "Warteliste".
    return obj > 0 ? QString::number(obj) : QStringLiteral("Warteliste");
}

// The label has no parent yet; the layout it is added to hands it to the group box, which then
// owns it. The minimum width keeps the column from collapsing while the label is empty.
QLabel *CIOValue(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(90);
    return l;
}

// Reached when a button handler finds no current row. ResChanged and GastChanged disable the
// buttons in that state, so this is the second barrier.
void CIOLeer()
{
    ShowMsgDlg(QStringLiteral("Die Liste ist leer: bitte wählen Sie zuerst eine Zeile aus."),
               mtInformation, mbOK);
}

} // namespace

// Builds what both directions share, but no action buttons, and loads nothing: the data comes with
// the first showEvent. The column lambdas read the row structs directly, so a new column needs
// only an entry here.
TdlgTagesliste::TdlgTagesliste(QWidget *owner, TTagesArt Art) : QWidget(owner), m_art(Art)
{
    const bool anreise = Art == TTagesArt::Anreise;
    const Qt::Alignment centre = Qt::AlignCenter;
    m_res.SetColumns({
        {anreise ? QStringLiteral("Kunde/Master") : QStringLiteral("Kunde"),
         [](const TTagesRes &r) { return r.KndName1; }},
        {QStringLiteral("Kategorie"), [](const TTagesRes &r) { return r.ObjTyp; }, centre},
        {QStringLiteral("Zimmer"), [](const TTagesRes &r) { return CIOZimmer(r.Obj); }, centre},
        {QStringLiteral("von"), [](const TTagesRes &r) { return DatumText(r.Von); }},
        {QStringLiteral("bis"), [](const TTagesRes &r) { return DatumText(r.Bis); }},
    });
    m_gast.SetColumns({
        {QStringLiteral("Name"), [](const TTagesGast &g) { return g.Name1; }},
        {QStringLiteral("Vorname"), [](const TTagesGast &g) { return g.Name2; }},
        {QStringLiteral("Anreisedatum"), [](const TTagesGast &g) { return DatumText(g.Von); }},
        {QStringLiteral("Abreisedatum"), [](const TTagesGast &g) { return DatumText(g.Bis); }},
    });

    if (!anreise) {
        // Column indexes count from 0 in the order given to SetColumns above, so inserting or
        // moving a column there means changing these two numbers as well.
        m_res.NavyColumn = 4; // "bis"
        m_gast.NavyColumn = 3; // "Abreisedatum"
    }

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(anreise ? QStringLiteral("Check-In Datum")
                                      : QStringLiteral("Check-Out Datum")));
    m_datum = new TDDDateEdit;
    m_datum->setObjectName(QStringLiteral("deDatum"));
    connect(m_datum, &TDDDateEdit::DateEdited, this, &TdlgTagesliste::DatumEdited);
    top->addWidget(m_datum);
    if (!anreise)
        top->addWidget(new QLabel(QStringLiteral("(nur eingecheckte Zimmer werden angezeigt)")));
    top->addStretch(1);
    left->addLayout(top);

    auto *group = new QGroupBox(anreise
                                    ? QStringLiteral("Check-In vorgesehen für folgende Reservierungen")
                                    : QStringLiteral("Check-Out vorgesehen für folgende Zimmer"));
    auto *groupLayout = new QHBoxLayout(group);
    m_gridRes = FrontListView(QStringLiteral("grdRes"), &m_res);
    groupLayout->addWidget(m_gridRes, 1);
    auto *info = new QGridLayout;
    m_lblBuchNr = CIOValue("lblBuchNr");
    m_lblBText = CIOValue("lblBText");
    m_lblKndNr = CIOValue("lblKndNr");
    m_lblAnzahlung = CIOValue("lblAnzahlung");
    const struct
    {
        const char *caption;
        QLabel *value;
    } fields[] = {{"Buchung-Nr.", m_lblBuchNr},
                  {"Buch-Text", m_lblBText},
                  {"Kunde-Nr.", m_lblKndNr},
                  {"Anzahlung", m_lblAnzahlung}};
    int row = 0;
    for (const auto &f : fields) {
        info->addWidget(new QLabel(QString::fromUtf8(f.caption)), row, 0);
        // The row advances only after the value, so caption and value share a line. Four fields
        // use rows 0 to 3 and leave row at 4, which then takes the stretch and pushes them to the
        // top.
        info->addWidget(f.value, row++, 1);
    }
    info->setRowStretch(row, 1);
    groupLayout->addLayout(info);
    left->addWidget(group, 3);
    left->addWidget(new QLabel(QStringLiteral("Gastinformationen")));
    m_gridGast = FrontListView(QStringLiteral("grdGast"), &m_gast);
    left->addWidget(m_gridGast, 2);
    layout->addLayout(left, 1);

    m_buttons = new QVBoxLayout;
    layout->addLayout(m_buttons);
    // The models must already be set here: giving a view another model also gives it a new
    // selection model, and these connections would stay with the old one.
    connect(m_gridRes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TdlgTagesliste::ResChanged);
    connect(m_gridGast->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TdlgTagesliste::GastChanged);
}

// closeEvent clears m_registered, so a window that was closed first is not unregistered twice.
// This covers a window destroyed without a close event.
TdlgTagesliste::~TdlgTagesliste()
{
    if (m_registered && GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
}

QPushButton *TdlgTagesliste::AddButton(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    m_buttons->addWidget(b);
    return b;
}

// Called last by the derived constructors: m_btnZimmer, m_btnGast and m_btnBuchEdit are used here
// without a test and must exist. The stretch goes in before "Schließen", so a button added later
// would land below it.
void TdlgTagesliste::FinishButtons()
{
    m_buttons->addStretch(1);
    auto *close = AddButton("btnClose", QStringLiteral("Schließen"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    m_btnGast->setEnabled(false);
    connect(m_btnZimmer, &QPushButton::clicked, this, &TdlgTagesliste::ZimmerClick);
    connect(m_btnGast, &QPushButton::clicked, this, &TdlgTagesliste::GastClick);
    connect(m_btnBuchEdit, &QPushButton::clicked, this, &TdlgTagesliste::BuchEditClick);
    setMinimumSize(560, 380);
    resize(760, 480);
}

void TdlgTagesliste::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_loaded)
        return;
    // Show events can come repeatedly, and only the first loads. The flag is set before Reload, so
    // a show event arriving while its error message is open does not start a second load.
    m_loaded = true;
    m_tag = TDateTime::Today();
    m_datum->SetMoment(m_tag);
    Reload(0, 0);
    if (GlobalRefresher && !m_registered) {
        GlobalRefresher->RegisterWndHandle(this);
        m_registered = true;
    }
}

void TdlgTagesliste::closeEvent(QCloseEvent *e)
{
    if (m_registered && GlobalRefresher) {
        GlobalRefresher->UnRegisterWndHandle(this);
        m_registered = false;
    }
    QWidget::closeEvent(e);
}

bool TdlgTagesliste::event(QEvent *e)
{
    if (int(e->type()) == WM_BUCHUNG_CHANGED) {
        // The selection is remembered by booking and reservation number, not by row, because rows
        // may shift when the list is read again.
        const int row = CurrentRes();
        if (row >= 0)
            Reload(m_res.RowAt(row).BuchNr, m_res.RowAt(row).ResNr);
        else
            Reload(0, 0);
        return true;
    }
    return QWidget::event(e);
}

// Gives -1 when nothing is current, as an invalid index has row -1. The callers rely on this and
// use the result as a row without a further check.
int TdlgTagesliste::CurrentRes() const
{
    const int row = m_gridRes->currentIndex().row();
    return row >= 0 && row < m_res.Count() ? row : -1;
}

int TdlgTagesliste::CurrentGast() const
{
    const int row = m_gridGast->currentIndex().row();
    return row >= 0 && row < m_gast.Count() ? row : -1;
}

// selectRow also moves the current row, and that change is what triggers ResChanged.
void TdlgTagesliste::SelectRes(int row)
{
    m_gridRes->selectRow(row);
}

void TdlgTagesliste::SelectGast(int row)
{
    m_gridGast->selectRow(row);
}

void TdlgTagesliste::DatumEdited()
{
    if (!TypedListDay(m_datum, m_tag))
        return;
    // Only the day is compared. Entering the day already shown does not reload, so the selection
    // stays where it is.
    if (m_datum->Moment().dateOnly() != m_tag)
        SetTag(m_datum->Moment());
}

void TdlgTagesliste::SetTag(const TDateTime &Tag)
{
    // The time of day is cut off because DatumEdited compares m_tag with a pure date.
    m_tag = Tag.dateOnly();
    m_datum->SetMoment(m_tag);
    Reload(0, 0);
}

// Reads the day again and selects the given reservation, or the first row if it is no longer
// listed, as may happen after a check-out. Callers without a preference pass 0, 0. If reading
// fails, the message is shown and the list ends up empty.
void TdlgTagesliste::Reload(int BuchNr, int ResNr)
{
    std::vector<TTagesRes> rows;
    try {
        rows = LoadTagesRes(m_art, m_tag);
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK);
    }
    // The reset and the new selection would each read the guests: once is enough.
    m_reloading = true;
    m_res.SetRows(QList<TTagesRes>(rows.begin(), rows.end()));
    // Both numbers must match, since a booking can hold several reservations. With rows (12,1),
    // (12,3), (15,4), Reload(12, 3) starts at 0 and ends at 1; Reload(0, 0) stays at 0.
    int select = m_res.Count() > 0 ? 0 : -1;
    for (int i = 0; i < m_res.Count(); ++i)
        if (m_res.RowAt(i).BuchNr == BuchNr && m_res.RowAt(i).ResNr == ResNr)
            select = i;
    if (select >= 0)
        SelectRes(select);
    // Must be lowered before the call below, or ResChanged would return at once. The direct call
    // also serves the empty list, where no row is selected but details and guests must be cleared.
    m_reloading = false;
    ResChanged();
}

void TdlgTagesliste::ResChanged()
{
    if (m_reloading)
        return;
    const int row = CurrentRes();
    const bool any = row >= 0;
    std::vector<TTagesGast> gaeste;
    if (any) {
        const TTagesRes &r = m_res.RowAt(row);
        m_lblBuchNr->setText(QString::number(r.BuchNr));
        m_lblBText->setText(r.BText);
        m_lblKndNr->setText(QString::number(r.KndNr));
        m_lblAnzahlung->setText(MoneyText(r.Anzahlung));
        try {
            // If this fails, the guest list is shown empty while the booking details above stay
            // filled.
            gaeste = LoadTagesGaeste(m_art, r.ResNr, m_tag);
        } catch (const std::exception &e) {
            ShowMsgDlg(ExceptionText(e), mtError, mbOK);
        }
    } else {
        for (QLabel *l : {m_lblBuchNr, m_lblBText, m_lblKndNr, m_lblAnzahlung})
            l->clear();
    }
    m_gast.SetRows(QList<TTagesGast>(gaeste.begin(), gaeste.end()));
    if (m_gast.Count() > 0)
        SelectGast(0);
    // The check-in window sets no m_btnRechnung, hence the test for null.
    for (QPushButton *b : {m_btnZimmer, m_btnBuchEdit, m_btnRechnung})
        if (b)
            b->setEnabled(any);
    // An empty guest list selects nothing, so the guest button would otherwise keep its former
    // state.
    GastChanged();
}

void TdlgTagesliste::GastChanged()
{
    // The base constructor connects this slot before a derived constructor has made the button.
    if (m_btnGast)
        m_btnGast->setEnabled(CurrentGast() >= 0);
}

// After an error the lists and the selection stay as they are; other results read the day again.
void TdlgTagesliste::AfterStep(TTagesErgebnis e, int BuchNr, int ResNr)
{
    if (e != TTagesErgebnis::Fehler)
        Reload(BuchNr, ResNr);
}

void TdlgTagesliste::ZimmerClick()
{
    const int row = CurrentRes();
    if (row < 0) {
        CIOLeer();
        return;
    }
    // Kept as a copy: a booking message handled while a question is open runs Reload and replaces
    // the rows.
    const TTagesRes r = m_res.RowAt(row);
    TTagesErgebnis e;
    if (m_art == TTagesArt::Anreise) {
        if (!DMCommon->AskForCheckInRes(r.Obj))
            return;
        e = ZimmerCheckIn(r);
    } else {
        if (ShowMsgDlg(QStringLiteral("Check-Out durchführen ?"), mtConfirmation, mbYes | mbNo)
            != mrYes)
            return;
        e = ZimmerCheckOut(r);
    }
    AfterStep(e, r.BuchNr, r.ResNr);
}

void TdlgTagesliste::GastClick()
{
    const int row = CurrentGast();
    if (row < 0) {
        CIOLeer();
        return;
    }
    const TTagesGast g = m_gast.RowAt(row);
    const bool anreise = m_art == TTagesArt::Anreise;
    if (ShowMsgDlg(anreise ? QStringLiteral("Check-In durchführen ?")
                           : QStringLiteral("Check-Out durchführen ?"),
                   mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    // The conditional runs only the step that fits the direction. Afterwards the reservation is
    // found again by its numbers, while the guest list starts at its first row.
    AfterStep(anreise ? GastCheckIn(g) : GastCheckOut(g), g.BuchNr, g.ResNr);
}

void TdlgTagesliste::BuchEditClick()
{
    const int row = CurrentRes();
    if (row < 0) {
        CIOLeer();
        return;
    }
    // The entry may be unset; the click then does nothing.
    if (!FrontdeskEntry::ExecBuchungDlg)
        return;
    // The dialog can change both numbers, so the reload follows the reservation selected there. If
    // it returns -1 for none, no row matches and the first is taken.
    int buchNr = m_res.RowAt(row).BuchNr, resNr = m_res.RowAt(row).ResNr;
    // The dialog's save tells every window, this one included.
    if (FrontdeskEntry::ExecBuchungDlg(this, bmEdit, buchNr, resNr, nullptr))
        Reload(buchNr, resNr);
}

TdlgCheckIn::TdlgCheckIn(QWidget *owner) : TdlgTagesliste(owner, TTagesArt::Anreise)
{
    setObjectName(QStringLiteral("dlgCheckIn"));
    setWindowTitle(QStringLiteral("Check-In"));
    m_btnZimmer = AddButton("btnZimmCheckIn", QStringLiteral("&Zimmer-Check-In "));
    m_btnGast = AddButton("btnGastCheckIn", QStringLiteral("&Gast-Check-In "));
    m_btnBuchEdit = AddButton("btnBuchEdit", QStringLiteral("&Buchung bearb."));
    FinishButtons();
    AttachFormStorage(this, QStringLiteral("dlgCheckIn\\"));
}

TdlgCheckOut::TdlgCheckOut(QWidget *owner) : TdlgTagesliste(owner, TTagesArt::Abreise)
{
    setObjectName(QStringLiteral("dlgCheckOut"));
    setWindowTitle(QStringLiteral("Check-Out"));
    m_btnZimmer = AddButton("btnZimmCheckOut", QStringLiteral("&Zimmer-Check-Out"));
    m_btnGast = AddButton("btnGastCheckout", QStringLiteral("&Gast-Check-Out"));
    m_btnBuchEdit = AddButton("btnBuchEdit", QStringLiteral("&Buchung bearb."));
    m_btnRechnung = AddButton("btnRechnung", QStringLiteral("&Rechnung erstellen"));
    // Connected here because FinishButtons wires only the buttons both windows have. The button is
    // made before that call so that it stands above the stretch.
    connect(m_btnRechnung, &QPushButton::clicked, this, &TdlgCheckOut::RechnungClick);
    FinishButtons();
    AttachFormStorage(this, QStringLiteral("dlgCheckOut\\"));
}

void TdlgCheckOut::RechnungClick()
{
    const int row = CurrentRes();
    if (row < 0) {
        CIOLeer();
        return;
    }
    if (!BillingEntry::ExecRechKonten) {
        ShowMsgDlg(QStringLiteral("Die Abrechnung steht in diesem Programm nicht zur Verfügung."),
                   mtInformation, mbOK);
        return;
    }
    // Not a walk-in invoice; what the billing dialog checks out it announces itself.
    BillingEntry::ExecRechKonten(this, ResModel().RowAt(row).BuchNr, false);
}

void ShowCheckIn(QWidget *mainForm)
{
    // The named local keeps the wait cursor until the function returns; an unnamed temporary would
    // end at its own semicolon.
    const TWaitCursor wait;
    ShowMDIChildForm<TdlgCheckIn>(mainForm, false, false);
}

void ShowCheckOut(QWidget *mainForm)
{
    const TWaitCursor wait;
    ShowMDIChildForm<TdlgCheckOut>(mainForm, false, false);
}
