#pragma once

#include "reports/ui/dlgliste.h"
#include "reports/wexaauswertungen.h"

// The cleaning evaluation, or with Fruehstueck the breakfast evaluation, of a period.
class TDlgWEXA : public TDlgListe
{
    Q_OBJECT

public:
    TDlgWEXA(QWidget *owner, bool Fruehstueck);

protected:
    TReportSource Source() override
    {
        return m_fruehstueck ? WexaFruehstueckSource(Period()) : WexaReinigungSource(Period());
    }

private:
    bool m_fruehstueck;
};

void ExecWEXAReinigung(QWidget *owner);
void ExecWEXAFruehstueck(QWidget *owner);
