#pragma once

// Fills the entry points of every subsystem through the subsystem's own installer (its
// ui/<subsystem>install.h); a window that is built adds its line there, not here. Runs once per
// process; the main window calls it when it is created.
void InstallEntryPoints();
// Empties the entry points of every subsystem for the rest of the process: a main window made
// afterwards fills none of them, so that a test fills only what it needs.
void ResetEntryPoints();
