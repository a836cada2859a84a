/*
 * Edits one address in a tabbed dialog: kdStamm works through addresses with new, search and
 * delete, kdNeu enters a single new one, and kdedit opens an existing one. The record lives in
 * m_knd; DataToControls copies it to the screen, ControlsToData copies it back, and Speichern
 * stores it. m_state tracks whether there is a record and whether it has unsaved input, and
 * SetDataWndState enables the controls to match. The linked company is kept apart in Firma and
 * m_firmaNr until saving. Lookups and data are loaded at the first show, not in the constructor.
 */
#include "frontdesk/ui/frmkunde.h"

#include "db/tables/ANREDE.h"
#include "db/tables/KND.h"
#include "db/tables/KNDHERKUNFT.h"
#include "db/tables/KNDTYP.h"
#include "db/tables/LAENDER.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/SPRACHEN.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/schema.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/lookups/eiggrid.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/kndhistorie.h"
#include "frontdesk/kndsuche.h"
#include "frontdesk/ui/dlgkndsuche.h"
#include "frontdesk/ui/sendmailto.h"
#include "printing/dmdruck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace K = tbl::KND;

namespace {

// A null id becomes kNullGuid, the key under which the Herkunft and Kategorie lookups list their
// blank row, so a missing default selects that row.
QString GuidText(const QUuid &id)
{
    return id.isNull() ? kNullGuid : id.toString(QUuid::WithBraces).toUpper();
}

// The rows of a lookup with a blank first entry that stands for none.
QList<QPair<QString, QString>> LookupRows(const QString &sql, const QString &display,
                                          const QString &key, const QString &none)
{
    QList<QPair<QString, QString>> rows;
    // The test is for null, not empty: a null none, as passed for Land, leaves the blank row out,
    // while a non-null one becomes that row's key.
    if (!none.isNull())
        rows.append({QString(), none});
    auto q = DDBasic->NewQuery(sql);
    // Each pair holds the shown text first and the stored key second. Both may come from the same
    // column, as for Land, where the name itself is stored.
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(display), q->AsString(key)});
    return rows;
}

QString Money(double v)
{
    return QLocale(QLocale::German).toString(RoundMoney(v), 'f', 2);
}

QString KundeShortDate(const QDate &d)
{
    return d.isNull() ? QString() : d.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Builds the window without loading a record. The proposed name and type count in kdNeu alone; in
// the other modes they are dropped. An access object passed in knd is borrowed and must outlive
// the dialog, and the caller can read the saved address from it afterwards.
TfrmKunde::TfrmKunde(QWidget *owner, TKndDlgMode mode, int nr, TKndAccess *knd,
                     const QString &neuerName, int neuerTyp)
    : QDialog(owner)
    , dlgMode(mode)
    , KndNr(nr)
    , NeuerName(mode == kdNeu ? NeuerKndName(neuerName) : QString())
    , NeuerTyp(mode == kdNeu ? neuerTyp : 0)
    , TopLevel(mode == kdStamm)
    , m_knd(knd)
{
    setObjectName(QStringLiteral("frmKunde"));
    setWindowTitle(QStringLiteral("Adressen"));
    // Without a caller's object the dialog creates one and owns it through m_ownKnd; m_knd is the
    // pointer used from here on in both cases.
    if (!m_knd) {
        m_ownKnd = std::make_unique<TKndAccess>(true);
        m_knd = m_ownKnd.get();
    }
    m_knd->UseRelations = true;
    // A second access object, so that loading the linked company does not overwrite the address
    // being edited.
    Firma = std::make_unique<TKndAccess>(false);

    m_nummer = new QLabel;
    m_nummer->setObjectName(QStringLiteral("lblNummer"));
    m_nummer->setMinimumWidth(80);
    m_nummer->setFrameShape(QFrame::Panel);
    m_nummer->setFrameShadow(QFrame::Sunken);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setMinimumWidth(90);
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_state = new TRecordFormState(m_status, this);
    // Must exist before the pages are created, because their controls are handed to it through
    // Bind. The same goes for m_state, which the change handlers of the pages use.
    m_binding = new TFieldBinding(*m_knd, this);
    rgTyp = new TDDRadioGroup(QStringLiteral(" Adressformat "),
                              {QStringLiteral("Person"), QStringLiteral("Firma"),
                               QStringLiteral("RV")});
    rgTyp->setObjectName(QString(K::KND_TYP));
    // Turns the group's vertical layout sideways so that the three types fit in the header line.
    if (auto *l = qobject_cast<QVBoxLayout *>(rgTyp->layout()))
        l->setDirection(QBoxLayout::LeftToRight);

    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Nummer")));
    header->addWidget(m_nummer, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    header->addWidget(new QLabel(QStringLiteral("Status")));
    header->addWidget(m_status, 0, Qt::AlignVCenter);
    header->addStretch();
    header->addWidget(rgTyp);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcKunde"));
    // The order of the tabs matters: page 0 and page 3 are addressed by index here and in
    // DataToControls, so a new tab in front of them would need those numbers changed.
    m_pages->addTab(CreateGeneralPage(), QStringLiteral("Allgemein"));
    m_pages->addTab(CreateDetailsPage(), QStringLiteral("Details / Eigenschaften"));
    m_pages->addTab(CreateNotesPage(), QStringLiteral("Bemerkungen / Notizen"));
    m_pages->addTab(CreateHistoryPage(), QStringLiteral("Historie"));
    m_pages->addTab(CreateInfoPage(), QStringLiteral("Infos"));
    // Connected after the tabs are added, since the first addTab already emits currentChanged and
    // btnKopieren does not exist yet. The history is queried when its tab is opened, which spares
    // the query for addresses where nobody looks at it.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        btnKopieren->setVisible(page == 0);
        if (page == 3)
            ShowHistorie();
    });

    // Auto-default is off so that Enter in an input field does not press one of these buttons by
    // accident; outside kdStamm OK is made the default further down.
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnNeu = button("btnNeu", QStringLiteral("&Neu"));
    btnSpeichern = button("btnSpeichern", QStringLiteral("S&peichern"));
    btnLoeschen = button("btnLoeschen", QStringLiteral("&Löschen"));
    btnSuchen = button("btnSuchen", QStringLiteral("&Suchen"));
    btnDrucken = button("btnDrucken", QStringLiteral("&Drucken"));
    btnProspekt = button("btnProspekt", QStringLiteral("&Prospekt"));
    btnKopieren = button("btnKopieren", QStringLiteral("Adr. kopieren"));
    btnOK = button("btnOK", QStringLiteral("OK"));
    btnSchliessen = button("btnSchliessen",
                           dlgMode == kdStamm ? QStringLiteral("Schließen")
                                              : QStringLiteral("Abbrechen"));
    connect(btnNeu, &QPushButton::clicked, this, &TfrmKunde::Neu);
    // The result can be ignored, as the dialog stays open either way.
    connect(btnSpeichern, &QPushButton::clicked, this, [this] { (void)Speichern(); });
    connect(btnLoeschen, &QPushButton::clicked, this, &TfrmKunde::Loeschen);
    connect(btnSuchen, &QPushButton::clicked, this, &TfrmKunde::Suchen);
    connect(btnKopieren, &QPushButton::clicked, this, &TfrmKunde::AdresseKopieren);
    connect(btnDrucken, &QPushButton::clicked, this, [this] { Drucken(QStringLiteral("Kunden")); });
    connect(btnProspekt, &QPushButton::clicked, this,
            [this] { Drucken(QStringLiteral("Kundenprospekt")); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // Unsaved input that cannot be stored goes on to the closing question.
        if (Speichern())
            accept();
        else
            reject();
    });
    connect(btnSchliessen, &QPushButton::clicked, this, &TfrmKunde::reject);
    const bool stamm = dlgMode == kdStamm;
    // kdStamm keeps the dialog open for one address after another and gets the record commands;
    // the other modes end with OK or Abbrechen.
    btnNeu->setVisible(stamm);
    btnSpeichern->setVisible(stamm);
    btnLoeschen->setVisible(stamm);
    btnSuchen->setVisible(stamm);
    btnOK->setVisible(!stamm);
    btnOK->setDefault(!stamm);
    btnProspekt->setVisible(FrontdeskVarianten.Prospekt);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b :
         {btnNeu, btnSpeichern, btnLoeschen, btnSuchen, btnDrucken, btnProspekt, btnKopieren})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnSchliessen);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(header);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    // The layout is activated first so that sizeHint reflects the finished contents before it
    // becomes the minimum size.
    layout->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("frmKunde\\"));

    // Input in a bound control marks the record as edited, and a state change updates the buttons.
    // Connected at the end because SetDataWndState touches the pages and buttons built above.
    connect(m_binding, &TFieldBinding::Edited, m_state, &TRecordFormState::Edited);
    connect(m_state, &TRecordFormState::StateChanged, this, [this] { SetDataWndState(); });
}

TfrmKunde::~TfrmKunde() = default;

// The report reads the address by its number, so only a stored address is printed.
void TfrmKunde::Drucken(const QString &RepTyp)
{
    // Without the print module the click does nothing. For address 42 the parameter reads
    // KndNr=42.
    if (DMDruck)
        DMDruck->CallPrintManager(RepTyp, {QStringLiteral("KndNr=%1").arg(m_knd->KndNr())},
                                  nullptr);
}

// Only queues the control for its column; Prepare registers the queue with AddPending. The control
// is returned so that the call can be nested in a layout call.
QWidget *TfrmKunde::Bind(QWidget *control, const QString &column)
{
    return m_binding->AddLater(control, column);
}

// Lays out label and control pairs in four grid columns. The lambda addRow uses the current value
// of row, so two calls without a ++row between them share a line, the second starting at column 2.
// A single wide control gets a span of 3.
QWidget *TfrmKunde::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int row = 0;
    auto line = [&](const QString &column) { return Bind(new QLineEdit, column); };
    auto addRow = [&](const QString &caption, QWidget *w, int col = 0, int span = 1) {
        auto *label = new QLabel(caption);
        label->setBuddy(w);
        grid->addWidget(label, row, col);
        grid->addWidget(w, row, col + 1, 1, span);
        return label;
    };
    // The labels start empty because their captions depend on the address type; TypChanged sets
    // them by their position in m_nameLabels.
    for (QLatin1StringView c : {K::KND_NAME1, K::KND_NAME2, K::KND_NAME3, K::KND_NAME4}) {
        m_nameLabels << addRow(QString(), line(c), 0, 3);
        ++row;
    }
    addRow(QStringLiteral("Suchbegr."), line(K::KND_MATCHCODE), 0, 3);
    ++row;
    auto *street = new QHBoxLayout;
    street->addWidget(line(K::KND_STRASSE), 4);
    street->addWidget(line(K::KND_HAUSNR), 1);
    auto *streetRow = new QWidget;
    streetRow->setLayout(street);
    street->setContentsMargins(0, 0, 0, 0);
    addRow(QStringLiteral("Straße, Nr."), streetRow, 0, 3);
    ++row;
    cbPlz = new QComboBox;
    cbPlz->setEditable(true);
    cbOrt = new QComboBox;
    cbOrt->setEditable(true);
    Bind(cbPlz, K::KND_PLZ);
    Bind(cbOrt, K::KND_ORT);
    // The box and its inner line edit are both watched, so FocusIn is seen whichever of them
    // receives it; the event filter then refreshes the suggestions.
    cbPlz->installEventFilter(this);
    cbOrt->installEventFilter(this);
    cbPlz->lineEdit()->installEventFilter(this);
    cbOrt->lineEdit()->installEventFilter(this);
    auto *place = new QHBoxLayout;
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(cbPlz, 1);
    place->addWidget(cbOrt, 3);
    auto *placeRow = new QWidget;
    placeRow->setLayout(place);
    addRow(QStringLiteral("PLZ, Ort"), placeRow, 0, 3);
    ++row;
    cbLand = new TDDLookupComboBox;
    // Key presses in the country box go through LandTaste.
    cbLand->installEventFilter(this);
    addRow(QStringLiteral("Land"), Bind(cbLand, K::KND_LAND), 0, 3);
    ++row;
    addRow(QStringLiteral("Anrede"), Bind(new TDDLookupComboBox, K::KND_ANREDE));
    addRow(QStringLiteral("Anr.-text"), line(K::KND_BRIEFANREDE), 2);
    ++row;
    addRow(QStringLiteral("Titel"), Bind(new TDDLookupComboBox, K::KND_TITEL));
    addRow(QStringLiteral("Branche"), Bind(new TDDLookupComboBox, K::KND_BRANCHE), 2);
    ++row;
    addRow(QStringLiteral("Position"), Bind(new TDDLookupComboBox, K::KND_STELLUNG));
    addRow(QStringLiteral("Sprache"), Bind(new TDDLookupComboBox, K::KND_SPRACHE), 2);
    ++row;
    addRow(QStringLiteral("Telefon"), line(K::KND_TEL1));
    addRow(QStringLiteral("Telefon 2"), line(K::KND_TEL2), 2);
    ++row;
    addRow(QStringLiteral("Fax"), line(K::KND_FAX1));
    addRow(QStringLiteral("Fax 2"), line(K::KND_FAX2), 2);
    ++row;
    auto *mail = new QHBoxLayout;
    mail->setContentsMargins(0, 0, 0, 0);
    // Bind returns a plain QWidget pointer; the cast recovers the line edit for the mail button.
    auto *mailEdit = qobject_cast<QLineEdit *>(line(K::KND_EMAIL));
    mail->addWidget(mailEdit, 1);
    auto *mailBtn = new QToolButton;
    mailBtn->setObjectName(QStringLiteral("btnEmail"));
    mailBtn->setText(QStringLiteral("@"));
    mailBtn->setToolTip(QStringLiteral("E-Mail schreiben"));
    // Uses the text on screen, so an address not yet saved can be written to. Blank input is
    // ignored.
    connect(mailBtn, &QToolButton::clicked, this, [mailEdit] {
        if (!mailEdit->text().trimmed().isEmpty())
            SendMailTo(mailEdit, mailEdit->text());
    });
    mail->addWidget(mailBtn);
    auto *mailRow = new QWidget;
    mailRow->setLayout(mail);
    addRow(QStringLiteral("e-mail"), mailRow, 0, 3);
    ++row;
    auto *remark = new QPlainTextEdit;
    remark->setMaximumHeight(60);
    addRow(QStringLiteral("Bemerkung"), Bind(remark, K::KND_BEMERKUNG), 0, 3);
    ++row;
    cbBlacklist = new QCheckBox(QStringLiteral("Kunde auf Schwarzer Liste"));
    Bind(cbBlacklist, K::KND_BLACKLIST);
    connect(cbBlacklist, &QCheckBox::toggled, this, [this](bool on) {
        cbBlacklist->setStyleSheet(on ? QStringLiteral("color: red;") : QString());
    });
    grid->addWidget(cbBlacklist, row, 1, 1, 3);
    ++row;
    // A display field that is not bound to a column: the link is the number in m_firmaNr, changed
    // with the three buttons beside it.
    m_firma = new QLineEdit;
    m_firma->setObjectName(QStringLiteral("edFirma"));
    m_firma->setReadOnly(true);
    m_firma->setFocusPolicy(Qt::NoFocus);
    auto tool = [](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        return b;
    };
    btnFirmaSuchen = tool("btnFirmaSuchen", QStringLiteral("…"), QStringLiteral("Firma suchen"));
    btnFirmaNeu = tool("btnFirmaNeu", QStringLiteral("+"), QStringLiteral("Neue Firma"));
    btnFirmaEntfernen
        = tool("btnFirmaEntfernen", QStringLiteral("×"), QStringLiteral("Firma entfernen"));
    connect(btnFirmaSuchen, &QToolButton::clicked, this, &TfrmKunde::FirmaSuchen);
    connect(btnFirmaNeu, &QToolButton::clicked, this, &TfrmKunde::FirmaNeu);
    connect(btnFirmaEntfernen, &QToolButton::clicked, this, &TfrmKunde::FirmaEntfernen);
    auto *firm = new QHBoxLayout;
    firm->setContentsMargins(0, 0, 0, 0);
    firm->addWidget(m_firma, 1);
    firm->addWidget(btnFirmaSuchen);
    firm->addWidget(btnFirmaNeu);
    firm->addWidget(btnFirmaEntfernen);
    auto *firmRow = new QWidget;
    firmRow->setLayout(firm);
    addRow(QStringLiteral("Firma"), firmRow, 0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // row still points at the company line, so row + 1 is the empty row below it, which takes up
    // the spare height.
    grid->setRowStretch(row + 1, 1);
    return page;
}

QWidget *TfrmKunde::CreateDetailsPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Geboren am"), Bind(new TDDDateEdit, K::KND_GEBDAT));
    form->addRow(QStringLiteral("Pass-Nr."), Bind(new QLineEdit, K::KND_PASSNR));
    form->addRow(QStringLiteral("Kreditkarte"), Bind(new TDDLookupComboBox, K::KND_KREDCARDART));
    form->addRow(QStringLiteral("Nummer"), Bind(new QLineEdit, K::KND_KREDCARDNR));
    form->addRow(QStringLiteral("Läuft ab am"), Bind(new TDDDateEdit, K::KND_KREDCARDDAT));
    auto *eig = new QTableView;
    eig->setObjectName(QStringLiteral("dgEig"));
    eig->setMinimumHeight(90);
    // The grid works on the property list of m_knd itself. That is why DataToControls merely
    // reloads the model and ControlsToData has no step for the properties.
    m_eigModel = dgEigInit(eig, m_knd->KndEigList);
    // The m_showing test tells changes by the user from those made while DataToControls fills the
    // screen.
    connect(m_eigModel, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_showing)
            m_state->Edited();
    });
    form->addRow(QStringLiteral("Eigenschaften"), eig);
    form->addRow(QStringLiteral("Konditionen"), Bind(new TDDLookupComboBox, K::KND_KONDITION));
    form->addRow(QStringLiteral("Bevorzugtes Zimmer"),
                 Bind(new TDDLookupComboBox, K::KND_WUNSCHOBJ));
    form->addRow(QStringLiteral("Debitorenkonto"), Bind(new QLineEdit, K::KND_KONTO));
    form->addRow(QStringLiteral("Herkunft"), Bind(new TDDLookupComboBox, K::KND_HERKUNFT));
    form->addRow(QStringLiteral("Kategorie"), Bind(new TDDLookupComboBox, K::KND_KATEGORIE));
    return page;
}

// Creates one memo for each kind of note and remembers it with its kind in m_notizen, from which
// loading and saving work.
QWidget *TfrmKunde::CreateNotesPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int i = 0;
    for (const QString &art : TKndTexte::Arten()) {
        auto *box = new QGroupBox(art);
        auto *memo = new QPlainTextEdit;
        memo->setObjectName(QStringLiteral("mem") + art);
        (new QVBoxLayout(box))->addWidget(memo);
        // setPlainText emits textChanged too, so without the m_showing test loading an address
        // would mark it as edited.
        connect(memo, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_showing)
                m_state->Edited();
        });
        m_notizen.append({art, memo});
        // Fills two columns row by row: i = 3 lands in row 1, column 1.
        grid->addWidget(box, i / 2, i % 2);
        ++i;
    }
    return page;
}

QWidget *TfrmKunde::CreateHistoryPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_hist = new QTreeWidget;
    m_hist->setObjectName(QStringLiteral("lvHistorie"));
    m_hist->setRootIsDecorated(false);
    m_hist->setHeaderLabels({QStringLiteral("Buchung"), QStringLiteral("Von"),
                             QStringLiteral("Bis"), QStringLiteral("Zimmer"),
                             QStringLiteral("Kat."), QStringLiteral("Preis"),
                             QStringLiteral("Gesamt")});
    m_hist->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_hist->header()->setStretchLastSection(false);
    m_hist->headerItem()->setTextAlignment(5, Qt::AlignRight);
    m_hist->headerItem()->setTextAlignment(6, Qt::AlignRight);
    layout->addWidget(m_hist, 1);
    auto *sums = new QGridLayout;
    // Adds a caption and, to its right, an empty value label. The object name is the link to
    // ShowHistorie, which finds the label again through HistLabel, so both places must use the
    // same name.
    auto label = [&](const char *name, int r, int c, const QString &caption) {
        sums->addWidget(new QLabel(caption), r, c);
        auto *v = new QLabel;
        v->setObjectName(QLatin1String(name));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setMinimumWidth(90);
        sums->addWidget(v, r, c + 1);
    };
    label("lblBuchungen", 0, 0, QStringLiteral("Buchungen:"));
    label("lblNaechte", 1, 0, QStringLiteral("Übernachtungen:"));
    label("lblNaechste", 2, 0, QStringLiteral("nächste Buchung:"));
    label("lblLetzte", 3, 0, QStringLiteral("letzte Buchung:"));
    sums->addWidget(new QLabel(QStringLiteral("Umsätze:")), 0, 2);
    label("lblGesamt", 0, 3, QStringLiteral("Gesamt:"));
    label("lbl12Monate", 1, 3, QStringLiteral("letzte 12 Mon.:"));
    label("lblVorjahr", 2, 3, QStringLiteral("Vorjahr:"));
    label("lblAktJahr", 3, 3, QStringLiteral("aktuelles Jahr:"));
    btnBuchungOeffnen = new QPushButton(QStringLiteral("Buchung öffnen"));
    btnBuchungOeffnen->setObjectName(QStringLiteral("btnBuchungOeffnen"));
    btnBuchungOeffnen->setAutoDefault(false);
    btnBuchungOeffnen->setEnabled(false);
    connect(btnBuchungOeffnen, &QPushButton::clicked, this, &TfrmKunde::OpenBooking);
    // Asking the button's state gives the double click the same conditions as the button.
    connect(m_hist, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnBuchungOeffnen->isEnabled())
            OpenBooking();
    });
    // Bookings can be opened from kdStamm alone, which is what TopLevel stands for, and only while
    // the booking dialog entry is set.
    connect(m_hist, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        btnBuchungOeffnen->setEnabled(TopLevel && item && FrontdeskEntry::ExecBuchungDlg);
    });
    sums->addWidget(btnBuchungOeffnen, 3, 5);
    sums->setColumnStretch(4, 1);
    layout->addLayout(sums);
    return page;
}

QWidget *TfrmKunde::CreateInfoPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Datensatz erstellt von"), Bind(new QLineEdit, K::KND_ERSTELLVON));
    form->addRow(QStringLiteral("Datum, Uhrzeit"), Bind(new TDDDateEdit, K::KND_ERSTELLDAT));
    form->addRow(QStringLiteral("Letzte Änderung von"), Bind(new QLineEdit, K::KND_AENDERVON));
    form->addRow(QStringLiteral("Datum, Uhrzeit"), Bind(new TDDDateEdit, K::KND_AENDERDAT));
    return page;
}

// Returns null for a kind of note that has no memo, so callers must check.
QPlainTextEdit *TfrmKunde::Notiz(const QString &art) const
{
    for (const auto &[name, memo] : m_notizen)
        if (name == art)
            return memo;
    return nullptr;
}

// Returns null for a name not created in CreateHistoryPage; ShowHistorie uses the result
// unchecked.
QLabel *TfrmKunde::HistLabel(const char *name) const
{
    return findChild<QLabel *>(QLatin1String(name));
}

// Runs once, at the first show. AddPending must come first, because the lookups and signal
// connections below find their controls by column through the binding.
void TfrmKunde::Prepare()
{
    m_binding->AddPending();
    m_binding->Add(rgTyp, K::KND_TYP);
    // Controls that are not lookup boxes are skipped.
    auto lookup = [this](QLatin1StringView column, const QList<QPair<QString, QString>> &rows) {
        if (auto *c = qobject_cast<TDDLookupComboBox *>(m_binding->Control(column)))
            c->SetLookupRows(rows);
    };
    namespace L = tbl::LAENDER;
    namespace S = tbl::SPRACHEN;
    namespace H = tbl::KNDHERKUNFT;
    namespace T = tbl::KNDTYP;
    namespace O = tbl::OBJEKT;
    lookup(K::KND_LAND, LookupRows(QStringLiteral("select %1 from %2 order by %1").arg(L::Bezeichnung, L::TABLE),
                                   L::Bezeichnung, L::Bezeichnung, QString()));
    lookup(K::KND_SPRACHE, LookupRows(QStringLiteral("select %1 from %2 order by %1").arg(S::Sprache, S::TABLE),
                                      S::Sprache, S::Sprache, QStringLiteral("")));
    // Shows the name but stores the GUID. The blank row carries kNullGuid, which is also what
    // DataToControls puts in for an empty value, so that such a record selects the blank row.
    lookup(K::KND_HERKUNFT,
           LookupRows(QStringLiteral("select %1, %2 from %3 order by %2").arg(H::KHER_GUID, H::KHER_BEZ, H::TABLE),
                      H::KHER_BEZ, H::KHER_GUID, kNullGuid));
    lookup(K::KND_KATEGORIE,
           LookupRows(QStringLiteral("select %1, %2 from %3 order by %2").arg(T::KTYP_GUID, T::KTYP_BEZ, T::TABLE),
                      T::KTYP_BEZ, T::KTYP_GUID, kNullGuid));
    // Here the key 0 stands for no preferred room.
    lookup(K::KND_WUNSCHOBJ, LookupRows(QStringLiteral("select %1 from %2 order by %1").arg(O::OBJ_NR, O::TABLE),
                                        O::OBJ_NR, O::OBJ_NR, QStringLiteral("0")));
    cbPlz->lineEdit()->setMaxLength(10);
    // Choosing another type toggles two radio buttons, so TypChanged can run twice for one click
    // and has to stay repeatable.
    connect(rgTyp->Button(0), &QRadioButton::toggled, this, &TfrmKunde::TypChanged);
    for (int i = 1; i < 3; ++i)
        connect(rgTyp->Button(i), &QRadioButton::toggled, this, &TfrmKunde::TypChanged);
    // textEdited reports typing but not setText, so filling the controls does not rebuild the
    // search term.
    for (QLatin1StringView c : {K::KND_NAME1, K::KND_NAME2})
        connect(qobject_cast<QLineEdit *>(m_binding->Control(c)), &QLineEdit::textEdited, this,
                &TfrmKunde::NameChanged);
    // activated fires for a choice by the user, not for one set in code; NewAddress therefore
    // calls AnredeChanged itself.
    connect(qobject_cast<QComboBox *>(m_binding->Control(K::KND_ANREDE)), &QComboBox::activated,
            this, &TfrmKunde::AnredeChanged);
}

// Prepares the controls and loads the record at the first show only. ESilentAbort ends this
// without a message, while other standard exceptions are shown.
void TfrmKunde::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    try {
        Prepare();
        switch (dlgMode) {
        case kdStamm:
            // Starts with an empty, disabled form until the user picks Neu or Suchen.
            m_knd->InitData();
            DataToControls();
            m_state->Idle();
            SetDataWndState();
            break;
        case kdNeu:
            NewAddress(NeuerName, NeuerTyp);
            break;
        case kdedit:
            // If the address cannot be loaded, the idle state leaves the form disabled.
            if (m_knd->LoadKunde(KndNr)) {
                DataToControls();
                m_state->Loaded();
                m_pages->setCurrentIndex(0);
                m_binding->Focus(K::KND_NAME1);
            } else {
                m_state->Idle();
            }
            SetDataWndState();
            break;
        }
    } catch (const ESilentAbort &) {
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
}

// Fills m_knd with the proposed values first and then shows them together. InitData has to come
// first, as it resets the record.
void TfrmKunde::NewAddress(const QString &name, int typ)
{
    m_knd->InitData();
    m_knd->FieldValues.SetValue(K::KND_NAME1, name);
    m_knd->FieldValues.SetValue(K::KND_TYP, typ);
    // Values passed by the caller of ExecKundeDlg; blank ones are skipped. A new address started
    // with Neu does not get them.
    if (dlgMode == kdNeu)
        for (QLatin1StringView column : {K::KND_NAME2, K::KND_PLZ, K::KND_ORT}) {
            const QString value = NeueWerte.value(column).toString().trimmed();
            if (!value.isEmpty())
                m_knd->FieldValues.SetValue(column, value);
        }
    // Comes after the loop above, because the search term is built from the second name as well.
    // Without a name it stays empty.
    m_knd->FieldValues.SetValue(
        K::KND_MATCHCODE,
        name.isEmpty() ? QString()
                       : KndMatchcode(name, m_knd->FieldValues.GetValue(K::KND_NAME2).toString()));
    // The client's default origin and category; a default that is not set selects the blank row.
    const TMandantVorgaben &v = *MandantVorgaben;
    m_knd->FieldValues.SetValue(K::KND_HERKUNFT, GuidText(v.VGKNDHERKUNFT));
    m_knd->FieldValues.SetValue(K::KND_KATEGORIE, GuidText(v.VGKNDKATEGORIE));
    DataToControls();
    // Fetches the letter salutation for a preset Anrede. It needs the controls filled, so it
    // follows DataToControls.
    AnredeChanged();
    // Replaces the number field's text after DataToControls, which has just written to it.
    m_nummer->setText(QStringLiteral("#NEU#"));
    // A proposed name is no search term typed by the user: it follows the name.
    MatchcodeEmpty = true;
    // Follows AnredeChanged, which may report an edit: the state set here is the one that counts
    // for a fresh record.
    m_state->NewRecord();
    SetDataWndState();
    m_pages->setCurrentIndex(0);
    m_binding->Focus(K::KND_NAME1);
}

// Shows m_knd on screen. While m_showing is set, the change handlers of the notes and the
// properties do not report edits. Called after loading, saving, deleting and starting a new
// address; the callers set the record state afterwards.
void TfrmKunde::DataToControls()
{
    m_showing = true;
    KndNr = m_knd->KndNr();
    for (QLatin1StringView c : {K::KND_HERKUNFT, K::KND_KATEGORIE})
        if (m_knd->FieldValues.GetValue(c).toString().isEmpty())
            m_knd->FieldValues.SetValue(c, kNullGuid);
    m_binding->Show();
    m_nummer->setText(KndNr > 0 ? QString::number(KndNr) : QString());
    // Cleared first, so that an address without a company, or with one that cannot be loaded, does
    // not show the previous company.
    m_firmaNr = 0;
    m_firma->clear();
    const int firma = m_knd->FieldValues.GetValue(K::KND_FIRMA).toInt();
    if (firma != 0 && Firma->LoadKunde(firma)) {
        m_firmaNr = firma;
        m_firma->setText(Firma->FieldValues.GetValue(K::KND_NAME1).toString());
    }
    // Records whether the address came with a search term; NameChanged leaves an existing one
    // alone.
    MatchcodeEmpty = m_knd->FieldValues.GetValue(K::KND_MATCHCODE).toString().isEmpty();
    for (const auto &[art, memo] : m_notizen) {
        memo->setPlainText(m_knd->KndTexte.Text(art));
        // Kinds of note that this address does not have are shown but cannot be edited.
        memo->setEnabled(m_knd->KndTexte.HasArt(art));
    }
    m_eigModel->Reload();
    // Needs the type and m_firmaNr set above: it sets the name captions and drops the company link
    // if the address is not a person.
    TypChanged();
    m_showing = false;
    // With the history tab already open there is no tab change to load it, so it is refreshed
    // here.
    if (m_pages->currentIndex() == 3)
        ShowHistorie();
}

// Copies the input back to m_knd without storing it. The type is read after Take, so the company
// link is decided by the type now on screen. Speichern catches what this throws.
void TfrmKunde::ControlsToData()
{
    m_binding->Take();
    const int typ = m_knd->FieldValues.GetValue(K::KND_TYP).toInt();
    m_knd->FieldValues.SetValue(K::KND_FIRMA, FirmaFuerTyp(typ, m_firmaNr));
    for (const auto &[art, memo] : m_notizen)
        m_knd->KndTexte.SetText(art, memo->toPlainText());
}

// Enables the controls for the current state. DWS_INIT means there is no record, so the pages and
// the buttons working on a record are disabled, while Neu and Suchen depend on the mode alone.
void TfrmKunde::SetDataWndState()
{
    const TDataWndState s = m_state->State();
    const bool stamm = dlgMode == kdStamm;
    const bool record = s != DWS_INIT;
    btnNeu->setEnabled(stamm);
    btnSuchen->setEnabled(stamm);
    btnSpeichern->setEnabled(record);
    btnLoeschen->setEnabled(record);
    // DWS_INSERT is excluded, as a new address has no stored number for the report yet.
    btnDrucken->setEnabled(record && s == DWS_EDIT);
    btnProspekt->setEnabled(btnDrucken->isEnabled());
    btnKopieren->setEnabled(record);
    btnOK->setEnabled(record);
    m_pages->setEnabled(record);
    rgTyp->setEnabled(record);
    m_binding->SetColor(palette().color(record ? QPalette::Base : QPalette::Button));
    // Comes last: the company buttons depend on the address type as well as on the state.
    TypChanged();
}

void TfrmKunde::TypChanged()
{
    // Index 0 is a person; a negative index, with no type chosen, is treated the same. Firma and
    // RV both count as companies.
    const bool person = rgTyp->ItemIndex() <= 0;
    const QStringList captions = KndNameCaptions(m_knd->TableDesc, person ? 0 : 1);
    // Both caption lists are indexed by the label's position, so they need an entry for each of
    // the four name fields.
    for (int i = 0; i < m_nameLabels.size(); ++i)
        m_nameLabels[i]->setText(person ? captions[i]
                                        : QStringList {QStringLiteral("Firma 1"),
                                                       QStringLiteral("Firma 2"),
                                                       QStringLiteral("Firma 3"),
                                                       QStringLiteral("Anspr.")}[i]);
    const bool record = m_state->State() != DWS_INIT;
    btnFirmaSuchen->setEnabled(record && person);
    btnFirmaNeu->setEnabled(record && person);
    // A company cannot belong to another company here, so switching the type away from person
    // removes the link at once.
    if (!person && m_firmaNr != 0) {
        m_firmaNr = 0;
        m_firma->clear();
    }
    btnFirmaEntfernen->setEnabled(record && person && m_firmaNr != 0);
}

// Rebuilds the search term from both names at each keystroke, as long as the address did not come
// with its own term. The result is cut to the length the field accepts.
void TfrmKunde::NameChanged()
{
    if (!MatchcodeEmpty)
        return;
    auto *match = qobject_cast<QLineEdit *>(m_binding->Control(K::KND_MATCHCODE));
    const QString n1 = qobject_cast<QLineEdit *>(m_binding->Control(K::KND_NAME1))->text();
    const QString n2 = qobject_cast<QLineEdit *>(m_binding->Control(K::KND_NAME2))->text();
    match->setText(KndMatchcode(n1, n2).left(match->maxLength()));
}

// Replaces the letter salutation with the text stored for the chosen Anrede. No choice leaves the
// text alone, whereas an Anrede missing from the table clears it.
void TfrmKunde::AnredeChanged()
{
    auto *anrede = qobject_cast<TDDLookupComboBox *>(m_binding->Control(K::KND_ANREDE));
    const QString value = anrede->KeyValue().toString();
    if (value.isEmpty())
        return;
    namespace A = tbl::ANREDE;
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :BEZ")
                                   .arg(A::ANR_TEXT, A::TABLE, A::ANR_BEZ));
    q->SetParam(QStringLiteral("BEZ"), value);
    q->Open();
    auto *text = qobject_cast<QLineEdit *>(m_binding->Control(K::KND_BRIEFANREDE));
    text->setText(q->Eof() ? QString() : q->AsString(A::ANR_TEXT));
    // setText does not count as typing, so the edit is reported by hand.
    if (!m_showing)
        m_state->Edited();
}

bool TfrmKunde::eventFilter(QObject *watched, QEvent *event)
{
    // The suggestions are refreshed on entering the field, when the other field and the country
    // are known. The event is not consumed, so the focus moves as usual.
    if (event->type() == QEvent::FocusIn && m_state && m_state->State() != DWS_INIT) {
        if (watched == cbPlz || watched == cbPlz->lineEdit())
            FillPlz(true);
        else if (watched == cbOrt || watched == cbOrt->lineEdit())
            FillPlz(false);
    }
    if (watched == cbLand && event->type() == QEvent::KeyPress)
        return LandTaste(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

// A letter picks the first country it begins with and opens the list, so that the country is
// found by keyboard; the open list then finds by the letters typed.
bool TfrmKunde::LandTaste(QKeyEvent *event)
{
    const QString typed = event->text();
    // Keys that give no single letter, such as arrows or digits, and a read-only box are left to
    // the normal handling.
    if (typed.size() != 1 || cbLand->IsReadOnly() || !typed.front().isLetter())
        return false;
    const QChar letter = UnicodeUpper(typed).front();
    // Accepts A to Z and the German umlauts: ö looks for the first country with Ö, while é is
    // passed on to the box.
    if (!(letter >= u'A' && letter <= u'Z') && letter != u'Ä' && letter != u'Ö' && letter != u'Ü')
        return false;
    for (int i = 0; i < cbLand->count(); ++i)
        if (UnicodeUpper(cbLand->itemText(i)).startsWith(letter)) {
            cbLand->setCurrentIndex(i);
            break;
        }
    // Opens even if no country matched, in which case the selection is unchanged. Returning true
    // keeps the box from handling the letter a second time.
    cbLand->showPopup();
    return true;
}

// With plz set, lists the postal codes for the town entered; otherwise lists the towns for the
// postal code. The chosen country narrows both.
void TfrmKunde::FillPlz(bool plz)
{
    if (!DMCommon)
        return;
    auto *land = qobject_cast<TDDLookupComboBox *>(m_binding->Control(K::KND_LAND));
    const QString landId = DMCommon->temp_GetLandID(land->KeyValue().toString());
    QComboBox *box = plz ? cbPlz : cbOrt;
    QComboBox *other = plz ? cbOrt : cbPlz;
    QStringList list;
    if (plz)
        DMCommon->FillPLZListe(landId, other->currentText(), list);
    else
        DMCommon->FillOrtListe(landId, other->currentText(), list);
    list.removeDuplicates();
    // clear also empties the edit text, so what the user typed is saved and put back after the
    // refill.
    const QString typed = box->currentText();
    // Blocked so that the box does not report the refill as input; the previous blocking state is
    // restored afterwards.
    const bool blocked = box->blockSignals(true);
    box->clear();
    box->addItems(list);
    box->setEditText(typed);
    box->blockSignals(blocked);
    // A sole suggestion is entered into an empty field and counts as an edit. With two or more the
    // field stays empty for the user to choose.
    if (typed.isEmpty() && list.size() == 1) {
        box->setEditText(list.first());
        m_state->Edited();
    }
}

// Returns true only when the address was stored. Neu, Suchen and reject pass it to MayLeave as the
// way to save before leaving, so a false result has to leave the input on screen.
bool TfrmKunde::Speichern()
{
    try {
        ControlsToData();
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
    // The insert state decides between adding a new record and updating the stored one.
    if (!SaveKunde(*m_knd, m_state->State() == DWS_INSERT))
        return false;
    // Shows the record as saved, including a newly assigned number, before the state is set to
    // saved.
    DataToControls();
    m_state->Saved();
    return true;
}

void TfrmKunde::Neu()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    // Type 0 is a person, with no name proposed.
    NewAddress(QString(), 0);
}

void TfrmKunde::Suchen()
{
    // Asked before the search, because a found address is loaded into the same m_knd and would
    // replace unsaved input.
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    const QVariant nr = ExecKndSuche(this, KndTypAlle, QStringLiteral("Kunden"), *m_knd, false,
                                     &LastUserInput, QStringLiteral("Knd_Nr"));
    // An invalid or null result means that nothing was chosen; the current address stays.
    if (!nr.isValid() || nr.isNull())
        return;
    if (!m_knd->LoadKunde(nr.toInt()))
        return;
    DataToControls();
    m_state->Loaded();
    m_pages->setCurrentIndex(0);
}

void TfrmKunde::Loeschen()
{
    // A new address is not in the database yet, so it is just discarded, without a question or a
    // delete.
    if (m_state->State() == DWS_INSERT) {
        m_knd->InitData();
        DataToControls();
        m_state->Idle();
        return;
    }
    if (!TRecordFormState::ConfirmDelete())
        return;
    // The form is cleared after a successful delete; if it fails, the address stays on screen.
    if (!m_knd->Delete())
        return;
    m_knd->InitData();
    DataToControls();
    m_pages->setCurrentIndex(0);
    m_state->Idle();
}

// Links the company on screen only; ControlsToData writes the number to the address when it is
// saved. A company that cannot be loaded leaves the link unchanged.
void TfrmKunde::LinkFirma(int nr)
{
    if (!Firma->LoadKunde(nr))
        return;
    m_firmaNr = nr;
    m_firma->setText(Firma->FieldValues.GetValue(K::KND_NAME1).toString());
    btnFirmaEntfernen->setEnabled(true);
    m_state->Edited();
}

void TfrmKunde::FirmaSuchen()
{
    // Type 1 restricts the search to companies. It works on Firma, so the address in m_knd is not
    // touched.
    const QVariant nr = ExecKndSuche(this, 1, QStringLiteral("Firmen"), *Firma, true,
                                     &LastUserInput, QStringLiteral("Knd_Nr"));
    if (nr.isValid() && !nr.isNull())
        LinkFirma(nr.toInt());
}

void TfrmKunde::FirmaNeu()
{
    // Declared before the form that borrows it, so it is destroyed after the form and its number
    // can be read once the form has closed.
    TKndAccess neu(true);
    TfrmKunde form(this, kdNeu, 0, &neu, QString(), 1);
    // OK accepts only after a successful save, so the number linked here belongs to a stored
    // company.
    if (ExecModalForm(&form, this, poOwnerFormCenter) == mrOk)
        LinkFirma(neu.KndNr());
}

// Removes the link alone; the company's own record stays as it is.
void TfrmKunde::FirmaEntfernen()
{
    m_firmaNr = 0;
    m_firma->clear();
    btnFirmaEntfernen->setEnabled(false);
    m_state->Edited();
}

void TfrmKunde::AdresseKopieren()
{
    // A separate object for the source, so the address being edited keeps its record.
    TKndAccess quelle(false);
    const QVariant nr = ExecKndSuche(this, KndTypAlle, QStringLiteral("Adressen"), quelle, false,
                                     &LastUserInput, QStringLiteral("Knd_Nr"));
    if (!nr.isValid() || nr.isNull() || !quelle.LoadKunde(nr.toInt()))
        return;
    if (ShowMsgDlg(QStringLiteral("Adressdaten von '%1' kopieren ?")
                       .arg(quelle.FieldValues.GetValue(K::KND_MATCHCODE).toString()),
                   mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return;
    // Copies the place, telephone, fax and e-mail fields but no names. The values go into the
    // controls, not into m_knd, so they are lost if the user leaves without saving.
    for (QLatin1StringView c : {K::KND_STRASSE, K::KND_HAUSNR, K::KND_PLZ, K::KND_ORT, K::KND_LAND,
                                K::KND_TEL1, K::KND_TEL2, K::KND_FAX1, K::KND_FAX2, K::KND_EMAIL})
        SetDDControlValue(m_binding->Control(c), quelle.FieldValues.GetValue(c));
    m_state->Edited();
}

// Reloads the bookings and totals of the address. An unsaved address is queried with number 0
// instead of KndNr.
void TfrmKunde::ShowHistorie()
{
    TKndHistorie h;
    h.Load(m_state->State() == DWS_INSERT ? 0 : KndNr, QDate::currentDate());
    m_hist->clear();
    const QDate today = QDate::currentDate();
    for (const THistZeile &z : h.Zeilen) {
        auto *item = new QTreeWidgetItem({QString::number(z.BuchNr), KundeShortDate(z.Von.date()),
                                          KundeShortDate(z.Bis.date()),
                                          z.Zimmer ? QString::number(z.Zimmer) : QString(), z.Kat,
                                          Money(z.Preis), Money(z.Gesamt)});
        item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
        // Stays that end today or later are green: on 10 May a stay until 10 May is coloured, one
        // until 9 May is not.
        if (z.Bis.date() >= today)
            for (int c = 0; c < 7; ++c)
                item->setForeground(c, Qt::darkGreen);
        m_hist->addTopLevelItem(item);
    }
    if (m_hist->topLevelItemCount() > 0)
        m_hist->setCurrentItem(m_hist->topLevelItem(0));
    const THistSummen &s = h.Summen;
    HistLabel("lblBuchungen")->setText(QString::number(s.Buchungen));
    HistLabel("lblNaechte")->setText(QString::number(s.Uebernachtungen));
    HistLabel("lblNaechste")->setText(KundeShortDate(s.NaechsteBuchung));
    HistLabel("lblLetzte")->setText(KundeShortDate(s.LetzteBuchung));
    HistLabel("lblGesamt")->setText(Money(s.Gesamt));
    HistLabel("lbl12Monate")->setText(Money(s.Letzte12Monate));
    HistLabel("lblVorjahr")->setText(Money(s.Vorjahr));
    HistLabel("lblAktJahr")->setText(Money(s.AktuellesJahr));
    // Set here as well, because an empty list selects no row and so need not trigger the handler
    // that normally does this.
    btnBuchungOeffnen->setEnabled(TopLevel && m_hist->currentItem()
                                  && FrontdeskEntry::ExecBuchungDlg);
}

void TfrmKunde::OpenBooking()
{
    QTreeWidgetItem *item = m_hist->currentItem();
    if (!item || !FrontdeskEntry::ExecBuchungDlg)
        return;
    bool ok = false;
    // The booking number is read back from the first column, so that column has to hold the bare
    // number.
    int buchNr = item->text(0).toInt(&ok);
    if (!ok)
        return;
    // -1 names no particular reservation.
    int resNr = -1;
    FrontdeskEntry::ExecBuchungDlg(this, bmEdit, buchNr, resNr, nullptr);
}

// Escape, the window's close button, Abbrechen and an OK that could not save all arrive here, so
// unsaved input is asked about in one place. If the user decides to stay, the dialog remains open.
void TfrmKunde::reject()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    QDialog::reject();
}

// Runs the address dialog modally and returns true when it was closed with OK. A Knd that is null
// or not a TKndAccess makes the dialog use its own object, so the caller then gets no record back.
bool ExecKundeDlg(QWidget *owner, TKndDlgMode Mode, int KndNr, TDDAccess *Knd,
                  const QVariantMap &NeueWerte)
{
    TfrmKunde *form = nullptr;
    {
        const TWaitCursor wait;
        form = new TfrmKunde(owner, Mode, KndNr, dynamic_cast<TKndAccess *>(Knd),
                             NeueWerte.value(K::KND_NAME1).toString(),
                             NeueWerte.value(K::KND_TYP).toInt());
    }
    // Set before the dialog is shown, because NewAddress reads these values during the first show
    // event.
    form->NeueWerte = NeueWerte;
    const TFormReleaser release(form);
    return ExecModalForm(form, owner, poOwnerFormCenter) == mrOk;
}
