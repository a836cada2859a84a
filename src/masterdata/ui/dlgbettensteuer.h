#pragma once

#include "foundation/ui/controls/editstatedialog.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QTabWidget;
class TDDAccess;
class TDDLookupComboBox;
class TDDRadioGroup;

// The bed-tax thresholds (BETTENSTEUER) as a grid editor inside the bed-tax settings: rows are
// stored at once, whatever the settings' outcome.
class TBettenSteuerSchwellen : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TBettenSteuerSchwellen(QWidget *owner = nullptr);

public slots:
    // Part of another window: Escape drops the pending row instead of closing anything.
    void reject() override;

protected:
    bool CheckBeforePost() override;

private:
    void SetInsertDefaults();
};

// "Bettensteuer": the details of the overnight tax. Its company columns change only in the
// settings' record handed in (stored with the settings' OK); "Abbrechen" leaves it as it was.
class TDlgBettenSteuer : public QDialog
{
    Q_OBJECT

public:
    TDlgBettenSteuer(QWidget *owner, TDDAccess &mandBSt, bool inklusiv);

    TDDRadioGroup *rgBerechnung = nullptr;
    TDDRadioGroup *rgBasis = nullptr;
    QTabWidget *pcArt = nullptr;
    TBettenSteuerSchwellen *Schwellen = nullptr;
    QDoubleSpinBox *edSatz = nullptr;
    QCheckBox *cbErw = nullptr;
    QCheckBox *cbKind1 = nullptr;
    QCheckBox *cbKind2 = nullptr;
    QDoubleSpinBox *edErwBetrag = nullptr;
    QDoubleSpinBox *edKind1Betrag = nullptr;
    QDoubleSpinBox *edKind2Betrag = nullptr;
    QComboBox *cbBettenSteuerAusweis = nullptr;
    TDDLookupComboBox *cbLeistung = nullptr;
    QPushButton *pbOK = nullptr;
    QPushButton *pbCancel = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowRecord();
    void BerechnungClick();
    void AusweisChange(bool byUser);
    void OkClick();

    TDDAccess &m_mand;
    bool m_inklusiv;
    bool m_shown = false;
};

// Shows the bed-tax details on the settings' record; true when they ended with OK.
bool ExecBettenSteuer(QWidget *owner, TDDAccess &mand, bool inklusiv);
