/*
 * Prints the open services up to a day or within a period. The dialog brings its own day controls,
 * with four choices where TDlgListe has three. Choice enables only the edits of the checked
 * button, CheckInput tests only those, and Zeitraum turns the choice into a start and an end. The
 * base's Drucken calls CheckInput before Source, so the dates Zeitraum reads for a print have
 * passed the check.
 */
#include "reports/ui/dlgoffleistliste.h"

#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Tage stays at TListTage::Keine, so the base builds no day controls, its own date check in
// Drucken is skipped and CheckInput takes that part.
TDlgListeDef OffLeistDef()
{
    TDlgListeDef def;
    def.Name = QStringLiteral("DlgOffLeistListe");
    def.Caption = QStringLiteral("Offene Leistungen");
    def.Intro = QStringLiteral("Bitte wählen Sie das Datum bis zu einschließlich welchem offene "
                               "Leistungen angezeigt werden sollen.");
    return def;
}

} // namespace

TDlgOffLeistListe::TDlgOffLeistListe(QWidget *owner) : TDlgListe(owner, OffLeistDef())
{
    const TDateTime today = TDateTime::Today();
    auto *group = new QGroupBox(QStringLiteral(" Datum "));
    group->setObjectName(QStringLiteral("gbDatum"));
    m_heute = new QRadioButton(QStringLiteral("heute (%1)").arg(ListDateText(today)));
    m_heute->setObjectName(QStringLiteral("rbHeute"));
    m_morgen = new QRadioButton(QStringLiteral("morgen (%1)").arg(ListDateText(today.addDays(1))));
    m_morgen->setObjectName(QStringLiteral("rbMorgen"));
    m_bisTag = new QRadioButton(QStringLiteral("bis :"));
    m_bisTag->setObjectName(QStringLiteral("rbDatum"));
    m_tag = new TDDDateEdit;
    m_tag->setObjectName(QStringLiteral("edDatum"));
    m_tag->SetMoment(today);
    m_vonBis = new QRadioButton(QStringLiteral("vom :"));
    m_vonBis->setObjectName(QStringLiteral("rbVonBis"));
    m_von = new TDDDateEdit;
    m_von->setObjectName(QStringLiteral("edDatumVon"));
    m_lbBis = new QLabel(QStringLiteral("bis :"));
    m_lbBis->setObjectName(QStringLiteral("lbBis"));
    m_bis = new TDDDateEdit;
    m_bis->setObjectName(QStringLiteral("edDatumBis"));
    // The previous month.
    const QDate first = today.date().addMonths(-1);
    // Year and month come from the shifted date, so January leads to December of the year before.
    // In mid-March the range is 1 February to the last of February: one month on and one day back
    // finds the end whatever the month's length.
    const QDate von(first.year(), first.month(), 1);
    m_von->SetDate(von);
    m_bis->SetDate(von.addMonths(1).addDays(-1));
    m_heute->setChecked(true);
    auto *grid = new QGridLayout(group);
    grid->addWidget(m_heute, 0, 0, 1, 4);
    grid->addWidget(m_morgen, 1, 0, 1, 4);
    grid->addWidget(m_bisTag, 2, 0);
    grid->addWidget(m_tag, 2, 1);
    grid->addWidget(m_vonBis, 3, 0);
    grid->addWidget(m_von, 3, 1);
    grid->addWidget(m_lbBis, 3, 2);
    grid->addWidget(m_bis, 3, 3);
    AllgemeinLayout()->addWidget(group);
    for (QRadioButton *rb : {m_heute, m_morgen, m_bisTag, m_vonBis})
        connect(rb, &QRadioButton::toggled, this, &TDlgOffLeistListe::Choice);
    // The end follows a start moved beyond it.
    connect(m_von, &TDDDateEdit::DateEdited, this, [this] {
        if (m_von->IsValidInput() && m_bis->IsValidInput() && m_von->Moment() > m_bis->Moment())
            m_bis->SetMoment(m_von->Moment());
    });
    // Sets the first enabled state, as the signals were connected after m_heute was checked.
    Choice();
}

void TDlgOffLeistListe::Choice()
{
    m_tag->setEnabled(m_bisTag->isChecked());
    m_von->setEnabled(m_vonBis->isChecked());
    m_lbBis->setEnabled(m_vonBis->isChecked());
    m_bis->setEnabled(m_vonBis->isChecked());
}

bool TDlgOffLeistListe::CheckInput()
{
    if (m_bisTag->isChecked())
        return CheckDateEdit(m_tag);
    // A bad "von" ends the test, so one message appears at a time.
    if (m_vonBis->isChecked())
        return CheckDateEdit(m_von) && CheckDateEdit(m_bis);
    return true;
}

TListPeriod TDlgOffLeistListe::Zeitraum() const
{
    const TDateTime today = TDateTime::Today();
    if (m_vonBis->isChecked()) {
        const TDateTime von = m_von->Moment().dateOnly();
        // Covers a "bis" edited to before "von", which the signal on m_von does not see: the
        // period becomes the single day "von".
        return {von, std::max(von, m_bis->Moment().dateOnly())};
    }
    // This choice and the two below have no start: Von is a default TDateTime and just the end is
    // set.
    if (m_bisTag->isChecked())
        return {TDateTime(), m_tag->Moment().dateOnly()};
    return {TDateTime(), m_morgen->isChecked() ? today.addDays(1) : today};
}

TReportSource TDlgOffLeistListe::Source()
{
    const TListPeriod p = Zeitraum();
    return OffeneLeistungenSource(p.Von, p.Bis);
}

void ExecOffLeistListe(QWidget *owner)
{
    ShowModalForm(
        owner, [](QWidget *o) { return new TDlgOffLeistListe(o); }, poOwnerFormCenter);
}
