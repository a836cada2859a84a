#include "masterdata/ui/dlgobjekttyp.h"

#include "booking/accounts/leistkontostkz.h"
#include "db/tables/OBJTYP.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/objekttypaccess.h"
#include "masterdata/ui/frmpreis.h"
#include "masterdata/ui/keyedit.h"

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

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setMinimumWidth(90);
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_state = new TRecordFormState(m_status, this);
    m_binding = new TFieldBinding(*m_objt, this);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcObjektTyp"));
    m_pages->addTab(CreateGeneralPage(), QStringLiteral("Allgemein"));
    m_pages->addTab(CreateExtendedPage(), QStringLiteral("Erweitert"));
    m_pages->addTab(CreateTextPage(), QStringLiteral("Belegtext"));
    m_pages->addTab(CreateChannelPage(), QStringLiteral("Hotel-Spider"));
    m_pages->addTab(CreateInfoPage(), QStringLiteral("Info"));

    auto button = [](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnNeu = button("btnNeu", QStringLiteral("&Neu"));
    btnSpeichern = button("btnSpeichern", QStringLiteral("S&peichern"));
    btnLoeschen = button("btnLoeschen", QStringLiteral("&Löschen"));
    btnSuchen = button("btnSuchen", QStringLiteral("&Suchen"));
    btnSchliessen = button("btnSchliessen", QStringLiteral("Schließen"));
    connect(btnNeu, &QPushButton::clicked, this, &TdlgObjektTyp::Neu);
    connect(btnSpeichern, &QPushButton::clicked, this, [this] { (void)Speichern(); });
    connect(btnLoeschen, &QPushButton::clicked, this, &TdlgObjektTyp::Loeschen);
    connect(btnSuchen, &QPushButton::clicked, this, &TdlgObjektTyp::Suchen);
    connect(btnSchliessen, &QPushButton::clicked, this, &TdlgObjektTyp::reject);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnNeu, btnSpeichern, btnLoeschen, btnSuchen})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral("Status")));
    buttons->addWidget(m_status);
    buttons->addWidget(btnSchliessen);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    layout->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgObjektTyp\\"));

    connect(m_binding, &TFieldBinding::Edited, m_state, &TRecordFormState::Edited);
    connect(m_state, &TRecordFormState::StateChanged, this, [this] { SetDataWndState(); });
}

TdlgObjektTyp::~TdlgObjektTyp() = default;

QWidget *TdlgObjektTyp::Bind(QWidget *control, const QString &column)
{
    control->setObjectName(column);
    m_pending.append({control, column});
    return control;
}

QWidget *TdlgObjektTyp::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Kürzel"), Bind(new QLineEdit, T::OBJT_KUERZEL));
    form->addRow(QStringLiteral("Bezeichnung"), Bind(new QLineEdit, T::OBJT_BEZ));
    auto *margin = new QHBoxLayout;
    margin->addWidget(Bind(new QSpinBox, T::OBJT_UEBERBSPANNE));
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
        form->addRow(QString(), Bind(new QCheckBox(text), column));
    };
    check(QStringLiteral("in Auslastungstatistik berücksichtigen"), T::OBJT_AUSLASTUNG);
    check(QStringLiteral("in Beherbergungsstatistik berücksichtigen"), T::OBJT_BEHERBERGUNG);
    check(QStringLiteral("Orts/Kurtaxe berechnen"), T::OBJT_KURTAXE);
    cbWaeschewechsel = new QCheckBox(QStringLiteral("Wäschewechsel alle"));
    cbWaeschewechsel->setObjectName(QStringLiteral("cbWaeschewechsel"));
    seWaeschewechsel = new QSpinBox;
    Bind(seWaeschewechsel, T::OBJT_WWECHSEL);
    connect(cbWaeschewechsel, &QCheckBox::clicked, this, &TdlgObjektTyp::LaundryClicked);
    auto *laundry = new QHBoxLayout;
    laundry->addWidget(cbWaeschewechsel);
    laundry->addWidget(seWaeschewechsel);
    laundry->addWidget(new QLabel(QStringLiteral("Tage")));
    laundry->addStretch();
    form->addRow(laundry);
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
    connect(memBelegtext, &QPlainTextEdit::textChanged, this, &TdlgObjektTyp::Edited);
    layout->addWidget(memBelegtext, 1);
    return page;
}

QWidget *TdlgObjektTyp::CreateChannelPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QString(),
                 Bind(new QCheckBox(QStringLiteral("Hotel Spider aktiv")), T::OBJT_HOTELSPIDER));
    form->addRow(QStringLiteral("RoomType ID"), Bind(new QLineEdit, T::OBJT_HSID));
    form->addRow(QStringLiteral("RoomType Name"), Bind(new QLineEdit, T::OBJT_HSNAME));
    return page;
}

QWidget *TdlgObjektTyp::CreateInfoPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Datensatz erstellt von"), Bind(new QLineEdit, T::OBJT_ErstellVon));
    form->addRow(QStringLiteral("Datum, Uhrzeit"), Bind(new TDDDateEdit, T::OBJT_ErstellDat));
    form->addRow(QStringLiteral("Letzte Änderung von"), Bind(new QLineEdit, T::OBJT_AenderVon));
    form->addRow(QStringLiteral("Datum, Uhrzeit"), Bind(new TDDDateEdit, T::OBJT_AenderDat));
    return page;
}

void TdlgObjektTyp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    try {
        for (const auto &[control, column] : std::as_const(m_pending))
            m_binding->Add(control, column);
        m_pending.clear();
        m_objt->InitData();
        m_state->Idle();
        DataToControls();
        SetDataWndState();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
}

void TdlgObjektTyp::Edited()
{
    if (!m_showing)
        m_state->Edited();
}

void TdlgObjektTyp::DataToControls()
{
    m_showing = true;
    const bool inserting = m_state->State() == DWS_INSERT;
    m_binding->Show();
    auto *kuerzel = qobject_cast<QLineEdit *>(m_binding->Control(T::OBJT_KUERZEL));
    ShowKeyEditable(kuerzel, inserting);
    cbWaeschewechsel->setChecked(m_objt->FieldValues.GetValue(T::OBJT_WWECHSEL).toInt() > 0);
    seWaeschewechsel->setMinimum(cbWaeschewechsel->isChecked() ? 1 : 0);
    seWaeschewechsel->setEnabled(cbWaeschewechsel->isChecked() && m_state->State() != DWS_INIT);
    memBelegtext->setPlainText(m_objt->ObjText.Text);
    OldSteuerKZ = m_objt->Preis->SteuerKZ;
    m_showing = false;
}

void TdlgObjektTyp::ControlsToData()
{
    m_binding->Take();
    m_objt->FieldValues.SetValue(
        T::OBJT_KUERZEL, m_objt->FieldValues.GetValue(T::OBJT_KUERZEL).toString().trimmed());
    if (!cbWaeschewechsel->isChecked())
        m_objt->FieldValues.SetValue(T::OBJT_WWECHSEL, 0);
    m_objt->ObjText.Text = memBelegtext->toPlainText();
}

void TdlgObjektTyp::SetDataWndState()
{
    const bool record = m_state->State() != DWS_INIT;
    btnSpeichern->setEnabled(record);
    btnLoeschen->setEnabled(record);
    m_pages->setEnabled(record);
    seWaeschewechsel->setEnabled(record && cbWaeschewechsel->isChecked());
    m_binding->SetColor(palette().color(record ? QPalette::Base : QPalette::Button));
}

void TdlgObjektTyp::LaundryClicked(bool checked)
{
    seWaeschewechsel->setMinimum(checked ? 1 : 0);
    seWaeschewechsel->setEnabled(checked);
    seWaeschewechsel->setValue(checked ? std::max(1, seWaeschewechsel->value()) : 0);
    Edited();
}

bool TdlgObjektTyp::Speichern()
{
    if (m_state->State() == DWS_INIT)
        return false;
    const bool inserting = m_state->State() == DWS_INSERT;
    if (inserting) {
        const QString typed
            = qobject_cast<QLineEdit *>(m_binding->Control(T::OBJT_KUERZEL))->text();
        if (const QString error = TObjektTypAccess::NewKuerzelError(typed); !error.isEmpty()) {
            ShowMsgDlg(error, mtWarning, mbOK, 0);
            m_binding->Focus(T::OBJT_KUERZEL);
            return false;
        }
    }
    try {
        ControlsToData();
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
    if (!(inserting ? m_objt->Insert() : m_objt->Update()))
        return false;
    // The category is stored: only now are its open positions offered the new tax code.
    if (!inserting && m_objt->Preis->SteuerKZ != OldSteuerKZ)
        (void)UpdatePreisSteuerKz(*m_objt->Preis, OldSteuerKZ, TDateTime::Today());
    m_state->Saved();
    DataToControls();
    return true;
}

void TdlgObjektTyp::Neu()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    m_objt->InitData();
    m_state->NewRecord();
    DataToControls();
    m_pages->setCurrentIndex(0);
    m_binding->Focus(T::OBJT_KUERZEL);
}

bool TdlgObjektTyp::LoadCategory(const QString &Kuerzel)
{
    if (!m_objt->Load({Kuerzel}))
        return false;
    m_state->Loaded();
    DataToControls();
    m_pages->setCurrentIndex(0);
    m_binding->Focus(T::OBJT_BEZ);
    return true;
}

void TdlgObjektTyp::Suchen()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    const QVariant key = ExecDDSearch(this, QStringLiteral("Objekt / Zimmerkategorien"), *m_objt,
                                      QStringLiteral("OBJT_KUERZEL"), &LastUserInput, true);
    if (key.isValid() && !key.isNull())
        LoadCategory(key.toString());
}

void TdlgObjektTyp::Loeschen()
{
    if (m_state->State() == DWS_INSERT) {
        m_objt->InitData();
        m_state->Idle();
        DataToControls();
        m_pages->setCurrentIndex(0);
        return;
    }
    // The rooms' use is told before the question, as the hotel expects; the delete checks
    // every use again inside its transaction.
    const QVariant key = m_objt->FieldValues.GetValue(T::OBJT_KUERZEL);
    if (const QString inUse = m_objt->InUseText(key); !inUse.isEmpty()) {
        ShowMsgDlg(inUse, mtWarning, mbOK, 0);
        return;
    }
    if (!TRecordFormState::ConfirmDelete())
        return;
    if (!m_objt->Delete())
        return;
    m_objt->InitData();
    m_state->Idle();
    DataToControls();
    m_pages->setCurrentIndex(0);
}

void TdlgObjektTyp::PreisFestlegen()
{
    if (EditPreis(this, *m_objt->Preis, false, true))
        m_state->Edited();
}

void TdlgObjektTyp::reject()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    QDialog::reject();
}
