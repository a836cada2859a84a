#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TVKTPreisRegel;

// The dialog of the monthly price model (client variant VKT): the day price and the maximum
// month price of the first month with the day from which the month price is charged, and the
// day price of the following months. It lives in the booking layer beside the model, since the
// model opens it for the price editor of any window.
class TDlgVKTPreisregel : public QDialog
{
    Q_OBJECT

public:
    TDlgVKTPreisregel(QWidget *owner, TVKTPreisRegel &Regel);

    QLineEdit *edTag = nullptr;
    QLineEdit *edMonat = nullptr;
    QLineEdit *edMonatBasis = nullptr;
    QLineEdit *edFolgeMonat = nullptr;
    QPushButton *pbDelPreis = nullptr;
    QPushButton *pbOK = nullptr;
    QPushButton *pbCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pbOKClick();
    void pbDelPreisClick();

    TVKTPreisRegel &Regel; // not owned
};

// Lets the monthly price model open this dialog; called once when the windows are set up.
void InstallVKTPreisRegelEditor();
