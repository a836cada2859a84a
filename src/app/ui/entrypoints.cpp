#include "entrypoints.h"

#include "billing/ui/billinginstall.h"
#include "booking/ui/bookinginstall.h"
#include "foundation/ui/db/maintenanceinstall.h"
#include "frontdesk/ui/frontdeskinstall.h"
#include "interfaces/ui/interfacesinstall.h"
#include "masterdata/ui/masterdatainstall.h"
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
    InstallReportsEntries();
    InstallInterfacesEntries();
}

void ResetEntryPoints()
{
    Installed = true;
    ResetMaintenanceEntries();
    ResetBookingEntries();
    ResetRoomplanEntries();
    ResetFrontdeskEntries();
    ResetBillingEntries();
    ResetMasterdataEntries();
    ResetReportsEntries();
    ResetInterfacesEntries();
}
