#include "interfaces/hotelspider/hstransferrun.h"

#include "booking/accounts/positionsabweisung.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hsavailability.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/hotelspider/otaexchange.h"
#include "interfaces/onlinelimits.h"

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

// Why the program cannot take a reservation it could read: a stay beyond the limits, a guest
// count below zero. A cancellation names the stays it cancels and is taken as it comes.
QString HSLimitProblem(const THSReservation &r, const TOnlineLimits &limits, const TDateTime &today)
{
    if (!r.RoomStays)
        return {};
    for (const THSRoomStay &s : *r.RoomStays) {
        if (s.GuestCounts)
            for (const THSGuestCount &g : *s.GuestCounts)
                if (const QString why = OnlineGuestCountProblem(g.Count); !why.isEmpty())
                    return why;
        if (r.ResStatus == hsrsCancel)
            continue;
        if (const QString why = OnlineStayProblem(s.StayStart, s.StayEnd, today, limits); !why.isEmpty())
            return why;
    }
    return {};
}

// A delivery's kind and stamp as the staff read them: "Änderung vom 20.04.2027 10:30".
QString HSDeliveryWords(int status, const QString &stamp)
{
    static const QStringList kinds = {QStringLiteral("Meldung"), QStringLiteral("Buchung"),
                                      QStringLiteral("Änderung"), QStringLiteral("Stornierung")};
    const QString kind = status >= 0 && status < kinds.size() ? kinds.at(status) : kinds.first();
    // As the channel wrote it, in its own time of day.
    const QDateTime when = QDateTime::fromString(stamp.trimmed(), Qt::ISODateWithMs);
    return when.isValid()
        ? QStringLiteral("%1 vom %2").arg(kind, when.toString(QStringLiteral("dd.MM.yyyy hh:mm")))
        : QStringLiteral("%1 vom %2").arg(kind, stamp.trimmed());
}

// What the inbox and the log tell of the stale delivery r, older than the stored later one.
QString HSStaleNote(const THSReservation &r, const THSStoredDelivery &later)
{
    return QStringLiteral("%1 ist älter als die %2; sie wurde nicht ausgeführt. Prüfen Sie die "
                          "Buchung beim Channel-Manager.")
        .arg(HSDeliveryWords(int(r.ResStatus), HSRefusalStamp(r)),
             HSDeliveryWords(later.Status, later.Stamp));
}

// What the inbox tells of a delivery whose stamp does not order it: one stamped implausibly
// far ahead, or one without stamp after a stamped one of its reservation (stored, or
// stampedBefore: earlier in the same answer); empty otherwise.
QString HSStampNote(const THSReservation &r, bool stampedBefore)
{
    if (r.QSStampVoid)
        return QStringLiteral("Der Zeitstempel des Channel-Managers (%1) ist unplausibel, er liegt "
                              "mehr als einen Tag nach der Übertragung; die Reihenfolge des "
                              "Eingangs entscheidet.")
            .arg(r.LastModifyDateTime.trimmed().isEmpty() ? r.CreateDateTime.trimmed()
                                                          : r.LastModifyDateTime.trimmed());
    if (HSDeliveryStamp(r.CreateDateTime, r.LastModifyDateTime).isValid())
        return {};
    const QString unstamped = QStringLiteral("Diese Meldung des Channel-Managers hat keinen "
                                             "Zeitstempel; sie wurde in der Reihenfolge des "
                                             "Eingangs übernommen.");
    // Sent again (after a failed confirmation), it replaces itself and still has none.
    return stampedBefore || StoredHSDeliveryStamped(r) || StoredHSNote(r) == unstamped
        ? unstamped
        : QString();
}

// An older delivery after a newer one of the same reservation changes nothing and needs no
// refusal: the newer one's confirmation, which carries the same ids, tells the channel manager.
// One that a stored cancellation stamped later stops is named in Lines. One that would change
// what the stored one did is named in Lines too and stands in the inbox with what was not done
// (HSStaleNote), never applied. Returns whether r is such a one.
bool HSPassStale(THSReservation &r, QStringList &Lines)
{
    const THSStoredDelivery later = StoredLaterHSDelivery(r);
    if (later.Guid.isEmpty())
        return false;
    ReopenHSConfirmation(later.Guid);
    if (later.Status == int(hsrsCancel) && r.ResStatus != hsrsCancel)
        Lines << QStringLiteral("Stornierung %1: Reservierung %2 storniert; sie wird nicht gebucht.")
                     .arg(later.UniqueID.isEmpty() ? QStringLiteral("ohne Nummer") : later.UniqueID,
                          HSReservationName(r));
    if (HSDeliveryDiffers(r, later.Guid)) {
        const QString note = HSStaleNote(r, later);
        if (StoreHSStaleDelivery(r, later.Guid, note))
            Lines << QStringLiteral("Reservierung %1: %2").arg(HSReservationName(r), note);
    }
    return true;
}

// Whether two deliveries are of one reservation: the same unique id, the same type-14 value and
// context, or the same type-34 value.
bool HSSameReservation(const THSReservation &a, const THSReservation &b)
{
    if (!a.UniqueID.isEmpty() && HSSameUniqueId(a.UniqueID, b.UniqueID))
        return true;
    const THSRefusedDelivery x = HSRefusedDelivery(a);
    const THSRefusedDelivery y = HSRefusedDelivery(b);
    for (const THSHotelReservationID &i : x.Ids)
        for (const THSHotelReservationID &j : y.Ids)
            if (HSSameId(i, j))
                return true;
    return false;
}

// Whether a delivery of the same reservation as the n-th one, earlier in the answer, carries a
// stamp that orders it; asked only of one without such a stamp.
bool HSStampedBeforeInAnswer(const THSReservationList &list, qsizetype n)
{
    if (HSOrderStamp(list.at(n)).isValid())
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (HSOrderStamp(list.at(i)).isValid() && HSSameReservation(list.at(i), list.at(n)))
            return true;
    return false;
}

// The deliveries of one reservation in one answer are taken together and the latest decides: a
// new or modified one that a later new or modified one of its reservation follows in the answer
// (no cancellation between them, the later one not held back and not older by the channel's
// stamps) is passed over, so that the booking has the latest one's dates and rooms, and nothing
// of it is booked when the latest is refused. The later one's confirmation carries their ids.
QList<bool> HSSupersededInAnswer(const THSReservationList &list, const QHash<QString, QString> &held)
{
    QList<bool> superseded(list.size(), false);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const THSReservation &a = list.at(i);
        if (a.ResStatus != hsrsBook && a.ResStatus != hsrsModify)
            continue;
        const QDateTime stamp = HSOrderStamp(a);
        for (qsizetype j = i + 1; j < list.size() && !superseded.at(i); ++j) {
            const THSReservation &b = list.at(j);
            if (!HSSameReservation(a, b))
                continue;
            if (b.ResStatus == hsrsCancel)
                break;
            if (b.ResStatus == hsrsUnknown || HSIsHeld(held, HSRefusalKey(b), HSRefusalStamp(b))
                || HSStampedLater(stamp, HSOrderStamp(b)))
                continue;
            superseded[i] = true;
        }
    }
    return superseded;
}

} // namespace

bool HSReadsReservations(const THotelSpiderConfig &Config)
{
    return Config.ReadRes && TDateTime::Today() >= Config.ReadResFromDate.dateOnly();
}

QStringList StageHSReadResult(THSExchange &Exchange, THSReadResult &Read,
                              QList<THSRefusedDelivery> &Refused)
{
    const THotelSpiderConfig &c = Exchange.Config();
    const QHash<QString, QString> held = LoadHSHeldStamps();
    const TOnlineLimits limits = TOnlineLimits::Read();
    const TDateTime today = TDateTime::Today();
    QStringList lines;
    for (qsizetype i = 0; i < Read.Problems.size(); ++i) {
        const QString id = Read.ProblemIds.value(i);
        if (HSIsHeld(held, id, QString()))
            continue;
        lines << RefuseHSReservation(id, Read.Problems.at(i));
        Refused.append({id, {}, {}});
    }
    const QList<bool> superseded = HSSupersededInAnswer(Read.Reservations, held);
    for (qsizetype n = 0; n < Read.Reservations.size(); ++n) {
        THSReservation &r = Read.Reservations[n];
        // One without unique id is counted and held by its content.
        const QString key = HSRefusalKey(r);
        if (HSIsHeld(held, key, HSRefusalStamp(r)) || superseded.at(n))
            continue;
        QString why;
        QString erneut;
        try {
            if (HSPassStale(r, lines))
                continue;
        } catch (const EDatabaseError &e) {
            if (e.ConnectionLost())
                Exchange.Abort(QStringLiteral("Reservierung %1 konnte nicht gespeichert werden: %2")
                                   .arg(HSReservationName(r), e.Message()));
            why = e.Message();
        }
        if (why.isEmpty())
            why = HSLimitProblem(r, limits, today);
        if (why.isEmpty()) {
            bool takingOver = false;
            const qsizetype said = HSSaidSoFar();
            // No window: the refusal of a position changed meanwhile says only what became of
            // it, and the log line that the next transfer tries again.
            const TPositionsAbweisung positionen {QString(), QString()};
            try {
                const bool cancelledBefore = StoredHSResStatus(r) == int(hsrsCancel);
                // A booked reservation the channel cancelled stays cancelled: what follows its
                // cancellation in the same answer finds its rooms freed, as a later transfer
                // would, and stands before the staff. Freed in a transaction of its own, so
                // that a refusal of what follows does not bring the rooms back; one the
                // booking cannot take yet is rolled back whole and what follows is refused.
                // A stay that took place stays in the booking: what follows is stored and not
                // booked, its row says why.
                int keptIn = 0;
                if (cancelledBefore && r.ResStatus != hsrsCancel) {
                    TTransaction pending;
                    takingOver = true;
                    why = ApplyHSPendingCancellation(r.UniqueID, &keptIn);
                    takingOver = false;
                    if (why.isEmpty())
                        pending.Commit();
                    else
                        pending.Rollback();
                }
                // Stored and kept only when the takeover will take it: what is stored gets
                // confirmed, and a confirmed reservation must become a booking.
                TTransaction trans;
                QStringList kept;
                if (why.isEmpty()) {
                    r.QSNote = HSStampNote(r, HSStampedBeforeInAnswer(Read.Reservations, n));
                    if (r.QSStampVoid)
                        kept << QStringLiteral("Reservierung %1: %2")
                                    .arg(HSReservationName(r), r.QSNote);
                    // First, so that its column keeps it whole.
                    if (keptIn != 0)
                        r.QSNote = HSSentAfterKeptStayNote(keptIn)
                            + (r.QSNote.isEmpty() ? QString() : u' ' + r.QSNote);
                    kept << StoreHSReservation(r);
                    why = HSTakeoverRefusal(r.QSResGuid, c.ReadResFromDate);
                }
                if (why.isEmpty() && r.ResStatus == hsrsCancel) {
                    takingOver = true;
                    // Said once, when the cancellation comes: no transfer removes them.
                    if (!cancelledBefore)
                        kept << HSCancelledStaysKept(r.QSResGuid, HSReservationName(r));
                    kept << ApplyHSCancellation(r.QSResGuid, HSReservationName(r));
                    takingOver = false;
                }
                if (why.isEmpty()) {
                    takingOver = true;
                    why = TakeOverHSDelivery(r.QSResGuid, kept);
                    takingOver = false;
                }
                if (why.isEmpty()) {
                    ClearHSRefusal(key, HSRefusalStamp(r));
                    // Said once, when the cancellation comes: the channel manager sends it no more
                    // once it is confirmed.
                    if (r.ResStatus == hsrsCancel && !cancelledBefore
                        && !HSCancellationFindsBooking(r.QSResGuid))
                        kept << QStringLiteral("Stornierung %1: %2.")
                                    .arg(HSReservationName(r),
                                         HSNothingToCancel(r.QSResGuid).Clause());
                    trans.Commit();
                    lines << kept;
                    continue;
                }
                trans.Rollback();
            } catch (const EDatabaseError &e) {
                if (e.ConnectionLost())
                    Exchange.Abort(
                        takingOver
                            ? QStringLiteral("Übernahme der Channel-Reservierungen abgebrochen: %1")
                                  .arg(e.Message())
                            : QStringLiteral("Reservierung %1 konnte nicht gespeichert werden: %2")
                                  .arg(HSReservationName(r), e.Message()));
                why = e.Message();
            } catch (const ESilentAbort &e) {
                // A save refused inside this transaction (another desk changed a position
                // meanwhile): everything is rolled back, the reason is what it said.
                why = HSLastSaid(said);
                if (why.isEmpty())
                    why = QString::fromStdString(e.what());
                if (positionen.Abgewiesen())
                    erneut = QStringLiteral("Die nächste Übertragung versucht die Reservierung "
                                            "erneut.");
            } catch (const std::exception &e) {
                why = QString::fromStdString(e.what());
            }
        }
        lines << RefuseHSReservation(
            key,
            QStringLiteral("Reservierung %1 nicht übernommen: %2.").arg(HSReservationName(r), why),
            HSRefusalStamp(r), erneut);
        Refused << HSRefusedDelivery(r);
    }
    return lines;
}

namespace {

// Reads the reservations waiting at the channel manager when the settings ask for it and
// stages them (StageHSReadResult). Returns the lines for the log.
QStringList HSReadReservations(THSExchange &Exchange, QList<THSRefusedDelivery> &Refused)
{
    if (!HSReadsReservations(Exchange.Config()))
        return {};
    THSReadResult read;
    Exchange.ExchangeOtaMessage(hsmRead, {}, &read);
    return StageHSReadResult(Exchange, read, Refused);
}

// Confirms what is stored and not yet confirmed, also when reading is off; what waits for a
// refused later delivery of its reservation is left for a later transfer.
void HSConfirmReservations(THSExchange &Exchange, const QList<THSRefusedDelivery> &Refused)
{
    QList<THSResConfirmation> list;
    try {
        list = BuildHSConfirmations(Refused);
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
    QList<THSRefusedDelivery> refused;
    const QStringList left = HSReadReservations(Exchange, refused);
    if (!left.isEmpty())
        Exchange.Warn(left);
    if (HSStopRequested())
        return;
    HSConfirmReservations(Exchange, refused);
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
