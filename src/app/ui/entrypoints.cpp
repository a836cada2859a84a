#include "entrypoints.h"

void InstallEntryPoints()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Nothing of the later parts is built yet; each adds its entries here as it comes.
}
