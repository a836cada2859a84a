#pragma once

#include "reports/reinigungslisten.h"
#include "reports/ui/dlgliste.h"

class QCheckBox;

// The cleaning list or, with Hausdamen, the housekeeper list of a day; the rooms by number, or
// by group or floor first.
class TDlgReinigungsListe : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgReinigungsListe(QWidget *owner = nullptr, bool Hausdamen = false);

    TReinigungsAuswahl Auswahl() const;

protected:
    TReportSource Source() override;

private:
    bool m_hausdamen;
    QCheckBox *cbSortierungGruppe = nullptr;
    QCheckBox *cbSortierungEtage = nullptr;
    QCheckBox *cbNurBelegt = nullptr;
};

class TDlgHausdamenListe : public TDlgReinigungsListe
{
    Q_OBJECT

public:
    explicit TDlgHausdamenListe(QWidget *owner = nullptr) : TDlgReinigungsListe(owner, true) { }
};

void ExecReinigungsListe(QWidget *owner);
