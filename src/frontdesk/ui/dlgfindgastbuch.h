#pragma once

#include "frontdesk/buchsuche.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class TDDDateEdit;
class TSearchAnimation;

// "Buchung / Gast suchen": finds stays by name of the customer or a guest, by room,
// reservation or booking number within a period; hands the chosen one back or opens its
// booking or addresses.
class TDlgFindGastBuchung : public QDialog
{
    Q_OBJECT

public:
    TDlgFindGastBuchung(QWidget *owner, TSearchMode mode, bool useResult, bool autoClose,
                        const TDateTime &zeitPunkt);

    // The choice on OK.
    int BuchNr = 0, ResNr = 0, KndNr = 0, ZimmerNr = 0, GastNr = 0;
    TDateTime ZeitPunkt;

    QLineEdit *Eingabe() const { return m_input; }
    QRadioButton *ModeButton(TSearchMode mode) const { return m_modes[mode]; }
    QRadioButton *PeriodButton(TSuchZeitraum z) const { return m_periods[int(z)]; }
    TDDDateEdit *DateVon() const { return m_von; }
    TDDDateEdit *DateBis() const { return m_bis; }
    QTableView *Grid() const { return m_grid; }
    TSearchAnimation *Animation() const { return m_animation; }
    const TBuchSearchList &SearchList() const { return m_list; }

    void Suchen();
    void TakeLine();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ModeChanged(bool byModeButton);
    void EnableResultButtons();
    void EditAddress(bool master);
    void EditBooking();
    const TBuchSearchInfo *Current() const;

    TSearchMode m_mode;
    bool UseResult;
    bool autoClose;
    bool m_shown = false;
    TBuchSearchList m_list;

    QRadioButton *m_modes[4] = {};
    QRadioButton *m_periods[4] = {};
    QLabel *m_inputLabel = nullptr;
    QLineEdit *m_input = nullptr;
    TDDDateEdit *m_am = nullptr;
    TDDDateEdit *m_ab = nullptr;
    TDDDateEdit *m_von = nullptr;
    TDDDateEdit *m_bis = nullptr;
    QLabel *m_bisLabel = nullptr;
    QPushButton *btnSuchen = nullptr;
    QPushButton *btnBuchung = nullptr;
    QPushButton *btnMaster = nullptr;
    QPushButton *btnGast = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnAbbrechen = nullptr;
    TSearchAnimation *m_animation = nullptr;
    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
};

bool ExecFindGastBuch(QWidget *owner, int &BuchNr, int &ResNr, int &KndNr, TSearchMode Mode,
                      bool UseResult, bool AutoClose, TDateTime &Datum, int &ZimmerNr,
                      int &GastNr);
