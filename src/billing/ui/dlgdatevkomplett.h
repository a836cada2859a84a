#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDDDateEdit;
class TExportDateiEdit;

// The DATEV booking batch of a period: consultant and client number, a description, which
// records, and the file.
class TDlgDatevKomplett : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgDatevKomplett(QWidget *owner = nullptr);

    // The export of the button; true when the file was written.
    bool Export();

private:
    TDDDateEdit *edVon = nullptr;
    TDDDateEdit *edBis = nullptr;
    TExportDateiEdit *edExportfile = nullptr;
    QLineEdit *edBez = nullptr;
    QCheckBox *cbBuchRechnungen = nullptr;
    QCheckBox *cbBuchZahlungen = nullptr;
    QLineEdit *edBerater = nullptr;
    QLineEdit *edMandant = nullptr;
    QPushButton *pbExport = nullptr;
};

// Opens the dialog modally, centred on the owner.
void ExecDatevKomplett(QWidget *owner);
