/*
 * Edits one OBJTYP row together with the document text and the price that the access object
 * carries beside it. Bound controls are noted while the pages are built and join the binding at
 * the first show; the document text and the laundry switch are handled by hand in DataToControls
 * and ControlsToData. New and save are worked out here, while loading, searching, deleting and
 * pricing are passed to the frame, which got its callbacks in the constructor. A price tax code
 * that differs from the one last shown is passed on after an update.
 */
#include "masterdata/ui/dlgobjekttyp.h"

#include "booking/accounts/leistkontostkz.h"
#include "db/tables/OBJTYP.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/objekttypaccess.h"
#include "masterdata/ui/keyedit.h"
#include "masterdata/ui/stammform.h"
#include "masterdata/ui/waeschewechselrow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace T = tbl::OBJTYP;

TdlgObjektTyp::TdlgObjektTyp(QWidget *owner)
    : QDialog(owner)
    , m_objt(std::make_unique<TObjektTypAccess>(T::TABLE, QStringList {T::OBJT_KUERZEL}))
{
    setObjectName(QStringLiteral("dlgObjektTyp"));
    setWindowTitle(QStringLiteral("Zimmer / Objekt-Kategorien"));
    m_binding = new TFieldBinding(*m_objt, this);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcObjektTyp"));
    // The pages come before the frame, which takes the tab widget; building the extended page also
    // creates the laundry row that the state connection below uses.
    m_pages->addTab(CreateGeneralPage(), QStringLiteral("Allgemein"));
    m_pages->addTab(CreateExtendedPage(), QStringLiteral("Erweitert"));
    m_pages->addTab(CreateTextPage(), QStringLiteral("Belegtext"));
    m_pages->addTab(CreateChannelPage(), QStringLiteral("Hotel-Spider"));
    // The category's key is typed on the first page: the frame shows no number.
    m_frame = new TStammFormFrame(this, m_pages, m_binding, false, false);
    m_pages->addTab(m_frame->CreateInfoPage({T::OBJT_ErstellVon, T::OBJT_ErstellDat,
                                             T::OBJT_AenderVon, T::OBJT_AenderDat}),
                    QStringLiteral("Info"));
    m_frame->ConnectSteps([this] { Neu(); }, [this] { return Speichern(); }, [this] { Loeschen(); },
                          [this] { Suchen(); });
    // These callbacks let the frame load a record by its key and refresh this form without knowing
    // the access class. The key arrives as a variant and is loaded as text.
    m_frame->SetRecordSteps(
        *m_objt, QStringLiteral("Objekt / Zimmerkategorien"), T::OBJT_KUERZEL,
        [this](const QVariant &key) { return m_objt->Load({key.toString()}); },
        [this] { DataToControls(); }, T::OBJT_BEZ);
    // The laundry row follows each state change, so it is told at once when there is no record
    // (DWS_INIT), not just at the next refresh.
    connect(m_frame->State, &TRecordFormState::StateChanged, this,
            [this](TDataWndState state) { m_laundry->SetRecord(state != DWS_INIT); });
    layout()->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgObjektTyp\\"));
}

TdlgObjektTyp::~TdlgObjektTyp() = default;

TRecordFormState &TdlgObjektTyp::State()
{
    return *m_frame->State;
}

QWidget *TdlgObjektTyp::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Kürzel"), m_binding->AddLater(new QLineEdit, T::OBJT_KUERZEL));
    form->addRow(QStringLiteral("Bezeichnung"), m_binding->AddLater(new QLineEdit, T::OBJT_BEZ));
    auto *margin = new QHBoxLayout;
    margin->addWidget(m_binding->AddLater(new QSpinBox, T::OBJT_UEBERBSPANNE));
    margin->addWidget(new QLabel(QStringLiteral("(Spanne in %)")));
    margin->addStretch();
    form->addRow(QStringLiteral("Überbuchung"), margin);
    bnPreisAssi = new QPushButton(QStringLiteral("Preis festlegen... "));
    bnPreisAssi->setObjectName(QStringLiteral("bnPreisAssi"));
    bnPreisAssi->setAutoDefault(false);
    connect(bnPreisAssi, &QPushButton::clicked, this, &TdlgObjektTyp::PreisFestlegen);
    form->addRow(QString(), bnPreisAssi);
    return page;
}

QWidget *TdlgObjektTyp::CreateExtendedPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    auto check = [&](const QString &text, const QString &column) {
        form->addRow(QString(), m_binding->AddLater(new QCheckBox(text), column));
    };
    check(QStringLiteral("in Auslastungstatistik berücksichtigen"), T::OBJT_AUSLASTUNG);
    check(QStringLiteral("in Beherbergungsstatistik berücksichtigen"), T::OBJT_BEHERBERGUNG);
    check(QStringLiteral("Orts/Kurtaxe berechnen"), T::OBJT_KURTAXE);
    m_laundry = new TWaeschewechselRow(form, this);
    // Only the number of days has a column. The row's switch has none: ControlsToData turns "off"
    // into 0 days, so 7 days with the switch off are stored as 0.
    m_binding->AddLater(m_laundry->Days(), T::OBJT_WWECHSEL);
    connect(m_laundry, &TWaeschewechselRow::Edited, this, &TdlgObjektTyp::Edited);
    check(QStringLiteral("in HotelPartner Upload berücksichtigen"), T::OBJT_HOTELPARTNER);
    return page;
}

QWidget *TdlgObjektTyp::CreateTextPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Belegtext (standard)")));
    memBelegtext = new QPlainTextEdit;
    memBelegtext->setObjectName(QStringLiteral("memBelegtext"));
    // The text is not bound, so its changes must reach the record state through Edited. The signal
    // also fires when DataToControls fills the field, which Edited has to ignore.
    connect(memBelegtext, &QPlainTextEdit::textChanged, this, &TdlgObjektTyp::Edited);
    layout->addWidget(memBelegtext, 1);
    return page;
}

QWidget *TdlgObjektTyp::CreateChannelPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QString(),
                 m_binding->AddLater(new QCheckBox(QStringLiteral("Hotel Spider aktiv")),
                                     T::OBJT_HOTELSPIDER));
    form->addRow(QStringLiteral("RoomType ID"), m_binding->AddLater(new QLineEdit, T::OBJT_HSID));
    form->addRow(QStringLiteral("RoomType Name"),
                 m_binding->AddLater(new QLineEdit, T::OBJT_HSNAME));
    return page;
}

void TdlgObjektTyp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    m_frame->FirstShow([this] {
        // The pending controls go in first, because DataToControls looks up the key field in the
        // binding and uses it. Idle also comes before the refresh, which reads the state.
        m_binding->AddPending();
        m_objt->InitData();
        State().Idle();
        DataToControls();
    });
}

// Marks the record as changed for controls outside the binding, but only when the user caused the
// change. Without the m_showing test, merely displaying a category would make it look edited.
void TdlgObjektTyp::Edited()
{
    if (!m_showing)
        State().Edited();
}

void TdlgObjektTyp::DataToControls()
{
    m_showing = true;
    const bool inserting = State().State() == DWS_INSERT;
    m_binding->Show();
    auto *kuerzel = qobject_cast<QLineEdit *>(m_binding->Control(T::OBJT_KUERZEL));
    // The key can be typed only for a new category; for a stored one it identifies the row.
    ShowKeyEditable(kuerzel, inserting);
    m_laundry->Shown(State().State() != DWS_INIT);
    m_frame->ShowInfo(*m_objt);
    memBelegtext->setPlainText(m_objt->ObjText.Text);
    // Remembers the tax code as shown, for Speichern to compare with the one the price holds by
    // then.
    OldSteuerKZ = m_objt->Preis->SteuerKZ;
    m_showing = false;
}

// Take must run first, since the lines after it correct values it has just written: " DZ " becomes
// "DZ", and the laundry days become 0 when the switch is off.
void TdlgObjektTyp::ControlsToData()
{
    m_binding->Take();
    m_objt->FieldValues.SetValue(
        T::OBJT_KUERZEL, m_objt->FieldValues.GetValue(T::OBJT_KUERZEL).toString().trimmed());
    if (!m_laundry->Checked())
        m_objt->FieldValues.SetValue(T::OBJT_WWECHSEL, 0);
    m_objt->ObjText.Text = memBelegtext->toPlainText();
}

bool TdlgObjektTyp::Speichern()
{
    // Without a record there is nothing to store, and the caller learns that no save took place.
    if (State().State() == DWS_INIT)
        return false;
    const bool inserting = State().State() == DWS_INSERT;
    if (inserting) {
        // The typed text is checked straight from the control, so a refused key leaves the record
        // untouched. An empty error text means the key is accepted.
        const QString typed
            = qobject_cast<QLineEdit *>(m_binding->Control(T::OBJT_KUERZEL))->text();
        if (const QString error = TObjektTypAccess::NewKuerzelError(typed); !error.isEmpty()) {
            ShowMsgDlg(error, mtWarning, mbOK, 0);
            m_binding->Focus(T::OBJT_KUERZEL);
            return false;
        }
    }
    if (!TStammFormFrame::TakeControls([this] { ControlsToData(); }))
        return false;
    if (!(inserting ? m_objt->Insert() : m_objt->Update()))
        return false;
    // The category is stored: only now are its open positions offered the new tax code.
    if (!inserting && m_objt->Preis->SteuerKZ != OldSteuerKZ)
        (void)UpdatePreisSteuerKz(*m_objt->Preis, OldSteuerKZ, TDateTime::Today());
    State().Saved();
    // The refresh also renews OldSteuerKZ. If the code went from 1 to 2, this save passes the
    // change on; the next one compares 2 with 2 and does not do so again.
    DataToControls();
    return true;
}

void TdlgObjektTyp::Neu()
{
    if (!m_frame->MayLeave())
        return;
    m_objt->InitData();
    State().NewRecord();
    DataToControls();
    // The first page holds the key field, so it is brought forward before the focus goes there.
    m_pages->setCurrentIndex(0);
    m_binding->Focus(T::OBJT_KUERZEL);
}

// Relies on the callbacks given to SetRecordSteps, which load the key and refresh the form.
bool TdlgObjektTyp::LoadCategory(const QString &Kuerzel)
{
    return m_frame->LoadRecord(Kuerzel);
}

void TdlgObjektTyp::Suchen()
{
    m_frame->SearchRecord();
}

void TdlgObjektTyp::Loeschen()
{
    m_frame->DeleteRecord();
}

void TdlgObjektTyp::PreisFestlegen()
{
    m_frame->EditPrice();
}

void TdlgObjektTyp::reject()
{
    // A refusal, for instance after a failed save, keeps the dialog open with its input.
    if (!m_frame->MayLeave())
        return;
    QDialog::reject();
}
