/*
 * Asks for a period or a single date and enables "OK" only while the input keeps the rule. Setup
 * stores the mode and the least difference before it touches the fields, because VonChanged and
 * UpdateOK read both. After that a finished edit of devon moves debis, and a text change in either
 * field recomputes the state of btnOK. ExecZeitraumDlg runs the dialog for its callers and copies
 * the dates out on acceptance.
 */
#include "roomplan/ui/dlgqsgetzeitraum.h"

#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDlgQSGetZeitraum::TDlgQSGetZeitraum(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgQSGetZeitraum"));
    setWindowTitle(QStringLiteral("Zeitraum festlegen"));

    m_group = new QGroupBox(QStringLiteral("Zeitraum"));
    m_group->setObjectName(QStringLiteral("gbZeitraum"));
    lblPrompt = new QLabel(QStringLiteral("Bitte legen Sie einen Zeitraum fest:"));
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    lblPrompt->setStyleSheet(QStringLiteral("color: navy"));
    lblvon = new QLabel(QStringLiteral("vom:"));
    lblvon->setObjectName(QStringLiteral("lblvon"));
    lblbis = new QLabel(QStringLiteral("bis:"));
    lblbis->setObjectName(QStringLiteral("lblbis"));
    devon = new TDDDateEdit;
    devon->setObjectName(QStringLiteral("devon"));
    debis = new TDDDateEdit;
    debis->setObjectName(QStringLiteral("debis"));
    lblvon->setBuddy(devon);
    lblbis->setBuddy(debis);

    auto *fields = new QGridLayout(m_group);
    fields->addWidget(lblPrompt, 0, 0, 1, 2);
    fields->addWidget(lblvon, 1, 0);
    fields->addWidget(devon, 1, 1);
    fields->addWidget(lblbis, 2, 0);
    fields->addWidget(debis, 2, 1);

    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // Off until Setup has put in dates; UpdateOK is the place that turns it on.
    btnOK->setEnabled(false);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"));
    cancel->setObjectName(QStringLiteral("btnAbbrechen"));
    cancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // "bis" follows a finished "vom"; "OK" follows every keystroke, so that Enter after typing a
    // date before "vom" into "bis" finds it disabled.
    connect(devon, &TDDDateEdit::DateEdited, this, &TDlgQSGetZeitraum::VonChanged);
    connect(devon, &QLineEdit::textChanged, this, &TDlgQSGetZeitraum::UpdateOK);
    connect(debis, &QLineEdit::textChanged, this, &TDlgQSGetZeitraum::UpdateOK);
}

// Meant to be called once for a new dialog: single-date mode renames the label and the group, and
// a later call in range mode would not rename them back.
void TDlgQSGetZeitraum::Setup(bool zeitRaum, int minDiff, const TDateTime &von,
                              const TDateTime &bis, const QString &caption, const QString &prompt)
{
    m_zeitRaum = zeitRaum;
    m_minDiff = minDiff;
    setWindowTitle(!caption.isEmpty() ? caption
                       : zeitRaum     ? QStringLiteral("Zeitraum festlegen")
                                      : QStringLiteral("Datum festlegen"));
    lblPrompt->setText(!prompt.isEmpty() ? prompt
                           : zeitRaum    ? QStringLiteral("Bitte legen Sie einen Zeitraum fest:")
                                         : QStringLiteral("Bitte legen Sie ein Datum fest:"));
    lblbis->setVisible(zeitRaum);
    debis->setVisible(zeitRaum);
    if (!zeitRaum) {
        lblvon->setText(QStringLiteral("Datum"));
        m_group->setTitle(QStringLiteral("Datum"));
    }
    // "vom" first and then "bis", each as a change: so the caller's end date stands, and "OK"
    // follows the rule.
    devon->SetMoment(von.dateOnly());
    // With a least difference of 1 and "vom" on the 5th, this first puts "bis" on the 6th; the
    // caller's end date then replaces it.
    VonChanged();
    debis->SetMoment(bis.dateOnly());
    UpdateOK();
}

TDateTime TDlgQSGetZeitraum::Von() const
{
    return devon->Moment().dateOnly();
}

// In single-date mode debis is hidden and its content does not count, so the one date answers for
// both ends.
TDateTime TDlgQSGetZeitraum::Bis() const
{
    return m_zeitRaum ? debis->Moment().dateOnly() : Von();
}

// Replaces the end date even if it still lay far enough ahead: with a least difference of 1,
// changing "vom" to the 10th sets "bis" to the 11th, although it read the 20th. An empty or
// invalid "vom" leaves "bis" alone.
void TDlgQSGetZeitraum::VonChanged()
{
    if (m_zeitRaum && devon->IsValidInput() && !devon->IsEmpty())
        debis->SetMoment(devon->Moment().dateOnly().addDays(m_minDiff));
    UpdateOK();
}

// Tests devon first, then the mode, then debis, so the day count at the end works on two valid
// dates.
void TDlgQSGetZeitraum::UpdateOK()
{
    // No empty date and nothing that is no date: "OK" would hand back day 0.
    const auto valid = [](const TDDDateEdit *e) { return !e->IsEmpty() && e->IsValidInput(); };
    if (!valid(devon)) {
        btnOK->setEnabled(false);
        return;
    }
    if (!m_zeitRaum) {
        btnOK->setEnabled(true);
        return;
    }
    if (!valid(debis)) {
        btnOK->setEnabled(false);
        return;
    }
    // Both values are whole days, so the division leaves no rest: the 5th to the 8th gives 3. An
    // end before the start gives a negative count.
    const qint64 days = (Bis().msecs() - Von().msecs()) / TDateTime::MSecsPerDay;
    btnOK->setEnabled(days >= m_minDiff);
}

bool ExecZeitraumDlg(QWidget *owner, bool ZeitRaum, int MinDiff, TDateTime &Von, TDateTime &Bis,
                     const QString &Caption, const QString &Prompt)
{
    TDlgQSGetZeitraum dlg(owner);
    dlg.Setup(ZeitRaum, MinDiff, Von, Bis, Caption, Prompt);
    if (ExecModalForm(&dlg, owner, poOwnerFormCenter) != QDialog::Accepted)
        return false;
    Von = dlg.Von();
    Bis = dlg.Bis();
    return true;
}
