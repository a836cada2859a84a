#pragma once

#include "foundation/dictionary/qsdataset.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class TDDDataSet;
class TFieldBinding;
class TQSCurrencyCalc;
class TQSDBGrid;

// "Währungen": the rows of table WAEHRUNG with a form for the current row, and the lead and
// second currency, whose codes can be neither changed nor deleted. The rows are a data set on
// the record layer and the form is bound to its record; typing in the form begins editing,
// moving to another row or starting a new one stores the row being edited first, and closing
// drops it. The table's rules are checked before each post.
class TDlgQSCurrency : public QDialog
{
    Q_OBJECT

public:
    // calc: the currency object whose lead and second currency are shown; may be null. The
    // connection must be the dictionary's: the rows are read and written through it.
    TDlgQSCurrency(QWidget *owner, const QSqlDatabase &cn, const TQSCurrencyCalc *calc);

    TQSDataSet::TDataSetState State() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void ShowFields();
    void UpdateControls();
    void OnInsert();
    bool CheckBeforePost();
    void OnUserEdit();
    void OnKursExit();
    void OnLoeschen();

    TDDDataSet *m_data = nullptr;
    TFieldBinding *m_binding = nullptr;
    QString m_firstCurr;
    QString m_secondCurr;
    bool m_opened = false;
    bool m_showing = false;
    bool m_kursMessage = false; // the rate's message is showing; its focus change is no exit

    TQSDBGrid *grdCurrency = nullptr;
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
