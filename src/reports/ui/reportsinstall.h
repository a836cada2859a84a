#pragma once

// Fills the entry points of reports and lists and the engine's window hooks, and registers the
// print data module with the database layer. A new list or report window adds its line to
// InstallReportsEntries.
void InstallReportsEntries();
// Empties the entries and the engine's window hooks again; the print data module stays
// registered.
void ResetReportsEntries();
