#pragma once

#include <QDialog>

class QCheckBox;
class TDDDateEdit;
class TExportDateiEdit;

// The data of a period for a tax auditor, into a folder of its own below the chosen one.
class TDlgGoBDExport : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgGoBDExport(QWidget *owner = nullptr);

    bool Export();

private:
    TDDDateEdit *edVon = nullptr;
    TDDDateEdit *edBis = nullptr;
    QCheckBox *cbMandant = nullptr;
    QCheckBox *cbMwSt = nullptr;
    QCheckBox *cbRechKopf = nullptr;
    QCheckBox *cbRechPos = nullptr;
    QCheckBox *cbLeistKto = nullptr;
    TExportDateiEdit *edExport = nullptr;
};

void ExecGoBDExport(QWidget *owner);
