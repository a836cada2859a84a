#pragma once

#include "foundation/money/mwsttable.h"
#include "foundation/ui/controls/rowformdialog.h"

#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class TDDDateEdit;
class TQSDBGrid;

// "Steuersätze bearbeiten": the rows of table MWST of one tax code, with a form for the current
// row. A changed rate is entered as a new row with its first day, never by changing the old one.
// The rows are a data set on the record layer and the form is bound to its record; typing in
// the form begins editing, moving to another row or code or starting a new row stores the row
// being edited first, and closing asks whether to store it. The table's rules are checked
// before each post.
class TDlgQSMwst : public TRowFormDialog
{
    Q_OBJECT

public:
    // AktStKz: the code shown first; one outside 0 to 9 shows code 1. The connection must be
    // the dictionary's: the rows are read and written through it.
    TDlgQSMwst(QWidget *owner, const QSqlDatabase &cnADO, int AktStKz);

    int AktStKz() const { return m_kz; }

protected:
    void BeforeOpen() override;
    void ShowOwnFields(bool hasRow) override;
    QList<QWidget *> FormControls() const override;
    void OnInsert() override;
    bool CheckBeforePost() override;
    void OnLoeschen() override;

private:
    void BuildControls();
    void OnSatzExit();
    void OnCodeChosen(int comboIndex);

    int m_kz = 1;
    QString m_proposedText; // the text the program proposed for the rate last left

    QComboBox *cbSatz = nullptr;
    TQSDBGrid *grdMwst = nullptr;
    TDDDateEdit *edGueltigAb = nullptr;
    QLineEdit *DBEdit3 = nullptr;
    QComboBox *cbBerechnungsart = nullptr;
    QLineEdit *edBezeichnung = nullptr;
    QLineEdit *edExtKz = nullptr;
};

// Shows the editor modally on the code and releases it; returns its modal result.
int ExecMwstDlg(QWidget *owner, const QSqlDatabase &cn, int code);
// The main window's "Mehrwertsteuersätze": the editor on code 0 on the program's connection,
// then the VAT object reads the rates anew.
void ExecMwstDlg(QWidget *owner);
