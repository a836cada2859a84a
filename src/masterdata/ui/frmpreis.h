#pragma once

#include "booking/prices/preis.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// Edits one price of one list: its kind and key (for a new price), rhythm, default amount, tax
// code, net flag, billing and rules. It works on a copy of the price and writes nothing; the
// caller takes the copy after OK and saves it.
class TFrmPreis : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPreis(QWidget *owner = nullptr);

    void Init(const TPreis &PT, bool New, bool Edit);
    const TPreis &Preis() const { return FPreis; }

    QGroupBox *pnNew = nullptr;
    QComboBox *cbTyp = nullptr;
    QComboBox *leChoise = nullptr;
    QLineEdit *edBez = nullptr;
    QGroupBox *pnWerte = nullptr;
    QComboBox *cbRhythmus = nullptr;
    QLineEdit *ceVGPreis = nullptr;
    QComboBox *cbSteuer = nullptr;
    QCheckBox *cbNetto = nullptr;
    QToolButton *sbRegeln = nullptr;
    QGroupBox *pnAbrechnung = nullptr;
    QRadioButton *rbIntervallbeginn = nullptr;
    QRadioButton *rbIntervallende = nullptr;
    QRadioButton *rbProPerson = nullptr;
    QRadioButton *rbPauschal = nullptr;
    QGroupBox *pnVorgaben = nullptr;
    QLineEdit *edKategorie = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetNewMode();
    void SetEditMode();
    void SetViewMode();
    void PriceToControls();
    bool ControlsToPrice();
    void FillRhythmusList();
    void LoadChoiceList();
    void ShowKategorie();
    void UpdatePanels();
    void cbTypChange();
    void leChoiseCloseUp(int index);
    void cbRhythmusChange();
    void sbRegelnClick();
    void btnOkClick();
    void Preismodified();
    void SetChoosersOpen(bool open);
    void SetValuesOpen(bool open);

    TPreis FPreis;
    QString FPlName;
    bool FNew = false;
    bool FEdit = false;
    bool FShown = false;
    bool FFilling = false;
    bool modified = false;
    TRhythmusList RList;
};

// The right of the main window's "Preislisten": it also decides who sets a price in the
// editors of rooms, categories, services, packages and rates.
inline constexpr int PreislistenRecht = 119;
// Whether the logged-in user may set prices.
bool MayEditPrices();

// Opens the price editor on a copy of the price; true when the user confirmed a change, and
// only then does the price take the edited values. A user without the right of the price lists
// is refused (a message) before it opens for a new or changed price.
bool EditPreis(QWidget *owner, TPreis &Preis, bool New, bool Edit);
