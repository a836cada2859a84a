#pragma once

#include "foundation/core/listmodel.h"
#include "frontdesk/depositliste.h"
#include "frontdesk/selectbuch.h"

#include <QWidget>

class QCheckBox;
class QTableView;
class TDDDateEdit;

// "Depositverwaltung": the bookings whose deposit is still unpaid, with the rooms and guests
// of the selected one; records a deposit's payment at the reception cash desk and opens the
// booking. One window at a time.
class TfrmDeposit : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmDeposit(QWidget *owner = nullptr);
    ~TfrmDeposit() override;

    // The cash desk and the payment dialog: billing's routines unless a test sets its own.
    TKassenWege Kasse;

    const TListModel<TDepositZeile> &Model() const { return m_model; }
    const TListModel<TResZimmer> &ZimmerModel() const { return m_zimmer; }
    TDDDateEdit *AbEdit() const { return m_ab; }
    int CurrentRow() const;
    int CurrentZimmer() const;
    void SelectRow(int row);
    // Reads both lists again, keeping that booking's row when it is listed.
    void Reload(int BuchNr);

    void FilterChanged();
    void ZahlungClick();
    void BuchEditClick();

public:
    // The first size of the child window; a stored placement replaces it.
    QSize sizeHint() const override { return QSize(860, 500); }

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void BuchungChanged();

    bool m_loaded = false;
    bool m_registered = false;
    bool m_reloading = false;
    QCheckBox *m_cbUeberfaellig = nullptr;
    TDDDateEdit *m_ab = nullptr;
    QTableView *m_grid = nullptr;
    QTableView *m_gridZimmer = nullptr;
    TListModel<TDepositZeile> m_model;
    TListModel<TResZimmer> m_zimmer;
};
