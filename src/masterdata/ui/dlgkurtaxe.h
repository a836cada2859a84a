#pragma once

#include "foundation/ui/controls/editstatedialog.h"

// " Orts- & Kurtaxe ": the spa-tax rates, each with its description, the day from which it
// applies, the stay from which it is charged, and an amount and invoice text for adults and
// both child groups. Rows are stored at once. Two active rates never start on one day.
class TDlgKurtaxe : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TDlgKurtaxe(QWidget *owner = nullptr);

protected:
    bool CheckBeforePost() override;

private:
    void SetInsertDefaults();
};
