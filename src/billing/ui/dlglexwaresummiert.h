#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class TDDDateEdit;
class TExportDateiEdit;

// The daily cash totals of a period for Lexware, with their protocol.
class TdlgLexwareSummiert : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgLexwareSummiert(QWidget *owner = nullptr);

    bool Export();

private:
    TExportDateiEdit *edExportFile = nullptr;
    QCheckBox *cbWriteHeaders = nullptr;
    TDDDateEdit *edVon = nullptr;
    TDDDateEdit *edBis = nullptr;
    QPushButton *pbExport = nullptr;
};

void ExecLexwareSummiert(QWidget *owner);
