#include "reportsinstall.h"

#include "dlgdruckreport.h"
#include "reportdesigner.h"
#include "reportpreview.h"
#include "reportprint.h"
#include "reportsentries.h"

#include "foundation/db/dm.h"
#include "reports/dmdruck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

namespace {

// One progress window per run, shown only when laying out takes a while.
bool ReportProgress(int percentage)
{
    static QPointer<QProgressDialog> dialog;
    if (percentage < 0) {
        delete dialog;
        return true;
    }
    if (!dialog) {
        dialog = new QProgressDialog(QStringLiteral("Der Report wird erstellt ..."),
                                     QStringLiteral("Abbrechen"), 0, 100,
                                     QApplication::activeWindow());
        dialog->setObjectName(QStringLiteral("ReportProgress"));
        dialog->setWindowTitle(QStringLiteral("Report"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(500);
    }
    dialog->setValue(qBound(0, percentage, 99));
    return !dialog->wasCanceled();
}

} // namespace

void InstallReportsEntries()
{
    ReportEngineHooks::ShowPreview = ShowReportPreview;
    ReportEngineHooks::PrintPages
        = [](const ReportEngineHooks::TRunInfo &info, const TPageList &pages) {
              return RunPrintDialog(info, pages, qobject_cast<QWidget *>(info.Parent));
          };
    ReportEngineHooks::Design = RunReportDesigner;
    ReportEngineHooks::Progress = ReportProgress;
    ReportsHooks::ExecDruckReport
        = [](const QString &repTyp, const QString &repDir, const QString &templatesDir,
             const QString &confDir, TL20_ *ll) {
              return ExecDruckReport(QApplication::activeWindow(), repTyp, repDir, templatesDir,
                                     confDir, ll);
          };
    ReportsEntry::ReportEngineVersion = [] { return QStringLiteral("1.0"); };
    // The print data module lives with the database layer: built with it, freed before it.
    RegisterLayerObject(QStringLiteral("DMDruck"), CreateDMDruck, DestroyDMDruck);
}

void ResetReportsEntries()
{
    ReportsEntry::ReportEngineVersion = {};
    ReportsEntry::ExecReinigungsListe = {};
    ReportsEntry::ExecListeVerpflegungsvorschau = {};
    ReportsEntry::ExecKategoriespiegel = {};
    ReportsEntry::ExecAuslastung = {};
    ReportsEntry::ExecBeherbergungsListe = {};
    ReportsEntry::ExecGaesteListe = {};
    ReportsEntry::ExecBelegungsListe = {};
    ReportsEntry::ExecOffLeistListe = {};
    ReportsEntry::ExecZahlungsListe = {};
    ReportsEntry::ExecWEXAReinigung = {};
    ReportsEntry::ExecWEXAFruehstueck = {};
    ReportsEntry::ExecCheckInOutListe = {};
    ReportsEntry::ExecTagesAuswertung = {};
    ReportsEntry::ExecSteuerverteilungsListe = {};
    ReportsEntry::TDlgHausdamenListe.Clear();
    ReportsEntry::TDlgKassenberichte.Clear();
    ReportsEntry::TListeKunden.Clear();
    ReportsEntry::TListeLeistungen.Clear();
    ReportsEntry::TListeLeistungskategorien.Clear();
    ReportsEntry::TListeObjekte.Clear();
    ReportsEntry::TListeObjektKategorien.Clear();
    ReportsEntry::TDlgGaesteUebersicht.Clear();
    ReportsEntry::TDlgListeUmsatzGebucht.Clear();
    ReportsEntry::TDlgListeUmsatzFakturiert.Clear();
    ReportsEntry::TDlgListeLeistungGebucht.Clear();
    ReportsEntry::TDlgListeLogisGebucht.Clear();
    ReportsEntry::TDlgListeMasterGebucht.Clear();
    ReportsEntry::TDlgListeVerpflegung.Clear();
    ReportsEntry::TDlgListeVerpflegungsvorschau.Clear();
    ReportsEntry::TDlgListeBettenSteuer.Clear();
    ReportsEntry::TdlgExportKunden.Clear();
    ReportsEntry::TResBuch.Clear();
    ReportEngineHooks::ShowPreview = {};
    ReportEngineHooks::PrintPages = {};
    ReportEngineHooks::Design = {};
    ReportEngineHooks::Progress = {};
    ReportsHooks::ExecDruckReport = {};
}
