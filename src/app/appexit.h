#pragma once

// Ending the program from anywhere on the main thread: every running event loop ends, and a
// start that has not reached its message loop yet does not enter it.
void RequestAppEnd(int exitCode = 0);
bool AppEndRequested();
int AppEndExitCode();
// Forgets an earlier request, for a further run in the same process.
void ClearAppEndRequest();
