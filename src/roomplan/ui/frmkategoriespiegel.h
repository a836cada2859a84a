#pragma once

#include "roomplan/ui/frmzimmerplan.h"

class QDateEdit;

// "Kategoriespiegel": the room plan window with its own plan data, undo list and selection,
// which follows booking changes made in other windows, is positioned on any day by a date
// field, returns to the configured category filter and sort order when the plan settings
// change, and shows no portal line in its hints.
class TfrmKategorieSpiegel : public TfrmZimmerplan
{
    Q_OBJECT

public:
    explicit TfrmKategorieSpiegel(QWidget *owner = nullptr);

    QDateEdit *ShowThisDate() const { return dpeShowThisDate; }

protected:
    bool KeepsFilterOnPlanChange() const override { return false; }
    THintArt BarHintArt() const override { return THintArt::Spiegel; }
    bool event(QEvent *event) override;

private:
    QDateEdit *dpeShowThisDate = nullptr;
};
