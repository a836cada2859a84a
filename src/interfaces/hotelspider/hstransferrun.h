#pragma once

#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/hotelspider/otamessages.h"

class THSExchange;

// One transfer of interface version 4. MsgNo below 0: the full run (descriptive info, rate plans,
// availability); a sendable number (IsSendableOtaMessage): that message alone, number 3 being
// the availability. Exchanges throw EHSTransferError, which ends the run.
void RunHSTransferV4(THSExchange &Exchange, int MsgNo);
// One complete transfer of interface version 3: descriptive info, the reservations read when the
// settings ask for it (not kept), availability.
void RunHSTransferV3(THSExchange &Exchange);

// Whether a full run reads the reservations: reading is on and its first day has come.
bool HSReadsReservations(const THotelSpiderConfig &Config);
// The full run's step after the reservations were read: stores each reservation of Read whole
// or not at all; a new one is taken over in the same transaction, before anything is
// confirmed, so that the channel manager hears of a new reservation only once it is a booking.
// One the program cannot take is left out with a line for the log, counted and appended to
// Refused, whose ids the confirmation then leaves out; the others are stored and the transfer
// goes on. A lost connection ends the run (THSExchange::Abort). Returns the lines for the log.
QStringList StageHSReadResult(THSExchange &Exchange, THSReadResult &Read,
                              QList<THSRefusedDelivery> &Refused);

// Sends the entries in batches of five as message 3; after each accepted batch the free-room
// entries ("14") of the batch reset the send states they covered. The first refused batch stops
// the sending. Returns how many entries were accepted.
int SendInventory(THSExchange &Exchange, const TListInventoryUpdate &Entries, bool V4);
