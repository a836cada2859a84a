/*
 * Declares one shared dialog for master-data lists and a thin class for each list. The base holds
 * the sort controls and builds the report; a derived class supplies its TStammListe value and, for
 * customers, a filter.
 */
#pragma once

#include "reports/stammlisten.h"
#include "reports/ui/dlgliste.h"

class QComboBox;
class QLabel;
class QRadioButton;

// A master-data list: the order on the page "Erweitert" ("aufsteigend" or "absteigend").
class TDlgStammListe : public TDlgListe
{
    Q_OBJECT

public:
    TDlgStammListe(QWidget *owner, TStammListe liste);

    TStammListeAuswahl Auswahl() const;

protected:
    TReportSource Source() override;
    // Called by Auswahl(). Lists that do not override it pass an empty filter.
    virtual TKundenFilter Filter() const { return {}; }

    // Set once by the constructor; it tells Auswahl() which list to request.
    TStammListe m_liste;
    QComboBox *cbSortierung = nullptr;
    QRadioButton *rbAufsteigend = nullptr;
    QRadioButton *rbAbsteigend = nullptr;
};

// The customer list adds three filters and the number of customers that pass them.
class TListeKunden : public TDlgStammListe
{
    Q_OBJECT

public:
    explicit TListeKunden(QWidget *owner = nullptr);

protected:
    TKundenFilter Filter() const override;

private:
    // Connected to all three boxes and also called once at the end of the constructor.
    void FilterChanged();

    QComboBox *lcLand = nullptr;
    QComboBox *lcKategorie = nullptr;
    QComboBox *lcHerkunft = nullptr;
    QLabel *lblAnzahl = nullptr;
};

// Fixes the list so that the dialog can be created from an owner alone, as the classes below do
// for theirs.
class TListeLeistungen : public TDlgStammListe
{
    Q_OBJECT
public:
    explicit TListeLeistungen(QWidget *owner = nullptr)
        : TDlgStammListe(owner, TStammListe::Leistungen)
    {
    }
};

class TListeLeistungskategorien : public TDlgStammListe
{
    Q_OBJECT
public:
    explicit TListeLeistungskategorien(QWidget *owner = nullptr)
        : TDlgStammListe(owner, TStammListe::Leistungskategorien)
    {
    }
};

class TListeObjekte : public TDlgStammListe
{
    Q_OBJECT
public:
    explicit TListeObjekte(QWidget *owner = nullptr) : TDlgStammListe(owner, TStammListe::Objekte)
    {
    }
};

class TListeObjektKategorien : public TDlgStammListe
{
    Q_OBJECT
public:
    explicit TListeObjektKategorien(QWidget *owner = nullptr)
        : TDlgStammListe(owner, TStammListe::Objektkategorien)
    {
    }
};
