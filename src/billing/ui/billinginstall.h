#pragma once

// Fills the entries of billing (billingentries.h): service posting, invoices, the cash desk, the
// number ranges, the exports and the customer display. Each window or operation of billing that is
// built adds its line to InstallBillingEntries.
void InstallBillingEntries();
// Empties every entry of billing again.
void ResetBillingEntries();
