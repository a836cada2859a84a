#pragma once

#include "billing/rechnummer.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// The format of the invoice numbers: running, or year (and month) with a running part of so
// many digits. Numbers only ever grow: the next one shown is what the next invoice takes.
class TDlgNumKreisFormat : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgNumKreisFormat(QWidget *owner = nullptr);

    // The choices as the dialog holds them.
    TRechNumFormat Format() const;
    void accept() override;

private:
    void Choose(int format, bool reset);
    void StartwertEdited();
    void ShowNext();

    qint64 m_last = 0;
    QRadioButton *m_format[4] {};
    QSpinBox *m_stellen = nullptr;
    QLineEdit *m_start = nullptr;
    QLabel *m_next = nullptr;
    QString m_acceptedStart;
};
