#include "entrypoints.h"

#include "app/ui/maintenanceentries.h"
#include "booking/ui/dlgsetgastvonbis.h"
#include "booking/ui/dlgvktpreisregel.h"
#include "foundation/ui/db/dlgdboptimizer.h"
#include "foundation/ui/db/outsidetools.h"
#include "masterdata/ui/lookupdialogs.h"
#include "reports/ui/reportsinstall.h"

void InstallEntryPoints()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    MaintenanceEntry::TDlgDBOptimizer = FormEntryOf<::TDlgDBOptimizer>();
    MaintenanceEntry::RunUpdateDialog = ::RunUpdateDialog;
    MaintenanceEntry::RunDatoriumDialog = ::RunDatoriumDialog;
    MaintenanceEntry::StartFernwartung = ::StartFernwartung;
    MaintenanceEntry::ShowHandbuch = ::ShowHandbuch;
    MaintenanceEntry::ShowDesignerHandbuch = ::ShowDesignerHandbuch;
    InstallVKTPreisRegelEditor();
    InstallSetGastvonbisDialog();
    InstallLookupDialogEntries();
    InstallReportsEntries();
}
