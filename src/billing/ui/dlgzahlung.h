#pragma once

#include "billing/zahlungseingabe.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDDDateEdit;

// Every amount that passes the reception cash desk: the caller hands in a record with the
// proposed amount, the dialog fills it on OK; storing it is the caller's business. A confirmed
// cash payment opens the cash drawer, and the customer display shows what is paid.
class TdlgZahlung : public QDialog
{
    Q_OBJECT
public:
    TdlgZahlung(QWidget *owner, TZahlungsTyp Typ, TZahlungsPos &ZahlungsPos);

    void accept() override;

    // What the fields hold now.
    TZahlungsEingabe Eingabe() const;

private:
    void ShowFremdWrg();
    void FremdWrgChanged();
    void ErgebnisEdited();
    void ZahlungAnGeraete() const;

    TZahlungsTyp m_typ;
    TZahlungsPos &m_pos;
    QStringList m_l2; // the codes of the currency drop-down's names
    QLabel *m_saldo = nullptr;
    TDDDateEdit *m_datum = nullptr;
    QLabel *m_lblZahlart = nullptr;
    QComboBox *m_zahlart = nullptr;
    QDoubleSpinBox *m_betrag = nullptr;
    QLabel *m_lblZweck = nullptr;
    QLineEdit *m_zweck = nullptr;
    QPushButton *m_btnFremdWrg = nullptr;
    QWidget *m_pnlFremdWrg = nullptr;
    QComboBox *m_fremdWrg = nullptr;
    QDoubleSpinBox *m_ergebnis = nullptr;
};

// Shows the dialog for a movement of kind Typ; true when it closed with a confirmed payment,
// which is then in ZahlungsPos.
bool ExecZahlung(QWidget *owner, TZahlungsTyp Typ, TZahlungsPos &ZahlungsPos);
