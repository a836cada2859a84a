#pragma once

// Fills the entry points of reports and lists and the engine's window hooks, and creates the
// print data module.
void InstallReportsEntries();
