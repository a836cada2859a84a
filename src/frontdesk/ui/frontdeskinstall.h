#pragma once

// Fills the entries of the front desk (frontdeskentries.h): the booking dialog, the searches, the
// address form and the front-desk windows. Each window or operation of the front desk that is built
// adds its line to InstallFrontdeskEntries.
void InstallFrontdeskEntries();
// Empties every entry of the front desk again.
void ResetFrontdeskEntries();
