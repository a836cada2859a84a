#pragma once

#include <QDialog>
#include <QVariant>

// A dialog that edits the rows of a grid one at a time in a form beside it: browsing, editing
// a stored row, or entering a new one. Moving to another row or starting a new one stores the
// row being edited first; closing drops it.
class TRowEditDialog : public QDialog
{
    Q_OBJECT
public:
    enum TEditState { esBrowse, esEdit, esInsert };

    using QDialog::QDialog;
    TEditState State() const { return m_state; }

public slots:
    void reject() override;

protected:
    virtual int RowCount() const = 0;
    virtual int RowIndexOfGridRow(int gridRow) const = 0;
    // Moves the grid's selection to a row (none for -1) and nothing else.
    virtual void SelectGridRow(int index) = 0;
    // Makes a row the current one and shows it in the fields.
    virtual void SelectRow(int index) = 0;
    // What finds a row again after the rows were read anew.
    virtual QVariant RowKey(int index) const = 0;
    virtual void StartInsert() = 0;
    // Stores the row being edited; true when there was none or it was stored.
    virtual bool Post() = 0;

    void Cancel();
    void OnCurrentRowChanged(int gridRow);
    void OnNeu();
    void OnSpeichern();

    int m_current = -1; // the current row; -1 while inserting or without rows
    int m_beforeInsert = -1;
    TEditState m_state = esBrowse;
    bool m_filling = false; // our own changes of fields and selection are no user edits
};
