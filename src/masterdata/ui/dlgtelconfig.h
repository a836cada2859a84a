#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class TDDLookupComboBox;

// "Einstellungen der Telefon-Gebührenabrechnung": the call-charge billing of the hotel's
// telephone system, and the assignment of its extensions to rooms and services. OK replaces
// the stored settings in one transaction and closes only when they were stored.
class TdlgTelConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgTelConfig(QWidget *owner = nullptr);

    QCheckBox *cbAn = nullptr;
    TDDLookupComboBox *cbLeistung = nullptr;
    QCheckBox *cbZeitZeigen = nullptr;
    QCheckBox *cbNrZeigen = nullptr;
    QSpinBox *edStellenKzg = nullptr;
    QDoubleSpinBox *edSockelBetr = nullptr;
    QCheckBox *cbSockelAlsEinh = nullptr;
    QCheckBox *cbSockelAnrech = nullptr;
    QPushButton *btnTelZuord = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void TelZuordClick();
    void OkClick();

    bool m_shown = false;
};
