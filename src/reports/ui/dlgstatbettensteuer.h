#pragma once

#include "reports/statbettensteuer.h"
#include "reports/ui/dlgliste.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;

// The overnight tax list of a period, by the hotel's method; shows its progress per invoice in
// place of its options, and takes no second "Drucken" while a run is under way.
class TDlgListeBettenSteuer : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgListeBettenSteuer(QWidget *owner = nullptr);

protected:
    TReportSource Source() override;

private:
    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *cbOnlyBest = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *lbRecSet = nullptr;
};
