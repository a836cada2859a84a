/*
 * Lays a record dialog out around its pages and runs the cycle of new, save, delete and search for
 * it. State holds whether a record is shown or changed: edits in the binding reach it through
 * Edited, and its StateChanged comes back to SetDataWndState, which switches buttons, pages and
 * colours. ConnectSteps supplies the form's own steps, among them the save that MayLeave passes
 * on. LoadRecord, SearchRecord, DeleteRecord and EditPrice work on the record given to
 * SetRecordSteps, so that call has to come before them.
 */
#include "masterdata/ui/stammform.h"

#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/messages/msgdlg.h"
#include "masterdata/stammaccess.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/dictionary/dlgddsearch.h"
#include "masterdata/ui/frmpreis.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Made without a parent: the form takes the label over once the header joins its layout.
QLabel *Panel(const char *name, int width)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(width);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

} // namespace

TStammFormFrame::TStammFormFrame(QDialog *form, QTabWidget *pages, TFieldBinding *binding,
                                 bool withPrint, bool withNummer)
    : QObject(form), m_form(form), m_pages(pages), m_binding(binding)
{
    lblStatus = Panel("lblStatus", 90);
    // The status label has to exist first, since the state object is given it here. As a child of
    // the frame it is destroyed with the frame.
    State = new TRecordFormState(lblStatus, this);
    auto *header = new QHBoxLayout;
    if (withNummer) {
        lblNummer = Panel("edNummer", 80);
        header->addWidget(new QLabel(QStringLiteral("Nummer")));
        header->addWidget(lblNummer);
        header->addSpacing(12);
    }
    header->addWidget(new QLabel(QStringLiteral("Status")));
    header->addWidget(lblStatus);
    header->addStretch();

    auto button = [](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        // In a QDialog a push button is auto-default unless told otherwise, and Enter in an edit
        // could then click one of these.
        b->setAutoDefault(false);
        return b;
    };
    btnInsert = button("btnInsert", QStringLiteral("&Neu"));
    btnUpdate = button("btnUpdate", QStringLiteral("S&peichern"));
    btnDelete = button("btnDelete", QStringLiteral("&Löschen"));
    btnSearch = button("btnSearch", QStringLiteral("&Suchen"));
    if (withPrint)
        btnPrint = button("btnPrint", QStringLiteral("&Drucken")); // no printout of its own
    btnClose = button("btnClose", QStringLiteral("Schließen"));
    // Closing goes through reject(), the way Escape takes in a QDialog, so both end in the same
    // place.
    connect(btnClose, &QPushButton::clicked, form, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    // btnPrint is still null when the form has no printout and is skipped here.
    for (QPushButton *b : {btnInsert, btnUpdate, btnDelete, btnSearch, btnPrint})
        if (b)
            buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(header);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);

    // Without a binding no edit is noted by itself; the state then changes only through direct
    // calls such as the one in EditPrice.
    if (binding)
        connect(binding, &TFieldBinding::Edited, State, &TRecordFormState::Edited);
    connect(State, &TRecordFormState::StateChanged, this, &TStammFormFrame::SetDataWndState);
    // Applied once by hand so that the form starts without a record, whether or not a signal has
    // come. It must follow the creation of the buttons, which it uses unchecked.
    SetDataWndState(DWS_INIT);
}

// Meant to be called once per form: a second call would add further click handlers beside the
// first ones. Save is kept in a member because both the button and MayLeave need it; the button
// ignores its result.
void TStammFormFrame::ConnectSteps(std::function<void()> neu, std::function<bool()> save,
                                   std::function<void()> loeschen, std::function<void()> suchen)
{
    m_save = std::move(save);
    connect(btnInsert, &QPushButton::clicked, this, std::move(neu));
    connect(btnUpdate, &QPushButton::clicked, this, [this] { (void)m_save(); });
    connect(btnDelete, &QPushButton::clicked, this, std::move(loeschen));
    connect(btnSearch, &QPushButton::clicked, this, std::move(suchen));
}

bool TStammFormFrame::MayLeave()
{
    return State->MayLeave(m_save);
}

// An error in prepare skips the colouring and ends in a message, so it does not reach the caller
// and the form can still open.
void TStammFormFrame::FirstShow(const std::function<void()> &prepare)
{
    try {
        prepare();
        // The controls joined the binding only now: give them the state's colour.
        SetDataWndState(State->State());
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
}

// The silent abort has its own branch ahead of the general one because the refused field has
// already told the user; falling through would show a second message. The caller must not save
// after false, as take may have stopped halfway through the fields.
bool TStammFormFrame::TakeControls(const std::function<void()> &take)
{
    try {
        take();
        return true;
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
}

// Every state other than DWS_INIT counts as a record shown, a new unsaved one included, so
// "&Löschen" is also enabled for a record that DeleteRecord merely drops.
void TStammFormFrame::SetDataWndState(TDataWndState state)
{
    const bool record = state != DWS_INIT;
    btnInsert->setEnabled(true);
    btnSearch->setEnabled(true);
    btnUpdate->setEnabled(record);
    btnDelete->setEnabled(record);
    if (btnPrint)
        btnPrint->setEnabled(record);
    // Disabling the tab widget disables everything on its pages in one step, bound or not.
    m_pages->setEnabled(record);
    if (m_binding)
        m_binding->SetColor(
            QApplication::palette().color(record ? QPalette::Base : QPalette::Button));
}

void TStammFormFrame::ShowNummer(const QString &text)
{
    if (lblNummer)
        lblNummer->setText(text);
}

// The captions pair with columns by position. Call it once per frame, since m_info is only
// appended to.
QWidget *TStammFormFrame::CreateInfoPage(const QStringList &columns)
{
    m_infoColumns = columns;
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    const QStringList captions
        = {QStringLiteral("Datensatz erstellt von"), QStringLiteral("Datum, Uhrzeit"),
           QStringLiteral("Letzte Änderung von"), QStringLiteral("Datum, Uhrzeit")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edInfo%1").arg(i));
        edit->setEnabled(false);
        m_info << edit;
        form->addRow(captions[i], edit);
    }
    return page;
}

void TStammFormFrame::ShowInfo(TDDAccess &record)
{
    // Stops at the shorter list, so a form without an info page may call this and nothing happens.
    // Odd positions (1 and 3) hold the times and get the date-time format, 0 and 2 the names as
    // they are.
    for (int i = 0; i < m_info.size() && i < m_infoColumns.size(); ++i) {
        const QVariant v = record.FieldValues.GetValue(m_infoColumns[i]);
        // Who, when, who, when.
        m_info[i]->setText(i % 2 == 1 ? DDDisplayText(TFieldType::ftDateTime, v) : v.toString());
    }
}

bool TStammFormFrame::DeleteStored(TStammAccess &record, const QVariant &key)
{
    // The use is told before the question, as the hotel expects.
    if (const QString inUse = record.InUseText(key); !inUse.isEmpty()) {
        ShowMsgDlg(inUse, mtWarning, mbOK, 0);
        return false;
    }
    // Evaluated left to right: the delete runs only after the user has agreed.
    return TRecordFormState::ConfirmDelete() && record.Delete();
}

// Keeps a pointer to the record, not a copy, so the record has to live as long as the frame's
// steps can be called.
void TStammFormFrame::SetRecordSteps(TStammAccess &record, const QString &searchCaption,
                                     const QString &keyColumn,
                                     std::function<bool(const QVariant &key)> load,
                                     std::function<void()> show, const QString &focus)
{
    m_record = &record;
    m_searchCaption = searchCaption;
    m_keyColumn = keyColumn;
    m_load = std::move(load);
    m_show = std::move(show);
    m_focus = focus;
}

// Used for a search hit and for a record opened by its key. When the loader finds nothing, the
// state, the controls and the current page are left as they are.
bool TStammFormFrame::LoadRecord(const QVariant &key)
{
    if (!m_load(key))
        return false;
    State->Loaded();
    m_show();
    // The first page comes to the front before the focus is set, because an edit on a hidden page
    // does not get the keyboard.
    m_pages->setCurrentIndex(0);
    if (m_binding)
        m_binding->Focus(m_focus);
    return true;
}

// The pending change is settled first, since the search is handed the same record object that the
// form edits. m_lastSearch lives in the frame, so it lasts from one search to the next.
void TStammFormFrame::SearchRecord()
{
    if (!MayLeave())
        return;
    const QVariant key = ExecDDSearch(m_form, m_searchCaption, *m_record, m_keyColumn,
                                      &m_lastSearch, true);
    // Without a key from the search the record shown stays.
    if (key.isValid() && !key.isNull())
        LoadRecord(key);
}

void TStammFormFrame::DeleteRecord()
{
    // A record in DWS_INSERT has no stored row, so neither the use check nor the question is
    // needed. For a stored one, a refusal, a "no" or a failed delete leaves the form unchanged.
    if (State->State() != DWS_INSERT
        && !DeleteStored(*m_record, m_record->FieldValues.GetValue(m_keyColumn)))
        return;
    // The record is emptied before m_show puts it into the controls; the other way round the
    // deleted data would stay visible.
    m_record->InitData();
    State->Idle();
    m_show();
    m_pages->setCurrentIndex(0);
}

void TStammFormFrame::EditPrice()
{
    // The price is edited in a dialog of its own and not in a bound edit, so the state has to be
    // told by hand. Storing it is left to the form's save.
    if (EditPreis(m_form, *m_record->Preis, false, true))
        State->Edited();
}
