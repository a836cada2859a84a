#pragma once

#include "billing/rechnungsuebersicht.h"
#include "foundation/core/listmodel.h"

#include <QWidget>

class QComboBox;
class QTableView;
class TDlgRechFilter;

// "Rechnungsübersicht": every invoice with its customer, sums and print state, sorted by a
// column of the invoice index list and optionally filtered; the way to make, edit, print and
// cancel invoices and to print the invoice list. One window at a time. It reloads when another
// window changed invoices and tells the others after each of its own changes.
class TdlgRechnungen : public QWidget
{
    Q_OBJECT
public:
    explicit TdlgRechnungen(QWidget *owner = nullptr);
    ~TdlgRechnungen() override;

    TListModel<TRechUebersichtZeile> &Liste() { return m_model; }
    TDlgRechFilter *RechFilter() const { return m_filter; }
    // The row the cursor stands on, -1 for none.
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // Whether the filter's values apply (after "&Filtern" with "Filter aktiv").
    bool Gefiltert() const { return m_gefiltert; }

    void pbFilternClick();
    void pbNeuClick();
    void pbPassantClick();
    void pbBearbeitenClick();
    void pbStornierenClick();
    void pbDruckenClick();
    void pbListeClick();
    // Reads the list again in the chosen order and stands on the invoice it stood on, else on
    // the one after it.
    void Reload();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The invoice under the cursor; 0 after the message that none is chosen.
    int GewaehlteNr();
    // Tells the other windows that invoices changed.
    void Changed();
    void Requery();

    QComboBox *m_sort = nullptr;
    QTableView *m_grid = nullptr;
    TDlgRechFilter *m_filter = nullptr;
    TListModel<TRechUebersichtZeile> m_model;
    QList<TRechUebersichtZeile> m_platz; // an emptied list whose memory the next reload takes
    bool m_gefiltert = false;
    bool m_registered = false;
};
