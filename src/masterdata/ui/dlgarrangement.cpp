/*
 * Edits one package record through four tabs whose controls are bound to the columns of m_arr.
 * Loading, creating, saving and deleting change the record first, then the form state, then call
 * DataToControls, because that method reads both. On the way back ControlsToData takes the
 * controls into the record and checks the lodging before Speichern inserts or updates. Click
 * handlers keep the flat price, the separate positions and the standard flag consistent while the
 * user works. Neu, Suchen and reject first ask State().MayLeave, which is handed Speichern as its
 * way to save.
 */
#include "masterdata/ui/dlgarrangement.h"

#include "booking/prices/preis.h"
#include "booking/prices/preisstamm.h"
#include "booking/prices/zeiteinheit.h"
#include "db/tables/ARRANGEMENT.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/OBJTYP.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/arrangementaccess.h"
#include "masterdata/leistungaccess.h"
#include "masterdata/ui/arrlstgrid.h"
#include "masterdata/ui/frmpreis.h"
#include "masterdata/ui/stammform.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace A = tbl::ARRANGEMENT;
namespace L = tbl::LEISTUNG;

namespace {

// PauschalClick asks this before DropPreis, so the price is given up only after a yes.
const QString kPauschalFrage = QStringLiteral(
    "Wenn Sie ein \"pauschales Arrangement\" (enthält einen Preis) in ein \"nicht pauschales "
    "Arrangement\" \r\n(d.h. Preis berechnet sich aus Summe der Logis und Leistungen) "
    "umwandeln\r\nwird der Preis des Arrangements gelöscht !\r\nSoll der vorhandenen Preis "
    "gelöscht werden ?");
// Asked when the flat price is ticked while positions are shown separately. kPauschalAus is the
// question for the opposite order, and each offers to switch off the box that was ticked earlier.
const QString kPosAusweisAus = QStringLiteral(
    "Bei pauschalen Arrangements können die Bestandteile nicht separat ausgewiesen werden. Soll "
    "der Einzelpositionsausweis jetzt deaktiviert werden?");
const QString kPauschalAus = QStringLiteral(
    "Arrangementpositionen können bei pauschalen Arrangements nicht separat ausgewiesen werden. "
    "Soll die Einstellung \"pauschal\" jetzt deaktiviert werden?");
// %1 takes the name of the package that is the standard now, as OtherStandard delivers it.
const QString kStandardFrage = QStringLiteral(
    "Nur ein Arrangement kann als Standard definiert werden. Derzeit ist das Arrangement \"%1\" "
    "als Standard-Arrangement gewählt. Soll diese Einstellung überschrieben werden?");

// A result other than mrYes counts as no, so the callers put their cautious branch there.
bool AskYes(const QString &text)
{
    return ShowMsgDlg(text, mtConfirmation, mbYes | mbNo, 0) == mrYes;
}

} // namespace

// The binding must exist before the pages, because each Create method registers its controls with
// it. The frame in turn needs the page widget and the binding, and it builds the info page, so
// that tab is added last.
TdlgArrangement::TdlgArrangement(QWidget *owner)
    : QDialog(owner)
    , m_arr(std::make_unique<TArrangementAccess>())
    , m_lst(std::make_unique<TLeistungAccess>(L::TABLE, QStringList {L::LST_NR}))
{
    setObjectName(QStringLiteral("dlgArrangement"));
    setWindowTitle(QStringLiteral("Arrangements"));
    m_binding = new TFieldBinding(*m_arr, this);
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcArrangement"));
    m_pages->addTab(CreateGeneralPage(), QStringLiteral("Allgemein"));
    m_pages->addTab(CreateLogisPage(), QStringLiteral("Logis"));
    m_leistungenPage = CreateLeistungenPage();
    m_pages->addTab(m_leistungenPage, QStringLiteral("Leistungen"));
    m_frame = new TStammFormFrame(this, m_pages, m_binding, true);
    m_pages->addTab(m_frame->CreateInfoPage(
                        {A::ARR_ErstellVon, A::ARR_ErstellDat, A::ARR_AenderVon, A::ARR_AenderDat}),
                    QStringLiteral("Info"));
    // The frame supplies the buttons and the state object, so these connections can only follow
    // its construction. State() also dereferences the frame and may not be called earlier.
    connect(m_frame->btnInsert, &QPushButton::clicked, this, &TdlgArrangement::Neu);
    connect(m_frame->btnUpdate, &QPushButton::clicked, this, [this] { (void)Speichern(); });
    connect(m_frame->btnDelete, &QPushButton::clicked, this, &TdlgArrangement::Loeschen);
    connect(m_frame->btnSearch, &QPushButton::clicked, this, &TdlgArrangement::Suchen);
    // A state change refreshes what depends on more than the state: the price button follows the
    // flat tick, and the rhythm text stays blank in DWS_INIT and has to appear once a record is
    // there.
    connect(m_frame->State, &TRecordFormState::StateChanged, this, [this] {
        bnPreis->setEnabled(cbPauschal->isChecked());
        ShowLogisRhythmus();
    });
    layout()->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgArrangement\\"));
}

// Defined here and not in the header, because the unique_ptr members need the complete access
// classes to delete them, and the header only declares those.
TdlgArrangement::~TdlgArrangement() = default;

TRecordFormState &TdlgArrangement::State()
{
    return *m_frame->State;
}

QWidget *TdlgArrangement::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Bezeichnung"), m_binding->Add(new QLineEdit, A::ARR_BEZ));
    form->addRow(QStringLiteral("Konto"), m_binding->Add(new QLineEdit, A::ARR_KONTO));
    auto *kosten = new QDoubleSpinBox;
    kosten->setDecimals(2);
    // A QDoubleSpinBox ends at 99.99 unless told otherwise, so larger costs could not be entered
    // without this.
    kosten->setMaximum(99999999.99);
    form->addRow(QStringLiteral("kalk. Kosten"), m_binding->Add(kosten, A::ARR_KOSTEN));
    form->addRow(
        QString(),
        m_binding->Add(new QCheckBox(QStringLiteral("Rabattierbar")), A::ARR_RABATTIERBAR));
    cbPauschal = new QCheckBox(QStringLiteral("Pauschalpreis"));
    cbPauschal->setObjectName(QStringLiteral("cbPauschal"));
    m_binding->Add(cbPauschal, A::ARR_PAUSCHALE);
    bnPreis = new QPushButton(QStringLiteral("Preis festlegen"));
    bnPreis->setObjectName(QStringLiteral("bnPreis"));
    bnPreis->setAutoDefault(false);
    auto *flat = new QHBoxLayout;
    flat->addWidget(cbPauschal);
    flat->addWidget(bnPreis);
    flat->addStretch();
    form->addRow(QString(), flat);
    cbPosAusweis = new QCheckBox(QStringLiteral("Positionen ausweisen"));
    cbPosAusweis->setObjectName(QStringLiteral("cbPosAusweis"));
    form->addRow(QString(), m_binding->Add(cbPosAusweis, A::ARR_POSAUSWEIS));
    cbStandard = new QCheckBox(QStringLiteral("Standardarrangement"));
    cbStandard->setObjectName(QStringLiteral("cbStandard"));
    form->addRow(QString(), m_binding->Add(cbStandard, A::ARR_STANDARD));
    auto *memo = new QPlainTextEdit;
    memo->setMaximumHeight(70);
    form->addRow(QStringLiteral("Bemerkung"), m_binding->Add(memo, A::ARR_BEMERKUNG));
    // clicked comes from the user only, whereas toggled would also fire when the binding shows a
    // record or a handler calls setChecked. The questions therefore never appear while a record is
    // being loaded, and handlers can correct a box without calling themselves again.
    connect(cbPauschal, &QCheckBox::clicked, this, &TdlgArrangement::PauschalClick);
    connect(cbPosAusweis, &QCheckBox::clicked, this, &TdlgArrangement::PosAusweisClick);
    connect(cbStandard, &QCheckBox::clicked, this, &TdlgArrangement::StandardClick);
    connect(bnPreis, &QPushButton::clicked, this, &TdlgArrangement::PreisClick);
    return page;
}

QWidget *TdlgArrangement::CreateLogisPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    cbLogis = new QCheckBox(QStringLiteral("Arrangement beinhaltet Logis"));
    cbLogis->setObjectName(QStringLiteral("cbLogis"));
    m_binding->Add(cbLogis, A::ARR_UEBERNACHTUNG);
    layout->addWidget(cbLogis);
    gbLogis = new QGroupBox(QStringLiteral(" Details "));
    gbLogis->setObjectName(QStringLiteral("gbLogis"));
    auto *form = new QFormLayout(gbLogis);
    leKategorie = new TDDLookupComboBox;
    form->addRow(QStringLiteral("Zimmerkategorie"), m_binding->Add(leKategorie, A::ARR_OBJTYP));
    seDauer = new QSpinBox;
    form->addRow(QStringLiteral("Aufenthaltsdauer"), m_binding->Add(seDauer, A::ARR_AUFENTHALT));
    // The default upper limit of a QSpinBox is 99, too low for long stays. The lower limit of 1
    // also means that AddLeistung never passes a quantity of 0.
    seDauer->setRange(1, 999);
    form->addRow(
        QString(),
        m_binding->Add(new QCheckBox(QStringLiteral("Arrangement legt Aufenthaltsdauer fest")),
                       A::ARR_VORGABEDAUER));
    lblRhythmus = new QLabel;
    lblRhythmus->setObjectName(QStringLiteral("lblRhtyhmus"));
    form->addRow(QString(), lblRhythmus);
    layout->addWidget(gbLogis);
    layout->addStretch();
    connect(cbLogis, &QCheckBox::clicked, this, [this](bool on) { SetLogisEnabled(on); });
    connect(leKategorie, &QComboBox::activated, this, [this] { ShowLogisRhythmus(); });
    return page;
}

QWidget *TdlgArrangement::CreateLeistungenPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Enthaltene Leistungen")));
    dgLeistungen = new QTableView;
    dgLeistungen->setObjectName(QStringLiteral("dgLeistungen"));
    m_grid = new TArrLstGridControl(dgLeistungen, m_arr->ArrLstRel, this);
    // The table view sees key presses before the dialog does, so "+" and "-" have to be caught by
    // a filter ahead of its own key handling.
    dgLeistungen->installEventFilter(this);
    connect(m_grid, &TArrLstGridControl::Edited, this, [this] { State().Edited(); });
    layout->addWidget(dgLeistungen, 1);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Hinzufügen"));
    add->setObjectName(QStringLiteral("btnAddLST"));
    add->setToolTip(QStringLiteral("Leistung hinzufügen"));
    add->setAutoDefault(false);
    auto *del = new QPushButton(QStringLiteral("Entfernen"));
    del->setObjectName(QStringLiteral("btnDeleteLST"));
    del->setToolTip(QStringLiteral("Leistung löschen"));
    del->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &TdlgArrangement::SearchLeistung);
    connect(del, &QPushButton::clicked, this, &TdlgArrangement::DeleteLeistung);
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

// Fills the lookup lists on the first show only and ends with an empty record in the idle state.
// ShowArrangement therefore belongs after the first show, since a record loaded earlier would be
// replaced here.
void TdlgArrangement::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    // The category is chosen by its short name.
    namespace O = tbl::OBJTYP;
    QList<QPair<QString, QString>> rows;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 order by %1").arg(O::OBJT_KUERZEL, O::TABLE));
    // The short name serves as both text and key, so KeyValue returns exactly what ARR_OBJTYP
    // stores and what LoadPreis is asked for.
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(O::OBJT_KUERZEL), q->AsString(O::OBJT_KUERZEL)});
    leKategorie->SetLookupRows(rows);
    // While DMCommon is null the list of rhythms is not requested and RList stays as constructed.
    if (DMCommon)
        PreisStamm().GetRhythmusList(pkObjektTyp, RList);
    m_arr->ArrLstRel.LoadRhythmen();
    m_arr->InitData();
    State().Idle();
    DataToControls();
}

// Brings the record onto the form. The binding goes first, because the steps after it read the
// tick boxes it has just set. The number depends on the state: 12 in DWS_EDIT shows "12", while a
// new or idle record shows nothing, so callers set the state beforehand.
void TdlgArrangement::DataToControls()
{
    m_showing = true;
    m_binding->Show();
    const TDataWndState s = State().State();
    const int nr = m_arr->FieldValues.GetValue(A::ARR_NR).toInt();
    m_frame->ShowNummer(s == DWS_EDIT && nr > 0 ? QString::number(nr) : QString());
    m_frame->ShowInfo(*m_arr);
    SetLogisEnabled(cbLogis->isChecked());
    bnPreis->setEnabled(cbPauschal->isChecked());
    m_grid->Reload();
    m_showing = false;
}

// Switching lodging off empties the category in the record as well as in the combo box, and
// ticking the box again does not bring it back. DataToControls calls this too, because showing a
// record raises no clicked signal.
void TdlgArrangement::SetLogisEnabled(bool on)
{
    gbLogis->setEnabled(on);
    if (!on) {
        m_arr->FieldValues.SetValue(A::ARR_OBJTYP, QString());
        leKategorie->SetKeyValue(QString());
        leKategorie->setCurrentIndex(-1);
    }
    ShowLogisRhythmus();
}

// Shows the rhythm of the category's price in the standard price list, or a maroon warning if
// LoadPreis finds none. The label is cleared first, so idle state, no lodging or no category leave
// it blank.
void TdlgArrangement::ShowLogisRhythmus()
{
    lblRhythmus->clear();
    const QString kat = leKategorie->KeyValue().toString();
    if (State().State() == DWS_INIT || !cbLogis->isChecked() || kat.isEmpty())
        return;
    TPreis p;
    if (p.LoadPreis(StandardPreisliste, pkObjektTyp, kat)) {
        // Takes back the maroon colour that an earlier category without a price may have left on
        // the label.
        lblRhythmus->setStyleSheet(QString());
        lblRhythmus->setText(TPreisStamm::RhythmusNrToBez(RList, p.Rhythmus));
    } else {
        lblRhythmus->setStyleSheet(QStringLiteral("color: maroon;"));
        lblRhythmus->setText(QStringLiteral("Kein Preis vorhanden !"));
    }
}

// Runs after the box has already changed, so refusing means setting it back. A rhythm of -1 stands
// for no price, and then unticking needs no question. If the user keeps the price, the method
// returns before Edited and this click does not mark the record as changed.
void TdlgArrangement::PauschalClick(bool ticked)
{
    if (!ticked && m_arr->Preis->Rhythmus != -1) {
        // Turning a flat package into a summed one gives up its price.
        if (!AskYes(kPauschalFrage)) {
            cbPauschal->setChecked(true);
            return;
        }
        m_arr->DropPreis();
    }
    bnPreis->setEnabled(cbPauschal->isChecked());
    State().Edited();
    // Flat price and separate positions exclude each other. With both ticked, yes clears the
    // positions and no takes back the flat price just chosen, together with its button.
    if (cbPauschal->isChecked() && cbPosAusweis->isChecked()) {
        if (AskYes(kPosAusweisAus))
            cbPosAusweis->setChecked(false);
        else {
            cbPauschal->setChecked(false);
            bnPreis->setEnabled(false);
        }
    }
}

// The counterpart to PauschalClick for the other box. Unticking, or ticking on a package that is
// not flat, needs no question.
void TdlgArrangement::PosAusweisClick(bool ticked)
{
    State().Edited();
    if (!ticked || !cbPauschal->isChecked())
        return;
    if (!AskYes(kPauschalAus)) {
        cbPosAusweis->setChecked(false);
        return;
    }
    // setChecked raises no clicked signal, so PauschalClick is called by hand to ask about the
    // price and drop it. It may tick the flat box again, which is why the box is read once more
    // afterwards.
    cbPauschal->setChecked(false);
    PauschalClick(false);
    // The price was kept: the package stays flat, so positions cannot be shown.
    if (cbPauschal->isChecked())
        cbPosAusweis->setChecked(false);
}

void TdlgArrangement::StandardClick(bool ticked)
{
    State().Edited();
    if (!ticked)
        return;
    // A new package counts as another than the one shown.
    QString bez;
    // OtherStandard fills bez before the right side of && builds the question from it. A result of
    // 0 means that no other package is the standard, and the tick stays without a question.
    if (m_arr->OtherStandard(&bez) != 0 && !AskYes(kStandardFrage.arg(bez)))
        cbStandard->setChecked(false);
}

// Edits the price held by m_arr. A confirmed change only marks the record as edited; the price is
// written with the next save.
void TdlgArrangement::PreisClick()
{
    if (EditPreis(this, *m_arr->Preis, false, true))
        State().Edited();
}

// Takes the controls into the record, then empties the category if lodging is off, and only then
// checks the two values together. A refused pair moves the focus to the category and throws
// ESilentAbort, which Speichern turns into false.
void TdlgArrangement::ControlsToData()
{
    m_binding->Take();
    if (!cbLogis->isChecked())
        m_arr->FieldValues.SetValue(A::ARR_OBJTYP, QString());
    const int logis = m_arr->FieldValues.GetValue(A::ARR_UEBERNACHTUNG).toInt();
    if (!TArrangementAccess::isValidLogisInput(
            logis, m_arr->FieldValues.GetValue(A::ARR_OBJTYP).toString())) {
        m_binding->Focus(A::ARR_OBJTYP);
        throw ESilentAbort();
    }
}

// Returns true only after the record is stored, and MayLeave relies on that result when the user
// leaves with changes. ESilentAbort has its own handler, so a refused check ends without a message
// box from here, while other errors from ControlsToData are shown.
bool TdlgArrangement::Speichern()
{
    try {
        ControlsToData();
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
    // Read before Saved() is called, as the state decides between Insert and Update.
    const bool insert = State().State() == DWS_INSERT;
    if (!(insert ? m_arr->Insert() : m_arr->Update()))
        return false;
    State().Saved();
    DataToControls();
    return true;
}

void TdlgArrangement::Neu()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    m_arr->InitData();
    State().NewRecord();
    DataToControls();
    // Has to follow DataToControls, which clears the number for a record that is not in DWS_EDIT.
    m_frame->ShowNummer(QStringLiteral("#NEU#"));
    m_pages->setCurrentIndex(0);
    m_binding->Focus(A::ARR_BEZ);
}

// Does not ask about unsaved changes; a caller must do so first, as Suchen does. If the load
// fails, the state and the controls are left alone.
bool TdlgArrangement::ShowArrangement(int ArrNr)
{
    if (!m_arr->LoadArrangement(ArrNr))
        return false;
    State().Loaded();
    DataToControls();
    m_pages->setCurrentIndex(0);
    m_binding->Focus(A::ARR_BEZ);
    return true;
}

void TdlgArrangement::Suchen()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    const QVariant nr = ExecDDSearch(this, QStringLiteral("Arrangements"), *m_arr, A::ARR_NR,
                                     &LastUserInput, true);
    // A search that delivers no number leaves the form on the record it was showing.
    if (nr.isValid() && !nr.isNull())
        (void)ShowArrangement(nr.toInt());
}

// A new record has no row in the database yet, so in DWS_INSERT the entry is simply discarded.
// Otherwise DeleteStored gets the first key value, and false from it keeps the record on the form.
// Both ways end in the idle state with an empty record.
void TdlgArrangement::Loeschen()
{
    if (State().State() != DWS_INSERT) {
        if (!m_frame->DeleteStored(*m_arr, m_arr->KeyFieldValues.value(0)))
            return;
    }
    m_arr->InitData();
    State().Idle();
    DataToControls();
    m_pages->setCurrentIndex(0);
}

// Loads the service by number to get its description for the grid line. With a stay of 3 the line
// starts with quantity 3. A number that cannot be loaded adds nothing.
bool TdlgArrangement::AddLeistung(int LstNr)
{
    if (!m_lst->Load({LstNr}))
        return false;
    return m_grid->Add(LstNr, m_lst->FieldValues.GetValue(L::LST_BEZ).toString(), seDauer->value());
}

void TdlgArrangement::SearchLeistung()
{
    const QVariant nr
        = ExecDDSearch(this, QStringLiteral("Leistungen"), *m_lst, L::LST_NR, &LastUserInput, true);
    if (nr.isValid() && !nr.isNull())
        (void)AddLeistung(nr.toInt());
}

// Without a current cell the row handed over is -1, so the grid's Delete has to accept that value.
void TdlgArrangement::DeleteLeistung()
{
    (void)m_grid->Delete(dgLeistungen->currentIndex().row());
}

// Returns true only if the key was used, which tells both callers to stop handling it. While a
// cell is being edited the key is left alone, so that a plus or minus can be typed as text.
bool TdlgArrangement::ServiceKey(int key)
{
    if (State().State() == DWS_INIT || m_pages->currentWidget() != m_leistungenPage
        || m_grid->Editing())
        return false;
    if (key == Qt::Key_Plus)
        SearchLeistung();
    else if (key == Qt::Key_Minus)
        DeleteLeistung();
    else
        return false;
    return true;
}

bool TdlgArrangement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dgLeistungen && event->type() == QEvent::KeyPress
        && ServiceKey(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Catches the same keys when another control on the page has the focus and lets them through to
// the dialog. Keys consumed by the filter do not arrive here, so one press opens one search.
void TdlgArrangement::keyPressEvent(QKeyEvent *event)
{
    if (ServiceKey(event->key()))
        return;
    QDialog::keyPressEvent(event);
}

// Escape and the window's close button both end up in reject, so this one question covers them. If
// MayLeave says no, the dialog stays open.
void TdlgArrangement::reject()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    QDialog::reject();
}
