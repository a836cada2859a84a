#pragma once

#include "billing/rechfilter.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class TDDDateEdit;

// Collects a filter over the invoice file; the owner reads Werte after OK and may show the
// dialog again as often as it likes.
class TDlgRechFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgRechFilter(QWidget *owner = nullptr);

    TRechFilterWerte Werte;

    // The defaults; with ShowValues also into the controls. Under the pick dialog only open
    // invoices are offered.
    void SetValues(bool ShowValues);
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool UnterAuswahl() const;

    QLineEdit *m_nrVon = nullptr;
    QLineEdit *m_nrBis = nullptr;
    TDDDateEdit *m_datumVon = nullptr;
    TDDDateEdit *m_datumBis = nullptr;
    QCheckBox *m_offen = nullptr;
    QCheckBox *m_aktiv = nullptr;
};
