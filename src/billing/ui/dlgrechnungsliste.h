#pragma once

#include "billing/rechnungsliste.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;
class QSpinBox;
class TDDDateEdit;

// "Rechnungsliste": the days ("heute", "morgen" or "von" ... "bis"), an optional range of
// invoice numbers, the order and the two options, printed through the print manager. The
// options come back as last printed; the dialog stays open for further prints.
class TDlgRechnungsListe : public QDialog
{
    Q_OBJECT
public:
    // Presets (UseParams): the numbers when NrBis is not 0, the dates when DatumBis is not 0,
    // and "nur offene Rechnungen anzeigen".
    TDlgRechnungsListe(QWidget *owner, int NrVon, int NrBis, bool OpenOnly, bool UseParams,
                       const TDateTime &DatumVon, const TDateTime &DatumBis);

    // The values of the controls, as "Drucken" takes them.
    TRechListeWerte Werte() const;
    // "Drucken": checks the input (a message and the focus back when it is refused), stores the
    // options and prints; false when the input was refused.
    bool Drucken();

private:
    void DatumWahl();

    QRadioButton *rbHeute = nullptr;
    QRadioButton *rbMorgen = nullptr;
    QRadioButton *rbDatum = nullptr;
    TDDDateEdit *edDatumVon = nullptr;
    TDDDateEdit *edDatumBis = nullptr;
    QSpinBox *edNrVon = nullptr;
    QSpinBox *edNrBis = nullptr;
    QRadioButton *rbSortNr = nullptr;
    QRadioButton *rbSortDatum = nullptr;
    QCheckBox *cbOpenOnly = nullptr;
    QCheckBox *cbPayments = nullptr;
};

void ExecRechnungsListe(QWidget *owner, int NrVon, int NrBis, bool OpenOnly, bool UseParams,
                        const TDateTime &DatumVon, const TDateTime &DatumBis);
