#pragma once

#include <QDateTime>

// Tests play a workstation whose clock runs ahead or behind: TDateTime::Now() and Today() then
// answer the machine's time moved by msecs; 0 is the machine's own clock again.
void SetUhrVersatz(qint64 msecs);

// Now as an instant in UTC on the workstation's clock, moved as TDateTime::Now() is: unlike the
// wall clock's figures, it tells the first pass of an hour the clock repeats from the second.
QDateTime JetztUtc();
