/*
 * Runs the window in which invoices of a booking, a walk-in sale or a cancellation are written,
 * paid, printed and discarded. curRech and m_buchung hold the data: ShowRechnung copies the
 * invoice into the fields, GetRechData copies the fields back, and saving works on curRech, not on
 * the widgets. m_mode decides which controls and handlers are active, m_fuellt marks fields being
 * filled by code, and m_changed decides whether leaving asks about saving. A caller creates the
 * dialog, calls Oeffnen, and runs exec if that returned true.
 */
#include "billing/ui/dlgrechkonten.h"
#include "billing/rechsummen.h"
#include "billing/ui/namedwidgets.h"

#include "billing/kasse.h"
#include "billing/kassengeraete.h"
#include "billing/rechabrechnung.h"
#include "billing/rechbearbeitung.h"
#include "billing/rechfilter.h"
#include "billing/rechkonten.h"
#include "billing/rechkontenspeichern.h"
#include "billing/rechnung.h"
#include "billing/rechzeilen.h"
#include "billing/ui/billingentries.h"
#include "billing/ui/dlgnumkreise.h"
#include "billing/ui/dlgstverteilung.h"
#include "booking/accounts/leistkonten.h"
#include "db/tables/ANREDE.h"
#include "db/tables/KND.h"
#include "db/tables/LAENDER.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/TEXTBAUST.h"
#include "db/tables/TITEL.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/zahlungen.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

namespace RkR = tbl::RECHNUNG;
namespace RkK = tbl::KND;
namespace RkTB = tbl::TEXTBAUST;

// Item data role under which a node of the person tree carries its customer number. SelectPerson
// and PersonGewaehlt go by this number, so the visible text can change freely.
constexpr int RkKndRolle = Qt::UserRole + 1;

const QString RkSpeichernFrage = QStringLiteral("Möchten Sie Änderungen der Rechnung speichern ?");

// QLineEdit applies maxLen to text set by code as well as to typing: with a limit of 50, a string
// of 60 characters is held as its first 50.
QLineEdit *RkEdit(const QString &name, int maxLen)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setMaxLength(maxLen);
    return e;
}

// Runs the query once, while the dialog is being built, and offers the first column of each row
// below a blank entry for no choice. The box is editable, so a value that the table lacks can
// still be shown and typed.
QComboBox *RkLookup(const QString &name, const QString &sql)
{
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->setEditable(true);
    c->addItem(QString());
    auto q = DDBasic->NewQuery(sql);
    for (q->Open(); !q->Eof(); q->Next())
        c->addItem(q->Field(0).toString());
    return c;
}

// A radio group of captions, numbered 0 ...; the first is chosen.
QButtonGroup *RkRadios(QWidget *owner, const QString &name, const QStringList &texte,
                       QBoxLayout *layout)
{
    auto *g = new QButtonGroup(owner);
    g->setObjectName(name);
    for (int i = 0; i < texte.size(); ++i) {
        auto *b = new QRadioButton(texte[i]);
        b->setObjectName(name + QString::number(i));
        // The button's position becomes its id, and GetRechData stores that id in the invoice. The
        // order of the captions is therefore data: swapping two of them would change the meaning
        // of invoices already stored.
        g->addButton(b, i);
        layout->addWidget(b);
    }
    // Needs at least one caption, since button(0) is null for an empty list.
    g->button(0)->setChecked(true);
    return g;
}

// Name1 "Muster" and Name2 "Eva" give "Muster, Eva"; with an empty Name2 the comma is left out.
QString RkPersonText(const TGast &g)
{
    return g.Name2.isEmpty() ? g.Name1 : g.Name1 + QStringLiteral(", ") + g.Name2;
}

// Uses German notation with one decimal whatever the system's locale is: 19.0 gives "19,0 %".
QString RkSteuerText(double satz)
{
    return QLocale(QLocale::German).toString(satz, 'f', 1) + QStringLiteral(" %");
}

} // namespace

// Builds the controls, reads the lookup lists and connects the signals, but loads no invoice.
// BuchNr is kept in m_oeffneBuchNr until Oeffnen decides what to show. In the initializer list the
// outer AnzahlRech is the member and the one in parentheses is the parameter.
TdlgRechkonten::TdlgRechkonten(QWidget *owner, int BuchNr, bool AnzahlRech)
    : QDialog(owner)
    , curRech(std::make_unique<TRechnung>())
    , m_buchung(std::make_unique<TBuchung>())
    , m_knd(std::make_unique<TKndAccess>(false))
    , AnzahlRech(AnzahlRech)
{
    m_oeffneBuchNr = BuchNr;
    setObjectName(QStringLiteral("dlgRechkonten"));
    setWindowTitle(QStringLiteral("Abrechnung von Buchung Nr.: "));

    // Persons and their invoices.
    tvPersonen = new QTreeWidget;
    tvPersonen->setObjectName(QStringLiteral("tvPersonen"));
    tvPersonen->setHeaderHidden(true);
    tvPersonen->setMinimumWidth(180);
    grdRechnungen = new QTableWidget(0, 6);
    grdRechnungen->setObjectName(QStringLiteral("grdRechnungen"));
    grdRechnungen->setHorizontalHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Datum"),
                                              QStringLiteral("Netto"), QStringLiteral("MwSt."),
                                              QStringLiteral("Brutto"), QStringLiteral("Saldo")});
    grdRechnungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRechnungen->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRechnungen->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRechnungen->verticalHeader()->hide();
    auto *links = new QVBoxLayout;
    links->addWidget(new QLabel(QStringLiteral("Personen")));
    links->addWidget(tvPersonen, 1);
    links->addWidget(new QLabel(QStringLiteral("Rechnungen")));
    links->addWidget(grdRechnungen, 1);

    // Tab "Anschrift".
    auto *anschrift = new QWidget;
    auto *anschriftLayout = new QGridLayout(anschrift);
    auto *formatBox = new QGroupBox(QStringLiteral(" Adressformat "));
    auto *formatLayout = new QHBoxLayout(formatBox);
    rgAdressformat = RkRadios(this, QStringLiteral("rgAdressformat"),
                              {QStringLiteral("Person"), QStringLiteral("Firma"),
                               QStringLiteral("RV")},
                              formatLayout);
    anschriftLayout->addWidget(formatBox, 0, 0, 1, 4);
    for (int i = 0; i < 4; ++i) {
        lbName[i] = new QLabel;
        edName[i] = RkEdit(QStringLiteral("edName%1").arg(i + 1), 50);
        lbName[i]->setBuddy(edName[i]);
        // Two name fields share a row, each with its label on the left. For i = 3 the label lands
        // in row 2, column 2, and the field in column 3.
        anschriftLayout->addWidget(lbName[i], 1 + i / 2, (i % 2) * 2);
        anschriftLayout->addWidget(edName[i], 1 + i / 2, (i % 2) * 2 + 1);
    }
    cbAnrede = RkLookup(QStringLiteral("cbAnrede"),
                        QStringLiteral("select %1 from %2 order by %1")
                            .arg(tbl::ANREDE::ANR_BEZ, tbl::ANREDE::TABLE));
    cbAnrede->lineEdit()->setMaxLength(30);
    edBriefanrede = RkEdit(QStringLiteral("edBriefanrede"), 100);
    cbTitel = RkLookup(QStringLiteral("cbTitel"), QStringLiteral("select %1 from %2 order by %1")
                                                      .arg(tbl::TITEL::TIT_BEZ, tbl::TITEL::TABLE));
    cbTitel->lineEdit()->setMaxLength(30);
    edStrasse = RkEdit(QStringLiteral("edStrasse"), 30);
    edHausNr = RkEdit(QStringLiteral("edHausNr"), 10);
    // Postal code and town offer what the directory knows for the country and the other field.
    cbPLZ = new QComboBox;
    cbPLZ->setObjectName(QStringLiteral("cbPLZ"));
    cbPLZ->setEditable(true);
    cbPLZ->lineEdit()->setMaxLength(10);
    cbOrt = new QComboBox;
    cbOrt->setObjectName(QStringLiteral("cbOrt"));
    cbOrt->setEditable(true);
    cbOrt->lineEdit()->setMaxLength(30);
    // In an editable box the focus event arrives at the inner line edit, not at the box, so the
    // filter has to sit there.
    for (QComboBox *c : {cbPLZ, cbOrt})
        c->lineEdit()->installEventFilter(this);
    cbLand = RkLookup(QStringLiteral("cbLand"),
                      QStringLiteral("select %1 from %2 order by %1")
                          .arg(tbl::LAENDER::Bezeichnung, tbl::LAENDER::TABLE));
    cbLand->lineEdit()->setMaxLength(30);
    edBemerkung = RkEdit(QStringLiteral("edBemerkung"), 255);
    // With wb null the row gets its left half alone, and b is ignored.
    auto addRow = [&](int row, const QString &a, QWidget *wa, const QString &b, QWidget *wb) {
        auto *la = new QLabel(a);
        la->setBuddy(wa);
        anschriftLayout->addWidget(la, row, 0);
        anschriftLayout->addWidget(wa, row, 1);
        if (wb) {
            auto *lb = new QLabel(b);
            lb->setBuddy(wb);
            anschriftLayout->addWidget(lb, row, 2);
            anschriftLayout->addWidget(wb, row, 3);
        }
    };
    addRow(3, QStringLiteral("Anrede"), cbAnrede, QStringLiteral("Briefanrede"), edBriefanrede);
    addRow(4, QStringLiteral("Titel"), cbTitel, QString(), nullptr);
    addRow(5, QStringLiteral("Straße"), edStrasse, QStringLiteral("Haus-Nr."), edHausNr);
    addRow(6, QStringLiteral("PLZ"), cbPLZ, QStringLiteral("Ort"), cbOrt);
    addRow(7, QStringLiteral("Land"), cbLand, QString(), nullptr);
    addRow(8, QStringLiteral("Bemerkung"), edBemerkung, QString(), nullptr);
    // The empty row 9 takes the spare height, so rows 0 to 8 stay together at the top.
    anschriftLayout->setRowStretch(9, 1);

    // Tab "Details".
    auto *details = new QWidget;
    auto *detailsLayout = new QFormLayout(details);
    deDatum = new TDDDateEdit;
    deDatum->setObjectName(QStringLiteral("deDatum"));
    edRabatt = new QDoubleSpinBox;
    edRabatt->setObjectName(QStringLiteral("edRabatt"));
    edRabatt->setRange(0, 100);
    edRabatt->setToolTip(QStringLiteral("gilt nur für rabattierbare Positionen"));
    edSkontoTage = new QSpinBox;
    edSkontoTage->setObjectName(QStringLiteral("edSkontoTage"));
    edSkontoTage->setRange(0, 9999);
    edSkontoSatz = new QDoubleSpinBox;
    edSkontoSatz->setObjectName(QStringLiteral("edSkontoSatz"));
    edSkontoSatz->setRange(0, 100);
    edNettoTage = new QSpinBox;
    edNettoTage->setObjectName(QStringLiteral("edNettoTage"));
    edNettoTage->setRange(0, 9999);
    btnSteuerVert = NamedButton(QStringLiteral("btnSteuerVert"), QStringLiteral("Steuerverteilung"));
    detailsLayout->addRow(QStringLiteral("Rechnungsdatum"), deDatum);
    detailsLayout->addRow(QStringLiteral("Rabatt [%]"), edRabatt);
    detailsLayout->addRow(QStringLiteral("Skonto-Tage"), edSkontoTage);
    detailsLayout->addRow(QStringLiteral("Satz [%]"), edSkontoSatz);
    detailsLayout->addRow(QStringLiteral("Netto-Tage"), edNettoTage);
    detailsLayout->addRow(QString(), btnSteuerVert);

    // Tab "Gäste".
    auto *gaeste = new QWidget;
    auto *gaesteLayout = new QVBoxLayout(gaeste);
    memGaeste = new QPlainTextEdit;
    memGaeste->setObjectName(QStringLiteral("memGaeste"));
    pbGaeste = NamedButton(QStringLiteral("pbGaeste"), QStringLiteral("Aktualisieren"));
    auto *ausweisBox = new QGroupBox(QStringLiteral(" Gäste ausweisen "));
    auto *ausweisLayout = new QHBoxLayout(ausweisBox);
    rgGaesteAusweis = RkRadios(this, QStringLiteral("rgGaesteAusweis"),
                               {QStringLiteral("nicht ausweisen"),
                                QStringLiteral("in Rechnungsposition"),
                                QStringLiteral("als Zusammenstellung")},
                               ausweisLayout);
    gaesteLayout->addWidget(memGaeste, 1);
    gaesteLayout->addWidget(pbGaeste, 0, Qt::AlignLeft);
    gaesteLayout->addWidget(ausweisBox);

    // Tab "Text".
    auto *texte = new QWidget;
    auto *texteLayout = new QFormLayout(texte);
    edHinweis = RkEdit(QStringLiteral("edHinweis"), 255);
    // Both text boxes stay empty until Oeffnen reads the text blocks.
    cbTextOben = new QComboBox;
    cbTextOben->setObjectName(QStringLiteral("cbTextOben"));
    cbTextUnten = new QComboBox;
    cbTextUnten->setObjectName(QStringLiteral("cbTextUnten"));
    auto *objBox = new QGroupBox(QStringLiteral(" Zimmertext "));
    auto *objLayout = new QHBoxLayout(objBox);
    rgObjText = RkRadios(this, QStringLiteral("rgObjText"),
                         {QStringLiteral("nicht ausweisen"), QStringLiteral("in Rechnungsposition")},
                         objLayout);
    texteLayout->addRow(QStringLiteral("Hinweis"), edHinweis);
    texteLayout->addRow(QStringLiteral("Text oben"), cbTextOben);
    texteLayout->addRow(QStringLiteral("Text unten"), cbTextUnten);
    texteLayout->addRow(objBox);

    pcRechnung = new QTabWidget;
    pcRechnung->setObjectName(QStringLiteral("pcRechnung"));
    pcRechnung->addTab(anschrift, QStringLiteral("Anschrift"));
    pcRechnung->addTab(details, QStringLiteral("Details"));
    pcRechnung->addTab(gaeste, QStringLiteral("Gäste"));
    pcRechnung->addTab(texte, QStringLiteral("Text"));

    // Lines, payments and sums.
    lvRechPos = new QTreeWidget;
    lvRechPos->setObjectName(QStringLiteral("lvRechPos"));
    lvRechPos->setRootIsDecorated(false);
    lvRechPos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvRechPos->setHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Menge"),
                                QStringLiteral("Lst-Konto"), QStringLiteral("Steuer"),
                                QStringLiteral("Rabatt"), QStringLiteral("Betrag")});
    lvZahlungen = new QTreeWidget;
    lvZahlungen->setObjectName(QStringLiteral("lvZahlungen"));
    lvZahlungen->setRootIsDecorated(false);
    lvZahlungen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvZahlungen->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Zahl.Art"),
                                  QStringLiteral("Währung"), QStringLiteral("Betrag")});
    // The column that takes the spare width differs: the description (0) in the lines, the payment
    // kind (1) in the payments. The header's own stretching of the last section is switched off,
    // because otherwise the amount column would grow as well.
    for (auto [list, stretch] : {std::pair {lvRechPos, 0}, std::pair {lvZahlungen, 1}}) {
        list->header()->setStretchLastSection(false);
        for (int c = 0; c < list->columnCount(); ++c)
            list->header()->setSectionResizeMode(c, c == stretch ? QHeaderView::Stretch
                                                                 : QHeaderView::ResizeToContents);
    }
    lbSumPos = NamedLabel(QStringLiteral("lbSumPos"), QString());
    lbSumZahl = NamedLabel(QStringLiteral("lbSumZahl"), QString());
    lbSaldo = NamedLabel(QStringLiteral("lbSaldo"), QString());
    auto *summen = new QHBoxLayout;
    summen->addWidget(lbSumPos);
    summen->addStretch(1);
    summen->addWidget(lbSumZahl);
    summen->addStretch(1);
    summen->addWidget(lbSaldo);

    btnLeistLogis = NamedButton(QStringLiteral("btnLeistLogis"), QStringLiteral("&Pos. auswählen"));
    btnEntfernen = NamedButton(QStringLiteral("btnEntfernen"), QStringLiteral("Pos. h&erausnehm."));
    btnPosStorno = NamedButton(QStringLiteral("btnPosStorno"), QStringLiteral("Pos. s&tornieren"));
    btnAddZahlung = NamedButton(QStringLiteral("btnAddZahlung"), QStringLiteral("&Zahlung buchen"));
    btnDelZahlung = NamedButton(QStringLiteral("btnDelZahlung"), QStringLiteral("Zahlung löschen"));
    btnStornoGutschrift = NamedButton(QStringLiteral("btnStornoGutschrift"),
                                      QStringLiteral("Stornogutschr."));
    btnStornoGutschrift->setVisible(KassenVarianten().Stornogutschrift);
    auto *posKnoepfe = new QHBoxLayout;
    for (QPushButton *b : {btnLeistLogis, btnEntfernen, btnPosStorno})
        posKnoepfe->addWidget(b);
    posKnoepfe->addStretch(1);
    auto *zahlKnoepfe = new QHBoxLayout;
    for (QPushButton *b : {btnAddZahlung, btnDelZahlung, btnStornoGutschrift})
        zahlKnoepfe->addWidget(b);
    zahlKnoepfe->addStretch(1);

    auto *mitte = new QVBoxLayout;
    mitte->addWidget(pcRechnung);
    mitte->addWidget(lvRechPos, 2);
    mitte->addLayout(posKnoepfe);
    mitte->addWidget(lvZahlungen, 1);
    mitte->addLayout(zahlKnoepfe);
    mitte->addLayout(summen);

    btnNewRech = NamedButton(QStringLiteral("btnNewRech"), QStringLiteral("&Neu"));
    btnEditRech = NamedButton(QStringLiteral("btnEditRech"), QStringLiteral("&Bearbeiten"));
    btnUpdate = NamedButton(QStringLiteral("btnUpdate"), QStringLiteral("S&peichern"));
    btnCancelEdit = NamedButton(QStringLiteral("btnCancelEdit"), QStringLiteral("&Verwerfen"));
    btnGetRAnschr = NamedButton(QStringLiteral("btnGetRAnschr"),
                                QStringLiteral("&Rechnungsanschrift wählen"));
    btnDruckeRech = NamedButton(QStringLiteral("btnDruckeRech"), QStringLiteral("&Drucken"));
    cbDruck = new QCheckBox(QStringLiteral("Gedruckt"));
    cbDruck->setObjectName(QStringLiteral("cbDruck"));
    btnSchliessen = NamedButton(QStringLiteral("btnSchliessen"), QStringLiteral("Schließen"));
    auto *rechts = new QVBoxLayout;
    for (QPushButton *b : {btnNewRech, btnEditRech, btnUpdate, btnCancelEdit, btnGetRAnschr,
                           btnDruckeRech})
        rechts->addWidget(b);
    rechts->addWidget(cbDruck);
    rechts->addStretch(1);
    rechts->addWidget(btnSchliessen);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(links, 2);
    layout->addLayout(mitte, 5);
    layout->addLayout(rechts);

    connect(tvPersonen, &QTreeWidget::currentItemChanged, this, &TdlgRechkonten::PersonGewaehlt);
    connect(grdRechnungen, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow) {
                // Moving to another column of the same row raises this signal too; a new row alone
                // means another invoice.
                if (row != previousRow)
                    RechnungGewaehlt();
            });
    connect(btnNewRech, &QPushButton::clicked, this, &TdlgRechkonten::NeueRechnung);
    connect(btnEditRech, &QPushButton::clicked, this, &TdlgRechkonten::Bearbeiten);
    connect(btnUpdate, &QPushButton::clicked, this, [this] { Speichern(); });
    connect(btnCancelEdit, &QPushButton::clicked, this, [this] { Verwerfen(); });
    connect(btnLeistLogis, &QPushButton::clicked, this, &TdlgRechkonten::PositionenWaehlen);
    connect(btnEntfernen, &QPushButton::clicked, this, &TdlgRechkonten::ZeilenHerausnehmen);
    connect(btnPosStorno, &QPushButton::clicked, this, &TdlgRechkonten::ZeilenStornieren);
    connect(btnGetRAnschr, &QPushButton::clicked, this, &TdlgRechkonten::AnschriftWaehlen);
    connect(pbGaeste, &QPushButton::clicked, this, &TdlgRechkonten::GaesteAktualisieren);
    connect(btnSteuerVert, &QPushButton::clicked, this, [this] {
        // The tax split works on curRech, so typed values that are not saved yet are copied into
        // it first. While browsing, the fields already show what curRech holds.
        if (m_mode == rm_Edit || m_mode == rm_Insert)
            GetRechData();
        ExecStVerteilung(this, *curRech);
    });
    // The lambda drops the checked flag of clicked, which would otherwise be passed on as
    // NachSaldoFrage.
    connect(btnAddZahlung, &QPushButton::clicked, this, [this] { ZahlungBuchen(); });
    connect(btnDelZahlung, &QPushButton::clicked, this, &TdlgRechkonten::ZahlungLoeschen);
    connect(btnStornoGutschrift, &QPushButton::clicked, this, [] {
        ShowMsgDlg(QStringLiteral("Stornoposition nicht gefunden."), mtError, mbOK, 0);
    });
    connect(btnDruckeRech, &QPushButton::clicked, this, &TdlgRechkonten::Drucken);
    // clicked comes from the user and is not raised by setChecked, so showing a printed invoice
    // does not start the marking.
    connect(cbDruck, &QCheckBox::clicked, this, &TdlgRechkonten::GedrucktGeklickt);
    connect(btnSchliessen, &QPushButton::clicked, this, &TdlgRechkonten::reject);
    // idClicked is not raised by setChecked either. Code that picks a format itself therefore
    // calls AdressformatGewaehlt afterwards, as ShowRechnung, ClearRechFields and FillAnschrift
    // do.
    connect(rgAdressformat, &QButtonGroup::idClicked, this, [this] {
        AdressformatGewaehlt();
        Geaendert();
    });
    connect(rgGaesteAusweis, &QButtonGroup::idClicked, this, &TdlgRechkonten::Geaendert);
    connect(rgObjText, &QButtonGroup::idClicked, this, &TdlgRechkonten::Geaendert);
    for (QLineEdit *e : {edName[0], edName[1], edName[2], edName[3], edBriefanrede, edStrasse,
                         edHausNr, edBemerkung, edHinweis})
        connect(e, &QLineEdit::textEdited, this, &TdlgRechkonten::Geaendert);
    // Unlike textEdited above, currentTextChanged also fires when code sets the text, and so do
    // the value and text signals of the spin boxes and the guest field. Geaendert tells both cases
    // apart by m_fuellt, so code that fills these controls has to set that flag.
    for (QComboBox *c : {cbTitel, cbLand, cbTextOben, cbTextUnten, cbPLZ, cbOrt})
        connect(c, &QComboBox::currentTextChanged, this, &TdlgRechkonten::Geaendert);
    // activated is raised by the user's choice and not by setCurrentText. Showing a stored invoice
    // thus does not replace its letter salutation with the one from the table.
    connect(cbAnrede, &QComboBox::activated, this, &TdlgRechkonten::AnredeGewaehlt);
    connect(cbAnrede, &QComboBox::currentTextChanged, this, &TdlgRechkonten::Geaendert);
    connect(memGaeste, &QPlainTextEdit::textChanged, this, [this] {
        // The guest text holds at most 255 characters.
        if (memGaeste->toPlainText().size() > 255 && !m_fuellt) {
            // Without the blocker, setPlainText would raise textChanged again and run this handler
            // a second time from within itself.
            const QSignalBlocker block(memGaeste);
            memGaeste->setPlainText(memGaeste->toPlainText().left(255));
        }
        Geaendert();
    });
    // Line amounts and sums are worked out again when the field is left or Enter is pressed, not
    // at each digit. The valueChanged signal connected below merely marks the invoice as changed.
    connect(edRabatt, &QDoubleSpinBox::editingFinished, this, &TdlgRechkonten::RabattVerlassen);
    for (QDoubleSpinBox *s : {edRabatt, edSkontoSatz})
        connect(s, &QDoubleSpinBox::valueChanged, this, &TdlgRechkonten::Geaendert);
    for (QSpinBox *s : {edSkontoTage, edNettoTage})
        connect(s, &QSpinBox::valueChanged, this, &TdlgRechkonten::Geaendert);
    connect(deDatum, &TDDDateEdit::DateEdited, this, &TdlgRechkonten::DatumVerlassen);

    // The name labels were created without text. They get their captions here, before sizeHint is
    // taken.
    AdressformatGewaehlt();
    // Takes the larger value for each dimension: a size hint of 1100 x 600 gives a minimum of 1100
    // x 680.
    setMinimumSize(QSize(1000, 680).expandedTo(sizeHint()));
    AttachFormStorage(this, QStringLiteral("dlgRechkonten\\"));
}

// Defined in this place because TRechnung, TBuchung and TKndAccess are complete types here, which
// deleting them through their owning pointers requires.
TdlgRechkonten::~TdlgRechkonten() = default;

// Passes -1 as the booking number, since the booking follows from the invoice once that is loaded.
// DirectEdit sends Oeffnen to OeffneRechnung; nothing is read before that call.
std::unique_ptr<TdlgRechkonten> TdlgRechkonten::FuerRechnung(QWidget *owner, int RNr)
{
    auto dlg = std::make_unique<TdlgRechkonten>(owner, -1, false);
    dlg->DirectEdit = true;
    dlg->m_oeffneRNr = RNr;
    return dlg;
}

// Takes over both objects, which replace the empty ones made by the constructor. StornoRech has to
// be set before Oeffnen, and it stays set until the invoice is saved or discarded.
std::unique_ptr<TdlgRechkonten> TdlgRechkonten::FuerStorno(QWidget *owner,
                                                          std::unique_ptr<TRechnung> Storno,
                                                          std::unique_ptr<TBuchung> Buchung)
{
    auto dlg = std::make_unique<TdlgRechkonten>(owner, -1, false);
    dlg->StornoRech = true;
    dlg->curRech = std::move(Storno);
    dlg->m_buchung = std::move(Buchung);
    return dlg;
}

// Chooses what to open in a fixed order: cancellation, single invoice, booking, and last a walk-in
// sale. The first two have to be tested early, because their makers pass -1 as booking number and
// would otherwise end as walk-in invoices. False tells the caller not to run the dialog.
bool TdlgRechkonten::Oeffnen()
{
    // The invoice text blocks: an empty first entry for none.
    for (auto [box, pos] : {std::pair {cbTextOben, 0}, std::pair {cbTextUnten, 1}}) {
        // clear and addItem raise currentTextChanged; blocked, they cannot mark an invoice as
        // changed.
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(QString());
        auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = 2 and %4 = :POS "
                                                  "order by %1")
                                       .arg(RkTB::TB_BEZ, RkTB::TABLE, RkTB::TB_TYP, RkTB::TB_POS));
        q->SetParam(QStringLiteral("POS"), pos);
        for (q->Open(); !q->Eof(); q->Next())
            box->addItem(q->Field(0).toString());
    }
    if (StornoRech)
        return OeffneStorno();
    if (DirectEdit)
        return OeffneRechnung();
    if (m_oeffneBuchNr > 0)
        return OeffneBuchung();
    // A walk-in invoice: its positions are chosen as soon as the dialog shows.
    if (!InitPassant())
        return false;
    SelectPerson(PassantenKndNr);
    SetButtons(rm_Insert);
    // ShowRechnung comes first because it overwrites the fields from the still empty invoice.
    // Address, guests and payment terms are laid on top afterwards; in the reverse order they
    // would be wiped out again.
    ShowRechnung();
    FillAnschrift(PassantenKndNr);
    FillGaeste(PassantenKndNr);
    LoadKondition(KondBez);
    // Filling in defaults is not a change by the user.
    m_changed = false;
    return true;
}

bool TdlgRechkonten::OeffneBuchung()
{
    curRech->Init();
    Passant = false;
    if (m_buchung->LoadBuchung(m_oeffneBuchNr)) {
        // Building the tree raises no choice of person, so the customer and the booking number are
        // set here by hand; OpenRechQry selects its rows by these two.
        m_kndNr = m_buchung->KndNr;
        m_buchNr = m_buchung->Nr;
        LadeMaster(m_kndNr);
    } else {
        ShowMsgDlg(QStringLiteral("Fehler beim Laden der Konten !"), mtError, mbCancel, 0);
    }
    // Browse mode has to be in force before the next two calls, which do nothing in rm_Init.
    SetButtons(rm_Browse);
    OpenRechQry();
    // When the booking has invoices, OpenRechQry has already chosen and shown the first. This call
    // matters for an empty list, where the empty invoice must be shown.
    ShowRechnung();
    return true;
}

bool TdlgRechkonten::OeffneRechnung()
{
    const int rnr = m_oeffneRNr;
    if (!curRech->Load(rnr)) {
        ShowMsgDlg(QStringLiteral("Die Rechnung Nr. %1 wurde nicht gefunden.").arg(rnr),
                   mtError, mbOK, 0);
        return false;
    }
    m_rechNr = curRech->Data.Nr;
    m_buchNr = curRech->Data.BuchNr;
    const int rechKnd = curRech->Data.KNDNr;
    // Without its booking the invoice cannot be shown here: the person tree, the accounts and the
    // walk-in test below draw on it.
    if (!m_buchung->LoadBuchung(m_buchNr)) {
        ShowMsgDlg(QStringLiteral("Fehler beim Laden der Konten !"), mtError, mbCancel, 0);
        return false;
    }
    Passant = m_buchung->KndNr == PassantenKndNr;
    // A walk-in invoice belongs to the customer it was written to; the tree shows that one.
    LadeMaster(Passant ? rechKnd : m_buchung->KndNr);
    if (Passant)
        btnGetRAnschr->setText(QStringLiteral("Kunden wählen"));
    m_kndNr = rechKnd;
    SelectPerson(rechKnd);
    m_mode = rm_Browse;
    // The list stands on the invoice asked for and loads it, not the person's first.
    OpenRechQry(rnr);
    // A printed invoice is final: it opens for browsing, payments and printing only; a
    // cancellation, which mirrors its original, for browsing and printing.
    if (curRech->Data.Nr == rnr && !curRech->Data.Fest && curRech->Data.StornoVon <= 0
        && EnsureKonten(*m_buchung, curRech.get()))
        SetButtons(rm_Edit);
    else
        SetButtons(rm_Browse);
    ShowRechnung();
    // From here on the window acts like one opened for a booking: choosing a row also sets
    // m_rechNr, and a failed load empties curRech instead of keeping it.
    DirectEdit = false;
    return true;
}

bool TdlgRechkonten::OeffneStorno()
{
    // The maker loaded the booking and its accounts, which hold the counter-positions.
    m_rechNr = -1;
    m_buchNr = curRech->Data.BuchNr;
    const int rechKnd = curRech->Data.KNDNr;
    Passant = m_buchung->KndNr == PassantenKndNr;
    LadeMaster(Passant ? rechKnd : m_buchung->KndNr);
    m_kndNr = rechKnd;
    SelectPerson(rechKnd);
    // The person's stored invoices are listed; the unsaved one is shown beside them.
    m_mode = rm_Browse;
    // With m_fuellt set, OpenRechQry fills the table but chooses no row. Choosing one would load a
    // stored invoice over the unsaved cancellation in curRech.
    m_fuellt = true;
    OpenRechQry();
    // No row is current now, so choosing the first one later also counts as a change of row and
    // loads it.
    grdRechnungen->setCurrentCell(-1, -1);
    m_fuellt = false;
    Abgerechnet = false;
    SetButtons(rm_Insert);
    ShowRechnung();
    // The cancellation is unsaved from the start, so closing the window asks before it is dropped.
    m_changed = true;
    return true;
}

// When the customer cannot be loaded, Master, KondBez and the tree stay as they were. The booking
// has to be loaded before this call, because BuildPersonTree lists its guests below the customer.
// KondBez is kept for LoadKondition, which applies it to new invoices.
void TdlgRechkonten::LadeMaster(int KndNr)
{
    if (!m_knd->LoadKunde(KndNr))
        return;
    Master = TGast();
    Master.KndNr = KndNr;
    Master.KndTyp = m_knd->FieldValues.GetValue(RkK::KND_TYP).toInt();
    Master.Name1 = m_knd->FieldValues.GetValue(RkK::KND_NAME1).toString();
    Master.Name2 = m_knd->FieldValues.GetValue(RkK::KND_NAME2).toString();
    KondBez = m_knd->FieldValues.GetValue(RkK::KND_KONDITION).toString();
    BuildPersonTree();
}

// Starts a walk-in sale on a fresh booking that has no number yet. It serves the first sale,
// called from Oeffnen, and the following ones, called from NeueRechnung. False means that the
// walk-in customer's record could not be loaded, and the window is then closed.
bool TdlgRechkonten::InitPassant()
{
    m_buchNr = 0;
    m_kndNr = PassantenKndNr;
    Passant = true;
    btnGetRAnschr->setText(QStringLiteral("Kunden wählen"));
    m_buchung->Konten.reset();
    m_buchung->InitBuchung();
    // A new set of accounts takes the place of the former one, so no position of an earlier sale
    // is carried into this one.
    m_buchung->Konten = std::make_unique<TLeistKonten>();
    if (!m_knd->LoadKunde(PassantenKndNr)) {
        ShowMsgDlg(QStringLiteral("Der Kunde \"Passant\" wurde gelöscht !\nDieser Vorgang erfolgte "
                                  "durch einen nicht zulässigen Eingriff in die Datenstruktur "
                                  "außerhalb des Programms.Um dieses Problem zu beheben "
                                  "kontaktieren Sie den Hersteller !"),
                   mtError, mbOK, 0);
        // Queued, so that the caller returns before the window closes. The base class is named to
        // bypass this class's reject, which would ask about saving. If the dialog is destroyed
        // earlier, Qt drops the call, since the dialog is its context object.
        QTimer::singleShot(0, this, [this] { QDialog::reject(); });
        return false;
    }
    curRech->Init();
    curRech->Data.KNDNr = PassantenKndNr;
    // Sets the controls while curRech is still being prepared; m_fuellt keeps this from counting
    // as a change.
    ClearRechFields();
    InitRechKopf(PassantenKndNr);
    RechSummen::SteuerSaetze(curRech->Data, curRech->SteuerAmDatum());
    ShowSums();
    m_buchung->KndNr = PassantenKndNr;
    LadeMaster(PassantenKndNr);
    return true;
}

void TdlgRechkonten::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can get more than one show event; the actions below belong to the first.
    if (m_gezeigt)
        return;
    // The zero timers let the window appear first, because both actions can open further dialogs
    // on top of it.
    m_gezeigt = true;
    // A deposit invoice starts by itself; a walk-in invoice opens with the choice of positions.
    if (AnzahlRech)
        QTimer::singleShot(0, this, &TdlgRechkonten::NeueRechnung);
    else if (Passant && m_mode == rm_Insert)
        QTimer::singleShot(0, this, &TdlgRechkonten::PositionenWaehlen);
}

void TdlgRechkonten::BuildPersonTree()
{
    // The mode is restored at the end, so the tree can be rebuilt in the middle of writing an
    // invoice, as AnschriftWaehlen does.
    const TMode mode = m_mode;
    m_mode = rm_Init; // building the tree chooses no person
    tvPersonen->clear();
    auto *root = new QTreeWidgetItem({RkPersonText(Master)});
    root->setData(0, RkKndRolle, Master.KndNr);
    tvPersonen->addTopLevelItem(root);
    // Seeded with the root's number, so a customer who also stays as a guest is not listed twice.
    // Customer 10 with guests 10, 12 and 12 gives the root 10 and a single child 12.
    QSet<int> gezeigt {Master.KndNr};
    for (TGast *g : m_buchung->GetUniqueGastList(nullptr)) {
        if (gezeigt.contains(g->KndNr))
            continue;
        gezeigt.insert(g->KndNr);
        auto *item = new QTreeWidgetItem({RkPersonText(*g)});
        item->setData(0, RkKndRolle, g->KndNr);
        root->addChild(item);
    }
    tvPersonen->expandAll();
    tvPersonen->setCurrentItem(root);
    m_mode = mode;
}

// A number that is not in the tree leaves the choice as it is. Moving to another node runs
// PersonGewaehlt, unless m_mode is rm_Init or m_fuellt is set.
void TdlgRechkonten::SelectPerson(int KndNr)
{
    QTreeWidgetItemIterator it(tvPersonen);
    for (; *it; ++it)
        if ((*it)->data(0, RkKndRolle).toInt() == KndNr) {
            tvPersonen->setCurrentItem(*it);
            return;
        }
}

void TdlgRechkonten::PersonGewaehlt(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_mode == rm_Init || !current || m_fuellt)
        return;
    // The tree has already moved when this signal arrives, so a refusal has to move it back.
    // previous is null when no person was current before, and then nothing is asked.
    if (previous && !FrageSpeichern()) {
        // The person stays.
        const QSignalBlocker block(tvPersonen);
        tvPersonen->setCurrentItem(previous);
        return;
    }
    m_kndNr = current->data(0, RkKndRolle).toInt();
    OpenRechQry();
    // With rows, OpenRechQry has loaded one of them. An empty list loads nothing, so the former
    // person's invoice has to be emptied here or it would appear under the new person.
    if (grdRechnungen->rowCount() == 0) {
        curRech->Init();
        m_rechNr = -1;
        Abgerechnet = false;
    }
    ShowRechnung();
}

// True means the caller may leave the invoice: nothing was being written, or it has been saved or
// discarded. False means stay, after Cancel, a save that did not go through, or a refusal in
// Verwerfen.
bool TdlgRechkonten::FrageSpeichern()
{
    if (m_mode != rm_Edit && m_mode != rm_Insert)
        return true;
    if (m_changed) {
        const int a = ShowMsgDlg(RkSpeichernFrage, mtConfirmation, mbYes | mbNo | mbCancel, 0);
        if (a == mrCancel)
            return false;
        if (a == mrYes)
            return Speichern();
    }
    // Also reached when nothing was changed: the write mode still has to end, and Verwerfen does
    // that together with its own question about unsaved payments.
    return Verwerfen();
}

// Lists the invoices for m_buchNr and m_kndNr and then chooses one, which loads and shows it
// through RechnungGewaehlt. That is the invoice RNr or, if it is not in the list, the first. Both
// members have to be up to date before the call.
void TdlgRechkonten::OpenRechQry(int RNr)
{
    if (m_mode == rm_Init)
        return;
    // The former value is kept and put back, so a caller that set m_fuellt itself gets a filled
    // table and no chosen row. OeffneStorno and ZahlungBuchen rely on this.
    const bool fuellt = m_fuellt;
    m_fuellt = true;
    grdRechnungen->setRowCount(0);
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3, %4, %5, %6 from %7 where %8 = "
                                              ":BUCHNR and %9 = :KNDNR order by %1")
                                   .arg(RkR::R_NR, RkR::R_DATUM, RkR::R_SUMME_NETTO,
                                        RkR::R_SUMME_MWST, RkR::R_SUMME_BRUTTO, RkR::R_SALDO,
                                        RkR::TABLE, RkR::R_BUCHNR, RkR::R_KNDNR));
    q->SetParam(QStringLiteral("BUCHNR"), m_buchNr);
    q->SetParam(QStringLiteral("KNDNR"), m_kndNr);
    for (q->Open(); !q->Eof(); q->Next()) {
        const int row = grdRechnungen->rowCount();
        grdRechnungen->insertRow(row);
        const QStringList texte = {q->Field(0).toString(),
                                   DatumText(VariantToDateTime(q->Field(1))),
                                   MoneyText(q->Field(2).toDouble()),
                                   MoneyText(q->Field(3).toDouble()),
                                   MoneyText(q->Field(4).toDouble()),
                                   MoneyText(q->Field(5).toDouble())};
        for (int c = 0; c < texte.size(); ++c) {
            auto *item = new QTableWidgetItem(texte[c]);
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdRechnungen->setItem(row, c, item);
        }
    }
    grdRechnungen->resizeColumnsToContents();
    m_fuellt = fuellt;
    if (grdRechnungen->rowCount() == 0 || m_fuellt)
        return;
    int row = 0;
    for (int r = 0; r < grdRechnungen->rowCount(); ++r)
        if (grdRechnungen->item(r, 0)->text().toInt() == RNr)
            row = r;
    // Clearing the current cell first makes the next line a change of row even if that row was
    // current already. RechnungGewaehlt ignores the step to -1.
    grdRechnungen->setCurrentCell(-1, -1);
    grdRechnungen->setCurrentCell(row, 0);
}

void TdlgRechkonten::LocateRechnung(int RNr)
{
    for (int row = 0; row < grdRechnungen->rowCount(); ++row)
        if (grdRechnungen->item(row, 0)->text().toInt() == RNr) {
            // Setting the current cell to where it already is raises no signal, so the reload is
            // called directly. A number that is not listed leaves everything as it is.
            if (grdRechnungen->currentRow() == row)
                RechnungGewaehlt();
            else
                grdRechnungen->setCurrentCell(row, 0);
            return;
        }
}

void TdlgRechkonten::RechnungGewaehlt()
{
    if (m_mode == rm_Init || m_fuellt)
        return;
    const int row = grdRechnungen->currentRow();
    if (row < 0)
        return;
    // Read before the question below: saving or discarding rebuilds the table, and the row index
    // could then belong to another invoice.
    const int nr = grdRechnungen->item(row, 0)->text().toInt();
    if (m_mode == rm_Edit || m_mode == rm_Insert) {
        // unused
        if (nr == curRech->Data.Nr)
            return;
        if (!FrageSpeichern()) {
            const QSignalBlocker block(grdRechnungen);
            LocateRechnung(curRech->Data.Nr);
            return;
        }
    }
    SetButtons(rm_Browse);
    if (!DirectEdit)
        m_rechNr = nr;
    LoadRechnung(nr);
    ShowRechnung();
}

// Loads into a new object and replaces curRech on success, so a failed load leaves no half-filled
// invoice behind. The booking, customer and printed state of the window then follow the loaded
// invoice.
bool TdlgRechkonten::LoadRechnung(int RNr)
{
    auto r = std::make_unique<TRechnung>();
    if (!r->Load(RNr)) {
        // While a single invoice is being opened, curRech already holds it from OeffneRechnung and
        // is kept. Otherwise it is emptied, so that the former invoice is not shown as the chosen
        // one.
        if (!DirectEdit)
            curRech->Init();
        return false;
    }
    curRech = std::move(r);
    m_rechNr = curRech->Data.Nr;
    m_buchNr = curRech->Data.BuchNr;
    m_kndNr = curRech->Data.KNDNr;
    Abgerechnet = curRech->Data.Fest;
    // One of the two is enough: a walk-in invoice made out to a named customer carries that
    // customer's number, while its booking still belongs to the walk-in customer.
    Passant = curRech->Data.KNDNr == PassantenKndNr || m_buchung->KndNr == PassantenKndNr;
    AnzahlungLoaded = false;
    return true;
}

// Counterpart of GetRechData: copies curRech into the fields, then rebuilds lines, payments, sums,
// buttons and title. Values typed but not yet copied into curRech are overwritten.
void TdlgRechkonten::ShowRechnung()
{
    if (m_mode == rm_Init)
        return;
    const TRechnungsData &d = curRech->Data;
    // Several setters below raise the signals of a user's change; the flag makes Geaendert ignore
    // them.
    m_fuellt = true;
    // A stored number outside the offered formats is moved to the nearest one: 5 shows "RV" and -1
    // shows "Person". The other radio groups below are treated alike.
    if (QAbstractButton *b = rgAdressformat->button(qBound(0, d.KndTyp, 2)))
        b->setChecked(true);
    AdressformatGewaehlt();
    const QString namen[4] = {d.Name1, d.Name2, d.Name3, d.Name4};
    for (int i = 0; i < 4; ++i)
        edName[i]->setText(namen[i]);
    cbAnrede->setCurrentText(d.Anrede);
    edBriefanrede->setText(d.Briefanrede);
    cbTitel->setCurrentText(d.Titel);
    edStrasse->setText(d.Strasse);
    edHausNr->setText(d.HausNr);
    cbPLZ->setEditText(d.PLZ);
    cbOrt->setEditText(d.Ort);
    cbLand->setCurrentText(d.Land);
    edBemerkung->setText(d.Bemerkung);
    edRabatt->setValue(d.Rabatt);
    edSkontoTage->setValue(d.SkontoTage);
    edSkontoSatz->setValue(d.SkontoSatz);
    edNettoTage->setValue(d.NettoTage);
    edHinweis->setText(d.Hinweis);
    memGaeste->setPlainText(d.Gaeste);
    if (QAbstractButton *b = rgGaesteAusweis->button(qBound(0, d.GaesteAusweis, 2)))
        b->setChecked(true);
    if (QAbstractButton *b = rgObjText->button(qBound(0, d.ObjektText, 1)))
        b->setChecked(true);
    // The field gets the day without its time; GetRechData compares by day, so the time in the
    // invoice survives.
    deDatum->SetMoment(d.Datum.isZero() ? TDateTime() : d.Datum.dateOnly());
    cbDruck->setChecked(d.Fest);
    m_fuellt = false;
    FillRechPos();
    FillZahlungen();
    ShowSums();
    // Applied again with the same mode, because the rules also look at curRech and at the number
    // of rows, which may have changed.
    SetButtons(m_mode);
    SetCaption();
}

// The order of the tests counts. A printed or browsed invoice is named after its booking; a
// cancellation is tested before the walk-in case, since it can be both.
void TdlgRechkonten::SetCaption()
{
    QString caption;
    if (curRech->Data.Fest || m_mode == rm_Browse)
        caption = QStringLiteral("Abrechnung von Buchung Nr.: %1").arg(m_buchNr);
    else if (StornoRech)
        caption = QStringLiteral("Erzeugte Storno-Rechnung");
    else if (Passant)
        caption = QStringLiteral("Passantenrechnung: %1").arg(curRech->Data.Nr);
    else if (curRech->Data.Nr == -1)
        caption = QStringLiteral("Rechnung Nr.: #NEU#");
    else
        caption = QStringLiteral("Rechnung Nr.: %1").arg(curRech->Data.Nr);
    setWindowTitle(caption);
}

void TdlgRechkonten::FillRechPos()
{
    lvRechPos->clear();
    const TMwst steuer = curRech->SteuerAmDatum();
    const bool netto = MandantVorgaben->VGNETTO;
    for (const TRechnungsPos &p : curRech->Data.RechDet.Liste.Items) {
        // The amounts are worked out for display from the discount and rates in force now, so this
        // list has to be rebuilt after a change of discount. VGNETTO decides between net and
        // gross, as it does for the sum in ShowSums.
        const TRechPosSums s = p.GetRechPosSums(curRech->Data.Rabatt, steuer);
        auto *item = new QTreeWidgetItem(
            {p.BEZ, QString::number(p.MENGE), p.LstKtoInfo, RkSteuerText(steuer.Satz(p.STKZ)),
             MoneyText(s.SumRabatt), MoneyText(netto ? s.SumNetto : s.SumBrutto)});
        for (int c : {1, 3, 4, 5})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        lvRechPos->addTopLevelItem(item);
    }
    if (lvRechPos->topLevelItemCount() > 0)
        lvRechPos->setCurrentItem(lvRechPos->topLevelItem(0));
}

void TdlgRechkonten::FillZahlungen()
{
    lvZahlungen->clear();
    for (const TZahlungsPos &z : curRech->Data.Zahlungen.Liste) {
        const bool nichtGebucht = NichtGebucht(z);
        // A payment in a foreign currency shows that currency with its own amount. With Wrg EUR,
        // FremdWrg USD, Betrag 90 and FWBetrag 100 the row reads USD and 100; if FremdWrg is empty
        // or equal to Wrg, it shows Betrag.
        auto *item = new QTreeWidgetItem(
            {DatumText(z.Zeitpunkt),
             nichtGebucht ? z.LuZahlart + QStringLiteral(" (nicht gebucht)") : z.LuZahlart,
             z.FremdWrg.isEmpty() ? z.Wrg : z.FremdWrg,
             MoneyText(z.FremdWrg.isEmpty() || z.FremdWrg == z.Wrg ? z.Betrag : z.FWBetrag)});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // Money taken that no row records is not to be read as paid.
        if (nichtGebucht)
            for (int c = 0; c < item->columnCount(); ++c) {
                QFont font = item->font(c);
                font.setItalic(true);
                item->setFont(c, font);
                item->setForeground(c, QColor(Qt::darkRed));
                item->setToolTip(c, NichtGebuchtText(QStringLiteral("Zahlung"), z));
            }
        lvZahlungen->addTopLevelItem(item);
    }
    if (lvZahlungen->topLevelItemCount() > 0)
        lvZahlungen->setCurrentItem(lvZahlungen->topLevelItem(0));
}

void TdlgRechkonten::ShowSums()
{
    const TRechSums s = RechSummen::Summen(curRech->Data, curRech->SteuerAmDatum());
    lbSumPos->setText(QStringLiteral("Sum. Pos: ")
                      + MoneyText(MandantVorgaben->VGNETTO ? s.SumNetto : s.SumBrutto));
    // What is booked: a payment that no row records pays nothing yet, and is named beside.
    const double offen = UngespeicherteZahlungen();
    // An unsaved payment is taken out of the sum paid and added back to the balance. With
    // s.SumZahl 150, s.Saldo 50 and 50 unsaved, the window shows 100 paid and a balance of 100.
    TMoneySum zahl;
    zahl += s.SumZahl;
    zahl += -offen;
    TMoneySum saldo;
    saldo += s.Saldo;
    saldo += offen;
    lbSumZahl->setText(QStringLiteral("Sum. Zahl.: ") + MoneyText(zahl.Value()));
    QString saldoText = QStringLiteral("Saldo: ") + MoneyText(saldo.Value());
    if (const QString betrag = NichtGebuchtBetrag(); !betrag.isEmpty())
        saldoText += QStringLiteral(" (nicht gebucht: %1)").arg(betrag);
    lbSaldo->setText(saldoText);
}

// Sets the mode and derives from it which controls are usable, together with the row count,
// curRech and StornoRech. It has to run again after one of these has changed.
void TdlgRechkonten::SetButtons(TMode mode)
{
    m_mode = mode;
    const bool bearbeitet = mode == rm_Edit || mode == rm_Insert;
    const bool zeilen = grdRechnungen->rowCount() > 0;
    btnNewRech->setEnabled(!bearbeitet);
    btnEditRech->setEnabled(!bearbeitet && zeilen);
    for (QPushButton *b : {btnUpdate, btnCancelEdit, btnLeistLogis, btnEntfernen, btnPosStorno,
                           btnStornoGutschrift, btnGetRAnschr, btnAddZahlung, btnDelZahlung,
                           pbGaeste})
        b->setEnabled(bearbeitet);
    // Printing needs an invoice that is stored, listed and not being written, because the printout
    // is asked for by number.
    const bool gezeigt = !bearbeitet && zeilen && curRech->Data.Nr > 0;
    btnDruckeRech->setEnabled(gezeigt);
    // A printed invoice stays printed: the box only ever marks one.
    cbDruck->setEnabled(gezeigt && !curRech->Data.Fest);
    // The tabs stay to be looked at; their fields take input only while an invoice is written.
    for (int i = 0; i < pcRechnung->count(); ++i)
        for (QWidget *w : pcRechnung->widget(i)->findChildren<QWidget *>(
                 Qt::FindDirectChildrenOnly))
            w->setEnabled(bearbeitet || w == btnSteuerVert); // the tax split is always shown
    lvRechPos->setEnabled(true);
    lvZahlungen->setEnabled(true);
    // Payments are taken on the invoice being written; a cancelled one and a cancellation
    // take none (ZahlungBuchen asks the stored invoice).
    btnAddZahlung->setEnabled(bearbeitet);
    // A cancellation invoice mirrors the original whole: it is saved or discarded as it is.
    if (StornoRech && bearbeitet) {
        // Comes after the general rules because it overrides them. Saving, discarding and the tax
        // split remain usable.
        for (QPushButton *b : {btnLeistLogis, btnEntfernen, btnPosStorno, btnStornoGutschrift,
                               btnGetRAnschr, btnAddZahlung, btnDelZahlung, pbGaeste})
            b->setEnabled(false);
        for (int i = 0; i < pcRechnung->count(); ++i)
            for (QWidget *w : pcRechnung->widget(i)->findChildren<QWidget *>(
                     Qt::FindDirectChildrenOnly))
                w->setEnabled(w == btnSteuerVert);
    }
    // Leaving write mode clears the change mark, so code that needs it set has to do so after this
    // call.
    if (!bearbeitet)
        m_changed = false;
}

// Puts the controls back to the defaults for a new invoice and leaves curRech alone. The payment
// terms come from the client's defaults; LoadKondition may replace them later with those of the
// customer.
void TdlgRechkonten::ClearRechFields()
{
    m_fuellt = true;
    rgAdressformat->button(0)->setChecked(true);
    AdressformatGewaehlt();
    for (QLineEdit *e : {edName[0], edName[1], edName[2], edName[3], edBriefanrede, edStrasse,
                         edHausNr, edBemerkung, edHinweis})
        e->clear();
    cbPLZ->setEditText(QString());
    cbOrt->setEditText(QString());
    cbAnrede->setCurrentText(QString());
    cbTitel->setCurrentText(QString());
    cbLand->setCurrentText(QString());
    edRabatt->setValue(0);
    edSkontoTage->setValue(MandantVorgaben->VGSKONTOTAGE);
    edSkontoSatz->setValue(MandantVorgaben->VGSKONTOSATZ);
    edNettoTage->setValue(MandantVorgaben->VGNETTOTAGE);
    memGaeste->clear();
    deDatum->SetMoment(TDateTime::Today());
    lvRechPos->clear();
    lvZahlungen->clear();
    lbSumPos->clear();
    lbSumZahl->clear();
    lbSaldo->clear();
    // The limits keep a stored default within the ids of the group. They are needed because the
    // button is used here without a null check.
    rgGaesteAusweis->button(qBound(0, MandantVorgaben->VGRECHGAESTE, 2))->setChecked(true);
    rgObjText->button(qBound(0, MandantVorgaben->VGRECHOBJTEXT, 1))->setChecked(true);
    cbTextOben->setCurrentIndex(0);
    cbTextUnten->setCurrentIndex(0);
    m_fuellt = false;
}

// The number -1 and the New flag mark an invoice that is not stored yet. The title, the choice of
// a number range and the save go by them.
void TdlgRechkonten::InitRechKopf(int KndNr)
{
    curRech->Data.BuchNr = m_buchung->Nr;
    curRech->Data.Nr = -1;
    curRech->Data.KNDNr = KndNr;
    curRech->Data.Datum = TDateTime::Now();
    curRech->New = true;
}

// Fills the fields and not curRech, which gets the address with the next GetRechData. It uses an
// access object of its own, so m_knd stays on the customer that LadeMaster loaded. As m_fuellt is
// set meanwhile, a caller that means a real change has to set m_changed itself.
void TdlgRechkonten::FillAnschrift(int KndNr)
{
    TKndAccess knd(false);
    if (!knd.LoadKunde(KndNr))
        return;
    auto wert = [&](const QString &spalte) { return knd.FieldValues.GetValue(spalte).toString(); };
    m_fuellt = true;
    if (QAbstractButton *b = rgAdressformat->button(qBound(0, wert(RkK::KND_TYP).toInt(), 2)))
        b->setChecked(true);
    AdressformatGewaehlt();
    edName[0]->setText(wert(RkK::KND_NAME1));
    edName[1]->setText(wert(RkK::KND_NAME2));
    edName[2]->setText(wert(RkK::KND_NAME3));
    edName[3]->setText(wert(RkK::KND_NAME4));
    cbAnrede->setCurrentText(wert(RkK::KND_ANREDE));
    edBriefanrede->setText(wert(RkK::KND_BRIEFANREDE));
    cbTitel->setCurrentText(wert(RkK::KND_TITEL));
    edStrasse->setText(wert(RkK::KND_STRASSE));
    edHausNr->setText(wert(RkK::KND_HAUSNR));
    cbPLZ->setEditText(wert(RkK::KND_PLZ));
    cbOrt->setEditText(wert(RkK::KND_ORT));
    cbLand->setCurrentText(wert(RkK::KND_LAND));
    m_fuellt = false;
}

void TdlgRechkonten::FillGaeste(int KndNr)
{
    if (KndNr == 0)
        return;
    QStringList namen;
    for (const auto &g : m_buchung->GastList) {
        // Guests with a KndTyp other than 0 are listed by Name1 alone, the others with Name2 in
        // front: "Eva" and "Muster" give "Eva Muster". Trimming removes the gap when one part is
        // missing, and guests without a name are skipped.
        const QString name = g->KndTyp != 0 ? g->Name1.trimmed()
                                            : (g->Name2 + QStringLiteral(" ") + g->Name1).trimmed();
        if (!name.isEmpty())
            namen << name;
    }
    m_fuellt = true;
    // Cut here because the field's own handler does not shorten the text while m_fuellt is set.
    memGaeste->setPlainText(namen.join(QLatin1Char('\n')).left(255));
    m_fuellt = false;
}

// The terms go into curRech first and from there into the fields. If the fields kept their old
// values, the next GetRechData would write those back over the new terms.
void TdlgRechkonten::LoadKondition(const QString &Bez)
{
    LadeKondition(*curRech, Bez);
    m_fuellt = true;
    edRabatt->setValue(curRech->Data.Rabatt);
    edSkontoTage->setValue(curRech->Data.SkontoTage);
    edSkontoSatz->setValue(curRech->Data.SkontoSatz);
    edNettoTage->setValue(curRech->Data.NettoTage);
    m_fuellt = false;
}

// Has to run before work on curRech that should see what was typed, such as saving, the tax split
// or a payment. A printed invoice is left untouched.
void TdlgRechkonten::GetRechData()
{
    TRechnungsData &d = curRech->Data;
    if (d.Fest)
        return;
    // checkedId is -1 when no button is chosen; this is stored as 0.
    d.KndTyp = qMax(0, rgAdressformat->checkedId());
    d.Name1 = edName[0]->text();
    d.Name2 = edName[1]->text();
    d.Name3 = edName[2]->text();
    d.Name4 = edName[3]->text();
    d.Anrede = cbAnrede->currentText();
    d.Briefanrede = edBriefanrede->text();
    d.Titel = cbTitel->currentText();
    d.Strasse = edStrasse->text();
    d.HausNr = edHausNr->text();
    d.PLZ = cbPLZ->currentText();
    d.Ort = cbOrt->currentText();
    d.Land = cbLand->currentText();
    d.Rabatt = edRabatt->value();
    d.SkontoTage = edSkontoTage->value();
    d.SkontoSatz = edSkontoSatz->value();
    d.NettoTage = edNettoTage->value();
    // The date is taken over when the day differs. The field was filled without a time, so copying
    // it on an unchanged day would turn 14:30 into midnight. An empty field leaves the invoice's
    // date in place.
    if (!deDatum->Moment().isZero() && deDatum->Moment().date() != d.Datum.date())
        d.Datum = deDatum->Moment();
    d.Bemerkung = edBemerkung->text();
    d.Hinweis = edHinweis->text();
    d.Gaeste = memGaeste->toPlainText().left(255);
    d.GaesteAusweis = qMax(0, rgGaesteAusweis->checkedId());
    d.ObjektText = qMax(0, rgObjText->checkedId());
    // The chosen text blocks are handed over by their captions; an empty caption stands for none.
    RechKopfAbschliessen(*curRech, cbTextOben->currentText(), cbTextUnten->currentText());
}

// Shared slot of the input fields. It skips changes made by code, marked by m_fuellt, and those
// that arrive while no invoice is being written.
void TdlgRechkonten::Geaendert()
{
    if (!m_fuellt && (m_mode == rm_Edit || m_mode == rm_Insert))
        m_changed = true;
}

void TdlgRechkonten::AdressformatGewaehlt()
{
    // The ids 1 and 2 share the company captions. No choice at all, -1, counts as a person,
    // matching what GetRechData stores.
    const bool person = rgAdressformat->checkedId() <= 0;
    const QStringList texte = person
        ? QStringList {QStringLiteral("Name"), QStringLiteral("Vorname"),
                       QStringLiteral("Zusatz I"), QStringLiteral("Zusatz II")}
        : QStringList {QStringLiteral("Firma 1"), QStringLiteral("Firma 2"),
                       QStringLiteral("Firma 3"), QStringLiteral("Anspr.")};
    for (int i = 0; i < 4; ++i)
        lbName[i]->setText(texte[i]);
}

// Looks up the letter salutation that goes with the chosen form of address and replaces the
// present text with it; without a matching row that text stays. setText does not raise textEdited,
// hence the call to Geaendert.
void TdlgRechkonten::AnredeGewaehlt()
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :BEZ")
                                   .arg(tbl::ANREDE::ANR_TEXT, tbl::ANREDE::TABLE,
                                        tbl::ANREDE::ANR_BEZ));
    q->SetParam(QStringLiteral("BEZ"), cbAnrede->currentText());
    q->Open();
    if (!q->Eof())
        edBriefanrede->setText(q->Field(0).toString());
    Geaendert();
}

// Refills the list when the field gets the focus, so that it reflects the country and the other
// field as they stand at that moment. The event is passed on, because the editor still has to
// handle it.
bool TdlgRechkonten::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn
        && (watched == cbPLZ->lineEdit() || watched == cbOrt->lineEdit()))
        FillPlzOrt(watched == cbPLZ->lineEdit());
    return QDialog::eventFilter(watched, event);
}

void TdlgRechkonten::FillPlzOrt(bool Plz)
{
    if (!DMCommon || (m_mode != rm_Edit && m_mode != rm_Insert))
        return;
    const QString landId = DMCommon->temp_GetLandID(cbLand->currentText());
    QComboBox *box = Plz ? cbPLZ : cbOrt;
    QComboBox *other = Plz ? cbOrt : cbPLZ;
    QStringList list;
    if (Plz)
        DMCommon->FillPLZListe(landId, other->currentText(), list);
    else
        DMCommon->FillOrtListe(landId, other->currentText(), list);
    list.removeDuplicates();
    // Clearing the box also empties its edit line, and adding entries can put the first of them
    // there. The typed text is therefore saved and restored.
    const QString typed = box->currentText();
    {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(list);
        box->setEditText(typed);
    }
    // An empty field with one entry to offer takes it.
    if (typed.isEmpty() && list.size() == 1) {
        box->setEditText(list.first());
        Geaendert();
    }
}

// Writes the two idle lines to the customer display. It does nothing where the variant has no
// devices or no display writer has been set in BillingEntry.
void TdlgRechkonten::KassenDisplayRuhe()
{
    if (KassenVarianten().Geraete && BillingEntry::WriteKassenDisplay)
        BillingEntry::WriteKassenDisplay(KassenDisplayParams.Zeile1, KassenDisplayParams.Zeile2);
}

// New invoice, positions, saving.

void TdlgRechkonten::NeueRechnung()
{
    if (KassenVarianten().Geraete)
        KassenDisplayRuhe();
    // The button is disabled while an invoice is written, but showEvent's timer calls this too.
    if (!tvPersonen->currentItem() || m_mode == rm_Edit || m_mode == rm_Insert)
        return;
    {
        // The wait cursor ends with this block, before the dialogs below open. On failure the
        // method returns before the person or the shown invoice has been touched.
        TWaitCursor wait;
        if (!KontenFuerNeueRechnung(*m_buchung, KassenVarianten().Geraete))
            return;
    }
    m_kndNr = tvPersonen->currentItem()->data(0, RkKndRolle).toInt();
    Abgerechnet = false;
    // A number above 0 shows that the booking was stored with an earlier sale. One without a
    // number is still unused and serves for this invoice.
    if (Passant && m_kndNr == PassantenKndNr && m_buchung->Nr > 0) {
        // The next walk-in invoice gets a booking of its own.
        if (!InitPassant())
            return;
        SelectPerson(PassantenKndNr);
    }
    // The booking's open deposits become the new invoice's payments.
    AnzahlungLoaded = ::NeueRechnung(*curRech, *m_buchung, m_kndNr, true);
    ClearRechFields();
    // Set directly, because ShowRechnung applies it through SetButtons. Address, guests and terms
    // follow after it, as it would overwrite them with the empty invoice.
    m_mode = rm_Insert;
    ShowRechnung();
    FillAnschrift(m_kndNr);
    FillGaeste(m_kndNr);
    LoadKondition(KondBez);
    m_changed = true;
    TLeistKonten &konten = *m_buchung->Konten;
    if (AnzahlRech) {
        MarkiereAnzahlungsRechnung(konten, KassenVarianten().AnzahlungsRechnung);
    } else if (konten.IsPosAfterDate(TDateTime::Today())) {
        // Asked when there are positions later than today. A split marks the positions up to the
        // chosen day here and clears MarkTilNow, which would otherwise make PositionenWaehlen mark
        // them all. Declining the split sets that flag; cancelling the question leaves marks and
        // flag as they are.
        TdlgRechSplit frage(this);
        if (frage.exec() == QDialog::Accepted) {
            if (frage.Split()) {
                MarkTilNow = false;
                const TDateTime bis = TDateTime::fromDate(frage.Til());
                konten.ResolveAllTil(bis);
                konten.MarkAllTil(bis);
            } else {
                MarkTilNow = true;
            }
        }
    }
    PositionenWaehlen();
    m_changed = true;
}

void TdlgRechkonten::PositionenWaehlen()
{
    // Called from a button and from timers, so the state is tested here as well. A cancellation
    // takes no other positions than those it mirrors.
    if (!tvPersonen->currentItem() || (m_mode != rm_Edit && m_mode != rm_Insert) || StornoRech)
        return;
    if (!EnsureKonten(*m_buchung, nullptr))
        return;
    // The request is used up once: when the user opens the choice again, the marks set by hand are
    // kept.
    if (MarkTilNow) {
        m_buchung->Konten->MarkAll(true);
        MarkTilNow = false;
    }
    // This step and ZeilenNachWahl enclose the choice: one prepares the invoice, the other turns
    // the marked positions into its lines. Lists and sums are rebuilt after both.
    BettenSteuerVorWahl(*curRech);
    if (BillingEntry::ExecLeistKonten)
        BillingEntry::ExecLeistKonten(this, *m_buchung, m_kndNr, -1, false, true, nullptr);
    ZeilenNachWahl(*curRech, *m_buchung);
    FillRechPos();
    ShowSums();
    // The result of the choice is not looked at, so the invoice counts as changed even if nothing
    // was picked.
    m_changed = true;
}

// Returns the row numbers in ascending order. Callers use them as indexes into the invoice's own
// lists, so the widgets have to show the entries in the order of those lists; sorting by a column
// would break that.
QList<int> TdlgRechkonten::GewaehlteZeilen(QTreeWidget *list) const
{
    QList<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            rows << i;
    return rows;
}

void TdlgRechkonten::ZeilenHerausnehmen()
{
    if (lvRechPos->topLevelItemCount() == 0 || StornoRech)
        return;
    if (ShowMsgDlg(QStringLiteral("Sollen die ausgewählten Rechnungspostionen entfernt werden ?"),
                   mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return;
    // The lines leave curRech in memory. The stored invoice keeps them until the next save, so
    // discarding brings them back.
    NimmZeilenHeraus(curRech->Data.RechDet.Liste, GewaehlteZeilen(lvRechPos));
    FillRechPos();
    ShowSums();
    m_changed = true;
}

void TdlgRechkonten::ZeilenStornieren()
{
    if (lvRechPos->topLevelItemCount() == 0 || StornoRech)
        return;
    if (ShowMsgDlg(QStringLiteral("Sollen die ausgewählten Rechnungspostionen storniert werden ?"),
                   mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return;
    // Works on the lines in memory, like the removal above, but is also given the invoice number,
    // which is -1 for an invoice not stored yet.
    StorniereZeilen(curRech->Data.RechDet.Liste, curRech->Data.Nr, GewaehlteZeilen(lvRechPos),
                    MandantVorgaben->LOGISRABATT);
    FillRechPos();
    ShowSums();
    m_changed = true;
}

void TdlgRechkonten::Bearbeiten()
{
    if (KassenVarianten().Geraete)
        KassenDisplayRuhe();
    // Nothing can be edited without a chosen row and a stored invoice behind it.
    if (grdRechnungen->currentRow() < 0 || curRech->Data.Nr <= 0)
        return;
    // SetButtons enables the button for a listed invoice whether it is printed or not, so the
    // refusal, with its reason, has to come from here.
    if (curRech->Data.Fest) {
        ShowMsgDlg(QStringLiteral("Die Rechnung wurde bereits gedruckt und kann nicht mehr "
                                  "bearbeitet werden !"),
                   mtInformation, mbOK, 0);
        return;
    }
    // It mirrors its original whole, payments included.
    if (curRech->Data.StornoVon > 0) {
        ShowMsgDlg(QStringLiteral("Die Rechnung ist eine Stornorechnung und kann nicht "
                                  "bearbeitet werden !"),
                   mtInformation, mbOK, 0);
        return;
    }
    // The load's failure shows its message.
    if (!EnsureKonten(*m_buchung, curRech.get()))
        return;
    // The mode is set before ShowRechnung, which chooses the title and the usable fields by it.
    SetButtons(rm_Edit);
    ShowRechnung();
}

// Returns true once the invoice is stored and shown for browsing. On false the window stays in
// write mode and curRech keeps its data, so the user can go on; FrageSpeichern then keeps the
// caller from leaving.
bool TdlgRechkonten::Speichern()
{
    if (m_mode != rm_Edit && m_mode != rm_Insert)
        return false;
    // The range is picked before the save's transaction: no dialog waits while rows are locked.
    std::optional<TNumKreis> kreis;
    if (StornoRech) {
        if (!NummernkreisWaehlen(kreis))
            return false;
        // Its fields are the original's mirror: nothing of the window goes into it.
        while (!curRech->InsertStorno(*m_buchung, kreis ? &*kreis : nullptr)) {
            // The insert is tried again with a newly picked range. If the range was not the cause,
            // or no other is picked, the save ends here.
            SetCaption();
            if (!NummernkreisErneutWaehlen(kreis))
                return false;
        }
        // Cleared before the window is rebuilt, so that fields, buttons and payments follow the
        // rules of an ordinary stored invoice again.
        StornoRech = false;
        NachSpeichern(curRech->Data.Nr);
        return true;
    }
    GetRechData();
    if (ZahlungVorSpeichern(*curRech)) {
        // ZahlungBuchen stores the invoice itself; true tells it not to ask about the changes once
        // more. The result is false because the window remains in write mode on this invoice.
        ZahlungBuchen(true);
        return false;
    }
    if (!NummernkreisWaehlen(kreis))
        return false;
    // A payment waiting in the window whose desk another workstation closed meanwhile: the user
    // is asked to open the desk, after the save's rollback, and the invoice is saved again.
    TKasseZuOeffnen geschlossen;
    while (!SpeichereRechnung(*curRech, *m_buchung, curRech->New, kreis ? &*kreis : nullptr)) {
        // Memory is as before the save, less a waiting payment it refused for good: the user
        // may correct and save again.
        FillRechPos();
        FillZahlungen();
        ShowSums();
        SetCaption();
        // Two causes allow another attempt: a desk closed elsewhere that the user opens again, and
        // a range without numbers that is replaced by another. Other failures end the save.
        // geschlossen is not passed to the save but asked after it, so it has to exist before the
        // first attempt.
        if (geschlossen.Abgewiesen()) {
            const int kasse = geschlossen.Kasse();
            // Reset after the desk number has been read, so that the next attempt is judged by its
            // own outcome.
            geschlossen.Reset();
            if (!KasseNachAbweisungOeffnen(kasse))
                return false;
        } else if (!NummernkreisErneutWaehlen(kreis)) {
            return false;
        }
    }
    NachSpeichern(curRech->Data.Nr);
    return true;
}

// True with an empty Kreis means that no range is needed: the invoice is stored already, or the
// variant has no ranges. False means that the user picked none, and the caller has to stop.
bool TdlgRechkonten::NummernkreisWaehlen(std::optional<TNumKreis> &Kreis)
{
    Kreis.reset();
    if (!curRech->New || !KassenVarianten().NumKreise)
        return true;
    // A StornoVon below 0 is passed as 0; the number of a cancelled invoice goes through
    // unchanged.
    Kreis = SelectNumKreis(this, std::max(curRech->Data.StornoVon, 0));
    return Kreis.has_value();
}

// Asks for another range when one was in use and it can give no further number. If it still can,
// the save failed for another reason, which a new range would not cure.
bool TdlgRechkonten::NummernkreisErneutWaehlen(std::optional<TNumKreis> &Kreis)
{
    if (!Kreis || NextNumKreisNr(*Kreis).Ok())
        return false;
    return NummernkreisWaehlen(Kreis);
}

// Tells money taken but not recorded from stored payments. For an unsaved cancellation the answer
// is no throughout, since its payments mirror those of the original.
bool TdlgRechkonten::NichtGebucht(const TZahlungsPos &Zahlung) const
{
    return !StornoRech && !Zahlung.IsStored();
}

// Adds Betrag and not the foreign amount, so the result can be set against the invoice's own sums.
double TdlgRechkonten::UngespeicherteZahlungen() const
{
    TMoneySum summe;
    for (const TZahlungsPos &z : curRech->Data.Zahlungen.Liste)
        if (NichtGebucht(z))
            summe += z.Betrag;
    return summe.Value();
}

// Empty when nothing is waiting. A single payment is written out by ZahlungsBetragText; for
// several, the total is followed by the currency of the last one: 20 and 30 in EUR give the text
// for 50 and then EUR.
QString TdlgRechkonten::NichtGebuchtBetrag() const
{
    const TZahlungsPos *eine = nullptr;
    int anzahl = 0;
    for (const TZahlungsPos &z : curRech->Data.Zahlungen.Liste)
        if (NichtGebucht(z)) {
            eine = &z;
            ++anzahl;
        }
    if (anzahl <= 1)
        return eine ? ZahlungsBetragText(*eine) : QString();
    const QString summe = MoneyText(UngespeicherteZahlungen());
    return eine->Wrg.isEmpty() ? summe : summe + u' ' + eine->Wrg;
}

// Common end of a successful save. The accounts are dropped and fetched again through EnsureKonten
// when editing starts anew. The booking number is read back because a walk-in booking gets its
// number with the save.
void TdlgRechkonten::NachSpeichern(int RNr)
{
    m_buchung->Konten.reset();
    AnzahlungLoaded = false;
    m_buchNr = m_buchung->Nr;
    m_rechNr = RNr;
    // Has to come before OpenRechQry: in write mode RechnungGewaehlt would take the row for the
    // invoice being written and would not load its stored state.
    SetButtons(rm_Browse);
    OpenRechQry(RNr);
    ShowRechnung();
}

bool TdlgRechkonten::Verwerfen()
{
    // Money taken whose save failed lives only here: it is dropped only knowingly. The box's
    // first button, its default, keeps it.
    // A stored invoice stays stored with what it held; only the changes go.
    const QString frage = curRech->Data.Nr > 0
        ? QStringLiteral("Eine kassierte Zahlung über %1 ist nicht gespeichert. Werden die "
                         "Änderungen der Rechnung verworfen, ist die Zahlung nirgends erfasst und "
                         "der Betrag ist zurückzugeben.\nMöchten Sie die Änderungen behalten, um "
                         "sie zu speichern?")
        : QStringLiteral("Eine kassierte Zahlung über %1 ist nicht gespeichert. Wird die "
                         "Rechnung verworfen, ist sie nirgends erfasst und der Betrag ist "
                         "zurückzugeben.\nMöchten Sie die Rechnung behalten, um sie zu speichern?");
    // Anything but No keeps the invoice, so closing the message box does not drop the money's only
    // record.
    if (const double offen = UngespeicherteZahlungen(); !SameMoney(offen, 0)
        && ShowMsgDlg(frage.arg(NichtGebuchtBetrag()), mtWarning, mbYes | mbNo, 0) != mrNo)
        return false;
    // The accounts go with what was changed in them, a dropped cancellation invoice's
    // counter-positions too.
    m_buchung->Konten.reset();
    AnzahlungLoaded = false;
    StornoRech = false;
    // The number decides what comes back. A stored invoice is loaded again, which undoes the
    // changes; one with -1 has no stored state and is emptied. Browse mode is set first, so that
    // choosing a row does not ask about saving again.
    const int nr = curRech->Data.Nr;
    SetButtons(rm_Browse);
    if (nr > 0)
        LoadRechnung(nr);
    else
        curRech->Init();
    // For -1 no row matches, and the person's first invoice is chosen if there is one.
    OpenRechQry(nr);
    ShowRechnung();
    return true;
}

void TdlgRechkonten::AnschriftWaehlen()
{
    TKndAccess such(false);
    const QVariant nr = ExecDDSearch(this, QStringLiteral("Kunden"), such, QStringLiteral("Knd_Nr"),
                                     nullptr, false);
    if (nr.isNull())
        return;
    const int knd = nr.toInt();
    // In a walk-in sale the chosen customer becomes the one the invoice is written to and the root
    // of the tree. For a booking the invoice stays with its person, and just the address fields
    // change.
    if (Passant) {
        m_kndNr = knd;
        InitRechKopf(knd);
        TKndAccess k(false);
        if (k.LoadKunde(knd)) {
            Master = TGast();
            Master.KndNr = knd;
            Master.KndTyp = k.FieldValues.GetValue(RkK::KND_TYP).toInt();
            Master.Name1 = k.FieldValues.GetValue(RkK::KND_NAME1).toString();
            Master.Name2 = k.FieldValues.GetValue(RkK::KND_NAME2).toString();
            BuildPersonTree();
        }
    }
    FillAnschrift(knd);
    pcRechnung->setCurrentIndex(0);
    // FillAnschrift does not count as a user's change, so the mark is set here.
    m_changed = true;
    SetCaption();
}

void TdlgRechkonten::GaesteAktualisieren()
{
    // Asked first, because the new list replaces whatever was typed into the guest field.
    if (ShowMsgDlg(QStringLiteral("Gästeliste aktualisieren ?"), mtConfirmation, mbYes | mbNo, 0)
        == mrYes) {
        FillGaeste(m_kndNr);
        m_changed = true;
    }
}

void TdlgRechkonten::RabattVerlassen()
{
    if (m_mode != rm_Edit && m_mode != rm_Insert)
        return;
    // The discount goes into curRech here, ahead of GetRechData, because the amounts of lines and
    // sums are worked out from curRech and not from the field.
    if (curRech->Data.Rabatt != edRabatt->value()) {
        curRech->Data.Rabatt = edRabatt->value();
        m_changed = true;
    }
    FillRechPos();
    ShowSums();
}

void TdlgRechkonten::DatumVerlassen()
{
    // An empty date is passed over, and the invoice keeps its last one.
    if ((m_mode != rm_Edit && m_mode != rm_Insert) || deDatum->Moment().isZero())
        return;
    curRech->Data.Datum = deDatum->Moment();
    // The rates are taken for the new date, so the date has to be in the invoice before this call
    // and the sums come after it.
    RechSummen::SteuerSaetze(curRech->Data, curRech->SteuerAmDatum());
    ShowSums();
    m_changed = true;
}

// Payments, printing and check-out.

void TdlgRechkonten::ZahlungBuchen(bool NachSaldoFrage)
{
    // Goes through checks, questions, number range and desk before the payment dialog, so that a
    // refusal comes before money is taken; storing follows last. NachSaldoFrage is true when
    // Speichern sends the user here, whose wish to save is known by then.
    if ((m_mode != rm_Edit && m_mode != rm_Insert) || StornoRech)
        return;
    // A new invoice is stored with its payment: it must pass the save's checks first. A stored
    // one may have been cancelled at another workstation since it was loaded: no drawer opens
    // for it.
    if (curRech->New ? !RechnungSpeicherbar(*curRech) : !curRech->NimmtZahlungAn())
        return;
    // These entries may be unset; without one of the three, no payment can be taken.
    if (!BillingEntry::ExecZahlung || !BillingEntry::IsKasseOffen || !BillingEntry::AskKasseOeffnen)
        return;
    // The payment stores the changes of a stored invoice with it, past "Verwerfen": asked
    // before any desk or drawer opens, so that No leaves everything as it was.
    const bool aenderungenMit = !curRech->New && m_changed;
    // aenderungenMit was fixed above because a successful save clears m_changed, while the end of
    // this method still needs to know. A new invoice needs no question, as it is stored whole with
    // the payment.
    if (aenderungenMit && !NachSaldoFrage && !AenderungenMitZahlungSpeichern(*curRech))
        return;
    // The range is picked before any money is taken: without one nothing is stored.
    std::optional<TNumKreis> kreis;
    if (!NummernkreisWaehlen(kreis))
        return;
    // The desk is open before the drawer opens, so that no cash is taken that is not recorded.
    TDateTime offenSeit;
    const bool warOffen = BillingEntry::IsKasseOffen(offenSeit);
    if (!warOffen && !BillingEntry::AskKasseOeffnen())
        return;
    // The refusals above leave curRech as it was. From here on it holds the typed values, and the
    // proposed payment is worked out from them.
    GetRechData();
    TZahlungsPos z = ZahlungsVorschlag(*curRech, *m_buchung);
    // Cancelling the dialog ends here, before anything has been stored.
    if (!BillingEntry::ExecZahlung(this, Z_EINNAHME, z))
        return;
    // offenSeit comes from the check above and is used if the desk was already open at that time.
    if (warOffen)
        ZahlungInSchicht(z, offenSeit);
    // Taken before the save, because the steps after it depend on what the invoice was until then.
    const bool neu = curRech->New;
    // A changed invoice is stored as a whole with its payment, so that its stored balance always
    // matches its stored lines. A payment that could not be stored is kept by the save with the
    // invoice for its next save, once; when the range's last number went to another desk
    // meanwhile, the invoice is stored with it in the range picked next.
    // A desk that another workstation closed since it was checked refuses the payment: the
    // user is asked to open it, after the save's rollback, and the invoice is saved again.
    TKasseZuOeffnen geschlossen;
    bool gespeichert
        = SpeichereZahlung(*curRech, *m_buchung, z, !neu && m_changed, kreis ? &*kreis : nullptr);
    while (!gespeichert) {
        // The payment waits in the window meanwhile: shown before the user is asked.
        FillZahlungen();
        ShowSums();
        // A stored invoice already has its number, so for it a desk closed elsewhere is the one
        // reason to try again. For a new one, a used-up range is the second.
        if (geschlossen.Abgewiesen()) {
            const int kasse = geschlossen.Kasse();
            geschlossen.Reset();
            if (!KasseNachAbweisungOeffnen(kasse))
                break;
        } else if (!neu || !NummernkreisErneutWaehlen(kreis)) {
            break;
        }
        // The retry saves the invoice and does not call SpeichereZahlung again: the payment
        // already waits in the invoice's list and would otherwise be entered twice.
        gespeichert = SpeichereRechnung(*curRech, *m_buchung, neu, kreis ? &*kreis : nullptr);
    }
    if (gespeichert) {
        m_changed = false;
        if (neu) {
            // The invoice is stored with the payment; it stays open for further changes.
            AnzahlungLoaded = false;
            m_buchNr = m_buchung->Nr;
            m_rechNr = curRech->Data.Nr;
            // Keeps OpenRechQry and the choice of the row from loading the invoice again, since
            // curRech already is the stored one. The accounts are kept too, unlike in
            // NachSpeichern, so that more positions can be chosen.
            m_fuellt = true;
            OpenRechQry();
            for (int row = 0; row < grdRechnungen->rowCount(); ++row)
                if (grdRechnungen->item(row, 0)->text().toInt() == m_rechNr)
                    grdRechnungen->setCurrentCell(row, 0);
            m_fuellt = false;
            // Set directly; SetButtons at the end of the method applies it.
            m_mode = rm_Edit;
        } else if (aenderungenMit && !NachSaldoFrage) {
            // The changes are stored: the window shows the invoice as stored, as after a save.
            NachSpeichern(curRech->Data.Nr);
            return;
        }
    } else {
        // The payment now exists in this window alone, so leaving it has to ask.
        m_changed = true;
    }
    FillZahlungen();
    ShowSums();
    SetButtons(m_mode);
    SetCaption();
}

// Tells the user that the desk was closed elsewhere and offers to open it. True means that the
// caller may save again; false ends the attempt and leaves the payment waiting in the invoice.
bool TdlgRechkonten::KasseNachAbweisungOeffnen(int Kasse)
{
    const auto &liste = curRech->Data.Zahlungen.Liste;
    // Looks for an unsaved payment at this desk, so that the message can name it. Without one, a
    // general message is shown.
    const auto wartet = std::find_if(liste.begin(), liste.end(), [Kasse](const TZahlungsPos &z) {
        return !z.IsStored() && z.Kasse == Kasse;
    });
    if (wartet == liste.end()) {
        ShowMsgDlg(QStringLiteral("Die Kasse %1 wurde an einem anderen Arbeitsplatz "
                                  "abgeschlossen.")
                       .arg(Kasse),
                   mtWarning, mbOK, 0);
        return BillingEntry::AskKasseOeffnen && BillingEntry::AskKasseOeffnen();
    }
    // A copy, so that the second message does not depend on the list staying unchanged while the
    // dialogs run.
    const TZahlungsPos zahlung = *wartet;
    ShowMsgDlg(KasseAnderswoAbgeschlossenText(Kasse, QStringLiteral("Zahlung"), zahlung), mtWarning,
               mbOK, 0);
    if (BillingEntry::AskKasseOeffnen && BillingEntry::AskKasseOeffnen())
        return true;
    // Said again after the question, with what becomes of the payment that waits.
    ShowMsgDlg(NichtGebuchtText(QStringLiteral("Zahlung"), zahlung)
                   + QStringLiteral(" Sie bleibt als \"nicht gebucht\" in diesem Fenster und "
                                    "wird beim nächsten \"Speichern\" gebucht, sobald die Kasse %1 "
                                    "geöffnet ist; sonst ist der Betrag zurückzugeben.")
                         .arg(Kasse),
               mtInformation, mbOK, 0);
    return false;
}

void TdlgRechkonten::ZahlungLoeschen()
{
    if ((m_mode != rm_Edit && m_mode != rm_Insert) || StornoRech)
        return;
    const QList<int> rows = GewaehlteZeilen(lvZahlungen);
    auto &liste = curRech->Data.Zahlungen.Liste;
    // The whole selection is checked before the first row goes: one payment contained in a desk
    // closing refuses the deletion of the others too.
    for (int r : rows)
        if (r < int(liste.size()) && !liste[size_t(r)].Abschluss().isEmpty()) {
            ShowMsgDlg(QStringLiteral("Die Zahlung vom %1 ist in einem Kassenabschluss enthalten "
                                      "und kann nicht gelöscht werden.")
                           .arg(DatumText(liste[size_t(r)].Zeitpunkt)),
                       mtInformation, mbOK, 0);
            return;
        }
    // Goes from the last row to the first, because erasing moves the later entries up. For rows 1
    // and 3, erasing 1 first would turn 3 into 2, and the wrong payment would go next.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (*it < int(liste.size()))
            liste.erase(liste.begin() + *it);
    FillZahlungen();
    ShowSums();
    // The payments are gone from curRech alone so far; discarding loads them again from the stored
    // invoice.
    m_changed = true;
}

void TdlgRechkonten::Drucken()
{
    if (m_mode != rm_Browse || curRech->Data.Nr <= 0)
        return;
    // Lets pending repaints happen before printing starts, while user input is held back so that
    // no second action can begin in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (BillingEntry::PrintRechnung)
        BillingEntry::PrintRechnung(curRech->Data.Nr);
    // Asked for an invoice that is not final yet, unless the variant leaves the question out.
    if (!curRech->Data.Fest && !KassenVarianten().OhneDruckFrage
        && ShowMsgDlg(QStringLiteral("Wurde die Rechnung ordnungsgemäß gedruckt?"), mtConfirmation,
                      mbYes | mbNo, 0)
            == mrYes) {
        // The printed flag alone is written: the invoice was printed from its stored rows.
        if (curRech->MarkFest())
            GedrucktZeigen();
        // Read anew from curRech, which GedrucktZeigen has replaced by a fresh load. If marking
        // failed, the box ends up unchecked.
        cbDruck->setChecked(curRech->Data.Fest);
        SetButtons(rm_Browse);
    }
    // Offered whether or not the invoice was marked as printed.
    if (!Passant)
        AuscheckenAnbieten();
}

void TdlgRechkonten::AuscheckenAnbieten()
{
    // A booking without a number is not stored, so there is nothing to check out.
    if (m_buchung->Nr <= 0)
        return;
    // The list holds plain pointers that are handed back to m_buchung below, so the booking must
    // not be loaded again before the loop is done.
    const std::vector<TReserv *> zimmer = AuscheckbareZimmer(*m_buchung, TDateTime::Today());
    if (zimmer.empty())
        return;
    if (ShowMsgDlg(QStringLiteral("Sollen alle abgerechneten Zimmer dieser Buchung ausgecheckt "
                                  "werden ?"),
                   mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return;
    // This changes the booking in memory. If the save below fails, loading the booking again takes
    // the check-outs back.
    for (TReserv *r : zimmer)
        m_buchung->CheckOutRes(r, TDateTime::Today());
    // The save broadcasts the changed booking once it is stored; its failure shows its message.
    if (!m_buchung->SaveBuchung())
        m_buchung->LoadBuchung(m_buchNr);
}

void TdlgRechkonten::GedrucktGeklickt()
{
    // The click has already switched the box when this runs, so each way out sets it back to what
    // curRech says.
    if (m_mode != rm_Browse || curRech->Data.Nr <= 0 || curRech->Data.Fest) {
        cbDruck->setChecked(curRech->Data.Fest);
        return;
    }
    // Marking is for good: a printed invoice is only ever cancelled by a cancellation invoice.
    if (cbDruck->isChecked()
        && ShowMsgDlg(QStringLiteral("Die Rechnung wird als gedruckt markiert und kann danach "
                                     "nicht mehr bearbeitet werden.\nFortfahren?"),
                      mtConfirmation, mbYes | mbNo, 0)
            == mrYes
        && curRech->MarkFest())
        GedrucktZeigen();
    // After No, or when marking failed, this takes the tick away again.
    cbDruck->setChecked(curRech->Data.Fest);
    SetButtons(rm_Browse);
}

void TdlgRechkonten::GedrucktZeigen()
{
    // What became final is the stored invoice, with the payments other desks appended since
    // this copy was loaded: the window shows that, not the copy.
    Abgerechnet = true;
    // Copied first, because LoadRechnung replaces the object that curRech points to.
    const int nr = curRech->Data.Nr;
    SetButtons(rm_Browse);
    LoadRechnung(nr);
    OpenRechQry(nr);
    ShowRechnung();
}

// The close button, Esc and the title bar all end here, as QDialog turns a close of the visible
// window into reject. A refusal in FrageSpeichern keeps the window open.
void TdlgRechkonten::reject()
{
    if (!FrageSpeichern())
        return;
    // The idle text goes to the display once it is certain that the window closes.
    KassenDisplayRuhe();
    QDialog::reject();
}

void ExecRechKonten(QWidget *owner, int BuchNr, bool AnzahlRech)
{
    // Declared outside the block, so that the dialog outlives the wait cursor. The cursor covers
    // construction and loading and is gone before exec waits for the user.
    std::unique_ptr<TdlgRechkonten> dlg;
    {
        TWaitCursor wait;
        dlg = std::make_unique<TdlgRechkonten>(owner, BuchNr, AnzahlRech);
        if (!dlg->Oeffnen())
            return;
    }
    dlg->exec();
}

// Opens the window on a single invoice, with the same split between loading under the wait cursor
// and running. If the invoice or its booking cannot be loaded, Oeffnen has shown the message and
// nothing is run.
void ExecRechKontenForRechnung(QWidget *owner, int RNr)
{
    std::unique_ptr<TdlgRechkonten> dlg;
    {
        TWaitCursor wait;
        dlg = TdlgRechkonten::FuerRechnung(owner, RNr);
        if (!dlg->Oeffnen())
            return;
    }
    dlg->exec();
}

// Takes ownership of both objects and passes them on to the dialog, with which they end. An
// unsaved cancellation that the user discards is therefore gone when this returns.
void ExecRechKontenForStorno(QWidget *owner, std::unique_ptr<TRechnung> Storno,
                             std::unique_ptr<TBuchung> Buchung)
{
    std::unique_ptr<TdlgRechkonten> dlg;
    {
        TWaitCursor wait;
        dlg = TdlgRechkonten::FuerStorno(owner, std::move(Storno), std::move(Buchung));
        if (!dlg->Oeffnen())
            return;
    }
    dlg->exec();
}
