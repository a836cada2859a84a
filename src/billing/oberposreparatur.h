#pragma once

// Open child positions whose parent row is gone keep their account from loading. The repair
// writes one parent row for every missing parent number, made from its children, so that the
// accounts load again with the children in one group as before.

// Inserts the missing parents of open, live children in one transaction; answers how many were
// written, -1 after the save's message.
int RepairMissingOberPos();
