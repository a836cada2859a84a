#pragma once

#include "reports/checkinoutliste.h"
#include "reports/ui/dlgliste.h"

class QCheckBox;
class QRadioButton;

// The arrival list ("Check-In-Liste") or the departure list ("Check-Out-Liste") of a day or
// a period; the departure list keeps "CheckedInOnly" under "Settings/Listen/Checkoutliste".
class TDlgCheckInOutListe : public TDlgListe
{
    Q_OBJECT

public:
    TDlgCheckInOutListe(QWidget *owner, bool CheckIn);

    TCheckInOutAuswahl Auswahl() const;

protected:
    TReportSource Source() override { return CheckInOutSource(Auswahl()); }
    void StoreOptions() override;

private:
    bool m_checkIn;
    QRadioButton *rbSortZimmer = nullptr;
    QRadioButton *rbSortGast = nullptr;
    QRadioButton *rbSortDatum = nullptr;
    QCheckBox *cbCheckedInOnly = nullptr;
};

void ExecCheckInOutListe(QWidget *owner, bool CheckIn);
