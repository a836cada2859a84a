/*
 * Shows and edits one LEISTTYP row at a time. The binding moves values between the controls and
 * the access object, while the record state held by the frame decides whether a save inserts or
 * updates and whether the description can be typed. New, search and close first ask MayLeave,
 * which is handed Speichern as a callback. DataToControls reads the record state, so each step
 * sets record and state first and refreshes the form last.
 */
#include "masterdata/ui/dlgleistungskat.h"

#include "db/tables/LEISTTYP.h"
#include "db/tables/LEISTUNG.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/leistungkataccess.h"
#include "masterdata/ui/frmpreis.h"
#include "masterdata/ui/stammform.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace LT = tbl::LEISTTYP;

namespace {

// Descriptions compare as the database compares texts.
bool KategorieVorhanden(const QString &bez)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select count(*) from %1 where %2 = :BEZ").arg(LT::TABLE, LT::LT_BEZ));
    q->SetParam(QStringLiteral("BEZ"), bez);
    q->Open();
    // A count query returns exactly one row, also for an empty table, so the field can be read
    // without testing for the end.
    return q->Field(0).toInt() > 0;
}

} // namespace

TdlgLeistungsKat::TdlgLeistungsKat(QWidget *owner)
    : QDialog(owner)
    , m_lka(std::make_unique<TLeistungkatAccess>(LT::TABLE, QStringList {LT::LT_BEZ}))
{
    setObjectName(QStringLiteral("dlgLeistungsKat"));
    setWindowTitle(QStringLiteral("Leistungskategorien"));
    m_binding = new TFieldBinding(*m_lka, this);
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcLeistungsKat"));
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Bezeichnung"), m_binding->Add(new QLineEdit, LT::LT_BEZ));
    form->addRow(QStringLiteral("Konto"), m_binding->Add(new QLineEdit, LT::LT_KONTO));
    bnPreisAssi = new QPushButton(QStringLiteral("Preis festlegen... "));
    bnPreisAssi->setObjectName(QStringLiteral("bnPreisAssi"));
    // In a QDialog a push button is an auto-default button unless told otherwise; without this,
    // Enter in a field could open the price dialog.
    bnPreisAssi->setAutoDefault(false);
    connect(bnPreisAssi, &QPushButton::clicked, this, &TdlgLeistungsKat::PreisClick);
    form->addRow(QString(), bnPreisAssi);
    m_pages->addTab(page, QStringLiteral("&Allgemein"));
    // The frame takes the finished pages and the binding, and itself supplies the info page and
    // the buttons connected below. That fixes the order: general page, frame, info page,
    // connections.
    m_frame = new TStammFormFrame(this, m_pages, m_binding, false, false);
    m_pages->addTab(m_frame->CreateInfoPage(
                        {LT::LT_ErstellVon, LT::LT_ErstellDat, LT::LT_AenderVon, LT::LT_AenderDat}),
                    QStringLiteral("Info"));
    connect(m_frame->btnInsert, &QPushButton::clicked, this, &TdlgLeistungsKat::Neu);
    connect(m_frame->btnUpdate, &QPushButton::clicked, this, [this] { (void)Speichern(); });
    connect(m_frame->btnDelete, &QPushButton::clicked, this, &TdlgLeistungsKat::Loeschen);
    connect(m_frame->btnSearch, &QPushButton::clicked, this, &TdlgLeistungsKat::Suchen);
    layout()->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgLeistungsKat\\"));
}

// Defined here because the header only forward-declares the access class, and unique_ptr needs the
// complete type to delete it.
TdlgLeistungsKat::~TdlgLeistungsKat() = default;

TRecordFormState &TdlgLeistungsKat::State()
{
    return *m_frame->State;
}

// Runs its preparation at the first show only, so a later show keeps the record and the input.
// InitData would also reset a category loaded before that first show, so ShowKategorie belongs
// after it.
void TdlgLeistungsKat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    m_lka->InitData();
    State().Idle();
    DataToControls();
}

void TdlgLeistungsKat::DataToControls()
{
    m_binding->Show();
    m_frame->ShowInfo(*m_lka);
    // The description is the key: it is entered once, for a new category.
    auto *bez = qobject_cast<QLineEdit *>(m_binding->Control(LT::LT_BEZ));
    const bool insert = State().State() == DWS_INSERT;
    bez->setReadOnly(!insert);
    // Read-only alone would still let Tab stop in the field, so a stored key leaves the focus
    // chain too.
    bez->setFocusPolicy(insert ? Qt::StrongFocus : Qt::NoFocus);
    QPalette p = bez->palette();
    // The colours come from the application's palette, because the field's own palette may still
    // carry the grey of the last call.
    p.setColor(QPalette::Base,
               QApplication::palette().color(insert ? QPalette::Base : QPalette::Button));
    bez->setPalette(p);
    if (insert)
        bez->setFocus();
}

bool TdlgLeistungsKat::Speichern()
{
    // A silent abort ends the save without a message; other exceptions are shown. Both leave the
    // state and the typed values as they are.
    try {
        m_binding->Take();
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
    const bool insert = State().State() == DWS_INSERT;
    const QString bez = m_lka->FieldValues.GetValue(LT::LT_BEZ).toString().trimmed();
    // Only a new category is checked, as the key of a stored one is locked. Because of the
    // trimming, a description of three blanks counts as empty.
    if (insert && bez.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie eine Bezeichnung an."), mtInformation, mbOK, 0);
        m_binding->Focus(LT::LT_BEZ);
        return false;
    }
    if (insert && KategorieVorhanden(bez)) {
        ShowMsgDlg(QStringLiteral("Die Kategorie \"%1\" ist bereits vorhanden. Bitte wählen Sie "
                                  "eine andere Bezeichnung.")
                       .arg(bez),
                   mtInformation, mbOK, 0);
        m_binding->Focus(LT::LT_BEZ);
        return false;
    }
    if (!(insert ? m_lka->Insert() : m_lka->Update()))
        return false;
    // The state changes before the refresh, so that DataToControls locks the description that was
    // open during the insert.
    State().Saved();
    DataToControls();
    return true;
}

void TdlgLeistungsKat::Neu()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    m_pages->setCurrentIndex(0);
    m_lka->InitData();
    State().NewRecord();
    DataToControls();
}

bool TdlgLeistungsKat::ShowKategorie(const QString &Bez)
{
    // A failed load returns before the state and the controls are touched.
    if (!m_lka->Load({Bez}))
        return false;
    State().Loaded();
    DataToControls();
    m_pages->setCurrentIndex(0);
    return true;
}

void TdlgLeistungsKat::Suchen()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    const QVariant key = ExecDDSearch(this, QStringLiteral("Leistungskategorien"), *m_lka,
                                      LT::LT_BEZ, &LastUserInput, true);
    // Without a valid key from the search the current category stays on display.
    if (key.isValid() && !key.isNull())
        (void)ShowKategorie(key.toString());
}

void TdlgLeistungsKat::Loeschen()
{
    // A category not yet saved has no row to delete, so dropping the input is enough.
    if (State().State() == DWS_INSERT) {
        m_lka->InitData();
        State().Idle();
        DataToControls();
        return;
    }
    if (!m_frame->DeleteStored(*m_lka, m_lka->KeyFieldValues.value(0)))
        return;
    m_lka->InitData();
    State().Idle();
    DataToControls();
}

void TdlgLeistungsKat::PreisClick()
{
    // The price is not a bound control, so the state has to be told of the change by hand.
    if (EditPreis(this, *m_lka->Preis, false, true))
        State().Edited();
}

// QDialog sends Escape and the window's close button through here as well, so those ways out also
// ask about unsaved input.
void TdlgLeistungsKat::reject()
{
    if (!State().MayLeave([this] { return Speichern(); }))
        return;
    QDialog::reject();
}
