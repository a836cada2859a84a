#pragma once

#include "foundation/money/mwsttable.h"

#include "foundation/ui/controls/roweditdialog.h"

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
class TDlgQSMwst : public TRowEditDialog
{
    Q_OBJECT

public:
    // AktStKz: the code shown first; one outside 0 to 9 shows code 1.
    TDlgQSMwst(QWidget *owner, const QSqlDatabase &cnADO, int AktStKz);

    int AktStKz() const { return m_kz; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    bool OpenData();
    // Reads the rows of the code and stands on the row starting at select, else on the first.
    bool LoadRows(int kz, const TDateTime &select = TDateTime());
    void FillGrid();
    void SelectGridRow(int index) override;
    void SelectRow(int index) override;
    int RowIndexOfGridRow(int gridRow) const override;
    int RowCount() const override { return int(m_rows.size()); }
    QVariant RowKey(int index) const override;
    void ShowFields(const TMwstRow &row);
    void EnableFields();
    void UpdateButtons();

    void StartInsert() override;
    bool Post() override;
    bool ReadFields(TMwstRow &row) const;

    void OnCodeChosen(int comboIndex);
    void OnFieldEdited();
    void OnSatzExit();
    void OnLoeschen();

    TMwstTable m_table;
    int m_kz = 1;
    QList<TMwstRow> m_rows;
    bool m_opened = false;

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
