/*
 * Declares a dialog with two groups of controls, one for the booking batch and one for the person
 * accounts, which share a single pair of dates and one export button. The class stores its
 * controls as pointers that start out null, so forward declarations are enough here.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDDDateEdit;
class TExportDateiEdit;

// The Lexware booking batch and person accounts of a period.
class TdlgLexwareKomplett : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgLexwareKomplett(QWidget *owner = nullptr);

    bool Export();

private:
    void UpdateControls();

    TDDDateEdit *edVon = nullptr;
    TDDDateEdit *edBis = nullptr;
    QCheckBox *cbBuchAktiv = nullptr;
    QCheckBox *cbBuchRechnungen = nullptr;
    QCheckBox *cbBuchZahlungen = nullptr;
    QCheckBox *cbBuchHeaders = nullptr;
    QLabel *lbBuchExportfile = nullptr;
    TExportDateiEdit *edBuchExportfile = nullptr;
    QCheckBox *cbPersAktiv = nullptr;
    QRadioButton *rbPersImStapel = nullptr;
    QRadioButton *rbPersAll = nullptr;
    QCheckBox *cbPersHeaders = nullptr;
    QLabel *lbPersExportfile = nullptr;
    TExportDateiEdit *edPersExportfile = nullptr;
    QPushButton *pbExport = nullptr;
};

void ExecLexwareKomplett(QWidget *owner);
