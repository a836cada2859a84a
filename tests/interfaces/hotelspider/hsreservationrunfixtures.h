#pragma once

// What the tests of the channel's whole run share: the receiver of the statuses (its meta-object
// comes with tst_hsreservationrun.cpp), the runs over HTTPS or in process, the reservations and
// answers they deliver, and what the staff does between them.

#include "common/loopbackpeer.h"
#include "foundation/core/ansitext.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hsinprocess.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsstagetest.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/otaexchange.h"
#include "interfaces/onlinelimits.h"
#include "interfaces/ui/dlghotelspiderimport.h"

#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

// Stands for the main window: takes the statuses the transfer hands over.
class THSRunReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};


inline QString RunLogText()
{
    TXMLLogWriter::Flush();
    QFile f(HSLog::HSXMLLogPath());
    return f.open(QIODevice::ReadOnly) ? FromAnsi(f.readAll()) : QString();
}

// A full transfer against the peer, whose answers come in the order of the run: descriptive
// info, rate plans, then (when reading) the reservations, then everything else succeeds. For
// the tests of the transport and of the availability's requests, which the run in process
// leaves out.
inline QList<TLoopbackPeer::TRequest> RunFullOverHttps(TLoopbackPeer &peer, THSRunReceiver &receiver,
                                                const QByteArray &reservations)
{
    for (const TLoopbackPeer::TAnswer &a : HSInProcess::FullRunQueue(reservations))
        peer.Queue(a);
    peer.SetDefault(HSInProcess::Accepted());
    return HSInProcess::RunOverHttps(peer, &receiver);
}

// The same transfer, as the row's transport says.
inline QList<TLoopbackPeer::TRequest> RunFull(TLoopbackPeer &peer, THSRunReceiver &receiver, const QByteArray &reservations)
{
    if (HSInProcess::RowTransport() == HSInProcess::TTransport::Https)
        return RunFullOverHttps(peer, receiver, reservations);
    return HSInProcess::Run(&receiver, HSInProcess::FullRunQueue(reservations),
                            HSInProcess::Accepted());
}

inline QByteArray RunBodyOf(const QList<TLoopbackPeer::TRequest> &requests, const char *path)
{
    for (const TLoopbackPeer::TRequest &r : requests)
        if (r.Path == path)
            return r.Body;
    return {};
}

// The published answer with a cancellation that names another reservation (type-34 id X-99):
// tests of one reservation keep R-1001 from being stopped by it, for it is stamped later, or
// (made a modification) from being passed over for it as a later delivery of R-1001.
inline QByteArray RunUnlinkedFixture()
{
    QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    const QByteArray link = "<HotelReservationID ResID_Type=\"34\" ResID_Value=\"X-88\"/>";
    const qsizetype last = answer.lastIndexOf(link);
    if (last < 0 || answer.indexOf(link) == last)
        qFatal("fixture changed");
    answer.replace(last, link.size(), "<HotelReservationID ResID_Type=\"34\" ResID_Value=\"X-99\"/>");
    return answer;
}

inline QStringList RunSettings(const QDate &readFrom)
{
    return HSTest::kHSRooms + QStringList{HSTest::HSSettingsRow(4),
                                          S("update HOTELSPIDER set HS_READRES = 1, HS_READRESSTART = '%1'")
                                              .arg(TDateTime::fromDate(readFrom).toSqlText())};
}

// One reservation of the published answer: "Book" (R-1001, with the portal's id) or "Cancel"
// (R-1002, cancelling it; R-1001 has two stays); named: its global info names the guest's surname.
inline QByteArray RunOneReservation(const QByteArray &status, bool named)
{
    QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    const qsizetype book = answer.indexOf("    <HotelReservation ResStatus=\"Book\"");
    const qsizetype cancel = answer.indexOf("    <HotelReservation ResStatus=\"Cancel\"");
    const QByteArray close = "</HotelReservation>\n";
    const qsizetype cancelEnd = answer.indexOf(close, cancel) + close.size();
    if (book < 0 || cancel < book || cancelEnd < cancel)
        qFatal("fixture changed");
    if (status == "Cancel")
        answer.remove(book, cancel - book);
    else {
        answer.remove(cancel, cancelEnd - cancel);
        answer.replace("ResStatus=\"Book\"", "ResStatus=\"" + status + "\"");
    }
    if (!named)
        answer.replace("<Surname>Meier</Surname>", "<Surname></Surname>");
    return answer;
}

// What the channel manager was told is accepted becomes a booking, or is a cancellation or a
// modification the takeover applies or the staff sees (a guest with a surname, created from the
// start date on, not dismissed): a cancellation; a delivery of a reservation booked under
// another unique id or portal id; a modification without a stay left; a stale delivery, which
// stands there with what was not done. A confirmed delivery without booking that is the
// reservation itself is lost.
inline QStringList RunConfirmedButLost(const QSqlDatabase &cn, const QDate &from)
{
    return HSTest::HSRows(
        cn,
        S("select R.HSRES_UNIQUEID from HSRESERVATION R where R.HSRES_HSCONFIRMED = 1 and "
          "R.HSRES_QSBUCHNR = 0 and not (R.HSRES_QSSTALE = 1 and R.HSRES_QSNOTE <> '') "
          "and not (R.HSRES_QSDATASTORNO = 0 and R.HSRES_CREATEDATETIME >= '%1' "
          "and exists (select 1 from HSRESGLOBALINFO G join HSPROFILE P on P.HSPR_HSGIGUID = "
          "G.HSGI_GUID "
          "join HSCUSTOMER C on C.HSCU_PRGUID = P.HSPR_GUID where G.HSGI_HSRESGUID = R.HSRES_GUID "
          "and C.HSCU_SURNAME is not null) and (R.HSRES_RESSTATUS = 3 or (R.HSRES_RESSTATUS in "
          "(1, 2) "
          "and ("
          "not exists (select 1 from HSRESROOMSTAY S where S.HSRS_HSRESGUID = R.HSRES_GUID "
          "and S.HSRS_HSCANCELED = 0 and S.HSRS_QSDATASTORNO = 0) "
          "or exists (select 1 from HSRESGLOBALINFO G2 join HSHOTELRESERVATIONID V on "
          "V.HSHR_GIGUID = G2.HSGI_GUID "
          "join HSHOTELRESERVATIONID W on %2 = %3 and "
          "W.HSHR_RESIDTYPE = 34 "
          "join HSRESGLOBALINFO OG on OG.HSGI_GUID = W.HSHR_GIGUID join HSRESERVATION O "
          "on O.HSRES_GUID = OG.HSGI_HSRESGUID where G2.HSGI_HSRESGUID = R.HSRES_GUID and "
          "V.HSHR_RESIDTYPE = 34 "
          "and O.HSRES_GUID <> R.HSRES_GUID and O.HSRES_QSBUCHNR <> 0) "
          "or exists (select 1 from HSRESGLOBALINFO G3 join HSHOTELRESERVATIONID V3 on "
          "V3.HSHR_GIGUID = G3.HSGI_GUID "
          "join BUCH B on %4 = %5 where G3.HSGI_HSRESGUID = "
          "R.HSRES_GUID "
          "and V3.HSHR_RESIDTYPE = 14))))) order by 1")
            .arg(from.toString(Qt::ISODate), HSIdValueSql(S("W")), HSIdValueSql(S("V")),
                 HSIdSql(S("B.BUCH_PORTALID")), HSIdValueSql(S("V3"))));
}

// A stay of a reservation built for a test: its room type, arrival and departure.
struct TRunStay
{
    QByteArray Room;
    QDate Von, Bis;
};

// One reservation of an answer: unique id R-<id>, the portal's id BK-<id>, the type-34 id X-<id>
// (a cancellation sent under the reservation's own unique id has none), a guest with a surname,
// the stays given (none: no room stays at all).
inline QByteArray RunReservation(const QByteArray &status, int id, const QList<TRunStay> &stays)
{
    QString stayXml;
    for (const TRunStay &s : stays)
        stayXml += S("<RoomStay><RoomTypes><RoomType RoomID=\"%1\"/></RoomTypes>"
                     "<TimeSpan Start=\"%2\" End=\"%3\"/>"
                     "<Total AmountAfterTax=\"200.00\" CurrencyCode=\"EUR\"/></RoomStay>")
                       .arg(QString::fromLatin1(s.Room), s.Von.toString(Qt::ISODate),
                            s.Bis.toString(Qt::ISODate));
    if (!stayXml.isEmpty())
        stayXml = S("<RoomStays>") + stayXml + S("</RoomStays>");
    const QString id34 = status == "Cancel"
                             ? QString()
                             : S("<HotelReservationID ResID_Type=\"34\" ResID_Value=\"X-%1\"/>").arg(id);
    return S("<HotelReservation ResStatus=\"%1\" CreateDateTime=\"2027-04-20T09:15:00\">"
             "<UniqueID Type=\"14\" ID=\"R-%2\"/>%3<ResGlobalInfo><HotelReservationIDs>"
             "<HotelReservationID ResID_Type=\"14\" ResID_Value=\"BK-%2\" ResID_Source=\"BookingCom\" "
             "ResID_SourceContext=\"Booking.com\" ResID_Date=\"2027-04-20T09:15:00\"/>%4"
             "</HotelReservationIDs><Profiles><ProfileInfo><Profile ProfileType=\"1\"><Customer>"
             "<PersonName><GivenName>Anna</GivenName><Surname>Meier</Surname></PersonName>"
             "</Customer></Profile></ProfileInfo></Profiles></ResGlobalInfo></HotelReservation>")
        .arg(QString::fromLatin1(status), QString::number(id), stayXml, id34)
        .toUtf8();
}

inline QByteArray RunAnswer(const QList<QByteArray> &reservations)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OTA_HotelResNotifRQ "
           "TimeStamp=\"2027-04-20T10:00:00\" "
           "Version=\"1.000\"><HotelReservations>"
        + reservations.join() + "</HotelReservations></OTA_HotelResNotifRQ>";
}

// Book: two stays; Modify: one, longer; Cancel: none, or (c) the stays of the booking; all of
// reservation R-1.
inline QByteArray RunDelivery(char kind)
{
    switch (kind) {
    case 'c':
    case 'B':
        return RunReservation(kind == 'B' ? "Book" : "Cancel", 1,
                              {{"RT-DZ", QDate(2027, 5, 1), QDate(2027, 5, 3)},
                               {"RT-DZ", QDate(2027, 5, 5), QDate(2027, 5, 7)}});
    case 'M':
        return RunReservation("Modify", 1, {{"RT-DZ", QDate(2027, 5, 1), QDate(2027, 5, 4)}});
    default:
        return RunReservation("Cancel", 1, {});
    }
}

inline QString RunCount(const QSqlDatabase &cn, const char *table)
{
    return HSTest::HSRows(cn, S("select count(*) from ") + QString::fromLatin1(table)).value(0);
}

// One transfer against a fresh peer with the answer given.
inline QList<TLoopbackPeer::TRequest> RunTransfer(const QByteArray &answer)
{
    TLoopbackPeer peer(true);
    THSRunReceiver receiver;
    return RunFull(peer, receiver, answer);
}

// The staff confirms every row of the inbox, or dismisses it.
inline void RunStaffHandlesInbox(bool dismiss)
{
    for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
        if (dismiss)
            DismissHSInboxRow(row);
        else
            (void)ConfirmHSInboxRow(row);
    }
}


Q_DECLARE_METATYPE(QList<TRunStay>)
