/*
 * Builds the dialogs for the revenue lists: a year by months, booked revenue of a period by
 * service or lodging, and the day evaluation. The first two hold a TStatUmsatzControls, which
 * places the shared choices on the pages of the base dialog and reads them back as kind, filter
 * keys and display texts. Their Source() gathers these with the year or period into one structure
 * and calls the matching report function. The base dialog must exist before the shared controls,
 * since they are put into its layouts.
 */
#include "reports/ui/dlgstatumsatz.h"

#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QGroupBox *StatUmsatzGroup(QVBoxLayout *page, const QString &caption, const char *name)
{
    auto *g = new QGroupBox(caption);
    g->setObjectName(QString::fromLatin1(name));
    // A layout created with the group as its parent installs itself there, so the pointer need not
    // be kept; g->layout() returns it later.
    new QVBoxLayout(g);
    page->addWidget(g);
    return g;
}

QRadioButton *StatUmsatzRadio(QGroupBox *g, const QString &caption, const char *name)
{
    auto *rb = new QRadioButton(caption);
    rb->setObjectName(QString::fromLatin1(name));
    // Adding the button to the group's layout makes the group its parent. Radio buttons exclude
    // each other within one parent, so basis and revenue kind are chosen independently.
    g->layout()->addWidget(rb);
    return rb;
}

QComboBox *StatUmsatzLookup(QGridLayout *grid, int row, const QString &caption, const char *name,
                            TStatHerkunftArt art)
{
    auto *box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    // The first row carries an empty key for no filter. StatUmsatzShown relies on it being at
    // index 0.
    box->addItem(QStringLiteral(" --- alle ---"), QString());
    // The pair holds the key first and the caption second, while addItem() wants the caption
    // first.
    for (const auto &e : StatHerkunftEintraege(art))
        box->addItem(e.second, e.first);
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

// The key goes into the filter; the text the user sees comes from StatUmsatzShown.
QString StatUmsatzKey(const QComboBox *box)
{
    return box->currentData().toString();
}

QString StatUmsatzShown(const QComboBox *box)
{
    // Index 0 is " --- alle ---", which gives an empty text, so a report does not get that caption
    // as if it were the name of a filter.
    return box->currentIndex() > 0 ? box->currentText() : QString();
}

QComboBox *StatUmsatzJahre(const QList<int> &jahre)
{
    auto *box = new QComboBox;
    box->setObjectName(QStringLiteral("cbJahr"));
    for (int j : jahre)
        box->addItem(QString::number(j), j);
    // The list has to contain the current year: findData() gives -1 otherwise, the box then has no
    // selection, and the year read from it in TDlgListeUmsatzMonat would be 0.
    box->setCurrentIndex(box->findData(TDateTime::Today().date().year()));
    return box;
}

TDlgListeDef StatUmsatzMonatDef(bool fakturiert)
{
    TDlgListeDef d;
    d.Name = fakturiert ? QStringLiteral("DlgListeUmsatzFakturiert")
                        : QStringLiteral("DlgListeUmsatzGebucht");
    d.Caption
        = fakturiert ? QStringLiteral("Fakturierter Umsatz") : QStringLiteral("Gebuchter Umsatz");
    d.Intro = fakturiert ? QStringLiteral("Wählen Sie den Bezugszeitraum sowie das "
                                          "Auswertungsintervall für die Umsatzübersicht.")
                         : QStringLiteral("Wählen Sie den Berichtszeitraum, das "
                                          "Auswertungsintervall sowie die Berechnungsbasis für "
                                          "die Umsatzübersicht.");
    // The shared controls put their filters on ErweitertLayout(), so the definition must ask for
    // that page.
    d.Erweitert = true;
    return d;
}

TDlgListeDef StatGebuchtNachDef(TUmsatzListe liste)
{
    TDlgListeDef d;
    // Name and caption are picked by the same order of tests, so whatever is neither Leistung nor
    // Logis is treated as Master. A new list kind needs a branch in both, or it would open under
    // the Master name.
    d.Name = liste == TUmsatzListe::Leistung ? QStringLiteral("DlgListeLeistungGebucht")
        : liste == TUmsatzListe::Logis       ? QStringLiteral("DlgListeLogisGebucht")
                                             : QStringLiteral("DlgListeMasterGebucht");
    d.Caption = liste == TUmsatzListe::Leistung ? QStringLiteral("Leistungen / Gebuchter Umsatz")
        : liste == TUmsatzListe::Logis          ? QStringLiteral("Logis / Gebuchter Umsatz")
                                                : QStringLiteral("Master / Gebuchter Umsatz");
    d.Intro = QStringLiteral("Wählen Sie den Berichtszeitraum, das Auswertungsintervall sowie "
                             "die Berechnungsbasis für die Umsatzübersicht.");
    d.Tage = TListTage::Zeitraum;
    d.Gestern = true;
    d.Erweitert = true;
    return d;
}

// The first and last day of the previous month in the date edits.
void StatVormonat(TDDDateEdit *von, TDDDateEdit *bis)
{
    // On 10 May, 1 - 10 = -9 days leads to 1 May; a month back is 1 April and a day back 30 April.
    // Going over the first of the month gives the right last day for months of any length.
    const QDate first = TDateTime::Today().date().addDays(1 - TDateTime::Today().date().day());
    von->SetMoment(TDateTime::fromDate(first.addMonths(-1)));
    bis->SetMoment(TDateTime::fromDate(first.addDays(-1)));
}

} // namespace

// Fills both pages but keeps plain pointers to the controls: as Qt children they are deleted with
// the pages, not by this class. The pointers must therefore not be used after the dialog is gone.
TStatUmsatzControls::TStatUmsatzControls(QVBoxLayout *allgemein, QVBoxLayout *erweitert)
{
    // Wide enough that the text above the pages reads on two lines and the names of
    // categories and origins fit their boxes.
    if (QWidget *page = allgemein->parentWidget())
        page->setMinimumWidth(page->fontMetrics().averageCharWidth() * 52);
    auto *basis = StatUmsatzGroup(allgemein, QStringLiteral(" Basis "), "GroupBox2");
    rbBrutto = StatUmsatzRadio(basis, QStringLiteral(" Brutto "), "rbBrutto");
    rbNetto = StatUmsatzRadio(basis, QStringLiteral(" Netto "), "rbNetto");
    rbMwSt = StatUmsatzRadio(basis, QStringLiteral(" MwSt. "), "rbMwSt");
    // Nothing here shows or checks this button, so the user is left with gross or net, and
    // Anzeige() passes its state as false.
    rbMwSt->hide();
    rbBrutto->setChecked(true);
    auto *filter = StatUmsatzGroup(allgemein, QStringLiteral(" Umsatzart  "), "gbFilter");
    // Kept as a member so that TDlgListeGebuchtNach can hide the whole group.
    gbFilter = filter;
    rbGesamtUmsatz = StatUmsatzRadio(filter, QStringLiteral("Gesamt"), "rbGesamtUmsatz");
    rbLogisUmsatz = StatUmsatzRadio(filter, QStringLiteral("Logis"), "rbLogisUmsatz");
    rbServiceUmsatz = StatUmsatzRadio(filter, QStringLiteral("Service"), "rbServiceUmsatz");
    rbGesamtUmsatz->setChecked(true);

    auto *herkunft
        = StatUmsatzGroup(erweitert, QStringLiteral(" Herkunft / Kategorie "), "GroupBox1");
    auto *grid = new QGridLayout;
    static_cast<QVBoxLayout *>(herkunft->layout())->addLayout(grid);
    cbBuchKategorie = StatUmsatzLookup(grid, 0, QStringLiteral("Buchungskategorie"),
                                       "cbBuchKategorie", TStatHerkunftArt::BuchKategorie);
    cbBuchHerkunft = StatUmsatzLookup(grid, 1, QStringLiteral("Buchungsherkunft"), "cbBuchHerkunft",
                                      TStatHerkunftArt::BuchHerkunft);
    cbKndKategorie = StatUmsatzLookup(grid, 2, QStringLiteral("Kundenkategorie"), "cbKndKategorie",
                                      TStatHerkunftArt::KndKategorie);
    cbKndHerkunft = StatUmsatzLookup(grid, 3, QStringLiteral("Kundenherkunft"), "cbKndHerkunft",
                                     TStatHerkunftArt::KndHerkunft);
    // Takes up the spare height, so the group stays at the top of the page.
    erweitert->addStretch();
}

TStatUmsatzArt TStatUmsatzControls::Art() const
{
    // Gesamt needs no test of its own: it is the result when neither of the other two is checked.
    return rbLogisUmsatz->isChecked()  ? TStatUmsatzArt::Logis
        : rbServiceUmsatz->isChecked() ? TStatUmsatzArt::Service
                                       : TStatUmsatzArt::Gesamt;
}

TStatHerkunft TStatUmsatzControls::Herkunft() const
{
    // Filled by position, as in Anzeige(): the four keys have one type, so a changed order would
    // compile and filter by the wrong column.
    return {StatUmsatzKey(cbBuchKategorie), StatUmsatzKey(cbBuchHerkunft),
            StatUmsatzKey(cbKndKategorie), StatUmsatzKey(cbKndHerkunft)};
}

TStatUmsatzAnzeige TStatUmsatzControls::Anzeige() const
{
    return {rbBrutto->isChecked(),
            rbNetto->isChecked(),
            rbMwSt->isChecked(),
            StatUmsatzShown(cbBuchKategorie),
            StatUmsatzShown(cbBuchHerkunft),
            StatUmsatzShown(cbKndKategorie),
            StatUmsatzShown(cbKndHerkunft)};
}

// The base is constructed first, then Controls on its layouts, and then this body runs. The basis
// and kind groups are thus already on the page when interval and period are created.
TDlgListeUmsatzMonat::TDlgListeUmsatzMonat(QWidget *owner, bool fakturiert)
    : TDlgListe(owner, StatUmsatzMonatDef(fakturiert))
    , Controls(AllgemeinLayout(), ErweitertLayout())
    , m_fakturiert(fakturiert)
{
    auto *intervall = AddGroup(AllgemeinLayout(), QStringLiteral(" Intervall "), "gbInterval");
    auto *monat = new QRadioButton(QStringLiteral("monatlich"));
    monat->setObjectName(QStringLiteral("rbMonat"));
    // Monthly is the one interval on offer, so it is checked from the start and Source() does not
    // ask for it.
    monat->setChecked(true);
    intervall->layout()->addWidget(monat);
    auto *zeitraum
        = AddGroup(AllgemeinLayout(),
                   fakturiert ? QStringLiteral(" Bezugszeitraum ") : QStringLiteral(" Zeitraum "),
                   "gbZeitraum");
    const int jahr = TDateTime::Today().date().year();
    // Invoiced and booked revenue each have their own list of years; both functions are given the
    // current year.
    cbJahr = StatUmsatzJahre(fakturiert ? UmsatzFakturiertJahre(jahr) : UmsatzGebuchtJahre(jahr));
    zeitraum->layout()->addWidget(cbJahr);
    // Interval and period above the basis and the kind.
    AllgemeinLayout()->insertWidget(0, intervall);
    // Inserting a widget that is already in the layout moves it and does not show it twice. The
    // page then reads interval, period, basis, kind.
    AllgemeinLayout()->insertWidget(1, zeitraum);
}

TReportSource TDlgListeUmsatzMonat::Source()
{
    TUmsatzMonatAuswahl a;
    a.Jahr = cbJahr->currentData().toInt();
    a.Art = Controls.Art();
    a.Herkunft = Controls.Herkunft();
    a.Anzeige = Controls.Anzeige();
    return m_fakturiert ? UmsatzFakturiertSource(a) : UmsatzGebuchtSource(a);
}

TDlgListeGebuchtNach::TDlgListeGebuchtNach(QWidget *owner, TUmsatzListe liste)
    : TDlgListe(owner, StatGebuchtNachDef(liste))
    , Controls(AllgemeinLayout(), ErweitertLayout())
    , m_liste(liste)
{
    // The kind is the list's own; the year serves only the layout's heading.
    Controls.gbFilter->hide();
    (liste == TUmsatzListe::Leistung ? Controls.rbServiceUmsatz : Controls.rbLogisUmsatz)
        ->setChecked(true);
    cbJahr = StatUmsatzJahre(UmsatzGebuchtJahre(TDateTime::Today().date().year()));
    cbJahr->hide();
    // Just the service list gets this box. For Logis and Master the pointer stays null, which
    // Source() tests before use.
    if (liste == TUmsatzListe::Leistung) {
        cbIndiText = new QCheckBox(
            QStringLiteral("Individuelle Leistungsbezeichnungen separat ausweisen."));
        cbIndiText->setObjectName(QStringLiteral("cbIndiText"));
        AllgemeinLayout()->addWidget(cbIndiText);
    }
    // Writes into the date edits of the base dialog, which this list uses because its definition
    // sets Tage to Zeitraum.
    StatVormonat(edDatumVon, edDatumBis);
}

TReportSource TDlgListeGebuchtNach::Source()
{
    TUmsatzLeistungAuswahl a;
    a.Period = Period();
    // What is listed is decided by m_liste from the constructor, not by Controls.Art(), whose
    // group is hidden here.
    a.Liste = m_liste;
    a.IndiText = cbIndiText && cbIndiText->isChecked();
    a.Herkunft = Controls.Herkunft();
    a.Anzeige = Controls.Anzeige();
    // Taken as text and not as a number, unlike the year in TDlgListeUmsatzMonat; the days to be
    // evaluated come from Period() alone.
    a.Jahr = cbJahr->currentText();
    return UmsatzLeistungSource(a);
}

TDlgListeTagesAusw::TDlgListeTagesAusw(QWidget *owner, bool detail)
    : TDlgListe(owner,
                [detail] {
                    // The definition is needed for the base constructor, before m_detail has a
                    // value, so the lambda captures the parameter and is called on the spot. Both
                    // variants share one name and differ in the caption.
                    TDlgListeDef d;
                    d.Name = QStringLiteral("DlgListeTagesAusw");
                    d.Caption = detail ? QStringLiteral("Tagesauswertung (detailliert)")
                                       : QStringLiteral("Tagesauswertung");
                    d.Intro = QStringLiteral("Bitte wählen Sie das Datum für die Tagesauswertung.");
                    d.Tage = TListTage::Zeitraum;
                    d.Gestern = true;
                    return d;
                }())
    , m_detail(detail)
{
    StatVormonat(edDatumVon, edDatumBis);
}

void ExecTagesAuswertung(QWidget *owner, bool Detailliert)
{
    // The dialog's constructor needs a second argument besides the owner, so a function that
    // creates it is passed, with Detailliert captured by value.
    ShowModalForm(
        owner, [Detailliert](QWidget *o) { return new TDlgListeTagesAusw(o, Detailliert); },
        poScreenCenter);
}
