/*
 * Builds the frame shared by the list dialogs and runs their print. The constructor lays out the
 * pages, the optional choice of days and the buttons from a TDlgListeDef; derived classes then add
 * their own groups. Drucken checks the dates, asks CheckInput, calls StoreOptions and only then
 * Source, whose records go to a TReportFeed. Period turns the day controls into the days to print,
 * and ReadOption and WriteOption keep a list's switches in the user settings.
 */
#include "reports/ui/dlgliste.h"

#include "booking/prices/preisvarianten.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString ListenKey(const QString &list)
{
    return QStringLiteral("Settings/Listen/") + list;
}

} // namespace

// Formats the day it is given, whichever that is, with the program's short date format or, if that
// is empty, the short format of the locale.
QString ListDateText(const TDateTime &day)
{
    const QString format = FormatSettings.ShortDateFormat.isEmpty()
        ? QLocale().dateFormat(QLocale::ShortFormat)
        : FormatSettings.ShortDateFormat;
    return day.date().toString(format);
}

bool TDlgListe::EinTagVariante()
{
    return PreisVarianten.tuvq;
}

TDlgListe::TDlgListe(QWidget *owner, const TDlgListeDef &def) : QDialog(owner), m_def(def)
{
    setObjectName(def.Name);
    setWindowTitle(def.Caption);

    auto *layout = new QVBoxLayout(this);
    // "Schließen" stands 12 pixels inside the right and bottom edges.
    layout->setContentsMargins(12, 12, 12, 12);
    // Holds the dialog at the size its contents need, so it grows with the groups that derived
    // constructors add later.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Label1 = new QLabel(def.Intro);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setVisible(!def.Intro.isEmpty());
    layout->addWidget(Label1);

    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    m_allgemein = new QWidget;
    m_allgemein->setObjectName(QStringLiteral("tsAllgemein"));
    new QVBoxLayout(m_allgemein);
    PageControl->addTab(m_allgemein, QStringLiteral("Allgemein"));
    if (def.Erweitert) {
        m_erweitert = new QWidget;
        m_erweitert->setObjectName(QStringLiteral("tsErweitert"));
        new QVBoxLayout(m_erweitert);
        PageControl->addTab(m_erweitert, QStringLiteral("Erweitert"));
    }
    layout->addWidget(PageControl);
    // Runs before the derived constructor's body, so the days stand above the list's own groups.
    if (def.Tage != TListTage::Keine)
        AddDays(AllgemeinLayout());

    pbOk = new QPushButton(QStringLiteral("Drucken"));
    pbOk->setObjectName(QStringLiteral("pbOk"));
    pbOk->setDefault(true);
    pbClose = new QPushButton(QStringLiteral("Schließen"));
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOk);
    buttons->addWidget(pbClose);
    layout->addLayout(buttons);

    connect(pbOk, &QPushButton::clicked, this, [this] { Drucken(); });
    connect(pbClose, &QPushButton::clicked, this, &QDialog::reject);
    AttachFormStorage(this, QStringLiteral("Listen/") + def.Name);
}

QVBoxLayout *TDlgListe::AllgemeinLayout() const
{
    return static_cast<QVBoxLayout *>(m_allgemein->layout());
}

// Null unless the definition asks for the page "Erweitert".
QVBoxLayout *TDlgListe::ErweitertLayout() const
{
    return m_erweitert ? static_cast<QVBoxLayout *>(m_erweitert->layout()) : nullptr;
}

QGroupBox *TDlgListe::AddGroup(QVBoxLayout *page, const QString &caption, const char *name)
{
    auto *g = new QGroupBox(caption);
    g->setObjectName(QString::fromLatin1(name));
    new QVBoxLayout(g);
    page->addWidget(g);
    return g;
}

void TDlgListe::AddDays(QVBoxLayout *page)
{
    const TDateTime today = TDateTime::Today();
    const bool einTag = m_def.Tage == TListTage::Tag || EinTagVariante();
    auto *group = new QGroupBox(QStringLiteral(" Datum "));
    group->setObjectName(QStringLiteral("gbDatum"));
    rbHeute = new QRadioButton(QStringLiteral("heute (%1)").arg(ListDateText(today)));
    rbHeute->setObjectName(QStringLiteral("rbHeute"));
    // rbMorgen stands for the neighbouring day in both directions; Period uses the same
    // m_def.Gestern to pick -1 or +1.
    rbMorgen = m_def.Gestern
        ? new QRadioButton(QStringLiteral("gestern (%1)").arg(ListDateText(today.addDays(-1))))
        : new QRadioButton(QStringLiteral("morgen (%1)").arg(ListDateText(today.addDays(1))));
    rbMorgen->setObjectName(m_def.Gestern ? QStringLiteral("rbGestern")
                                          : QStringLiteral("rbMorgen"));
    rbDatum = new QRadioButton(einTag ? QStringLiteral("vom :") : QStringLiteral("von :"));
    rbDatum->setObjectName(QStringLiteral("rbDatum"));
    edDatumVon = new TDDDateEdit;
    edDatumVon->setObjectName(QStringLiteral("edDatumVon"));
    Label3 = new QLabel(QStringLiteral("bis :"));
    Label3->setObjectName(QStringLiteral("Label3"));
    edDatumBis = new TDDDateEdit;
    edDatumBis->setObjectName(QStringLiteral("edDatumBis"));
    // A period starts out as five days, from yesterday to three days ahead. In the one-day case
    // "bis" is created all the same but hidden.
    if (einTag) {
        edDatumVon->SetMoment(today);
        edDatumBis->SetMoment(today);
    } else {
        edDatumVon->SetMoment(today.addDays(-1));
        edDatumBis->SetMoment(today.addDays(3));
    }
    Label3->setVisible(!einTag);
    edDatumBis->setVisible(!einTag);
    rbHeute->setChecked(true);

    auto *grid = new QGridLayout(group);
    grid->addWidget(rbHeute, 0, 0, 1, 4);
    grid->addWidget(rbMorgen, 1, 0, 1, 4);
    grid->addWidget(rbDatum, 2, 0);
    grid->addWidget(edDatumVon, 2, 1);
    grid->addWidget(Label3, 2, 2);
    grid->addWidget(edDatumBis, 2, 3);
    page->addWidget(group);

    for (QRadioButton *rb : {rbHeute, rbMorgen, rbDatum})
        connect(rb, &QRadioButton::toggled, this, &TDlgListe::DatumChanged);
    connect(edDatumVon, &TDDDateEdit::DateEdited, this, &TDlgListe::VonChanged);
    // The buttons were connected after rbHeute was checked, so the enabled state has to be set
    // once by hand.
    DatumChanged();
}

void TDlgListe::DatumChanged()
{
    const bool own = rbDatum->isChecked();
    edDatumVon->setEnabled(own);
    edDatumBis->setEnabled(own);
    Label3->setEnabled(own);
}

void TDlgListe::VonChanged()
{
    // The end follows a start moved beyond it.
    if (edDatumVon->IsValidInput() && edDatumBis->IsValidInput()
        && edDatumVon->Moment() > edDatumBis->Moment())
        edDatumBis->SetMoment(edDatumVon->Moment());
}

// Takes today anew on each call. A definition without days leaves rbDatum null and gives today,
// which is why that test stands before the access to rbHeute.
TListPeriod TDlgListe::Period() const
{
    const TDateTime today = TDateTime::Today();
    if (!rbDatum || rbHeute->isChecked())
        return TListPeriod::Day(today);
    if (rbMorgen->isChecked())
        return TListPeriod::Day(today.addDays(m_def.Gestern ? -1 : 1));
    const TDateTime von = edDatumVon->Moment().dateOnly();
    if (m_def.Tage == TListTage::Tag || EinTagVariante())
        return TListPeriod::Day(von);
    // The end is never before the start: "von" on the 10th and "bis" on the 7th give the 10th to
    // the 10th.
    return {von, std::max(von, edDatumBis->Moment().dateOnly())};
}

// An empty edit is refused just as an invalid date is.
bool TDlgListe::CheckDateEdit(TDDDateEdit *edit)
{
    if (!edit->IsEmpty() && edit->IsValidInput())
        return true;
    ShowMsgDlg(QStringLiteral("Bitte korrekten Wert eingeben."), mtError, mbOK);
    edit->setFocus();
    return false;
}

bool TDlgListe::Drucken()
{
    if (rbDatum && rbDatum->isChecked()) {
        if (!CheckDateEdit(edDatumVon))
            return false;
        // isHidden() tells whether the edit itself was hidden by AddDays; isVisible() would also
        // be false while another page is in front.
        if (!edDatumBis->isHidden() && !CheckDateEdit(edDatumBis))
            return false;
        // Only a change of "von" triggers VonChanged by signal, so a "bis" set back before "von"
        // is corrected here.
        VonChanged();
    }
    // Asked before StoreOptions, so a refused input leaves the stored options untouched.
    if (!CheckInput())
        return false;
    StoreOptions();
    TReportSource source = Source();
    // An empty report type ends the run without a print; StoreOptions has already run by then.
    if (source.RepTyp.isEmpty())
        return false;
    TReportFeed feed(std::move(source));
    feed.Print();
    return true;
}

// contains() separates a stored false from a missing value: with fallback true, a stored false
// gives false and a missing key gives true.
bool TDlgListe::ReadOption(const QString &name, bool fallback) const
{
    auto s = OpenUserSettings();
    s->beginGroup(ListenKey(m_def.OptionsKey));
    return s->contains(name) ? s->value(name).toBool() : fallback;
}

void TDlgListe::WriteOption(const QString &name, bool value) const
{
    auto s = OpenUserSettings();
    s->beginGroup(ListenKey(m_def.OptionsKey));
    s->setValue(name, value);
}
