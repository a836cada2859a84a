/*
 * The window of the reception cash desk: it shows the desk's state and its movements, and starts
 * opening, closing, reports and payments. m_stand holds the desk as last read, and ShowState
 * derives from it which buttons are enabled. A payment runs from ExecZahlung, which fills the
 * record, through SpeichernBeiOffenerKasse, which stores it and tries again if the desk was closed
 * meanwhile, to a reload of the list. Deposits are passed on to the main window as an event. While
 * registered with GlobalRefresher, the window reloads its list when bookings or invoices change.
 */
#include "billing/ui/frmkasse.h"

#include "billing/rechnung.h"
#include "billing/ui/dlgrechauswahl.h"
#include "billing/ui/dlgzahlung.h"
#include "billing/ui/frmkassenbericht.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the window is destroyed, so Offen returns either a living
// window or null.
QPointer<TfrmKasse> OpenWindow;

// A zero time gives an empty text, so a moment that is not set leaves its field blank.
QString Moment(const TDateTime &t)
{
    if (t.isZero())
        return QString();
    const QLocale german(QLocale::German, QLocale::Germany);
    return german.toString(t.date(), QStringLiteral("dd.MM.yyyy")) + u' '
        + german.toString(t.time(), QStringLiteral("HH:mm:ss"));
}

QString Amount(double v)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', 2);
}

} // namespace

TfrmKasse::TfrmKasse(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmKasse"));
    setWindowTitle(QStringLiteral("Rezeptionskasse"));
    OpenWindow = this;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Amount and currency are shown as paid: FWBetrag belongs to FremdWrg, not to the lead
    // currency. Invoice and booking numbers of 0 or below mean "none" and stay blank, as with the
    // -1 that Bewegung sets.
    m_model.SetColumns({
        {QStringLiteral("Datum/Uhrzeit"),
         [](const TKassenBewegung &b) { return Moment(b.Zeitpunkt); }},
        {QStringLiteral("Typ"), [](const TKassenBewegung &b) { return ZahlungsTypBez(b.Typ); }},
        {QStringLiteral("Zahlungsart"), [](const TKassenBewegung &b) { return b.ZahlArtBez; }},
        {QStringLiteral("Betrag"), [](const TKassenBewegung &b) { return Amount(b.FWBetrag); },
         right},
        {QStringLiteral("Währung"), [](const TKassenBewegung &b) { return b.FremdWrg; }},
        {QStringLiteral("Rechnung"),
         [](const TKassenBewegung &b) { return b.RNr > 0 ? QString::number(b.RNr) : QString(); },
         right},
        {QStringLiteral("Buchung"),
         [](const TKassenBewegung &b) {
             return b.BuchNr > 0 ? QString::number(b.BuchNr) : QString();
         },
         right},
        {QStringLiteral("Zweck"), [](const TKassenBewegung &b) { return b.Zweck; }},
    });

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *head = new QGroupBox;
    auto *headLayout = new QVBoxLayout(head);
    m_lblKasse = new QLabel;
    m_lblKasse->setObjectName(QStringLiteral("lblKasse"));
    QFont bold = m_lblKasse->font();
    bold.setBold(true);
    m_lblKasse->setFont(bold);
    headLayout->addWidget(m_lblKasse);
    auto *times = new QHBoxLayout;
    times->addWidget(new QLabel(QStringLiteral("Offen seit")));
    m_lblOffenSeit = new QLabel;
    m_lblOffenSeit->setObjectName(QStringLiteral("lblOffenSeit"));
    times->addWidget(m_lblOffenSeit);
    times->addSpacing(24);
    times->addWidget(new QLabel(QStringLiteral("Letzter Abschluß")));
    m_lblAbschluss = new QLabel;
    m_lblAbschluss->setObjectName(QStringLiteral("lblAbschluss"));
    times->addWidget(m_lblAbschluss);
    times->addStretch(1);
    headLayout->addLayout(times);
    left->addWidget(head);
    left->addWidget(new QLabel(QStringLiteral("Kassenbewegungen")));
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("grdBewegungen"));
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    left->addWidget(m_grid, 1);
    layout->addLayout(left, 1);

    auto *buttons = new QVBoxLayout;
    // Kept out of m_geldButtons because it is enabled exactly when those are not.
    m_btnKasseOffen = Button("btnKasseOffen", QStringLiteral("Kassenerö&ffnung"),
                             &TfrmKasse::btnKasseOffenClick);
    buttons->addWidget(m_btnKasseOffen);
    // The order here is the order on screen. A button added to this table joins m_geldButtons and
    // is thereby usable only while the desk is open.
    const struct
    {
        const char *name;
        QString caption;
        void (TfrmKasse::*slot)();
    } money[] = {
        {"btnZwischenbericht", QStringLiteral("&Zwischenbericht"),
         &TfrmKasse::btnZwischenberichtClick},
        {"btnKasseSchliessen", QStringLiteral("Kassena&bschluß"),
         &TfrmKasse::btnKasseSchliessenClick},
        {"btnEinnahme", QStringLiteral("Einnahme/&Rechnung"), &TfrmKasse::btnEinnahmeClick},
        {"btnAnzahlung", QStringLiteral("&Einnahme/A&nzahlung"), &TfrmKasse::btnAnzahlungClick},
        {"btnAusgabe", QStringLiteral("&Ausgabe  "), &TfrmKasse::btnAusgabeClick},
        {"btnEinlage", QStringLiteral("Barein&lage"), &TfrmKasse::btnEinlageClick},
        {"btnEntnahme", QStringLiteral("Baren&tnahme"), &TfrmKasse::btnEntnahmeClick},
    };
    for (const auto &m : money) {
        QPushButton *b = Button(m.name, m.caption, m.slot);
        m_geldButtons << b;
        buttons->addWidget(b);
        // The gap separates report and closing from the movements; it goes by position, so an
        // entry inserted at the top of the table would shift it.
        if (m_geldButtons.size() == 2)
            buttons->addSpacing(12);
    }
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Everything that works on the desk stays disabled until ShowState has a loaded state to go
    // by.
    for (QPushButton *b : std::as_const(m_geldButtons))
        b->setEnabled(false);
    m_btnKasseOffen->setEnabled(false);
    setMinimumSize(QSize(640, 360));
    // Room for the columns of a movement; a stored placement replaces it.
    resize(920, 480);
    AttachFormStorage(this, QStringLiteral("frmKasse\\"));
}

// Covers a window destroyed without having been closed; after closeEvent m_registered is already
// false. The refresher itself may be gone by then, hence the null check.
TfrmKasse::~TfrmKasse()
{
    if (m_registered && GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
}

TfrmKasse *TfrmKasse::Offen()
{
    return OpenWindow.data();
}

// The button has no parent until the caller puts it into a layout, which the constructor does
// right after the call.
QPushButton *TfrmKasse::Button(const char *name, const QString &caption, void (TfrmKasse::*slot)())
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
}

// Qt sends a show event each time the window appears again, so m_loaded limits the loading to the
// first one.
void TfrmKasse::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_loaded)
        return;
    m_loaded = true;
    if (Kasse::LoadStand(UserKasseNr(), m_stand)) {
        ShowState();
    } else {
        ShowMsgDlg(QStringLiteral("Kasseninformationen konnten nicht geladen werden. Bitte "
                                  "überprüfen Sie die Einstellungen."),
                   mtInformation, mbOK, 0);
        // The window is still being shown at this point; the timer puts the close off until
        // control is back in the event loop.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    LoadBewegungen();
    if (GlobalRefresher && !m_registered) {
        GlobalRefresher->RegisterWndHandle(this);
        m_registered = true;
    }
}

// A closed widget is not necessarily destroyed, so the registration ends here and not only in the
// destructor.
void TfrmKasse::closeEvent(QCloseEvent *e)
{
    if (m_registered && GlobalRefresher) {
        GlobalRefresher->UnRegisterWndHandle(this);
        m_registered = false;
    }
    QWidget::closeEvent(e);
}

// The refresh messages arrive as events with their own type numbers, hence the comparison as int.
// Returning true marks them as handled; all other events go on to QWidget.
bool TfrmKasse::event(QEvent *e)
{
    const int type = int(e->type());
    if (type == WM_BUCHUNG_CHANGED || type == WM_RECHNUNG_CHANGED) {
        LoadBewegungen();
        return true;
    }
    return QWidget::event(e);
}

// The opening button and the money buttons are always set to opposite states, so the desk can be
// either opened or used.
void TfrmKasse::ShowState()
{
    m_lblKasse->setText(QStringLiteral("Kasse: %1 %2").arg(m_stand.Nr).arg(m_stand.Bez));
    m_lblAbschluss->setText(Moment(m_stand.AbschlussAm));
    m_lblOffenSeit->setText(m_stand.Offen ? Moment(m_stand.OffenSeit) : QStringLiteral("---"));
    m_btnKasseOffen->setEnabled(!m_stand.Offen);
    for (QPushButton *b : std::as_const(m_geldButtons))
        b->setEnabled(m_stand.Offen);
}

void TfrmKasse::LoadBewegungen()
{
    const std::vector<TKassenBewegung> list = Kasse::OffeneBewegungen(UserKasseNr());
    m_model.SetRows(QList<TKassenBewegung>(list.begin(), list.end()));
    // The last row is selected and scrolled into view; the check keeps an empty list from asking
    // for row -1.
    if (m_model.Count() > 0) {
        m_grid->selectRow(m_model.Count() - 1);
        m_grid->scrollToBottom();
    }
}

void TfrmKasse::btnKasseOffenClick()
{
    // Oeffnen gets m_stand to fill, so ShowState can follow without another LoadStand.
    if (!Kasse::Oeffnen(m_stand.Nr, &m_stand))
        return;
    // Another workstation may have opened it and booked since: its shift is listed.
    ShowState();
    LoadBewegungen();
    ShowMsgDlg(QStringLiteral("Die Kasse ist eröffnet."), mtInformation, mbOK, 0);
}

void TfrmKasse::btnKasseSchliessenClick()
{
    if (ShowMsgDlg(QStringLiteral("Möchten Sie einen Kassenabschluss durchführen ?"),
                   mtConfirmation, mbYes | mbNo | mbCancel, 0)
        != mrYes)
        return;
    TKassenAbschluss abschluss;
    // OffenSeit names the shift this window has been showing. It is read before Neuladen
    // overwrites m_stand, and the report below takes its times from abschluss for the same reason.
    const bool ok = Kasse::Abschliessen(m_stand.Nr, abschluss, m_stand.OffenSeit);
    // Another workstation may have closed it: show the desk as it now stands either way.
    Neuladen();
    if (!ok)
        return;
    // An empty text means there is nothing to tell, and the report opens straight away.
    if (const QString offen = Kasse::OffenGebliebenText(abschluss); !offen.isEmpty())
        ShowMsgDlg(offen, mtInformation, mbOK, 0);
    ExecKassenbericht(this, abschluss.Kasse, abschluss.Guid, abschluss.Eroeffnung,
                      abschluss.Abschluss);
}

void TfrmKasse::btnZwischenberichtClick()
{
    ExecKassenberichtErstellung(this, m_stand.OffenSeit);
}

void TfrmKasse::btnEinnahmeClick()
{
    int rechNr = -1, buchNr = -1;
    if (!ExecRechAuswahl(this, rechNr, buchNr))
        return;
    // The invoice is loaded afresh instead of relying on the list, so that the check and the
    // proposed amount use its current state.
    TRechnung rechnung;
    if (!rechnung.Load(rechNr)) {
        ShowMsgDlg(QStringLiteral("Rechnung konnte nicht geladen werden."), mtError, mbOK, 0);
        return;
    }
    // Cancelled since the list was read: the payment dialog, which opens the drawer, stays shut.
    if (!rechnung.NimmtZahlungAn())
        return;
    TZahlungsPos zahlung;
    zahlung.Init();
    zahlung.RNr = rechNr;
    zahlung.BuchNr = buchNr;
    zahlung.Betrag = rechnung.Data.Saldo;
    if (!ExecZahlung(this, Z_EINNAHME, zahlung))
        return;
    // The save tells the other windows.
    if (SpeichernBeiOffenerKasse(zahlung,
                                 [&] { return Kasse::EinnahmeAufRechnung(rechnung, zahlung); }))
        LoadBewegungen();
}

// Nothing is booked here. postEvent returns at once and takes over the event, which Qt deletes
// after delivery, so it has to be created with new.
void TfrmKasse::btnAnzahlungClick()
{
    // The deposit monitor takes the deposit; the main window opens it.
    QCoreApplication::postEvent(window(), new TRefreshEvent(WM_SHOW_DEPOSITS, 0, 0));
}

// Shared by expense, cash deposit and withdrawal, none of which belongs to an invoice or a
// booking.
void TfrmKasse::Bewegung(TZahlungsTyp Typ)
{
    TZahlungsPos zahlung;
    zahlung.Init();
    zahlung.RNr = -1;
    zahlung.BuchNr = -1;
    if (!ExecZahlung(this, Typ, zahlung))
        return;
    if (SpeichernBeiOffenerKasse(zahlung, [&] { return Kasse::Bewegung(zahlung); }))
        LoadBewegungen();
}

// speichern can run several times with the same Zahlung, so it must be repeatable after a refused
// save. Example: the desk was closed elsewhere, the first try is refused, the user agrees to open
// it, and the second try stores the payment and returns true. If the user declines, a message says
// that nothing was booked and false is returned.
bool TfrmKasse::SpeichernBeiOffenerKasse(const TZahlungsPos &Zahlung,
                                         const std::function<bool()> &speichern)
{
    const QString was = ZahlungsTypBez(Zahlung.Typ);
    for (;;) {
        // A new object for each try, created before the save, so that Abgewiesen speaks of this
        // try and not of an earlier one.
        TKasseZuOeffnen geschlossen;
        if (speichern())
            return true;
        // A failure for another reason ends the loop without a question, since opening the desk
        // would not help.
        if (!geschlossen.Abgewiesen())
            return false;
        // Another workstation closed the desk since this window showed it open: shown as it
        // stands now and said, then the user is asked to open it, after the save's rollback.
        Neuladen();
        ShowMsgDlg(KasseAnderswoAbgeschlossenText(geschlossen.Kasse(), was, Zahlung), mtWarning,
                   mbOK, 0);
        // AskKasseOeffnen also opens the desk; false can mean a "no" or a failed opening, and both
        // end below without a booking.
        const bool offen = AskKasseOeffnen();
        // Another workstation may have opened it meanwhile, whatever the answer.
        Neuladen();
        if (!offen) {
            ShowMsgDlg(NichtGebuchtText(was, Zahlung), mtInformation, mbOK, 0);
            return false;
        }
    }
}

// Reads the desk by the number already in m_stand, so the first LoadStand must have succeeded
// before. State and list are renewed together, because a new shift changes both.
void TfrmKasse::Neuladen()
{
    Kasse::LoadStand(m_stand.Nr, m_stand);
    ShowState();
    LoadBewegungen();
}

void TfrmKasse::btnAusgabeClick()
{
    Bewegung(Z_AUSGABE);
}

void TfrmKasse::btnEinlageClick()
{
    Bewegung(Z_EINLAGE);
}

void TfrmKasse::btnEntnahmeClick()
{
    Bewegung(Z_ENTNAHME);
}

// Opens the desk of the current user without touching any window; a window that shows it has to
// reload afterwards, as SpeichernBeiOffenerKasse does. True only when the user agreed and the
// opening succeeded.
bool AskKasseOeffnen()
{
    if (ShowMsgDlg(QStringLiteral("Die Kasse ist noch nicht eröffnet worden. Soll dies jetzt "
                                  "durchgeführt werden ?"),
                   mtInformation, mbYes | mbNo, 0)
        != mrYes)
        return false;
    return Kasse::Oeffnen(UserKasseNr());
}
