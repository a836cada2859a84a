#pragma once

#include "foundation/money/currencytable.h"

#include "foundation/ui/controls/roweditdialog.h"

#include <QList>
#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class TQSCurrencyCalc;
class TQSDBGrid;

// "Währungen": the rows of table WAEHRUNG with a form for the current row, and the lead and
// second currency of the currency object, which cannot be deleted. Moving to another row or
// starting a new one stores the row being edited first; closing drops it.
class TDlgQSCurrency : public TRowEditDialog
{
    Q_OBJECT

public:
    // calc: the currency object whose lead and second currency are shown; may be null.
    TDlgQSCurrency(QWidget *owner, const QSqlDatabase &cn, const TQSCurrencyCalc *calc);


protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    bool LoadRows(const QString &select = QString());
    void FillGrid();
    void SelectGridRow(int index) override;
    void SelectRow(int index) override;
    int RowIndexOfGridRow(int gridRow) const override;
    int RowCount() const override { return int(m_rows.size()); }
    QVariant RowKey(int index) const override;
    void ShowFields(const TCurrItem &row);
    void EnableFields();
    void UpdateButtons();

    void StartInsert() override;
    bool Post() override;
    bool ReadFields(TCurrItem &row) const;

    void OnFieldEdited();
    void OnKursExit();
    void OnLoeschen();

    TCurrencyTable m_table;
    QString m_firstCurr;
    QString m_secondCurr;
    QList<TCurrItem> m_rows;
    bool m_opened = false;
    bool m_kursMessage = false; // the rate's message is showing; its focus change is no exit

    TQSDBGrid *grdCurrency = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *lblFirstCurr = nullptr;
    QLabel *lblSecCurr = nullptr;
    QLineEdit *edKuerzel = nullptr;
    QLineEdit *edAnzeige = nullptr;
    QLineEdit *edBez = nullptr;
    QLineEdit *edKurs = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnSchliessen = nullptr;
};

// Shows the editor modally and releases it, then the currency object reads the list anew (a
// database error passes on); returns the editor's modal result.
int ExecCurrencyDlg(QWidget *owner, const QSqlDatabase &cn, TQSCurrencyCalc *calc);
// The main window's "Währungen...": the editor on the program's connection and CurrencyCalc.
void ExecCurrencyDlg(QWidget *owner);
