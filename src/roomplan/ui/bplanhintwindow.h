#pragma once

#include "roomplan/bpdata.h"

#include <QWidget>

// The contact hint of a reservation: a small window under the mouse with the customer's name
// below the caption "Kontaktinfo". It keeps a copy of the reservation, so that a reload of the
// plan leaves it nothing to point to.
class TBPlanHintWindow : public QWidget
{
public:
    explicit TBPlanHintWindow(QWidget *owner = nullptr);

    // Shows the reservation's contact at the cursor (screen coordinates), on top and without
    // taking the focus.
    void ActivateHint(const QPoint &cursor, const TBelegItem &item);
    // Hides the window, when there is one.
    static void DeactivateHint(TBPlanHintWindow *ABPlanHintWnd);

    const TBelegItem &Item() const { return bi; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool FActivating = false;
    TBelegItem bi;
};
