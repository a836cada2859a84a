#pragma once

#include "reports/steuerverteilung.h"
#include "reports/ui/dlgliste.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

// "Steuerverteilungsliste": the invoices of a period and a range of numbers; "nur offene
// Rechnungen anzeigen" is kept as "OpenOnly" under "Settings/Listen/SteuerverteilungsListe".
class TDlgSteuerverteilungsListe : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgSteuerverteilungsListe(QWidget *owner = nullptr);

    // Presets: a period when DatumBis is set, numbers when NrBis is set, the option when any
    // preset is given.
    void Preset(const TDateTime &DatumVon, const TDateTime &DatumBis, int NrVon, int NrBis,
                bool OpenOnly);
    TSteuerverteilungAuswahl Auswahl() const;

protected:
    TReportSource Source() override { return SteuerverteilungSource(Auswahl()); }
    void StoreOptions() override;

private:
    QSpinBox *edNrVon = nullptr;
    QSpinBox *edNrBis = nullptr;
    QRadioButton *rbSortNr = nullptr;
    QRadioButton *rbSortDatum = nullptr;
    QCheckBox *cbOpenOnly = nullptr;
};

void ExecSteuerverteilungsListe(QWidget *owner, const TDateTime &DatumVon,
                                const TDateTime &DatumBis, int NrVon, int NrBis, int Optionen);
