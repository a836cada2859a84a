/*
 * Connects the report engine and the report list with the dialogs of this folder through function
 * hooks, so that those layers need not call the dialogs by name. InstallPrintingEntries fills the
 * hooks and registers the print data module; ResetPrintingEntries empties the hooks again.
 * ReportProgress serves as the progress hook and keeps its window between calls.
 */
#include "printinginstall.h"

#include "dlgdruckreport.h"
#include "reportdesigner.h"
#include "reportpreview.h"
#include "reportprint.h"

#include "foundation/db/dm.h"
#include "printing/dmdruck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

namespace {

// One progress window per run, shown only when laying out takes a while.
bool ReportProgress(int percentage)
{
    // The QPointer turns null when the parent window deletes the dialog, so the next call creates
    // a new one.
    static QPointer<QProgressDialog> dialog;
    // A negative value ends the run. Deleting the window also drops its cancelled state, so the
    // next run starts fresh.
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
    // Stops at 99, because QProgressDialog resets and hides itself at its maximum of 100; the
    // window goes only with the negative call.
    dialog->setValue(qBound(0, percentage, 99));
    // False tells the caller that the user has cancelled.
    return !dialog->wasCanceled();
}

} // namespace

void InstallPrintingEntries()
{
    ReportEngineHooks::ShowPreview = ShowReportPreview;
    ReportEngineHooks::PrintPages
        = [](const ReportEngineHooks::TRunInfo &info, const TPageList &pages) {
              // A Parent that is null or no widget gives a null owner.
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
    // The print data module lives with the database layer: built with it, freed before it.
    RegisterLayerObject(QStringLiteral("DMDruck"), CreateDMDruck, DestroyDMDruck);
}

// Clears the hooks only; the registration of DMDruck stays.
void ResetPrintingEntries()
{
    ReportEngineHooks::ShowPreview = {};
    ReportEngineHooks::PrintPages = {};
    ReportEngineHooks::Design = {};
    ReportEngineHooks::Progress = {};
    ReportsHooks::ExecDruckReport = {};
}
