#pragma once

// Fills the entry points of the later parts of the program (frontdesk/ui/frontdeskentries.h,
// billing/ui/billingentries.h, masterdata/ui/masterdataentries.h, reports/ui/reportsentries.h,
// interfaces/ui/interfacesentries.h, roomplan/ui/roomplanentries.h,
// app/ui/maintenanceentries.h) with what is built. Runs once per process; the main window
// calls it when it is created. Each part that is built adds its filling here.
void InstallEntryPoints();
