#pragma once

#include "frontdesk/selectbuch.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;
class TDDDateEdit;

// "Buchung für Abrechnung auswählen": the bookings with positions to bill up to a day, with the
// open amount, and the rooms of the selected one with their guests.
class TdlgSelectBuch : public QDialog
{
    Q_OBJECT

public:
    TdlgSelectBuch(QWidget *owner, const TDateTime &Datum);

    int BuchNr = -1;

    QTreeWidget *Buchungen() const { return m_buch; }
    QTreeWidget *Zimmer() const { return m_zimmer; }
    TDDDateEdit *Datum() const { return m_datum; }
    void Aktualisieren();
    void Uebernehmen();

private:
    void ShowZimmer();

    TDDDateEdit *m_datum = nullptr;
    QTreeWidget *m_buch = nullptr;
    QTreeWidget *m_zimmer = nullptr;
    QPushButton *btnOK = nullptr;
};

int ExecSelectBuch(QWidget *owner, const TDateTime &Datum);
