/*
 * Points the maintenance entries at the optimisation dialog and the launchers, and empties them
 * again on reset. Both functions must cover the same six entries, or one would outlive a reset.
 * The leading :: picks the global name over the entry's.
 */
#include "maintenanceinstall.h"

#include "dlgdboptimizer.h"
#include "maintenanceentries.h"
#include "outsidetools.h"

void InstallMaintenanceEntries()
{
    MaintenanceEntry::TDlgDBOptimizer = FormEntryOf<::TDlgDBOptimizer>();
    MaintenanceEntry::RunUpdateDialog = ::RunUpdateDialog;
    MaintenanceEntry::RunDatoriumDialog = ::RunDatoriumDialog;
    MaintenanceEntry::StartFernwartung = ::StartFernwartung;
    MaintenanceEntry::ShowHandbuch = ::ShowHandbuch;
    MaintenanceEntry::ShowDesignerHandbuch = ::ShowDesignerHandbuch;
}

void ResetMaintenanceEntries()
{
    MaintenanceEntry::TDlgDBOptimizer.Clear();
    MaintenanceEntry::RunUpdateDialog = {};
    MaintenanceEntry::RunDatoriumDialog = {};
    MaintenanceEntry::StartFernwartung = {};
    MaintenanceEntry::ShowHandbuch = {};
    MaintenanceEntry::ShowDesignerHandbuch = {};
}
