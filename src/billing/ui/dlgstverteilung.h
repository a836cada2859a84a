#pragma once

#include <QDialog>

class QLabel;
class QRadioButton;
class QTableWidget;
class TDDDateEdit;
class TRechnung;

// The VAT of an invoice per tax code: the rate stored in its header and the tax worked out
// afresh from its lines at the invoice's own date, with the total.
class TdlgStVerteilung : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgStVerteilung(QWidget *owner = nullptr);

    // Shows the invoice (the caller's, not owned).
    void SetRechnung(const TRechnung &Rechnung);

private:
    QTableWidget *m_grid = nullptr;
    QLabel *m_gesamt = nullptr;
};

void ExecStVerteilung(QWidget *owner, const TRechnung &Rechnung);

// Asks, for a new invoice of a booking with services still to come, whether it bills
// everything in advance or splits up to a date.
class TdlgRechSplit : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgRechSplit(QWidget *owner = nullptr);

    bool Split() const;
    // The day up to which a split bills.
    QDate Til() const;

private:
    void Follow();

    QRadioButton *m_vorab = nullptr;
    QRadioButton *m_split = nullptr;
    QLabel *m_tilLabel = nullptr;
    TDDDateEdit *m_til = nullptr;
};
