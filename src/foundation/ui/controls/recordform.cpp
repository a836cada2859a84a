/*
 * Tracks whether a form holds a new record, a stored one or none, and whether the user has changed
 * it. NewRecord, Loaded, Saved and Idle all go through Set with the changed mark cleared; Edited
 * raises that mark alone, leaves the state as it is and so emits no StateChanged. MayLeave puts
 * its question only while the mark is set.
 */
#include "foundation/ui/controls/recordform.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"

#include <QLabel>

TRecordFormState::TRecordFormState(QLabel *status, QObject *parent)
    : QObject(parent), m_status(status)
{
}

const QString &TRecordFormState::SaveQuestion()
{
    static const QString text = QStringLiteral("Möchten Sie die Änderungen speichern ?");
    return text;
}

void TRecordFormState::Set(TDataWndState state, bool changed, const QString &status)
{
    // Compared before m_state is overwritten; the signal goes out last, so a slot already reads
    // the new values. Saved() after Loaded() stays in DWS_EDIT and emits nothing.
    const bool stateChanged = state != m_state;
    m_state = state;
    m_changed = changed;
    if (m_status)
        m_status->setText(status);
    if (stateChanged)
        emit StateChanged(state);
}

void TRecordFormState::Edited()
{
    if (m_state == DWS_INIT || m_changed)
        return;
    m_changed = true;
    if (m_status)
        m_status->setText(QStringLiteral("geändert"));
}

void TRecordFormState::NewRecord()
{
    Set(DWS_INSERT, false, QStringLiteral("neu"));
}

void TRecordFormState::Loaded()
{
    Set(DWS_EDIT, false, QString());
}

void TRecordFormState::Saved()
{
    Set(DWS_EDIT, false, QStringLiteral("gespeichert"));
}

void TRecordFormState::Idle()
{
    Set(DWS_INIT, false, QString());
}

bool TRecordFormState::MayLeave(const std::function<bool()> &save)
{
    if (!m_changed)
        return true;
    return AskToStorePendingChange(save, SaveQuestion()) != TPendingClose::Stay;
}

bool TRecordFormState::ConfirmDelete()
{
    return ShowMsgDlg(QStringLiteral("Datensatz wirklich löschen ?"), mtConfirmation,
                      mbYes | mbNo, 0)
        == mrYes;
}
