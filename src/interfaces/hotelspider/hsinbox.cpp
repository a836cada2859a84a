#include "interfaces/hotelspider/hsinbox.h"

#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "db/tables/BUCH.h"
#include "db/tables/HSADDRESS.h"
#include "db/tables/HSCHANNELRES.h"
#include "db/tables/HSCUSTOMER.h"
#include "db/tables/HSHOTELRESERVATIONID.h"
#include "db/tables/HSPROFILE.h"
#include "db/tables/HSREFUSAL.h"
#include "db/tables/HSRESERVATION.h"
#include "db/tables/HSRESGLOBALINFO.h"
#include "db/tables/HSRESROOMSTAY.h"
#include "db/tables/HSROOMTYPE.h"
#include "db/tables/LAENDER.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/valuelist.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsconfig.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsreservation.h"
#include "interfaces/hotelspider/hsstaging.h"

#include <QDateTime>

#include <optional>

namespace {

namespace IbRES = tbl::HSRESERVATION;
namespace IbRS = tbl::HSRESROOMSTAY;
namespace IbRT = tbl::HSROOMTYPE;
namespace IbGI = tbl::HSRESGLOBALINFO;
namespace IbHR = tbl::HSHOTELRESERVATIONID;
namespace IbPR = tbl::HSPROFILE;
namespace IbCU = tbl::HSCUSTOMER;
namespace IbAD = tbl::HSADDRESS;
namespace IbLD = tbl::LAENDER;
namespace IbRF = tbl::HSREFUSAL;

void IbExec(const QString &sql, const QString &name, const QVariant &value)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewCommand(sql);
    q->SetParam(name, value);
    q->ExecSQL();
}

// Marks the stay with the flag, and the reservation once none of its stays is left without it.
void IbMark(const THSInboxRow &row, QLatin1StringView stayFlag, QLatin1StringView resFlag)
{
    IbExec(QStringLiteral("update %1 set %2 = 1 where %3 = :GUID")
               .arg(IbRS::TABLE, stayFlag, IbRS::HSRS_GUID),
           QStringLiteral("GUID"), row.StayGuid);
    IbExec(QStringLiteral("update %1 set %2 = 1 where %3 = :GUID and not exists (select 1 from %4 "
                          "where %5 = %3 and %6 = 0)")
               .arg(IbRES::TABLE, resFlag, IbRES::HSRES_GUID, IbRS::TABLE, IbRS::HSRS_HSRESGUID,
                    stayFlag),
           QStringLiteral("GUID"), row.ResGuid);
}

QString IbDay(const TDateTime &d)
{
    return d.date().toString(QStringLiteral("dd.MM.yy"));
}

// The reason of a refusal as the log line gave it ("Reservierung ... nicht übernommen: why."),
// told as the clause alone.
QString IbHeldWhy(const QString &line)
{
    static const QString lead = QStringLiteral(" nicht übernommen: ");
    const qsizetype at = line.indexOf(lead);
    QString why = (at >= 0 ? line.mid(at + lead.size()) : line).trimmed();
    if (why.endsWith(u'.'))
        why.chop(1);
    return why.isEmpty() ? QStringLiteral("sie wurde mehrmals in Folge abgelehnt") : why;
}

// The bookings a cancellation applies to: the one made from it, or those it counts for
// (HSCancelledBookings, read for every cancellation of the fill at once: counted).
QList<int> IbCancelledBookings(const THSInboxRow &row, const QHash<QString, QList<int>> &counted)
{
    if (row.BuchNr != 0)
        return {row.BuchNr};
    return counted.value(UnicodeLower(row.ResGuid));
}

// A reservation held back is found by its key as the channel's ids compare: without their
// surrounding white space and regardless of case.
QString IbHeldKey(const QString &key)
{
    return UnicodeLower(HSIdTrimmed(key));
}

// The rooms of a booking a channel cancellation leaves: those the channel did not book. A
// booking made before the record of the channel's rooms was kept loses them all: none.
QString IbKeptRoomsNote(int buchNr)
{
    namespace CR = tbl::HSCHANNELRES;
    const THSKeptLookup q(
        QStringLiteral("select R.%1, R.%2, R.%3, R.%4 from %5 R where R.%6 = :B and R.%7 <> 1 "
                       "and not exists (select 1 from %9 C where C.%8 = R.%1) and exists (select "
                       "1 from %9 where %10 = :B) order by R.%3, R.%1")
            .arg(tbl::RES::RES_NR, tbl::RES::RES_OBJ, tbl::RES::RES_VON, tbl::RES::RES_BIS,
                 tbl::RES::TABLE, tbl::RES::RES_BUCHNR, tbl::RES::RES_DATASTORNO, CR::HSCR_RESNR,
                 CR::TABLE)
            .arg(CR::HSCR_BUCHNR));
    q->SetParam(QStringLiteral("B"), buchNr);
    QStringList lines;
    const QString day = QStringLiteral("dd.MM.yyyy");
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString period
            = QStringLiteral("%1 - %2").arg(q->AsDateTime(tbl::RES::RES_VON).date().toString(day),
                                            q->AsDateTime(tbl::RES::RES_BIS).date().toString(day));
        // The reservation holds its room's number; 0: none.
        lines << (q->AsInteger(tbl::RES::RES_OBJ) == 0
                      ? QStringLiteral(
                            "Die Reservierung %1 (%2) der Buchung %3 wurde nicht über den "
                            "Channel-Manager gebucht und bleibt bestehen.")
                            .arg(q->AsInteger(tbl::RES::RES_NR))
                            .arg(period)
                            .arg(buchNr)
                      : QStringLiteral("Zimmer %1 (%2) wurde nicht über den Channel-Manager "
                                       "gebucht und bleibt bestehen.")
                            .arg(q->AsString(tbl::RES::RES_OBJ), period));
    }
    q->Close();
    return lines.join(u' ');
}

// The rooms of the channel in the booking buchNr that a later message of the channel keeps: the
// booking's delivery, marked by a cancellation under another unique id, was sent again or
// modified since (its stays written anew, unmarked), and no marked stay waits for the room. As a
// sentence of the cancellation's row; empty where there is none.
QString IbKeptByLaterMessage(int buchNr)
{
    namespace RES = tbl::RES;
    namespace CR = tbl::HSCHANNELRES;
    const THSKeptLookup q(
        QStringLiteral(
            "select D.%1, D.%2, X.%3, X.%4, X.%5 from %6 D join %7 X on X.%8 = D.%9 where D.%9 = "
            ":B and D.%2 in (%10, %11) and D.%12 = 0 and D.%13 <> :NULLGUID and X.%14 <> 1 and "
            "exists (select 1 from %15 U where U.%16 = D.%17 and U.%18 = 0) and not exists "
            "(select 1 from %15 W where W.%19 = X.%20 and W.%18 = 1 and W.%21 = 0) and ")
            .arg(IbRES::HSRES_UNIQUEID, IbRES::HSRES_RESSTATUS, RES::RES_OBJ, RES::RES_VON,
                 RES::RES_BIS, IbRES::TABLE, RES::TABLE, RES::RES_BUCHNR, IbRES::HSRES_QSBUCHNR)
            .arg(int(hsrsBook))
            .arg(int(hsrsModify))
            .arg(IbRES::HSRES_QSSTALE, IbRES::HSRES_QSCANCELLEDBY, RES::RES_DATASTORNO, IbRS::TABLE,
                 IbRS::HSRS_HSRESGUID, IbRES::HSRES_GUID, IbRS::HSRS_HSCANCELED, IbRS::HSRS_QSRESNR)
            .arg(RES::RES_NR, IbRS::HSRS_QSCANCELED)
        // A room the staff added is none of the channel's (IbKeptRoomsNote names it).
        + QStringLiteral("(exists (select 1 from %1 C where C.%2 = X.%3) or not exists (select 1 "
                         "from %1 CB where CB.%4 = :B)) order by D.%5, X.%6, X.%7, X.%3")
              .arg(CR::TABLE, CR::HSCR_RESNR, RES::RES_NR, CR::HSCR_BUCHNR, IbRES::HSRES_UNIQUEID,
                   RES::RES_VON, RES::RES_OBJ));
    q->SetParam(QStringLiteral("B"), buchNr);
    q->SetParam(QStringLiteral("NULLGUID"), QString(kNullGuid));
    QStringList sentences;
    QString uniqueId;
    int status = 0;
    QStringList rooms;
    const QString day = QStringLiteral("dd.MM.yyyy");
    auto tell = [&] {
        if (rooms.isEmpty())
            return;
        sentences << QStringLiteral("Der Channel-Manager hat die Reservierung %1nach der "
                                    "Stornierung %2; diese spätere Meldung behält %3 in der "
                                    "Buchung, die Stornierung entfernt %4 nicht. Prüfen Sie die "
                                    "Buchung und nehmen Sie die Zeile dann mit \"Löschen\" aus "
                                    "der Liste.")
                         .arg(uniqueId.isEmpty() ? QString() : uniqueId + u' ',
                              status == hsrsModify ? QStringLiteral("geändert")
                                                   : QStringLiteral("erneut gesendet"),
                              rooms.join(QStringLiteral(", ")),
                              rooms.size() == 1 ? QStringLiteral("es") : QStringLiteral("sie"));
        rooms.clear();
    };
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString id = q->AsString(IbRES::HSRES_UNIQUEID);
        if (!rooms.isEmpty() && id != uniqueId)
            tell();
        uniqueId = id;
        status = q->AsInteger(IbRES::HSRES_RESSTATUS);
        rooms << QStringLiteral("%1 (%2 - %3)")
                     .arg(q->AsInteger(RES::RES_OBJ) == 0
                              ? QStringLiteral("ohne Zimmer")
                              : QStringLiteral("Zimmer %1").arg(q->AsInteger(RES::RES_OBJ)),
                          q->AsDateTime(RES::RES_VON).date().toString(day),
                          q->AsDateTime(RES::RES_BIS).date().toString(day));
    }
    q->Close();
    tell();
    return sentences.join(u' ');
}

// Why the cancellation of the booking buchNr is not yet carried out, each cause once, as
// sentences of the row; empty when it is. A stay the channel cancelled whose room reservation is
// still in the booking waits because its guests are checked in (the model refuses), its
// reservation does not take part in the takeover (HSTakeoverRefusal), its confirmation waits for
// a refused later delivery of the reservation or has not gone through yet, or the takeover has
// not yet removed it; a room a later message of the channel keeps stays (IbKeptByLaterMessage).
QString IbCancellationWaits(int buchNr)
{
    namespace RES = tbl::RES;
    // With the stamps of a booked delivery and of the cancellation that marked it, which order
    // the two (HSMarkOrder).
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select X.%1, R.%2, R.%3, F.%4, X.%19, X.%20, X.%21, R.%22, R.%23, R.%24, "
                       "R.%25, C.%23 as CCREATED, C.%24 as CMODIFIED, C.%25 as CVOID, C.%2 as "
                       "CGUID, R.%27 from %5 S join %6 X on "
                       "X.%7 = S.%8 join %9 R on R.%2 = S.%10 left join %11 F on F.%12 = "
                       "coalesce(nullif(R.%13, ''), R.%14) left join %9 C on C.%2 = R.%26 and "
                       "C.%22 = 3 where X.%15 = :B and X.%16 <> 1 and "
                       "S.%17 = 1 and S.%18 = 0 order by X.%20, X.%19, S.%8")
            .arg(RES::RES_STATUS, IbRES::HSRES_GUID, IbRES::HSRES_HSCONFIRMED, IbRF::HSRF_COUNT,
                 IbRS::TABLE, RES::TABLE, RES::RES_NR, IbRS::HSRS_QSRESNR, IbRES::TABLE)
            .arg(IbRS::HSRS_HSRESGUID, IbRF::TABLE, IbRF::HSRF_UNIQUEID, IbRES::HSRES_QSREFUSALKEY,
                 IbRES::HSRES_UNIQUEID, RES::RES_BUCHNR, RES::RES_DATASTORNO, IbRS::HSRS_HSCANCELED,
                 IbRS::HSRS_QSCANCELED)
            .arg(RES::RES_OBJ, RES::RES_VON, RES::RES_BIS, IbRES::HSRES_RESSTATUS,
                 IbRES::HSRES_CREATEDATETIME, IbRES::HSRES_MODIFYDATETIME, IbRES::HSRES_QSSTAMPVOID,
                 IbRES::HSRES_QSCANCELLEDBY, IbRES::HSRES_QSMARKORDERED));
    q.SetParam(QStringLiteral("B"), buchNr);
    struct TStay
    {
        int Status;
        QString Guid;
        bool Confirmed;
        bool Refused; // a later delivery of its reservation was refused and is not held back
        QString Room; // "Zimmer 101 (01.05.2027 - 03.05.2027)"
        // a booked delivery that nothing orders against an older build's mark of the
        // cancellation that marked it: the transfer leaves its rooms
        bool Unordered = false;
    };
    QList<TStay> stays;
    const QString day = QStringLiteral("dd.MM.yyyy");
    for (q.Open(); !q.Eof(); q.Next()) {
        // A mark this build made was ordered when the cancellation came.
        const bool unordered = q.AsInteger(IbRES::HSRES_RESSTATUS) != hsrsCancel
            && !q.AsString(QStringLiteral("CGUID")).isEmpty()
            && q.AsInteger(IbRES::HSRES_QSMARKORDERED) == 0
            && HSMarkOrder(HSOrderStamp(q.AsString(IbRES::HSRES_CREATEDATETIME),
                                        q.AsString(IbRES::HSRES_MODIFYDATETIME),
                                        q.AsInteger(IbRES::HSRES_QSSTAMPVOID) != 0),
                           HSOrderStamp(q.AsString(QStringLiteral("CCREATED")),
                                        q.AsString(QStringLiteral("CMODIFIED")),
                                        q.AsInteger(QStringLiteral("CVOID")) != 0))
                == THSMarkOrder::Unordered;
        stays.append({q.AsInteger(RES::RES_STATUS), q.AsString(IbRES::HSRES_GUID),
                      q.AsInteger(IbRES::HSRES_HSCONFIRMED) != 0,
                      !q.FieldByName(IbRF::HSRF_COUNT).isNull()
                          && q.AsInteger(IbRF::HSRF_COUNT) < HSRefusalsToHold,
                      QStringLiteral("%1 (%2 - %3)")
                          .arg(q.AsInteger(RES::RES_OBJ) == 0
                                   ? QStringLiteral("ohne Zimmer")
                                   : QStringLiteral("Zimmer %1").arg(q.AsInteger(RES::RES_OBJ)),
                               q.AsDateTime(RES::RES_VON).date().toString(day),
                               q.AsDateTime(RES::RES_BIS).date().toString(day)),
                      unordered});
    }
    q.Close();
    const QString later = IbKeptByLaterMessage(buchNr);
    if (stays.isEmpty() && later.isEmpty())
        return {};
    // The rooms whose guests are checked in, named once in the sentence that says why.
    QStringList checkedIn;
    for (const TStay &s : std::as_const(stays))
        if ((s.Status == resCheckedIn || s.Status == resMovedIn) && !checkedIn.contains(s.Room))
            checkedIn << s.Room;
    std::optional<THotelSpiderConfig> config; // read once a stay asks
    QStringList causes;
    for (const TStay &s : std::as_const(stays)) {
        QString cause;
        // Guests in a room come first: no stamp lets it go while they are there.
        if (s.Status == resCheckedIn || s.Status == resMovedIn) {
            // The model keeps a stay that took place, also after the check-out.
            cause = QStringLiteral("Eingecheckt: %1. Sie wird nicht ausgeführt, solange Gäste "
                                   "eingecheckt sind, und auch nach dem Auschecken nicht: ein "
                                   "Aufenthalt, der stattgefunden hat, bleibt in der Buchung. "
                                   "Klären Sie die Stornierung mit dem Channel-Manager, entfernen "
                                   "Sie nicht bewohnte Zimmer selbst aus der Buchung und nehmen "
                                   "Sie die Zeile dann mit \"Löschen\" aus der Liste.")
                        .arg(checkedIn.join(QStringLiteral(", ")));
        } else if (s.Status == resCheckedOut || s.Status == resMovedOut) {
            // The model keeps a stay that took place.
            cause = QStringLiteral("Sie wird nicht ausgeführt: Zimmer, die sie storniert, sind "
                                   "bereits ausgecheckt und bleiben in der Buchung. Prüfen Sie "
                                   "die Buchung und nehmen Sie die Zeile dann mit \"Löschen\" "
                                   "aus der Liste.");
        } else if (s.Unordered) {
            cause = QStringLiteral("Sie wird nicht ausgeführt: Kein verwertbarer Zeitstempel des "
                                   "Channel-Managers zeigt, ob die Reservierung vor oder nach ihr "
                                   "gesendet wurde; ihre Zimmer bleiben in der Buchung. Klären "
                                   "Sie das mit dem Channel-Manager, entfernen Sie die Zimmer bei "
                                   "Bedarf selbst und nehmen Sie die Zeile dann mit \"Löschen\" "
                                   "aus der Liste.");
        } else {
            if (!config) {
                config.emplace();
                LoadHotelSpiderConfig(*config);
            }
            if (const QString why = HSTakeoverRefusal(s.Guid, config->ReadResFromDate);
                !why.isEmpty())
                cause
                    = QStringLiteral("Sie wird nicht ausgeführt: %1. Entfernen Sie die Zimmer bei "
                                     "Bedarf selbst aus der Buchung und nehmen Sie die Zeile "
                                     "dann mit \"Löschen\" aus der Liste.")
                          .arg(why);
            else if (!s.Confirmed && s.Refused)
                cause = QStringLiteral(
                    "Sie ist noch nicht ausgeführt: Eine spätere Meldung dieser Reservierung "
                    "wurde nicht übernommen, das Protokoll der Übertragung nennt den Grund; "
                    "solange sie wartet, wird die Stornierung dem Channel-Manager nicht "
                    "bestätigt. Die nächste Übertragung versucht die Stornierung erneut.");
            else if (!s.Confirmed)
                cause = QStringLiteral("Sie ist noch nicht ausgeführt: Die Bestätigung an den "
                                       "Channel-Manager ist noch nicht gelungen. Sie wird bei der "
                                       "nächsten Übertragung ausgeführt, deren Bestätigung "
                                       "gelingt.");
            else
                cause = QStringLiteral("Sie ist noch nicht ausgeführt: Zimmer, die sie storniert, "
                                       "wurden noch nicht aus der Buchung entfernt. Die nächste "
                                       "Übertragung versucht es erneut; gelingt es nicht, nennt "
                                       "ihr Protokoll den Grund.");
        }
        if (!causes.contains(cause))
            causes << cause;
    }
    if (!later.isEmpty())
        causes << later;
    return QStringLiteral("Diese Stornierung gilt der Buchung %1. %2")
        .arg(buchNr)
        .arg(causes.join(u' '));
}

// Why a row has no booking to open, and what to do.
QString IbNoBookingText(const THSInboxRow &Row)
{
    if (!Row.HeldReason.isEmpty())
        return QStringLiteral("Diese Reservierung wird zurückgestellt: %1. Geben Sie sie unter "
                              "\"Zurückgestellte "
                              "Reservierungen\" frei, sobald der Grund behoben ist.")
            .arg(Row.HeldReason);
    if (Row.ResStatus == 1 && !Row.NewsOfABooking)
        return QStringLiteral(
            "Diese Online-Buchung wurde noch nicht als Buchung übernommen. Die Übernahme "
            "geschieht bei der nächsten Übertragung mit dem Channel-Manager; versuchen Sie "
            "es danach noch einmal.");
    // A cancellation or a modification only changes the booking it refers to, and news of a
    // booking sent under another unique id is never booked itself.
    return QStringLiteral(
        "Zu dieser Meldung gibt es keine eigene Buchung. Prüfen Sie sie und nehmen Sie sie "
        "dann mit \"Löschen\" aus der Liste.");
}

// Bookings of the reservation the staff deleted at the hotel. For a cancellation there is nothing
// left to cancel; otherwise the channel still holds the reservation confirmed, and nothing books
// it again: the staff book it or cancel it at the channel manager.
QString IbDeletedNote(const QList<int> &bookings, bool cancellation)
{
    QStringList numbers;
    for (const int buchNr : bookings)
        numbers << QString::number(buchNr);
    const QString which = numbers.size() == 1
        ? QStringLiteral("Die Buchung %1 dieser Reservierung wurde im Hotel gelöscht")
              .arg(numbers.first())
        : QStringLiteral("Die Buchungen %1 dieser Reservierung wurden im Hotel gelöscht")
              .arg(numbers.join(QStringLiteral(", ")));
    if (cancellation)
        return QStringLiteral("%1; diese Stornierung ändert nichts mehr. Nehmen Sie die Zeile mit "
                              "\"Löschen\" aus der Liste.")
            .arg(which);
    return QStringLiteral("%1, der Channel-Manager hält die Reservierung aber weiter für "
                          "bestätigt; sie wird nicht noch einmal gebucht. Buchen Sie sie bei "
                          "Bedarf selbst und nehmen Sie die Zeile dann mit \"Löschen\" aus der "
                          "Liste, oder stornieren Sie sie beim Channel-Manager.")
        .arg(which);
}

// What the inbox's own statement read of a row beside its cells.
struct TIbRead
{
    bool RoomThere = false; // its room reservation is still in its booking
    QString RoomID; // the channel's room type of its stay
    int PortalBuchNr = 0; // a cancellation applied by the portal's id: that booking
    bool BookingGone = false; // its booking (HSRES_QSBUCHNR) was deleted at the hotel
    // Asked only where its room is not there: its booking still holds a room of the channel
    // (HSBookingHasChannelRooms).
    bool ChannelRooms = false;
    bool StayCancelled = false; // the channel cancelled its stay (HSRS_HSCANCELED)
    QString CancelledBy; // the cancellation that marked its delivery (HSRES_QSCANCELLEDBY)
};

// Which bookings the cancellations of the inbox count for (HSCancelledBookings, but for the
// marks of cancellations applied before that record was kept) still hold a room reservation,
// read for all of them at once when the first row asks. One known to hold none has nothing a
// cancellation waits for or leaves; any other is asked on its own.
class TIbHoldsRooms
{
public:
    bool Maybe(int buchNr)
    {
        if (!m_read) {
            m_read = true;
            Read();
        }
        return m_holds.value(buchNr, true);
    }

private:
    bool m_read = false;
    QHash<int, bool> m_holds;

    void Read()
    {
        namespace RES = tbl::RES;
        // A cancellation of the inbox: neither confirmed nor dismissed by the staff.
        const QString inInbox = QStringLiteral("C.%1 = %2 and C.%3 = 0 and C.%4 <> 1")
                                    .arg(IbRES::HSRES_RESSTATUS, QString::number(int(hsrsCancel)),
                                         IbRES::HSRES_QSCONFIRMED, IbRES::HSRES_QSDATASTORNO);
        const THSKeptLookup q(
            QStringLiteral("select B.BUCHNR, case when exists (select 1 from %1 X where X.%2 = "
                           "B.BUCHNR and X.%3 <> 1) then 1 else 0 end as HOLDS from (select C.%4 "
                           "as BUCHNR from %5 C where %6 and C.%4 <> 0 union select C.%7 from %5 "
                           "C where %6 and C.%7 <> 0 union select O.%4 from %5 C join %5 O on "
                           "O.%8 = C.%9 where %6 and O.%4 <> 0) B")
                .arg(RES::TABLE, RES::RES_BUCHNR, RES::RES_DATASTORNO, IbRES::HSRES_QSBUCHNR,
                     IbRES::TABLE, inInbox, IbRES::HSRES_QSPORTALBUCHNR, IbRES::HSRES_QSCANCELLEDBY,
                     IbRES::HSRES_GUID));
        for (q->Open(); !q->Eof(); q->Next())
            m_holds.insert(q->AsInteger(QStringLiteral("BUCHNR")),
                           q->AsInteger(QStringLiteral("HOLDS")) != 0);
    }
};

// What the takeover booked anew in place of the bookings the fill names (HSBookedAnewOf): those
// of its rows and those its cancellations count for, read for all at once when the first row
// asks; any other booking is asked on its own.
class TIbBookedAnew
{
public:
    explicit TIbBookedAnew(std::vector<int> bookings)
        : m_bookings(std::move(bookings))
    {
        std::sort(m_bookings.begin(), m_bookings.end());
        m_bookings.erase(std::unique(m_bookings.begin(), m_bookings.end()), m_bookings.end());
    }

    QList<THSBookedAnew> Of(int buchNr)
    {
        if (!std::binary_search(m_bookings.begin(), m_bookings.end(), buchNr))
            return HSBookedAnewOf({buchNr}).value(buchNr);
        if (!m_read) {
            m_read = true;
            m_anew = HSBookedAnewOf(m_bookings);
        }
        return m_anew.value(buchNr);
    }

private:
    std::vector<int> m_bookings;
    bool m_read = false;
    QHash<int, QList<THSBookedAnew>> m_anew;
};

// The rooms the cancellations of the fill removed from the bookings they count for (the stays of
// the deliveries they marked, as these record), read once for all of them when the first row
// asks: by the cancellation's GUID in lower case, by booking, as the log names them ("Zimmer 101
// vom 01.05.2027 bis 03.05.2027", in the order of arrival and room). A stay an earlier version
// removed, which recorded no room, is named by the channel's stay ("Zimmer der Kategorie Doppel
// vom …"). Asked only of those with a booking nothing was booked anew in place of: the others'
// rows say what became of their reservation instead.
class TIbRemoved
{
public:
    explicit TIbRemoved(QStringList cancellations) : m_cancellations(std::move(cancellations)) { }

    QStringList Of(const QString &cancelGuid, int buchNr, const QHash<QString, QList<int>> &counted,
                   TIbBookedAnew &anew)
    {
        if (!m_read) {
            m_read = true;
            Read(counted, anew);
        }
        return m_removed.value(UnicodeLower(cancelGuid)).value(buchNr);
    }

private:
    QStringList m_cancellations; // as stored
    bool m_read = false;
    QHash<QString, QHash<int, QStringList>> m_removed;

    void Read(const QHash<QString, QList<int>> &counted, TIbBookedAnew &anew)
    {
        QStringList asked;
        for (const QString &guid : std::as_const(m_cancellations)) {
            const QList<int> bookings = counted.value(UnicodeLower(guid));
            if (std::any_of(bookings.cbegin(), bookings.cend(),
                            [&](int buchNr) { return anew.Of(buchNr).isEmpty(); }))
                asked << guid;
        }
        if (asked.isEmpty())
            return;
        namespace OT = tbl::OBJTYP;
        const TDbKind kind = DbKindOf(DDBasic->Connection());
        // Each cancellation's marked deliveries through the index of the mark, their stays
        // through that of their delivery. Of a stay without recorded room (its period the empty
        // date twice, where a recorded one has a night at least), the category the takeover
        // mapped its room type to; else the channel's type.
        const THSListLookup q(
            QStringLiteral("select O.%1, O.%2, S.%3, S.%4, S.%5, S.%19, S.%20, S.%21, S.%22, case "
                           "when S.%21 <= S.%20 then (select min(K.%6) from %7 T join %8 K on K.%9 "
                           "= T.%10 where T.%11 = S.%5) end as QSKATEGORIE, case when S.%21 <= "
                           "S.%20 then (select min(T.%10) from %7 T where T.%11 = S.%5) end as "
                           "QSROOMID from %12 O join %13 S on S.%14 = O.%15 where %16 and O.%2 <> "
                           "0 and S.%17 = 1 and S.%18 = 1 order by O.%2, S.%20, S.%19, S.%3, "
                           "S.%4, S.%5")
                .arg(IbRES::HSRES_QSCANCELLEDBY, IbRES::HSRES_QSBUCHNR, IbRS::HSRS_STAYSTART,
                     IbRS::HSRS_STAYEND, IbRS::HSRS_GUID, OT::OBJT_BEZ, IbRT::TABLE, OT::TABLE,
                     OT::OBJT_HSID)
                .arg(IbRT::HSRT_ROOMID, IbRT::HSRT_RSGUID, IbRES::TABLE, IbRS::TABLE,
                     IbRS::HSRS_HSRESGUID, IbRES::HSRES_GUID,
                     TextsInSql(kind, QStringLiteral("O.") + IbRES::HSRES_QSCANCELLEDBY,
                                QStringLiteral(":GUIDS")),
                     IbRS::HSRS_HSCANCELED, IbRS::HSRS_QSCANCELED)
                .arg(IbRS::HSRS_QSREMOVEDOBJ, IbRS::HSRS_QSREMOVEDVON, IbRS::HSRS_QSREMOVEDBIS,
                     IbRS::HSRS_QSRESNR),
            asked.size());
        q->SetParam(QStringLiteral("GUIDS"), TextsValue(kind, asked));
        const QString day = QStringLiteral("dd.MM.yyyy");
        for (q->Open(); !q->Eof(); q->Next()) {
            QString room;
            if (!q->AsDateTime(IbRS::HSRS_QSREMOVEDVON).isZero()) {
                room = HSRoomText(
                    q->AsInteger(IbRS::HSRS_QSRESNR), q->AsInteger(IbRS::HSRS_QSREMOVEDOBJ),
                    q->AsDateTime(IbRS::HSRS_QSREMOVEDVON), q->AsDateTime(IbRS::HSRS_QSREMOVEDBIS));
            } else {
                const QString category = q->AsString(QStringLiteral("QSKATEGORIE"));
                const QString roomId = q->AsString(QStringLiteral("QSROOMID"));
                room = QStringLiteral("%1 vom %2 bis %3")
                           .arg(!category.isEmpty()
                                    ? QStringLiteral("Zimmer der Kategorie %1").arg(category)
                                    : !roomId.isEmpty()
                                    ? QStringLiteral("Zimmer des Zimmertyps %1").arg(roomId)
                                    : QStringLiteral("Zimmer"),
                                q->AsDateTime(IbRS::HSRS_STAYSTART).date().toString(day),
                                q->AsDateTime(IbRS::HSRS_STAYEND).date().toString(day));
            }
            m_removed[UnicodeLower(q->AsString(IbRES::HSRES_QSCANCELLEDBY))]
                     [q->AsInteger(IbRES::HSRES_QSBUCHNR)]
                << room;
        }
    }
};

// What a fill reads once for all its rows.
struct TIbFill
{
    QSet<QString> Mapped; // the room types a category is mapped to, case-folded
    TIbHoldsRooms HoldsRooms;
    QHash<QString, QList<int>> Counted; // HSCancelledBookingsOf its cancellations
    TIbBookedAnew Anew;
    TIbRemoved Removed;
    // The unique ids of its rows' deliveries, by GUID in lower case: the name of a cancellation
    // among them needs no look-up.
    QHash<QString, QString> UniqueIds;
    // HSCancelledByName of the reservations of its rows that asked and whose cancellation is not
    // among them, by GUID.
    QHash<QString, QString> CancelledBy;

    QStringList RemovedOf(const QString &cancelGuid, int buchNr)
    {
        return Removed.Of(cancelGuid, buchNr, Counted, Anew);
    }

    // How the cancellation that marked the row's delivery, as the fill read its record, is
    // named (HSCancelledByName); empty where none did.
    QString CancelledByName(const QString &resGuid, const QString &mark)
    {
        if (mark.isEmpty() || mark == kNullGuid)
            return {};
        if (const QString uniqueId = UniqueIds.value(UnicodeLower(mark)); !uniqueId.isEmpty())
            return uniqueId;
        auto it = CancelledBy.constFind(resGuid);
        if (it == CancelledBy.cend())
            it = CancelledBy.insert(resGuid, HSCancelledByName(resGuid));
        return *it;
    }
};

// How a note names a booking made anew: marked where the staff deleted it since.
QString IbAnewName(const THSBookedAnew &anew)
{
    return anew.Deleted ? QStringLiteral("%1 (inzwischen im Hotel gelöscht)").arg(anew.BuchNr)
                        : QString::number(anew.BuchNr);
}

// What became of the cancelled booking's reservation the channel sent anew; empty when nothing.
QString IbBookedAnewNote(int buchNr, TIbFill &fill, QList<int> *anewBookings = nullptr)
{
    QStringList lines;
    for (const THSBookedAnew &anew : fill.Anew.Of(buchNr)) {
        const QString &uniqueId = anew.UniqueId;
        if (anewBookings)
            *anewBookings << anew.BuchNr;
        lines << QStringLiteral("Der Channel-Manager hat die Reservierung nach der Stornierung der "
                                "Buchung %1 %2erneut gesendet; sie wurde als neue Buchung %3 "
                                "gebucht, die Buchung %1 bleibt storniert.")
                     .arg(buchNr)
                     .arg(uniqueId.isEmpty() ? QString()
                                             : QStringLiteral("unter der Nummer %1 ").arg(uniqueId))
                     .arg(IbAnewName(anew));
    }
    return lines.join(u' ');
}

// The row of a delivery whose booking buchNr the staff deleted, where the takeover booked the
// reservation anew since: the new booking, or, deleted as well, what is left to the staff; empty
// where nothing was booked anew.
QString IbDeletedBookedAnewNote(int buchNr, TIbFill &fill)
{
    const QList<THSBookedAnew> anew = fill.Anew.Of(buchNr);
    if (anew.isEmpty())
        return {};
    QStringList lines {
        QStringLiteral("Die Buchung %1 dieser Reservierung wurde im Hotel gelöscht.").arg(buchNr)};
    bool standing = false;
    for (const auto &[uniqueId, nr, gone] : anew) {
        standing = standing || !gone;
        lines << QStringLiteral(
                     "Der Channel-Manager hat die Reservierung danach %1erneut gesendet; "
                     "sie wurde als neue Buchung %2 gebucht%3.")
                     .arg(uniqueId.isEmpty() ? QString()
                                             : QStringLiteral("unter der Nummer %1 ").arg(uniqueId))
                     .arg(nr)
                     .arg(gone
                              ? QStringLiteral(", die inzwischen ebenfalls im Hotel gelöscht wurde")
                              : QString());
    }
    lines << (standing ? QStringLiteral("Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
                       : QStringLiteral("Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile "
                                        "dann mit \"Löschen\" aus der Liste, oder stornieren Sie "
                                        "sie beim Channel-Manager."));
    return lines.join(u' ');
}

// A delivery of the reservation of a staged row that came after its cancellation, with the
// booking made from it (0 none).
struct TIbSentAgain
{
    QString Guid, UniqueId;
    int BuchNr = 0;
};

// The deliveries of the reservation of the staged row that came after its cancellation: the
// row's own or one that shares an id with it (HSSameIdSql), new or modified, with a stay the
// channel did not cancel. A cancellation marks the stays of every delivery stored before it that
// it does not find stamped later; one that comes after it, by the stamps or (without a stamp that
// orders it) by arrival, keeps its stays. A stale delivery is none.
QList<TIbSentAgain> IbSentAgainAfterCancellation(const QString &resGuid)
{
    const QString open = QStringLiteral("exists (select 1 from %1 S where S.%2 = %3.%4 and "
                                        "S.%5 = 0)")
                             .arg(IbRS::TABLE, IbRS::HSRS_HSRESGUID, QStringLiteral("%1"),
                                  IbRES::HSRES_GUID, IbRS::HSRS_HSCANCELED);
    const THSKeptLookup q(
        QStringLiteral("select R.%2, R.%15, R.%16 from %1 R where R.%2 = :GUID and %3 union "
                       "select O.%2, O.%15, O.%16 from %4 G join %5 V on V.%6 = G.%7 join %5 W "
                       "on %8 join %4 OG on OG.%7 = W.%6 join %1 O on O.%2 = OG.%9 where G.%9 = "
                       ":GUID and V.%10 in (14, 34) and %11 <> '' and O.%2 <> G.%9 and O.%12 in "
                       "(1, 2) and O.%13 = 0 and %14 order by 3, 2")
            .arg(IbRES::TABLE, IbRES::HSRES_GUID, open.arg(QStringLiteral("R")), IbGI::TABLE,
                 IbHR::TABLE, IbHR::HSHR_GIGUID, IbGI::HSGI_GUID,
                 HSSameIdSql(QStringLiteral("W"), QStringLiteral("V")), IbGI::HSGI_HSRESGUID)
            .arg(IbHR::HSHR_RESIDTYPE, HSIdValueSql(QStringLiteral("V")), IbRES::HSRES_RESSTATUS,
                 IbRES::HSRES_QSSTALE, open.arg(QStringLiteral("O")), IbRES::HSRES_UNIQUEID,
                 IbRES::HSRES_QSBUCHNR));
    q->SetParam(QStringLiteral("GUID"), resGuid);
    QList<TIbSentAgain> out;
    for (q->Open(); !q->Eof(); q->Next())
        out.append({q->AsString(IbRES::HSRES_GUID), q->AsString(IbRES::HSRES_UNIQUEID),
                    q->AsInteger(IbRES::HSRES_QSBUCHNR)});
    return out;
}

// What the rows of the cancelled booking buchNr tell of the deliveries of its reservation that
// came after the cancellation, where the takeover recorded none it booked anew (rows stored
// before that record): the bookings made from them (never buchNr itself, which stays cancelled),
// and those the takeover is still to book (with waitingOnly these alone), so that the staff book
// nothing by hand. Empty when there is neither; *any then tells whether a delivery came after
// the cancellation at all.
QString IbSentAgainNote(int buchNr, const QString &resGuid, bool *any = nullptr,
                        bool waitingOnly = false)
{
    QStringList told, booked;
    bool waits = false;
    if (any)
        *any = false;
    for (const TIbSentAgain &again : IbSentAgainAfterCancellation(resGuid)) {
        if (any)
            *any = true;
        const QString sent = again.UniqueId.isEmpty()
            ? QStringLiteral("Der Channel-Manager hat die Reservierung danach erneut gesendet")
            : QStringLiteral("Der Channel-Manager hat die Reservierung danach unter der Nummer %1 "
                             "erneut gesendet")
                  .arg(again.UniqueId);
        if (again.BuchNr != 0 && again.BuchNr != buchNr && !waitingOnly) {
            told << QStringLiteral("%1; daraus wurde die Buchung %2.").arg(sent).arg(again.BuchNr);
            booked << QString::number(again.BuchNr);
        } else if (again.BuchNr == 0 && HSTakeoverBooksAnew(again.Guid)) {
            told << QStringLiteral("%1; sie wartet darauf, bei einer Übertragung als neue Buchung "
                                   "gebucht zu werden (ihre eigene Zeile sagt, was noch aussteht).")
                        .arg(sent);
            waits = true;
        }
    }
    if (told.isEmpty())
        return {};
    if (waits)
        told << QStringLiteral("Buchen Sie die Zimmer nicht selbst; wenn Sie es doch tun, nehmen "
                               "Sie zuvor die Zeile der erneut gesendeten Reservierung mit "
                               "\"Löschen\" aus der Liste, sonst wird sie zweimal gebucht. Nehmen "
                               "Sie diese Zeile mit \"Löschen\" aus der Liste.");
    else
        told << QStringLiteral("Prüfen Sie %1 und nehmen Sie die Zeile dann mit \"Löschen\" aus "
                               "der Liste.")
                    .arg(booked.size() == 1 ? QStringLiteral("die Buchung %1").arg(booked.first())
                                            : QStringLiteral("die Buchungen %1")
                                                  .arg(booked.join(QStringLiteral(", "))));
    return told.join(u' ');
}

// " (Stornierung R-2)" of the cancellation named; empty where none is.
QString IbCancellationName(const QString &by)
{
    return by.isEmpty() ? QString() : QStringLiteral(" (Stornierung %1)").arg(by);
}

// What the staff should know of a row beside its cells; empty when nothing.
QString IbNote(THSInboxRow &row, const TIbRead &read, TIbFill &fill)
{
    if ((row.ResStatus == hsrsBook || row.ResStatus == hsrsModify) && row.BuchNr != 0
        && !row.StayGuid.isEmpty() && !read.RoomThere) {
        // A deleted booking's row asks first what became of the reservation since: booked anew,
        // or cancelled by the channel; only then is it left to the staff to book it.
        if (read.BookingGone) {
            if (const QString anew = IbDeletedBookedAnewNote(row.BuchNr, fill); !anew.isEmpty())
                return anew;
            if (read.StayCancelled) {
                const QString by = fill.CancelledByName(row.ResGuid, read.CancelledBy);
                return QStringLiteral("Die Buchung %1 dieser Reservierung wurde im Hotel gelöscht; "
                                      "der Channel-Manager hat die Reservierung inzwischen "
                                      "storniert%2. Nehmen Sie die Zeile mit \"Löschen\" aus der "
                                      "Liste.")
                    .arg(row.BuchNr)
                    .arg(IbCancellationName(by));
            }
            return IbDeletedNote({row.BuchNr}, false);
        }
        if (!read.ChannelRooms) {
            if (const QString anew = IbBookedAnewNote(row.BuchNr, fill); !anew.isEmpty())
                return QStringLiteral("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: "
                                      "eine Stornierung des Channel-Managers hat sie entfernt. %2 "
                                      "Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
                    .arg(row.BuchNr)
                    .arg(anew);
            bool any = false;
            const QString again = IbSentAgainNote(row.BuchNr, row.ResGuid, &any);
            // Cancelled by the channel and not sent again since: nothing to book.
            if (again.isEmpty() && !any && read.StayCancelled)
                return QStringLiteral("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: "
                                      "der Channel-Manager hat die Reservierung storniert%2. "
                                      "Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
                    .arg(row.BuchNr)
                    .arg(IbCancellationName(fill.CancelledByName(row.ResGuid, read.CancelledBy)));
            return QStringLiteral("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine "
                                  "Stornierung des Channel-Managers hat sie entfernt, oder sie "
                                  "wurden gelöscht. %2")
                .arg(row.BuchNr)
                .arg(!again.isEmpty() ? again
                         : any
                         ? QStringLiteral("Der Channel-Manager hat die Reservierung danach erneut "
                                          "gesendet; sie wird nicht noch einmal gebucht. Buchen "
                                          "Sie die Zimmer bei Bedarf in der Buchung neu und "
                                          "nehmen Sie die Zeile dann mit \"Löschen\" aus der "
                                          "Liste.")
                         : QStringLiteral("Buchen Sie die Zimmer bei Bedarf in der Buchung neu und "
                                          "nehmen Sie die Zeile dann mit \"Löschen\" aus der "
                                          "Liste."));
        }
        // A stay a cancellation removed while another waits for the guests to leave: a later
        // delivery the takeover books then is not to be booked by hand as well.
        bool any = false;
        if (const QString again = IbSentAgainNote(row.BuchNr, row.ResGuid, &any, true);
            !again.isEmpty())
            return QStringLiteral("Für diesen Aufenthalt hat die Buchung %1 kein Zimmer. %2")
                .arg(row.BuchNr)
                .arg(again);
        // Cancelled by the channel and not sent again since: nothing to book.
        if (!any && read.StayCancelled)
            return QStringLiteral("Für diesen Aufenthalt hat die Buchung %1 kein Zimmer mehr: der "
                                  "Channel-Manager hat ihn storniert%2. Nehmen Sie die Zeile mit "
                                  "\"Löschen\" aus der Liste.")
                .arg(row.BuchNr)
                .arg(IbCancellationName(fill.CancelledByName(row.ResGuid, read.CancelledBy)));
        return QStringLiteral("Für diesen Aufenthalt hat die Buchung %1 kein Zimmer. Buchen Sie es "
                              "bei Bedarf in der Buchung und nehmen Sie die Zeile dann mit "
                              "\"Löschen\" aus der Liste.")
            .arg(row.BuchNr);
    }
    // A changed room type is not carried into the booking.
    if ((row.ResStatus == hsrsBook || row.ResStatus == hsrsModify) && row.BuchNr != 0
        && !row.StayGuid.isEmpty()) {
        if (!read.RoomID.isEmpty() && !fill.Mapped.contains(read.RoomID.toCaseFolded()))
            row.UnmappedRoomType = read.RoomID;
        if (!row.UnmappedRoomType.isEmpty())
            return QStringLiteral(
                       "Der Channel-Manager nennt für diesen Aufenthalt den Zimmertyp \"%1\", dem "
                       "keine Zimmerkategorie zugeordnet ist; die Buchung %2 wurde nicht geändert. "
                       "Ordnen Sie den Zimmertyp unter Stammdaten › \"Zimmer- / "
                       "Objektkategorien\" im Feld \"RoomType ID\" einer Kategorie zu, oder ändern "
                       "Sie die Buchung von Hand.")
                .arg(row.UnmappedRoomType)
                .arg(row.BuchNr);
    }
    // A stay of a delivery a cancellation marked that a later message of the channel wrote anew:
    // that message keeps its room in the booking.
    if ((row.ResStatus == hsrsBook || row.ResStatus == hsrsModify) && row.BuchNr != 0
        && !row.StayGuid.isEmpty() && read.RoomThere && !read.StayCancelled)
        if (const QString by = fill.CancelledByName(row.ResGuid, read.CancelledBy); !by.isEmpty())
            return QStringLiteral("Die Stornierung %1 hat diese Reservierung storniert; der "
                                  "Channel-Manager hat sie danach %2, daher bleibt ihr Zimmer in "
                                  "der Buchung %3. Prüfen Sie die Buchung und nehmen Sie die "
                                  "Zeile dann mit \"Löschen\" aus der Liste.")
                .arg(by,
                     row.ResStatus == hsrsModify ? QStringLiteral("geändert")
                                                 : QStringLiteral("erneut gesendet"))
                .arg(row.BuchNr);
    if (row.ResStatus != hsrsCancel)
        return {};
    if (row.NoBooking) {
        const THSNothingToCancel met = HSNothingToCancel(row.ResGuid);
        row.NothingFound = met.Clause();
        auto numbers = [](const QList<int> &list) {
            QStringList out;
            for (const int buchNr : list)
                out << QString::number(buchNr);
            return out;
        };
        const QStringList open = numbers(met.Open), emptied = numbers(met.Emptied);
        row.Bookings = !met.Open.isEmpty() ? met.Open : met.Emptied;
        if (open.size() == 1)
            return QStringLiteral(
                       "Die Buchung %1 trägt dieselben Nummern des Portals, wurde dieser "
                       "Stornierung aber nicht zugeordnet und behält ihre Zimmer. Prüfen "
                       "Sie sie und stornieren Sie sie bei Bedarf selbst; nehmen Sie die "
                       "Zeile dann mit \"Löschen\" aus der Liste.")
                .arg(open.first());
        if (open.size() > 1)
            return QStringLiteral(
                       "Die Buchungen %1 tragen dieselben Nummern des Portals; diese "
                       "Stornierung ließ sich keiner von ihnen eindeutig zuordnen, alle "
                       "behalten ihre Zimmer. Prüfen Sie sie und stornieren Sie bei Bedarf "
                       "die richtige selbst; nehmen Sie die Zeile dann mit \"Löschen\" "
                       "aus der Liste.")
                .arg(open.join(QStringLiteral(", ")));
        if (!emptied.isEmpty()) {
            row.CancelledBuchNr = met.Emptied.first();
            if (emptied.size() == 1)
                return QStringLiteral(
                           "Die Buchung %1 dieser Reservierung wurde bereits storniert; diese "
                           "Stornierung ändert nichts mehr. Nehmen Sie die Zeile mit "
                           "\"Löschen\" aus der Liste.")
                    .arg(emptied.first());
            return QStringLiteral(
                       "Die Buchungen %1 dieser Reservierung wurden bereits storniert; diese "
                       "Stornierung ändert nichts mehr. Nehmen Sie die Zeile mit "
                       "\"Löschen\" aus der Liste.")
                .arg(emptied.join(QStringLiteral(", ")));
        }
        if (!met.Deleted.isEmpty())
            return IbDeletedNote(met.Deleted, true);
        return {};
    }
    QStringList kept;
    QList<int> carriedOut;
    for (const int buchNr : IbCancelledBookings(row, fill.Counted)) {
        const qsizetype said = kept.size();
        // Its own booking as the row read it; another (or one applied by the portal's id) is
        // asked only where nothing else is said of it: a deleted booking holds no room.
        const bool gone = buchNr == row.BuchNr && read.BookingGone;
        if (gone) {
            kept << IbDeletedNote({buchNr}, true);
            continue;
        }
        if (fill.HoldsRooms.Maybe(buchNr)) {
            if (const QString waits = IbCancellationWaits(buchNr); !waits.isEmpty())
                kept << waits;
            if (const QString note = IbKeptRoomsNote(buchNr); !note.isEmpty())
                kept << note;
        }
        QList<int> anewBookings;
        if (const QString anew = IbBookedAnewNote(buchNr, fill, &anewBookings); !anew.isEmpty())
            kept << anew;
        if (kept.size() == said && TBuchungSpeicher::Geloescht(buchNr)) {
            kept << IbDeletedNote({buchNr}, true);
            continue;
        }
        // Carried out, with no booking of its own to open: which booking it changed, and the
        // rooms it removed from it.
        if (kept.size() == said && row.BuchNr == 0) {
            const QStringList removed = fill.RemovedOf(row.ResGuid, buchNr);
            kept << (removed.isEmpty()
                         ? QStringLiteral("Diese Stornierung gilt der Buchung %1 und ist "
                                          "ausgeführt.")
                               .arg(buchNr)
                         : QStringLiteral("Diese Stornierung gilt der Buchung %1 und ist "
                                          "ausgeführt; aus der Buchung entfernt: %2.")
                               .arg(buchNr)
                               .arg(removed.join(QStringLiteral(", "))));
            carriedOut << buchNr;
        }
        // A row without booking of its own opens those its note names.
        if (row.BuchNr == 0 && kept.size() > said)
            for (const int named : QList<int> {buchNr} + anewBookings)
                if (!row.Bookings.contains(named))
                    row.Bookings << named;
    }
    // Where every booking it counts for was changed, the note says all there is to do.
    if (!carriedOut.isEmpty() && kept.size() == carriedOut.size()) {
        row.NoteSaysAll = true;
        kept << QStringLiteral("Prüfen Sie %1 und nehmen Sie die Zeile dann mit \"Löschen\" aus "
                               "der Liste.")
                    .arg(carriedOut.size() == 1
                             ? QStringLiteral("die Buchung %1").arg(carriedOut.first())
                             : QStringLiteral("die Buchungen %1").arg([&] {
                                   QStringList numbers;
                                   for (const int buchNr : carriedOut)
                                       numbers << QString::number(buchNr);
                                   return numbers.join(QStringLiteral(", "));
                               }()));
    }
    return kept.join(u' ');
}

// Joins C, the customers with a surname in the profiles of the global info G; one row with C
// null when it carries none.
QString IbCustomersJoin()
{
    return QStringLiteral(
               "left join (%1 P join %2 C on C.%3 = P.%4 and C.%5 is not null) on P.%6 = G.%7 ")
        .arg(IbPR::TABLE, IbCU::TABLE, IbCU::HSCU_PRGUID, IbPR::HSPR_GUID, IbCU::HSCU_SURNAME,
             IbPR::HSPR_HSGIGUID, IbGI::HSGI_GUID);
}

// The stored delivery a stale one is older than: its booking (0 when none) and its customer's
// surname.
struct TIbLater
{
    int BuchNr = 0;
    QString Name;
};

TIbLater IbStaleLater(const QString &resGuid)
{
    const THSKeptLookup q(
        QStringLiteral("select L.%1, C.%5 from %2 R join %2 L on L.%3 = R.%4 left join %6 G on "
                       "G.%7 = L.%3 ")
            .arg(IbRES::HSRES_QSBUCHNR, IbRES::TABLE, IbRES::HSRES_GUID, IbRES::HSRES_QSSTALEOF,
                 IbCU::HSCU_SURNAME, IbGI::TABLE, IbGI::HSGI_HSRESGUID)
        + IbCustomersJoin()
        + QStringLiteral("where R.%1 = :GUID order by C.%2")
              .arg(IbRES::HSRES_GUID, IbCU::HSCU_SURNAME));
    q->SetParam(QStringLiteral("GUID"), resGuid);
    TIbLater later;
    q->Open();
    if (!q->Eof()) {
        later.BuchNr = q->AsInteger(IbRES::HSRES_QSBUCHNR);
        later.Name = q->AsString(IbCU::HSCU_SURNAME);
    }
    q->Close();
    return later;
}

// A cancelled booking the answer names by number, marked where the staff deleted it since.
QString IbBookingName(int buchNr, const THSSentAnew &anew)
{
    return anew.Deleted.contains(buchNr)
        ? QStringLiteral("%1 (inzwischen im Hotel gelöscht)").arg(buchNr)
        : QString::number(buchNr);
}

// Why a reservation the channel sent anew after its booking was cancelled was not booked. One
// that waits for its cancellation is booked by the takeover once that is carried out: booked by
// hand as well, it would stand twice, so its row is to go first. One after a cancellation whose
// stays took place is left to the staff (HSSentAfterKeptStayNote).
QString IbSentAnewNote(const THSSentAnew &anew)
{
    if (anew.StayKept)
        return HSSentAfterKeptStayNote(anew.BuchNr);
    const QString what = anew.Waits
        ? QStringLiteral("Sie wird gebucht, sobald die Stornierung bei einer Übertragung "
                         "ausgeführt ist. Wenn Sie sie stattdessen selbst buchen, "
                         "nehmen Sie die Zeile zuvor mit \"Löschen\" aus der Liste, sonst wird "
                         "sie zweimal gebucht.")
        : QStringLiteral("Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile dann mit "
                         "\"Löschen\" aus der Liste.");
    return QStringLiteral("Der Channel-Manager hat diese Reservierung nach der Stornierung der "
                          "Buchung %1 erneut gesendet und hält sie für bestätigt. Sie wurde nicht "
                          "gebucht: %2. %3")
        .arg(IbBookingName(anew.BuchNr, anew))
        .arg(anew.WhyNot.isEmpty()
                 ? QStringLiteral("die Stornierung war beim Einlesen noch nicht ausgeführt")
                 : anew.WhyNot)
        .arg(what);
}

// A delivery a cancellation covered: cancelled with the booking it is news of, or by the
// cancellation of another re-send that belongs to no booking; nothing to book.
QString IbCancelledWithNote(const THSSentAnew &anew)
{
    if (anew.CancelledWith == 0)
        return QStringLiteral("Der Channel-Manager hat diese Reservierung storniert (Stornierung "
                              "%1); sie wird nicht gebucht. Nehmen Sie die Zeile mit \"Löschen\" "
                              "aus der Liste.")
            .arg(anew.CancelledBy);
    return QStringLiteral("Der Channel-Manager hat diese Reservierung mit der Buchung %1 storniert "
                          "(Stornierung %2). Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
        .arg(IbBookingName(anew.CancelledWith, anew))
        .arg(anew.CancelledBy);
}

// A reservation sent under a new unique id that is news of the bookings that stand, where its
// ids also name a cancelled one: which booking it belongs to, which its row opens.
QString IbNewsOfNote(const QList<int> &bookings)
{
    QStringList numbers;
    for (const int buchNr : bookings)
        numbers << QString::number(buchNr);
    const bool one = numbers.size() == 1;
    const QString list = numbers.join(QStringLiteral(", "));
    return QStringLiteral("Zu dieser Meldung gibt es keine eigene Buchung: Der Channel-Manager hat "
                          "die Reservierung %1 %2 unter einer weiteren Nummer noch einmal "
                          "gesendet; sie wird nicht noch einmal gebucht. Prüfen Sie %3 %2 und "
                          "nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.")
        .arg(one ? QStringLiteral("der Buchung") : QStringLiteral("der Buchungen"), list,
             one ? QStringLiteral("die Buchung") : QStringLiteral("die Buchungen"));
}

// Whether the booking of a row whose room reservation is not there (R the delivery, X the room
// reservation) still holds a room of the channel, read with the row: QSCHANNELROOMS.
QString IbChannelRoomsColumn()
{
    return QStringLiteral("case when R.%1 <> 0 and X.%2 is null and %3 then 1 else 0 end as "
                          "QSCHANNELROOMS")
        .arg(IbRES::HSRES_QSBUCHNR, tbl::RES::RES_NR,
             HSBookingHasChannelRoomsSql(QStringLiteral("R.") + IbRES::HSRES_QSBUCHNR));
}

// The moment the fill compares the stays' ends with. On PostgreSQL it is a setting of the
// session, set just before the fill on the same connection, so that the fill's statement carries
// no value: the server plans a statement with values anew at each of its first five runs, and
// planning this join of thirteen tables costs half as much as running it; one without values it
// plans once per session.
const char *const kIbNowSetting = "gastrion.inbox_now";

QString IbNowSql(TDbKind kind)
{
    return kind == TDbKind::Postgres
        // Read once for the statement, not for each row.
        ? QStringLiteral("(select cast(current_setting('%1') as timestamptz))")
              .arg(QLatin1String(kIbNowSetting))
        : QStringLiteral(":NOW");
}

void IbSetNow(TDbKind kind, TQuery &fill, const TDateTime &now)
{
    if (kind != TDbKind::Postgres) {
        fill.SetParam(QStringLiteral("NOW"), RowValue(now));
        return;
    }
    const THSKeptLookup set(QStringLiteral("select set_config('%1', :NOW, false) as NOWSET")
                                .arg(QLatin1String(kIbNowSetting)));
    set->SetParam(QStringLiteral("NOW"), RowValue(now));
    set->Open();
}

} // namespace

QList<THSInboxRow> LoadHSInbox(const TDateTime &Now)
{
    const TDbKind kind = DbKindOf(DDBasic->Connection());
    // Kept: the window fills again after every step, and the server plans a join of this size
    // at a cost like that of reading a hundred rows.
    TQuery *const q = &DDBasic->KeptQuery(
        QStringLiteral("select R.%1, R.%2, V.%3, V.%4, R.%5, T.%6, S.%7, S.%8, S.%9, S.%10, C.%11, "
                       "A.%12, A.%13, "
                       "L.%14 as QSCountryName, R.%16, R.%17, R.%18, R.%19, R.%20, X.%21 as "
                       "QSROOMTHERE, min(T.%22) over (partition by %23) as QSROOMID, case when "
                       "R.%2 <> 0 and not exists (select 1 from %24 B where B.%25 = R.%2) then 1 "
                       "else 0 end as QSBUCHGONE, %26, S.%27, R.%28 from %15 R ")
            .arg(IbRES::HSRES_GUID, IbRES::HSRES_QSBUCHNR, IbHR::HSHR_RESIDSOURCECONTEXT,
                 IbHR::HSHR_RESIDDATE, IbRES::HSRES_RESSTATUS, IbRT::HSRT_ROOMDESCRIPTION,
                 IbRS::HSRS_STAYSTART, IbRS::HSRS_STAYEND, IbRS::HSRS_QSRESNR)
            .arg(IbRS::HSRS_GUID, IbCU::HSCU_SURNAME, IbAD::HSAD_CITYNAME, IbAD::HSAD_COUNTRYNAME,
                 IbLD::Bezeichnung, IbRES::TABLE, IbRES::HSRES_QSREFUSALKEY, IbRES::HSRES_UNIQUEID,
                 IbRES::HSRES_QSNOTE, IbRES::HSRES_QSSTALE, IbRES::HSRES_QSPORTALBUCHNR,
                 tbl::RES::RES_NR, IbRT::HSRT_ROOMID,
                 // The stay's least room type among the rows the join gives it: grouped by
                 // the stay's key as bytes, where a look-up per row would fold the case of
                 // every room type's key.
                 TSchema::BytesSql(kind, QStringLiteral("S.") + IbRS::HSRS_GUID))
            .arg(tbl::BUCH::TABLE, tbl::BUCH::BUCH_NR, IbChannelRoomsColumn(),
                 IbRS::HSRS_HSCANCELED, IbRES::HSRES_QSCANCELLEDBY)
        // Whether the stay's room reservation is still in the booking, read with the row.
        + QStringLiteral("left join %1 S on S.%2 = R.%3 left join %4 X on X.%5 = S.%6 and "
                         "X.%7 = R.%8 and X.%9 <> 1 ")
              .arg(IbRS::TABLE, IbRS::HSRS_HSRESGUID, IbRES::HSRES_GUID, tbl::RES::TABLE,
                   tbl::RES::RES_NR, IbRS::HSRS_QSRESNR, tbl::RES::RES_BUCHNR,
                   IbRES::HSRES_QSBUCHNR, tbl::RES::RES_DATASTORNO)
        + QStringLiteral("left join %1 T on T.%2 = S.%3 left join %4 G on G.%5 = R.%6 left join "
                         "%7 V on V.%8 = G.%9 and V.%10 = 14 ")
              .arg(IbRT::TABLE, IbRT::HSRT_RSGUID, IbRS::HSRS_GUID, IbGI::TABLE,
                   IbGI::HSGI_HSRESGUID, IbRES::HSRES_GUID, IbHR::TABLE, IbHR::HSHR_GIGUID,
                   IbGI::HSGI_GUID)
              .arg(IbHR::HSHR_RESIDTYPE)
        + IbCustomersJoin()
        + QStringLiteral("left join %1 A on A.%2 = C.%3 left join %4 L on L.%5 = A.%6 ")
              .arg(IbAD::TABLE, IbAD::HSAD_HSCUCOTAGUID, IbCU::HSCU_GUID, IbLD::TABLE, IbLD::Id,
                   IbAD::HSAD_COUNTRYCODE)
        // A reservation with a type-14 id, and a cancellation or modification also without one
        // or without any stay: it changes a booking or tells of one not found. One with a
        // customer's surname; a stale one also without: it tells what was not done.
        + QStringLiteral("where R.%1 = 0 and (C.%2 is not null or R.%13 = 1) and R.%3 = 1 and "
                         "R.%4 <> 1 "
                         "and (V.%5 is not null or R.%6 in (2, 3)) "
                         "and ((S.%7 <> 1 and S.%8 >= %15 and S.%9 <> 1) or (S.%10 is null and "
                         "R.%6 in (2, 3))) "
                         "order by %11, %12, %14")
              .arg(IbRES::HSRES_QSCONFIRMED, IbCU::HSCU_SURNAME, IbRES::HSRES_QSIMPORTED,
                   IbRES::HSRES_QSDATASTORNO, IbHR::HSHR_RESIDTYPE, IbRES::HSRES_RESSTATUS,
                   IbRS::HSRS_QSCONFIRMED, IbRS::HSRS_STAYEND, IbRS::HSRS_QSDATASTORNO)
              // The channel's date has no case, and the keys only keep a reservation's stays
              // together: sorted by their bytes.
              .arg(IbRS::HSRS_GUID,
                   TSchema::BytesSql(kind, QStringLiteral("coalesce(V.%1, '')").arg(IbHR::HSHR_RESIDDATE)),
                   TSchema::BytesSql(kind, QStringLiteral("R.") + IbRES::HSRES_GUID),
                   IbRES::HSRES_QSSTALE,
                   TSchema::BytesSql(kind, QStringLiteral("S.") + IbRS::HSRS_GUID),
                   IbNowSql(kind)));
    IbSetNow(kind, *q, Now);
    QList<THSInboxRow> rows;
    QList<TIbRead> reads; // by row
    QStringList withoutId; // reservations without unique id and booking, by GUID
    QStringList refusalKeys; // by row: the key its refusals are counted under
    QHash<QString, QString> uniqueIds; // by GUID in lower case
    for (q->Open(); !q->Eof(); q->Next()) {
        reads.append({!q->FieldByName(QStringLiteral("QSROOMTHERE")).isNull(),
                      q->AsString(QStringLiteral("QSROOMID")),
                      q->AsInteger(IbRES::HSRES_QSPORTALBUCHNR),
                      q->AsInteger(QStringLiteral("QSBUCHGONE")) != 0,
                      q->AsInteger(QStringLiteral("QSCHANNELROOMS")) != 0,
                      q->AsInteger(IbRS::HSRS_HSCANCELED) != 0,
                      q->AsString(IbRES::HSRES_QSCANCELLEDBY)});
        THSInboxRow r;
        r.ResGuid = q->AsString(IbRES::HSRES_GUID);
        r.StayGuid = q->AsString(IbRS::HSRS_GUID);
        r.BuchNr = q->AsInteger(IbRES::HSRES_QSBUCHNR);
        r.ResNr = q->AsInteger(IbRS::HSRS_QSRESNR);
        r.ResStatus = q->AsInteger(IbRES::HSRES_RESSTATUS);
        r.Herkunft = q->AsString(IbHR::HSHR_RESIDSOURCECONTEXT);
        r.ResIdDate = q->AsString(IbHR::HSHR_RESIDDATE);
        r.Kategorie = q->AsString(IbRT::HSRT_ROOMDESCRIPTION);
        r.Von = q->AsDateTime(IbRS::HSRS_STAYSTART);
        r.Bis = q->AsDateTime(IbRS::HSRS_STAYEND);
        r.Name = q->AsString(IbCU::HSCU_SURNAME);
        r.Ort = q->AsString(IbAD::HSAD_CITYNAME);
        const QString land = q->AsString(IbAD::HSAD_COUNTRYNAME);
        r.Land = land.trimmed().isEmpty() ? q->AsString(QStringLiteral("QSCountryName")) : land;
        r.Stale = q->AsInteger(IbRES::HSRES_QSSTALE) != 0;
        r.Note = q->AsString(IbRES::HSRES_QSNOTE);
        // Under the key stored with it; a row of an earlier version under its unique id.
        uniqueIds.insert(UnicodeLower(r.ResGuid), q->AsString(IbRES::HSRES_UNIQUEID));
        const QString refusalKey = q->AsString(IbRES::HSRES_QSREFUSALKEY);
        refusalKeys << (refusalKey.isEmpty() ? q->AsString(IbRES::HSRES_UNIQUEID) : refusalKey);
        if (r.BuchNr == 0 && !r.Stale && q->AsString(IbRES::HSRES_UNIQUEID).isEmpty()
            && (withoutId.isEmpty() || withoutId.last() != r.ResGuid))
            withoutId << r.ResGuid;
        rows << r;
    }
    q->Close();
    // The reservations held back are few: read once and found by key here, where a join of the
    // fill's statement compared every row's key without case on the server.
    QHash<QString, QString> held; // the reason, by IbHeldKey
    if (!rows.isEmpty())
        for (const THSHeldRow &h : LoadHSHeld())
            held.insert(IbHeldKey(h.UniqueID), h.Reason);
    if (!held.isEmpty()) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (const auto it = held.constFind(IbHeldKey(refusalKeys.at(i))); it != held.cend())
                rows[i].HeldReason = IbHeldWhy(*it);
        // One without unique id is held under a key of its content.
        QHash<QString, QString> why;
        for (const QString &guid : withoutId)
            if (const auto it = held.constFind(IbHeldKey(HSStagedRefusalKey(guid)));
                it != held.cend())
                why.insert(guid, IbHeldWhy(*it));
        for (THSInboxRow &r : rows)
            if (r.BuchNr == 0 && why.contains(r.ResGuid))
                r.HeldReason = why.value(r.ResGuid);
    }
    // The cancellations without a booking of their own or the portal's, as the rows read them:
    // whether they find one by their type-34 id and which bookings they count for, each asked
    // once for all of them.
    QStringList cancels;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const THSInboxRow &r = rows.at(i);
        if (!r.Stale && r.ResStatus == hsrsCancel && r.BuchNr == 0 && reads.at(i).PortalBuchNr == 0
            && (cancels.isEmpty() || cancels.last() != r.ResGuid))
            cancels << r.ResGuid;
    }
    const QSet<QString> finding = HSCancellationsFindingBooking(cancels, true);
    QStringList found;
    for (const QString &guid : std::as_const(cancels))
        if (finding.contains(UnicodeLower(guid)))
            found << guid;
    QHash<QString, QList<int>> counted = HSCancelledBookingsOf(found);
    // What was booked anew in place of the bookings the rows name.
    std::vector<int> named;
    for (const THSInboxRow &r : std::as_const(rows))
        if (r.BuchNr != 0)
            named.push_back(r.BuchNr);
    for (const QList<int> &list : std::as_const(counted))
        named.insert(named.end(), list.cbegin(), list.cend());
    TIbFill fill {{},
                  {},
                  std::move(counted),
                  TIbBookedAnew(std::move(named)),
                  TIbRemoved(found),
                  std::move(uniqueIds),
                  {}};
    // The channel's room types a room category is mapped to (the column compares without regard
    // to case), read once when a row asks.
    QSet<QString> &mapped = fill.Mapped;
    for (const TIbRead &read : reads)
        if (!read.RoomID.isEmpty()) {
            const THSKeptLookup m(QStringLiteral("select distinct %1 from %2 where %1 is not null")
                                      .arg(tbl::OBJTYP::OBJT_HSID, tbl::OBJTYP::TABLE));
            for (m->Open(); !m->Eof(); m->Next())
                mapped.insert(m->AsString(tbl::OBJTYP::OBJT_HSID).toCaseFolded());
            break;
        }
    QHash<QString, bool> news; // by GUID
    QHash<QString, THSSentAnew> anew; // by GUID
    for (qsizetype i = 0; i < rows.size(); ++i) {
        THSInboxRow &r = rows[i];
        const TIbRead &read = reads.at(i);
        // A stale delivery tells what was not done; its booking is that of the later one.
        if (r.Stale) {
            const TIbLater later = IbStaleLater(r.ResGuid);
            r.BuchNr = later.BuchNr;
            // One without a customer (a cancellation often carries none) is named by the later.
            if (r.Name.isEmpty())
                r.Name = later.Name;
            r.ResNr = 0;
            continue;
        }
        // One applied by the portal's id opens the booking it was applied to.
        if (r.ResStatus == hsrsCancel && r.BuchNr == 0)
            r.BuchNr = read.PortalBuchNr;
        r.NoBooking = r.ResStatus == hsrsCancel && r.BuchNr == 0
            && !finding.contains(UnicodeLower(r.ResGuid));
        if (r.ResStatus == hsrsBook && r.BuchNr == 0) {
            auto it = news.constFind(r.ResGuid);
            if (it == news.cend())
                it = news.insert(r.ResGuid, HSIsNewsOfABooking(r.ResGuid));
            r.NewsOfABooking = *it;
        }
        // What the reading told of the delivery comes first.
        QString note;
        if ((r.ResStatus == hsrsBook || r.ResStatus == hsrsModify) && r.BuchNr == 0) {
            auto it = anew.constFind(r.ResGuid);
            if (it == anew.cend())
                it = anew.insert(r.ResGuid, HSSentAnew(r.ResGuid));
            r.SentAnew = it->AfterCancellation;
            if (r.SentAnew) {
                note = IbSentAnewNote(*it);
            } else if (!it->NewsOf.isEmpty()) {
                r.Bookings = it->NewsOf;
                note = IbNewsOfNote(it->NewsOf);
            } else if (it->Cancelled()) {
                // A deleted booking is none to open.
                if (it->CancelledWith != 0 && !it->Deleted.contains(it->CancelledWith))
                    r.Bookings = {it->CancelledWith};
                note = IbCancelledWithNote(*it);
            } else if (!it->Deleted.isEmpty()) {
                note = IbDeletedNote(it->Deleted, false);
            }
            r.NoteSaysAll = !note.isEmpty();
        }
        // Stored after a cancellation whose stays took place, its stored note says all.
        if (r.BuchNr != 0 && r.Note.startsWith(HSSentAfterKeptStayNote(r.BuchNr)))
            r.NoteSaysAll = true;
        if (!r.SentAnew && !r.NoteSaysAll)
            note = IbNote(r, read, fill);
        r.Note = r.Note.isEmpty() ? note : note.isEmpty() ? r.Note : r.Note + u' ' + note;
    }
    return rows;
}

QStringList HSInboxHeaders()
{
    return {QStringLiteral("Herkunft"),
            QStringLiteral("Buchungsdatum"),
            QStringLiteral("Buchungstyp"),
            QStringLiteral("Kategorie"),
            QStringLiteral("Buchungszeitraum"),
            QStringLiteral("Name"),
            QStringLiteral("Ort"),
            QStringLiteral("Land")};
}

QStringList HSInboxCells(const THSInboxRow &Row)
{
    static const QStringList types
        = {QStringLiteral("Unbekannt"), QStringLiteral("Buchung"), QStringLiteral("Aktualisierung"),
           QStringLiteral("Stornierung")};
    // The schema's date-time as the channel sent it; shown in its own time of day.
    QDateTime when = QDateTime::fromString(Row.ResIdDate, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime(QDate::fromString(Row.ResIdDate.left(10), Qt::ISODate), QTime(0, 0));
    const QString date = when.isValid()
        ? when.toString(QStringLiteral("dd.MM.yyyy   hh.mm")) + QStringLiteral(" Uhr")
        : QString();
    return {Row.Herkunft, date,
            Row.ResStatus >= 0 && Row.ResStatus < types.size() ? types.at(Row.ResStatus)
                                                               : QString(),
            // A cancellation that found nothing to cancel books no category either.
            Row.NoBooking ? (Row.NothingFound.isEmpty() ? QStringLiteral("keine Buchung gefunden")
                                                        : Row.NothingFound)
                : Row.Kategorie.isEmpty() && !Row.UnmappedRoomType.isEmpty()
                ? QStringLiteral("Zimmertyp %1 ohne Kategorie").arg(Row.UnmappedRoomType)
                : Row.Kategorie,
            Row.StayGuid.isEmpty() ? QString()
                                   : IbDay(Row.Von) + QStringLiteral(" - ") + IbDay(Row.Bis),
            Row.Name, Row.Ort, Row.Land};
}

QString HSInboxCaption(const QList<THSInboxRow> &Rows)
{
    int reservations = 0;
    QString last;
    for (const THSInboxRow &r : Rows)
        if (reservations == 0 || r.ResGuid != last) {
            ++reservations;
            last = r.ResGuid;
        }
    return QStringLiteral("Neue Online-Buchungen / Reservierungen (%1/%2)")
        .arg(reservations)
        .arg(Rows.size());
}

QString HSInboxNoBookingText(const THSInboxRow &Row)
{
    if (Row.Stale)
        return Row.Note;
    // A row of a booked reservation without its room, one sent anew and not booked, or news of
    // the bookings it names: the note tells all.
    if ((Row.BuchNr != 0 || Row.SentAnew || Row.NoteSaysAll
         || (Row.ResStatus != hsrsCancel && !Row.Bookings.isEmpty()))
        && !Row.Note.isEmpty())
        return Row.Note;
    const QString text = IbNoBookingText(Row);
    return Row.Note.isEmpty() ? text : text + u' ' + Row.Note;
}

THSConfirmOutcome ConfirmHSInboxRow(const THSInboxRow &Row)
{
    // A stale delivery changed nothing: confirming it only takes note.
    if (Row.ResStatus == 2 || Row.ResStatus == 3 || Row.Stale) {
        (void)RunSave(QStringLiteral("Fehler beim Bestätigen: "), [&] {
            IbMark(Row, IbRS::HSRS_QSCONFIRMED, IbRES::HSRES_QSCONFIRMED);
            return true;
        });
        return THSConfirmOutcome::Confirmed;
    }
    if (Row.ResStatus != 1)
        return THSConfirmOutcome::Nothing;
    if (Row.BuchNr == 0 || Row.ResNr == 0)
        return THSConfirmOutcome::NotTakenOver;
    TBuchung b;
    if (!b.LoadBuchung(Row.BuchNr))
        return THSConfirmOutcome::Gone;
    TReserv *res = ResByNr(b.ReservList, Row.ResNr);
    if (!res)
        return THSConfirmOutcome::Gone;
    if (res->Typ == rtOption && res->Status != resOffer)
        res->OptionBestaetigen();
    // Each confirmation reads the booking anew.
    const TPositionsAbweisung worte(
        QStringLiteral("Die Online-Buchung wurde nicht bestätigt."),
        QStringLiteral("Bitte bestätigen Sie die Online-Buchung mit \"Bestätigen\" erneut."));
    const bool saved = RunSave(QStringLiteral("Fehler beim Bestätigen der Online-Buchung: "), [&] {
        if (!b.SaveBuchung())
            return false;
        IbMark(Row, IbRS::HSRS_QSCONFIRMED, IbRES::HSRES_QSCONFIRMED);
        return true;
    });
    return saved ? THSConfirmOutcome::Confirmed : THSConfirmOutcome::Refused;
}

void DismissHSInboxRow(const THSInboxRow &Row)
{
    (void)RunSave(QStringLiteral("Fehler beim Löschen der Online-Buchung: "), [&] {
        IbMark(Row, IbRS::HSRS_QSDATASTORNO, IbRES::HSRES_QSDATASTORNO);
        return true;
    });
}
