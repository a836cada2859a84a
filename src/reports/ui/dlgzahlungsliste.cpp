/*
 * Collects the period, an optional single cash desk and the sort order for the payment list. The
 * constructor builds both pages and wires the controls; NurKasseChanged() loads the desks only
 * once the box is ticked. Auswahl() turns the state of the controls into the selection that
 * Source() passes to the report.
 */
#include "reports/ui/dlgzahlungsliste.h"

#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TDlgListeDef ZlDlgDef()
{
    TDlgListeDef def;
    def.Name = QStringLiteral("DlgZahlungsListe");
    def.Caption = QStringLiteral("Zahlungsliste");
    def.Intro = QStringLiteral(
        "Bitte wählen Sie das Datum bzw. den Datumsbereich der Zahlungsliste.");
    def.Tage = TListTage::Zeitraum;
    def.Gestern = true;
    def.Erweitert = true;
    return def;
}

} // namespace

TDlgZahlungsListe::TDlgZahlungsListe(QWidget *owner) : TDlgListe(owner, ZlDlgDef())
{
    // Both ends start on the day before yesterday, which makes a period of one day.
    const TDateTime vorgestern = TDateTime::Today().addDays(-2);
    edDatumVon->SetMoment(vorgestern);
    edDatumBis->SetMoment(vorgestern);
    // The start follows an end moved before it (the base moves the end after the start).
    connect(edDatumBis, &TDDDateEdit::DateEdited, this, [this] {
        // Half-typed dates are left alone. With a start of 10 May, an end edited to 7 May pulls
        // the start back to 7 May.
        if (edDatumVon->IsValidInput() && edDatumBis->IsValidInput()
            && edDatumBis->Moment() < edDatumVon->Moment())
            edDatumVon->SetMoment(edDatumBis->Moment());
    });

    auto *kasse = new QHBoxLayout;
    cbNurKasse = new QCheckBox(QStringLiteral("Kasse"));
    cbNurKasse->setObjectName(QStringLiteral("cbNurKasse"));
    cbKassen = new QComboBox;
    cbKassen->setObjectName(QStringLiteral("cbKassen"));
    // toggled fires only on a change, so the disabled state that fits the unticked box is set by
    // hand.
    cbKassen->setEnabled(false);
    kasse->addWidget(cbNurKasse);
    kasse->addWidget(cbKassen, 1);
    AllgemeinLayout()->addLayout(kasse);
    connect(cbNurKasse, &QCheckBox::toggled, this, &TDlgZahlungsListe::NurKasseChanged);

    auto *sort = AddGroup(ErweitertLayout(), QStringLiteral(" Sortierung "), "gbSortierung");
    cbSortierung = new QComboBox;
    cbSortierung->setObjectName(QStringLiteral("cbSortierung"));
    cbSortierung->addItems(ZahlungSortierungen());
    rbAufsteigend = new QRadioButton(QStringLiteral("aufsteigend"));
    rbAufsteigend->setObjectName(QStringLiteral("rbAufsteigend"));
    rbAbsteigend = new QRadioButton(QStringLiteral("absteigend"));
    rbAbsteigend->setObjectName(QStringLiteral("rbAbsteigend"));
    rbAufsteigend->setChecked(true);
    sort->layout()->addWidget(cbSortierung);
    sort->layout()->addWidget(rbAufsteigend);
    sort->layout()->addWidget(rbAbsteigend);
    ErweitertLayout()->addStretch();
    // Opens the dialog on the first page, whichever page was current after building.
    PageControl->setCurrentIndex(0);
}

void TDlgZahlungsListe::NurKasseChanged()
{
    // Clearing first keeps a second tick from listing the desks twice; an earlier desk choice is
    // not kept.
    cbKassen->clear();
    cbKassen->setEnabled(cbNurKasse->isChecked());
    if (!cbNurKasse->isChecked())
        return;
    // The desks as they are now; the first one preselected.
    for (const auto &[nr, bez] : ZahlungslisteKassen())
        cbKassen->addItem(bez, nr);
    // Without desks the index is -1, and Auswahl() then reports desk 0.
    cbKassen->setCurrentIndex(cbKassen->count() > 0 ? 0 : -1);
}

TZahlungslisteAuswahl TDlgZahlungsListe::Auswahl() const
{
    TZahlungslisteAuswahl a;
    a.Period = Period();
    // 0 means that no single desk is chosen: the box is unticked, or it is ticked but the list is
    // empty.
    a.Kasse = cbNurKasse->isChecked() && cbKassen->currentIndex() >= 0
        ? cbKassen->currentData().toInt()
        : 0;
    // The list position is cast straight to the enum, so the texts of ZahlungSortierungen() must
    // stay in the enum's order. An index of -1 becomes 0.
    a.Sortierung = TZahlungSortierung(std::max(0, cbSortierung->currentIndex()));
    a.Absteigend = rbAbsteigend->isChecked();
    return a;
}

void ExecZahlungsListe(QWidget *owner)
{
    ShowModalForm(owner, [](QWidget *o) { return new TDlgZahlungsListe(o); }, poOwnerFormCenter);
}
