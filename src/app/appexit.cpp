#include "appexit.h"

#include <QCoreApplication>

namespace {
bool endRequested = false;
int endExitCode = 0;
} // namespace

void RequestAppEnd(int exitCode)
{
    if (!endRequested)
        endExitCode = exitCode;
    endRequested = true;
    // Ends the main loop and every nested one (modal dialogs) running now.
    QCoreApplication::exit(endExitCode);
}

bool AppEndRequested()
{
    return endRequested;
}

int AppEndExitCode()
{
    return endExitCode;
}

void ClearAppEndRequest()
{
    endRequested = false;
    endExitCode = 0;
}
