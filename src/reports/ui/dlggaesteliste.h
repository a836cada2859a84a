#pragma once

#include "reports/gaesteliste.h"
#include "reports/ui/dlgliste.h"

class QCheckBox;
class QRadioButton;

// The guests in the house on a day, by room or by name, with or without the persons not named.
class TDlgGaesteListe : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgGaesteListe(QWidget *owner = nullptr);

    TGaesteAuswahl Auswahl() const;

protected:
    TReportSource Source() override { return GaesteSource(Auswahl()); }

private:
    QRadioButton *rbSortZimmer = nullptr;
    QRadioButton *rbSortGast = nullptr;
    QCheckBox *cbOnlyNamedGuests = nullptr;
};

void ExecGaesteListe(QWidget *owner);
