/*
 * Counts refused deliveries in table HSREFUSAL, one row a key, and tells which keys have reached
 * HSRefusalsToHold. The key is the unique id or, without one, a hash over the content HSResContent
 * gathers. RefuseHSReservation has RecordHSRefusal count and turns the result into a log line;
 * ClearHSRefusal deletes the row once a delivery is taken or released. The stamp stored in the row
 * orders the deliveries, so an older one neither raises nor clears the count of a later one.
 * HSIsHeld works on a map loaded beforehand and sees no change made since.
 */
#include "interfaces/hotelspider/hsrefusal.h"

#include "db/tables/HSREFUSAL.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include "interfaces/hotelspider/hsreservation.h"
#include "interfaces/hotelspider/hsstaging.h"

#include <QCryptographicHash>

namespace {

namespace RF = tbl::HSREFUSAL;

// Blank surnames and profiles without a customer are passed over; the result is empty when no
// profile has a name.
QString RfSurname(const THSList<THSProfile> &profiles)
{
    if (profiles)
        for (const THSProfile &p : *profiles)
            if (p.Customers && !p.Customers->Surname.trimmed().isEmpty())
                return p.Customers->Surname.trimmed();
    return {};
}

} // namespace

void THSResContent::AddStay(const QDate &from, const QDate &to, const QStringList &roomTypes)
{
    // A stay from 1 to 3 May 2024 with types DBL and SGL becomes "2024-05-01 2024-05-03 DBL+SGL".
    // This text goes into the refusal key, so another format would give the same reservation
    // another key.
    Stays << QStringList {from.toString(Qt::ISODate), to.toString(Qt::ISODate),
                          roomTypes.join(u'+')}
                 .join(u' ');
    // Start and end widen the range independently: stays from the 1st to the 3rd and from the 2nd
    // to the 5th give the 1st to the 5th.
    if (from.isValid() && (!From.isValid() || from < From))
        From = from;
    if (to.isValid() && (!To.isValid() || to > To))
        To = to;
}

THSResContent HSResContent(const THSReservation &r)
{
    THSResContent c;
    c.Created = r.CreateDateTime;
    if (r.ResGlobalInfo) {
        if (const auto &ids = r.ResGlobalInfo->HotelReservationIDs)
            for (const THSHotelReservationID &id : *ids)
                if (id.ResID_Type == 14) {
                    c.Source = id.ResID_Source.trimmed();
                    c.Channel = id.ResID_SourceContext.trimmed().isEmpty()
                        ? c.Source
                        : id.ResID_SourceContext.trimmed();
                    // The first id of type 14 decides; a later one must not overwrite it.
                    break;
                }
        c.Surname = RfSurname(r.ResGlobalInfo->Profiles);
    }
    if (c.Surname.isEmpty() && r.ResGuests)
        for (const THSResGuest &g : *r.ResGuests)
            if (c.Surname = RfSurname(g.Profiles); !c.Surname.isEmpty())
                break;
    if (r.RoomStays)
        for (const THSRoomStay &s : *r.RoomStays) {
            QStringList types;
            if (s.RoomTypes)
                for (const THSRoomType &t : *s.RoomTypes)
                    types << t.RoomID;
            // A zero moment stands for a missing date and is passed as an invalid one, so it
            // cannot move From or To.
            c.AddStay(s.StayStart.isZero() ? QDate() : s.StayStart.date(),
                      s.StayEnd.isZero() ? QDate() : s.StayEnd.date(), types);
        }
    return c;
}

QString HSRefusalKey(const QString &UniqueID, const THSResContent &Content)
{
    if (!UniqueID.isEmpty())
        return UniqueID;
    // The separators keep the fields apart: "ab" and "c" would otherwise hash like "a" and "bc".
    // Field order and separators have to stay as they are, or rows already counted would no longer
    // be found.
    const QString text = QStringList {Content.Source, Content.Channel, Content.Created,
                                      Content.Stays.join(u'\n'), Content.Surname}
                             .join(u'\x1f');
    const QByteArray hash
        = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The first 20 hex digits are kept, which with the 12 characters in front makes a key of 32
    // characters.
    return QStringLiteral("ohne Nummer ") + QString::fromLatin1(hash.left(20));
}

QString HSRefusalKey(const THSReservation &r)
{
    return r.UniqueID.isEmpty() ? HSRefusalKey(r.UniqueID, HSResContent(r)) : r.UniqueID;
}

QString HSReservationName(const QString &UniqueID, const THSResContent &Content)
{
    if (!UniqueID.isEmpty())
        return UniqueID;
    // Parts that are missing are left out, together with their comma. A departure without an
    // arrival is not shown, while an arrival alone reads "ab 01.05.2024".
    QStringList parts;
    if (!Content.Channel.isEmpty())
        parts << Content.Channel;
    const QString day = QStringLiteral("dd.MM.yyyy");
    if (Content.From.isValid() && Content.To.isValid())
        parts << QStringLiteral("%1 bis %2")
                     .arg(Content.From.toString(day), Content.To.toString(day));
    else if (Content.From.isValid())
        parts << QStringLiteral("ab %1").arg(Content.From.toString(day));
    if (!Content.Surname.isEmpty())
        parts << Content.Surname;
    return parts.isEmpty()
        ? QStringLiteral("ohne Nummer")
        : QStringLiteral("ohne Nummer (%1)").arg(parts.join(QStringLiteral(", ")));
}

QString HSReservationName(const THSReservation &r)
{
    return r.UniqueID.isEmpty() ? HSReservationName(r.UniqueID, HSResContent(r)) : r.UniqueID;
}

QSet<QString> LoadHSHeldIds()
{
    const auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 >= :HOLD")
                                         .arg(RF::HSRF_UNIQUEID, RF::TABLE, RF::HSRF_COUNT));
    q->SetParam(QStringLiteral("HOLD"), HSRefusalsToHold);
    QSet<QString> ids;
    for (q->Open(); !q->Eof(); q->Next())
        ids.insert(q->AsString(RF::HSRF_UNIQUEID));
    q->Close();
    return ids;
}

namespace {

// The stamp the refusal of the key was counted with; null when there is no row.
QString RfStoredStamp(const QString &UniqueID, bool *found)
{
    // The flag found tells a row with an empty stamp from no row at all; both return an empty
    // text.
    const auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :UID")
                                         .arg(RF::HSRF_STAMP, RF::TABLE, RF::HSRF_UNIQUEID));
    q->SetParam(QStringLiteral("UID"), UniqueID);
    q->Open();
    *found = !q->Eof();
    const QString stamp = *found ? q->AsString(RF::HSRF_STAMP) : QString();
    q->Close();
    return stamp;
}

QDateTime RfStamp(const QString &text)
{
    // Stored and delivered stamps are both read here, so they are compared by the same rule.
    return HSDeliveryStamp(text, QString());
}

} // namespace

QString HSRefusalStamp(const THSReservation &r)
{
    // An implausible stamp is none: the refusals are counted in the order of arrival.
    if (r.QSStampVoid)
        return {};
    // A modification stamp of blanks alone counts as missing, and the creation stamp takes its
    // place.
    return r.LastModifyDateTime.trimmed().isEmpty() ? r.CreateDateTime.trimmed()
                                                    : r.LastModifyDateTime.trimmed();
}

QHash<QString, QString> LoadHSHeldStamps()
{
    const auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 where %4 >= :HOLD")
                                         .arg(RF::HSRF_UNIQUEID, RF::HSRF_STAMP, RF::TABLE, RF::HSRF_COUNT));
    q->SetParam(QStringLiteral("HOLD"), HSRefusalsToHold);
    QHash<QString, QString> held;
    for (q->Open(); !q->Eof(); q->Next())
        held.insert(q->AsString(RF::HSRF_UNIQUEID), q->AsString(RF::HSRF_STAMP));
    q->Close();
    return held;
}

bool HSIsHeld(const QHash<QString, QString> &Held, const QString &Key, const QString &Stamp)
{
    const auto it = Held.constFind(Key);
    // An equal stamp is held too. If the row was counted at 10:00, deliveries of 10:00 and 11:00
    // are held, but one of 09:00 is let through.
    return it != Held.cend() && !HSStampedLater(RfStamp(*it), RfStamp(Stamp));
}

int RecordHSRefusal(const QString &UniqueID, const QString &Reason, const TDateTime &When,
                    const QString &Stamp)
{
    if (UniqueID.isEmpty())
        return 0;
    // Lookup, write and reading back share one transaction, so the early return below has to
    // commit as well.
    TTransaction trans;
    bool found = false;
    const QString counted = RfStoredStamp(UniqueID, &found);
    // An older delivery than the one counted changes nothing; a later one counts anew.
    if (found && HSStampedLater(RfStamp(counted), RfStamp(Stamp))) {
        trans.Commit();
        return 0;
    }
    // If neither stamp is later, it is the same delivery again and the count goes up: 4 becomes 5.
    // A later stamp puts it back to 1, even from 5, which ends the hold.
    const bool anew = found && HSStampedLater(RfStamp(Stamp), RfStamp(counted));
    const auto up = DDBasic->NewCommand(
        QStringLiteral("update %1 set %2 = %3, %4 = :REASON, %5 = :WHEN, %6 = :STAMP where %7 = :UID")
            .arg(RF::TABLE, RF::HSRF_COUNT,
                 anew ? QStringLiteral("1") : QStringLiteral("%1 + 1").arg(RF::HSRF_COUNT),
                 RF::HSRF_REASON, RF::HSRF_LASTDATE, RF::HSRF_STAMP, RF::HSRF_UNIQUEID));
    up->SetParam(QStringLiteral("REASON"), Reason);
    up->SetParam(QStringLiteral("WHEN"), RowValue(When));
    up->SetParam(QStringLiteral("STAMP"), Stamp);
    up->SetParam(QStringLiteral("UID"), UniqueID);
    // No row updated means that the key is new, so it is inserted with a count of 1.
    if (up->ExecSQL() == 0) {
        const auto ins = DDBasic->NewCommand(
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6) values (:UID, 1, :REASON, :WHEN, :STAMP)")
                .arg(RF::TABLE, RF::HSRF_UNIQUEID, RF::HSRF_COUNT, RF::HSRF_REASON, RF::HSRF_LASTDATE,
                     RF::HSRF_STAMP));
        ins->SetParam(QStringLiteral("UID"), UniqueID);
        ins->SetParam(QStringLiteral("REASON"), Reason);
        ins->SetParam(QStringLiteral("WHEN"), RowValue(When));
        ins->SetParam(QStringLiteral("STAMP"), Stamp);
        ins->ExecSQL();
    }
    // The database did the adding, so the new count has to be read back.
    const auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :UID")
                                         .arg(RF::HSRF_COUNT, RF::TABLE, RF::HSRF_UNIQUEID));
    q->SetParam(QStringLiteral("UID"), UniqueID);
    q->Open();
    const int count = q->Eof() ? 0 : q->AsInteger(RF::HSRF_COUNT);
    q->Close();
    trans.Commit();
    return count;
}

QString RefuseHSReservation(const QString &UniqueID, const QString &Line, const QString &Stamp,
                            const QString &Erneut)
{
    // The count stays 0 when recording throws. The line is then returned as for a refusal below
    // the limit, and the failure does not reach the caller.
    int count = 0;
    try {
        count = RecordHSRefusal(UniqueID, Line, TDateTime::Now(), Stamp);
    } catch (const std::exception &e) {
        qWarning("Refusal not counted: %s", e.what());
    }
    if (count < HSRefusalsToHold)
        return Erneut.isEmpty() ? Line : Line + u' ' + Erneut;
    // The number goes into the literal alone, because arg binds tighter than the plus; a percent
    // sign in Line is therefore left untouched. With a limit of 5, the fourth refusal still
    // returns above and the fifth gets this sentence.
    return Line + QStringLiteral(" Sie wurde %1-mal in Folge abgelehnt und wird zurückgestellt, bis sie unter "
                                 "\"Online-Buchungen\" freigegeben wird.")
                      .arg(count);
}

void ClearHSRefusal(const QString &UniqueID, const QString &Stamp)
{
    // Without a stamp the comparison is skipped and the row goes whatever delivery it counted.
    // With one, a row counted at 10:00 survives a delivery of 09:00 and is deleted by one of 10:00
    // or later.
    if (!Stamp.isEmpty()) {
        bool found = false;
        const QString counted = RfStoredStamp(UniqueID, &found);
        // A later delivery's refusals stay: that one is still refused.
        if (!found || HSStampedLater(RfStamp(counted), RfStamp(Stamp)))
            return;
    }
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("delete from %1 where %2 = :UID").arg(RF::TABLE, RF::HSRF_UNIQUEID));
    q.SetParam(QStringLiteral("UID"), UniqueID);
    q.ExecSQL();
}

QList<THSHeldRow> LoadHSHeld()
{
    // Kept: the inbox reads it at every fill.
    const THSKeptLookup q(
        QStringLiteral("select %1, %2, %3, %4 from %5 where %2 >= :HOLD order by %4 desc, %1")
            .arg(RF::HSRF_UNIQUEID, RF::HSRF_COUNT, RF::HSRF_REASON, RF::HSRF_LASTDATE, RF::TABLE));
    q->SetParam(QStringLiteral("HOLD"), HSRefusalsToHold);
    QList<THSHeldRow> rows;
    // The values fill THSHeldRow by position, so their order has to follow its fields. Rows with
    // the same last date are sorted by unique id, which keeps the list steady between fills.
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(RF::HSRF_UNIQUEID), q->AsInteger(RF::HSRF_COUNT),
                     q->AsString(RF::HSRF_REASON), q->AsDateTime(RF::HSRF_LASTDATE)});
    return rows;
}

// Clearing without a stamp deletes the row, so the next refusal inserts it again with a count of
// 1. A map loaded before still holds the key until it is loaded anew.
void ReleaseHSHeld(const QString &UniqueID)
{
    // Released: it starts again with no refusal counted.
    ClearHSRefusal(UniqueID);
}
