/*
 * Builds one dialog for two day lists, the cleaning list and the housekeeper list, told apart by
 * the constructor's Hausdamen flag. The flag picks the definition handed to TDlgListe, decides
 * whether the checkbox for occupied rooms exists, and later selects the report in Source().
 * Source() takes a fresh Auswahl() from the day and the checkboxes and passes it to the chosen
 * report function.
 */
#include "reports/ui/dlgreinigungslisten.h"

#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

TDlgListeDef ReinigungsDef(bool hausdamen)
{
    TDlgListeDef def;
    def.Name
        = hausdamen ? QStringLiteral("DlgHausdamenListe") : QStringLiteral("DlgReinigungsListe");
    def.Caption = hausdamen ? QStringLiteral("Hausdamenliste") : QStringLiteral("Reinigungsliste");
    // Caption must be set before this line, as it becomes part of the text: "Bitte wählen Sie das
    // Datum für die Hausdamenliste."
    def.Intro = QStringLiteral("Bitte wählen Sie das Datum für die %1.").arg(def.Caption);
    def.Tage = TListTage::Tag;
    return def;
}

} // namespace

TDlgReinigungsListe::TDlgReinigungsListe(QWidget *owner, bool Hausdamen)
    : TDlgListe(owner, ReinigungsDef(Hausdamen)), m_hausdamen(Hausdamen)
{
    auto *options = AddGroup(AllgemeinLayout(), QStringLiteral(" Optionen "), "gbOptionen");
    cbSortierungGruppe = new QCheckBox(QStringLiteral("Sortierung nach Zimmer- / Objektgruppe"));
    cbSortierungGruppe->setObjectName(QStringLiteral("cbSortierungGruppe"));
    cbSortierungEtage = new QCheckBox(QStringLiteral("Sortierung nach Zimmer- / Objektetage"));
    cbSortierungEtage->setObjectName(QStringLiteral("cbSortierungEtage"));
    options->layout()->addWidget(cbSortierungGruppe);
    options->layout()->addWidget(cbSortierungEtage);
    // The two orders exclude each other; neither: by room number.
    connect(cbSortierungGruppe, &QCheckBox::toggled, this, [this](bool on) {
        // Acts on switching on alone. Clearing the other box raises its toggled(false), which ends
        // at this test, so the handlers do not call each other in turn and both boxes may be off.
        if (on)
            cbSortierungEtage->setChecked(false);
    });
    connect(cbSortierungEtage, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbSortierungGruppe->setChecked(false);
    });
    if (Hausdamen) {
        cbNurBelegt = new QCheckBox(QStringLiteral("Nur belegte Zimmer / Objekte anzeigen"));
        cbNurBelegt->setObjectName(QStringLiteral("cbNurBelegt"));
        cbNurBelegt->setChecked(true);
        options->layout()->addWidget(cbNurBelegt);
    }
}

TReinigungsAuswahl TDlgReinigungsListe::Auswahl() const
{
    TReinigungsAuswahl a;
    a.Tag = Period().Von;
    a.Sortierung = cbSortierungEtage->isChecked() ? TReinigungsAuswahl::Etage
        : cbSortierungGruppe->isChecked()         ? TReinigungsAuswahl::Gruppe
                                                  : TReinigungsAuswahl::Nummer;
    // The cleaning list has no such box: its pointer stays null and NurBelegt is true. The null
    // test must come before isChecked().
    a.NurBelegt = !cbNurBelegt || cbNurBelegt->isChecked();
    return a;
}

TReportSource TDlgReinigungsListe::Source()
{
    return m_hausdamen ? HausdamenSource(Auswahl()) : ReinigungsSource(Auswahl());
}

void ExecReinigungsListe(QWidget *owner)
{
    ShowModalForm(
        owner, [](QWidget *o) { return new TDlgReinigungsListe(o); }, poOwnerFormCenter);
}
