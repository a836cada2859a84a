/*
 * Edits the house-wide settings and defaults, which live in the MANDANT row with number 1. The
 * constructor builds four tabs without touching the data; the first showEvent calls PrepareFields,
 * which fills the lists, loads the row and shows it. Simple columns are tied to controls through
 * m_binding, the others are copied by hand in ShowRecord and back in TakeRecord, so these two must
 * be kept in step. OkClick runs TakeRecord and then saves, and ExecVorgabe finally loads the
 * stored record into the running program.
 */
#include "masterdata/ui/dlgvorgabe.h"

#include "db/tables/ANREDE.h"
#include "db/tables/BUCHHERKUNFT.h"
#include "db/tables/BUCHTYP.h"
#include "db/tables/KNDHERKUNFT.h"
#include "db/tables/KNDTYP.h"
#include "db/tables/LAENDER.h"
#include "db/tables/MANDANT.h"
#include "db/tables/SPRACHEN.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/ui/dlgbettensteuer.h"
#include "masterdata/ui/dlgkurtaxe.h"
#include "masterdata/briefkopf.h"
#include "masterdata/vorgabe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace M = tbl::MANDANT;

namespace {

// Several of these lists are stored by position, so the order of their items is part of the data
// format. An empty item list leaves no current entry, even though index 0 is asked for.
QComboBox *List(const char *name, const QStringList &items)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    combo->setCurrentIndex(0);
    return combo;
}

// The widgets may come without a parent, as the layout hands them to the row. The stretch at the
// end keeps them together on the left.
QWidget *Row(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return row;
}

QLabel *Text(const QString &text)
{
    return new QLabel(text);
}

// The form comes back through the reference and belongs to the group, so the caller only has to
// place the group in a layout and add rows to the form.
QGroupBox *Group(const QString &title, QFormLayout *&form)
{
    auto *group = new QGroupBox(title);
    form = new QFormLayout(group);
    return group;
}

// The rows of a lookup table for a GUID default, with an empty first row for "none".
void FillGuidLookup(TDDLookupComboBox *combo, const QString &sql, const QString &display,
                    const QString &key)
{
    // Keys pass through GuidOrNullGuid here as well as in ShowRecord and TakeRecord. That puts an
    // empty stored value and the "none" row in the same form, so they match, and the spelling of a
    // GUID is handled alike on both sides.
    QList<QPair<QString, QString>> rows {{QString(), GuidOrNullGuid(QString())}};
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(sql);
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(display), GuidOrNullGuid(q->AsString(key))});
    combo->SetLookupRows(rows);
}

// The text is its own key here: the record keeps the name itself, such as a country's name, and
// not a reference to the row. The empty first row stands for no default.
void FillTextLookup(TDDLookupComboBox *combo, const QString &sql, const QString &column)
{
    QList<QPair<QString, QString>> rows {{QString(), QString()}};
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(sql);
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(column), q->AsString(column)});
    combo->SetLookupRows(rows);
}

// Drops the date part and the seconds, so 14:05:30 shows as "14:05". TakeRecord reads the text
// back through Vorgabe::TimeOfDay.
QString ShortTime(const TDateTime &t)
{
    return t.time().toString(QStringLiteral("HH:mm"));
}

} // namespace

TdlgVorgabe::TdlgVorgabe(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgVorgabe"));
    setWindowTitle(QStringLiteral("Einstellungen / Vorgaben"));
    // The record and its binding must exist before the tabs are built, because the Create methods
    // already register their controls through Bound.
    m_mand = std::make_unique<TDDAccess>(M::TABLE, QStringList {M::M_NR});
    m_binding = new TFieldBinding(*m_mand, this);

    pcVorgabe = new QTabWidget;
    pcVorgabe->setObjectName(QStringLiteral("pcVorgabe"));
    // TakeRecord jumps to tabs by number, 0 for this one and 2 for the taxes, so inserting or
    // moving a tab means changing those numbers too. The doubled ampersand in two of the captions
    // shows as a single one.
    pcVorgabe->addTab(CreateEinstellungen(), QStringLiteral("Einstellungen"));
    pcVorgabe->addTab(CreateVorgaben(), QStringLiteral("Vorgaben"));
    pcVorgabe->addTab(CreateTaxen(), QStringLiteral("Taxen && Abgaben"));
    pcVorgabe->addTab(CreateTexte(), QStringLiteral("Texte && Vorlagen"));

    const TOkCancelRow buttons = CreateOkCancelRow(this, [this] { OkClick(); });
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(pcVorgabe);
    layout->addLayout(buttons.Row);

    adjustSize();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgVorgabe\\"));
    pcVorgabe->setCurrentIndex(0);
}

// Defined here, where TDDAccess is a complete type, as the unique_ptr needs that to delete the
// record.
TdlgVorgabe::~TdlgVorgabe() = default;

// Returns the control, so a call can stand right inside addRow or Row. The registration only takes
// effect with AddPending in PrepareFields.
template<class TControl> TControl *TdlgVorgabe::Bound(TControl *control, const QString &column)
{
    // Bound once the dialog shows: preparing a field reads the dictionary.
    return m_binding->AddLater(control, column);
}

QWidget *TdlgVorgabe::CreateEinstellungen()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    QFormLayout *curr = nullptr;
    layout->addWidget(Group(QStringLiteral(" Währungen "), curr));
    // The currency lists start empty and are filled in PrepareFields, when the dialog is first
    // shown. The two tax rate lists on the next tab work the same way.
    cbLeitw = List("cbLeitw", {});
    cbZweitw = List("cbZweitw", {});
    curr->addRow(QStringLiteral("Leitwährung"), cbLeitw);
    curr->addRow(QStringLiteral("Zweitwährung"), cbZweitw);

    QFormLayout *prices = nullptr;
    layout->addWidget(Group(QStringLiteral(" Preise "), prices));
    prices->addRow(Bound(new QCheckBox(QStringLiteral("Preisänderung über Saisonwechsel ")),
                         M::M_PREISANGLEICHUNG));
    prices->addRow(Bound(new QCheckBox(QStringLiteral("Preise sind Netto-Preise")), M::M_VGNETTO));
    prices->addRow(
        Bound(new QCheckBox(QStringLiteral("Logis ist rabattierbar")), M::M_LOGISRABATT));

    QFormLayout *times = nullptr;
    layout->addWidget(Group(QStringLiteral(" Belegung "), times));
    edCheckInZeit = new QLineEdit;
    edCheckInZeit->setObjectName(QStringLiteral("edCheckInZeit"));
    edCheckOutZeit = new QLineEdit;
    edCheckOutZeit->setObjectName(QStringLiteral("edCheckOutZeit"));
    for (QLineEdit *e : {edCheckInZeit, edCheckOutZeit})
        e->setMaximumWidth(70);
    times->addRow(QStringLiteral("Check-In"), Row({edCheckInZeit, Text(QStringLiteral("Uhr"))}));
    times->addRow(QStringLiteral("Check-Out"), Row({edCheckOutZeit, Text(QStringLiteral("Uhr"))}));
    times->addRow(Bound(new QCheckBox(QStringLiteral("Überbuchungen zulassen")), M::M_UEBERBUCHEN));

    QFormLayout *options = nullptr;
    layout->addWidget(Group(QStringLiteral(" Optionen und Anzahlungen "), options));
    cbOption = List("cbOption", {QStringLiteral("vor Anreise"), QStringLiteral("nach Buchung")});
    options->addRow(QStringLiteral("Reserv.-Optionen enden"),
                    Row({Bound(new QSpinBox, M::M_VGOPTIONSTAGE), Text(QStringLiteral("Tage")),
                         cbOption}));
    cbOptionVerwerfen = new QCheckBox(QStringLiteral("Optionen verwerfen"));
    cbOptionVerwerfen->setObjectName(QStringLiteral("cbOptionVerwerfen"));
    edOptionsFinal = new QSpinBox;
    edOptionsFinal->setObjectName(QStringLiteral("edOptionsFinal"));
    edOptionsFinal->setRange(0, 999);
    // Couples the number of days to the box from here on. The signal comes only when the state
    // changes, which is why ShowRecord also sets the enabled state itself.
    connect(cbOptionVerwerfen, &QCheckBox::toggled, edOptionsFinal, &QWidget::setEnabled);
    options->addRow(Row({cbOptionVerwerfen, edOptionsFinal,
                         Text(QStringLiteral("Tage nach Ablauf "))}));
    cbAnzahlung = List("cbAnzahlung", {QStringLiteral("vor erster Anreise"),
                                       QStringLiteral("nach erster Buchung")});
    options->addRow(QStringLiteral("Anzahlungen sind fällig"),
                    Row({Bound(new QSpinBox, M::M_VGANZAHLUNGTAGE), Text(QStringLiteral("Tage")),
                         cbAnzahlung}));
    layout->addStretch();
    return page;
}

QWidget *TdlgVorgabe::CreateVorgaben()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    QFormLayout *tax = nullptr;
    layout->addWidget(Group(QStringLiteral(" Steuersätze "), tax));
    cbSteuerLogis = List("cbSteuerLogis", {});
    cbSteuerService = List("cbSteuerService", {});
    tax->addRow(QStringLiteral("Logis / Übernachtung"), cbSteuerLogis);
    tax->addRow(QStringLiteral("Serviceleistungen"), cbSteuerService);

    QFormLayout *address = nullptr;
    layout->addWidget(Group(QStringLiteral(" Adressvorgaben "), address));
    // These three lookups have no member of their own. PrepareFields finds them again by using the
    // column name as the object name, and fills their rows there.
    address->addRow(QStringLiteral("Anrede"), Bound(new TDDLookupComboBox, M::M_VGANREDE));
    address->addRow(QStringLiteral("Land "), Bound(new TDDLookupComboBox, M::M_VGLAND));
    address->addRow(QStringLiteral("Sprache"), Bound(new TDDLookupComboBox, M::M_VGSPRACHE));

    auto *pair = new QHBoxLayout;
    QFormLayout *booking = nullptr;
    pair->addWidget(Group(QStringLiteral(" Buchungsvorgaben "), booking));
    cbBuchHerkunft = new TDDLookupComboBox;
    cbBuchHerkunft->setObjectName(QStringLiteral("cbBuchHerkunft"));
    cbBuchKategorie = new TDDLookupComboBox;
    cbBuchKategorie->setObjectName(QStringLiteral("cbBuchKategorie"));
    booking->addRow(QStringLiteral("Herkunft"), cbBuchHerkunft);
    booking->addRow(QStringLiteral("Kategorie"), cbBuchKategorie);
    QFormLayout *guest = nullptr;
    pair->addWidget(Group(QStringLiteral(" Master-/Gastvorgaben "), guest));
    cbKndHerkunft = new TDDLookupComboBox;
    cbKndHerkunft->setObjectName(QStringLiteral("cbKndHerkunft"));
    cbKndKategorie = new TDDLookupComboBox;
    cbKndKategorie->setObjectName(QStringLiteral("cbKndKategorie"));
    guest->addRow(QStringLiteral("Herkunft"), cbKndHerkunft);
    guest->addRow(QStringLiteral("Kategorie"), cbKndKategorie);
    layout->addLayout(pair);

    QFormLayout *terms = nullptr;
    layout->addWidget(Group(QStringLiteral(" Zahlungsbedingungen "), terms));
    terms->addRow(QStringLiteral("Skonto-Tage"), Bound(new QSpinBox, M::M_VGSKONTOTAGE));
    terms->addRow(QStringLiteral("Skonto-Satz"),
                  Row({Bound(new QDoubleSpinBox, M::M_VGSKONTOSATZ), Text(QStringLiteral("%"))}));
    terms->addRow(QStringLiteral("Netto-Tage"), Bound(new QSpinBox, M::M_VGNETTOTAGE));

    auto *pair2 = new QHBoxLayout;
    QFormLayout *cards = nullptr;
    pair2->addWidget(Group(QStringLiteral(" Kurkarten "), cards));
    cards->addRow(QStringLiteral("Belegnr. :"),
                  Bound(new QCheckBox(QStringLiteral("automatisch vergeben")), M::M_KURKARTE));
    QFormLayout *invoices = nullptr;
    pair2->addWidget(Group(QStringLiteral(" Rechnungen"), invoices));
    cbRechPosSort = List("cbRechPosSort",
                         {QStringLiteral("Buchungskonten"), QStringLiteral("Logis / Leistungen")});
    invoices->addRow(QStringLiteral("Sortierung"), cbRechPosSort);
    layout->addLayout(pair2);
    layout->addStretch();
    return page;
}

QWidget *TdlgVorgabe::CreateTaxen()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The position in this list is the mode, 0, 1 or 2, that ModeClick, ShowRecord and TakeRecord
    // work with. The order must therefore stay.
    const QStringList modes {QStringLiteral("Nicht erheben"), QStringLiteral("In Logis enthalten"),
                             QStringLiteral("Separat ausweisen")};
    // Builds one tax box and hands its radio group, text and button back through the reference
    // parameters, which are the dialog's members. It returns the right-hand column, so that the
    // caller can still insert something between the text and the button.
    const auto taxGroup
        = [&](const QString &title, TDDRadioGroup *&radios, QLabel *&text, QPushButton *&details,
              const char *name, const QString &tax) -> QVBoxLayout * {
        auto *group = new QGroupBox(title);
        auto *row = new QHBoxLayout(group);
        radios = new TDDRadioGroup(QString(), modes);
        radios->setObjectName(QString::fromLatin1(name));
        text = new QLabel;
        text->setWordWrap(true);
        text->setMinimumWidth(260);
        details = new QPushButton(QStringLiteral("Detailvorgaben"));
        details->setAutoDefault(false);
        auto *right = new QVBoxLayout;
        right->addWidget(text, 1);
        right->addWidget(details, 0, Qt::AlignRight);
        row->addWidget(radios);
        row->addLayout(right, 1);
        layout->addWidget(group);
        // A change of mode toggles two buttons, the one left and the one entered; only the one
        // switched on is acted upon. The inner lambda captures pointers and the tax name by value,
        // since it outlives this call and the reference parameters with it.
        for (int i = 0; i < modes.size(); ++i)
            connect(radios->Button(i), &QRadioButton::toggled, this,
                    [this, radios, text, details, tax](bool on) {
                        if (on)
                            ModeClick(radios, text, details, tax);
                    });
        return right;
    };
    QVBoxLayout *kurtaxe = taxGroup(QStringLiteral(" Orts- && Kurtaxe"), rgKurtaxe, lblKurtaxe,
                                    btnKurtaxe, "rgKurtaxe", QStringLiteral("Orts-/ Kurtaxe"));
    // The spa tax has no service of its own: the accounting exports book it to this account.
    auto *konto = new QFormLayout;
    konto->addRow(QStringLiteral("Fibu-Konto"), Bound(new QLineEdit, M::M_KURTAXEKONTO));
    // Position 1 lies between the explanatory text at 0 and the details button, which moves down
    // to 2.
    kurtaxe->insertLayout(1, konto);
    taxGroup(QStringLiteral(" Übernachtungssteuer "), rgBettenSteuer, lblBettenSteuer,
             btnBettenSteuer, "rgBettenSteuer", QStringLiteral("Bettensteuer"));
    btnKurtaxe->setObjectName(QStringLiteral("btnKurtaxe"));
    btnBettenSteuer->setObjectName(QStringLiteral("btnBettenSteuer"));
    connect(btnKurtaxe, &QPushButton::clicked, this, &TdlgVorgabe::KurtaxeDetails);
    connect(btnBettenSteuer, &QPushButton::clicked, this, &TdlgVorgabe::BettenSteuerDetails);
    // The first mode is picked only now that the handlers are connected, so that the toggle can
    // reach ModeClick and give the text and the button their starting state.
    rgKurtaxe->SetItemIndex(0);
    rgBettenSteuer->SetItemIndex(0);
    layout->addStretch();
    return page;
}

QWidget *TdlgVorgabe::CreateTexte()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    const QString none = QStringLiteral("nicht ausweisen");
    QFormLayout *invoices = nullptr;
    layout->addWidget(Group(QStringLiteral(" Rechnungen "), invoices));
    cbRechGaeste = List("cbRechGaeste", {none, QStringLiteral("in Rechnungsposition"),
                                         QStringLiteral("als Zusammenstellung")});
    cbRechObjText = List("cbRechObjText", {none, QStringLiteral("in Rechnungsposition")});
    invoices->addRow(QStringLiteral("Gäste"), cbRechGaeste);
    invoices->addRow(QStringLiteral("Objekttext"), cbRechObjText);
    QFormLayout *confirmations = nullptr;
    layout->addWidget(Group(QStringLiteral(" Buchungsbestätigungen "), confirmations));
    cbBuchGaeste = List("cbBuchGaeste", {none, QStringLiteral("in Kategorieübersicht"),
                                         QStringLiteral("in Leistungspositionen")});
    cbBuchObjText = List("cbBuchObjText", {none, QStringLiteral("in Kategorieübersicht")});
    confirmations->addRow(QStringLiteral("Gäste"), cbBuchGaeste);
    confirmations->addRow(QStringLiteral("Objekttext"), cbBuchObjText);
    QFormLayout *blocks = nullptr;
    layout->addWidget(Group(QStringLiteral(" Reportbausteine "), blocks));
    // The entry's text, not its position, is passed to PrintBriefkopf when the button is clicked,
    // so rewording it changes the argument.
    cbBaustein = List("cbBaustein", {QStringLiteral("Briefkopf")});
    btnBausteinBearbeiten = new QPushButton(QStringLiteral("Baustein bearbeiten"));
    btnBausteinBearbeiten->setObjectName(QStringLiteral("btnBausteinBearbeiten"));
    btnBausteinBearbeiten->setAutoDefault(false);
    connect(btnBausteinBearbeiten, &QPushButton::clicked, this,
            [this] { PrintBriefkopf(cbBaustein->currentText()); });
    blocks->addRow(QStringLiteral("Baustein"), Row({cbBaustein, btnBausteinBearbeiten}));
    layout->addStretch();
    return page;
}

// Brings the explanation and the details button in line with the chosen mode. Both places marked
// %1 are replaced by the one arg call, so "Bettensteuer" in mode 1 gives "Es wird eine
// Bettensteuer erhoben. Die Bettensteuer ist in den Logispreisen enthalten." and so on. Any other
// index, including none chosen, counts as not levied.
void TdlgVorgabe::ModeClick(TDDRadioGroup *group, QLabel *text, QPushButton *details,
                            const QString &tax)
{
    const int mode = group->ItemIndex();
    switch (mode) {
    case 1:
        text->setText(QStringLiteral("Es wird eine %1 erhoben. Die %1 ist in den Logispreisen "
                                     "enthalten. Ein Ausweis in Rechnungen ist nicht zwingend "
                                     "erforderlich.")
                          .arg(tax));
        break;
    case 2:
        text->setText(QStringLiteral("Es wird eine %1 erhoben. Die %1 wird zusätzlich zu den "
                                     "Logispreisen erhoben. Ein Ausweis in Rechnungen ist "
                                     "zwingend erforderlich.")
                          .arg(tax));
        break;
    default:
        text->setText(QStringLiteral("Es wird keine %1 erhoben.").arg(tax));
        break;
    }
    // Details can only be opened for a tax that is levied.
    details->setEnabled(mode == 1 || mode == 2);
}

void TdlgVorgabe::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later show events must not prepare the fields again: the lists would get their entries twice
    // and the user's input would be replaced by the stored row.
    if (m_prepared)
        return;
    m_prepared = true;
    // Storing over a row that could not be shown would overwrite it, so the dialog closes.
    if (!PrepareFields()) {
        // Deferred to the event loop, so that the dialog does not close while its show event is
        // still being handled.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    pcVorgabe->setCurrentIndex(0);
}

// Works in a fixed order: fill the lists, activate the bound fields, fill their lookups, load the
// row and only then show it, because a value can only be selected once its entry exists. Any
// exception is reported here and turned into false, upon which showEvent closes the dialog.
bool TdlgVorgabe::PrepareFields()
{
    try {
        // The date goes in first, before the rates are read for the captions below.
        if (Mwst)
            Mwst->SetBelegdatum(TDateTime::Now());
        for (QComboBox *list : {cbSteuerLogis, cbSteuerService}) {
            // The codes run from 0 without a gap, so the list position is the tax code, and
            // TakeRecord can store the index directly. Code 2 with a rate of 7.5 reads "2 : 7,5%";
            // without the Mwst object the entry is just "2".
            for (int code = 0; code <= 9; ++code)
                list->addItem(Mwst ? QStringLiteral("%1 : %2%").arg(code).arg(
                                  QLocale(QLocale::German).toString(Mwst->Satz(code)))
                                   : QString::number(code));
        }
        if (CurrencyCalc) {
            QStringList currencies;
            CurrencyCalc->GetCurrLongList(currencies);
            cbLeitw->addItems(currencies);
            cbZweitw->addItems(currencies);
        }
        // Adding items to an empty combo box selects the first one. Clearing the choice keeps a
        // currency that was never set from looking like a deliberate one.
        cbLeitw->setCurrentIndex(-1);
        cbZweitw->setCurrentIndex(-1);
        // Up to here the bound controls were only waiting. They have to be tied to the record
        // before ShowRecord can fill them.
        m_binding->AddPending();
        FillTextLookup(findChild<TDDLookupComboBox *>(M::M_VGANREDE),
                       QStringLiteral("select %1 from %2 order by %1")
                           .arg(tbl::ANREDE::ANR_BEZ, tbl::ANREDE::TABLE),
                       tbl::ANREDE::ANR_BEZ);
        FillTextLookup(findChild<TDDLookupComboBox *>(M::M_VGLAND),
                       QStringLiteral("select %1 from %2 order by %1")
                           .arg(tbl::LAENDER::Bezeichnung, tbl::LAENDER::TABLE),
                       tbl::LAENDER::Bezeichnung);
        FillTextLookup(findChild<TDDLookupComboBox *>(M::M_VGSPRACHE),
                       QStringLiteral("select %1 from %2 order by %1")
                           .arg(tbl::SPRACHEN::Sprache, tbl::SPRACHEN::TABLE),
                       tbl::SPRACHEN::Sprache);
        namespace BH = tbl::BUCHHERKUNFT;
        namespace BT = tbl::BUCHTYP;
        namespace KH = tbl::KNDHERKUNFT;
        namespace KT = tbl::KNDTYP;
        FillGuidLookup(cbBuchHerkunft,
                       QStringLiteral("select * from %1 order by %2").arg(BH::TABLE, BH::BH_BEZ),
                       BH::BH_BEZ, BH::BH_GUID);
        FillGuidLookup(cbBuchKategorie,
                       QStringLiteral("select * from %1 order by %2").arg(BT::TABLE, BT::BT_BEZ),
                       BT::BT_BEZ, BT::BT_GUID);
        FillGuidLookup(cbKndHerkunft,
                       QStringLiteral("select * from %1 order by %2").arg(KH::TABLE, KH::KHER_BEZ),
                       KH::KHER_BEZ, KH::KHER_GUID);
        FillGuidLookup(cbKndKategorie,
                       QStringLiteral("select * from %1 order by %2").arg(KT::TABLE, KT::KTYP_BEZ),
                       KT::KTYP_BEZ, KT::KTYP_GUID);

        // The settings use the single key 1. If that row is missing, the record is given its
        // initial values and the number, and m_mandnew later tells Save that the row is new.
        m_mandnew = !m_mand->Load({1});
        if (m_mandnew) {
            m_mand->InitData();
            m_mand->FieldValues.SetValue(M::M_NR, 1);
        }
        ShowRecord();
        return true;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
}

// Carries the record into the controls. The binding serves the simple columns; what follows are
// values that need converting, such as list positions, times, GUIDs and modes. A column added by
// hand here needs its counterpart in TakeRecord, or edits to it are lost.
void TdlgVorgabe::ShowRecord()
{
    TDDFieldValues &v = m_mand->FieldValues;
    m_binding->Show();
    if (CurrencyCalc) {
        // The position refers to CurrencyCalc's own list, the one the combo boxes were filled
        // from. They must not be sorted or extended separately, as TakeRecord goes back from
        // position to currency with CurrByIndex.
        cbLeitw->setCurrentIndex(CurrencyCalc->IndexOfCurr(v.GetValue(M::M_LEITWAEHRUNG).toString()));
        cbZweitw->setCurrentIndex(
            CurrencyCalc->IndexOfCurr(v.GetValue(M::M_ZWEITWAEHRUNG).toString()));
    }
    edCheckInZeit->setText(ShortTime(v.GetValue(M::M_VGCHECKINZEIT).value<TDateTime>()));
    edCheckOutZeit->setText(ShortTime(v.GetValue(M::M_VGCHECKOUTZEIT).value<TDateTime>()));
    SetComboIndex(cbOption, v.GetValue(M::M_VGOPTIONTYP).toInt(), 0);
    // One column holds both whether expired options are discarded and after how many days.
    // OptionsDiscarded works out the box from it, and a negative value shows as 0 days, so -1
    // gives 0 and 14 gives 14. TakeRecord joins the two again through OptionsFinal.
    const int final = v.GetValue(M::M_VGOPTIONSFINAL).toInt();
    cbOptionVerwerfen->setChecked(Vorgabe::OptionsDiscarded(final));
    // A box that is already unchecked sends no signal when it is unchecked again, so the days
    // field would stay enabled if this were left to the connection alone.
    edOptionsFinal->setEnabled(cbOptionVerwerfen->isChecked());
    edOptionsFinal->setValue(qMax(0, final));
    SetComboIndex(cbAnzahlung, v.GetValue(M::M_VGANZAHLUNGTYP).toInt(), 0);
    SetComboIndex(cbSteuerLogis, v.GetValue(M::M_VGSTKZLOGIS).toInt(), 0);
    SetComboIndex(cbSteuerService, v.GetValue(M::M_VGSTKZSERVICE).toInt(), 0);
    cbBuchHerkunft->SetKeyValue(GuidOrNullGuid(v.GetValue(M::M_VGBUCHHERKUNFT).toString()));
    cbBuchKategorie->SetKeyValue(GuidOrNullGuid(v.GetValue(M::M_VGBUCHKATEGORIE).toString()));
    cbKndHerkunft->SetKeyValue(GuidOrNullGuid(v.GetValue(M::M_VGKNDHERKUNFT).toString()));
    cbKndKategorie->SetKeyValue(GuidOrNullGuid(v.GetValue(M::M_VGKNDKATEGORIE).toString()));
    SetComboIndex(cbRechPosSort, v.GetValue(M::M_VGRECHPOSSORT).toInt(), 0);
    SetComboIndex(cbRechGaeste, v.GetValue(M::M_VGRECHGAESTE).toInt(), 0);
    SetComboIndex(cbRechObjText, v.GetValue(M::M_VGRECHOBJTEXT).toInt(), 0);
    SetComboIndex(cbBuchGaeste, v.GetValue(M::M_VGBUCHGAESTE).toInt(), 0);
    SetComboIndex(cbBuchObjText, v.GetValue(M::M_VGBUCHOBJTEXT).toInt(), 0);
    const int kurtaxe = v.GetValue(M::M_KURTAXE).toInt();
    // A stored value outside 0 to 2 falls back to "Nicht erheben"; a 5, for example, selects entry
    // 0.
    rgKurtaxe->SetItemIndex(kurtaxe >= 0 && kurtaxe <= 2 ? kurtaxe : 0);
    // This tax is kept in two columns, one for the tax and one for its being included, and they
    // are folded into a single mode here. SetBettenSteuerMode splits the mode again when the
    // record is taken.
    rgBettenSteuer->SetItemIndex(Vorgabe::BettenSteuerMode(
        v.GetValue(M::M_BETTENSTEUER).toInt(), v.GetValue(M::M_BETTENSTEUERINKL).toInt()));
}

// Carries the controls into the record and checks the result. Each refusal returns false after the
// user has been told. The record may by then hold part of the input, but OkClick does not save it,
// and the next attempt writes the values afresh.
bool TdlgVorgabe::TakeRecord()
{
    TDDFieldValues &v = m_mand->FieldValues;
    // Besides asking for both currencies, this protects the CurrByIndex calls below. Without a
    // CurrencyCalc both lists are empty and have no current entry, so the method returns here
    // before the null pointer is used.
    if (cbLeitw->currentIndex() < 0 || cbZweitw->currentIndex() < 0) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie die Leitwährung und Zweitwährung an."),
                   mtInformation, mbOK, 0);
        // The tab comes to the front first, as a field on a hidden page cannot show the focus.
        pcVorgabe->setCurrentIndex(0);
        (cbLeitw->currentIndex() < 0 ? cbLeitw : cbZweitw)->setFocus();
        return false;
    }
    v.SetValue(M::M_VGSTKZLOGIS, cbSteuerLogis->currentIndex());
    v.SetValue(M::M_VGSTKZSERVICE, cbSteuerService->currentIndex());
    v.SetValue(M::M_LEITWAEHRUNG, CurrencyCalc->CurrByIndex(cbLeitw->currentIndex()));
    v.SetValue(M::M_ZWEITWAEHRUNG, CurrencyCalc->CurrByIndex(cbZweitw->currentIndex()));

    for (QLineEdit *edit : {edCheckInZeit, edCheckOutZeit}) {
        TDateTime time;
        // Both times are parsed by the same rule, and the first one that fails stops the run with
        // its text selected for retyping. The target column is then picked by comparing the
        // pointer with the check-in field.
        if (!Vorgabe::TimeOfDay(edit->text(), time)) {
            pcVorgabe->setCurrentIndex(0);
            edit->setFocus();
            edit->selectAll();
            ShowMsgDlg(QStringLiteral("\"%1\" ist keine gültige Uhrzeit. Bitte geben Sie die "
                                      "Uhrzeit in der Form 14:00 an.")
                           .arg(edit->text()),
                       mtWarning, mbOK, 0);
            return false;
        }
        v.SetValue(edit == edCheckInZeit ? M::M_VGCHECKINZEIT : M::M_VGCHECKOUTZEIT,
                   QVariant::fromValue(time));
    }
    // Take signals a refused field by throwing ESilentAbort. It is turned into a plain false here,
    // so that OkClick adds no second message.
    try {
        m_binding->Take();
    } catch (const ESilentAbort &) {
        return false; // named, with the focus on the field
    }
    v.SetValue(M::M_VGOPTIONSFINAL,
               Vorgabe::OptionsFinal(cbOptionVerwerfen->isChecked(), edOptionsFinal->value()));
    v.SetValue(M::M_KURTAXE, rgKurtaxe->ItemIndex());
    Vorgabe::SetBettenSteuerMode(v, rgBettenSteuer->ItemIndex());
    v.SetValue(M::M_VGBUCHHERKUNFT, GuidOrNullGuid(cbBuchHerkunft->KeyValue().toString()));
    v.SetValue(M::M_VGBUCHKATEGORIE, GuidOrNullGuid(cbBuchKategorie->KeyValue().toString()));
    v.SetValue(M::M_VGKNDHERKUNFT, GuidOrNullGuid(cbKndHerkunft->KeyValue().toString()));
    v.SetValue(M::M_VGKNDKATEGORIE, GuidOrNullGuid(cbKndKategorie->KeyValue().toString()));
    // The positions themselves are stored from here on, so a new entry in one of these lists
    // belongs at its end; put in the middle, it would shift the meaning of rows already stored.
    v.SetValue(M::M_VGOPTIONTYP, cbOption->currentIndex());
    v.SetValue(M::M_VGANZAHLUNGTYP, cbAnzahlung->currentIndex());
    v.SetValue(M::M_VGRECHPOSSORT, cbRechPosSort->currentIndex());
    v.SetValue(M::M_VGRECHGAESTE, cbRechGaeste->currentIndex());
    v.SetValue(M::M_VGRECHOBJTEXT, cbRechObjText->currentIndex());
    v.SetValue(M::M_VGBUCHGAESTE, cbBuchGaeste->currentIndex());
    v.SetValue(M::M_VGBUCHOBJTEXT, cbBuchObjText->currentIndex());

    // Runs last because it judges the record as a whole, and so needs every value in place. An
    // empty text means there is no objection. The Warning flag only selects the kind of message: a
    // warning refuses the input just as a note does.
    const Vorgabe::TProblem problem = Vorgabe::Check(v);
    if (problem.Text.isEmpty())
        return true;
    ShowMsgDlg(problem.Text, problem.Warning ? mtWarning : mtInformation, mbOK, 0);
    // Leads the user to the cause where the column has a known place. For other columns the
    // message alone has to do, and the tab stays as it is.
    if (problem.Column == M::M_VGCHECKINZEIT) {
        pcVorgabe->setCurrentIndex(0);
        edCheckInZeit->setFocus();
    } else if (problem.Column == M::M_KURTAXEKONTO) {
        pcVorgabe->setCurrentIndex(2);
        m_binding->Focus(M::M_KURTAXEKONTO);
    } else if (problem.Column == M::M_BETTENSTEUER) {
        pcVorgabe->setCurrentIndex(2);
        // The focus goes to the details button, since this tax has further settings behind it and
        // no single input field on the tab.
        btnBettenSteuer->setFocus();
    }
    return false;
}

// Takes the input, stores it and closes the dialog, in that order, and any failure leaves the
// dialog open. Errors while taking the input are caught here, so they do not escape into Qt's
// signal handling.
void TdlgVorgabe::OkClick()
{
    try {
        if (!TakeRecord())
            return;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return;
    }
    // A failed write has been shown by the record layer; the input stays for another try and
    // the running defaults stay as they were.
    if (!Vorgabe::Save(*m_mand, m_mandnew))
        return;
    // The row exists from now on, so a further save of this record must not treat it as new.
    m_mandnew = false;
    accept();
}

void TdlgVorgabe::KurtaxeDetails()
{
    // This dialog gets nothing of the record being edited here, unlike the one for the other tax
    // below.
    ShowModalForm<TDlgKurtaxe>(this, poOwnerFormCenter);
}

void TdlgVorgabe::BettenSteuerDetails()
{
    // Hands over the record held by this dialog together with whether the tax is included in the
    // room price, which is mode 1. The mode is read from the radio group because the record only
    // receives it in TakeRecord and may still hold the old one.
    ExecBettenSteuer(this, *m_mand, rgBettenSteuer->ItemIndex() == 1);
}

// Shows the dialog and, once it has stored the row, loads the defaults into the running program
// from the dialog's record. True means that both steps worked. False may therefore also follow a
// successful save, when only the loading failed, so it must not be read as "nothing was changed".
bool ExecVorgabe(QWidget *owner)
{
    auto *dialog = new TdlgVorgabe(owner);
    // Tied to this scope so that it covers each return below. The dialog must still exist when
    // LoadMandant reads its record.
    const TFormReleaser release(dialog);
    if (ExecModalForm(dialog, owner, poScreenCenter) != mrOk)
        return false;
    try {
        return LoadMandant(dialog->mand());
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
}
