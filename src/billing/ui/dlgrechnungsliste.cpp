/*
 * Asks for the criteria of the printed invoice list and prints it. The constructor builds the
 * controls, fills in the options remembered from the last print and then lays the caller's values
 * over them. Werte turns the controls into one set of criteria, which Drucken checks, remembers in
 * part and hands to TRechnungsListe. Printing does not close the dialog, so several lists can be
 * printed in one go.
 */
#include "billing/ui/dlgrechnungsliste.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/reslistzeile.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The group and the two value names are the place of the remembered options in the user's
// settings; changing a text here loses what was stored under the old one.
const QString kRlOptionsKey = QStringLiteral("Settings/Listen/Rechnungsliste");
const QString kRlOpenOnly = QStringLiteral("ListReOpenOnly");
const QString kRlPayments = QStringLiteral("ListRePayments");

QString RlDayText(const QDate &d)
{
    return DatumText(TDateTime::fromDate(d));
}

// Number field without arrows. The upper limit stays below the largest 32-bit int, 2147483647. A 0
// in the upper field counts as not set, in the constructor as well as in Drucken.
QSpinBox *RlNumber(const char *name)
{
    auto *e = new QSpinBox;
    e->setObjectName(QString::fromLatin1(name));
    e->setRange(0, 2100000000);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

} // namespace

TDlgRechnungsListe::TDlgRechnungsListe(QWidget *owner, int NrVon, int NrBis, bool OpenOnly,
                                       bool UseParams, const TDateTime &DatumVon,
                                       const TDateTime &DatumBis)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgRechnungsListe"));
    setWindowTitle(QStringLiteral("Rechnungsliste"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    // Ties the dialog to the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *intro = new QLabel(QStringLiteral("Bitte wählen Sie die Auswahlkriterien und die "
                                            "Sortierung für die gewünschte Liste."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    const QDate heute = TDateTime::Today().date();
    auto *datum = new QGroupBox(QStringLiteral(" Datum "));
    auto *dg = new QGridLayout(datum);
    rbHeute = new QRadioButton(QStringLiteral("heute (%1)").arg(RlDayText(heute)));
    rbHeute->setObjectName(QStringLiteral("rbHeute"));
    rbMorgen = new QRadioButton(QStringLiteral("morgen (%1)").arg(RlDayText(heute.addDays(1))));
    rbMorgen->setObjectName(QStringLiteral("rbMorgen"));
    rbDatum = new QRadioButton(QStringLiteral("von :"));
    rbDatum->setObjectName(QStringLiteral("rbDatum"));
    edDatumVon = new TDDDateEdit;
    edDatumVon->setObjectName(QStringLiteral("edDatumVon"));
    edDatumBis = new TDDDateEdit;
    edDatumBis->setObjectName(QStringLiteral("edDatumBis"));
    // Starting values for the free range: opened on 14 May, the fields show 1 January to 17 May of
    // that year. They count only when "von :" is chosen.
    edDatumVon->SetDate(QDate(heute.year(), 1, 1));
    edDatumBis->SetDate(heute.addDays(3));
    dg->addWidget(rbHeute, 0, 0, 1, 4);
    dg->addWidget(rbMorgen, 1, 0, 1, 4);
    dg->addWidget(rbDatum, 2, 0);
    dg->addWidget(edDatumVon, 2, 1);
    dg->addWidget(new QLabel(QStringLiteral("bis :")), 2, 2);
    dg->addWidget(edDatumBis, 2, 3);
    rbHeute->setChecked(true);
    layout->addWidget(datum);

    auto *nummern = new QGroupBox(QStringLiteral(" Rechnungsnummern "));
    auto *ng = new QHBoxLayout(nummern);
    edNrVon = RlNumber("edNrVon");
    edNrBis = RlNumber("edNrBis");
    ng->addWidget(new QLabel(QStringLiteral("von :")));
    ng->addWidget(edNrVon);
    ng->addWidget(new QLabel(QStringLiteral("bis :")));
    ng->addWidget(edNrBis);
    layout->addWidget(nummern);

    // Radio buttons exclude one another within the same parent widget. The separate group box
    // keeps the sort choice from clearing the date choice above.
    auto *sort = new QGroupBox(QStringLiteral(" Sortierung "));
    auto *sg = new QHBoxLayout(sort);
    rbSortNr = new QRadioButton(QStringLiteral("Rechnungsnummer"));
    rbSortNr->setObjectName(QStringLiteral("rbSortNr"));
    rbSortDatum = new QRadioButton(QStringLiteral("Datum"));
    rbSortDatum->setObjectName(QStringLiteral("rbSortDatum"));
    rbSortNr->setChecked(true);
    sg->addWidget(rbSortNr);
    sg->addWidget(rbSortDatum);
    layout->addWidget(sort);

    auto *optionen = new QGroupBox(QStringLiteral(" Optionen "));
    auto *og = new QVBoxLayout(optionen);
    cbOpenOnly = new QCheckBox(QStringLiteral("nur offene Rechnungen anzeigen"));
    cbOpenOnly->setObjectName(QStringLiteral("cbOpenOnly"));
    cbPayments = new QCheckBox(QStringLiteral("Zahlart/Zahlung ausweisen"));
    cbPayments->setObjectName(QStringLiteral("cbPayments"));
    og->addWidget(cbOpenOnly);
    og->addWidget(cbPayments);
    layout->addWidget(optionen);

    auto *ok = new QPushButton(QStringLiteral("Drucken"));
    ok->setObjectName(QStringLiteral("pbOk"));
    ok->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("pbClose"));
    // Without autoDefault this button does not become the default when it has the focus, so Enter
    // still prints.
    close->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The click ignores Drucken's result and the dialog is not accepted; it ends through
    // "Schließen" or Escape.
    connect(ok, &QPushButton::clicked, this, &TDlgRechnungsListe::Drucken);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Changing the choice toggles two buttons and so runs DatumWahl twice, which does no harm
    // because it just reads the present state. rbHeute was checked before this connection, hence
    // the direct call at the end of the constructor.
    for (QRadioButton *rb : {rbHeute, rbMorgen, rbDatum})
        connect(rb, &QRadioButton::toggled, this, &TDlgRechnungsListe::DatumWahl);

    {
        // Read before the caller's values, so that these can replace cbOpenOnly. The payments
        // option has no parameter and comes from the settings alone. Both are off when nothing is
        // stored yet.
        auto s = OpenUserSettings();
        s->beginGroup(kRlOptionsKey);
        cbOpenOnly->setChecked(s->value(kRlOpenOnly, false).toBool());
        cbPayments->setChecked(s->value(kRlPayments, false).toBool());
    }
    // The upper bound decides whether a range is taken over: numbers with NrBis other than 0,
    // dates with DatumBis set. Otherwise the fields keep the values given above.
    if (UseParams) {
        if (NrBis != 0) {
            edNrVon->setValue(std::max(NrVon, 0));
            edNrBis->setValue(NrBis);
        }
        if (!DatumBis.isZero()) {
            edDatumVon->SetMoment(DatumVon.dateOnly());
            edDatumBis->SetMoment(DatumBis.dateOnly());
            // Without this the dates would be filled in but ignored, as Werte reads them only
            // under this choice.
            rbDatum->setChecked(true);
        }
        // Replaces the remembered option, and becomes the remembered one itself once a list is
        // printed.
        cbOpenOnly->setChecked(OpenOnly);
    }
    DatumWahl();
    AttachFormStorage(this, QStringLiteral("DlgRechnungsListe\\"));
}

void TDlgRechnungsListe::DatumWahl()
{
    edDatumVon->setEnabled(rbDatum->isChecked());
    edDatumBis->setEnabled(rbDatum->isChecked());
}

TRechListeWerte TDlgRechnungsListe::Werte() const
{
    TRechListeWerte w;
    if (rbDatum->isChecked()) {
        w.DatumVon = edDatumVon->Moment();
        w.DatumBis = edDatumBis->Moment();
    } else {
        // Today and tomorrow become a range of one day: on 14 May "morgen" gives 15 May for both
        // bounds. Whatever is neither the free range nor tomorrow counts as today.
        const TDateTime tag = TDateTime::Today().addDays(rbMorgen->isChecked() ? 1 : 0);
        w.DatumVon = w.DatumBis = tag;
    }
    w.NrVon = edNrVon->value();
    w.NrBis = edNrBis->value();
    w.OpenOnly = cbOpenOnly->isChecked();
    w.ShowPayments = cbPayments->isChecked();
    w.NachDatum = rbSortDatum->isChecked();
    return w;
}

// Returns true once the list was handed to the printer class, false after a message about a wrong
// input. The input is checked before anything is stored or printed.
bool TDlgRechnungsListe::Drucken()
{
    if (rbDatum->isChecked()) {
        // The date fields are tested before Werte reads them, and only when they are in use. The
        // first bad one gets the focus.
        for (TDDDateEdit *e : {edDatumVon, edDatumBis}) {
            if (e->IsEmpty() || !e->IsValidInput()) {
                ShowMsgDlg(QStringLiteral("Bitte korrekten Wert eingeben."), mtError, mbOK);
                e->setFocus();
                return false;
            }
        }
    }
    const TRechListeWerte w = Werte();
    const QString fehler = w.Fehler();
    if (!fehler.isEmpty()) {
        ShowMsgDlg(fehler, mtError, mbOK);
        // Fehler gives a text but no field, so the reversed number range is tested again to place
        // the cursor: 200 to 100 leads to the number field, other errors to the date. With 200 to
        // 0 the upper number is not set, so the numbers are not taken as reversed.
        if (w.NrBis != 0 && w.NrVon > w.NrBis)
            edNrVon->setFocus();
        else
            edDatumVon->setFocus();
        return false;
    }
    {
        // Stored only after the checks have passed; closing the dialog without printing leaves the
        // remembered options as they were. Dates, numbers and sort order are not kept here.
        auto s = OpenUserSettings();
        s->beginGroup(kRlOptionsKey);
        s->setValue(kRlOpenOnly, w.OpenOnly);
        s->setValue(kRlPayments, w.ShowPayments);
    }
    TRechnungsListe liste(w);
    liste.Drucken();
    return true;
}

// Modal, and without a result for the caller: the printing happens inside the dialog, once,
// several times or not at all. With UseParams false the numbers, dates and OpenOnly passed in have
// no effect.
void ExecRechnungsListe(QWidget *owner, int NrVon, int NrBis, bool OpenOnly, bool UseParams,
                        const TDateTime &DatumVon, const TDateTime &DatumBis)
{
    TDlgRechnungsListe dlg(owner, NrVon, NrBis, OpenOnly, UseParams, DatumVon, DatumBis);
    dlg.exec();
}
