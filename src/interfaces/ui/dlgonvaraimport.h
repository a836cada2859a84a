#pragma once

#include "interfaces/onvaraimport.h"

#include <QDialog>

template<class Row> class TListModel;
class QPushButton;
class TQSDBGrid;

// "Onvara Buchung": the open bookings of the web portal with the room lines of the selected one;
// "Übernehmen" makes an address and a booking of it and opens the booking window on it,
// "Ablehnen" refuses it after a question. Closing recounts the open bookings and hides the main
// window's web-portal tool bar when none is left.
class TDlgOnvaraImport : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgOnvaraImport(QWidget *owner = nullptr);

    void btnUebernehmenClick();
    void btnAblehnenClick();

    void done(int result) override;

private:
    void LoadBookings();
    void ShowReservations();
    const TOVBooking *Selected() const;

    TListModel<TOVBooking> *m_bookings = nullptr;
    TListModel<TOVResLine> *m_lines = nullptr;
    TQSDBGrid *QSDBGrid1 = nullptr;
    TQSDBGrid *QSDBGrid2 = nullptr;
    QPushButton *btnUebernehmen = nullptr;
    QPushButton *btnAblehnen = nullptr;
};
