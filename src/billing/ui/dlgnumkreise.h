#pragma once

#include "billing/rechnummer.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QRadioButton;

// The three ranges of invoice numbers: defined in edit mode, one picked in pick mode. A pick
// hands back the range, not a number: the invoice takes its number inside its own save. A full
// range cannot be picked; the pick starts on the range that holds ZuNr (a cancelled invoice's
// number) when it has a number left, else on the first that has. When every range is full,
// "Übernehmen" is disabled and the dialog says so.
class TDlg_BraskNumKreise : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_BraskNumKreise(QWidget *owner = nullptr, bool EditMode = true, qint64 ZuNr = 0);

    // The range picked ("Übernehmen"); none after "Abbrechen" or in edit mode.
    std::optional<TNumKreis> Gewaehlt() const { return m_gewaehlt; }

    void accept() override;

private:
    bool m_editMode;
    QList<TNumKreis> m_kreise;
    QLineEdit *m_bez[3] {};
    QLineEdit *m_von[3] {};
    QLineEdit *m_bis[3] {};
    QRadioButton *m_wahl[3] {};
    std::optional<TNumKreis> m_gewaehlt;
};

// The editor of the three ranges.
void ExecNumKreise(QWidget *owner);
// The range a new invoice takes its number from (ZuNr: the number of the invoice a
// cancellation cancels, whose range comes first); none when the user cancelled or every range
// is full, and then the invoice is not saved.
std::optional<TNumKreis> SelectNumKreis(QWidget *owner, qint64 ZuNr = 0);
