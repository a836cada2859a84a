#pragma once

#include "foundation/core/datetime.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TDDDateEdit;

// Asks for a period of whole days ("vom" to "bis") or, in single-date mode, for one date. In
// range mode "OK" is enabled exactly when "bis" lies at least MinDiff days after "vom"; a
// changed "vom" moves "bis" to "vom" + MinDiff.
class TDlgQSGetZeitraum : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgQSGetZeitraum(QWidget *owner = nullptr);

    // Sets the mode, the least difference and both dates (whole days), then the rule for "OK".
    void Setup(bool ZeitRaum, int MinDiff, const TDateTime &Von, const TDateTime &Bis,
               const QString &Caption, const QString &Prompt);

    // The chosen days; in single-date mode both are the one date.
    TDateTime Von() const;
    TDateTime Bis() const;

    int MinDiff() const { return m_minDiff; }
    bool ZeitRaum() const { return m_zeitRaum; }

private:
    void VonChanged();
    void UpdateOK();

    QGroupBox *m_group = nullptr;
    QLabel *lblPrompt = nullptr;
    QLabel *lblvon = nullptr;
    QLabel *lblbis = nullptr;
    TDDDateEdit *devon = nullptr;
    TDDDateEdit *debis = nullptr;
    QPushButton *btnOK = nullptr;
    int m_minDiff = 0;
    bool m_zeitRaum = false;
};

// Shows the dialog modally, centred on its owner. On OK writes the chosen days into Von and Bis
// (in single-date mode both get the one date) and returns true; on cancel changes nothing.
// An empty caption or prompt keeps the mode's own text.
bool ExecZeitraumDlg(QWidget *owner, bool ZeitRaum, int MinDiff, TDateTime &Von, TDateTime &Bis,
                     const QString &Caption = QString(), const QString &Prompt = QString());
