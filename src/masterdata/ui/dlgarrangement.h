#pragma once

#include "foundation/dictionary/ddsearch.h"
#include "booking/prices/preisstamm.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class TArrLstGridControl;
class TArrangementAccess;
class TDDLookupComboBox;
class TFieldBinding;
class TLeistungAccess;
class TRecordFormState;
class TStammFormFrame;

// "Arrangements": one package at a time with its name, account, costs, flags, the lodging it
// includes, its services and, for a flat-priced package, its own price. At most one package is
// the standard package. A save writes the previous standard package's cleared flag, the row, the
// price and the service lines in one transaction.
class TdlgArrangement : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgArrangement(QWidget *owner = nullptr);
    ~TdlgArrangement() override;

    TArrangementAccess &ARR() { return *m_arr; }
    TRecordFormState &State();
    TArrLstGridControl &Leistungen() { return *m_grid; }

    bool Speichern();
    void Neu();
    void Suchen();
    void Loeschen();
    bool ShowArrangement(int ArrNr);
    // Adds the service to the package's services with the stay length as its quantity.
    bool AddLeistung(int LstNr);
    void DeleteLeistung();

    QCheckBox *cbPauschal = nullptr;
    QCheckBox *cbPosAusweis = nullptr;
    QCheckBox *cbStandard = nullptr;
    QCheckBox *cbLogis = nullptr;
    QPushButton *bnPreis = nullptr;
    QLabel *lblRhythmus = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *CreateGeneralPage();
    QWidget *CreateLogisPage();
    QWidget *CreateLeistungenPage();
    void DataToControls();
    void ControlsToData();
    void SetLogisEnabled(bool on);
    void ShowLogisRhythmus();
    void PauschalClick(bool ticked);
    void PosAusweisClick(bool ticked);
    void StandardClick(bool ticked);
    void PreisClick();
    void SearchLeistung();
    // "+" and "-" on the services page, only while no cell of the grid is edited.
    bool ServiceKey(int key);

    std::unique_ptr<TArrangementAccess> m_arr;
    std::unique_ptr<TLeistungAccess> m_lst;
    TFieldBinding *m_binding = nullptr;
    TStammFormFrame *m_frame = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_leistungenPage = nullptr;
    QGroupBox *gbLogis = nullptr;
    TDDLookupComboBox *leKategorie = nullptr;
    QSpinBox *seDauer = nullptr;
    QTableView *dgLeistungen = nullptr;
    TArrLstGridControl *m_grid = nullptr;
    TRhythmusList RList;
    TLastSearchInputs LastUserInput;
    bool m_prepared = false;
    bool m_showing = false;
};
