/*
 * Keeps the fields of a form and the current row of a data set in step. Signals of the set refill
 * the fields through ShowFields and switch the buttons through UpdateControls, while an edit
 * reported by the binding puts the set into editing through OnUserEdit. A derived dialog must have
 * created m_data and m_binding before MakeButtons and FinishSetup connect to them. The rows are
 * opened on the first show, and the buttons, Enter and reject all act on that same set.
 */
#include "foundation/ui/controls/rowformdialog.h"

#include "foundation/db/dberror.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/currentrowbinding.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

namespace {
QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Return in a field stores nothing by itself
    return b;
}
} // namespace

bool OpenDataSetOnShow(QDialog *dialog, TDDDataSet &data, const QString &failure)
{
    try {
        data.Open();
    } catch (const std::exception &e) {
        ShowMsgDlg(failure.isEmpty() ? ExceptionText(e) : failure, mtError, mbOK, 0);
        // Closing inside the show would end the dialog before its modal loop runs.
        QTimer::singleShot(0, dialog, &QDialog::reject);
        return false;
    }
    return true;
}

TRowFormDialog::TRowFormDialog(QWidget *owner, const QString &name, const QString &caption,
                               const QString &openFailure)
    : QDialog(owner), m_openFailure(openFailure)
{
    setObjectName(name);
    setWindowTitle(caption);
}

void TRowFormDialog::MakeButtons(QWidget *entryParent)
{
    btnNeu = MakeButton(QStringLiteral("Neu"), QStringLiteral("btnNeu"), entryParent);
    btnSpeichern
        = MakeButton(QStringLiteral("Speichern"), QStringLiteral("btnSpeichern"), entryParent);
    btnLoeschen = MakeButton(QStringLiteral("Löschen"), QStringLiteral("btnLoeschen"), entryParent);
    btnSchliessen = MakeButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen"), this);
    connect(btnNeu, &QPushButton::clicked, this, [this] { m_data->Insert(); });
    connect(btnSpeichern, &QPushButton::clicked, this, [this] { m_data->Post(); });
    connect(btnLoeschen, &QPushButton::clicked, this, [this] { OnLoeschen(); });
    connect(btnSchliessen, &QPushButton::clicked, this, &TRowFormDialog::reject);
    connect(m_binding, &TFieldBinding::Edited, this, &TRowFormDialog::OnUserEdit);
}

void TRowFormDialog::FinishSetup()
{
    m_data->AddBeforePost([this] { return CheckBeforePost(); });
    connect(m_data, &TDDDataSet::AfterInsert, this, [this] { OnInsert(); });
    // The fields are refilled only while the set is not editing, so values the user has typed are
    // not replaced by a signal that arrives in between.
    for (auto signal : {&TDDDataSet::AfterScroll, &TDDDataSet::AfterCancel, &TDDDataSet::AfterPost})
        connect(m_data, signal, this, [this] {
            if (!m_data->Editing())
                ShowFields();
        });
    connect(m_data, &TQSDataSet::StateChanged, this, &TRowFormDialog::UpdateControls);
    connect(m_data, &TQSDataSet::DataChanged, this, &TRowFormDialog::UpdateControls);

    adjustSize();
    layout()->activate(); // places the buttons, so that they can be measured
    FitClientToControl(this, btnSchliessen, 8, 8);
    setFixedSize(size());
    KeepMinimumSize(this);
    UpdateControls();
}

void TRowFormDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    // Set before the opening, so a later show neither opens the rows again nor repeats an attempt
    // that failed.
    m_opened = true;
    BeforeOpen();
    if (!OpenDataSetOnShow(this, *m_data, m_openFailure))
        return;
    ShowFields();
    UpdateControls();
}

void TRowFormDialog::keyPressEvent(QKeyEvent *event)
{
    // The form's fields leave Enter to the dialog; it stores the row.
    if (IsEnterKey(event) && m_data->Editing()) {
        const QWidget *focus = focusWidget();
        for (const QWidget *control : FormControls()) {
            // The focus may sit in a child of a form control, such as the line edit inside an
            // editable combo box, so ancestors count too. With the focus elsewhere Enter goes on
            // to QDialog.
            if (control == focus || control->isAncestorOf(focus)) {
                (void)m_data->Post(); // a refused row stays in editing with its message shown
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

TQSDataSet::TDataSetState TRowFormDialog::State() const
{
    return m_data->State();
}

void TRowFormDialog::reject()
{
    // False keeps the dialog open with its row as it stands.
    if (SettleEditedRow(*m_data))
        QDialog::reject();
}

void TRowFormDialog::ShowFields()
{
    // Filling the fields can make the binding report edits; OnUserEdit ignores them while this is
    // set, so merely showing a row does not begin editing.
    m_showing = true;
    m_binding->Show();
    ShowOwnFields(m_data->Editing() || m_data->CurrentRow() >= 0);
    m_showing = false;
}

void TRowFormDialog::UpdateControls()
{
    const bool editing = m_data->Editing();
    btnSpeichern->setEnabled(editing);
    btnNeu->setEnabled(true);
    // Editing counts by itself, so that a new row begun in an empty set can still be dropped.
    btnLoeschen->setEnabled(editing || !m_data->IsEmpty());
    const bool enabled = editing || m_data->CurrentRow() >= 0;
    for (QWidget *w : FormControls())
        w->setEnabled(enabled);
}

void TRowFormDialog::OnUserEdit()
{
    // Only the first edit of a stored row has to call Edit(); in dsEdit or dsInsert the set is
    // editing already.
    if (m_showing || m_data->State() != TQSDataSet::dsBrowse || m_data->CurrentRow() < 0)
        return;
    m_data->Edit();
}

void TRowFormDialog::DeleteCurrent()
{
    // A new row is not stored yet, so cancelling is enough to drop it; a stored row is deleted
    // even while it is being edited.
    if (m_data->State() == TQSDataSet::dsInsert) {
        m_data->Cancel();
        return;
    }
    if (m_data->CurrentRow() >= 0)
        m_data->Delete();
}
