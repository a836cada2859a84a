#pragma once

#include "reports/kundenexport.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class TDDDateEdit;

// "Kunden Export / Serienbrief": customers chosen by ranges of their data and bookings,
// written out through the export dialog.
class TdlgExportKunden : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgExportKunden(QWidget *owner = nullptr);

    // Reads every range edit; a number or date that is no such is named and the edit left gets
    // the focus back. False then, and the values stay those last read.
    bool ReadRangeEdits(QWidget *left);
    const TKundenExportAuswahl &Auswahl() const { return m_auswahl; }
    void Exportieren();

private:
    QLineEdit *RangeEdit(const char *name);
    TDDDateEdit *DateEdit(const char *name);

    TKundenExportAuswahl m_auswahl;
    QLineEdit *edvonNr = nullptr;
    QLineEdit *edbisNr = nullptr;
    QLineEdit *edvonName = nullptr;
    QLineEdit *edbisName = nullptr;
    QLineEdit *edvonPlz = nullptr;
    QLineEdit *edbisPlz = nullptr;
    TDDDateEdit *edvonGeb = nullptr;
    TDDDateEdit *edbisGeb = nullptr;
    QLineEdit *edvonBuchAnz = nullptr;
    QLineEdit *edbisBuchAnz = nullptr;
    TDDDateEdit *edvonLastBuch = nullptr;
    TDDDateEdit *edbisLastBuch = nullptr;
    TDDDateEdit *edVonLastRes = nullptr;
    TDDDateEdit *edBisLastRes = nullptr;
    TDDDateEdit *edVonLastGast = nullptr;
    TDDDateEdit *edBisLastGast = nullptr;
    QComboBox *cbKndHerkunft = nullptr;
    QComboBox *cbKndKategorie = nullptr;
};
