#include "masterdata/ui/dlgleistungen.h"

#include "db/tables/LEISTUNG.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/leistungaccess.h"
#include "masterdata/ordershift.h"
#include "masterdata/ui/frmpreis.h"
#include "masterdata/ui/stammform.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace L = tbl::LEISTUNG;

TdlgLeistungen::TdlgLeistungen(QWidget *owner)
    : QDialog(owner), m_lst(std::make_unique<TLeistungAccess>(L::TABLE, QStringList {L::LST_NR}))
{
    setObjectName(QStringLiteral("dlgLeistungen"));
    setWindowTitle(QStringLiteral("Leistungen"));
    m_binding = new TFieldBinding(*m_lst, this);
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcLeistung"));
    m_pages->addTab(CreateGeneralPage(), QStringLiteral("Allgemein"));
    m_pages->addTab(CreateExtendedPage(), QStringLiteral("Erweitert"));
    m_frame = new TStammFormFrame(this, m_pages, m_binding, true);
    m_pages->addTab(m_frame->CreateInfoPage(
                        {L::LST_ErstellVon, L::LST_ErstellDat, L::LST_AenderVon, L::LST_AenderDat}),
                    QStringLiteral("Info"));
    connect(m_frame->btnInsert, &QPushButton::clicked, this, &TdlgLeistungen::Neu);
    connect(m_frame->btnUpdate, &QPushButton::clicked, this, [this] { (void)Speichern(); });
    connect(m_frame->btnDelete, &QPushButton::clicked, this, &TdlgLeistungen::Loeschen);
    connect(m_frame->btnSearch, &QPushButton::clicked, this, &TdlgLeistungen::Suchen);
    layout()->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgLeistungen\\"));
}

TdlgLeistungen::~TdlgLeistungen() = default;

TRecordFormState &TdlgLeistungen::State()
{
    return *m_frame->State;
}

QWidget *TdlgLeistungen::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    auto row = [&](const QString &caption, QWidget *control, const QString &column) {
        m_binding->Add(control, column);
        form->addRow(caption, control);
    };
    row(QStringLiteral("Bezeichung"), new QLineEdit, L::LST_BEZ);
    row(QStringLiteral("Kategorie"), new TDDLookupComboBox, L::LST_TYP);
    sePosition = new QSpinBox;
    row(QStringLiteral("Position"), sePosition, L::LST_ANZNR);
    row(QStringLiteral("Konto"), new QLineEdit, L::LST_KONTO);
    auto *kosten = new QDoubleSpinBox;
    kosten->setDecimals(2);
    kosten->setMaximum(99999999.99);
    row(QStringLiteral("Kosten"), kosten, L::LST_Kosten);
    auto *memo = new QPlainTextEdit;
    memo->setMaximumHeight(70);
    row(QStringLiteral("Interne Bemerkung"), memo, L::LST_Bemerkung);
    for (const auto &[caption, column] : {std::pair {"Als Logis deklarieren", L::LST_ASLOGIS},
                                          std::pair {"Rabattierbar", L::LST_RABATTIERBAR},
                                          std::pair {"Zusammenfaßbar", L::LST_ZUSAMMENFASSEN},
                                          std::pair {"Durchlaufender Posten", L::LST_Durchlauf}}) {
        auto *box = new QCheckBox(QString::fromUtf8(caption));
        m_binding->Add(box, column);
        form->addRow(QString(), box);
    }
    bnPreisAssi = new QPushButton(QStringLiteral("Preis festlegen"));
    bnPreisAssi->setObjectName(QStringLiteral("bnPreisAssi"));
    bnPreisAssi->setAutoDefault(false);
    connect(bnPreisAssi, &QPushButton::clicked, this, &TdlgLeistungen::PreisClick);
    form->addRow(QString(), bnPreisAssi);
    return page;
}

QWidget *TdlgLeistungen::CreateExtendedPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    cbBestandaktiv = new QCheckBox(QStringLiteral("Bestandsführung"));
    m_binding->Add(cbBestandaktiv, L::LST_Bestandaktiv);
    connect(cbBestandaktiv, &QCheckBox::clicked, this, [this](bool on) {
        SetBestandAktiv(on);
        State().Edited();
    });
    layout->addWidget(cbBestandaktiv);
    pnBestand = new QGroupBox;
    pnBestand->setObjectName(QStringLiteral("pnBestand"));
    auto *form = new QFormLayout(pnBestand);
    auto *bestand = new QLineEdit;
    auto *minBestand = new QLineEdit;
    m_binding->Add(bestand, L::LST_Bestand);
    m_binding->Add(minBestand, L::LST_MinBestand);
    form->addRow(QStringLiteral("Bestand"), bestand);
    form->addRow(QStringLiteral("Min. Bestand"), minBestand);
    layout->addWidget(pnBestand);
    layout->addStretch();
    // The board relevance of a service has no controls: its stored values are written back.
    return page;
}

void TdlgLeistungen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    m_lst->InitData();
    DataToControls();
    State().Idle();
    m_frame->SetDataWndState(DWS_INIT);
}

void TdlgLeistungen::DataToControls()
{
    m_binding->Show();
    const TDataWndState s = State().State();
    const int nr = m_lst->FieldValues.GetValue(L::LST_NR).toInt();
    m_frame->ShowNummer(s == DWS_INIT ? QString() : nr > 0 ? QString::number(nr) : QString());
    SetBestandAktiv(m_lst->FieldValues.GetValue(L::LST_Bestandaktiv).toInt() == 1);
    m_frame->ShowInfo(*m_lst);
}

void TdlgLeistungen::SetBestandAktiv(bool on)
{
    if (!on) {
        m_lst->FieldValues.SetValue(L::LST_Bestand, QVariant());
        m_lst->FieldValues.SetValue(L::LST_MinBestand, QVariant());
        for (QLatin1StringView column : {L::LST_Bestand, L::LST_MinBestand})
            if (auto *edit = qobject_cast<QLineEdit *>(m_binding->Control(column)))
                edit->clear();
    }
    pnBestand->setEnabled(on);
}

void TdlgLeistungen::ControlsToData()
{
    m_binding->Take();
    if (!cbBestandaktiv->isChecked()) {
        m_lst->FieldValues.SetValue(L::LST_Bestand, QVariant());
        m_lst->FieldValues.SetValue(L::LST_MinBestand, QVariant());
    }
}

bool TdlgLeistungen::Speichern()
{
    try {
        ControlsToData();
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
    const bool stored = State().State() == DWS_INSERT ? m_lst->Insert() : m_lst->Update();
    if (!stored)
        return false;
    sePosition->setRange(1, qMax(1, m_lst->NextListPosition() - 1));
    State().Saved();
    DataToControls();
    return true;
}

void TdlgLeistungen::Neu()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    m_lst->InitData();
    // A new service goes to the end of the list unless placed elsewhere.
    const int end = m_lst->NextListPosition();
    sePosition->setRange(1, end);
    m_lst->FieldValues.SetValue(L::LST_ANZNR, end);
    State().NewRecord();
    DataToControls();
    m_frame->ShowNummer(QStringLiteral("#NEU#"));
    m_pages->setCurrentIndex(0);
    m_binding->Focus(L::LST_BEZ);
}

bool TdlgLeistungen::ShowLeistung(int LstNr)
{
    if (!m_lst->Load({LstNr}))
        return false;
    sePosition->setRange(1, qMax(1, m_lst->NextListPosition() - 1));
    State().Loaded();
    DataToControls();
    m_pages->setCurrentIndex(0);
    m_binding->Focus(L::LST_BEZ);
    return true;
}

void TdlgLeistungen::Suchen()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    const QVariant nr
        = ExecDDSearch(this, QStringLiteral("Leistungen"), *m_lst, L::LST_NR, &LastUserInput, true);
    if (nr.isValid() && !nr.isNull())
        (void)ShowLeistung(nr.toInt());
}

void TdlgLeistungen::Loeschen()
{
    if (State().State() == DWS_INSERT) {
        m_lst->InitData();
        State().Idle();
        DataToControls();
        m_pages->setCurrentIndex(0);
        return;
    }
    if (!m_frame->DeleteStored(*m_lst, m_lst->KeyFieldValues.value(0)))
        return;
    m_lst->InitData();
    State().Idle();
    DataToControls();
    m_pages->setCurrentIndex(0);
}

void TdlgLeistungen::PreisClick()
{
    if (EditPreis(this, *m_lst->Preis, false, true))
        State().Edited();
}

void TdlgLeistungen::reject()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    QDialog::reject();
}
