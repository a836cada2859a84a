/*
 * Lets the user narrow the tax distribution list by period, invoice numbers, sort order and an
 * open-only option. ExecSteuerverteilungsListe() shows the dialog modally and, if the caller gave
 * presets, applies them right after construction, so they win over the defaults and the stored
 * option. Auswahl() reads the controls afresh on each call, and Source() hands that selection to
 * the report. Only the open-only option goes through ReadOption() and WriteOption(); numbers and
 * sort order start from fixed defaults.
 */
#include "reports/ui/dlgsteuerverteilung.h"

#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Read in the constructor and written in StoreOptions(); both must use the same key or the choice
// is lost.
const QString kOpenOnly = QStringLiteral("OpenOnly");

TDlgListeDef SteuerDef()
{
    TDlgListeDef def;
    def.Name = QStringLiteral("DlgSteuerverteilungsListe");
    def.Caption = QStringLiteral("Steuerverteilungsliste");
    def.Intro = QStringLiteral(
        "Bitte wählen Sie die Auswahlkriterien und die Sortierung für die gewünschte Liste.");
    def.Tage = TListTage::Zeitraum;
    def.OptionsKey = QStringLiteral("SteuerverteilungsListe");
    return def;
}

QSpinBox *NumberBox(const char *name)
{
    auto *e = new QSpinBox;
    e->setObjectName(QString::fromLatin1(name));
    // A QSpinBox stops at 99 by default, which would clamp larger invoice numbers.
    e->setRange(0, std::numeric_limits<int>::max());
    return e;
}

} // namespace

TDlgSteuerverteilungsListe::TDlgSteuerverteilungsListe(QWidget *owner)
    : TDlgListe(owner, SteuerDef())
{
    const QDate today = QDate::currentDate();
    // From New Year to three days ahead: opened on 10 May, the period runs from 1 January to 13
    // May.
    edDatumVon->SetDate(QDate(today.year(), 1, 1));
    edDatumBis->SetDate(today.addDays(3));
    auto *numbers = AddGroup(AllgemeinLayout(), QStringLiteral(" Rechnungsnummern "), "gbNummern");
    // A widget holds only one layout, so the one AddGroup() supplied must go before the form
    // layout can take its place.
    delete numbers->layout();
    auto *form = new QFormLayout(numbers);
    edNrVon = NumberBox("edNrVon");
    edNrBis = NumberBox("edNrBis");
    form->addRow(QStringLiteral("von :"), edNrVon);
    form->addRow(QStringLiteral("bis :"), edNrBis);
    auto *sort = AddGroup(AllgemeinLayout(), QStringLiteral(" Sortierung "), "gbSortierung");
    rbSortNr = new QRadioButton(QStringLiteral("Rechnungsnummer"));
    rbSortNr->setObjectName(QStringLiteral("rbSortNr"));
    rbSortDatum = new QRadioButton(QStringLiteral("Datum"));
    rbSortDatum->setObjectName(QStringLiteral("rbSortDatum"));
    rbSortNr->setChecked(true);
    sort->layout()->addWidget(rbSortNr);
    sort->layout()->addWidget(rbSortDatum);
    cbOpenOnly = new QCheckBox(QStringLiteral("nur offene Rechnungen anzeigen"));
    cbOpenOnly->setObjectName(QStringLiteral("cbOpenOnly"));
    cbOpenOnly->setChecked(ReadOption(kOpenOnly, false));
    AllgemeinLayout()->addWidget(cbOpenOnly);
}

void TDlgSteuerverteilungsListe::Preset(const TDateTime &DatumVon, const TDateTime &DatumBis,
                                        int NrVon, int NrBis, bool OpenOnly)
{
    // The upper number decides for both boxes: NrVon 5 with NrBis 0 changes neither.
    if (NrBis != 0) {
        edNrVon->setValue(NrVon);
        edNrBis->setValue(NrBis);
    }
    // The end date likewise decides for both; a start date without an end is ignored.
    if (!DatumBis.isZero()) {
        edDatumVon->SetMoment(DatumVon.dateOnly());
        edDatumBis->SetMoment(DatumBis.dateOnly());
        rbDatum->setChecked(true);
    }
    // Runs on every preset, so a caller that passes only dates also unticks a restored option.
    cbOpenOnly->setChecked(OpenOnly);
}

TSteuerverteilungAuswahl TDlgSteuerverteilungsListe::Auswahl() const
{
    TSteuerverteilungAuswahl a;
    a.Period = Period();
    a.NrVon = edNrVon->value();
    a.NrBis = edNrBis->value();
    a.NachDatum = rbSortDatum->isChecked();
    a.OpenOnly = cbOpenOnly->isChecked();
    return a;
}

void TDlgSteuerverteilungsListe::StoreOptions()
{
    WriteOption(kOpenOnly, cbOpenOnly->isChecked());
}

void ExecSteuerverteilungsListe(QWidget *owner, const TDateTime &DatumVon,
                                const TDateTime &DatumBis, int NrVon, int NrBis, int Optionen)
{
    // All zeros: the dialog as the user left it.
    const bool useParams = !DatumBis.isZero() || NrBis != 0 || Optionen != 0;
    // The lambda copies the arguments. Any non-zero Optionen ticks the open-only box, so 1 and 2
    // act alike.
    ShowModalForm(
        owner,
        [=](QWidget *o) {
            auto *dlg = new TDlgSteuerverteilungsListe(o);
            if (useParams)
                dlg->Preset(DatumVon, DatumBis, NrVon, NrBis, Optionen != 0);
            return dlg;
        },
        poScreenCenter);
}
