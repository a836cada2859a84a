#include "interfaces/hotelspider/hstransferrun.h"

#include "interfaces/hotelspider/hsavailability.h"
#include "interfaces/hotelspider/otaexchange.h"

#include <QThread>

namespace {

constexpr int kBatchSize = 5;

bool StopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void SendAvailability(THSExchange &Exchange, bool V4)
{
    const THSCalcRoomType mode = ChooseCalcRoomType();
    THSDataArray data;
    CalcRooms(mode, data);
    SendInventory(Exchange, CutInventory(data, mode), V4);
}

} // namespace

int SendInventory(THSExchange &Exchange, const TListInventoryUpdate &Entries, bool V4)
{
    int accepted = 0;
    for (qsizetype from = 0; from < Entries.size(); from += kBatchSize) {
        if (StopRequested())
            break;
        const TListInventoryUpdate batch = Entries.mid(from, kBatchSize);
        const bool ok = V4 ? Exchange.ExchangeOtaMessage(hsmInvCountNotif, {batch, {}}) == tsSuccess
                           : Exchange.ExchangeOtaMessageV3(hsmInvCountNotif, batch);
        if (!ok)
            break;
        // Room totals say nothing about what a reservation changed: only free rooms mark the
        // reservations as sent, or a refused free-room batch after them would be lost.
        for (const TEntryInventoryUpdate &e : batch)
            if (e.HSCountType == u"14")
                ResetHSStatus(e);
        accepted += int(batch.size());
    }
    return accepted;
}

void RunHSTransferV4(THSExchange &Exchange, int MsgNo)
{
    if (MsgNo >= 0) {
        if (!IsSendableOtaMessage(MsgNo))
            return;
        if (MsgNo == hsmInvCountNotif)
            SendAvailability(Exchange, true);
        else if (MsgNo != hsmResConfirm) // nothing to confirm without received reservations
            Exchange.ExchangeOtaMessage(MsgNo);
        return;
    }
    Exchange.ExchangeOtaMessage(hsmDescriptiveInfo);
    if (StopRequested())
        return;
    Exchange.ExchangeOtaMessage(hsmRatePlan);
    if (StopRequested())
        return;
    SendAvailability(Exchange, true);
}

void RunHSTransferV3(THSExchange &Exchange)
{
    Exchange.ExchangeOtaMessageV3(hsmDescriptiveInfo);
    if (StopRequested())
        return;
    if (Exchange.Config().ReadRes) {
        Exchange.ExchangeOtaMessageV3(hsmRead);
        if (StopRequested())
            return;
    }
    SendAvailability(Exchange, false);
}
