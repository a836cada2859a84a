#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFieldBinding;
class TLeistungAccess;
class TRecordFormState;
class TStammFormFrame;

// "Leistungen": one service at a time with its category, account, costs, posting flags, stock
// keeping, standard price and position in the service list. A save writes the moved positions
// of the other services, the row and the price in one transaction; a new service is proposed at
// the end of the list.
class TdlgLeistungen : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgLeistungen(QWidget *owner = nullptr);
    ~TdlgLeistungen() override;

    TLeistungAccess &LST() { return *m_lst; }
    TRecordFormState &State();

    bool Speichern();
    void Neu();
    void Suchen();
    void Loeschen();
    // Shows a stored service as a search would.
    bool ShowLeistung(int LstNr);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CreateGeneralPage();
    QWidget *CreateExtendedPage();
    void DataToControls();
    void ControlsToData();
    void SetBestandAktiv(bool on);
    void PreisClick();

    std::unique_ptr<TLeistungAccess> m_lst;
    TFieldBinding *m_binding = nullptr;
    TStammFormFrame *m_frame = nullptr;
    QTabWidget *m_pages = nullptr;
    QSpinBox *sePosition = nullptr;
    QCheckBox *cbBestandaktiv = nullptr;
    QGroupBox *pnBestand = nullptr;
    QPushButton *bnPreisAssi = nullptr;
    TLastSearchInputs LastUserInput;
    bool m_prepared = false;
};
