#pragma once

// Fills the engine's window hooks (preview, print dialog, designer, progress, chooser) and
// registers the print data module with the database layer.
void InstallPrintingEntries();
// Empties the engine's window hooks again; the print data module stays registered.
void ResetPrintingEntries();
