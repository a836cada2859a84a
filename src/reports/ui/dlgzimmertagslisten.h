#pragma once

#include "reports/ui/dlgliste.h"
#include "reports/zimmertagslisten.h"

class QCheckBox;

// The occupancy list of a day; "freie Zimmer anzeigen" is kept as "ShowAll" under
// "Settings/Listen/Belegungsliste".
class TDlgBelegungsListe : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgBelegungsListe(QWidget *owner = nullptr);

protected:
    TReportSource Source() override;
    void StoreOptions() override;

private:
    QCheckBox *cbShowAll = nullptr;
};

// The kitchen's board list of a day. The two names are one dialog, opened from two actions.
class TDlgListeVerpflegung : public TDlgListe
{
    Q_OBJECT

public:
    explicit TDlgListeVerpflegung(QWidget *owner = nullptr);

protected:
    TReportSource Source() override { return VerpflegungsSource(Period().Von); }
};

class TDlgListeVerpflegungsvorschau : public TDlgListeVerpflegung
{
    Q_OBJECT

public:
    explicit TDlgListeVerpflegungsvorschau(QWidget *owner = nullptr) : TDlgListeVerpflegung(owner)
    {
    }
};

void ExecBelegungsListe(QWidget *owner);
void ExecListeVerpflegungsvorschau(QWidget *owner);
