/*
 * Drives the window for a booking's service accounts: a tree of accounts, a list of positions and
 * a group for posting a new service. Tree and list items carry only an index into m_baum and
 * m_zeilen, which are rebuilt together with the items. User actions change the accounts through
 * TKontoPosOps or BucheLeistung() and then refill list or tree from them. Oeffnen() must succeed
 * before the window is shown, as it provides the accounts. On closing, the dialog saves only
 * accounts it loaded itself.
 */
#include "billing/ui/dlgleistkonten.h"
#include "billing/ui/namedwidgets.h"

#include "billing/leistbuchen.h"
#include "billing/ui/dlgeditoberpos.h"
#include "billing/ui/dlgktoposedit.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/prices/preis.h"
#include "booking/prices/preisstamm.h"
#include "booking/prices/zeiteinheit.h"
#include "db/tables/LEISTUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace L = tbl::LEISTUNG;

namespace {

// The values are the tab indexes of tcAnsicht and must match the order of its addTab() calls.
enum TAnsicht { Gesamt = 0, Konten = 1 };

// KnotenRolle holds a tree item's index into m_baum, ZeilenRolle a list item's index into
// m_zeilen. Both lie above Qt::UserRole and so clear of Qt's own roles.
constexpr int KnotenRolle = Qt::UserRole + 1;
constexpr int ZeilenRolle = Qt::UserRole + 2;

// A tree that takes the rows dragged from the position list; what a drop does the dialog says.
class TZielBaum : public QTreeWidget
{
public:
    // Asked on every move of the drag and once more at the drop. A tree without this callback
    // takes no drop at all; one that has it must also have Ablegen, which is called without a
    // test.
    std::function<bool(QTreeWidgetItem *)> KannAblegen;
    std::function<void(QTreeWidgetItem *)> Ablegen;
    QWidget *Quelle = nullptr; // only rows of this list are taken

protected:
    // Sets ziel even when the answer is false; it is null where the pointer is over no item. The
    // order of the tests ensures that KannAblegen sees only a real item and only rows from Quelle.
    bool Passt(QDropEvent *e, QTreeWidgetItem *&ziel) const
    {
        ziel = itemAt(e->position().toPoint());
        return e->source() == Quelle && ziel && KannAblegen && KannAblegen(ziel);
    }
    // Looks at the source alone, because the pointer may enter over empty space. Qt sends move
    // events only after the enter event was accepted, and dragMoveEvent() then judges the item
    // under the pointer.
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->source() == Quelle)
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        QTreeWidgetItem *ziel = nullptr;
        if (Passt(e, ziel))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override
    {
        QTreeWidgetItem *ziel = nullptr;
        if (!Passt(e, ziel)) {
            e->ignore();
            return;
        }
        // The dialog moves the positions itself; the list must not move its rows.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        // Must stay the last step: the callback may refill the list, which deletes the item ziel
        // points to.
        Ablegen(ziel);
    }
};

// A row of the position list; a column click orders the rows by the list's own rule.
class TPosItem : public QTreeWidgetItem
{
public:
    // Keeps the index into m_zeilen in the item itself, so it remains right after sorting has
    // changed the row's place.
    TPosItem(const QStringList &spalten, int zeile) : QTreeWidgetItem(spalten), Spalten(spalten)
    {
        setData(0, ZeilenRolle, zeile);
    }
    // The cast relies on the list holding nothing but TPosItem, which is all FillPosListe() adds.
    // The item must be in a tree, as the column comes from there.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const auto *o = static_cast<const TPosItem *>(&other);
        return ComparePosZeilen(Spalten, o->Spalten, treeWidget()->sortColumn()) < 0;
    }
    QStringList Spalten;
};

// Images of tree and list: a coloured dot for a single thing, a square for a group of them.
QIcon Symbol(const QColor &farbe, bool eckig)
{
    // The shape starts at 2 and is 10 wide, which leaves a transparent margin of about two pixels
    // on each side of the 14.
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(farbe.darker(150));
    p.setBrush(farbe);
    if (eckig)
        p.drawRect(2, 2, 10, 10);
    else
        p.drawEllipse(2, 2, 10, 10);
    return QIcon(pix);
}

QIcon ResSymbol(TResBild bild)
{
    switch (bild) {
    case TResBild::Option:
        return Symbol(QColor(240, 200, 40), true);
    case TResBild::Fest:
        return Symbol(QColor(60, 170, 60), true);
    case TResBild::Abgereist:
        return Symbol(QColor(150, 150, 150), true);
    case TResBild::NoShow:
        return Symbol(QColor(210, 50, 50), true);
    case TResBild::Angebot:
        return Symbol(QColor(60, 190, 210), true);
    case TResBild::Eingecheckt:
        return Symbol(QColor(50, 90, 210), true);
    }
    // A value outside the cases above gets an empty icon.
    return {};
}

QIcon PosSymbol(const TLeistKontoPos &p)
{
    // Billing is tested first, so an open position is green whatever Storniert says. Red means
    // billed and cancelled, blue billed and not cancelled. A position with children gets the
    // square.
    const QColor farbe = !p.Abgerechnet ? QColor(60, 170, 60)
        : p.Storniert                   ? QColor(210, 50, 50)
                                        : QColor(50, 90, 210);
    return Symbol(farbe, p.HatUnterPos);
}

double SteuerSatz(int STKZ)
{
    // Without a loaded tax table the rate is 0.0 instead of a crash. PosZeilen() receives this
    // function to look up the rates.
    return Mwst ? Mwst->Satz(STKZ) : 0.0;
}

QLabel *Anzeige(const QString &name)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    return l;
}

// What the window says of its save that a position changed meanwhile refused, and what to do:
// it holds the positions as it read them. Without "Abbrechen" the window is closed by asking.
TPositionsAbweisung LeistungenAbweisung(bool MitAbbrechen)
{
    // Ends without a full stop because it is used twice below: once closed with a full stop, once
    // continued with a comma and a further clause.
    const QString schliessen = MitAbbrechen
        ? QStringLiteral("Bitte schließen Sie das Fenster mit \"Abbrechen\" und öffnen Sie die "
                         "Leistungen der Buchung erneut")
        : QStringLiteral("Bitte schließen Sie das Fenster (die Frage, ob es trotzdem geschlossen "
                         "werden soll, mit \"Ja\") und öffnen Sie die Leistungen der Buchung "
                         "erneut");
    return TPositionsAbweisung(QStringLiteral("Die Leistungen wurden nicht gespeichert."),
                               schliessen + u'.',
                               schliessen
                                   + QStringLiteral(", um Ihre Änderungen noch einmal zu "
                                                    "erfassen."));
}

} // namespace

// Only builds and connects the widgets; services, price lists and accounts come with Oeffnen().
// The booking is held by reference and must outlive the dialog.
TdlgLeistKonten::TdlgLeistKonten(QWidget *owner, TBuchung &Buchung, int SelKndNr, int SelResNr,
                                 TReserv *SelResRef, bool CheckBoxes, bool UseResult)
    : QDialog(owner)
    , Buchung(Buchung)
    , SelKndNr(SelKndNr)
    , SelResNr(SelResNr)
    , SelResRef(SelResRef)
    , CheckBoxes(CheckBoxes)
    , UseResult(UseResult)
    , daLeistung(std::make_unique<TDDAccess>(L::TABLE, QStringList {L::LST_NR}))
{
    setObjectName(QStringLiteral("dlgLeistKonten"));
    setWindowTitle(QStringLiteral("Leistungen & Logis"));

    tcAnsicht = new QTabBar;
    tcAnsicht->setObjectName(QStringLiteral("tcAnsicht"));
    tcAnsicht->addTab(QStringLiteral("Gesamtüberblick"));
    tcAnsicht->addTab(QStringLiteral("Kontenüberblick"));
    // Set before the signals are connected further down, so AnsichtGewechselt() does not run while
    // there are no accounts yet.
    tcAnsicht->setCurrentIndex(Konten); // the form opens on the accounts
    lbHinweis = new QLabel(QStringLiteral(
        "(Um auf ein bestimmtes Konto zu buchen, bitte zum Kontenüberblick wechseln.)"));
    lbHinweis->setObjectName(QStringLiteral("lbHinweis"));
    lbHinweis->hide();

    auto *baum = new TZielBaum;
    tvLeistKonto = baum;
    tvLeistKonto->setObjectName(QStringLiteral("tvLeistKonto"));
    tvLeistKonto->setHeaderHidden(true);
    tvLeistKonto->setAcceptDrops(true);
    tvLeistKonto->setDragDropMode(QAbstractItemView::DropOnly);
    tvLeistKonto->setMinimumWidth(200);

    auto *liste = new TZielBaum;
    lvLeistKonto = liste;
    lvLeistKonto->setObjectName(QStringLiteral("lvLeistKonto"));
    lvLeistKonto->setRootIsDecorated(false);
    lvLeistKonto->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvLeistKonto->setDragEnabled(true);
    lvLeistKonto->setAcceptDrops(true);
    lvLeistKonto->setDragDropMode(QAbstractItemView::DragDrop);
    lvLeistKonto->setDefaultDropAction(Qt::MoveAction);
    lvLeistKonto->header()->setSectionsClickable(true);
    lvLeistKonto->header()->setStretchLastSection(false);
    // Both widgets take rows of the position list only: dropped on the tree they go to another
    // account, dropped on a list row they go under that position.
    baum->Quelle = liste;
    liste->Quelle = liste;
    baum->KannAblegen = [this](QTreeWidgetItem *k) { return KannAufKontoZiehen(k); };
    baum->Ablegen = [this](QTreeWidgetItem *k) { AufKontoZiehen(k); };
    liste->KannAblegen = [this](QTreeWidgetItem *z) { return KannAufPosZiehen(z); };
    liste->Ablegen = [this](QTreeWidgetItem *z) { AufPosZiehen(z); };

    btnEditKtoPos = NamedButton(QStringLiteral("btnEditKtoPos"), QStringLiteral("Pos. bearbeiten"));
    btnMakeOberPos = NamedButton(QStringLiteral("btnMakeOberPos"), QStringLiteral("Pos. gruppieren"));
    btnResolvePos = NamedButton(QStringLiteral("btnResolvePos"), QStringLiteral("Pos. auflösen"));
    btnDeleteKtoPos = NamedButton(QStringLiteral("btnDeleteKtoPos"), QStringLiteral("Pos. stornieren"));
    btnSplitKtoPos = NamedButton(QStringLiteral("btnSplitKtoPos"), QStringLiteral("Pos. splitten"));
    btnSplitKtoPos->setToolTip(QStringLiteral("Für Multisplit Zifferntaste gedrückt halten"));
    btnAddKonto = NamedButton(QStringLiteral("btnAddKonto"), QStringLiteral("Neues Konto erstellen"));
    btnAlleWaehlen = NamedButton(QStringLiteral("btnAlleWaehlen"), QStringLiteral("Alle wählen"));
    btnAlleAbwaehlen = NamedButton(QStringLiteral("btnAlleAbwaehlen"), QStringLiteral("Alle abwählen"));
    auto *knoepfe = new QVBoxLayout;
    for (QPushButton *b : {btnEditKtoPos, btnMakeOberPos, btnResolvePos, btnDeleteKtoPos,
                           btnSplitKtoPos, btnAddKonto})
        knoepfe->addWidget(b);
    knoepfe->addStretch(1);
    knoepfe->addWidget(btnAlleWaehlen);
    knoepfe->addWidget(btnAlleAbwaehlen);

    chbAbgerechnet = new QCheckBox(QStringLiteral("berechnete Positionen anzeigen"));
    chbAbgerechnet->setObjectName(QStringLiteral("chbAbgerechnet"));
    lbKontoSaldo = Anzeige(QStringLiteral("lbKontoSaldo"));
    lbGesamtSaldo = Anzeige(QStringLiteral("lbGesamtSaldo"));
    lbAusgewaehlt = Anzeige(QStringLiteral("lbAusgewaehlt"));
    auto *salden = new QHBoxLayout;
    salden->addWidget(chbAbgerechnet);
    salden->addStretch(1);
    salden->addWidget(lbAusgewaehlt);
    salden->addSpacing(12);
    salden->addWidget(lbKontoSaldo);
    salden->addSpacing(12);
    salden->addWidget(lbGesamtSaldo);

    auto *mitte = new QHBoxLayout;
    mitte->addWidget(tvLeistKonto, 2);
    mitte->addWidget(lvLeistKonto, 5);
    mitte->addLayout(knoepfe);

    // "Leistung buchen"
    auto *gb = new QGroupBox(QStringLiteral("Leistung buchen"));
    gb->setObjectName(QStringLiteral("gbLeistungBuchen"));
    leLeistung = new TDDLookupComboBox;
    leLeistung->setObjectName(QStringLiteral("leLeistung"));
    leLeistung->setMinimumWidth(220);
    btnLeistSuche = NamedButton(QStringLiteral("btnLeistSuche"), QStringLiteral("..."));
    btnLeistSuche->setToolTip(QStringLiteral("Leistung suchen"));
    edLeistText = new QLineEdit;
    edLeistText->setObjectName(QStringLiteral("edLeistText"));
    cbRhythmus = new QComboBox;
    cbRhythmus->setObjectName(QStringLiteral("cbRhythmus"));
    lbVon = new QLabel(QStringLiteral("vom"));
    lbVon->setObjectName(QStringLiteral("lbVon"));
    devon = new TDDDateEdit;
    devon->setObjectName(QStringLiteral("devon"));
    lbBis = new QLabel(QStringLiteral("bis"));
    lbBis->setObjectName(QStringLiteral("lbBis"));
    debis = new TDDDateEdit;
    debis->setObjectName(QStringLiteral("debis"));
    speMenge = new QSpinBox;
    speMenge->setObjectName(QStringLiteral("speMenge"));
    // A quantity of zero or below cannot be entered.
    speMenge->setRange(1, 999);
    chbPreisManuell = new QCheckBox(QStringLiteral("Manueller Preis"));
    chbPreisManuell->setObjectName(QStringLiteral("chbPreisManuell"));
    cePreis = new QDoubleSpinBox;
    cePreis->setObjectName(QStringLiteral("cePreis"));
    cePreis->setDecimals(2);
    // Negative amounts are allowed, so a manual price of -25.00 can be posted.
    cePreis->setRange(-9999999.99, 9999999.99);
    cePreis->setButtonSymbols(QAbstractSpinBox::NoButtons);
    cePreis->setAlignment(Qt::AlignRight);
    cbPreisl = new QComboBox;
    cbPreisl->setObjectName(QStringLiteral("cbPreisl"));
    btnBuchen = NamedButton(QStringLiteral("btnBuchen"), QStringLiteral("&Buchen"));

    auto *grid = new QGridLayout(gb);
    auto *lbLeistung = new QLabel(QStringLiteral("Leistung"));
    lbLeistung->setBuddy(leLeistung);
    grid->addWidget(lbLeistung, 0, 0);
    auto *lstZeile = new QHBoxLayout;
    lstZeile->addWidget(leLeistung, 1);
    lstZeile->addWidget(btnLeistSuche);
    grid->addLayout(lstZeile, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Bezeichnung")), 1, 0);
    grid->addWidget(edLeistText, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Rhythmus")), 2, 0);
    grid->addWidget(cbRhythmus, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Menge")), 2, 2);
    grid->addWidget(speMenge, 2, 3);
    grid->addWidget(lbVon, 3, 0);
    grid->addWidget(devon, 3, 1);
    grid->addWidget(lbBis, 3, 2);
    grid->addWidget(debis, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Preisliste")), 4, 0);
    grid->addWidget(cbPreisl, 4, 1);
    grid->addWidget(chbPreisManuell, 4, 2);
    grid->addWidget(cePreis, 4, 3);
    grid->addWidget(btnBuchen, 5, 3);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);

    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAbbrechen = NamedButton(QStringLiteral("btnAbbrechen"), QStringLiteral("Abbrechen"));
    auto *unten = new QHBoxLayout;
    unten->addStretch(1);
    unten->addWidget(btnOK);
    unten->addWidget(btnAbbrechen);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(tcAnsicht);
    layout->addWidget(lbHinweis);
    layout->addLayout(mitte, 1);
    layout->addLayout(salden);
    layout->addWidget(gb);
    layout->addLayout(unten);

    connect(tcAnsicht, &QTabBar::currentChanged, this, &TdlgLeistKonten::AnsichtGewechselt);
    // The current item can also become null, for instance when the tree is emptied; the account
    // chosen last then stays.
    connect(tvLeistKonto, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) {
                if (current)
                    KontoGewaehlt(current);
            });
    // itemChanged is also sent for a new text, icon or flag and for marks set by code. The two
    // mark handlers therefore test NoChange and compare with the stored state before they act.
    connect(tvLeistKonto, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *k, int) { KontoMarkeGeaendert(k); });
    connect(lvLeistKonto, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *z, int) { PosMarkeGeaendert(z); });
    connect(lvLeistKonto, &QTreeWidget::itemSelectionChanged, this, &TdlgLeistKonten::ButtonStates);
    connect(lvLeistKonto, &QTreeWidget::itemDoubleClicked, this, &TdlgLeistKonten::Bearbeiten);
    connect(lvLeistKonto->header(), &QHeaderView::sectionClicked, this, &TdlgLeistKonten::Sortieren);
    connect(chbAbgerechnet, &QCheckBox::toggled, this, [this](bool on) {
        showAbgerechnet = on;
        FillPosListe();
    });
    connect(btnSplitKtoPos, &QPushButton::clicked, this, &TdlgLeistKonten::Splitten);
    connect(btnMakeOberPos, &QPushButton::clicked, this, &TdlgLeistKonten::Gruppieren);
    connect(btnResolvePos, &QPushButton::clicked, this, &TdlgLeistKonten::Aufloesen);
    connect(btnDeleteKtoPos, &QPushButton::clicked, this, &TdlgLeistKonten::Stornieren);
    connect(btnEditKtoPos, &QPushButton::clicked, this, &TdlgLeistKonten::Bearbeiten);
    connect(btnAddKonto, &QPushButton::clicked, this, &TdlgLeistKonten::NeuesKonto);
    connect(btnAlleWaehlen, &QPushButton::clicked, this, [this] { AlleMarkieren(true); });
    connect(btnAlleAbwaehlen, &QPushButton::clicked, this, [this] { AlleMarkieren(false); });
    // activated comes only from a choice by the user, not from an index set in code, which is why
    // LeistungSuchen() calls LeistungGewaehlt() itself.
    connect(leLeistung, &QComboBox::activated, this, &TdlgLeistKonten::LeistungGewaehlt);
    connect(btnLeistSuche, &QPushButton::clicked, this, &TdlgLeistKonten::LeistungSuchen);
    // Unlike activated, this signal also comes when code changes the index, so filling the box in
    // Oeffnen() already adapts the date fields.
    connect(cbRhythmus, &QComboBox::currentIndexChanged, this, &TdlgLeistKonten::RhythmusGewaehlt);
    // clicked is not sent by setChecked(), so LeistungGewaehlt() has to set the price field's
    // state along with the box.
    connect(chbPreisManuell, &QCheckBox::clicked, this, &TdlgLeistKonten::PreisManuellGeklickt);
    connect(btnBuchen, &QPushButton::clicked, this, &TdlgLeistKonten::Buchen);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    setMinimumSize(QSize(760, 560).expandedTo(sizeHint()));
    AttachFormStorage(this, QStringLiteral("dlgLeistKonten\\"));
}

TdlgLeistKonten::~TdlgLeistKonten()
{
    // The application object may already be gone when the dialog is destroyed, and then there is
    // no filter left to remove.
    if (QCoreApplication::instance())
        qApp->removeEventFilter(this);
    // Accounts the dialog loaded live only as long as it does.
    if (!KontenLoaded) {
        // The items go first, since their indexes lead through m_baum and m_zeilen to the objects
        // freed next.
        tvLeistKonto->clear();
        lvLeistKonto->clear();
        Buchung.Konten.reset();
    }
}

// Fills the choices, gets the accounts and selects the starting node. On false the accounts could
// not be loaded, and the dialog must not be shown.
bool TdlgLeistKonten::Oeffnen()
{
    // The service lookup: number in the list order, then the name.
    {
        auto q = DDBasic->NewQuery(
            QStringLiteral("select %1, %2, %3 from %4 order by %2, %1")
                .arg(L::LST_NR, L::LST_ANZNR, L::LST_BEZ, L::TABLE));
        QList<QPair<QString, QString>> rows;
        // Each row pairs the visible text with the key. A service with LST_ANZNR 12, LST_BEZ
        // "Frühstück" and LST_NR 340 appears as "12; Frühstück" and carries the key "340".
        for (q->Open(); !q->Eof(); q->Next())
            rows.append({QStringLiteral("%1; %2").arg(q->AsInteger(L::LST_ANZNR))
                             .arg(q->AsString(L::LST_BEZ)),
                         QString::number(q->AsInteger(L::LST_NR))});
        leLeistung->SetLookupRows(rows);
        leLeistung->setCurrentIndex(-1);
    }
    // True means the booking brought its accounts along: the dialog then neither loads, saves nor
    // frees them. False means they are loaded below, saved on closing and released by the
    // destructor.
    KontenLoaded = Buchung.Konten != nullptr;
    if (!KontenLoaded)
        Buchung.Konten = std::make_unique<TLeistKonten>();

    // Without UseResult there is no way to discard by button: OK becomes "Übernehmen", and
    // reject() saves as well.
    if (!UseResult) {
        btnAbbrechen->hide();
        btnOK->setText(QStringLiteral("Übernehmen"));
    }
    btnAlleWaehlen->setVisible(CheckBoxes);
    btnAlleAbwaehlen->setVisible(CheckBoxes);

    QStringList rhythmen;
    TPreisStamm(*DMCommon).FillRhythmusList(pkLeistung, rhythmen);
    cbRhythmus->addItems(rhythmen);
    QStringList listen;
    TPreisListe().FillPreisListen(listen);
    cbPreisl->addItems(listen);
    // findText() returns -1 when the standard list is missing, and max() turns that into the first
    // entry.
    cbPreisl->setCurrentIndex(std::max(0, cbPreisl->findText(StandardPreisliste, Qt::MatchFixedString)));
    chbPreisManuell->setChecked(false);
    cePreis->setValue(0);
    cePreis->setEnabled(false);
    // Stays disabled until LeistungGewaehlt() has loaded a service.
    btnBuchen->setEnabled(false);
    devon->SetMoment(TDateTime::Today());
    debis->SetMoment(TDateTime::Today());
    // Presets the period from the first reservation; choosing an account with a reservation of its
    // own replaces it later.
    if (!Buchung.ReservList.empty())
        DatenVonRes(Buchung.ReservList.front().get());

    // LoadKonten() runs only for a container created above. When it fails, that empty container is
    // removed again, so the booking is left without accounts as it was before.
    if (!KontenLoaded && !Buchung.Konten->LoadKonten(Buchung.Nr, -1, -1)) {
        Buchung.Konten.reset();
        KontenLoaded = true; // nothing of the dialog's own is left to free
        return false;
    }

    // The columns must be set before the tree is built, because building it selects a node and
    // that already fills the list.
    SpaltenSetzen();
    BuildKontenTree(nullptr);
    // Node 0 was selected while building the tree, so only a higher index needs a change. Zero or
    // a negative result leaves the top account chosen.
    const int start = StartKnoten(m_baum, Buchung, SelKndNr, SelResNr, SelResRef);
    if (start > 0)
        tvLeistKonto->setCurrentItem(KnotenVon(m_baum[size_t(start)].Konto));
    if (StartImGesamtueberblick(Buchung, start))
        SetGesamtueberblick(true);
    return true;
}

bool TdlgLeistKonten::Gesamtueberblick() const
{
    return tcAnsicht->currentIndex() == Gesamt;
}

void TdlgLeistKonten::SetGesamtueberblick(bool on)
{
    // setCurrentIndex() sends no signal when the tab is already current. Calling the handler
    // directly makes sure the view is refreshed in that case too.
    if (tcAnsicht->currentIndex() == (on ? Gesamt : Konten))
        AnsichtGewechselt(tcAnsicht->currentIndex());
    else
        tcAnsicht->setCurrentIndex(on ? Gesamt : Konten);
}

// Rebuilds m_baum and the tree items together, then selects the node of Waehlen, or the first one
// if Waehlen is null or not found. Selecting it sets aktkto and fills the list.
void TdlgLeistKonten::BuildKontenTree(const TLeistKonto *Waehlen)
{
    NoChange = true;
    {
        // The block ends with this inner scope, because the selection further down needs the
        // tree's signals to reach KontoGewaehlt().
        const QSignalBlocker block(tvLeistKonto);
        tvLeistKonto->clear();
        m_baum = KontenBaum(Buchung);
        std::vector<QTreeWidgetItem *> items;
        for (size_t i = 0; i < m_baum.size(); ++i) {
            const TKontoKnoten &k = m_baum[i];
            auto *item = new QTreeWidgetItem(QStringList {k.Text});
            item->setData(0, KnotenRolle, int(i));
            if (k.Res)
                item->setIcon(0, ResSymbol(ResBildOf(*k.Res)));
            else if (k.Person)
                item->setIcon(0, Symbol(QColor(190, 90, 190), false));
            else
                item->setIcon(0, Symbol(QColor(110, 110, 110), true));
            if (CheckBoxes)
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A negative Eltern marks a top-level node. Otherwise the parent must stand before its
            // children in m_baum, since only items already built can be looked up: node 3 may have
            // parent 1, never parent 5.
            if (k.Eltern < 0)
                tvLeistKonto->addTopLevelItem(item);
            else
                items[size_t(k.Eltern)]->addChild(item);
            items.push_back(item);
        }
        tvLeistKonto->expandAll();
    }
    NoChange = false;
    QTreeWidgetItem *ziel = Waehlen ? KnotenVon(Waehlen) : nullptr;
    if (!ziel)
        ziel = tvLeistKonto->topLevelItem(0);
    // setCurrentItem() is silent for an item that is already current, so the account is then
    // loaded by a direct call.
    if (tvLeistKonto->currentItem() == ziel && ziel)
        KontoGewaehlt(ziel);
    else
        tvLeistKonto->setCurrentItem(ziel);
    // Needed for a tree without nodes, where no account is chosen and FillPosListe() does not run.
    RefreshTreeMarks();
}

QTreeWidgetItem *TdlgLeistKonten::KnotenVon(const TLeistKonto *Konto) const
{
    // Compares addresses, so Konto must be one of the booking's present accounts. The result is
    // null if no node shows it.
    QTreeWidgetItem *found = nullptr;
    for (QTreeWidgetItemIterator it(tvLeistKonto); *it; ++it)
        if (m_baum[size_t((*it)->data(0, KnotenRolle).toInt())].Konto == Konto)
            found = *it;
    return found;
}

const TReserv *TdlgLeistKonten::ResVon(const TLeistKonto *Konto) const
{
    if (!Konto)
        return nullptr;
    // A positive ResNr is looked up in the booking, 0 uses the pointer kept in the account, and a
    // negative number means no reservation: 17 gives ResByNr(17), 0 gives resRef, -1 gives null.
    if (Konto->ResNr > 0)
        return Buchung.ResByNr(Konto->ResNr);
    return Konto->ResNr == 0 ? Konto->resRef : nullptr;
}

void TdlgLeistKonten::DatenVonRes(const TReserv *Res)
{
    // Without a reservation the date fields keep what they show.
    if (!Res)
        return;
    TDateTime von, bis;
    ResZeitraum(*Res, TDateTime::Today(), von, bis);
    devon->SetMoment(von);
    debis->SetMoment(bis);
}

void TdlgLeistKonten::KontoGewaehlt(QTreeWidgetItem *Knoten)
{
    if (NoChange || !Knoten)
        return;
    // Later actions such as posting and adding an account work on aktkto, so it is set before the
    // list is filled from it.
    aktkto = m_baum[size_t(Knoten->data(0, KnotenRolle).toInt())].Konto;
    DatenVonRes(ResVon(aktkto));
    FillPosListe();
}

void TdlgLeistKonten::SpaltenSetzen()
{
    const bool gesamt = Gesamtueberblick();
    QStringList titel {QStringLiteral("Bezeichnung"), QStringLiteral("Datum"),
                       QStringLiteral("Menge"), QStringLiteral("Steuer"),
                       QStringLiteral("Betrag")};
    if (gesamt)
        titel << QStringLiteral("Konto");
    lvLeistKonto->setColumnCount(int(titel.size()));
    lvLeistKonto->setHeaderLabels(titel);
    QHeaderView *h = lvLeistKonto->header();
    // Quantity, tax and amount follow their contents. Text and date get fixed widths below, which
    // FillPosListe() may widen.
    for (int c = 2; c <= 4; ++c)
        h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    lvLeistKonto->setColumnWidth(0, gesamt ? 190 : 130);
    lvLeistKonto->setColumnWidth(1, gesamt ? 123 : 65);
    if (gesamt) {
        // The account's name stands third, as wide as it needs.
        h->setSectionResizeMode(5, QHeaderView::ResizeToContents);
        h->setMinimumSectionSize(40);
        // Moves only the display position; the column keeps its logical index 5, so alignment and
        // sorting still address the same columns. Shown are Bezeichnung, Datum, Konto, Menge,
        // Steuer, Betrag. The test keeps a second call from moving it again.
        if (h->visualIndex(5) != 2)
            h->moveSection(h->visualIndex(5), 2);
    }
}

void TdlgLeistKonten::AnsichtGewechselt(int index)
{
    if (index == Konten) {
        tvLeistKonto->show();
        lbHinweis->hide();
        SpaltenSetzen();
        // The tree shows the booking's main account again, as the list does.
        QTreeWidgetItem *erster = tvLeistKonto->topLevelItem(0);
        // If the top node is still current, setCurrentItem() would send no signal and the list
        // would keep the rows of the overview.
        if (tvLeistKonto->currentItem() == erster)
            KontoGewaehlt(erster);
        else
            tvLeistKonto->setCurrentItem(erster);
        return;
    }
    tvLeistKonto->hide();
    lbHinweis->show();
    SpaltenSetzen();
    // The overview lists all accounts, but a posting and a new account still need one to work on:
    // the booking's main account.
    aktkto = Buchung.Konten->GetKonto(Buchung.Nr, -1, -1, 0, nullptr);
    QTreeWidgetItem *erster = tvLeistKonto->topLevelItem(0);
    if (!erster || tvLeistKonto->currentItem() == erster) {
        FillPosListe();
        return;
    }
    // Without the block, KontoGewaehlt() would set the dates anew and fill the list a second time.
    // The list is filled directly instead.
    const QSignalBlocker block(tvLeistKonto);
    tvLeistKonto->setCurrentItem(erster);
    FillPosListe();
}

// Rebuilds m_zeilen and the rows from the accounts, then both balances, the tree marks and the
// buttons. It runs after almost every change, and it deletes all list items, so callers must not
// keep item pointers across it.
void TdlgLeistKonten::FillPosListe(const TLeistKontoPos *Waehlen)
{
    // Silences the mark handlers, as setting check states on the new rows also sends itemChanged.
    NoChange = true;
    const bool gesamt = Gesamtueberblick();
    lvLeistKonto->clear();
    m_zeilen.clear();
    lbKontoSaldo->clear();
    if (gesamt || aktkto) {
        // A null account asks for the positions of all accounts, as in Ops().
        m_zeilen = PosZeilen(Buchung, gesamt ? nullptr : aktkto, showAbgerechnet, SteuerSatz);
        QList<QTreeWidgetItem *> items;
        for (size_t i = 0; i < m_zeilen.size(); ++i) {
            const TPosZeile &z = m_zeilen[i];
            auto *item = new TPosItem(z.Spalten, int(i));
            item->setIcon(0, PosSymbol(*z.Pos));
            for (int c : {2, 3, 4})
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                | Qt::ItemIsDropEnabled;
            // Only open positions take a mark: an invoice takes the marked ones.
            if (CheckBoxes && z.Pos->IsOpen()) {
                flags |= Qt::ItemIsUserCheckable;
                // Rows without this call have no check box at all, and KontoMarkeGeaendert()
                // leaves them out by testing the flag.
                item->setCheckState(0, z.Pos->Marked() ? Qt::Checked : Qt::Unchecked);
            }
            item->setFlags(flags);
            items << item;
        }
        lvLeistKonto->addTopLevelItems(items);
        // The wanted position may be missing from the rows, for example when billed ones are
        // hidden; the first row is then chosen.
        QTreeWidgetItem *sel = Waehlen ? ZeileVon(Waehlen) : nullptr;
        if (!sel)
            sel = lvLeistKonto->topLevelItem(0);
        if (sel) {
            lvLeistKonto->setCurrentItem(sel);
            sel->setSelected(true);
        }
        // Text and period are shown whole where the set widths are too narrow for them.
        for (int c : {0, 1}) {
            // The set width is the lower limit: with 190 set, contents of 160 leave 190, contents
            // of 240 give 240.
            const int gesetzt = lvLeistKonto->columnWidth(c);
            lvLeistKonto->resizeColumnToContents(c);
            if (lvLeistKonto->columnWidth(c) < gesetzt)
                lvLeistKonto->setColumnWidth(c, gesetzt);
        }
        // aktkto is not null here, as outside the overview the outer condition requires it.
        if (!gesamt)
            lbKontoSaldo->setText(KontoSaldoText(*aktkto));
    }
    // Covers all accounts in either view, unlike the label before it.
    lbGesamtSaldo->setText(GesamtSaldoText(*Buchung.Konten));
    NoChange = false;
    RefreshTreeMarks();
    // An empty list may send no selection change, so the buttons are brought up to date
    // explicitly.
    ButtonStates();
}

QTreeWidgetItem *TdlgLeistKonten::ZeileVon(const TLeistKontoPos *kpos) const
{
    for (int i = 0; i < lvLeistKonto->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvLeistKonto->topLevelItem(i);
        // Goes through the index stored in the row and not through i, since sorting can change the
        // order of the rows.
        if (m_zeilen[size_t(item->data(0, ZeilenRolle).toInt())].Pos == kpos)
            return item;
    }
    return nullptr;
}

// Returns the positions from top to bottom as displayed, so the first is the uppermost selected
// row, not the one clicked first.
QList<TLeistKontoPos *> TdlgLeistKonten::GewaehltePositionen() const
{
    QList<TLeistKontoPos *> out;
    for (int i = 0; i < lvLeistKonto->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvLeistKonto->topLevelItem(i);
        if (item->isSelected())
            out << m_zeilen[size_t(item->data(0, ZeilenRolle).toInt())].Pos;
    }
    return out;
}

void TdlgLeistKonten::RefreshTreeMarks()
{
    lbAusgewaehlt->setText(CheckBoxes ? AusgewaehltText(*Buchung.Konten) : QString());
    if (!CheckBoxes)
        return;
    // Restores the former value instead of false, so a caller that has set NoChange itself stays
    // protected after this call.
    const bool before = NoChange;
    NoChange = true;
    for (QTreeWidgetItemIterator it(tvLeistKonto); *it; ++it) {
        // The box is derived from the marks of the account's positions; the tree stores no state
        // of its own. Every node must have an account here.
        const TLeistKonto *k = m_baum[size_t((*it)->data(0, KnotenRolle).toInt())].Konto;
        const TKontoMarke m = KontoMarkeOf(*k);
        (*it)->setCheckState(0, m == TKontoMarke::Alle ? Qt::Checked
                                 : m == TKontoMarke::Teils ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
    }
    NoChange = before;
}

void TdlgLeistKonten::ButtonStates()
{
    const QList<TLeistKontoPos *> sel = GewaehltePositionen();
    for (QPushButton *b : {btnEditKtoPos, btnMakeOberPos, btnDeleteKtoPos, btnSplitKtoPos})
        b->setEnabled(!sel.isEmpty());
    // Resolving needs exactly one selected row, and that row must have children.
    btnResolvePos->setEnabled(sel.size() == 1 && sel.first()->HatUnterPos);
}

void TdlgLeistKonten::Sortieren(int Spalte)
{
    SortColumn = Spalte;
    // Each header click sorts ascending, also a second one on the same column. TPosItem::operator<
    // does the comparing, and the stored indexes travel with the rows.
    lvLeistKonto->sortItems(SortColumn, Qt::AscendingOrder);
}

void TdlgLeistKonten::PosMarkeGeaendert(QTreeWidgetItem *Zeile)
{
    if (NoChange || !CheckBoxes || !Zeile)
        return;
    TLeistKontoPos *p = m_zeilen[size_t(Zeile->data(0, ZeilenRolle).toInt())].Pos;
    const bool mark = Zeile->checkState(0) == Qt::Checked;
    // Equal values mean that something other than the mark changed in the row.
    if (mark == p->Marked())
        return;
    // The mark belongs to the position; tree boxes and the label for the selection are then worked
    // out from it again.
    p->SetMarked(mark);
    RefreshTreeMarks();
}

void TdlgLeistKonten::KontoMarkeGeaendert(QTreeWidgetItem *Knoten)
{
    if (NoChange || !CheckBoxes || !Knoten)
        return;
    TLeistKonto *k = m_baum[size_t(Knoten->data(0, KnotenRolle).toInt())].Konto;
    const TKontoMarke vorher = KontoMarkeOf(*k);
    // What the box showed before the click, by the same mapping as in RefreshTreeMarks(). Only a
    // difference from it is a click on the mark.
    const Qt::CheckState gezeigt = vorher == TKontoMarke::Alle ? Qt::Checked
        : vorher == TKontoMarke::Teils                         ? Qt::PartiallyChecked
                                                               : Qt::Unchecked;
    if (Knoten->checkState(0) == gezeigt)
        return; // the text or image changed, not the mark
    // The account decides the new marks. The state Qt gave the box is not taken over but
    // overwritten by RefreshTreeMarks() below.
    KontoMarkeUmschalten(*k);
    NoChange = true;
    for (int i = 0; i < lvLeistKonto->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvLeistKonto->topLevelItem(i);
        const TLeistKontoPos *p = m_zeilen[size_t(item->data(0, ZeilenRolle).toInt())].Pos;
        // Giving a check state to a row without the flag would make a box appear on a position
        // that is not open.
        if (item->flags() & Qt::ItemIsUserCheckable)
            item->setCheckState(0, p->Marked() ? Qt::Checked : Qt::Unchecked);
    }
    NoChange = false;
    RefreshTreeMarks();
}

void TdlgLeistKonten::AlleMarkieren(bool Mark)
{
    // Reaches the open positions of all accounts, including those the list does not show at the
    // moment.
    for (const auto &k : Buchung.Konten->KontoList)
        MarkiereOffene(*k, Mark);
    const TLeistKonto *behalten = aktkto;
    // The tree is hidden in the overview, so refilling the list is enough; that also refreshes the
    // tree's marks.
    if (Gesamtueberblick()) {
        FillPosListe();
        return;
    }
    // Selecting the kept account again refills the list, which then shows the new marks.
    BuildKontenTree(behalten);
}

TKontoPosOps TdlgLeistKonten::Ops() const
{
    // Built anew for each action, so it always matches the current view: all accounts in the
    // overview, otherwise the chosen one.
    return TKontoPosOps(*Buchung.Konten, Gesamtueberblick() ? nullptr : aktkto);
}

void TdlgLeistKonten::Splitten()
{
    const QList<TLeistKontoPos *> sel = GewaehltePositionen();
    if (sel.isEmpty())
        return;
    // The number of parts comes from the digit keys held down during the click, which
    // eventFilter() tracks.
    if (Ops().Split(sel, m_ziffern.SplitAnzahl()))
        FillPosListe(sel.first());
}

void TdlgLeistKonten::Gruppieren()
{
    const QList<TLeistKontoPos *> sel = GewaehltePositionen();
    if (sel.isEmpty())
        return;
    // One object serves both calls, so the new parent is looked up in the same accounts it was
    // grouped in.
    TKontoPosOps ops = Ops();
    TLeistKontoPos *ober = ops.Group(sel);
    if (!ober)
        return;
    // The parent exists already when its dialog opens. Closing that dialog does not undo the
    // grouping, so the list is refilled in any case.
    if (TLeistKonto *k = ops.KontoOf(ober))
        ExecEditOberPos(this, *k, *ober);
    FillPosListe(ober);
}

void TdlgLeistKonten::Aufloesen()
{
    const QList<TLeistKontoPos *> sel = GewaehltePositionen();
    if (sel.isEmpty())
        return;
    Ops().Resolve(sel);
    // No position is passed on, so the selection goes to the first row.
    FillPosListe();
}

void TdlgLeistKonten::Stornieren()
{
    const QList<TLeistKontoPos *> sel = GewaehltePositionen();
    if (sel.isEmpty())
        return;
    // Anything but "Ja" leaves the positions alone, including "Abbrechen" and closing the message.
    if (ShowMsgDlg(QStringLiteral("Möchten Sie die Position(en) wirklich stornieren ?"),
                   mtConfirmation, mbYes | mbNo | mbCancel, 0)
        != mrYes)
        return;
    // The cancelling runs first, and its result names the position to select in the refilled list.
    FillPosListe(Ops().Cancel(sel));
}

void TdlgLeistKonten::Bearbeiten()
{
    const QList<TLeistKontoPos *> sel = GewaehltePositionen();
    if (sel.isEmpty())
        return;
    TLeistKontoPos *p = sel.first();
    // Only the uppermost selected row is edited. A parent opens the dialog for its children and
    // refreshes the list every time; a single position refreshes it only after OK.
    if (p->HatUnterPos) {
        if (TLeistKonto *k = Ops().KontoOf(p))
            ExecEditOberPos(this, *k, *p);
        FillPosListe(p);
        return;
    }
    if (ExecKtoPosEdit(this, *p))
        FillPosListe(p);
}

void TdlgLeistKonten::NeuesKonto()
{
    // In the overview the current account is the booking's main account.
    TLeistKonto *k = TKontoPosOps(*Buchung.Konten, aktkto).AddUnterKonto();
    if (!k)
        return;
    // Selecting the new node makes the new account current, so the next posting goes there.
    BuildKontenTree(k);
    // Rebuilding the tree has just made the new account current. Running the handler again returns
    // aktkto to the main account, as the overview requires.
    if (Gesamtueberblick())
        AnsichtGewechselt(Gesamt);
}

bool TdlgLeistKonten::KannAufKontoZiehen(QTreeWidgetItem *Knoten) const
{
    // In the overview the tree is hidden and no single source account is chosen.
    if (!Knoten || Gesamtueberblick())
        return false;
    const TLeistKonto *ziel = m_baum[size_t(Knoten->data(0, KnotenRolle).toInt())].Konto;
    return Ops().CanDropOnKonto(ziel, int(GewaehltePositionen().size()));
}

void TdlgLeistKonten::AufKontoZiehen(QTreeWidgetItem *Knoten)
{
    if (!KannAufKontoZiehen(Knoten))
        return;
    TLeistKonto *ziel = m_baum[size_t(Knoten->data(0, KnotenRolle).toInt())].Konto;
    // The selection is read before the list is refilled, since the refill replaces the selected
    // rows.
    Ops().MoveToKonto(GewaehltePositionen(), ziel);
    FillPosListe();
}

bool TdlgLeistKonten::KannAufPosZiehen(QTreeWidgetItem *Zeile) const
{
    // The stored index is valid for m_zeilen only if the item comes from this list.
    if (!Zeile || Zeile->treeWidget() != lvLeistKonto)
        return false;
    const TLeistKontoPos *ziel = m_zeilen[size_t(Zeile->data(0, ZeilenRolle).toInt())].Pos;
    return Ops().CanDropOnPos(ziel, GewaehltePositionen());
}

void TdlgLeistKonten::AufPosZiehen(QTreeWidgetItem *Zeile)
{
    if (!KannAufPosZiehen(Zeile))
        return;
    TLeistKontoPos *ziel = m_zeilen[size_t(Zeile->data(0, ZeilenRolle).toInt())].Pos;
    // Only the position is used from here on, because the refill deletes the row Zeile points to.
    // If nothing was added, the list stays as it is.
    if (Ops().AddToOberPos(GewaehltePositionen(), ziel))
        FillPosListe(ziel);
}

void TdlgLeistKonten::LeistungGewaehlt()
{
    const QVariant key = leLeistung->KeyValue();
    // An empty choice or a record that cannot be loaded changes nothing, so a service chosen
    // earlier stays in force.
    if (!key.isValid() || key.isNull() || !daLeistung->Load({key.toInt()}))
        return;
    m_lstNr = key.toInt();
    // The two flags are tested differently: a stored -1 does not count as lodging, but it does
    // count for m_zusammen.
    m_logis = daLeistung->FieldValues.GetValue(L::LST_ASLOGIS).toInt() > 0;
    m_zusammen = daLeistung->FieldValues.GetValue(L::LST_ZUSAMMENFASSEN).toInt() != 0;
    edLeistText->setText(daLeistung->FieldValues.GetValue(L::LST_BEZ).toString());
    TPreis preis;
    // The suggested rhythm comes from the standard price list, whatever list is chosen in
    // cbPreisl. Without a price or a matching entry the rhythm stays as it was.
    if (preis.LoadPreis(StandardPreisliste, pkLeistung, m_lstNr)) {
        const int i = cbRhythmus->findText(preis.GetRhythmusBez(), Qt::MatchFixedString);
        if (i >= 0)
            cbRhythmus->setCurrentIndex(i);
    }
    // Called directly because the index may not have changed, and then the box sends no signal.
    RhythmusGewaehlt();
    btnBuchen->setEnabled(true);
    chbPreisManuell->setChecked(LeistBuchenPreisManuell);
    cePreis->setValue(0);
    cePreis->setEnabled(LeistBuchenPreisManuell);
}

void TdlgLeistKonten::LeistungSuchen()
{
    const QVariant nr = ExecDDSearch(this, QStringLiteral("Leistung suchen"), *daLeistung,
                                     L::LST_NR, &m_suche, true);
    // An invalid or null number means that no service was picked.
    if (!nr.isValid() || nr.isNull())
        return;
    leLeistung->SetKeyValue(nr);
    LeistungGewaehlt();
}

void TdlgLeistKonten::RhythmusGewaehlt()
{
    const int nr = TPreisStamm(*DMCommon).GetRhythmusNr(pkLeistung, cbRhythmus->currentText());
    // Only a known rhythm with the unit tuNow hides the end date. An unknown one has a negative
    // number and is treated as a period.
    const bool sofort = nr >= 0 && RhythmusToZeitEinheit(pkLeistung, nr) == tuNow;
    lbVon->setText(sofort ? QStringLiteral("am") : QStringLiteral("vom"));
    lbBis->setVisible(!sofort);
    debis->setVisible(!sofort);
}

void TdlgLeistKonten::PreisManuellGeklickt()
{
    cePreis->setEnabled(chbPreisManuell->isChecked());
    // Clears the amount, so an earlier manual price does not come back when the box is ticked
    // again.
    if (!cePreis->isEnabled())
        cePreis->setValue(0);
}

void TdlgLeistKonten::Buchen()
{
    if (m_lstNr < 0)
        return;
    // An end date hidden by RhythmusGewaehlt() is left out. The first field with an invalid or
    // empty date gets the cursor and stops the posting.
    for (TDDDateEdit *d : {devon, debis})
        if (!d->isHidden() && (!d->IsValidInput() || d->Moment().isZero())) {
            ShowMsgDlg(QStringLiteral("Bitte geben Sie ein gültiges Datum ein."), mtWarning, mbOK,
                       0);
            d->setFocus();
            return;
        }
    TLeistBuchenEingabe e;
    e.LstNr = m_lstNr;
    e.Logis = m_logis;
    e.Zusammen = m_zusammen;
    e.PreisListe = cbPreisl->currentText();
    // The enabled price field stands for a manual price; both places that change the check box
    // keep the field in step with it.
    e.PreisManuell = cePreis->isEnabled();
    e.Preis = cePreis->value();
    e.von = devon->Moment();
    // A posting of the moment has no end of its own.
    e.bis = debis->isHidden() ? e.von : debis->Moment();
    e.Rhythmus = TPreisStamm(*DMCommon).GetRhythmusNr(pkLeistung, cbRhythmus->currentText());
    e.Menge = speMenge->value();
    e.Text = edLeistText->text();
    e.Markieren = CheckBoxes;
    // aktkto is the account chosen in the tree, or the main account in the overview. The result
    // may name another one, which the cases below take over.
    const TLeistBuchen r = BucheLeistung(Buchung, aktkto, e);
    switch (r.Ergebnis) {
    case TLeistBuchenErgebnis::Gebucht:
        aktkto = r.Konto;
        FillPosListe(r.NeuePos);
        break;
    case TLeistBuchenErgebnis::LogisOhneReservierung:
        // Nothing was posted. The switch to the account view lets the user pick an account.
        SetGesamtueberblick(false);
        break;
    case TLeistBuchenErgebnis::NichtGebucht:
        // The account can change even though nothing was posted, and the list must then show the
        // positions of the new one.
        if (r.Konto != aktkto) {
            aktkto = r.Konto;
            FillPosListe();
        }
        break;
    case TLeistBuchenErgebnis::KeinKonto:
        break;
    }
}

void TdlgLeistKonten::accept()
{
    // A failed save keeps the dialog open with every posting, after the save's message.
    const TPositionsAbweisung worte = LeistungenAbweisung(UseResult);
    // Accounts the booking brought along count as accepted without a save here. The wording object
    // is built before the save and lives until the method returns.
    if (!KontenLoaded && !Buchung.Konten->SaveKonten())
        return;
    QDialog::accept();
}

void TdlgLeistKonten::reject()
{
    // Without a Cancel button, closing the window takes the postings over as "Übernehmen" does;
    // when they cannot be stored the user decides whether to leave them.
    if (!UseResult) {
        const TPositionsAbweisung worte = LeistungenAbweisung(false);
        // A successful save closes with Accepted, the same result as the button "Übernehmen"
        // gives.
        if (KontenLoaded || Buchung.Konten->SaveKonten()) {
            QDialog::accept();
            return;
        }
        if (ShowMsgDlg(QStringLiteral("Die Leistungen wurden nicht gespeichert. Möchten Sie das "
                                      "Fenster trotzdem schließen?"),
                       mtConfirmation, mbYes | mbNo, 0)
            != mrYes)
            return;
    }
    // Reached by "Abbrechen", or after "Ja" to closing despite a failed save. Accounts the dialog
    // loaded itself are then dropped unsaved by the destructor.
    QDialog::reject();
}

void TdlgLeistKonten::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The filter sees the key events of the whole application, so it is installed only while the
    // window is visible.
    qApp->installEventFilter(this);
}

void TdlgLeistKonten::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    // Key releases are no longer seen after this, so a digit still held would otherwise count at
    // the next opening.
    m_ziffern.Clear();
    QDialog::hideEvent(event);
}

bool TdlgLeistKonten::eventFilter(QObject *watched, QEvent *event)
{
    // Digit keys held while "Pos. splitten" is clicked set the number of parts; the window
    // system tells only presses and releases, so they are followed here.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *k = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        // Lets through only a first press or a release on the main keyboard, sent to a widget of
        // this window. Repeats, the number pad and other windows are passed over, and w is null
        // for objects that are no widgets.
        if (k->isAutoRepeat() || (k->modifiers() & Qt::KeypadModifier) || !w
            || w->window() != this)
            break;
        if (event->type() == QEvent::KeyPress)
            m_ziffern.Press(k->key());
        else
            m_ziffern.Release(k->key());
        break;
    }
    case QEvent::ApplicationDeactivate:
        // Releases do not arrive while another application has the focus, so held digits are
        // forgotten.
        m_ziffern.Clear();
        break;
    default:
        break;
    }
    // The event is passed on in every case, so digits still reach the input fields.
    return QDialog::eventFilter(watched, event);
}

bool ExecLeistKonten(QWidget *owner, TBuchung &Buchung, int SelKndNr, int SelResNr,
                     bool UseResult, bool CheckBoxes, TReserv *SelResRef)
{
    TdlgLeistKonten dlg(owner, Buchung, SelKndNr, SelResNr, SelResRef, CheckBoxes, UseResult);
    // Accounts that cannot be loaded give false in both modes, and the window never appears.
    if (!dlg.Oeffnen())
        return false;
    const bool ok = dlg.exec() == QDialog::Accepted;
    // With UseResult, true means closed with OK. Without it, true means only that the window was
    // shown, even if the user left it after a failed save.
    return UseResult ? ok : true;
}
