#pragma once

// Fills the entry points of reports and lists. A new list window adds its line to
// InstallReportsEntries.
void InstallReportsEntries();
// Empties the entries again.
void ResetReportsEntries();
