#pragma once

#include "frontdesk/meldeschein.h"

#include <QDialog>

class QListWidget;
class QListWidgetItem;

// "Meldescheine": the guests of a booking, one of them marked as the guest the form is made
// for; "Drucken" prints the forms and the dialog stays open.
class TDlgMeldeschein : public QDialog
{
    Q_OBJECT
public:
    TDlgMeldeschein(QWidget *owner, int BuchNr);

    TMeldeschein &Daten() { return m_daten; }
    // Marks the guest of the list's row (the check boxes follow: exactly one ticked).
    void Markiere(int row);
    void Drucken();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FillList();
    void ItemChanged(QListWidgetItem *item);

    TMeldeschein m_daten;
    QListWidget *m_list = nullptr;
    bool m_loaded = false;
    bool m_filling = false;
};

// The registration forms of booking BuchNr; true only when closed with OK, which the dialog
// does not offer.
bool ExecMeldeschein(QWidget *owner, int BuchNr);
