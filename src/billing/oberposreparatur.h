#pragma once

// Open child positions whose parent row is gone keep their account from loading. The repair
// writes one parent row for every missing parent number, made from its children, so that the
// accounts load again with the children in one group as before.

// Inserts the missing parents of open, live children in one transaction of its own, which locks
// every booking it writes into, ascending, first, and is work for others to a window that
// records its change (TKontoMitschnitt::TFremd); answers how many were written, -1 after the
// save's message.
int RepairMissingOberPos();
