#pragma once

#include "foundation/ui/controls/rowformdialog.h"

#include <QSqlDatabase>
#include <QStringList>

class QLabel;
class QLineEdit;
class TQSCurrencyCalc;
class TQSDBGrid;

// "Währungen": the rows of table WAEHRUNG with a form for the current row, and the lead and
// second currency, whose codes can be neither changed nor deleted. The rows are a data set on
// the record layer and the form is bound to its record; typing in the form begins editing,
// moving to another row or starting a new one stores the row being edited first, and closing
// asks whether to store it. The table's rules are checked before each post.
class TDlgQSCurrency : public TRowFormDialog
{
    Q_OBJECT

public:
    // calc: the currency object whose lead and second currency are shown; may be null. The
    // connection must be the dictionary's: the rows are read and written through it.
    TDlgQSCurrency(QWidget *owner, const QSqlDatabase &cn, const TQSCurrencyCalc *calc);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void ShowOwnFields(bool hasRow) override;
    QList<QWidget *> FormControls() const override;
    void OnInsert() override;
    bool CheckBeforePost() override;
    void OnLoeschen() override;

private:
    void BuildControls();
    void OnKursExit();

    QString m_firstCurr;
    QString m_secondCurr;
    bool m_kursMessage = false; // the rate's message is showing; its focus change is no exit

    TQSDBGrid *grdCurrency = nullptr;
    QLabel *lblFirstCurr = nullptr;
    QLabel *lblSecCurr = nullptr;
    QLineEdit *edKuerzel = nullptr;
    QLineEdit *edAnzeige = nullptr;
    QLineEdit *edBez = nullptr;
    QLineEdit *edKurs = nullptr;
};

// Shows the editor modally and releases it, then the currency object reads the list anew (a
// database error passes on); returns the editor's modal result.
int ExecCurrencyDlg(QWidget *owner, const QSqlDatabase &cn, TQSCurrencyCalc *calc);
// The main window's "Währungen...": the editor on the program's connection and CurrencyCalc.
void ExecCurrencyDlg(QWidget *owner);
