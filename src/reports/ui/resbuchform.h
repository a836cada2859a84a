#pragma once

#include "foundation/core/listmodel.h"
#include "reports/resbuch.h"

#include <QWidget>

class QPushButton;
class TQSDBGrid;

// "Reservierungsbuch": every booking with its customer, period and total; a double-click opens
// the booking. It reads the bookings again when one was saved anywhere and after the booking
// dialog, keeping the booking it stood on.
class TResBuch : public QWidget
{
    Q_OBJECT

public:
    explicit TResBuch(QWidget *owner = nullptr);
    ~TResBuch() override;

    // Reads the bookings again and stands on the same booking when it is still listed.
    void Reload();
    int CurrentBuchNr() const;
    void OpenCurrent();

protected:
    bool event(QEvent *e) override;

private:
    void Goto(int row);

    TListModel<TResBuchZeile> *m_model = nullptr;
    TQSDBGrid *QSDBGrid1 = nullptr;
    QPushButton *pbClose = nullptr;
};
