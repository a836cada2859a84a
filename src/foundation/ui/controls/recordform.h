#pragma once

#include "foundation/dictionary/datawndstate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;

// What every record form shares (a form that holds one record in bound controls: the address
// form, the customer conditions, the room, category, service, package and room-rate editors):
// its edit state TDataWndState, its changed mark with the status "neu", "geändert",
// "gespeichert" or none, and its two questions. The form keeps one of these beside its
// TFieldBinding, switches its buttons on StateChanged, lets every user edit call Edited(), and
// asks MayLeave before a new record, a search and in reject() (so that its closing button,
// Escape and the title bar all ask); it stays a plain QDialog.
class TRecordFormState : public QObject
{
    Q_OBJECT

public:
    // status: the label that shows the status text; may be null.
    explicit TRecordFormState(QLabel *status, QObject *parent = nullptr);

    TDataWndState State() const { return m_state; }
    bool DataChanged() const { return m_changed; }

    // A user's edit: changed, status "geändert". Ignored while no record is shown.
    void Edited();
    // A new record was set up: state new, unchanged, status "neu".
    void NewRecord();
    // A stored record was shown: state editing, unchanged, no status.
    void Loaded();
    // The record was stored: state editing, unchanged, status "gespeichert".
    void Saved();
    // No record: state idle, unchanged, no status.
    void Idle();

    // Before a new record, a search and closing: true when the form may go on, because nothing
    // is changed or the user dropped the change, or save stored it. "Möchten Sie die Änderungen
    // speichern ?" (Yes, No, Cancel); Cancel, and a save that failed, keep the form as it is.
    bool MayLeave(const std::function<bool()> &save);
    // "Datensatz wirklich löschen ?" (Yes, No); true on Yes.
    static bool ConfirmDelete();

    static const QString &SaveQuestion();

signals:
    void StateChanged(TDataWndState state);

private:
    void Set(TDataWndState state, bool changed, const QString &status);

    QPointer<QLabel> m_status;
    TDataWndState m_state = DWS_INIT;
    bool m_changed = false;
};
