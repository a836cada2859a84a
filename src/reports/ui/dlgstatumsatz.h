#pragma once

#include "reports/stattagesauswertung.h"
#include "reports/statumsatzleistung.h"
#include "reports/statumsatzmonat.h"
#include "reports/ui/dlgliste.h"

class QComboBox;
class QCheckBox;
class QRadioButton;

// The controls the revenue lists share: the basis (" Basis "), the revenue kind
// (" Umsatzart  ") and, on the page "Erweitert", the booking and customer filters
// (" Herkunft / Kategorie ", each " --- alle ---" for no filter).
class TStatUmsatzControls
{
public:
    TStatUmsatzControls(QVBoxLayout *allgemein, QVBoxLayout *erweitert);

    TStatUmsatzArt Art() const;
    TStatHerkunft Herkunft() const;
    TStatUmsatzAnzeige Anzeige() const;

    QRadioButton *rbBrutto = nullptr;
    QRadioButton *rbNetto = nullptr;
    QRadioButton *rbMwSt = nullptr;
    QWidget *gbFilter = nullptr;
    QRadioButton *rbGesamtUmsatz = nullptr;
    QRadioButton *rbLogisUmsatz = nullptr;
    QRadioButton *rbServiceUmsatz = nullptr;
    QComboBox *cbBuchKategorie = nullptr;
    QComboBox *cbBuchHerkunft = nullptr;
    QComboBox *cbKndKategorie = nullptr;
    QComboBox *cbKndHerkunft = nullptr;
};

// The monthly revenue of a year, booked or invoiced.
class TDlgListeUmsatzMonat : public TDlgListe
{
    Q_OBJECT

public:
    TDlgListeUmsatzMonat(QWidget *owner, bool fakturiert);

protected:
    TReportSource Source() override;

    QComboBox *cbJahr = nullptr;
    TStatUmsatzControls Controls;

private:
    bool m_fakturiert;
};

class TDlgListeUmsatzGebucht : public TDlgListeUmsatzMonat
{
    Q_OBJECT

public:
    explicit TDlgListeUmsatzGebucht(QWidget *owner = nullptr) : TDlgListeUmsatzMonat(owner, false)
    {
    }
};

class TDlgListeUmsatzFakturiert : public TDlgListeUmsatzMonat
{
    Q_OBJECT

public:
    explicit TDlgListeUmsatzFakturiert(QWidget *owner = nullptr) : TDlgListeUmsatzMonat(owner, true)
    {
    }
};

// The booked revenue of a period per service, or for lodging per posting text.
class TDlgListeGebuchtNach : public TDlgListe
{
    Q_OBJECT

public:
    TDlgListeGebuchtNach(QWidget *owner, TUmsatzListe liste);

protected:
    TReportSource Source() override;

    QCheckBox *cbIndiText = nullptr;
    QComboBox *cbJahr = nullptr;
    TStatUmsatzControls Controls;

private:
    TUmsatzListe m_liste;
};

class TDlgListeLeistungGebucht : public TDlgListeGebuchtNach
{
    Q_OBJECT

public:
    explicit TDlgListeLeistungGebucht(QWidget *owner = nullptr)
        : TDlgListeGebuchtNach(owner, TUmsatzListe::Leistung)
    {
    }
};

class TDlgListeLogisGebucht : public TDlgListeGebuchtNach
{
    Q_OBJECT

public:
    explicit TDlgListeLogisGebucht(QWidget *owner = nullptr)
        : TDlgListeGebuchtNach(owner, TUmsatzListe::Logis)
    {
    }
};

class TDlgListeMasterGebucht : public TDlgListeGebuchtNach
{
    Q_OBJECT

public:
    explicit TDlgListeMasterGebucht(QWidget *owner = nullptr)
        : TDlgListeGebuchtNach(owner, TUmsatzListe::Master)
    {
    }
};

// The day evaluation of a period; the detailed variant prints through its own layouts.
class TDlgListeTagesAusw : public TDlgListe
{
    Q_OBJECT

public:
    TDlgListeTagesAusw(QWidget *owner, bool detail);

protected:
    TReportSource Source() override { return TagesAuswertungSource(Period(), m_detail); }

private:
    bool m_detail;
};

void ExecTagesAuswertung(QWidget *owner, bool Detailliert);
