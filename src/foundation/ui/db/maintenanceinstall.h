#pragma once

// Fills the maintenance entries (maintenanceentries.h) with the optimisation dialog, the
// outside tools and the manuals.
void InstallMaintenanceEntries();
// Empties every maintenance entry again.
void ResetMaintenanceEntries();
