#pragma once

#include "billing/rechnummer.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QRadioButton;

// The three ranges of invoice numbers: defined in edit mode, one picked in pick mode. A pick
// hands back the range, not a number: the invoice takes its number inside its own save.
class TDlg_BraskNumKreise : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_BraskNumKreise(QWidget *owner = nullptr, bool EditMode = true);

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
// The range a new invoice takes its number from; none when the user cancelled, and then the
// invoice is not saved.
std::optional<TNumKreis> SelectNumKreis(QWidget *owner);
