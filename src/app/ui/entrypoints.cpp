/*
 * Fills or empties the entry points of the subsystems through their own install and reset
 * functions, guarded by one flag that lasts as long as the process and that both functions here
 * set.
 */
#include "entrypoints.h"

#include "billing/ui/billinginstall.h"
#include "booking/ui/bookinginstall.h"
#include "foundation/ui/db/maintenanceinstall.h"
#include "frontdesk/ui/frontdeskinstall.h"
#include "interfaces/ui/interfacesinstall.h"
#include "masterdata/ui/masterdatainstall.h"
#include "printing/ui/printinginstall.h"
#include "reports/ui/reportsinstall.h"
#include "roomplan/ui/roomplaninstall.h"

namespace {
bool Installed = false;
}

void InstallEntryPoints()
{
    if (Installed)
        return;
    Installed = true;
    InstallMaintenanceEntries();
    InstallBookingEntries();
    InstallRoomplanEntries();
    InstallFrontdeskEntries();
    InstallBillingEntries();
    InstallMasterdataEntries();
    // The print data module registers after the telephone link, so it is made after it.
    InstallPrintingEntries();
    InstallReportsEntries();
    InstallInterfacesEntries();
}

void ResetEntryPoints()
{
    // Set, not cleared: a main window created later calls InstallEntryPoints(), which then returns
    // at once and leaves the entries empty.
    Installed = true;
    ResetMaintenanceEntries();
    ResetBookingEntries();
    ResetRoomplanEntries();
    ResetFrontdeskEntries();
    ResetBillingEntries();
    ResetMasterdataEntries();
    ResetPrintingEntries();
    ResetReportsEntries();
    ResetInterfacesEntries();
}
