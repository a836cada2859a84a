#pragma once

#include "reports/statmonat.h"
#include "reports/ui/dlgliste.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;

// Which month a month statistic offers besides the current one.
enum class TStatMonatWahl {
    Kommend, // "kommender Monat"; a month of its own starts two months ahead
    Vorherig, // "vorheriger Monat"; a month of its own starts two months back
};

// What a month statistic's dialog is.
struct TDlgStatMonatDef
{
    QString Name;
    QString Caption;
    QString Intro;
    TStatMonatWahl Wahl = TStatMonatWahl::Kommend;
    QString OptRes; // the caption of "cbOptRes"; empty: none
};

// A month statistic's dialog: the current month, the next or previous one, or a month and year
// of its own, and "nur Haus Nr." with the houses of the rooms.
class TDlgStatMonat : public TDlgListe
{
    Q_OBJECT

public:
    TDlgStatMonat(QWidget *owner, const TDlgStatMonatDef &def);

    // The month and the house chosen; Optionen from "cbOptRes" (on when there is none).
    TStatMonatAuswahl Auswahl() const;

protected:
    QRadioButton *rbAkt = nullptr;
    QRadioButton *rbNext = nullptr; // "rbPrev" for a previous month
    QRadioButton *rbMonat = nullptr;
    QSpinBox *edMonat = nullptr;
    QSpinBox *edJahr = nullptr;
    QCheckBox *cbOptRes = nullptr;
    QCheckBox *cbNurHaus = nullptr;
    QComboBox *cbHaeuser = nullptr;

    // The group for the statistic's own options, below the month.
    QVBoxLayout *Optionen() const { return m_optionen; }

private:
    void MonatChanged();
    void NurHausChanged();

    TDlgStatMonatDef m_def;
    QVBoxLayout *m_optionen = nullptr;
};

// The occupancy statistics of a month.
class TDlgAuslastung : public TDlgStatMonat
{
    Q_OBJECT

public:
    explicit TDlgAuslastung(QWidget *owner = nullptr);

protected:
    TReportSource Source() override;
};

// The category mirror of a month.
class TDlgKategoriespiegel : public TDlgStatMonat
{
    Q_OBJECT

public:
    explicit TDlgKategoriespiegel(QWidget *owner = nullptr);

protected:
    TReportSource Source() override;
};

// The guest forecast of a month.
class TDlgGaesteUebersicht : public TDlgStatMonat
{
    Q_OBJECT

public:
    explicit TDlgGaesteUebersicht(QWidget *owner = nullptr);

protected:
    TReportSource Source() override;
};

// The accommodation statistics of a month.
class TDlgBeherbergungsListe : public TDlgStatMonat
{
    Q_OBJECT

public:
    explicit TDlgBeherbergungsListe(QWidget *owner = nullptr);

protected:
    TReportSource Source() override;

private:
    QCheckBox *cbCheckIn = nullptr;
    QCheckBox *cbHideEmptyRow = nullptr;
};

void ExecAuslastung(QWidget *owner);
void ExecBeherbergungsListe(QWidget *owner);
void ExecKategoriespiegel(QWidget *owner);
