#pragma once

#include <QString>

// Where this build put the programs the tests start and where its checkout keeps the shipped
// report layouts. Kept out of the other objects' flags, so that two checkouts share their
// compiled objects in the compiler cache.
QString AdminProgramPath();
QString MainProgramPath();
QString SourceReportsDir();
// The program's sources (src/ of the checkout), for the tests of rules across them.
QString SourceDir();
// The folder of the published exchange formats (OTA schemas and the like); empty when the build
// found none.
QString FormatsDir();
