#pragma once

#include "foundation/dictionary/qsdataset.h"

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class TDDDataSet;
class TFieldBinding;

// Opens the dialog's data set when it is first shown. On failure the message (the error's own
// text when empty) is shown and the dialog closes once its modal loop runs; returns false then.
bool OpenDataSetOnShow(QDialog *dialog, TDDDataSet &data, const QString &failure = QString());

// An editor of a table's rows: a list of the rows with a form for the current row, bound to a
// data set on the record layer, and the buttons "Neu", "Speichern", "Löschen", "Schließen".
// Typing in the form begins editing, moving to another row or starting a new one stores the row
// being edited first, Enter in the form stores it as "Speichern" does, and closing the dialog in
// any way asks whether to store it. A derived dialog builds the data set, the binding and its
// controls, then calls FinishSetup(); it adds its own rules in CheckBeforePost.
class TRowFormDialog : public QDialog
{
    Q_OBJECT

public:
    TQSDataSet::TDataSetState State() const;

public slots:
    void reject() override;

protected:
    // openFailure: the message when the rows cannot be read.
    TRowFormDialog(QWidget *owner, const QString &name, const QString &caption,
                   const QString &openFailure);

    // The four buttons; "Neu", "Speichern" and "Löschen" on entryParent, "Schließen" on the
    // dialog. Call inside BuildControls once m_data and m_binding exist.
    void MakeButtons(QWidget *entryParent);
    // Wires the data set to the form and fixes the dialog's size around its controls.
    void FinishSetup();

    void ShowFields();
    void UpdateControls();
    void OnUserEdit();
    // Drops a new row, or deletes the current stored one (after the dialog's confirmation).
    void DeleteCurrent();

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // Called before the data set is opened on the first show.
    virtual void BeforeOpen() { }
    // The fields that are not bound, shown after the bound ones; hasRow: a row is current.
    virtual void ShowOwnFields(bool hasRow) = 0;
    // The form's controls, enabled while a row is current.
    virtual QList<QWidget *> FormControls() const = 0;
    virtual void OnInsert() = 0;
    virtual bool CheckBeforePost() = 0;
    virtual void OnLoeschen() = 0;

    TDDDataSet *m_data = nullptr;
    TFieldBinding *m_binding = nullptr;

    QPushButton *btnNeu = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnSchliessen = nullptr;

private:
    QString m_openFailure;
    bool m_opened = false;
    bool m_showing = false;
};
