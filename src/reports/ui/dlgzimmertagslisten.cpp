/*
 * Shows the occupancy list and the board list, each for a single day. DayDef() describes both
 * dialogs to the base, and their Source() methods take the start of Period() as the day. Only the
 * occupancy list has an option of its own, restored in its constructor and written by
 * StoreOptions().
 */
#include "reports/ui/dlgzimmertagslisten.h"

#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

const QString kShowAll = QStringLiteral("ShowAll");

// The name of the list goes into the intro text in place of %1. Without an optionsKey the
// definition carries an empty key, as for the board list, which stores nothing itself.
TDlgListeDef DayDef(const char *name, const QString &caption, const QString &liste,
                    const QString &optionsKey = QString())
{
    TDlgListeDef def;
    def.Name = QString::fromLatin1(name);
    def.Caption = caption;
    def.Intro = QStringLiteral("Bitte wählen Sie das Datum für die %1.").arg(liste);
    def.Tage = TListTage::Tag;
    def.OptionsKey = optionsKey;
    return def;
}

} // namespace

TDlgBelegungsListe::TDlgBelegungsListe(QWidget *owner)
    : TDlgListe(owner,
                DayDef("DlgBelegungsListe", QStringLiteral("Belegungsliste"),
                       QStringLiteral("Belegungsliste"), QStringLiteral("Belegungsliste")))
{
    auto *options = AddGroup(AllgemeinLayout(), QStringLiteral("Optionen"), "gbOptionen");
    cbShowAll = new QCheckBox(QStringLiteral("freie Zimmer anzeigen"));
    cbShowAll->setObjectName(QStringLiteral("cbShowAll"));
    // Free rooms are shown as long as nothing has been stored.
    cbShowAll->setChecked(ReadOption(kShowAll, true));
    options->layout()->addWidget(cbShowAll);
}

TReportSource TDlgBelegungsListe::Source()
{
    // The definition asks for one day, so the end of the period is not used.
    return BelegungsSource(Period().Von, cbShowAll->isChecked());
}

void TDlgBelegungsListe::StoreOptions()
{
    WriteOption(kShowAll, cbShowAll->isChecked());
}

TDlgListeVerpflegung::TDlgListeVerpflegung(QWidget *owner)
    : TDlgListe(owner,
                DayDef("DlgListeVerpflegung", QStringLiteral("Verpflegungsliste"),
                       QStringLiteral("Verpflegungsliste")))
{
}

void ExecBelegungsListe(QWidget *owner)
{
    ShowModalForm(
        owner, [](QWidget *o) { return new TDlgBelegungsListe(o); }, poOwnerFormCenter);
}

void ExecListeVerpflegungsvorschau(QWidget *owner)
{
    ShowModalForm(
        owner, [](QWidget *o) { return new TDlgListeVerpflegungsvorschau(o); }, poScreenCenter);
}
