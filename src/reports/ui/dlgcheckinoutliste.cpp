/*
 * Asks for the period and sorting of the arrival or the departure list and hands the choice on as
 * a selection. One flag, set when the dialog is made, decides the caption and whether the check
 * box for bookings without check-in exists; the methods that read the box test its pointer first.
 */
#include "reports/ui/dlgcheckinoutliste.h"

#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kCheckedInOnly = QStringLiteral("CheckedInOnly");

// Both lists share one name and one options key; the flag changes nothing but the caption.
TDlgListeDef CheckInOutDef(bool checkIn)
{
    TDlgListeDef def;
    def.Name = QStringLiteral("DlgCheckInOutListe");
    def.Caption = checkIn ? QStringLiteral("Check-In Liste / Anreiseliste")
                          : QStringLiteral("Check-Out Liste / Abreiseliste");
    def.Intro
        = QStringLiteral("Bitte wählen Sie das Datum und die Sortierung für die gewünschte Liste.");
    def.Tage = TListTage::Zeitraum;
    def.OptionsKey = QStringLiteral("Checkoutliste");
    return def;
}

} // namespace

TDlgCheckInOutListe::TDlgCheckInOutListe(QWidget *owner, bool CheckIn)
    : TDlgListe(owner, CheckInOutDef(CheckIn)), m_checkIn(CheckIn)
{
    auto *sort = AddGroup(AllgemeinLayout(), QStringLiteral("Sortierung"), "gbSortierung");
    rbSortZimmer = new QRadioButton(QStringLiteral("Zimmernummer"));
    rbSortZimmer->setObjectName(QStringLiteral("rbSortZimmer"));
    rbSortGast = new QRadioButton(QStringLiteral("Namen der Gäste"));
    rbSortGast->setObjectName(QStringLiteral("rbSortGast"));
    rbSortDatum = new QRadioButton(QStringLiteral("Datum"));
    rbSortDatum->setObjectName(QStringLiteral("rbSortDatum"));
    // Room number is the preset each time, as StoreOptions does not keep the sorting. The buttons
    // exclude each other because they end up in the same group box.
    rbSortZimmer->setChecked(true);
    for (QRadioButton *rb : {rbSortZimmer, rbSortGast, rbSortDatum})
        sort->layout()->addWidget(rb);
    // The arrival list has no such option, and the pointer stays null there.
    if (!CheckIn) {
        auto *options = AddGroup(AllgemeinLayout(), QStringLiteral("Optionen"), "gbOptionen");
        cbCheckedInOnly
            = new QCheckBox(QStringLiteral("Buchungen ohne vorheriges Check-In/Out ausblenden"));
        cbCheckedInOnly->setObjectName(QStringLiteral("cbCheckedInOnly"));
        cbCheckedInOnly->setChecked(ReadOption(kCheckedInOnly, true));
        options->layout()->addWidget(cbCheckedInOnly);
    }
}

TCheckInOutAuswahl TDlgCheckInOutListe::Auswahl() const
{
    TCheckInOutAuswahl a;
    a.CheckIn = m_checkIn;
    a.Period = Period();
    // Room number is what remains when neither of the other two is checked.
    a.Sort = rbSortGast->isChecked() ? TCheckInOutAuswahl::Gast
        : rbSortDatum->isChecked()   ? TCheckInOutAuswahl::Datum
                                     : TCheckInOutAuswahl::Zimmer;
    // Always false for the arrival list, which has no box.
    a.CheckedInOnly = cbCheckedInOnly && cbCheckedInOnly->isChecked();
    return a;
}

// Writes nothing for the arrival list, so the choice last stored by the departure list survives
// under the shared key.
void TDlgCheckInOutListe::StoreOptions()
{
    if (cbCheckedInOnly)
        WriteOption(kCheckedInOnly, cbCheckedInOnly->isChecked());
}

void ExecCheckInOutListe(QWidget *owner, bool CheckIn)
{
    ShowModalForm(
        owner, [CheckIn](QWidget *o) { return new TDlgCheckInOutListe(o, CheckIn); },
        poScreenCenter);
}
