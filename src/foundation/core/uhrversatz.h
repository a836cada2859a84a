#pragma once

#include <QtGlobal>

// Tests play a workstation whose clock runs ahead or behind: TDateTime::Now() and Today() then
// answer the machine's time moved by msecs; 0 is the machine's own clock again.
void SetUhrVersatz(qint64 msecs);
