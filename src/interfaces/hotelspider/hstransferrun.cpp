#include "interfaces/hotelspider/hstransferrun.h"

#include "interfaces/hotelspider/hsavailability.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/hotelspider/otaexchange.h"

#include <QThread>

namespace {

constexpr int kHSBatchSize = 5;

bool HSStopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void HSSendAvailability(THSExchange &Exchange, bool V4)
{
    const THSCalcRoomType mode = ChooseCalcRoomType();
    THSDataArray data;
    CalcRooms(mode, data);
    SendInventory(Exchange, CutInventory(data, mode), V4);
}

// Reads the reservations waiting at the channel manager and stores each whole or not at all.
void HSReadReservations(THSExchange &Exchange)
{
    const THotelSpiderConfig &c = Exchange.Config();
    if (!c.ReadRes || TDateTime::Today() < c.ReadResFromDate.dateOnly())
        return;
    THSReservationList read;
    Exchange.ExchangeOtaMessage(hsmRead, {}, &read);
    for (THSReservation &r : read) {
        try {
            StoreHSReservation(r);
        } catch (const std::exception &e) {
            Exchange.Abort(QStringLiteral("Reservierung %1 konnte nicht gespeichert werden: %2")
                               .arg(r.UniqueID, QString::fromStdString(e.what())));
        }
    }
}

// Confirms what is stored and not yet confirmed, also when reading is off.
void HSConfirmReservations(THSExchange &Exchange)
{
    QList<THSResConfirmation> list;
    try {
        list = BuildHSConfirmations();
    } catch (const std::exception &e) {
        qWarning("Confirmation list not built: %s", e.what());
        return;
    }
    if (!list.isEmpty())
        Exchange.ExchangeOtaMessage(hsmResConfirm, {{}, list});
}

} // namespace

int SendInventory(THSExchange &Exchange, const TListInventoryUpdate &Entries, bool V4)
{
    int accepted = 0;
    for (qsizetype from = 0; from < Entries.size(); from += kHSBatchSize) {
        if (HSStopRequested())
            break;
        const TListInventoryUpdate batch = Entries.mid(from, kHSBatchSize);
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
            HSSendAvailability(Exchange, true);
        else if (MsgNo != hsmResConfirm) // nothing to confirm without received reservations
            Exchange.ExchangeOtaMessage(MsgNo);
        return;
    }
    Exchange.ExchangeOtaMessage(hsmDescriptiveInfo);
    if (HSStopRequested())
        return;
    Exchange.ExchangeOtaMessage(hsmRatePlan);
    if (HSStopRequested())
        return;
    HSReadReservations(Exchange);
    if (HSStopRequested())
        return;
    HSConfirmReservations(Exchange);
    if (HSStopRequested())
        return;
    HSSendAvailability(Exchange, true);
}

void RunHSTransferV3(THSExchange &Exchange)
{
    Exchange.ExchangeOtaMessageV3(hsmDescriptiveInfo);
    if (HSStopRequested())
        return;
    if (Exchange.Config().ReadRes) {
        Exchange.ExchangeOtaMessageV3(hsmRead);
        if (HSStopRequested())
            return;
    }
    HSSendAvailability(Exchange, false);
}
