/*
 * Provides the shared dialog for statistics of one month and four dialogs based on it. Each of the
 * four hands a TDlgStatMonatDef to the base constructor, which builds the month and options groups
 * from it. When the report is wanted, the derived Source() calls Auswahl(), which turns the
 * controls into a month, an option flag and a house, and passes the result to its own report
 * function. Three of these functions may return no source, which StatOrNothing turns into an empty
 * one.
 */
#include "reports/ui/dlgstatmonat.h"

#include "booking/prices/preisvarianten.h"
#include "foundation/ui/forms/formroutines.h"
#include "reports/statauslastung.h"
#include "reports/statbeherbergung.h"
#include "reports/statgastvorschau.h"
#include "reports/statkategoriespiegel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString StatMonatCaption(const char *text, const QDate &day)
{
    // The first arg() call fills %1 and %2, the second the remaining %3, as in "aktueller Monat
    // (März 2024)" under a German locale. The text is read as Latin-1, so a caption with umlauts
    // in a UTF-8 source would come out garbled.
    return QStringLiteral("%1 (%2 %3)")
        .arg(QLatin1String(text), QLocale().monthName(day.month(), QLocale::LongFormat))
        .arg(day.year());
}

// Leaves Tage at its default, because the month comes from the controls that TDlgStatMonat adds
// itself.
TDlgListeDef StatMonatListeDef(const TDlgStatMonatDef &def)
{
    TDlgListeDef d;
    d.Name = def.Name;
    d.Caption = def.Caption;
    d.Intro = def.Intro;
    return d;
}

// Prints nothing: the user ended the run.
TReportSource StatOrNothing(const std::optional<TReportSource> &source)
{
    return source ? *source : TReportSource();
}

} // namespace

TDlgStatMonat::TDlgStatMonat(QWidget *owner, const TDlgStatMonatDef &def)
    : TDlgListe(owner, StatMonatListeDef(def)), m_def(def)
{
    const QDate today = TDateTime::Today().date();
    const bool kommend = def.Wahl == TStatMonatWahl::Kommend;
    auto *group = AddGroup(AllgemeinLayout(), QStringLiteral(" Zeitraum "), "gbZeitraum");
    auto *grid = new QGridLayout;
    // QLayout has no addLayout(), so the cast is needed; it relies on AddGroup giving the group a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(group->layout())->addLayout(grid);
    rbAkt = new QRadioButton(StatMonatCaption("aktueller Monat", today));
    rbAkt->setObjectName(QStringLiteral("rbAkt"));
    // addMonths() stops at the end of a shorter month: from 31 January it gives the last day of
    // February, so no month is skipped.
    rbNext = new QRadioButton(kommend ? StatMonatCaption("kommender Monat", today.addMonths(1))
                                      : StatMonatCaption("vorheriger Monat", today.addMonths(-1)));
    rbNext->setObjectName(kommend ? QStringLiteral("rbNext") : QStringLiteral("rbPrev"));
    rbMonat = new QRadioButton(QStringLiteral("Monat/Jahr :"));
    rbMonat->setObjectName(QStringLiteral("rbDatum"));
    edMonat = new QSpinBox;
    edMonat->setObjectName(QStringLiteral("edMonat"));
    edMonat->setRange(1, 12);
    edJahr = new QSpinBox;
    edJahr->setObjectName(QStringLiteral("edJahr"));
    // The range must be set before the value: a QSpinBox goes up to 99 at first and would cut the
    // year down to that.
    edJahr->setRange(1900, 2200);
    // Month and year come from the same shifted date, so the year follows along: in December 2024,
    // two months ahead gives 2 and 2025.
    const QDate own = today.addMonths(kommend ? 2 : -2);
    edMonat->setValue(own.month());
    edJahr->setValue(own.year());
    rbAkt->setChecked(true);
    grid->addWidget(rbAkt, 0, 0, 1, 3);
    grid->addWidget(rbNext, 1, 0, 1, 3);
    grid->addWidget(rbMonat, 2, 0);
    grid->addWidget(edMonat, 2, 1);
    grid->addWidget(edJahr, 2, 2);
    // Changing the choice toggles two buttons, so MonatChanged runs twice; it just copies the
    // state of rbMonat, so the second run changes nothing more.
    for (QRadioButton *rb : {rbAkt, rbNext, rbMonat})
        connect(rb, &QRadioButton::toggled, this, &TDlgStatMonat::MonatChanged);

    auto *options = AddGroup(AllgemeinLayout(), QStringLiteral(" Optionen "), "gbOptionen");
    m_optionen = static_cast<QVBoxLayout *>(options->layout());
    // With an empty caption cbOptRes stays null, which Auswahl() has to test for.
    if (!def.OptRes.isEmpty()) {
        cbOptRes = new QCheckBox(def.OptRes);
        cbOptRes->setObjectName(QStringLiteral("cbOptRes"));
        cbOptRes->setChecked(true);
        m_optionen->addWidget(cbOptRes);
    }
    auto *haus = new QHBoxLayout;
    cbNurHaus = new QCheckBox(QStringLiteral("nur Haus Nr."));
    cbNurHaus->setObjectName(QStringLiteral("cbNurHaus"));
    cbHaeuser = new QComboBox;
    cbHaeuser->setObjectName(QStringLiteral("cbHaeuser"));
    haus->addWidget(cbNurHaus);
    haus->addWidget(cbHaeuser, 1);
    m_optionen->addLayout(haus);
    connect(cbNurHaus, &QCheckBox::toggled, this, &TDlgStatMonat::NurHausChanged);
    // The buttons got their state before the signals were connected, or were never switched, so
    // both handlers are called once by hand to disable the month fields and the house box.
    MonatChanged();
    NurHausChanged();
}

void TDlgStatMonat::MonatChanged()
{
    edMonat->setEnabled(rbMonat->isChecked());
    edJahr->setEnabled(rbMonat->isChecked());
}

void TDlgStatMonat::NurHausChanged()
{
    // Emptied on switching off too, so the disabled box shows no house that is not in force.
    cbHaeuser->clear();
    cbHaeuser->setEnabled(cbNurHaus->isChecked());
    if (!cbNurHaus->isChecked())
        return;
    // Read anew: rooms may have moved house since the dialog opened.
    for (int h : StatHaeuser())
        cbHaeuser->addItem(QString::number(h), h);
    cbHaeuser->setCurrentIndex(0);
}

TStatMonatAuswahl TDlgStatMonat::Auswahl() const
{
    const QDate today = TDateTime::Today().date();
    TStatMonatAuswahl a;
    if (rbAkt->isChecked())
        a.Monat = TStatMonat::Of(today);
    else if (rbNext->isChecked())
        a.Monat = TStatMonat::Of(today.addMonths(m_def.Wahl == TStatMonatWahl::Kommend ? 1 : -1));
    else
        a.Monat = {edMonat->value(), edJahr->value()};
    // The null test covers dialogs without cbOptRes, which get true here.
    a.Optionen = !cbOptRes || cbOptRes->isChecked();
    // 0 means no limit to one house. If StatHaeuser() returned nothing, the box has no current
    // item and its empty data also becomes 0, the same as with "nur Haus Nr." off.
    a.Haus = cbNurHaus->isChecked() ? cbHaeuser->currentData().toInt() : 0;
    return a;
}

TDlgAuslastung::TDlgAuslastung(QWidget *owner)
    : TDlgStatMonat(owner,
                    {QStringLiteral("DlgAuslastung"), QStringLiteral("Auslastungsstatistik"),
                     QStringLiteral("Bitte wählen Sie den Zeitraum für die Auslastungsstatistik."),
                     TStatMonatWahl::Kommend,
                     QStringLiteral("Optionale Reservierungen berücksichtigen")})
{
}

TReportSource TDlgAuslastung::Source()
{
    return StatOrNothing(AuslastungSource(Auswahl()));
}

// Optionen carries a different meaning here than in the occupancy dialog: by its caption, optional
// reservations count as fixed. The flag itself travels the same way.
TDlgKategoriespiegel::TDlgKategoriespiegel(QWidget *owner)
    : TDlgStatMonat(owner,
                    {QStringLiteral("DlgKategoriespiegel"), QStringLiteral("Kategoriespiegel"),
                     QStringLiteral("Bitte wählen Sie den Zeitraum für den Kategoriespiegel."),
                     TStatMonatWahl::Kommend,
                     QStringLiteral("Optionale Reservierungen als fest werten")})
{
}

TReportSource TDlgKategoriespiegel::Source()
{
    return StatOrNothing(KategoriespiegelSource(Auswahl()));
}

TDlgGaesteUebersicht::TDlgGaesteUebersicht(QWidget *owner)
    : TDlgStatMonat(owner,
                    {QStringLiteral("DlgGaesteUebersicht"), QStringLiteral("Gastvorschau"),
                     QStringLiteral("Bitte wählen Sie den gewünschten Zeitraum der Vorschau."),
                     TStatMonatWahl::Kommend,
                     QStringLiteral("Optionale Reservierungen berücksichtigen")})
{
}

TReportSource TDlgGaesteUebersicht::Source()
{
    return StatOrNothing(GastvorschauSource(Auswahl()));
}

// Looks back instead of ahead: in May it offers April, and the free choice starts at March. The
// empty last text means no cbOptRes.
TDlgBeherbergungsListe::TDlgBeherbergungsListe(QWidget *owner)
    : TDlgStatMonat(
        owner,
        {QStringLiteral("DlgBeherbergungsListe"), QStringLiteral("Beherbergungsstatistik"),
         QStringLiteral("Bitte wählen Sie den Zeitraum für die Beherbergungsstatistik."),
         TStatMonatWahl::Vorherig, QString()})
{
    cbCheckIn = new QCheckBox(QStringLiteral("Reservierungen ohne Check-In berücksichtigen"));
    cbCheckIn->setObjectName(QStringLiteral("cbCheckIn"));
    cbHideEmptyRow = new QCheckBox(QStringLiteral("leere Ergebniszeilen ausblenden"));
    cbHideEmptyRow->setObjectName(QStringLiteral("cbHideEmptyRow"));
    // The base constructor has already added the house row, so the fixed positions 0 and 1 put
    // these two boxes above it.
    Optionen()->insertWidget(0, cbCheckIn);
    Optionen()->insertWidget(1, cbHideEmptyRow);
}

TReportSource TDlgBeherbergungsListe::Source()
{
    const TStatMonatAuswahl a = Auswahl();
    // The braces fill the structure by position, so swapping the two checkboxes would compile and
    // mix up the options. Optionen is not passed on, as this dialog has no box for it.
    return BeherbergungSource(
        {a.Monat, cbCheckIn->isChecked(), cbHideEmptyRow->isChecked(), a.Haus, PreisVarianten.rqm});
}

void ExecBeherbergungsListe(QWidget *owner)
{
    ShowModalForm<TDlgBeherbergungsListe>(owner, poOwnerFormCenter);
}

void ExecAuslastung(QWidget *owner)
{
    ShowModalForm<TDlgAuslastung>(owner, poOwnerFormCenter);
}

void ExecKategoriespiegel(QWidget *owner)
{
    ShowModalForm<TDlgKategoriespiegel>(owner, poOwnerFormCenter);
}
