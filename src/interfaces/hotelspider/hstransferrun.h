#pragma once

#include "interfaces/hotelspider/otamessages.h"

class THSExchange;

// One transfer of interface version 4. MsgNo below 0: the full run (descriptive info, rate plans,
// availability); a sendable number (IsSendableOtaMessage): that message alone, number 3 being
// the availability. Exchanges throw EHSTransferError, which ends the run.
void RunHSTransferV4(THSExchange &Exchange, int MsgNo);
// One complete transfer of interface version 3: descriptive info, the reservations read when the
// settings ask for it (not kept), availability.
void RunHSTransferV3(THSExchange &Exchange);

// Sends the entries in batches of five as message 3; after each accepted batch the free-room
// entries ("14") of the batch reset the send states they covered. The first refused batch stops
// the sending. Returns how many entries were accepted.
int SendInventory(THSExchange &Exchange, const TListInventoryUpdate &Entries, bool V4);
