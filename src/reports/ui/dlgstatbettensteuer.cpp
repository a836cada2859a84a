/*
 * Asks for a period, the previous month at first, and builds the overnight tax list from it with
 * the hotel's settings. The report function called in Source() reports its progress through a
 * callback, and the options group serves as the progress display until it returns. Source() then
 * puts title, checkbox and button back before it hands the source to the caller.
 */
#include "reports/ui/dlgstatbettensteuer.h"

#include "foundation/lookups/mandant.h"
#include "foundation/messages/workcontext.h"
#include "foundation/ui/controls/dateedit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TDlgListeDef StatBeStDef()
{
    TDlgListeDef d;
    d.Name = QStringLiteral("DlgListeBettenSteuer");
    d.Caption = QStringLiteral("Übernachtungssteuer");
    d.Intro = QStringLiteral("Wählen Sie das Datum / den Datumsbereich für die Auswertung.");
    d.Tage = TListTage::Zeitraum;
    d.Gestern = true;
    return d;
}

} // namespace

TDlgListeBettenSteuer::TDlgListeBettenSteuer(QWidget *owner) : TDlgListe(owner, StatBeStDef())
{
    GroupBox2 = AddGroup(AllgemeinLayout(), QStringLiteral(" Optionen "), "GroupBox2");
    cbOnlyBest = new QCheckBox(QStringLiteral("Rechnungen ohne Übernachtungssteuer ausblenden"));
    cbOnlyBest->setObjectName(QStringLiteral("cbOnlyBest"));
    cbOnlyBest->setChecked(true);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    lbRecSet = new QLabel;
    lbRecSet->setObjectName(QStringLiteral("lbRecSet"));
    lbRecSet->hide();
    for (QWidget *w : {static_cast<QWidget *>(cbOnlyBest), static_cast<QWidget *>(ProgressBar1),
                       static_cast<QWidget *>(lbRecSet)})
        GroupBox2->layout()->addWidget(w);
    rbDatum->setText(QStringLiteral("vom :"));
    // The previous month by default.
    const QDate first = TDateTime::Today().date().addDays(1 - TDateTime::Today().date().day());
    // On 15 January first is 1 January, so the two edits get 1 and 31 December of the year before.
    edDatumVon->SetMoment(TDateTime::fromDate(first.addMonths(-1)));
    edDatumBis->SetMoment(TDateTime::fromDate(first.addDays(-1)));
}

TReportSource TDlgListeBettenSteuer::Source()
{
    // Stands in when BettenSteuerInfo is null, so that the pointer is not dereferenced then.
    static const TBettenSteuerInfo keine;
    const TBeStEinstellung e = TBeStEinstellung::From(WorkContext().Vorgaben(),
                                                      BettenSteuerInfo ? *BettenSteuerInfo : keine);
    const QString caption = GroupBox2->title();
    // The run lets the window repaint: no second run may start meanwhile.
    pbOk->setEnabled(false);
    // A hidden checkbox keeps its state, which is still read for the call below.
    cbOnlyBest->hide();
    GroupBox2->setTitle(QStringLiteral(" Fortschritt "));
    ProgressBar1->show();
    lbRecSet->show();
    TReportSource src
        = BettenSteuerListeSource({Period(), cbOnlyBest->isChecked()}, e, [this](int i, int n) {
              // The maximum goes first: QProgressBar ignores a value beyond its range, and with
              // the initial maximum of 100, step 150 of 250 would not show.
              ProgressBar1->setMaximum(n);
              ProgressBar1->setValue(i);
              lbRecSet->setText(QStringLiteral("%1 von %2").arg(i).arg(n));
              // Bar and label repaint here, while mouse and key events wait in the queue.
              QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          });
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
    lbRecSet->clear();
    lbRecSet->hide();
    cbOnlyBest->show();
    GroupBox2->setTitle(caption);
    pbOk->setEnabled(true);
    return src;
}
