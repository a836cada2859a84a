#pragma once

#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hsrefusal.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;

// "Online-Buchungen": the stays the channel manager delivered that nobody has confirmed or
// dismissed yet. Double-click opens the booking made from a stay (of a cancellation without
// booking of its own, the one its note names, of several the one chosen), "Bestätigen"
// confirms the selected stay (a new reservation's option becomes firm), "Löschen" dismisses it.
// A second page lists the reservations held back after refusals; "Freigeben" lets the next
// transfer try one again.
class TDlgHotelSpiderImport : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgHotelSpiderImport(QWidget *owner = nullptr);

    void btnBestaetigenClick();
    void btnLoeschenClick();
    void sgOnlineBuchungenDblClick(int row);
    void btnFreigebenClick();

    // Reads the inbox again and shows it, the first row selected.
    void FillGrid();
    // Reads the held-back reservations again and shows them.
    void FillHeld();
    // Each column as wide as its widest text; the room left goes to the middle columns.
    void AutoSizeGridCol();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const THSInboxRow *Selected() const;
    // The booking to open of those a row names: the only one, else the one the user chooses;
    // 0 when cancelled.
    int ChooseBooking(const QList<int> &bookings);
    void UpdateButtons();

    QList<THSInboxRow> m_rows;
    QLabel *lbDescription = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *tsNewBookings = nullptr;
    QTableWidget *sgOnlineBuchungen = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnBestaetigen = nullptr;
    QPushButton *pbClose = nullptr;
    QList<THSHeldRow> m_held;
    QWidget *tsHeld = nullptr;
    QTableWidget *sgZurueckgestellt = nullptr;
    QPushButton *btnFreigeben = nullptr;
};
