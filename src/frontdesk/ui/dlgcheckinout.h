#pragma once

#include "foundation/core/listmodel.h"
#include "frontdesk/tageslisten.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class TDDDateEdit;

// The day list of arrivals or departures: the rooms of the chosen day with the selected
// room's guests, and the buttons that check a room or a guest in or out and open the booking.
// A child window of the main window; each call opens a new one with its own day.
class TdlgTagesliste : public QWidget
{
    Q_OBJECT
public:
    ~TdlgTagesliste() override;

    TDDDateEdit *DatumEdit() const { return m_datum; }
    const TListModel<TTagesRes> &ResModel() const { return m_res; }
    const TListModel<TTagesGast> &GastModel() const { return m_gast; }
    // The selected reservation's row, -1 when the list is empty.
    int CurrentRes() const;
    int CurrentGast() const;
    void SelectRes(int row);
    void SelectGast(int row);

    // Shows the list of that day, as a date chosen in the field does.
    void SetTag(const TDateTime &Tag);
    // Reads the day's list again, keeping the row of that booking and reservation when it is
    // still listed.
    void Reload(int BuchNr, int ResNr);

    void ZimmerClick();
    void GastClick();
    void BuchEditClick();

public:
    // The first size of the child window; a stored placement replaces it.
    QSize sizeHint() const override { return QSize(780, 500); }

protected:
    TdlgTagesliste(QWidget *owner, TTagesArt Art);
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    QPushButton *AddButton(const char *name, const QString &caption);
    // Connects the buttons made and closes the column with "Schließen".
    void FinishButtons();

    TTagesArt m_art;
    QPushButton *m_btnZimmer = nullptr;
    QPushButton *m_btnGast = nullptr;
    QPushButton *m_btnBuchEdit = nullptr;
    QPushButton *m_btnRechnung = nullptr; // departures only

private:
    void DatumEdited();
    void ResChanged();
    void GastChanged();
    // After a step on a listed row: reload unless the step failed.
    void AfterStep(TTagesErgebnis e, int BuchNr, int ResNr);

    TDateTime m_tag;
    bool m_loaded = false;
    bool m_registered = false;
    bool m_reloading = false;
    TDDDateEdit *m_datum = nullptr;
    QTableView *m_gridRes = nullptr;
    QTableView *m_gridGast = nullptr;
    TListModel<TTagesRes> m_res;
    TListModel<TTagesGast> m_gast;
    QLabel *m_lblBuchNr = nullptr;
    QLabel *m_lblBText = nullptr;
    QLabel *m_lblKndNr = nullptr;
    QLabel *m_lblAnzahlung = nullptr;
    QVBoxLayout *m_buttons = nullptr;
};

// "Check-In": the rooms arriving on the day that still wait for a check-in.
class TdlgCheckIn : public TdlgTagesliste
{
    Q_OBJECT
public:
    explicit TdlgCheckIn(QWidget *owner = nullptr);
};

// "Check-Out": the checked-in rooms leaving on the day.
class TdlgCheckOut : public TdlgTagesliste
{
    Q_OBJECT
public:
    explicit TdlgCheckOut(QWidget *owner = nullptr);

    void RechnungClick();
};

// Open a new arrivals or departures window in the main window's child area.
void ShowCheckIn(QWidget *mainForm);
void ShowCheckOut(QWidget *mainForm);
