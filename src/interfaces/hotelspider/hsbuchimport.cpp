#include "interfaces/hotelspider/hsbuchimport.h"

#include "interfaces/hotelspider/hsreservation.h"

#include "booking/buchung.h"
#include "booking/buchungcontext.h"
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
#include "db/tables/KND.h"
#include "db/tables/LAENDER.h"
#include "db/tables/OBJTYP.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "frontdesk/kndaccess.h"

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
namespace BiK = tbl::KND;
namespace BiOT = tbl::OBJTYP;
namespace BiLD = tbl::LAENDER;

const QString kBiPreisliste = QStringLiteral("STANDARD");

std::unique_ptr<TQuery> BiQuery(const QString &sql)
{
    return DDBasic->NewQuery(sql);
}

// What every part of the takeover asks of a staged reservation (alias R): stored whole,
// confirmed, not dismissed, created on or after the start date (schema date-time text compared
// as "yyyy-mm-dd"), with a customer's surname in a profile of its global info.
QString BiTakesPart()
{
    return QStringLiteral("R.%1 = 1 and R.%2 = 1 and R.%3 = 0 and (R.%4 >= :FROMDATE or R.%4 = '') and exists (select 1 from %5 "
                          "join %6 on %7 = %8 join %9 on %10 = %11 where %12 = R.%13 and %14 is not null)")
        .arg(BiRES::HSRES_QSIMPORTED, BiRES::HSRES_HSCONFIRMED, BiRES::HSRES_QSDATASTORNO, BiRES::HSRES_CREATEDATETIME,
             BiGI::TABLE, BiPR::TABLE, BiPR::HSPR_HSGIGUID, BiGI::HSGI_GUID, BiCU::TABLE)
        .arg(BiCU::HSCU_PRGUID, BiPR::HSPR_GUID, BiGI::HSGI_HSRESGUID, BiRES::HSRES_GUID, BiCU::HSCU_SURNAME);
}

// Whether the reservation R carries an id of the type.
QString BiHasIdType(int type)
{
    return QStringLiteral("exists (select 1 from %1 join %2 on %3 = %4 where %5 = R.%6 and %7 = %8)")
        .arg(BiGI::TABLE, BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID, BiGI::HSGI_HSRESGUID, BiRES::HSRES_GUID,
             BiHR::HSHR_RESIDTYPE)
        .arg(type);
}

void BiExec(const QString &sql, const QList<QPair<QString, QVariant>> &params)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewCommand(sql);
    for (const auto &p : params)
        q->SetParam(p.first, p.second);
    q->ExecSQL();
}

// 1. Cancellations mark the stays they cancel.
void BiMarkCancelled(const QString &fromDate)
{
    const auto q = BiQuery(QStringLiteral("select distinct V.%1 from %2 R join %3 G on G.%4 = R.%5 join %6 V on V.%7 = G.%8 "
                                          "where %9 and R.%10 = 0 and R.%11 = %12 and V.%13 = 34")
                               .arg(BiHR::HSHR_RESIDVALUE, BiRES::TABLE, BiGI::TABLE, BiGI::HSGI_HSRESGUID, BiRES::HSRES_GUID,
                                    BiHR::TABLE, BiHR::HSHR_GIGUID, BiGI::HSGI_GUID, BiTakesPart())
                               .arg(BiRES::HSRES_QSBUCHNR, BiRES::HSRES_RESSTATUS)
                               .arg(int(hsrsCancel))
                               .arg(BiHR::HSHR_RESIDTYPE));
    q->SetParam(QStringLiteral("FROMDATE"), fromDate);
    QStringList values;
    for (q->Open(); !q->Eof(); q->Next())
        values << q->AsString(BiHR::HSHR_RESIDVALUE);
    q->Close();
    // A later modification overwrites the status of the reservation it changes: it is cancelled too.
    const QString mark = QStringLiteral("update %1 set %2 = 1 where %2 = 0 and %3 in (select R.%4 from %5 R join %6 G on G.%7 = R.%4 "
                                        "join %8 V on V.%9 = G.%10 where R.%11 in (1, 2) and V.%12 = :VALUE)")
                             .arg(BiRS::TABLE, BiRS::HSRS_HSCANCELED, BiRS::HSRS_HSRESGUID, BiRES::HSRES_GUID, BiRES::TABLE,
                                  BiGI::TABLE, BiGI::HSGI_HSRESGUID, BiHR::TABLE, BiHR::HSHR_GIGUID)
                             .arg(BiGI::HSGI_GUID, BiRES::HSRES_RESSTATUS, BiHR::HSHR_RESIDVALUE);
    for (const QString &v : values)
        BiExec(mark, {{QStringLiteral("VALUE"), v}});
}

// 2. Cancelled stays leave their bookings.
void BiCancelIntoBookings(const QString &fromDate)
{
    const auto q = BiQuery(QStringLiteral("select S.%1, S.%2, R.%3 from %4 R join %5 S on S.%6 = R.%7 where %8 "
                                          "and S.%9 = 0 and S.%2 <> 0 and R.%10 in (1, 2) and S.%11 = 1 and S.%12 = 0 and %13 "
                                          "order by R.%7, S.%1")
                               .arg(BiRS::HSRS_GUID, BiRS::HSRS_QSRESNR, BiRES::HSRES_QSBUCHNR, BiRES::TABLE, BiRS::TABLE,
                                    BiRS::HSRS_HSRESGUID, BiRES::HSRES_GUID, BiTakesPart(), BiRS::HSRS_QSDATASTORNO)
                               .arg(BiRES::HSRES_RESSTATUS, BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSCANCELED, BiHasIdType(34)));
    q->SetParam(QStringLiteral("FROMDATE"), fromDate);
    struct TBiCancelled
    {
        QString Guid;
        int ResNr, BuchNr;
    };
    QList<TBiCancelled> stays;
    for (q->Open(); !q->Eof(); q->Next())
        stays.append({q->AsString(BiRS::HSRS_GUID), q->AsInteger(BiRS::HSRS_QSRESNR), q->AsInteger(BiRES::HSRES_QSBUCHNR)});
    q->Close();
    for (const TBiCancelled &s : stays) {
        TBuchung b;
        if (!b.LoadBuchung(s.BuchNr))
            continue;
        TReserv *res = ResByNr(b.ReservList, s.ResNr);
        if (!res)
            continue;
        (void)RunSave(QStringLiteral("Fehler beim Stornieren der Channel-Reservierung: "), [&] {
            if (!b.DeleteRes(res) || !b.SaveBuchung())
                return false;
            BiExec(QStringLiteral("update %1 set %2 = 1 where %3 = :GUID").arg(BiRS::TABLE, BiRS::HSRS_QSCANCELED, BiRS::HSRS_GUID),
                   {{QStringLiteral("GUID"), s.Guid}});
            return true;
        });
    }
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
    TReserv *Res = nullptr;
};

// The address the booking is for: the company of a global-info profile with the person as its
// contact, else the person.
void BiFillKunde(TKndAccess &knd, const QString &resGuid)
{
    auto owner = [&](QLatin1StringView table, QLatin1StringView guid, QLatin1StringView prGuid, QLatin1StringView orderBy) {
        auto q = BiQuery(QStringLiteral("select * from %1 X left join %2 A on A.%3 = X.%4 left join %5 T on T.%6 = X.%4 "
                                        "left join %7 M on M.%8 = X.%4 left join %9 L on L.%10 = A.%11 "
                                        "where X.%12 in (select P.%13 from %14 G join %15 P on P.%16 = G.%17 where G.%18 = :GUID) "
                                        "order by X.%19 limit 1")
                             .arg(table, BiAD::TABLE, BiAD::HSAD_HSCUCOTAGUID, guid, BiTE::TABLE, BiTE::HSTE_HSCUCOTAGUID,
                                  BiMA::TABLE, BiMA::HSMA_HSCUCOTAGUID, BiLD::TABLE)
                             .arg(BiLD::Id, BiAD::HSAD_COUNTRYCODE, prGuid, BiPR::HSPR_GUID, BiGI::TABLE, BiPR::TABLE,
                                  BiPR::HSPR_HSGIGUID, BiGI::HSGI_GUID, BiGI::HSGI_HSRESGUID)
                             .arg(orderBy));
        q->SetParam(QStringLiteral("GUID"), resGuid);
        q->Open();
        return q;
    };
    auto set = [&](QLatin1StringView column, const QString &value) { knd.FieldValues.SetValue(column, value); };
    auto address = [&](const TQuery &q) {
        set(BiK::KND_STRASSE, q.AsString(BiAD::HSAD_ADDRESSLINE1));
        set(BiK::KND_PLZ, q.AsString(BiAD::HSAD_POSTALCODE));
        set(BiK::KND_ORT, q.AsString(BiAD::HSAD_CITYNAME));
        const QString land = q.AsString(BiAD::HSAD_COUNTRYNAME);
        set(BiK::KND_LAND, land.trimmed().isEmpty() ? q.AsString(BiLD::Bezeichnung) : land);
        set(BiK::KND_TEL1, q.AsString(BiTE::HSTE_PHONENUMBER));
        set(BiK::KND_EMAIL, q.AsString(BiMA::HSMA_EMAILADDRESS));
    };
    knd.InitData();
    const auto co = owner(BiCO::TABLE, BiCO::HSCO_GUID, BiCO::HSCO_PRGUID, BiCO::HSCO_COMPANYNAME);
    const bool company = !co->Eof();
    if (company) {
        const QString name = co->AsString(BiCO::HSCO_COMPANYNAME);
        knd.FieldValues.SetValue(BiK::KND_TYP, 1);
        set(BiK::KND_NAME1, name);
        set(BiK::KND_MATCHCODE, name.toUpper());
        address(*co);
    }
    const auto cu = owner(BiCU::TABLE, BiCU::HSCU_GUID, BiCU::HSCU_PRGUID, BiCU::HSCU_SURNAME);
    if (cu->Eof())
        return;
    const QString surname = cu->AsString(BiCU::HSCU_SURNAME), given = cu->AsString(BiCU::HSCU_GIVENNAME);
    if (company) {
        set(BiK::KND_NAME4, (given + u' ' + surname).trimmed());
        return;
    }
    knd.FieldValues.SetValue(BiK::KND_TYP, 0);
    set(BiK::KND_NAME1, surname);
    set(BiK::KND_NAME2, given);
    set(BiK::KND_MATCHCODE, KndMatchcode(surname, given));
    set(BiK::KND_TITEL, cu->AsString(BiCU::HSCU_NAMETITLE));
    address(*cu);
}

// The stays of a reservation with their category, guests and rates; empty with a reason when
// one of them cannot become a room reservation.
QList<TBiStay> BiStays(const QString &resGuid, QString &why)
{
    auto q = BiQuery(QStringLiteral("select S.%1, S.%2, S.%3, S.%4, (select min(T.%5) from %6 T where T.%7 = S.%1) as ROOMID "
                                    "from %8 S where S.%9 = :GUID and S.%10 = 0 and S.%11 = 0 order by S.%2, S.%1")
                         .arg(BiRS::HSRS_GUID, BiRS::HSRS_STAYSTART, BiRS::HSRS_STAYEND, BiRS::HSRS_TOTALAMOUNTAFTERTAX,
                              BiRT::HSRT_ROOMID, BiRT::TABLE, BiRT::HSRT_RSGUID, BiRS::TABLE, BiRS::HSRS_HSRESGUID)
                         .arg(BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSDATASTORNO));
    q->SetParam(QStringLiteral("GUID"), resGuid);
    QList<TBiStay> stays;
    for (q->Open(); !q->Eof(); q->Next()) {
        TBiStay s;
        s.Guid = q->AsString(BiRS::HSRS_GUID);
        s.Von = q->AsDateTime(BiRS::HSRS_STAYSTART).dateOnly();
        s.Bis = q->AsDateTime(BiRS::HSRS_STAYEND).dateOnly();
        s.Total = q->AsFloat(BiRS::HSRS_TOTALAMOUNTAFTERTAX);
        s.RoomID = q->AsString(QStringLiteral("ROOMID"));
        stays.append(s);
    }
    q->Close();
    for (TBiStay &s : stays) {
        auto cat = BiQuery(QStringLiteral("select %1, %2 from %3 where %4 = :HSID order by %1")
                               .arg(BiOT::OBJT_KUERZEL, BiOT::OBJT_HSTRSTOCCU, BiOT::TABLE, BiOT::OBJT_HSID));
        cat->SetParam(QStringLiteral("HSID"), s.RoomID);
        cat->Open();
        if (s.RoomID.isEmpty() || cat->Eof()) {
            why = QStringLiteral("der Zimmertyp \"%1\" gehört zu keiner Zimmerkategorie").arg(s.RoomID);
            return {};
        }
        s.Kategorie = cat->AsString(BiOT::OBJT_KUERZEL);
        s.Erw = qMax(1, cat->AsInteger(BiOT::OBJT_HSTRSTOCCU));
        if (s.Bis <= s.Von) {
            why = QStringLiteral("der Aufenthalt vom %1 endet nicht nach seinem Beginn")
                      .arg(s.Von.date().toString(QStringLiteral("dd.MM.yyyy")));
            return {};
        }
        auto gc = BiQuery(QStringLiteral("select %1, %2 from %3 where %4 = :GUID")
                              .arg(BiGC::HSGC_AGEQUALIFYINGCODE, BiGC::HSGC_COUNT, BiGC::TABLE, BiGC::HSGC_RSGUID));
        gc->SetParam(QStringLiteral("GUID"), s.Guid);
        for (gc->Open(); !gc->Eof(); gc->Next()) {
            const int code = gc->AsString(BiGC::HSGC_AGEQUALIFYINGCODE).trimmed().toInt();
            if (code == 10)
                s.Erw = gc->AsInteger(BiGC::HSGC_COUNT);
            else if (code == 8)
                s.Kind = gc->AsInteger(BiGC::HSGC_COUNT);
        }
        auto ra = BiQuery(QStringLiteral("select A.%1, A.%2 from %3 A join %4 R on R.%5 = A.%6 where R.%7 = :GUID order by A.%1")
                              .arg(BiRA::HSRA_EFFECTIVEDATE, BiRA::HSRA_BASEAMOUNTAFTERTAX, BiRA::TABLE, BiRR::TABLE,
                                   BiRR::HSRR_GUID, BiRA::HSRA_RRGUID, BiRR::HSRR_RSGUID));
        ra->SetParam(QStringLiteral("GUID"), s.Guid);
        for (ra->Open(); !ra->Eof(); ra->Next())
            s.Rates.append({ra->AsDateTime(BiRA::HSRA_EFFECTIVEDATE).dateOnly(), ra->AsFloat(BiRA::HSRA_BASEAMOUNTAFTERTAX)});
    }
    return stays;
}

// 3. A new reservation becomes a customer and an option booking.
void BiTakeOver(const QString &resGuid, const QString &uniqueId, QStringList &log)
{
    auto id = BiQuery(QStringLiteral("select V.%1, V.%2 from %3 G join %4 V on V.%5 = G.%6 where G.%7 = :GUID and V.%8 = 14 "
                                     "order by V.%2")
                          .arg(BiHR::HSHR_RESIDSOURCECONTEXT, BiHR::HSHR_RESIDVALUE, BiGI::TABLE, BiHR::TABLE, BiHR::HSHR_GIGUID,
                               BiGI::HSGI_GUID, BiGI::HSGI_HSRESGUID, BiHR::HSHR_RESIDTYPE));
    id->SetParam(QStringLiteral("GUID"), resGuid);
    id->Open();
    const QString portal = id->AsString(BiHR::HSHR_RESIDSOURCECONTEXT);
    const QString portalId = id->AsString(BiHR::HSHR_RESIDVALUE).trimmed();
    id->Close();

    QString why;
    QList<TBiStay> stays = BiStays(resGuid, why);
    if (stays.isEmpty()) {
        if (!why.isEmpty())
            log << QStringLiteral("Reservierung %1 nicht übernommen: %2.").arg(uniqueId, why);
        return;
    }
    TKndAccess knd(true);
    TBuchung b;
    (void)RunSave(QStringLiteral("Fehler beim Übernehmen der Channel-Reservierung %1: ").arg(uniqueId), [&] {
        BiFillKunde(knd, resGuid);
        if (!knd.Insert())
            return false;
        b.InitBuchung();
        b.KndNr = knd.KndNr();
        b.Portal = portal;
        b.PortalID = portalId;
        for (TBiStay &s : stays) {
            // The channel's total is for the whole stay: the booking takes it per night.
            const double nights = std::round(s.Bis.days() - s.Von.days());
            s.Res = b.AddRes(rtOption, s.Von, s.Bis, s.Kategorie, TDateTime(), 0, false, s.Erw, s.Kind, 0, s.Erw, s.Kind, 0,
                             0, kBiPreisliste, s.Total / nights);
            if (!s.Res)
                return false;
            if (s.Rates.isEmpty())
                continue;
            TResDetailList details;
            for (const auto &[von, preis] : s.Rates) {
                TResDetail *d = details.Add();
                TResDetailList::CopyResDetData(*s.Res->Details.First(), *d);
                d->von = von;
                d->Preis = preis;
                d->Manuell = preis != 0;
            }
            if (!b.ChangeRes(s.Res, rtOption, s.Von, s.Bis, s.Kategorie, TDateTime(), 0, false, &details, false))
                return false;
        }
        if (!b.InsertBuchung())
            return false;
        BiExec(QStringLiteral("update %1 set %2 = :NR where %3 = :GUID").arg(BiRES::TABLE, BiRES::HSRES_QSBUCHNR, BiRES::HSRES_GUID),
               {{QStringLiteral("NR"), b.Nr}, {QStringLiteral("GUID"), resGuid}});
        for (const TBiStay &s : stays)
            BiExec(QStringLiteral("update %1 set %2 = :NR where %3 = :GUID").arg(BiRS::TABLE, BiRS::HSRS_QSRESNR, BiRS::HSRS_GUID),
                   {{QStringLiteral("NR"), s.Res->Nr}, {QStringLiteral("GUID"), s.Guid}});
        return true;
    });
}

void BiNewReservations(const QString &fromDate, QStringList &log)
{
    const auto q = BiQuery(QStringLiteral("select R.%1, R.%2 from %3 R where %4 and R.%5 = 0 and R.%6 = 1 and %7 "
                                          "and exists (select 1 from %8 S where S.%9 = R.%1 and S.%10 = 0 and S.%11 = 0) "
                                          "order by R.%1")
                               .arg(BiRES::HSRES_GUID, BiRES::HSRES_UNIQUEID, BiRES::TABLE, BiTakesPart(), BiRES::HSRES_QSBUCHNR,
                                    BiRES::HSRES_RESSTATUS, BiHasIdType(14), BiRS::TABLE, BiRS::HSRS_HSRESGUID)
                               .arg(BiRS::HSRS_HSCANCELED, BiRS::HSRS_QSDATASTORNO));
    q->SetParam(QStringLiteral("FROMDATE"), fromDate);
    QList<QPair<QString, QString>> reservations;
    for (q->Open(); !q->Eof(); q->Next())
        reservations.append({q->AsString(BiRES::HSRES_GUID), q->AsString(BiRES::HSRES_UNIQUEID)});
    q->Close();
    for (const auto &[guid, uniqueId] : reservations)
        BiTakeOver(guid, uniqueId, log);
}

} // namespace

QHash<QString, int> HSTakeoverAnswers()
{
    return {{TBuchungFrage::ZimmerkontoStornieren, mrNo}, {TBuchungFrage::KategorieUmbuchen, mrNo},
            {TBuchungFrage::NoShowLoeschen, mrNo},       {TBuchungFrage::UmzugSofort, mrNo},
            {TBuchungFrage::SteuerkennzeichenNachziehen, mrNo}, {TDMCommon::CheckInFrage, mrNo}};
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
    BiCancelIntoBookings(fromDate);
    BiNewReservations(fromDate, log);
    return log;
}
