/*
 * Offers the guest list for one day, sorted by room or by guest name and optionally limited to
 * named guests. TDlgListe supplies the day choice, the buttons and the print; this class adds its
 * two groups to the page "Allgemein". On print the base asks Source(), which reads the controls
 * through Auswahl() at that moment.
 */
#include "reports/ui/dlggaesteliste.h"

#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TDlgListeDef GaesteDef()
{
    TDlgListeDef def;
    def.Name = QStringLiteral("DlgGaesteListe");
    def.Caption = QStringLiteral("Gästeliste");
    def.Intro = QStringLiteral("Bitte wählen Sie das Datum und die Sortierung für die Gästeliste.");
    def.Tage = TListTage::Tag;
    return def;
}

} // namespace

TDlgGaesteListe::TDlgGaesteListe(QWidget *owner) : TDlgListe(owner, GaesteDef())
{
    auto *sort = AddGroup(AllgemeinLayout(), QStringLiteral(" Sortierung "), "gbSortierung");
    rbSortZimmer = new QRadioButton(QStringLiteral("Zimmernummer"));
    rbSortZimmer->setObjectName(QStringLiteral("rbSortZimmer"));
    rbSortGast = new QRadioButton(QStringLiteral("Namen der Gäste"));
    rbSortGast->setObjectName(QStringLiteral("rbSortGast"));
    rbSortZimmer->setChecked(true);
    sort->layout()->addWidget(rbSortZimmer);
    sort->layout()->addWidget(rbSortGast);
    auto *options = AddGroup(AllgemeinLayout(), QStringLiteral(" Optionen "), "gbOptionen");
    cbOnlyNamedGuests = new QCheckBox(QStringLiteral("Nur namentlich bekannte Gäste anzeigen"));
    cbOnlyNamedGuests->setObjectName(QStringLiteral("cbOnlyNamedGuests"));
    cbOnlyNamedGuests->setChecked(true);
    options->layout()->addWidget(cbOnlyNamedGuests);
}

TGaesteAuswahl TDlgGaesteListe::Auswahl() const
{
    TGaesteAuswahl a;
    // TListTage::Tag in GaesteDef makes Period() a single day, so its start names the day
    // completely.
    a.Tag = Period().Von;
    // Just one of the two sort buttons is read; if it is off, the list goes by room.
    a.NachName = rbSortGast->isChecked();
    a.NurNamentlich = cbOnlyNamedGuests->isChecked();
    return a;
}

void ExecGaesteListe(QWidget *owner)
{
    ShowModalForm(
        owner, [](QWidget *o) { return new TDlgGaesteListe(o); }, poOwnerFormCenter);
}
