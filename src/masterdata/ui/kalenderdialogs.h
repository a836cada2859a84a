#pragma once

#include "foundation/ui/controls/editstatedialog.h"

class QPushButton;
class TDDLookupComboBox;

// The seasons: periods that do not overlap, each with a code from the code list.
class TDlgSaisons : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TDlgSaisons(QWidget *owner = nullptr);

    QPushButton *btnKuerzel = nullptr;

protected:
    bool CheckBeforePost() override;
    void done(int r) override;

private:
    void LoadKuerzel();
    void EditKuerzel();
    TDDLookupComboBox *m_kuerzel = nullptr;
};

// The public holidays; a second holiday on a date is stored after a question.
class TDlgFeiertage : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TDlgFeiertage(QWidget *owner = nullptr);

protected:
    bool CheckBeforePost() override;
    void done(int r) override;
};

// The events: named periods that may overlap; one that price rules name can be neither deleted
// nor renamed.
class TDlgVeranstaltungen : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TDlgVeranstaltungen(QWidget *owner = nullptr);

protected:
    bool CheckBeforePost() override;
    void done(int r) override;
};
