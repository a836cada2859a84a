#pragma once

#include "foundation/ui/controls/editstatedialog.h"

class QLineEdit;
class QPushButton;
class TRoomRateAccess;

// "Room Rates": the fixed rate plans with their code, name and remark, each with its own price
// on the list "STANDARD". The rate being inserted or edited holds its price; every write of the
// row writes the price with it, and a deleted rate takes its own price along.
class TDlgRoomRate : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TDlgRoomRate(QWidget *owner = nullptr);

    TRoomRateAccess &Rate();
    QPushButton *bnPreis = nullptr;

private:
    void PreisClick();

    QLineEdit *m_nummer = nullptr;
};
