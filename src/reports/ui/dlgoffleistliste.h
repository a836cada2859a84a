#pragma once

#include "reports/offeneleistungen.h"
#include "reports/ui/dlgliste.h"

class QLabel;
class QRadioButton;
class TDDDateEdit;

// "Offene Leistungen": the open positions up to today, tomorrow or a day ("bis :"), or of a
// period ("vom :", the previous month at first).
class TDlgOffLeistListe : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgOffLeistListe(QWidget *owner = nullptr);

    // The first day (0: the earliest) and the last day of the positions' start.
    TListPeriod Zeitraum() const;

protected:
    TReportSource Source() override;
    bool CheckInput() override;

private:
    void Choice();

    QRadioButton *m_heute = nullptr;
    QRadioButton *m_morgen = nullptr;
    QRadioButton *m_bisTag = nullptr;
    TDDDateEdit *m_tag = nullptr;
    QRadioButton *m_vonBis = nullptr;
    TDDDateEdit *m_von = nullptr;
    QLabel *m_lbBis = nullptr;
    TDDDateEdit *m_bis = nullptr;
};

void ExecOffLeistListe(QWidget *owner);
