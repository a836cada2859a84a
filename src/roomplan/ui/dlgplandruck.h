#pragma once

#include "roomplan/plandruck.h"

#include <QDialog>

class QDoubleSpinBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class TDDDateEdit;

// "Belegungsplan drucken": the printer, the days to print and the margins. The margins start
// from the defaults and the user's stored values, never from the caller's; the printer and the
// margins are stored for the user when "Drucken" is pressed.
class TDlgPlandruck : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgPlandruck(QWidget *owner = nullptr);

    // Shows p's days (at least seven) with the stored printer and margins.
    void Setup(const TBPDruckProp &p);
    // The days and margins as the dialog holds them.
    TBPDruckProp Prop() const { return p; }
    QString PrinterName() const;

    // Where the settings are kept, below the user's settings.
    static inline const QString RegKey = QStringLiteral("Settings/Belegungsplan/Drucker");

private:
    void RangeClicked();
    void VonChanged();
    void Standard();
    void PrinterSetup();
    void Drucken();
    void ShowMargins(const TBPDruckProp &m);

    TBPDruckProp p;
    QLineEdit *edDrucker = nullptr;
    TDDDateEdit *devon = nullptr;
    TDDDateEdit *debis = nullptr;
    QRadioButton *rb7 = nullptr;
    QRadioButton *rb14 = nullptr;
    QRadioButton *rb31 = nullptr;
    QRadioButton *rbFrei = nullptr;
    QDoubleSpinBox *seOben = nullptr;
    QDoubleSpinBox *seUnten = nullptr;
    QDoubleSpinBox *seLinks = nullptr;
    QDoubleSpinBox *seRechts = nullptr;
};

// Shows the dialog for p; on "Drucken" p takes the dialog's days and margins and the result is
// true.
bool ExecPlandruckDlg(QWidget *owner, TBPDruckProp &p);

// The sheet and printable area of a printer, in millimetres.
TPlanDruckBlatt PlanDruckBlatt(const QPrinter &printer);

// Prints the plan for p on the user's plan printer: nothing without an installed printer;
// margins that leave no room for a row are refused with a message before the job starts.
void PrintBelegungsplan(const TBPDruckProp &p, QWidget *owner);
