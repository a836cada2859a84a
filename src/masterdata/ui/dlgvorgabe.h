#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TDDAccess;
class TDDLookupComboBox;
class TDDRadioGroup;
class TFieldBinding;

// "Einstellungen / Vorgaben": the hotel-wide defaults of the company row. OK stores them (a
// missing row is inserted with M_NR 1) and only then ends the dialog; a refused input or a
// failed write keeps it open with what was entered and leaves the running defaults as they
// were. The bed-tax details change this dialog's record and are stored with it.
class TdlgVorgabe : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgVorgabe(QWidget *owner = nullptr);
    ~TdlgVorgabe() override;

    TDDAccess *mand() const { return m_mand.get(); }
    bool mandnew() const { return m_mandnew; }

    QTabWidget *pcVorgabe = nullptr;
    QComboBox *cbLeitw = nullptr;
    QComboBox *cbZweitw = nullptr;
    QLineEdit *edCheckInZeit = nullptr;
    QLineEdit *edCheckOutZeit = nullptr;
    QComboBox *cbOption = nullptr;
    QCheckBox *cbOptionVerwerfen = nullptr;
    QSpinBox *edOptionsFinal = nullptr;
    QComboBox *cbAnzahlung = nullptr;
    QComboBox *cbSteuerLogis = nullptr;
    QComboBox *cbSteuerService = nullptr;
    TDDLookupComboBox *cbBuchHerkunft = nullptr;
    TDDLookupComboBox *cbBuchKategorie = nullptr;
    TDDLookupComboBox *cbKndHerkunft = nullptr;
    TDDLookupComboBox *cbKndKategorie = nullptr;
    QComboBox *cbRechPosSort = nullptr;
    TDDRadioGroup *rgKurtaxe = nullptr;
    TDDRadioGroup *rgBettenSteuer = nullptr;
    QLabel *lblKurtaxe = nullptr;
    QLabel *lblBettenSteuer = nullptr;
    QPushButton *btnKurtaxe = nullptr;
    QPushButton *btnBettenSteuer = nullptr;
    QComboBox *cbRechGaeste = nullptr;
    QComboBox *cbRechObjText = nullptr;
    QComboBox *cbBuchGaeste = nullptr;
    QComboBox *cbBuchObjText = nullptr;
    QComboBox *cbBaustein = nullptr;
    QPushButton *btnBausteinBearbeiten = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CreateEinstellungen();
    QWidget *CreateVorgaben();
    QWidget *CreateTaxen();
    QWidget *CreateTexte();
    template<class TControl> TControl *Bound(TControl *control, const QString &column);
    bool PrepareFields();
    void ShowRecord();
    // Takes the controls into the record; false after a message with the focus on the field.
    bool TakeRecord();
    void OkClick();
    void ModeClick(TDDRadioGroup *group, QLabel *text, QPushButton *details, const QString &tax);
    void KurtaxeDetails();
    void BettenSteuerDetails();

    std::unique_ptr<TDDAccess> m_mand;
    bool m_mandnew = false;
    bool m_prepared = false;
    TFieldBinding *m_binding = nullptr;
};

// Shows the settings modally; true when they were stored and loaded into the defaults.
bool ExecVorgabe(QWidget *owner);
