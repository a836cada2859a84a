#include "interfaces/hotelspider/hsbuchimport.h"

#include "foundation/db/sqliteunicode.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsreservation.h"
#include "interfaces/hotelspider/hsstaging.h"

#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/prices/preisquelle.h"
#include "db/tables/BUCH.h"
#include "db/tables/HSADDRESS.h"
#include "db/tables/HSCOMPANY.h"
#include "db/tables/HSCUSTOMER.h"
#include "db/tables/HSEMAIL.h"
#include "db/tables/HSGUESTCOUNTS.h"
#include "db/tables/HSHOTELRESERVATIONID.h"
#include "db/tables/HSPROFILE.h"
#include "db/tables/HSRESERVATION.h"
#include "db/tables/HSRESGLOBALINFO.h"
#include "db/tables/HSRESROOMSTAY.h"
#include "db/tables/HSROOMRATE.h"
#include "db/tables/HSROOMRATERATE.h"
#include "db/tables/HSROOMTYPE.h"
#include "db/tables/HSTELEPHONE.h"
#include "db/tables/LAENDER.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"
#include "foundation/db/valuelist.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/numberblocks.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "frontdesk/kndaccess.h"
#include "interfaces/kndcolumns.h"
#include "interfaces/onlinelimits.h"
#include "interfaces/onlinetakeover.h"

#include <algorithm>

namespace {

namespace BiRES = tbl::HSRESERVATION;
namespace BiRS = tbl::HSRESROOMSTAY;
namespace BiRT = tbl::HSROOMTYPE;
namespace BiRR = tbl::HSROOMRATE;
namespace BiRA = tbl::HSROOMRATERATE;
namespace BiGC = tbl::HSGUESTCOUNTS;
namespace BiGI = tbl::HSRESGLOBALINFO;
namespace BiHR = tbl::HSHOTELRESERVATIONID;
namespace BiPR = tbl::HSPROFILE;
namespace BiCU = tbl::HSCUSTOMER;
namespace BiCO = tbl::HSCOMPANY;
namespace BiAD = tbl::HSADDRESS;
namespace BiTE = tbl::HSTELEPHONE;
namespace BiMA = tbl::HSEMAIL;
namespace BiOT = tbl::OBJTYP;
namespace BiLD = tbl::LAENDER;
namespace BiBU = tbl::BUCH;

const QString kBiPreisliste = QStringLiteral("STANDARD");

std::unique_ptr<TQuery> BiQuery(const QString &sql)
{
    return DDBasic->NewQuery(sql);
}

// Whether the statement, on the staged reservation :GUID, finds a row.
bool BiAny(const QString &sql, const QString &resGuid)
{
    const THSKeptLookup q(sql);
    q->SetParam(QStringLiteral("GUID"), resGuid);
    q->Open();
    const bool found = !q->Eof();
    q->Close();
    return found;
}

// A customer's surname in a profile of the global info of the staged reservation R.
QString BiHasSurname()
{
    return QStringLiteral("exists (select 1 from %1 join %2 on %3 = %4 join %5 on %6 = %7 where %8 "
                          "= R.%9 and %10 is not null)")
        .arg(BiGI::TABLE, BiPR::TABLE, BiPR::HSPR_HSGIGUID, BiGI::HSGI_GUID, BiCU::TABLE,
             BiCU::HSCU_PRGUID, BiPR::HSPR_GUID, BiGI::HSGI_HSRESGUID, BiRES::HSRES_GUID)
        .arg(BiCU::HSCU_SURNAME);
}

// Created on or after the start date (schema date-time text compared as "yyyy-mm-dd"), or without
// a creation stamp (empty, or NULL as an older build may have left it).
QString BiCreatedInTime()
{
    return QStringLiteral("(R.%1 >= :FROMDATE or R.%1 = '' or R.%1 is null)")
        .arg(BiRES::HSRES_CREATEDATETIME);
}

// What every part of the takeover asks of a staged reservation (alias R): stored whole,
// confirmed, created on or after the start date, with a customer's surname in a profile of its
// global info, and (unless evenDismissed) not dismissed. A stale delivery kept for the inbox
// never takes part.
QString BiTakesPart(bool evenDismissed = false)
{
    return QStringLiteral("R.%1 = 1 and R.%2 = 1 and R.%5 = 0 and %3 and %4")
               .arg(BiRES::HSRES_QSIMPORTED, BiRES::HSRES_HSCONFIRMED, BiCreatedInTime(),
                    BiHasSurname(), BiRES::HSRES_QSSTALE)
        + (evenDismissed ? QString()
                         : QStringLiteral(" and R.%1 = 0").arg(BiRES::HSRES_QSDATASTORNO));
}

// Whether the reservation R carries an id of the type.
QString BiHasIdType(int type)
{
    return QStringLiteral(
               "exists (select 1 from %1 join %2 on %3 = %4 where %5 = R.%6 and %7 = %8)")
        .arg(BiGI::TABLE, BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID, BiGI::HSGI_HSRESGUID,
             BiRES::HSRES_GUID, BiHR::HSHR_RESIDTYPE)
        .arg(type);
}

// Whether no booking was made from another staged delivery that carries the portal id (type 14,
// value and source context, compared as delivered ids are) of the staged reservation R. The
// booking's own portal columns are cut to their width: a long source context would name none.
QString BiPortalIdFree()
{
    return QStringLiteral(
               "not exists (select 1 from %1 G14 join %2 V14 on V14.%3 = G14.%4 join %2 W14 on "
               "%5 join %1 OG14 on OG14.%4 = W14.%3 join %8 O14 on O14.%9 = OG14.%10 where "
               "G14.%10 = R.%9 and V14.%6 = 14 and %7 <> '' and O14.%9 <> R.%9 and "
               "O14.%11 <> 0) ")
               .arg(BiGI::TABLE, BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID,
                    HSSameIdSql(QStringLiteral("W14"), QStringLiteral("V14")), BiHR::HSHR_RESIDTYPE,
                    HSIdValueSql(QStringLiteral("V14")), BiRES::TABLE, BiRES::HSRES_GUID,
                    BiGI::HSGI_HSRESGUID, BiRES::HSRES_QSBUCHNR)
        // A row stored before this rule also stays news of a booking that carries its portal id,
        // as the staff may have made it by hand.
        + QStringLiteral(
              "and (R.%1 = 1 or not exists (select 1 from %2 G14 join %3 V14 on V14.%4 = G14.%5 "
              "join %6 B on %7 = %8 and %9 = %10 where G14.%11 = R.%12 "
              "and V14.%13 = 14 and %8 <> '')) ")
              .arg(BiRES::HSRES_QSANEW, BiGI::TABLE, BiHR::TABLE, BiHR::HSHR_GIGUID,
                   BiGI::HSGI_GUID, BiBU::TABLE,
                   HSIdSql(QStringLiteral("B.%1").arg(BiBU::BUCH_PORTALID)),
                   HSIdValueSql(QStringLiteral("V14")),
                   HSIdSql(QStringLiteral("coalesce(B.%1, '')").arg(BiBU::BUCH_PORTAL)),
                   HSIdContextSql(QStringLiteral("V14")), BiGI::HSGI_HSRESGUID, BiRES::HSRES_GUID,
                   BiHR::HSHR_RESIDTYPE);
}

// Whether the staged reservation R is the reservation itself rather than news of one booked
// under another unique id: no booking carries its portal id (type 14), and no other staged
// reservation with a booking shares its type-34 id.
QString BiIsItself()
{
    return BiPortalIdFree()
        + QStringLiteral("and not exists (select 1 from %1 G34 join %2 V34 on V34.%3 = G34.%4 join "
                         "%2 W on %5 join %1 OG on OG.%4 = W.%3 join %7 O on O.%8 = OG.%9 where "
                         "G34.%9 = R.%8 "
                         "and V34.%6 = 34 and O.%8 <> R.%8 and O.%10 <> 0)")
              .arg(BiGI::TABLE, BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID,
                   HSSameIdSql(QStringLiteral("W"), QStringLiteral("V34")), BiHR::HSHR_RESIDTYPE,
                   BiRES::TABLE, BiRES::HSRES_GUID, BiGI::HSGI_HSRESGUID)
              .arg(BiRES::HSRES_QSBUCHNR);
}

// A delivery without a booking, not handled by the staff, whatever its status but a
// cancellation.
QString BiUnbookedDelivery()
{
    return QStringLiteral("R.%1 = 0 and R.%2 <> %3 and R.%4 = 0 and R.%5 = 0 and R.%6 = 0")
        .arg(BiRES::HSRES_QSBUCHNR, BiRES::HSRES_RESSTATUS)
        .arg(int(hsrsCancel))
        .arg(BiRES::HSRES_QSDATASTORNO, BiRES::HSRES_QSCONFIRMED, BiRES::HSRES_QSSTALE);
}

// A delivery the reading takes over as a new reservation: an unbooked one that is the
// reservation itself.
QString BiNewDelivery()
{
    return BiUnbookedDelivery() + QStringLiteral(" and ") + BiIsItself();
}

// A write of the takeover; the thread keeps it prepared for the next reservation.
void BiExec(const QString &sql, const QList<QPair<QString, QVariant>> &params)
{
    TQuery &q = DDBasic->KeptQuery(sql);
    for (const auto &p : params)
        q.SetParam(p.first, p.second);
    q.ExecSQL();
}

// The delivery deliveryGuid records the cancellation cancelGuid that marked its stays, unless an
// earlier one did.
void BiRecordMark(const QString &deliveryGuid, const QString &cancelGuid)
{
    BiExec(QStringLiteral("update %1 set %2 = :CANCEL where %3 = :GUID and (%2 is null or %2 = "
                          ":NONE)")
               .arg(BiRES::TABLE, BiRES::HSRES_QSCANCELLEDBY, BiRES::HSRES_GUID),
           {{QStringLiteral("CANCEL"), cancelGuid},
            {QStringLiteral("NONE"), QString(kNullGuid)},
            {QStringLiteral("GUID"), deliveryGuid}});
}

// 1. Cancellations mark the stays they cancel.
void BiMarkCancelled(const QString &fromDate)
{
    const auto q = BiQuery(
        QStringLiteral(
            "select distinct %1 as IDVALUE, R.%5 from %2 R join %3 G on G.%4 = R.%5 join %6 V on "
            "V.%7 = G.%8 where %9 and R.%10 = 0 and R.%11 = %12 and V.%13 = 34")
            .arg(HSIdValueSql(QStringLiteral("V")), BiRES::TABLE, BiGI::TABLE, BiGI::HSGI_HSRESGUID,
                 BiRES::HSRES_GUID, BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID, BiTakesPart())
            .arg(BiRES::HSRES_QSBUCHNR, BiRES::HSRES_RESSTATUS)
            .arg(int(hsrsCancel))
            .arg(BiHR::HSHR_RESIDTYPE)
        // Applied when it was stored, to what was stored then.
        + QStringLiteral(" and R.%1 = 0").arg(BiRES::HSRES_QSAPPLIED));
    q->SetParam(QStringLiteral("FROMDATE"), fromDate);
    QStringList values;
    QList<QPair<QString, QString>> cancellations; // by GUID, with their type-34 values
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString value = q->AsString(QStringLiteral("IDVALUE"));
        cancellations.append({q->AsString(BiRES::HSRES_GUID), value});
        if (!values.contains(value))
            values << value;
    }
    q->Close();
    // A later modification overwrites the status of the reservation it changes: it is cancelled
    // too.
    const QString marked
        = QStringLiteral("select R.%1 from %2 R join %3 G on G.%4 = R.%1 join %5 V on V.%6 = G.%7 "
                         "where R.%8 in (1, 2) and R.%9 = 0 and V.%10 = 34 and %11 = :VALUE")
              .arg(BiRES::HSRES_GUID, BiRES::TABLE, BiGI::TABLE, BiGI::HSGI_HSRESGUID, BiHR::TABLE,
                   BiHR::HSHR_GIGUID, BiGI::HSGI_GUID, BiRES::HSRES_RESSTATUS, BiRES::HSRES_QSSTALE)
              .arg(BiHR::HSHR_RESIDTYPE, HSIdValueSql(QStringLiteral("V")));
    const QString mark = QStringLiteral("update %1 set %2 = 1 where %2 = 0 and %3 in (%4)")
                             .arg(BiRS::TABLE, BiRS::HSRS_HSCANCELED, BiRS::HSRS_HSRESGUID, marked);
    for (const QString &v : values)
        BiExec(mark, {{QStringLiteral("VALUE"), v}});
    // Each delivery records the cancellation that marked it.
    {
        const auto deliveries = BiQuery(marked);
        for (const auto &[cancelGuid, v] : cancellations) {
            QStringList guids;
            deliveries->SetParam(QStringLiteral("VALUE"), v);
            for (deliveries->Open(); !deliveries->Eof(); deliveries->Next())
                guids << deliveries->AsString(BiRES::HSRES_GUID);
            deliveries->Close();
            for (const QString &guid : guids)
                BiRecordMark(guid, cancelGuid);
        }
    }
    // The rooms of stays a later modification dropped go with the booking's others.
    const auto booked = BiQuery(
        QStringLiteral(
            "select distinct R.%1, R.%2 from %3 R join %4 G on G.%5 = R.%1 join %6 V on "
            "V.%7 = G.%8 where R.%9 in (1, 2) and R.%2 <> 0 and V.%10 = 34 and %11 = :VALUE")
            .arg(BiRES::HSRES_GUID, BiRES::HSRES_QSBUCHNR, BiRES::TABLE, BiGI::TABLE,
                 BiGI::HSGI_HSRESGUID, BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID,
                 BiRES::HSRES_RESSTATUS)
            .arg(BiHR::HSHR_RESIDTYPE, HSIdValueSql(QStringLiteral("V"))));
    for (const QString &v : values) {
        QList<QPair<QString, int>> reservations;
        booked->SetParam(QStringLiteral("VALUE"), v);
        for (booked->Open(); !booked->Eof(); booked->Next())
            reservations.append(
                {booked->AsString(BiRES::HSRES_GUID), booked->AsInteger(BiRES::HSRES_QSBUCHNR)});
        booked->Close();
        for (const auto &[guid, buchNr] : reservations)
            MarkHSDroppedStaysCancelled(guid, buchNr);
    }
    BiExec(QStringLiteral("update %1 set %2 = 1, %3 = 1 where %4 = %5 and %2 = 0")
               .arg(BiRES::TABLE, BiRES::HSRES_QSAPPLIED, BiRES::HSRES_QSMARKSKEPT,
                    BiRES::HSRES_RESSTATUS)
               .arg(int(hsrsCancel)),
           {});
}

// Whether a stay the channel cancelled still has its room reservation here. Most runs find
// none; asking first spares the full search, which tests every staged reservation's
// conditions before it looks at its stays.
bool BiCancelledStaysOpen()
{
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select 1 from %1 where %2 = 1 and %3 = 0 and %4 <> 0 limit 1")
            .arg(BiRS::TABLE, BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSCANCELED, BiRS::HSRS_QSRESNR));
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

// A stay the channel cancelled whose room reservation is still in its booking.
struct TBiCancelled
{
    QString Guid;
    int ResNr, BuchNr;
};

// Removes the stays' reservations from their bookings, each with its mark as done; one the
// model refuses to remove (checked in) stays as it is. Returns whether every one is gone.
bool BiRemoveCancelled(const QList<TBiCancelled> &stays, QList<TBiCancelled> *removed = nullptr)
{
    bool all = true;
    for (const TBiCancelled &s : stays) {
        // Inside a caller's transaction the save's callbacks run when that one ends: the
        // booking they name lives until then.
        const auto b = std::make_shared<TBuchung>();
        if (!b->LoadBuchung(s.BuchNr))
            continue;
        TReserv *res = ResByNr(b->ReservList, s.ResNr);
        if (!res)
            continue;
        // The room and period as the booking holds them, for the rows that name what went.
        const int room = res->ObjNr;
        const TDateTime von = res->von, bis = res->bis;
        all = RunSaveUnattended(
                  QStringLiteral("Fehler beim Stornieren der Channel-Reservierung: "),
                  [&] {
                      TTransaction::AfterCommit([b] {});
                      TTransaction::AfterRollback([b] {});
                      if (!b->DeleteRes(res) || !b->SaveBuchung())
                          return false;
                      BiExec(QStringLiteral("update %1 set %2 = 1, %4 = :OBJ, %5 = :VON, %6 = "
                                            ":BIS where %3 = :GUID")
                                 .arg(BiRS::TABLE, BiRS::HSRS_QSCANCELED, BiRS::HSRS_GUID,
                                      BiRS::HSRS_QSREMOVEDOBJ, BiRS::HSRS_QSREMOVEDVON,
                                      BiRS::HSRS_QSREMOVEDBIS),
                             {{QStringLiteral("OBJ"), room},
                              {QStringLiteral("VON"), RowValue(von)},
                              {QStringLiteral("BIS"), RowValue(bis)},
                              {QStringLiteral("GUID"), s.Guid}});
                      if (removed)
                          removed->append(s);
                      return true;
                  })
            && all;
    }
    return all;
}

QString BiStagedName(const QString &guid);
QString BiCancelName(const QString &cancelGuid);
QString BiSaidSince(qsizetype before);
qsizetype BiSaidSoFar();

// How the log names a reservation: "Zimmer 101 vom 01.05.2027 bis 03.05.2027".
QString BiRoomText(int ResNr, int room, const TDateTime &von, const TDateTime &bis)
{
    const QString day = QStringLiteral("dd.MM.yyyy");
    return (room != 0 ? QStringLiteral("Zimmer %1").arg(room)
                      : QStringLiteral("Reservierung %1 ohne Zimmer").arg(ResNr))
        + QStringLiteral(" vom %1 bis %2").arg(von.date().toString(day), bis.date().toString(day));
}

// Whether the room reservation X (an alias of RES) took place: guests checked in or out. The
// booking keeps such a stay, so no cancellation removes it.
QString BiTookPlaceSql(const QString &alias)
{
    return QStringLiteral("%1.%2 in (%3, %4, %5, %6)")
        .arg(alias, tbl::RES::RES_STATUS)
        .arg(int(resCheckedIn))
        .arg(int(resCheckedOut))
        .arg(int(resMovedOut))
        .arg(int(resMovedIn));
}

// The log's word on a stay a cancellation leaves in its booking, as it took place.
QString BiTookPlaceText(const QString &room, int buchNr)
{
    return QStringLiteral("%1 bleibt in der Buchung %2, weil der Aufenthalt stattgefunden hat")
        .arg(room)
        .arg(buchNr);
}

// The same of reservation ResNr as stored.
QString BiResText(int ResNr)
{
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select %1, %2, %3 from %4 where %5 = :NR")
                                       .arg(tbl::RES::RES_VON, tbl::RES::RES_BIS, tbl::RES::RES_OBJ,
                                            tbl::RES::TABLE, tbl::RES::RES_NR));
    q.SetParam(QStringLiteral("NR"), ResNr);
    q.Open();
    const QString text = q.Eof()
        ? QStringLiteral("Reservierung %1").arg(ResNr)
        : BiRoomText(ResNr, q.AsInteger(tbl::RES::RES_OBJ), q.AsDateTime(tbl::RES::RES_VON),
                     q.AsDateTime(tbl::RES::RES_BIS));
    q.Close();
    return text;
}

// Whether the room reservation of the staged stay S took place (took) or not.
QString BiTookPlaceStay(bool took)
{
    return QStringLiteral("%1exists (select 1 from %2 TP where TP.%3 = S.%4 and %5)")
        .arg(took ? QString() : QStringLiteral("not "), tbl::RES::TABLE, tbl::RES::RES_NR,
             BiRS::HSRS_QSRESNR, BiTookPlaceSql(QStringLiteral("TP")));
}

// 2. Cancelled stays leave their bookings: those pass 1 marked, and those of a cancellation sent
// under the reservation's own unique id, which keeps the stays of the booked delivery marked. A
// removal the booking model refuses stays marked and is tried again at every takeover, counted
// toward no hold-back; its log line says why. A stay that took place is left alone: its booking
// keeps it, which the log said once when the cancellation came. A booked delivery whose stays a
// cancellation under another unique id marked, as it records, was ordered against that one when
// it came: what it marked goes as soon as nothing in the house stops it. An older build's mark
// (HSRES_QSMARKORDERED 0) is ordered by the channel's stamps (HSOrderStamp): where nothing orders
// the two, its rooms stay, and its row stands in the inbox once with why (HSUnorderedMarkNote),
// a word that leaves its note once the rooms go. Returns the lines for the log.
QStringList BiCancelIntoBookings(const QString &fromDate)
{
    if (!BiCancelledStaysOpen())
        return {};
    const auto q = BiQuery(
        // A cancellation applies also where the staff dismissed the reservation's rows in the
        // inbox: a dismissal says nothing about the reservation, the booking is still there.
        QStringLiteral("select S.%1, S.%2, R.%3, R.%7, R.%14, R.%9, R.%16, R.%17, R.%18, R.%19, "
                       "C.%7 as CGUID, C.%14 as CUNIQUEID, C.%16 as CCREATED, C.%17 as CMODIFIED, "
                       "C.%18 as CVOID, R.%21 from %4 R join %5 S on S.%6 = R.%7 left join %4 C "
                       "on C.%7 "
                       "= R.%20 and C.%9 = 3 "
                       "where %8 and S.%2 <> 0 and ((R.%9 in (1, 2) and (%12 or %13)) "
                       "or R.%9 = 3) and S.%10 = 1 and S.%11 = 0 and %15 "
                       "order by R.%7, S.%1")
            .arg(BiRS::HSRS_GUID, BiRS::HSRS_QSRESNR, BiRES::HSRES_QSBUCHNR, BiRES::TABLE,
                 BiRS::TABLE, BiRS::HSRS_HSRESGUID, BiRES::HSRES_GUID, BiTakesPart(true),
                 BiRES::HSRES_RESSTATUS)
            .arg(BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSCANCELED, BiHasIdType(34),
                 // or cancelled by the portal's id
                 QStringLiteral("exists (select 1 from %1 P where P.%2 = R.%3 and P.%2 <> 0)")
                     .arg(BiRES::TABLE, BiRES::HSRES_QSPORTALBUCHNR, BiRES::HSRES_QSBUCHNR),
                 BiRES::HSRES_UNIQUEID, BiTookPlaceStay(false), BiRES::HSRES_CREATEDATETIME,
                 BiRES::HSRES_MODIFYDATETIME, BiRES::HSRES_QSSTAMPVOID)
            .arg(BiRES::HSRES_QSNOTE, BiRES::HSRES_QSCANCELLEDBY, BiRES::HSRES_QSMARKORDERED));
    q->SetParam(QStringLiteral("FROMDATE"), fromDate);
    struct TStay
    {
        TBiCancelled Stay;
        QString ResGuid, UniqueId;
        // of a booked delivery a cancellation under another unique id marked: that one (its
        // GUID and unique id) and the delivery's note
        QString CancelGuid, CancelName, Note;
    };
    // A booked delivery nothing orders against the cancellation that marked it.
    struct TUnordered
    {
        QString ResGuid, UniqueId, CancelGuid, CancelName, Note;
        int BuchNr = 0;
    };
    QList<TStay> stays;
    QList<TUnordered> unordered;
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString resGuid = q->AsString(BiRES::HSRES_GUID);
        const QString cancelGuid = q->AsString(QStringLiteral("CGUID"));
        const int status = q->AsInteger(BiRES::HSRES_RESSTATUS);
        // A mark this build made was ordered when the cancellation came; an older build's is
        // ordered by the stamps as they stand.
        if (status != hsrsCancel && !cancelGuid.isEmpty()
            && q->AsInteger(BiRES::HSRES_QSMARKORDERED) == 0) {
            const QDateTime own = HSOrderStamp(q->AsString(BiRES::HSRES_CREATEDATETIME),
                                               q->AsString(BiRES::HSRES_MODIFYDATETIME),
                                               q->AsInteger(BiRES::HSRES_QSSTAMPVOID) != 0);
            const QDateTime by = HSOrderStamp(q->AsString(QStringLiteral("CCREATED")),
                                              q->AsString(QStringLiteral("CMODIFIED")),
                                              q->AsInteger(QStringLiteral("CVOID")) != 0);
            if (HSMarkOrder(own, by) == THSMarkOrder::Unordered) {
                if (unordered.isEmpty() || unordered.last().ResGuid != resGuid)
                    unordered.append({resGuid, q->AsString(BiRES::HSRES_UNIQUEID), cancelGuid,
                                      q->AsString(QStringLiteral("CUNIQUEID")),
                                      q->AsString(BiRES::HSRES_QSNOTE),
                                      q->AsInteger(BiRES::HSRES_QSBUCHNR)});
                continue;
            }
        }
        stays.append({{q->AsString(BiRS::HSRS_GUID), q->AsInteger(BiRS::HSRS_QSRESNR),
                       q->AsInteger(BiRES::HSRES_QSBUCHNR)},
                      resGuid,
                      q->AsString(BiRES::HSRES_UNIQUEID),
                      status != hsrsCancel ? cancelGuid : QString(),
                      q->AsString(QStringLiteral("CUNIQUEID")),
                      q->AsString(BiRES::HSRES_QSNOTE)});
    }
    q->Close();
    QStringList lines;
    for (TUnordered &u : unordered) {
        if (u.CancelName.isEmpty())
            u.CancelName = BiCancelName(u.CancelGuid);
        const QString note = HSUnorderedMarkNote(u.CancelName, u.BuchNr);
        const auto asStored = [](const QString &text) {
            return OnlineCutToColumn(BiRES::TABLE, BiRES::HSRES_QSNOTE, text, {}, nullptr);
        };
        // Said once: the staff's handling of the row is not undone at the next transfer. The
        // column holds a long note cut.
        if (u.Note.startsWith(asStored(note)))
            continue;
        // The note and the row's return to the inbox together.
        TTransaction trans;
        BiExec(QStringLiteral("update %1 set %2 = :NOTE, %3 = 0, %4 = 0 where %5 = :GUID")
                   .arg(BiRES::TABLE, BiRES::HSRES_QSNOTE, BiRES::HSRES_QSCONFIRMED,
                        BiRES::HSRES_QSDATASTORNO, BiRES::HSRES_GUID),
               {{QStringLiteral("NOTE"), asStored(u.Note.isEmpty() ? note : note + u' ' + u.Note)},
                {QStringLiteral("GUID"), u.ResGuid}});
        BiExec(QStringLiteral("update %1 set %2 = 0, %3 = 0 where %4 = :GUID and %5 = 1 and %6 = 0")
                   .arg(BiRS::TABLE, BiRS::HSRS_QSCONFIRMED, BiRS::HSRS_QSDATASTORNO,
                        BiRS::HSRS_HSRESGUID, BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSCANCELED),
               {{QStringLiteral("GUID"), u.ResGuid}});
        trans.Commit();
        lines << QStringLiteral("Stornierung %1: Reservierung %2 nicht aus Buchung %3 entfernt: "
                                "kein verwertbarer Zeitstempel zeigt, ob sie vor oder nach der "
                                "Stornierung gesendet wurde.")
                     .arg(u.CancelName, u.UniqueId.isEmpty() ? BiStagedName(u.ResGuid) : u.UniqueId)
                     .arg(u.BuchNr);
    }
    QSet<QString> refused; // deliveries a stay of which stays
    for (const TStay &s : std::as_const(stays)) {
        const qsizetype before = BiSaidSoFar();
        if (BiRemoveCancelled({s.Stay}))
            continue;
        refused << s.ResGuid;
        // The reservation stands as it was: the removal rolled back whole.
        QString line = QStringLiteral("Stornierung %1: %2 noch nicht aus Buchung %3 entfernt")
                           .arg(s.UniqueId.isEmpty() ? BiStagedName(s.ResGuid) : s.UniqueId,
                                BiResText(s.Stay.ResNr))
                           .arg(s.Stay.BuchNr);
        if (const QString why = BiSaidSince(before); !why.isEmpty())
            line += QStringLiteral(" (%1)").arg(why);
        lines << line
                + QStringLiteral(". Die nächste Übertragung versucht die Stornierung erneut.");
    }
    // Where the rooms a mark nothing ordered kept are gone, its word leaves the note.
    QSet<QString> told;
    for (const TStay &s : std::as_const(stays)) {
        if (s.CancelGuid.isEmpty() || s.Note.isEmpty() || refused.contains(s.ResGuid)
            || told.contains(s.ResGuid))
            continue;
        told << s.ResGuid;
        const QString word = HSUnorderedMarkNote(
            s.CancelName.isEmpty() ? BiCancelName(s.CancelGuid) : s.CancelName, s.Stay.BuchNr);
        const QString note = s.Note.startsWith(word) ? s.Note.mid(word.size()).trimmed()
            : word.startsWith(s.Note)                ? QString()
                                                     : s.Note;
        if (note != s.Note)
            BiExec(QStringLiteral("update %1 set %2 = :NOTE where %3 = :GUID")
                       .arg(BiRES::TABLE, BiRES::HSRES_QSNOTE, BiRES::HSRES_GUID),
                   {{QStringLiteral("NOTE"), note}, {QStringLiteral("GUID"), s.ResGuid}});
    }
    return lines;
}

// The model's last word since before in the installed context, without its full stop.
QString BiLastSaid(qsizetype before)
{
    QString why;
    if (TWorkContext *context = InstalledWorkContext())
        for (qsizetype i = context->Messages().size() - 1; i >= before && why.isEmpty(); --i)
            if (context->Messages().at(i).Code != mtConfirmation)
                why = context->Messages().at(i).Text.trimmed();
    while (why.endsWith(u'.'))
        why.chop(1);
    return why;
}

// Everything the model said since before in the installed context, each once, in order,
// without full stops.
QString BiSaidSince(qsizetype before)
{
    QStringList said;
    if (TWorkContext *context = InstalledWorkContext())
        for (qsizetype i = before; i < context->Messages().size(); ++i)
            if (context->Messages().at(i).Code != mtConfirmation) {
                QString text = context->Messages().at(i).Text.trimmed();
                while (text.endsWith(u'.'))
                    text.chop(1);
                if (!text.isEmpty() && !said.contains(text))
                    said << text;
            }
    return said.join(QStringLiteral("; "));
}

qsizetype BiSaidSoFar()
{
    const TWorkContext *context = InstalledWorkContext();
    return context ? context->Messages().size() : 0;
}

// One stay as the booking takes it.
struct TBiStay
{
    QString Guid;
    TDateTime Von, Bis;
    double Total = 0;
    QString RoomID, Kategorie;
    int Erw = 1, Kind = 0;
    QList<QPair<TDateTime, double>> Rates; // price per day from its date on
};

// The company or the person of a reservation's global-info profiles, with the first address,
// telephone and e-mail the database returned for it.
struct TBiOwner
{
    bool Found = false;
    QString Name, Given, Title, Street, Plz, Ort, Land, Tel, Mail;
};

// A new reservation with everything its takeover needs, read for all of them at once.
struct TBiNew
{
    QString Guid, UniqueId, Portal, PortalId;
    QString Stamp; // the channel's: last modification, else creation
    QString Key; // the refusal key stored with it; empty on rows of earlier versions
    QList<TBiStay> Stays;
    TBiOwner Company, Person;
    int AnewOf = 0; // sent anew: the cancelled booking it is booked in place of (HSSentAnew)
};

// What a staged reservation without unique id is counted and named by: its channel, stays and
// surname as stored.
THSResContent BiContent(const TBiNew &r)
{
    THSResContent c;
    if (!r.UniqueId.isEmpty())
        return c;
    c.Channel = r.Portal.trimmed();
    c.Surname = r.Person.Name.trimmed();
    for (const TBiStay &s : r.Stays)
        c.AddStay(s.Von.date(), s.Bis.date(), {s.RoomID});
    return c;
}

// The key its refusals are counted under: the one stored with it, made from the delivery; a
// row of an earlier version keeps the key the takeover made from its staged rows.
QString BiKey(const TBiNew &r)
{
    return r.Key.isEmpty() ? HSRefusalKey(r.UniqueId, BiContent(r)) : r.Key;
}

QString BiName(const TBiNew &r)
{
    return HSReservationName(r.UniqueId, BiContent(r));
}

// A stay of the reservation R that is neither cancelled nor dismissed: what pass 3 takes.
QString BiOpenStay()
{
    return QStringLiteral("exists (select 1 from %1 S where S.%2 = R.%3 and S.%4 = 0 and S.%5 = 0)")
        .arg(BiRS::TABLE, BiRS::HSRS_HSRESGUID, BiRES::HSRES_GUID, BiRS::HSRS_HSCANCELED,
             BiRS::HSRS_QSDATASTORNO);
}

// The reservations pass 3 takes over, by GUID, with their unique ids and their delivered ids
// (type 14: the booking's portal and portal id), a row for each of these by value.
QString BiNewReservationsSql()
{
    return QStringLiteral("select R.%1, R.%2, V.%3, V.%4, R.%15, R.%16, R.%17, R.%18 from %5 R "
                          "join %6 G on G.%7 = R.%1 join "
                          "%8 V on V.%9 = G.%10 "
                          "and V.%11 = 14 where %12 and R.%13 = 0 and R.%14 = 1 ")
               .arg(BiRES::HSRES_GUID, BiRES::HSRES_UNIQUEID, BiHR::HSHR_RESIDSOURCECONTEXT,
                    BiHR::HSHR_RESIDVALUE, BiRES::TABLE, BiGI::TABLE, BiGI::HSGI_HSRESGUID,
                    BiHR::TABLE, BiHR::HSHR_GIGUID)
               .arg(BiGI::HSGI_GUID, BiHR::HSHR_RESIDTYPE, BiTakesPart(), BiRES::HSRES_QSBUCHNR,
                    BiRES::HSRES_RESSTATUS, BiRES::HSRES_CREATEDATETIME,
                    BiRES::HSRES_MODIFYDATETIME, BiRES::HSRES_QSREFUSALKEY,
                    BiRES::HSRES_QSSTAMPVOID)
        // One sent under another unique id with the portal id of a booking made already is news
        // of that booking: the staff's, not a second booking.
        + QStringLiteral("and %1 and %4 order by R.%2, V.%3")
              .arg(BiOpenStay(), BiRES::HSRES_GUID, BiHR::HSHR_RESIDVALUE, BiPortalIdFree());
}

// The new reservations not yet taken over, a few more than pass 3 takes (the rows of the others
// are passed over): a cheap condition for the reads of their parts.
QString BiOpenGuids()
{
    return QStringLiteral("select %1 from %2 where %3 = 0 and %4 = 1 and %5 = 0")
        .arg(BiRES::HSRES_GUID, BiRES::TABLE, BiRES::HSRES_QSBUCHNR, BiRES::HSRES_RESSTATUS,
             BiRES::HSRES_QSDATASTORNO);
}

// Which staged reservations the reads take: those pass 3 takes (from the start date on), or the
// one delivery the reading takes over.
struct TBiSelection
{
    QString FromDate, OneGuid;

    // The GUIDs whose parts are read, for an "in (...)".
    QString Guids() const { return OneGuid.isEmpty() ? BiOpenGuids() : QStringLiteral(":ONEGUID"); }
};

// An open query with the selection's parameters the statement asks for.
std::unique_ptr<TQuery> BiOpen(const QString &sql, const TBiSelection &sel)
{
    auto q = BiQuery(sql);
    if (sql.contains(QStringLiteral(":FROMDATE")))
        q->SetParam(QStringLiteral("FROMDATE"), sel.FromDate);
    if (sql.contains(QStringLiteral(":ONEGUID")))
        q->SetParam(QStringLiteral("ONEGUID"), sel.OneGuid);
    q->Open();
    return q;
}

// The companies or persons of the reservations' global-info profiles: the first row of each
// reservation in the order given.
void BiReadOwners(QHash<QString, qsizetype> &index, QList<TBiNew> &list, bool company,
                  const TBiSelection &sel)
{
    const QLatin1StringView table = company ? BiCO::TABLE : BiCU::TABLE;
    const QLatin1StringView guid = company ? BiCO::HSCO_GUID : BiCU::HSCU_GUID;
    const QLatin1StringView prGuid = company ? BiCO::HSCO_PRGUID : BiCU::HSCU_PRGUID;
    const QLatin1StringView orderBy = company ? BiCO::HSCO_COMPANYNAME : BiCU::HSCU_SURNAME;
    // Only the columns the address takes.
    const QString columns = company
        ? QStringLiteral("X.%1").arg(BiCO::HSCO_COMPANYNAME)
        : QStringLiteral("X.%1, X.%2, X.%3")
              .arg(BiCU::HSCU_SURNAME, BiCU::HSCU_GIVENNAME, BiCU::HSCU_NAMETITLE);
    const auto q = BiOpen(
        QStringLiteral(
            "select G.%1 as BIRESGUID, %12, A.%13, A.%14, A.%15, A.%16, T.%17, M.%18, L.%19 "
            "from %2 X join %3 P on P.%4 = X.%5 "
            "join %6 G on G.%7 = P.%8 left join %9 A on A.%10 = X.%11 ")
                .arg(BiGI::HSGI_HSRESGUID, table, BiPR::TABLE, BiPR::HSPR_GUID, prGuid, BiGI::TABLE,
                     BiGI::HSGI_GUID, BiPR::HSPR_HSGIGUID, BiAD::TABLE)
                .arg(BiAD::HSAD_HSCUCOTAGUID, guid, columns, BiAD::HSAD_ADDRESSLINE1,
                     BiAD::HSAD_POSTALCODE, BiAD::HSAD_CITYNAME, BiAD::HSAD_COUNTRYNAME,
                     BiTE::HSTE_PHONENUMBER, BiMA::HSMA_EMAILADDRESS)
                .arg(BiLD::Bezeichnung)
            + QStringLiteral(
                  "left join %1 T on T.%2 = X.%3 left join %4 M on M.%5 = X.%3 "
                  "left join %6 L on L.%7 = A.%8 where G.%9 in (%10) order by G.%9, X.%11")
                  .arg(BiTE::TABLE, BiTE::HSTE_HSCUCOTAGUID, guid, BiMA::TABLE,
                       BiMA::HSMA_HSCUCOTAGUID, BiLD::TABLE, BiLD::Id, BiAD::HSAD_COUNTRYCODE,
                       BiGI::HSGI_HSRESGUID)
                  .arg(sel.Guids(), orderBy),
        sel);
    for (; !q->Eof(); q->Next()) {
        const auto it = index.constFind(q->AsString(QStringLiteral("BIRESGUID")));
        if (it == index.cend())
            continue;
        TBiOwner &o = company ? list[*it].Company : list[*it].Person;
        if (o.Found)
            continue;
        o.Found = true;
        if (company) {
            o.Name = q->AsString(BiCO::HSCO_COMPANYNAME);
        } else {
            o.Name = q->AsString(BiCU::HSCU_SURNAME);
            o.Given = q->AsString(BiCU::HSCU_GIVENNAME);
            o.Title = q->AsString(BiCU::HSCU_NAMETITLE);
        }
        o.Street = q->AsString(BiAD::HSAD_ADDRESSLINE1);
        o.Plz = q->AsString(BiAD::HSAD_POSTALCODE);
        o.Ort = q->AsString(BiAD::HSAD_CITYNAME);
        const QString land = q->AsString(BiAD::HSAD_COUNTRYNAME);
        o.Land = land.trimmed().isEmpty() ? q->AsString(BiLD::Bezeichnung) : land;
        o.Tel = q->AsString(BiTE::HSTE_PHONENUMBER);
        o.Mail = q->AsString(BiMA::HSMA_EMAILADDRESS);
    }
}

// The new reservations with their ids, stays, guests, rates and owners: a few statements for
// all of them, however many there are.
QList<TBiNew> BiReadNew(const TBiSelection &sel)
{
    QList<TBiNew> list;
    QHash<QString, qsizetype> index;
    {
        // The first delivered id by value gives the portal.
        const QString one
            = QStringLiteral("select R.%1, R.%2, V.%3, V.%4, R.%12, R.%13, R.%14, R.%15 from %5 R "
                             "join %6 G on G.%7 = R.%1 join %8 V "
                             "on V.%9 = G.%10 and V.%11 = 14 where R.%1 = :ONEGUID order by V.%4")
                  .arg(BiRES::HSRES_GUID, BiRES::HSRES_UNIQUEID, BiHR::HSHR_RESIDSOURCECONTEXT,
                       BiHR::HSHR_RESIDVALUE, BiRES::TABLE, BiGI::TABLE, BiGI::HSGI_HSRESGUID,
                       BiHR::TABLE, BiHR::HSHR_GIGUID)
                  .arg(BiGI::HSGI_GUID, BiHR::HSHR_RESIDTYPE, BiRES::HSRES_CREATEDATETIME,
                       BiRES::HSRES_MODIFYDATETIME, BiRES::HSRES_QSREFUSALKEY,
                       BiRES::HSRES_QSSTAMPVOID);
        const auto q = BiOpen(sel.OneGuid.isEmpty() ? BiNewReservationsSql() : one, sel);
        for (; !q->Eof(); q->Next()) {
            const QString guid = q->AsString(BiRES::HSRES_GUID);
            if (!list.isEmpty() && list.last().Guid == guid)
                continue;
            index.insert(guid, list.size());
            const QString modified = q->AsString(BiRES::HSRES_MODIFYDATETIME).trimmed();
            // An implausible stamp is none: its refusals count in the order of arrival.
            const QString stamp = q->AsInteger(BiRES::HSRES_QSSTAMPVOID) != 0 ? QString()
                : modified.isEmpty() ? q->AsString(BiRES::HSRES_CREATEDATETIME).trimmed()
                                     : modified;
            list.append({guid,
                         q->AsString(BiRES::HSRES_UNIQUEID),
                         q->AsString(BiHR::HSHR_RESIDSOURCECONTEXT),
                         HSIdTrimmed(q->AsString(BiHR::HSHR_RESIDVALUE)),
                         stamp,
                         q->AsString(BiRES::HSRES_QSREFUSALKEY),
                         {},
                         {},
                         {}});
        }
    }
    if (list.isEmpty())
        return list;
    // The room categories of the channel's room types, the first by code.
    QHash<QString, QPair<QString, int>> categories;
    {
        const auto q = BiQuery(
            QStringLiteral("select %1, %2, %3 from %4 order by %2")
                .arg(BiOT::OBJT_HSID, BiOT::OBJT_KUERZEL, BiOT::OBJT_HSTRSTOCCU, BiOT::TABLE));
        for (q->Open(); !q->Eof(); q->Next()) {
            const QString hsid = q->AsString(BiOT::OBJT_HSID);
            if (!hsid.isEmpty() && !categories.contains(hsid))
                categories.insert(
                    hsid, {q->AsString(BiOT::OBJT_KUERZEL), q->AsInteger(BiOT::OBJT_HSTRSTOCCU)});
        }
    }
    QHash<QString, QPair<qsizetype, qsizetype>> stayAt; // reservation, stay
    {
        const auto q = BiOpen(
            QStringLiteral("select S.%1, S.%2, S.%3, S.%4, S.%5, (select min(T.%6) from %7 T where "
                           "T.%8 = S.%1) "
                           "as ROOMID from %9 S where S.%5 in (%10) and S.%11 = 0 and S.%12 = 0 "
                           "order by S.%5, S.%2, S.%1")
                .arg(BiRS::HSRS_GUID, BiRS::HSRS_STAYSTART, BiRS::HSRS_STAYEND,
                     BiRS::HSRS_TOTALAMOUNTAFTERTAX, BiRS::HSRS_HSRESGUID, BiRT::HSRT_ROOMID,
                     BiRT::TABLE, BiRT::HSRT_RSGUID, BiRS::TABLE)
                .arg(sel.Guids(), BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSDATASTORNO),
            sel);
        for (; !q->Eof(); q->Next()) {
            const auto it = index.constFind(q->AsString(BiRS::HSRS_HSRESGUID));
            if (it == index.cend())
                continue;
            TBiStay s;
            s.Guid = q->AsString(BiRS::HSRS_GUID);
            s.Von = q->AsDateTime(BiRS::HSRS_STAYSTART).dateOnly();
            s.Bis = q->AsDateTime(BiRS::HSRS_STAYEND).dateOnly();
            s.Total = q->AsFloat(BiRS::HSRS_TOTALAMOUNTAFTERTAX);
            s.RoomID = q->AsString(QStringLiteral("ROOMID"));
            if (const auto cat = categories.constFind(s.RoomID);
                !s.RoomID.isEmpty() && cat != categories.cend()) {
                s.Kategorie = cat->first;
                s.Erw = qMax(1, cat->second);
            }
            TBiNew &r = list[*it];
            stayAt.insert(s.Guid, {*it, r.Stays.size()});
            r.Stays.append(s);
        }
    }
    const QString stayGuids
        = QStringLiteral("select S.%1 from %2 S where S.%3 in (%4)")
              .arg(BiRS::HSRS_GUID, BiRS::TABLE, BiRS::HSRS_HSRESGUID, sel.Guids());
    auto stayOf = [&](const QString &guid) -> TBiStay * {
        const auto it = stayAt.constFind(guid);
        return it == stayAt.cend() ? nullptr : &list[it->first].Stays[it->second];
    };
    {
        const auto q = BiOpen(QStringLiteral("select %1, %2, %3 from %4 where %1 in (%5)")
                                  .arg(BiGC::HSGC_RSGUID, BiGC::HSGC_AGEQUALIFYINGCODE,
                                       BiGC::HSGC_COUNT, BiGC::TABLE, stayGuids),
                              sel);
        for (; !q->Eof(); q->Next()) {
            TBiStay *s = stayOf(q->AsString(BiGC::HSGC_RSGUID));
            if (!s)
                continue;
            const int code = q->AsString(BiGC::HSGC_AGEQUALIFYINGCODE).trimmed().toInt();
            if (code == 10)
                s->Erw = q->AsInteger(BiGC::HSGC_COUNT);
            else if (code == 8)
                s->Kind = q->AsInteger(BiGC::HSGC_COUNT);
        }
    }
    {
        const auto q = BiOpen(
            QStringLiteral(
                "select R.%1, A.%2, A.%3 from %4 A join %5 R on R.%6 = A.%7 where R.%1 in (%8) "
                "order by R.%1, A.%2")
                .arg(BiRR::HSRR_RSGUID, BiRA::HSRA_EFFECTIVEDATE, BiRA::HSRA_BASEAMOUNTAFTERTAX,
                     BiRA::TABLE, BiRR::TABLE, BiRR::HSRR_GUID, BiRA::HSRA_RRGUID, stayGuids),
            sel);
        for (; !q->Eof(); q->Next())
            if (TBiStay *s = stayOf(q->AsString(BiRR::HSRR_RSGUID)))
                s->Rates.append({q->AsDateTime(BiRA::HSRA_EFFECTIVEDATE).dateOnly(),
                                 q->AsFloat(BiRA::HSRA_BASEAMOUNTAFTERTAX)});
    }
    BiReadOwners(index, list, true, sel);
    BiReadOwners(index, list, false, sel);
    return list;
}

// The address the booking is for: the company of a global-info profile with the person as its
// contact, else the person.
TOnlineAddress BiKunde(const TBiNew &r)
{
    TOnlineAddress a;
    auto address = [&](const TBiOwner &o) {
        a.Strasse = o.Street;
        a.Plz = o.Plz;
        a.Ort = o.Ort;
        a.Land = o.Land;
        a.Tel = o.Tel;
        a.Email = o.Mail;
    };
    if (r.Company.Found) {
        a.Typ = 1;
        a.Name1 = r.Company.Name;
        a.Matchcode = UnicodeUpper(r.Company.Name);
        address(r.Company);
    }
    if (!r.Person.Found)
        return a;
    if (r.Company.Found) {
        a.Name4 = (r.Person.Given + u' ' + r.Person.Name).trimmed();
        return a;
    }
    a.Typ = 0;
    a.Name1 = r.Person.Name;
    a.Name2 = r.Person.Given;
    a.Matchcode = KndMatchcode(r.Person.Name, r.Person.Given);
    a.Titel = r.Person.Title;
    address(r.Person);
    return a;
}

// The reservation as the takeover step takes it: an option booking with one reservation per
// stay at the stay's price per night, or the channel's price per day from its rate rows, saved as
// the booking dialog saves it, with the write-back of its numbers.
TOnlineReservation BiReservation(const TBiNew &r)
{
    TOnlineReservation o;
    o.Owner = QStringLiteral("Reservierung %1").arg(BiName(r));
    o.Typ = rtOption;
    o.Preisliste = kBiPreisliste;
    o.Portal = r.Portal;
    o.PortalID = r.PortalId;
    o.Speichern = TOnlineSpeichern::WieDialog;
    o.Unbeaufsichtigt = true;
    o.FehlerKunde = o.FehlerBuchung
        = QStringLiteral("Fehler beim Übernehmen der Channel-Reservierung %1: ").arg(BiName(r));
    for (const TBiStay &s : r.Stays) {
        TOnlineStay t;
        t.Von = s.Von;
        t.Bis = s.Bis;
        t.Kategorie = s.Kategorie;
        t.Erw = s.Erw;
        t.Kind1 = s.Kind;
        // The channel's total is for the whole stay: the booking takes it per night.
        const double nights = std::round(s.Bis.days() - s.Von.days());
        t.Preis = nights > 0 ? s.Total / nights : s.Total;
        t.Tagespreise = s.Rates;
        o.Stays.append(t);
    }
    return o;
}

// 3. A new reservation becomes a customer and an option booking, saved by the booking model
// with the write-back of its numbers in one transaction.
bool BiTakeOver(const TOnlineTakeover &takeover, TOnlineReservation &o, const TBiNew &r,
                TBuchung &b, TKndAccess &knd, TPreisQuelle &prices, TNumberBlocks &numbers,
                QStringList &log)
{
    b.PreisQuelle = &prices;
    b.NumberBlocks = &numbers;
    b.RoomsFromSave = true;
    o.Kunde = BiKunde(r);
    o.Nachher = [&](const TBuchung &saved) {
        BiExec(
            QStringLiteral("update %1 set %2 = :NR, %4 = :ANEWOF where %3 = :GUID")
                .arg(BiRES::TABLE, BiRES::HSRES_QSBUCHNR, BiRES::HSRES_GUID, BiRES::HSRES_QSANEWOF),
            {{QStringLiteral("NR"), saved.Nr},
             {QStringLiteral("ANEWOF"), r.AnewOf},
             {QStringLiteral("GUID"), r.Guid}});
        for (qsizetype i = 0; i < r.Stays.size(); ++i) {
            BiExec(QStringLiteral("update %1 set %2 = :NR where %3 = :GUID")
                       .arg(BiRS::TABLE, BiRS::HSRS_QSRESNR, BiRS::HSRS_GUID),
                   {{QStringLiteral("NR"), o.Stays[i].Res->Nr},
                    {QStringLiteral("GUID"), r.Stays[i].Guid}});
            RecordHSChannelRes(o.Stays[i].Res->Nr, saved.Nr);
        }
        // Taken over: no refusal is counted any more, stored with the booking.
        ClearHSRefusal(BiKey(r), r.Stamp);
        return true;
    };
    return takeover.Save(o, knd, b, log);
}

// Why the takeover's check refuses the stay of a reservation: a room type without category, or
// the check's own words.
QString BiProblemText(const TOnlineProblem &p, const TBiNew &r)
{
    return p.Art == TOnlineProblem::Kategorie
        ? QStringLiteral("der Zimmertyp \"%1\" gehört zu keiner Zimmerkategorie")
              .arg(r.Stays[p.Stay].RoomID)
        : p.Text;
}

// Reservations sent anew after their booking was cancelled that their reading could not book
// (the cancellation was not yet applied) and that are booked now that it is (HSSentAnew), with
// the cancelled booking each is booked in place of.
QList<QPair<QString, int>> BiSentAnewNowBooked(const QString &fromDate)
{
    const auto q = BiQuery(
        QStringLiteral(
            "select R.%1 from %2 R where R.%3 = 1 and %4 and %5 and %6 and %7 and not (%8) "
            "order by R.%1")
            .arg(BiRES::HSRES_GUID, BiRES::TABLE, BiRES::HSRES_QSANEW, BiTakesPart(),
                 BiUnbookedDelivery(), BiOpenStay(), BiHasIdType(14), BiPortalIdFree()));
    q->SetParam(QStringLiteral("FROMDATE"), fromDate);
    QStringList guids;
    for (q->Open(); !q->Eof(); q->Next())
        guids << q->AsString(BiRES::HSRES_GUID);
    q->Close();
    QList<QPair<QString, int>> out;
    for (const QString &guid : guids)
        if (const THSSentAnew anew = HSSentAnew(guid); anew.Books)
            out.append({guid, anew.BuchNr});
    return out;
}

void BiNewReservations(const QString &fromDate, QStringList &log)
{
    QList<TBiNew> list = BiReadNew({fromDate, {}});
    for (const auto &[guid, cancelled] : BiSentAnewNowBooked(fromDate))
        for (TBiNew &r : BiReadNew({{}, guid})) {
            r.AnewOf = cancelled;
            list += r;
        }
    if (list.isEmpty())
        return;
    // One address record, one price source and the numbers drawn ahead serve every
    // reservation of the run.
    TKndAccess knd(true);
    TDbPreisQuelle prices;
    TNumberBlocks numbers;
    // A reservation refused on the transfers before is held back, as when it is read.
    const QSet<QString> held = LoadHSHeldIds();
    const TOnlineTakeover takeover;
    for (qsizetype i = 0; i < list.size(); ++i) {
        TBiNew &r = list[i];
        const QString key = BiKey(r);
        if (held.contains(key))
            continue;
        TOnlineReservation o = BiReservation(r);
        if (const TOnlineProblem p = takeover.Problem(o)) {
            const QString why = BiProblemText(p, r);
            log << RefuseHSReservation(
                key, QStringLiteral("Reservierung %1 nicht übernommen: %2.").arg(BiName(r), why),
                r.Stamp);
            continue;
        }
        const int left = int(list.size() - i);
        knd.DrawNumbersInBlocks(KndImportNumberBlock(left));
        numbers.SetAhead(left);
        TBuchung b;
        if (!BiTakeOver(takeover, o, r, b, knd, prices, numbers, log))
            log << RefuseHSReservation(
                key, QStringLiteral("Reservierung %1 nicht als Buchung übernommen.").arg(BiName(r)),
                r.Stamp);
    }
}

// How the log names a staged reservation.
QString BiStagedName(const QString &guid)
{
    const QList<TBiNew> list = BiReadNew({{}, guid});
    return list.isEmpty() ? QStringLiteral("ohne Nummer") : BiName(list.first());
}

} // namespace

namespace {

// A new or modified delivery stored of a reservation a cancellation under another unique id
// applies to.
struct TBiTarget
{
    QString Guid, UniqueId;
    int BuchNr = 0;
};

// Marks the stays of the delivery cancelled by the cancellation CancelGuid, which the delivery
// records unless an earlier one marked it, and removes their rooms from its booking (one the
// model refuses to remove is tried again by the takeover); returns the line for the log.
QString BiCancelTarget(const TBiTarget &t, const QString &CancelGuid, const QString &CancelName)
{
    BiExec(QStringLiteral("update %1 set %2 = 1 where %3 = :GUID and %2 = 0")
               .arg(BiRS::TABLE, BiRS::HSRS_HSCANCELED, BiRS::HSRS_HSRESGUID),
           {{QStringLiteral("GUID"), t.Guid}});
    BiRecordMark(t.Guid, CancelGuid);
    // Ordered now, by the stamps as they stand: what it marked goes once nothing in the house
    // stops it, whatever a later transfer reads of the stamps. An earlier cancellation's mark
    // the delivery keeps stays as it was made.
    BiExec(QStringLiteral("update %1 set %2 = 1 where %3 = :GUID and %4 = :CANCEL")
               .arg(BiRES::TABLE, BiRES::HSRES_QSMARKORDERED, BiRES::HSRES_GUID,
                    BiRES::HSRES_QSCANCELLEDBY),
           {{QStringLiteral("GUID"), t.Guid}, {QStringLiteral("CANCEL"), CancelGuid}});
    // The rooms of stays a later modification dropped go with the booking's others.
    if (t.BuchNr != 0)
        MarkHSDroppedStaysCancelled(t.Guid, t.BuchNr);
    // A dismissal in the inbox says nothing about the reservation: its rooms go as well. The
    // reservation holds its room's number.
    const auto q = BiQuery(
        QStringLiteral("select S.%1, S.%2, X.%3, X.%4, X.%5, case when %11 then 1 else 0 end as "
                       "TOOKPLACE from %6 S join %7 X on X.%8 = S.%2 where S.%9 = :GUID and S.%2 "
                       "<> 0 and S.%10 = 0 order by X.%3, X.%5, S.%1")
            .arg(BiRS::HSRS_GUID, BiRS::HSRS_QSRESNR, tbl::RES::RES_VON, tbl::RES::RES_BIS,
                 tbl::RES::RES_OBJ, BiRS::TABLE, tbl::RES::TABLE, tbl::RES::RES_NR,
                 BiRS::HSRS_HSRESGUID)
            .arg(BiRS::HSRS_QSCANCELED, BiTookPlaceSql(QStringLiteral("X"))));
    q->SetParam(QStringLiteral("GUID"), t.Guid);
    QList<TBiCancelled> stays;
    QHash<QString, QString> rooms; // by stay
    QStringList tookPlace; // rooms the booking keeps
    for (q->Open(); !q->Eof(); q->Next()) {
        const TBiCancelled stay {q->AsString(BiRS::HSRS_GUID), q->AsInteger(BiRS::HSRS_QSRESNR),
                                 t.BuchNr};
        const QString room
            = BiRoomText(stay.ResNr, q->AsInteger(tbl::RES::RES_OBJ),
                         q->AsDateTime(tbl::RES::RES_VON), q->AsDateTime(tbl::RES::RES_BIS));
        if (q->AsInteger(QStringLiteral("TOOKPLACE")) != 0 && t.BuchNr != 0) {
            tookPlace << BiTookPlaceText(room, t.BuchNr);
            continue;
        }
        stays.append(stay);
        rooms.insert(stay.Guid, room);
    }
    q->Close();
    QList<TBiCancelled> removed;
    const qsizetype before = BiSaidSoFar();
    const bool all = t.BuchNr == 0 || BiRemoveCancelled(stays, &removed);
    QStringList gone;
    for (const TBiCancelled &r : removed)
        gone << rooms.value(r.Guid);
    QString line = QStringLiteral("Stornierung %1: Reservierung %2 storniert")
                       .arg(CancelName, t.UniqueId.isEmpty() ? BiStagedName(t.Guid) : t.UniqueId);
    if (!gone.isEmpty())
        line += QStringLiteral("; aus Buchung %1 entfernt: %2")
                    .arg(t.BuchNr)
                    .arg(gone.join(QStringLiteral(", ")));
    // The takeover tries again what the booking model refused, for the reasons it gave.
    if (!all) {
        line += gone.isEmpty()
            ? QStringLiteral("; noch kein Zimmer aus Buchung %1 entfernt").arg(t.BuchNr)
            : QStringLiteral("; nicht jedes Zimmer konnte schon entfernt werden");
        if (const QString why = BiSaidSince(before); !why.isEmpty())
            line += QStringLiteral(" (%1)").arg(why);
    }
    for (const QString &kept : std::as_const(tookPlace))
        line += QStringLiteral("; ") + kept;
    return line + u'.';
}

// The stamp that orders the staged delivery (HSOrderStamp); invalid without one.
QDateTime BiStampOf(const QString &resGuid)
{
    TQuery &q
        = DDBasic->KeptQuery(QStringLiteral("select %1, %2, %5 from %3 where %4 = :GUID")
                                 .arg(BiRES::HSRES_CREATEDATETIME, BiRES::HSRES_MODIFYDATETIME,
                                      BiRES::TABLE, BiRES::HSRES_GUID, BiRES::HSRES_QSSTAMPVOID));
    q.SetParam(QStringLiteral("GUID"), resGuid);
    q.Open();
    const QDateTime stamp = q.Eof() ? QDateTime()
                                    : HSOrderStamp(q.AsString(BiRES::HSRES_CREATEDATETIME),
                                                   q.AsString(BiRES::HSRES_MODIFYDATETIME),
                                                   q.AsInteger(BiRES::HSRES_QSSTAMPVOID) != 0);
    q.Close();
    return stamp;
}

// A booked staged delivery that shares an id with another staged reservation: the portal's
// (type 14, value and source context as delivered) or the type-34 one.
struct TBiSharer
{
    QString Guid, UniqueId;
    int BuchNr = 0, Status = 0, Type = 0;
    QDateTime Stamp;
    QString Context; // the shared type-14 id's source context, as delivered
    int AnewOf = 0; // booked anew in place of this cancelled booking (HSRES_QSANEWOF)
};

// With anyContext, a type-14 id without source context shares the value of any.
QList<TBiSharer> BiSharers(const QString &resGuid, bool anyContext = false)
{
    const THSKeptLookup q(
        QStringLiteral(
            "select distinct O.%1, O.%2, O.%3, O.%4, O.%5, O.%6, V.%7, V.%8, O.%17, O.%19 from %9 "
            "G join "
            "%10 V on V.%11 = G.%12 join %10 W on %16 join %9 OG on OG.%12 = W.%11 join %14 "
            "O on O.%1 = OG.%15 where G.%15 = :GUID and V.%7 in (14, 34) and %13 <> '' and "
            "O.%1 <> G.%15 and O.%5 <> 0 and O.%18 = 0 order by O.%1")
            .arg(BiRES::HSRES_GUID, BiRES::HSRES_UNIQUEID, BiRES::HSRES_CREATEDATETIME,
                 BiRES::HSRES_MODIFYDATETIME, BiRES::HSRES_QSBUCHNR, BiRES::HSRES_RESSTATUS,
                 BiHR::HSHR_RESIDTYPE, BiHR::HSHR_RESIDSOURCECONTEXT, BiGI::TABLE, BiHR::TABLE,
                 BiHR::HSHR_GIGUID, BiGI::HSGI_GUID, HSIdValueSql(QStringLiteral("V")),
                 BiRES::TABLE, BiGI::HSGI_HSRESGUID,
                 HSSameIdSql(QStringLiteral("W"), QStringLiteral("V"), anyContext),
                 BiRES::HSRES_QSSTAMPVOID, BiRES::HSRES_QSSTALE)
            .arg(BiRES::HSRES_QSANEWOF));
    q->SetParam(QStringLiteral("GUID"), resGuid);
    QList<TBiSharer> out;
    for (q->Open(); !q->Eof(); q->Next())
        out.append({q->AsString(BiRES::HSRES_GUID), q->AsString(BiRES::HSRES_UNIQUEID),
                    q->AsInteger(BiRES::HSRES_QSBUCHNR), q->AsInteger(BiRES::HSRES_RESSTATUS),
                    q->AsInteger(BiHR::HSHR_RESIDTYPE),
                    HSOrderStamp(q->AsString(BiRES::HSRES_CREATEDATETIME),
                                 q->AsString(BiRES::HSRES_MODIFYDATETIME),
                                 q->AsInteger(BiRES::HSRES_QSSTAMPVOID) != 0),
                    q->AsString(BiHR::HSHR_RESIDSOURCECONTEXT),
                    q->AsInteger(BiRES::HSRES_QSANEWOF)});
    q->Close();
    return out;
}

// The bookings made from deliveries of the cancellation's reservation, as far as its ids tell
// (with Portal only its type-14 id), that the channel stamped no later than the cancellation.
QList<int> BiCancelledCandidates(const QList<TBiSharer> &sharers, const QDateTime &stamp,
                                 bool portal)
{
    QList<int> out;
    for (const TBiSharer &s : sharers)
        if ((!portal || (s.Type == 14 && !HSIdTrimmed(s.Context).isEmpty()))
            && !HSStampedLater(s.Stamp, stamp) && !out.contains(s.BuchNr))
            out << s.BuchNr;
    std::sort(out.begin(), out.end());
    return out;
}

// The deliveries a cancellation that names its reservation only by the portal's id applies to:
// those of the one booking made from a delivery with its type-14 value and source context, not
// stamped after it, that still holds a room of the channel; the cancellation records that
// booking. None where it has a booking of its own, where its source context is empty, or where
// none or several bookings match (the inbox names them).
QList<TBiTarget> BiPortalTargets(const QString &cancelGuid, const QDateTime &stamp)
{
    if (BiAny(QStringLiteral("select 1 from %1 where %2 = :GUID and %3 <> 0")
                  .arg(BiRES::TABLE, BiRES::HSRES_GUID, BiRES::HSRES_QSBUCHNR),
              cancelGuid))
        return {};
    const QList<TBiSharer> sharers = BiSharers(cancelGuid);
    QList<int> bookings = BiCancelledCandidates(sharers, stamp, true);
    bookings.removeIf([](int buchNr) { return !HSBookingHasChannelRooms(buchNr); });
    if (bookings.size() != 1)
        return {};
    QList<TBiTarget> targets;
    QStringList seen;
    for (const TBiSharer &s : sharers)
        if (s.BuchNr == bookings.first() && (s.Status == hsrsBook || s.Status == hsrsModify)
            && !HSStampedLater(s.Stamp, stamp) && !seen.contains(s.Guid)) {
            seen << s.Guid;
            targets.append({s.Guid, s.UniqueId, s.BuchNr});
        }
    if (!targets.isEmpty())
        BiExec(QStringLiteral("update %1 set %2 = :NR where %3 = :GUID")
                   .arg(BiRES::TABLE, BiRES::HSRES_QSPORTALBUCHNR, BiRES::HSRES_GUID),
               {{QStringLiteral("NR"), bookings.first()}, {QStringLiteral("GUID"), cancelGuid}});
    return targets;
}

// A booking a cancellation applied before the record of what it marks was kept counts for.
struct TBiLegacyMark
{
    QString CancelGuid;
    QDateTime Stamp; // the cancellation's
    int BuchNr = 0;
};

// Of the cancellations applied before the record of the deliveries they mark was kept
// (HSRES_QSMARKSKEPT 0) that the condition (X the cancellation, O the delivery) names with its
// parameter: the bookings each counts for through its type-34 id. As its application chose, it
// marked the deliveries of that id the channel stamped no later than itself; one booked anew in
// place of a cancelled booking (HSRES_QSANEWOF) only where it is stamped after that delivery, as
// the cancellation of the booking that one replaces came before it.
QList<TBiLegacyMark> BiLegacyMarks(const QString &condition, const QString &param,
                                   const QVariant &value)
{
    const THSKeptLookup q(
        QStringLiteral(
            "select distinct X.%1 as XGUID, X.%2 as XCREATED, X.%3 as XMODIFIED, X.%4 as XVOID, "
            "O.%2, O.%3, O.%4, O.%5, O.%6 from %7 X join %8 XG on XG.%9 = X.%1 join %10 XV on "
            "XV.%11 = XG.%12 join %10 OV on %13 join %8 OG on OG.%12 = OV.%11 join %7 O on O.%1 "
            "= OG.%9 where X.%14 = %15 and X.%16 = 0 and X.%17 = 0 and XV.%18 = 34 and ")
            .arg(BiRES::HSRES_GUID, BiRES::HSRES_CREATEDATETIME, BiRES::HSRES_MODIFYDATETIME,
                 BiRES::HSRES_QSSTAMPVOID, BiRES::HSRES_QSANEWOF, BiRES::HSRES_QSBUCHNR,
                 BiRES::TABLE, BiGI::TABLE, BiGI::HSGI_HSRESGUID)
            .arg(BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID,
                 HSSameIdSql(QStringLiteral("OV"), QStringLiteral("XV")), BiRES::HSRES_RESSTATUS,
                 QString::number(int(hsrsCancel)), BiRES::HSRES_QSSTALE, BiRES::HSRES_QSMARKSKEPT,
                 BiHR::HSHR_RESIDTYPE)
        + QStringLiteral("%1 <> '' and O.%2 <> 0 and O.%3 in (%4, %5) and O.%6 = 0 and %7 "
                         "order by 1, O.%2")
              .arg(HSIdValueSql(QStringLiteral("XV")), BiRES::HSRES_QSBUCHNR,
                   BiRES::HSRES_RESSTATUS)
              .arg(int(hsrsBook))
              .arg(int(hsrsModify))
              .arg(BiRES::HSRES_QSSTALE, condition));
    q->SetParam(param, value);
    QList<TBiLegacyMark> out;
    for (q->Open(); !q->Eof(); q->Next()) {
        const TBiLegacyMark mark {q->AsString(QStringLiteral("XGUID")),
                                  HSOrderStamp(q->AsString(QStringLiteral("XCREATED")),
                                               q->AsString(QStringLiteral("XMODIFIED")),
                                               q->AsInteger(QStringLiteral("XVOID")) != 0),
                                  q->AsInteger(BiRES::HSRES_QSBUCHNR)};
        const QDateTime delivered = HSOrderStamp(q->AsString(BiRES::HSRES_CREATEDATETIME),
                                                 q->AsString(BiRES::HSRES_MODIFYDATETIME),
                                                 q->AsInteger(BiRES::HSRES_QSSTAMPVOID) != 0);
        if (q->AsInteger(BiRES::HSRES_QSANEWOF) == 0 ? HSStampedLater(delivered, mark.Stamp)
                                                     : !HSStampedLater(mark.Stamp, delivered))
            continue;
        if (!out.isEmpty() && out.last().CancelGuid == mark.CancelGuid
            && out.last().BuchNr == mark.BuchNr)
            continue;
        out.append(mark);
    }
    q->Close();
    return out;
}

// A cancellation that counts for a booking.
struct TBiCancellation
{
    QString Guid;
    QDateTime Stamp;
};

// The cancellations that count for the booking BuchNr: one under the unique id of a delivery it
// was made from and one applied to it by the portal's id, applied yet or not; one applied
// through a type-34 id where it marked a delivery the booking was made from, as that delivery
// records (HSRES_QSCANCELLEDBY), or, applied before that record, as BiLegacyMarks tells.
QList<TBiCancellation> BiCancellations(int buchNr)
{
    QList<TBiCancellation> out;
    const THSKeptLookup q(
        QStringLiteral("select X.%12, X.%1, X.%2, X.%3 from %4 X where X.%5 = %6 and X.%7 = 0 and "
                       "(X.%8 = :B or X.%9 = :B or exists (select 1 from %4 O where O.%10 = "
                       "X.%11 and O.%8 = :B))")
            .arg(BiRES::HSRES_CREATEDATETIME, BiRES::HSRES_MODIFYDATETIME, BiRES::HSRES_QSSTAMPVOID,
                 BiRES::TABLE, BiRES::HSRES_RESSTATUS, QString::number(int(hsrsCancel)),
                 BiRES::HSRES_QSSTALE, BiRES::HSRES_QSBUCHNR, BiRES::HSRES_QSPORTALBUCHNR)
            .arg(BiRES::HSRES_QSCANCELLEDBY, BiRES::HSRES_GUID, BiRES::HSRES_GUID));
    q->SetParam(QStringLiteral("B"), buchNr);
    for (q->Open(); !q->Eof(); q->Next())
        out.append({q->AsString(BiRES::HSRES_GUID),
                    HSOrderStamp(q->AsString(BiRES::HSRES_CREATEDATETIME),
                                 q->AsString(BiRES::HSRES_MODIFYDATETIME),
                                 q->AsInteger(BiRES::HSRES_QSSTAMPVOID) != 0)});
    q->Close();
    for (const TBiLegacyMark &mark :
         BiLegacyMarks(QStringLiteral("X.%1 = 1 and O.%2 = :B")
                           .arg(BiRES::HSRES_QSAPPLIED, BiRES::HSRES_QSBUCHNR),
                       QStringLiteral("B"), buchNr))
        out.append({mark.CancelGuid, mark.Stamp});
    return out;
}

// One text column of a staged delivery; empty where there is no such delivery.
QString BiStagedValue(const QString &column, const QString &resGuid)
{
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :GUID")
                                       .arg(column, BiRES::TABLE, BiRES::HSRES_GUID));
    q.SetParam(QStringLiteral("GUID"), resGuid);
    q.Open();
    const QString value = q.Eof() ? QString() : q.AsString(column);
    q.Close();
    return value;
}

// The cancellation that marked the stays of the staged delivery, as it records
// (HSRES_QSCANCELLEDBY); empty where none did.
QString BiRecordedMark(const QString &resGuid)
{
    const QString mark = BiStagedValue(BiRES::HSRES_QSCANCELLEDBY, resGuid);
    return mark == kNullGuid ? QString() : mark;
}

// How the log and the inbox name the stored cancellation: its unique id, else as staged.
QString BiCancelName(const QString &cancelGuid)
{
    const QString uniqueId = BiStagedValue(BiRES::HSRES_UNIQUEID, cancelGuid);
    return uniqueId.isEmpty() ? BiStagedName(cancelGuid) : uniqueId;
}

// Whether the staged delivery has stays and every one of them is marked cancelled: an earlier
// cancellation cancelled it.
bool BiAllStaysMarked(const QString &resGuid)
{
    return BiAny(QStringLiteral("select 1 from %1 S where S.%2 = :GUID")
                     .arg(BiRS::TABLE, BiRS::HSRS_HSRESGUID),
                 resGuid)
        && !BiAny(QStringLiteral("select 1 from %1 S where S.%2 = :GUID and S.%3 = 0")
                      .arg(BiRS::TABLE, BiRS::HSRS_HSRESGUID, BiRS::HSRS_HSCANCELED),
                  resGuid);
}

// Whether a cancellation leaves a stay of the booking in it because the stay took place: one it
// marked whose room reservation is still there, checked in or out.
bool BiKeepsCancelledStays(int buchNr)
{
    const THSKeptLookup q(
        QStringLiteral("select 1 as FOUND from %1 S join %2 X on X.%3 = S.%4 where X.%5 = :B and "
                       "X.%6 <> 1 and S.%7 = 1 and S.%8 = 0 and %9")
            .arg(BiRS::TABLE, tbl::RES::TABLE, tbl::RES::RES_NR, BiRS::HSRS_QSRESNR,
                 tbl::RES::RES_BUCHNR, tbl::RES::RES_DATASTORNO, BiRS::HSRS_HSCANCELED,
                 BiRS::HSRS_QSCANCELED, BiTookPlaceSql(QStringLiteral("X"))));
    q->SetParam(QStringLiteral("B"), buchNr);
    q->Open();
    return !q->Eof();
}

// Whether the staged delivery could be booked anew: without booking, not handled by the staff,
// with a stay left, stored by a build that books it.
bool BiMayBookAnew(const QString &resGuid)
{
    return BiAny(QStringLiteral("select 1 from %1 R where R.%2 = :GUID and R.%3 = 1 and %4 and %5")
                     .arg(BiRES::TABLE, BiRES::HSRES_GUID, BiRES::HSRES_QSANEW,
                          BiUnbookedDelivery(), BiOpenStay()),
                 resGuid);
}

} // namespace

THSSentAnew HSSentAnew(const QString &ResGuid)
{
    THSSentAnew out;
    // A row stored before stays as it was: the staff may have booked it by hand.
    if (!BiAny(QStringLiteral("select 1 from %1 where %2 = :GUID and %3 = 1")
                   .arg(BiRES::TABLE, BiRES::HSRES_GUID, BiRES::HSRES_QSANEW),
               ResGuid))
        return out;
    const QDateTime stamp = BiStampOf(ResGuid);
    // The bookings it shares an id with, but those another of them was booked anew in place of:
    // the reservation went on in that one.
    QList<int> bookings, replaced;
    const QList<TBiSharer> sharers = BiSharers(ResGuid);
    for (const TBiSharer &s : sharers) {
        if (!bookings.contains(s.BuchNr))
            bookings << s.BuchNr;
        if (s.AnewOf != 0 && s.AnewOf != s.BuchNr)
            replaced << s.AnewOf;
    }
    std::sort(bookings.begin(), bookings.end());
    // A cancellation that marked the delivery itself, as the delivery records, decides first: it
    // was cancelled with the booking that cancellation counts for (the last of those it shares
    // an id with), or, counting for none (the cancellation of another re-send without booking),
    // by that cancellation alone.
    if (const QString recorded = BiRecordedMark(ResGuid); !recorded.isEmpty()) {
        for (const int buchNr : HSCancelledBookings(recorded))
            if (bookings.contains(buchNr))
                out.CancelledWith = buchNr;
        out.CancelledBy = BiCancelName(recorded);
        if (out.CancelledWith != 0 && TBuchungSpeicher::Geloescht(out.CancelledWith))
            out.Deleted << out.CancelledWith;
        return out;
    }
    const bool anyReplaced
        = bookings.removeIf([&](int buchNr) { return replaced.contains(buchNr); }) > 0;
    QHash<int, QList<TBiCancellation>> cancellations;
    QList<int> standing;
    for (const int buchNr : bookings) {
        const QList<TBiCancellation> cancelled = BiCancellations(buchNr);
        if (cancelled.isEmpty())
            standing << buchNr;
        else
            cancellations.insert(buchNr, cancelled);
    }
    // News of a booking nobody cancelled; where its ids name a cancelled booking as well, of the
    // bookings that stand, which its rows name. One the staff deleted is none to be news of.
    if (!standing.isEmpty()) {
        for (const int buchNr : std::as_const(standing))
            if (TBuchungSpeicher::Geloescht(buchNr))
                out.Deleted << buchNr;
        standing.removeIf([&](int buchNr) { return out.Deleted.contains(buchNr); });
        if (!standing.isEmpty() && (anyReplaced || !cancellations.isEmpty()))
            out.NewsOf = standing;
        if (!standing.isEmpty())
            out.Deleted.clear();
        return out;
    }
    // The cancellation of such a booking covered the delivery itself where the channel stamped
    // the delivery no later: it was cancelled with that booking, not sent after it. The earliest
    // is named.
    TBiCancellation covering;
    for (const int buchNr : bookings)
        for (const TBiCancellation &c : cancellations.value(buchNr))
            if (stamp.isValid() && c.Stamp.isValid() && !HSStampedLater(stamp, c.Stamp)
                && (out.CancelledWith == 0 || HSStampedLater(covering.Stamp, c.Stamp))) {
                covering = c;
                out.CancelledWith = buchNr;
            }
    if (out.CancelledWith != 0) {
        out.CancelledBy = BiCancelName(covering.Guid);
        if (TBuchungSpeicher::Geloescht(out.CancelledWith))
            out.Deleted << out.CancelledWith;
        return out;
    }
    QStringList why;
    bool onlyWaits = true;
    for (const int buchNr : bookings) {
        const QList<TBiCancellation> cancelled = cancellations.value(buchNr);
        // The last one made, whatever order the rows come in.
        out.BuchNr = buchNr;
        const bool stampedLater
            = std::any_of(cancelled.cbegin(), cancelled.cend(),
                          [&](const TBiCancellation &c) { return HSStampedLater(stamp, c.Stamp); });
        // Booked by the takeover once the cancellation is applied only where the stamps allow it.
        onlyWaits = onlyWaits && stampedLater;
        if (BiKeepsCancelledStays(buchNr)) {
            // Booked anew, the stay that took place would stand twice.
            out.StayKept = true;
            onlyWaits = false;
            why << QStringLiteral(
                       "Zimmer der Buchung %1, die die Stornierung betrifft, sind belegt "
                       "oder ausgecheckt und bleiben in der Buchung")
                       .arg(buchNr);
        } else if (HSBookingHasChannelRooms(buchNr))
            why << QStringLiteral("die Stornierung der Buchung %1 ist noch nicht ausgeführt, sie "
                                  "hat noch Zimmer des Channel-Managers")
                       .arg(buchNr);
        else if (!stampedLater)
            // Without a stamp that orders both, nothing tells whether it was booked after the
            // cancellation; that it arrived after it is all that is known (one stamped no later
            // was covered by it, above).
            why << QStringLiteral("ohne verwertbaren Zeitstempel des Channel-Managers ist nicht "
                                  "zu erkennen, ob sie nach der Stornierung der Buchung %1 neu "
                                  "gebucht wurde")
                       .arg(buchNr);
    }
    out.AfterCancellation = !bookings.isEmpty();
    out.WhyNot = why.join(QStringLiteral("; "));
    out.Books = out.AfterCancellation && out.WhyNot.isEmpty();
    out.Waits = !why.isEmpty() && onlyWaits;
    if (out.BuchNr != 0 && TBuchungSpeicher::Geloescht(out.BuchNr))
        out.Deleted << out.BuchNr;
    return out;
}

bool HSTakeoverBooksAnew(const QString &ResGuid)
{
    if (!BiMayBookAnew(ResGuid))
        return false;
    const THSSentAnew anew = HSSentAnew(ResGuid);
    return anew.Books || anew.Waits;
}

QList<QPair<QString, int>> HSBookedAnew(int BuchNr)
{
    QList<QPair<QString, int>> out;
    for (const THSBookedAnew &anew : HSBookedAnewOf({BuchNr}).value(BuchNr))
        out.append({anew.UniqueId, anew.BuchNr});
    return out;
}

QHash<int, QList<THSBookedAnew>> HSBookedAnewOf(const std::vector<int> &BuchNrs)
{
    QHash<int, QList<THSBookedAnew>> out;
    if (BuchNrs.empty())
        return out;
    const TDbKind kind = DbKindOf(DDBasic->Connection());
    // Only what the takeover recorded when it booked one anew: a booking that merely shares an id
    // may be the cancelled one itself or one the staff made.
    const THSKeptLookup q(
        QStringLiteral("select R.%4, R.%1, R.%2, case when exists (select 1 from %5 B where B.%6 "
                       "= R.%2) then 0 else 1 end as DELETED from %3 R where %7 and R.%2 <> 0 "
                       "order by R.%4, R.%2")
            .arg(BiRES::HSRES_UNIQUEID, BiRES::HSRES_QSBUCHNR, BiRES::TABLE,
                 BiRES::HSRES_QSANEWOF, BiBU::TABLE, BiBU::BUCH_NR,
                 NumbersInSql(kind, QStringLiteral("R.") + BiRES::HSRES_QSANEWOF, QStringLiteral(":B"))));
    q->SetParam(QStringLiteral("B"), NumbersValue(kind, BuchNrs));
    for (q->Open(); !q->Eof(); q->Next())
        out[q->AsInteger(BiRES::HSRES_QSANEWOF)].append(
            {q->AsString(BiRES::HSRES_UNIQUEID), q->AsInteger(BiRES::HSRES_QSBUCHNR),
             q->AsInteger(QStringLiteral("DELETED")) != 0});
    q->Close();
    return out;
}

QList<int> HSCancelledBookings(const QString &CancelGuid)
{
    return HSCancelledBookingsOf({CancelGuid}).value(UnicodeLower(CancelGuid));
}

QHash<QString, QList<int>> HSCancelledBookingsOf(const QStringList &CancelGuids)
{
    QHash<QString, QList<int>> out;
    if (CancelGuids.isEmpty())
        return out;
    const TDbKind kind = DbKindOf(DDBasic->Connection());
    const auto of = [&](const QString &column) {
        return TextsInSql(kind, column, QStringLiteral(":GUIDS"));
    };
    // The row of booking 0 tells whether the cancellation's marks were kept (then there are no
    // legacy marks to read) and the cancellation's stamps; a delivery it marked comes with its
    // own, the others without.
    const THSListLookup q(
        QStringLiteral("select X.%3 as CG, X.%1 as BUCHNR, 0 as LEGACY, null as CREATED, null as "
                       "MODIFIED, 0 as STAMPVOID, 0 as ORDERED from %2 X where %10 and X.%1 <> 0 "
                       "union select X.%3, X.%4, 0, null, null, 0, 0 from %2 X where %10 and X.%4 "
                       "<> 0 union select O.%5, O.%1, 0, O.%7, O.%8, O.%9, O.%12 from %2 O where "
                       "%11 and O.%1 <> 0 union select X.%3, 0, case when X.%6 = 0 then 1 else 0 "
                       "end, X.%7, X.%8, X.%9, 0 from %2 X where %10")
            .arg(BiRES::HSRES_QSBUCHNR, BiRES::TABLE, BiRES::HSRES_GUID,
                 BiRES::HSRES_QSPORTALBUCHNR, BiRES::HSRES_QSCANCELLEDBY, BiRES::HSRES_QSMARKSKEPT,
                 BiRES::HSRES_CREATEDATETIME, BiRES::HSRES_MODIFYDATETIME, BiRES::HSRES_QSSTAMPVOID)
            .arg(of(QStringLiteral("X.") + BiRES::HSRES_GUID),
                 of(QStringLiteral("O.") + BiRES::HSRES_QSCANCELLEDBY), BiRES::HSRES_QSMARKORDERED),
        CancelGuids.size());
    q->SetParam(QStringLiteral("GUIDS"), TextsValue(kind, CancelGuids));
    struct TCancel
    {
        QString Guid; // as stored
        bool Legacy = false;
        QDateTime Stamp;
        // the bookings of deliveries it marked, with their stamps, or none where this build
        // ordered the mark when it made it
        QList<QPair<int, QDateTime>> Marked;
    };
    QHash<QString, TCancel> read; // by the key of out
    auto stampOf = [&] {
        return HSOrderStamp(q->AsString(QStringLiteral("CREATED")),
                            q->AsString(QStringLiteral("MODIFIED")),
                            q->AsInteger(QStringLiteral("STAMPVOID")) != 0);
    };
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString guid = q->AsString(QStringLiteral("CG"));
        TCancel &c = read[UnicodeLower(guid)];
        if (const int buchNr = q->AsInteger(QStringLiteral("BUCHNR")); buchNr == 0) {
            c.Guid = guid;
            c.Legacy = q->AsInteger(QStringLiteral("LEGACY")) != 0;
            c.Stamp = stampOf();
        } else {
            c.Marked.append(
                {buchNr, q->AsInteger(QStringLiteral("ORDERED")) != 0 ? QDateTime() : stampOf()});
        }
    }
    q->Close();
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        QList<int> &list = out[it.key()];
        // A mark an older build kept on a delivery the channel stamped after the cancellation
        // (ClearHSStaleMarks) does not count for the booking made from that delivery; one this
        // build made counts also once the channel sent the delivery again.
        for (const auto &[buchNr, delivered] : it->Marked)
            if (!HSStampedLater(delivered, it->Stamp) && !list.contains(buchNr))
                list << buchNr;
        if (it->Legacy)
            for (const TBiLegacyMark &mark :
                 BiLegacyMarks(QStringLiteral("X.%1 = :GUID").arg(BiRES::HSRES_GUID),
                               QStringLiteral("GUID"), it->Guid))
                if (!list.contains(mark.BuchNr))
                    list << mark.BuchNr;
        std::sort(list.begin(), list.end());
    }
    return out;
}

QStringList HSCancelledStaysKept(const QString &CancelGuid, const QString &CancelName)
{
    const THSKeptLookup q(
        QStringLiteral("select S.%1, X.%2, X.%3, X.%4, X.%5 from %6 S join %7 X on X.%8 = S.%1 "
                       "where S.%9 = :GUID and S.%10 = 1 and S.%11 = 0 and S.%1 <> 0 and X.%12 "
                       "<> 1 and %13 order by X.%3, S.%1")
            .arg(BiRS::HSRS_QSRESNR, tbl::RES::RES_BUCHNR, tbl::RES::RES_VON, tbl::RES::RES_BIS,
                 tbl::RES::RES_OBJ, BiRS::TABLE, tbl::RES::TABLE, tbl::RES::RES_NR,
                 BiRS::HSRS_HSRESGUID)
            .arg(BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSCANCELED, tbl::RES::RES_DATASTORNO,
                 BiTookPlaceSql(QStringLiteral("X"))));
    q->SetParam(QStringLiteral("GUID"), CancelGuid);
    QStringList lines;
    for (q->Open(); !q->Eof(); q->Next())
        lines << QStringLiteral("Stornierung %1: %2.")
                     .arg(CancelName,
                          BiTookPlaceText(BiRoomText(q->AsInteger(BiRS::HSRS_QSRESNR),
                                                     q->AsInteger(tbl::RES::RES_OBJ),
                                                     q->AsDateTime(tbl::RES::RES_VON),
                                                     q->AsDateTime(tbl::RES::RES_BIS)),
                                          q->AsInteger(tbl::RES::RES_BUCHNR)));
    return lines;
}

THSMarkOrder HSMarkOrder(const QDateTime &Delivery, const QDateTime &Cancellation)
{
    if (HSStampedLater(Delivery, Cancellation))
        return THSMarkOrder::After;
    return Delivery.isValid() && Cancellation.isValid() ? THSMarkOrder::Before
                                                        : THSMarkOrder::Unordered;
}

QString HSUnorderedMarkNote(const QString &CancelName, int BuchNr)
{
    return QStringLiteral("Die Stornierung %1 hat diese Reservierung als storniert markiert, aber "
                          "kein verwertbarer Zeitstempel des Channel-Managers zeigt, ob die "
                          "Reservierung vor oder nach ihr gesendet wurde; ihre Zimmer bleiben in "
                          "der Buchung %2. Klären Sie das mit dem Channel-Manager, entfernen Sie "
                          "die Zimmer bei Bedarf selbst und nehmen Sie die Zeile dann mit "
                          "\"Löschen\" aus der Liste.")
        .arg(CancelName)
        .arg(BuchNr);
}

QString HSRoomText(int ResNr, int Room, const TDateTime &Von, const TDateTime &Bis)
{
    return BiRoomText(ResNr, Room, Von, Bis);
}

QString HSSentAfterKeptStayNote(int BuchNr)
{
    return QStringLiteral("Der Channel-Manager hat diese Reservierung nach der Stornierung der "
                          "Buchung %1 erneut gesendet. Sie wurde nicht gebucht: Zimmer der Buchung "
                          "%1, die die Stornierung betrifft, sind belegt oder ausgecheckt und "
                          "bleiben in der Buchung. Vergleichen Sie die Reservierung mit der "
                          "Buchung %1, ändern Sie die Buchung bei Bedarf selbst und nehmen Sie die "
                          "Zeile dann mit \"Löschen\" aus der Liste.")
        .arg(BuchNr);
}

QString HSCancelledByName(const QString &ResGuid)
{
    const QString recorded = BiRecordedMark(ResGuid);
    return recorded.isEmpty() ? QString() : BiCancelName(recorded);
}

QList<QPair<int, bool>> HSCancellationCandidates(const QString &CancelGuid)
{
    QList<QPair<int, bool>> out;
    for (const int buchNr :
         BiCancelledCandidates(BiSharers(CancelGuid, true), BiStampOf(CancelGuid), false))
        out.append({buchNr, HSBookingHasChannelRooms(buchNr)});
    return out;
}

QString TakeOverHSDelivery(const QString &ResGuid, QStringList &Notes)
{
    const bool anew
        = !BiAny(QStringLiteral("select 1 from %1 R where R.%2 = :GUID and %3 and %4")
                     .arg(BiRES::TABLE, BiRES::HSRES_GUID, BiNewDelivery(), BiOpenStay()),
                 ResGuid);
    THSSentAnew sentAnew;
    if (anew && (!BiMayBookAnew(ResGuid) || !(sentAnew = HSSentAnew(ResGuid)).Books))
        return {};
    QList<TBiNew> list = BiReadNew({{}, ResGuid});
    if (list.isEmpty())
        return {};
    TBiNew &r = list.first();
    if (anew)
        r.AnewOf = sentAnew.BuchNr;
    const TOnlineTakeover takeover;
    TOnlineReservation o = BiReservation(r);
    if (const TOnlineProblem p = takeover.Problem(o))
        return BiProblemText(p, r);
    // The save's callbacks run when the caller's transaction ends: what they name lives until then.
    struct TBiSaveParts
    {
        TKndAccess Knd {true};
        TDbPreisQuelle Prices;
        TNumberBlocks Numbers;
        TBuchung Buchung;
    };
    const auto parts = std::make_shared<TBiSaveParts>();
    TTransaction::AfterCommit([parts] {});
    TTransaction::AfterRollback([parts] {});
    parts->Knd.DrawNumbersInBlocks(KndImportNumberBlock(1));
    parts->Numbers.SetAhead(1);
    // The model's refusal (no room free, a failed save) is the last thing it said.
    const qsizetype before = BiSaidSoFar();
    if (BiTakeOver(takeover, o, r, parts->Buchung, parts->Knd, parts->Prices, parts->Numbers,
                   Notes)) {
        if (anew)
            Notes << QStringLiteral("Reservierung %1 nach der Stornierung der Buchung %2 erneut "
                                    "gesendet: als neue Buchung %3 gebucht.")
                         .arg(BiName(r))
                         .arg(sentAnew.BuchNr)
                         .arg(parts->Buchung.Nr);
        return {};
    }
    const QString why = BiLastSaid(before);
    return why.isEmpty()
        ? QStringLiteral("sie konnte nicht als Buchung gespeichert werden")
        : QStringLiteral("sie konnte nicht als Buchung gespeichert werden (%1)").arg(why);
}

QString ApplyHSPendingCancellation(const QString &UniqueID, int *KeptIn)
{
    if (KeptIn)
        *KeptIn = 0;
    if (UniqueID.isEmpty() || !BiCancelledStaysOpen())
        return {};
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select S.%1, S.%2, R.%3, case when %13 then 1 else 0 end as TOOKPLACE "
                       "from %4 R join %5 S on S.%6 = R.%7 where R.%8 = :UID and R.%9 = %10 and "
                       "R.%3 <> 0 and S.%11 = 1 and S.%12 = 0 and S.%2 <> 0 order by S.%1")
            .arg(BiRS::HSRS_GUID, BiRS::HSRS_QSRESNR, BiRES::HSRES_QSBUCHNR, BiRES::TABLE,
                 BiRS::TABLE, BiRS::HSRS_HSRESGUID, BiRES::HSRES_GUID, BiRES::HSRES_UNIQUEID,
                 BiRES::HSRES_RESSTATUS)
            .arg(int(hsrsCancel))
            .arg(BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSCANCELED, BiTookPlaceStay(true)));
    q.SetParam(QStringLiteral("UID"), UniqueID);
    QList<TBiCancelled> stays;
    for (q.Open(); !q.Eof(); q.Next()) {
        const TBiCancelled stay {q.AsString(BiRS::HSRS_GUID), q.AsInteger(BiRS::HSRS_QSRESNR),
                                 q.AsInteger(BiRES::HSRES_QSBUCHNR)};
        // A stay that took place stays in its booking: nothing waits for it.
        if (q.AsInteger(QStringLiteral("TOOKPLACE")) == 0)
            stays.append(stay);
        else if (KeptIn)
            *KeptIn = stay.BuchNr;
    }
    q.Close();
    if (stays.isEmpty())
        return {};
    const qsizetype before = BiSaidSoFar();
    if (BiRemoveCancelled(stays))
        return {};
    const QString why = BiLastSaid(before);
    return why.isEmpty()
        ? QStringLiteral("die Stornierung ihrer Buchung ist noch nicht ausgeführt")
        : QStringLiteral("die Stornierung ihrer Buchung ist noch nicht ausgeführt (%1)").arg(why);
}

QStringList ApplyHSCancellation(const QString &CancelGuid, const QString &CancelName)
{
    const QDateTime stamp = BiStampOf(CancelGuid);
    // What is stored of its reservation under other unique ids: new or modified deliveries
    // that carry its type-34 value.
    QList<TBiTarget> targets;
    bool linked = false;
    {
        const auto q = BiQuery(
            QStringLiteral(
                "select distinct O.%1, O.%2, O.%3, O.%4, O.%5, O.%14 from %6 R join %7 G on "
                "G.%8 = R.%1 join %9 V on V.%10 = G.%11 and V.%12 = 34 join %9 W on "
                "%13 join %7 OG on OG.%11 = W.%10 "
                "join %6 O on O.%1 = OG.%8 where R.%1 = :GUID and O.%1 <> R.%1 ")
                .arg(BiRES::HSRES_GUID, BiRES::HSRES_UNIQUEID, BiRES::HSRES_CREATEDATETIME,
                     BiRES::HSRES_MODIFYDATETIME, BiRES::HSRES_QSBUCHNR, BiRES::TABLE, BiGI::TABLE,
                     BiGI::HSGI_HSRESGUID, BiHR::TABLE)
                .arg(BiHR::HSHR_GIGUID, BiGI::HSGI_GUID, BiHR::HSHR_RESIDTYPE,
                     HSSameIdSql(QStringLiteral("W"), QStringLiteral("V")),
                     BiRES::HSRES_QSSTAMPVOID)
            // A stale delivery kept for the inbox is nothing to cancel.
            + QStringLiteral("and O.%1 in (%2, %3) and %4 <> '' and O.%6 = 0 order by O.%5")
                  .arg(BiRES::HSRES_RESSTATUS)
                  .arg(int(hsrsBook))
                  .arg(int(hsrsModify))
                  .arg(HSIdValueSql(QStringLiteral("V")), BiRES::HSRES_GUID, BiRES::HSRES_QSSTALE));
        q->SetParam(QStringLiteral("GUID"), CancelGuid);
        for (q->Open(); !q->Eof(); q->Next()) {
            linked = true;
            // One stamped after the cancellation is the reservation sent anew: it stays.
            if (!HSStampedLater(HSOrderStamp(q->AsString(BiRES::HSRES_CREATEDATETIME),
                                             q->AsString(BiRES::HSRES_MODIFYDATETIME),
                                             q->AsInteger(BiRES::HSRES_QSSTAMPVOID) != 0),
                                stamp))
                targets.append({q->AsString(BiRES::HSRES_GUID), q->AsString(BiRES::HSRES_UNIQUEID),
                                q->AsInteger(BiRES::HSRES_QSBUCHNR)});
        }
        q->Close();
    }
    // Without a type-34 link, the portal's id may name its booking. A link whose deliveries
    // were all sent anew after the cancellation names no other booking.
    if (!linked)
        targets = BiPortalTargets(CancelGuid, stamp);
    QStringList lines;
    for (const TBiTarget &t : targets)
        // One an earlier cancellation cancelled whole is that one's: it changes nothing here.
        if (!BiAllStaysMarked(t.Guid))
            lines << BiCancelTarget(t, CancelGuid, CancelName);
    BiExec(
        QStringLiteral("update %1 set %2 = 1, %3 = 1 where %4 = :GUID")
            .arg(BiRES::TABLE, BiRES::HSRES_QSAPPLIED, BiRES::HSRES_QSMARKSKEPT, BiRES::HSRES_GUID),
        {{QStringLiteral("GUID"), CancelGuid}});
    return lines;
}

qsizetype HSSaidSoFar()
{
    return BiSaidSoFar();
}

QString HSLastSaid(qsizetype before)
{
    return BiLastSaid(before);
}

QString HSStagedRefusalKey(const QString &ResGuid)
{
    const QString stored = BiStagedValue(BiRES::HSRES_QSREFUSALKEY, ResGuid);
    if (!stored.isEmpty())
        return stored;
    const QList<TBiNew> list = BiReadNew({{}, ResGuid});
    return list.isEmpty() ? QString() : BiKey(list.first());
}

bool HSCancellationFindsBooking(const QString &ResGuid)
{
    return HSCancellationsFindingBooking({ResGuid}).contains(UnicodeLower(ResGuid));
}

QSet<QString> HSCancellationsFindingBooking(const QStringList &ResGuids, bool WithoutOwnBooking)
{
    QSet<QString> out;
    if (ResGuids.isEmpty())
        return out;
    const TDbKind kind = DbKindOf(DDBasic->Connection());
    // A new or modified delivery that carries an id of the value of its type-34 id and was
    // booked; else its own booking or the portal's. Each part seeks the cancellations by its
    // index.
    QString sql =
        QStringLiteral("select G.%9 as CG from %4 G join %5 V on V.%6 = G.%7 join %5 W on %8 join "
                       "%4 OG on OG.%7 = W.%6 join %1 O on O.%2 = OG.%9 where %12 and V.%10 = 34 "
                       "and O.%2 <> G.%9 and O.%3 <> 0 and O.%11 in (1, 2)")
            .arg(BiRES::TABLE, BiRES::HSRES_GUID, BiRES::HSRES_QSBUCHNR, BiGI::TABLE, BiHR::TABLE,
                 BiHR::HSHR_GIGUID, BiGI::HSGI_GUID,
                 HSSameIdSql(QStringLiteral("W"), QStringLiteral("V")), BiGI::HSGI_HSRESGUID)
            .arg(BiHR::HSHR_RESIDTYPE, BiRES::HSRES_RESSTATUS,
                 TextsInSql(kind, QStringLiteral("G.") + BiGI::HSGI_HSRESGUID,
                            QStringLiteral(":GUIDS")));
    if (!WithoutOwnBooking)
        sql += QStringLiteral(" union select R.%1 from %2 R where %5 and (R.%3 <> 0 or R.%4 <> 0)")
                   .arg(BiRES::HSRES_GUID, BiRES::TABLE, BiRES::HSRES_QSBUCHNR,
                        BiRES::HSRES_QSPORTALBUCHNR,
                        TextsInSql(kind, QStringLiteral("R.") + BiRES::HSRES_GUID,
                                   QStringLiteral(":GUIDS")));
    const THSListLookup q(sql, ResGuids.size());
    q->SetParam(QStringLiteral("GUIDS"), TextsValue(kind, ResGuids));
    for (q->Open(); !q->Eof(); q->Next())
        out.insert(UnicodeLower(q->AsString(QStringLiteral("CG"))));
    q->Close();
    return out;
}

THSNothingToCancel HSNothingToCancel(const QString &CancelGuid)
{
    THSNothingToCancel out;
    for (const auto &[buchNr, rooms] : HSCancellationCandidates(CancelGuid))
        (rooms                                     ? out.Open
             : TBuchungSpeicher::Geloescht(buchNr) ? out.Deleted
                                                   : out.Emptied)
            << buchNr;
    return out;
}

QString THSNothingToCancel::Clause() const
{
    if (Open.isEmpty() && !Emptied.isEmpty())
        return QStringLiteral("Buchung %1 bereits storniert").arg(Emptied.first());
    if (Open.isEmpty() && !Deleted.isEmpty())
        return QStringLiteral("Buchung %1 im Hotel gelöscht").arg(Deleted.first());
    return QStringLiteral("keine Buchung gefunden");
}

bool HSIsNewsOfABooking(const QString &ResGuid)
{
    return BiAny(QStringLiteral("select 1 from %1 R where R.%2 = :GUID and R.%3 = 0 and not (%4)")
                     .arg(BiRES::TABLE, BiRES::HSRES_GUID, BiRES::HSRES_QSBUCHNR, BiIsItself()),
                 ResGuid);
}

QString HSTakeoverRefusal(const QString &ResGuid, const TDateTime &ReadResFromDate)
{
    // The parts of the takeover's selection a delivery decides; the run's own marks (stored,
    // confirmed, dismissed by a user) are not the delivery's.
    const auto q = BiQuery(
        QStringLiteral(
            "select case when %1 then 1 else 0 end as NAMED, case when %2 then 1 else 0 end "
            "as INTIME, case when %3 then 1 else 0 end as NEWRES, R.%4, "
            "case when %5 then 1 else 0 end as PORTAL, case when %6 then 1 else 0 end "
            "as STAY from %7 R where R.%8 = :GUID")
            .arg(BiHasSurname(), BiCreatedInTime(), BiNewDelivery(), BiRES::HSRES_RESSTATUS,
                 BiHasIdType(14), BiOpenStay(), BiRES::TABLE, BiRES::HSRES_GUID));
    q->SetParam(QStringLiteral("FROMDATE"),
                ReadResFromDate.date().toString(QStringLiteral("yyyy-MM-dd")));
    q->SetParam(QStringLiteral("GUID"), ResGuid);
    q->Open();
    QString why;
    if (q->Eof())
        why = QStringLiteral("sie wurde nicht gespeichert");
    else if (q->AsInteger(QStringLiteral("NAMED")) == 0)
        why = QStringLiteral("sie nennt keinen Gast mit Nachnamen");
    else if (q->AsInteger(QStringLiteral("INTIME")) == 0)
        why = QStringLiteral("sie wurde vor dem Beginn des Einlesens am %1 angelegt")
                  .arg(ReadResFromDate.date().toString(QStringLiteral("dd.MM.yyyy")));
    // One sent anew after its booking was cancelled is taken as a new one.
    else if ((q->AsInteger(QStringLiteral("NEWRES")) != 0
              || (BiMayBookAnew(ResGuid) && HSSentAnew(ResGuid).Books))
             && q->AsInteger(QStringLiteral("PORTAL")) == 0)
        why = QStringLiteral("sie hat keine Buchungsnummer des Portals");
    // A modification that drops every stay books nothing: it stands in the inbox.
    else if (q->AsInteger(QStringLiteral("NEWRES")) != 0
             && q->AsInteger(QStringLiteral("STAY")) == 0
             && q->AsInteger(BiRES::HSRES_RESSTATUS) != int(hsrsModify))
        why = QStringLiteral("sie hat keinen Aufenthalt");
    q->Close();
    return why;
}

QHash<QString, int> HSTakeoverAnswers()
{
    return {{TBuchungFrage::ZimmerkontoStornieren, mrNo},
            {TBuchungFrage::KategorieUmbuchen, mrNo},
            {TBuchungFrage::NoShowLoeschen, mrNo},
            {TBuchungFrage::UmzugSofort, mrNo},
            {TBuchungFrage::SteuerkennzeichenNachziehen, mrNo},
            {TDMCommon::CheckInFrage, mrNo}};
}

QStringList ImportHSReservations(const TDateTime &ReadResFromDate)
{
    struct TBiRefresh
    {
        ~TBiRefresh()
        {
            if (GlobalRefresher)
                GlobalRefresher->SendRefreshMsg(nullptr, WM_PLAN_CHANGED, 0, 0);
        }
    } refresh;
    const QString fromDate = ReadResFromDate.date().toString(QStringLiteral("yyyy-MM-dd"));
    QStringList log;
    BiMarkCancelled(fromDate);
    log << BiCancelIntoBookings(fromDate);
    BiNewReservations(fromDate, log);
    return log;
}
