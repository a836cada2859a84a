/*
 * Shows the cash sums of one desk in a modal window and prints the matching report. The two Exec
 * functions fill a TKassenbericht, one for the running shift and one for a stored closing, and
 * hand it to the window, which keeps its own copy. The constructor builds the table and loads the
 * sums once; printing goes through DruckBericht, which settles the end time at that moment.
 */
#include "billing/ui/frmkassenbericht.h"

#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/zahlungen.h"
#include "printing/reportfeed.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmKassenbericht::TfrmKassenbericht(QWidget *owner, TBerichtart Art,
                                     const TKassenbericht &Bericht)
    : QDialog(owner), m_art(Art), m_bericht(Bericht)
{
    setObjectName(QStringLiteral("frmKassenbericht"));
    const QLocale german(QLocale::German, QLocale::Germany);
    setWindowTitle(QStringLiteral("Kassenbericht vom ")
                   + german.toString(QDate::currentDate(), QStringLiteral("dd.MM.yyyy")));
    // The sum's lambda runs whenever the table asks for a cell, long after the constructor has
    // returned, so it holds the locale by value. The amount is in the row's own currency: 1234.5
    // shows as 1.234,50.
    m_model.SetColumns({
        {QStringLiteral("Typ"), [](const TKassenSumme &s) { return ZahlungsTypBezPl(s.Typ); }},
        {QStringLiteral("Zahlungsart"), [](const TKassenSumme &s) { return s.ZahlArtBez; }},
        {QStringLiteral("Währung"), [](const TKassenSumme &s) { return s.FremdWrg; }},
        {QStringLiteral("Summe"),
         [german](const TKassenSumme &s) { return german.toString(s.FWSumme, 'f', 2); },
         Qt::AlignRight | Qt::AlignVCenter},
    });
    auto *layout = new QVBoxLayout(this);
    m_lblKasse = new QLabel(
        QStringLiteral("Kasse %1 (Bewegungen berücksichtigt seit %2)")
            .arg(Bericht.Kasse)
            .arg(Bericht.Von.isZero()
                     ? QStringLiteral("---")
                     : german.toString(Bericht.Von.date(), QStringLiteral("dd.MM.yyyy"))));
    m_lblKasse->setObjectName(QStringLiteral("lblKasse"));
    layout->addWidget(m_lblKasse);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("grdSummen"));
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    auto *print = new QPushButton(QStringLiteral("Bericht &drucken"));
    print->setObjectName(QStringLiteral("btnDrucken"));
    // Keeps Return from starting a printout; it goes to the close button instead.
    print->setAutoDefault(false);
    buttons->addWidget(print);
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("btnSchliessen"));
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, &TfrmKassenbericht::Drucken);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Read once: movements booked elsewhere while the window is open do not appear in the table.
    const std::vector<TKassenSumme> sums = Kasse::Summen(m_bericht.Kasse, m_bericht.Abschluss);
    m_model.SetRows(QList<TKassenSumme>(sums.begin(), sums.end()));
    setMinimumSize(QSize(480, 300));
    AttachFormStorage(this, QStringLiteral("frmKassenbericht\\"));
}

TKassenbericht TfrmKassenbericht::DruckBericht() const
{
    // Works on a copy, so each printout of a running shift gets a fresh end: printed at 14:20 and
    // again at 14:35, Bis is 14:20, then 14:35. The Bis of a closing stays as given.
    TKassenbericht b = m_bericht;
    if (m_art == baErstellung)
        b.Bis = TDateTime::Now();
    return b;
}

void TfrmKassenbericht::Drucken()
{
    TReportFeed feed(KassenberichtQuelle(DruckBericht()));
    feed.Print();
}

void ExecKassenberichtErstellung(QWidget *owner, const TDateTime &Von)
{
    // Abschluss and Bis stay unset: the shift has no closing yet, and DruckBericht supplies the
    // end.
    TKassenbericht b;
    b.Kasse = UserKasseNr();
    b.Von = Von;
    ShowModalForm(
        owner,
        [&](QWidget *o) {
            return new TfrmKassenbericht(o, TfrmKassenbericht::baErstellung, b);
        },
        poOwnerFormCenter);
}

void ExecKassenbericht(QWidget *owner, int Kasse, const QString &AbschlussGuid, const TDateTime &Von,
                       const TDateTime &Bis)
{
    TKassenbericht b;
    b.Kasse = Kasse;
    b.Abschluss = AbschlussGuid;
    b.Von = Von;
    b.Bis = Bis;
    ShowModalForm(
        owner,
        [&](QWidget *o) { return new TfrmKassenbericht(o, TfrmKassenbericht::baAnzeige, b); },
        poOwnerFormCenter);
}
