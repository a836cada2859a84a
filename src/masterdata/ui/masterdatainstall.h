#pragma once

// Fills the master-data entries (masterdataentries.h) with the editors that are built. A new
// master-data editor adds its line to InstallMasterdataEntries.
void InstallMasterdataEntries();
// Empties every master-data entry again.
void ResetMasterdataEntries();
