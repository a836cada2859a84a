#pragma once

#include "foundation/mwsttable.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class TQSDBGrid;

// "Steuersätze bearbeiten": the rows of table MWST of one tax code, with a form for the current
// row. A changed rate is entered as a new row with its first day, never by changing the old one.
// Moving to another row or code, or starting a new row, stores the row being edited first;
// closing drops it.
class TDlgQSMwst : public QDialog
{
    Q_OBJECT

public:
    enum TEditState { esBrowse, esEdit, esInsert };

    // AktStKz: the code shown first; one outside 0 to 9 shows code 1.
    TDlgQSMwst(QWidget *owner, const QSqlDatabase &cnADO, int AktStKz);

    TEditState State() const { return m_state; }
    int AktStKz() const { return m_kz; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    bool OpenData();
    // Reads the rows of the code and stands on the row starting at select, else on the first.
    bool LoadRows(int kz, const TDateTime &select = TDateTime());
    void FillGrid();
    // Moves the grid's selection to a row of m_rows (none for -1) and nothing else.
    void SelectGridRow(int index);
    // Makes a row of m_rows the current one and shows it in the fields.
    void SelectRow(int index);
    int RowIndexOfGridRow(int gridRow) const;
    void ShowFields(const TMwstRow &row);
    void EnableFields();
    void UpdateButtons();

    void StartInsert();
    // Stores the row being edited; true when there was none or it was stored.
    bool Post();
    void Cancel();
    bool ReadFields(TMwstRow &row) const;

    void OnCodeChosen(int comboIndex);
    void OnCurrentRowChanged(int gridRow);
    void OnFieldEdited();
    void OnSatzExit();
    void OnNeu();
    void OnSpeichern();
    void OnLoeschen();

    TMwstTable m_table;
    int m_kz = 1;
    QList<TMwstRow> m_rows;
    int m_current = -1; // index into m_rows; -1 while inserting or without rows
    int m_beforeInsert = -1;
    TEditState m_state = esBrowse;
    bool m_opened = false;
    bool m_filling = false; // our own changes of fields and selection are no user edits

    QComboBox *cbSatz = nullptr;
    TQSDBGrid *grdMwst = nullptr;
    QStandardItemModel *m_model = nullptr;
    QDateEdit *edGueltigAb = nullptr;
    QLineEdit *DBEdit3 = nullptr;
    QComboBox *cbBerechnungsart = nullptr;
    QLineEdit *edBezeichnung = nullptr;
    QLineEdit *edExtKz = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnSchliessen = nullptr;
};

// Shows the editor modally on the code and releases it; returns its modal result.
int ExecMwstDlg(QWidget *owner, const QSqlDatabase &cn, int code);
// The main window's "Mehrwertsteuersätze": the editor on code 0 on the program's connection,
// then the VAT object reads the rates anew.
void ExecMwstDlg(QWidget *owner);
