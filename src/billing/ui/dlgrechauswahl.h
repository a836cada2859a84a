#pragma once

#include "billing/rechfilter.h"
#include "foundation/core/listmodel.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTableView;
class TDlgRechFilter;

// One open invoice of the pick list.
struct TRechZeile
{
    int Nr = 0;
    int BuchNr = 0;
    int KndNr = 0;
    TDateTime Datum;
    QString Name1, Name2;
    double Saldo = 0;
};

// The open invoices (a balance of at least one cent either way, no cancelled pair: OffenSql),
// sorted and filtered as the user chooses; hands back the chosen invoice's number and booking.
class TdlgRechAuswahl : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgRechAuswahl(QWidget *owner = nullptr);

    int RechNr = -1;
    int BuchNr = -1;

    TListModel<TRechZeile> &Liste() { return m_model; }
    TDlgRechFilter *RechFilter() const { return m_filter; }
    // Reads the list again in the chosen order and applies the filter.
    void OpenList();
    void accept() override;

private:
    void Filtern();

    QComboBox *m_sort = nullptr;
    QTableView *m_grid = nullptr;
    QPushButton *m_ok = nullptr;
    TDlgRechFilter *m_filter = nullptr;
    TListModel<TRechZeile> m_model;
};

// The pick dialog: true with the invoice's number and booking after OK; false with both -1.
bool ExecRechAuswahl(QWidget *owner, int &RechNr, int &BuchNr);
