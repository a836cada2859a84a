#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class TBuchung;
class TReserv;
class TGast;

// Fixes a guest's own arrival and departure where they differ from the room's period.
class TdlgSetGastvonbis : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgSetGastvonbis(QWidget *parent = nullptr);

    TBuchung *Buch = nullptr;
    TReserv *res = nullptr;
    TGast *gast = nullptr;

    QLabel *lblRes = nullptr;
    QLabel *lblGast = nullptr;
    QDateEdit *devon = nullptr;
    QDateEdit *debis = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOkClick();
};

// Shows the dialog for the stay; true when it was closed with OK.
bool ExecSetGastvonbisDlg(TBuchung *Buch, TReserv *res, TGast *gast);
// Makes the bookings use the dialog.
void InstallSetGastvonbisDialog();
