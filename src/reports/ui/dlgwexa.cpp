/*
 * One dialog class serves two evaluations of a period, cleaning and breakfast. The flag chosen by
 * the Exec function sets the name and caption through WexaDef() and later decides which report
 * Source() builds.
 */
#include "reports/ui/dlgwexa.h"

#include "foundation/ui/forms/formroutines.h"

namespace {

TDlgListeDef WexaDef(bool fruehstueck)
{
    TDlgListeDef def;
    def.Name
        = fruehstueck ? QStringLiteral("DlgWEXAFruehstueck") : QStringLiteral("DlgWEXAReinigung");
    def.Caption = fruehstueck ? QStringLiteral("Auswertung Frühstück")
                              : QStringLiteral("Auswertung Reinigung");
    def.Intro = QStringLiteral("Bitte wählen Sie das Datum für die gewünschte Auswertung.");
    def.Tage = TListTage::Zeitraum;
    return def;
}

void ShowWexa(QWidget *owner, bool fruehstueck)
{
    ShowModalForm(
        owner, [fruehstueck](QWidget *o) { return new TDlgWEXA(o, fruehstueck); }, poScreenCenter);
}

} // namespace

// The base is built before m_fruehstueck is set, so WexaDef() has to take the parameter, not the
// member.
TDlgWEXA::TDlgWEXA(QWidget *owner, bool Fruehstueck)
    : TDlgListe(owner, WexaDef(Fruehstueck)), m_fruehstueck(Fruehstueck)
{
}

void ExecWEXAReinigung(QWidget *owner)
{
    ShowWexa(owner, false);
}

void ExecWEXAFruehstueck(QWidget *owner)
{
    ShowWexa(owner, true);
}
