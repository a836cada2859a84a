#pragma once

#include "reports/ui/dlgliste.h"
#include "reports/zahlungsliste.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

// "Zahlungsliste": the payments of today, yesterday or a period, of every cash desk or one,
// sorted by a chosen key; keeps no options.
class TDlgZahlungsListe : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgZahlungsListe(QWidget *owner = nullptr);

    TZahlungslisteAuswahl Auswahl() const;

protected:
    TReportSource Source() override { return ZahlungslisteSource(Auswahl()); }

private:
    void NurKasseChanged();

    QCheckBox *cbNurKasse = nullptr;
    QComboBox *cbKassen = nullptr;
    QComboBox *cbSortierung = nullptr;
    QRadioButton *rbAufsteigend = nullptr;
    QRadioButton *rbAbsteigend = nullptr;
};

void ExecZahlungsListe(QWidget *owner);
