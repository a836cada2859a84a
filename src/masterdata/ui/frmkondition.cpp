/*
 * Edits one customer condition at a time, moving it between the access object m_kond, the bound
 * controls and the form state. The constructor builds the pages and registers the columns; the
 * first showEvent completes the bindings, fills the two lookup lists and shows an initialised
 * record. Neu, Speichern, LoadKondition and Loeschen share one order: change the record, then the
 * state, then call DataToControls and SetDataWndState, which both read the state. Typed input
 * enters the record in Speichern, which also serves as the save step whenever pending changes must
 * be settled first.
 */
#include "masterdata/ui/frmkondition.h"

#include "db/tables/KONDITION.h"
#include "db/tables/PREISLISTE.h"
#include "db/tables/ZAHLART.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/konditionaccess.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace KO = tbl::KONDITION;

namespace {

QPushButton *KonditionButton(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    // A push button inside a QDialog is an auto-default button unless told otherwise, and Enter in
    // an edit field would then press one of these.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmKondition::TfrmKondition(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmKondition"));
    setWindowTitle(QStringLiteral("Konditionen"));
    m_kond = std::make_unique<TKonditionAccess>();
    // The binding takes the record by reference, so m_kond has to be created before it.
    m_binding = new TFieldBinding(*m_kond, this);

    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_state = new TRecordFormState(lblStatus, this);

    m_general = new QWidget;
    auto *form = new QFormLayout(m_general);
    edBez = new QLineEdit;
    form->addRow(QStringLiteral("Bezeichnung"), Bound(edBez, KO::KOND_BEZ));
    // Names are compared and shown in upper case.
    connect(edBez, &QLineEdit::textEdited, this, [this](const QString &text) {
        // setText puts the cursor at the end, so its position is restored: typing b between A and
        // C gives AbC with the cursor at 2, then ABC with the cursor at 2 again. setText does not
        // emit textEdited, so the handler does not call itself.
        const int pos = edBez->cursorPosition();
        edBez->setText(UnicodeUpper(text));
        edBez->setCursorPosition(pos);
    });
    form->addRow(QStringLiteral("Preisliste"), Bound(new TDDLookupComboBox, KO::KOND_PREISLISTE));
    auto *rabatt = new QHBoxLayout;
    rabatt->addWidget(Bound(new QDoubleSpinBox, KO::KOND_RABATT));
    rabatt->addWidget(new QLabel(QStringLiteral("%")));
    form->addRow(QStringLiteral("Rabatt"), rabatt);
    auto *limit = new QDoubleSpinBox;
    limit->setGroupSeparatorShown(true);
    form->addRow(QStringLiteral("Kreditlimit"), Bound(limit, KO::KOND_KREDITLIMIT));
    form->addRow(QStringLiteral("Zahlungsart"), Bound(new TDDLookupComboBox, KO::KOND_ZAHLART));
    form->addRow(QStringLiteral("Skonto-Tage"), Bound(new QSpinBox, KO::KOND_SKONTOTAGE));
    auto *skonto = new QHBoxLayout;
    skonto->addWidget(Bound(new QDoubleSpinBox, KO::KOND_SKONTOSATZ));
    skonto->addWidget(new QLabel(QStringLiteral("%")));
    form->addRow(QStringLiteral("Skonto-Satz"), skonto);
    form->addRow(QStringLiteral("Netto-Tage"), Bound(new QSpinBox, KO::KOND_NETTOTAGE));

    auto *infos = new QWidget;
    auto *infoForm = new QFormLayout(infos);
    infoForm->addRow(new QLabel(QStringLiteral("Datensatzinformationen")));
    infoForm->addRow(QStringLiteral("Datensatz erstellt von"), Bound(new QLineEdit, KO::KOND_ErstellVon));
    infoForm->addRow(QStringLiteral("Datum, Uhrzeit"), Bound(new QLineEdit, KO::KOND_ErstellDat));
    infoForm->addRow(QStringLiteral("Letzte Änderung von"), Bound(new QLineEdit, KO::KOND_AenderVon));
    infoForm->addRow(QStringLiteral("Datum, Uhrzeit"), Bound(new QLineEdit, KO::KOND_AenderDat));
    // Disabling the page disables its child controls too, so the creation and change stamps can
    // only be read.
    infos->setEnabled(false);

    m_pages = new QTabWidget;
    m_pages->addTab(m_general, QStringLiteral("Allgemein"));
    m_pages->addTab(infos, QStringLiteral("Infos"));

    btnNeu = KonditionButton("btnNeu", QStringLiteral("&Neu"));
    btnSpeichern = KonditionButton("btnSpeichern", QStringLiteral("S&peichern"));
    btnLoeschen = KonditionButton("btnLoeschen", QStringLiteral("&Löschen"));
    btnSuchen = KonditionButton("btnSuchen", QStringLiteral("&Suchen"));
    btnDrucken = KonditionButton("btnDrucken", QStringLiteral("&Drucken"));
    btnSchliessen = KonditionButton("btnSchliessen", QStringLiteral("Schließen"));
    connect(btnNeu, &QPushButton::clicked, this, &TfrmKondition::Neu);
    connect(btnSpeichern, &QPushButton::clicked, this, [this] { (void)Speichern(); });
    connect(btnLoeschen, &QPushButton::clicked, this, &TfrmKondition::Loeschen);
    connect(btnSuchen, &QPushButton::clicked, this, &TfrmKondition::Suchen);
    connect(btnSchliessen, &QPushButton::clicked, this, &TfrmKondition::reject);
    auto *header = new QHBoxLayout;
    header->addStretch();
    header->addWidget(lblStatus);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnNeu, btnSpeichern, btnLoeschen, btnSuchen, btnDrucken})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnSchliessen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(header);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    // Has the layout calculated before the first show, so that sizeHint() below already covers
    // pages and buttons.
    layout->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("frmKondition\\"));

    connect(m_binding, &TFieldBinding::Edited, m_state, &TRecordFormState::Edited);
    connect(m_state, &TRecordFormState::StateChanged, this, [this] { SetDataWndState(); });
}

// Defined here because the header only forward-declares TKonditionAccess, and unique_ptr needs the
// complete type to delete it.
TfrmKondition::~TfrmKondition() = default;

// Queues the control until AddPending runs in showEvent and returns it, so a field can be created,
// bound and placed in one expression.
QWidget *TfrmKondition::Bound(QWidget *control, const QString &column)
{
    return m_binding->AddLater(control, column);
}

void TfrmKondition::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    // Set before the try block: a failed preparation is reported once and not repeated at the next
    // show.
    m_prepared = true;
    try {
        // Has to come first, as the steps below fetch the lookup controls from the binding and
        // then show a record in them.
        m_binding->AddPending();
        namespace PL = tbl::PREISLISTE;
        namespace ZA = tbl::ZAHLART;
        const std::unique_ptr<TQuery> lists = DDBasic->NewQuery(
            QStringLiteral("select %1 from %2 order by %1").arg(PL::PL_NAME, PL::TABLE));
        lists->Open();
        qobject_cast<TDDLookupComboBox *>(m_binding->Control(KO::KOND_PREISLISTE))
            ->SetLookupRows(*lists, PL::PL_NAME, PL::PL_NAME);
        // Inactive payment types are left out. The list shows ZA_BEZ but is keyed by ZA_NR,
        // whereas a price list uses its name for both.
        const std::unique_ptr<TQuery> types = DDBasic->NewQuery(
            QStringLiteral("select %1, %2 from %3 where %4 = 0 order by %1")
                .arg(ZA::ZA_BEZ, ZA::ZA_NR, ZA::TABLE, ZA::ZA_INAKTIV));
        types->Open();
        qobject_cast<TDDLookupComboBox *>(m_binding->Control(KO::KOND_ZAHLART))
            ->SetLookupRows(*types, ZA::ZA_BEZ, ZA::ZA_NR);
        m_kond->InitData();
        DataToControls();
        m_state->Idle();
        SetDataWndState();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
}

// Expects record and state to be up to date: the name is open for typing only in DWS_INSERT.
void TfrmKondition::DataToControls()
{
    m_binding->Show();
    edBez->setReadOnly(m_state->State() != DWS_INSERT);
}

// In DWS_INIT there is no record to work on, so the general page is locked and just the new,
// search and close buttons stay usable.
void TfrmKondition::SetDataWndState()
{
    const bool editing = m_state->State() != DWS_INIT;
    btnNeu->setEnabled(true);
    btnSuchen->setEnabled(true);
    btnSpeichern->setEnabled(editing);
    btnLoeschen->setEnabled(editing);
    btnDrucken->setEnabled(editing);
    m_general->setEnabled(editing);
    m_binding->SetColor(QApplication::palette().color(editing ? QPalette::Base : QPalette::Button));
    edBez->setReadOnly(m_state->State() != DWS_INSERT);
    // Follows SetColor because edBez is a bound control as well: while a stored condition is
    // edited, its name stays grey among the normally coloured fields.
    if (edBez->isReadOnly()) {
        QPalette p = edBez->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
        edBez->setPalette(p);
    }
}

void TfrmKondition::Neu()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    // InitData replaces the record, hence the MayLeave question before it.
    m_kond->InitData();
    m_state->NewRecord();
    DataToControls();
    SetDataWndState();
    m_pages->setCurrentIndex(0);
    edBez->setFocus();
}

// True means the record was written; MayLeave relies on that result before the form goes on.
bool TfrmKondition::Speichern()
{
    // Read before Saved() changes the state; it decides on both the key handling and insert or
    // update.
    const bool isNew = m_state->State() == DWS_INSERT;
    try {
        m_binding->Take();
        // Overrides the name that Take has just read. The edit handler leaves blanks alone and
        // does not see text set by code, so " Stamm " becomes "STAMM" only here.
        if (isNew)
            m_kond->FieldValues.SetValue(KO::KOND_BEZ, UnicodeUpper(edBez->text().trimmed()));
    } catch (const ESilentAbort &) {
        // Ends quietly, unlike the handler below, which shows the exception's text.
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
    if (!(isNew ? m_kond->Insert() : m_kond->Update()))
        return false; // shown; the form stays with its input
    m_state->Saved();
    DataToControls();
    SetDataWndState();
    return true;
}

// Replaces the record without asking about pending input; Suchen does that beforehand, and other
// callers have to do the same. If loading fails, state and controls are left alone.
void TfrmKondition::LoadKondition(const QString &bez)
{
    if (!m_kond->Load({bez}))
        return;
    m_state->Loaded();
    DataToControls();
    SetDataWndState();
    m_pages->setCurrentIndex(0);
    m_binding->Focus(KO::KOND_PREISLISTE);
}

void TfrmKondition::Suchen()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    const QVariant bez = ExecDDSearch(this, QStringLiteral("Kundenkonditionen"), *m_kond,
                                      KO::KOND_BEZ, &LastUserInput, true);
    // Nothing was picked, so the form keeps showing the current condition.
    if (!bez.isValid() || bez.isNull())
        return;
    LoadKondition(bez.toString());
}

void TfrmKondition::Loeschen()
{
    // A condition still being entered is not in the database, so it is dropped without a question
    // or a delete.
    if (m_state->State() != DWS_INSERT) {
        if (!TRecordFormState::ConfirmDelete())
            return;
        if (!m_kond->Delete())
            return; // shown; the condition stays
    }
    m_kond->InitData();
    m_state->Idle();
    DataToControls();
    SetDataWndState();
}

// Escape and the window's close button arrive here too. Returning without calling the base class
// keeps the dialog open.
void TfrmKondition::reject()
{
    if (!m_state->MayLeave([this] { return Speichern(); }))
        return;
    QDialog::reject();
}
