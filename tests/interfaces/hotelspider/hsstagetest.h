#pragma once

// Staged channel reservations for the tests of the takeover and the inbox: reservations built in
// code, stored and confirmed as a transfer leaves them, and the takeover run on a worker.

#include "booking/buchungcontext.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/hotelspider/hstest.h"

#include <QThread>

namespace HSStage {

// The categories of the channel's room types with their standard occupancy.
inline QStringList StageSetup()
{
    return HSTest::kHSRooms + QStringList{S("update OBJTYP set OBJT_HSTRSTOCCU = 2 where OBJT_KUERZEL = 'DZ'"),
                                          S("update OBJTYP set OBJT_HSTRSTOCCU = 1 where OBJT_KUERZEL = 'EZ'")};
}

// A function: a moment made during static initialisation would miss the date base.
inline TDateTime StageFrom()
{
    return TDateTime::fromDate(QDate(2027, 1, 1));
}

struct TStageRun
{
    QStringList Log;  // what the takeover hands the log
    QStringList Said; // what the model and the address record said meanwhile
    QString Error;
};

// The takeover on a worker thread, as the transfer runs it.
inline TStageRun StageTakeOver(const TDateTime &from = StageFrom())
{
    auto context = TBuchungContext::ForWorker(HSTakeoverAnswers());
    TStageRun run;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TUseWorkContext use(context);
        try {
            run.Log = ImportHSReservations(from);
        } catch (const std::exception &e) {
            run.Error = QString::fromStdString(e.what());
        }
    }));
    worker->start();
    worker->wait();
    for (const TWorkMessage &m : context->Messages())
        run.Said << m.Text;
    return run;
}

inline QStringList StageRows(const QString &sql)
{
    return HSTest::HSRows(DM->cnMain(), sql);
}

// A staged new reservation, confirmed to the channel manager: a global-info person (and a company
// when given), one stay per room type and period.
struct TStageStay
{
    QString RoomID;
    QDate Von, Bis;
    double Total = 0;
    QList<QPair<QString, int>> Guests;
    QList<QPair<QDate, double>> Rates;
};

inline THSReservation StageReservation(const QString &uniqueId, const QList<TStageStay> &stays, const QString &company = {},
                             THSReservationStatus status = hsrsBook, const QString &id34 = S("X-1"))
{
    THSReservation r;
    r.UniqueID = uniqueId;
    r.ResStatus = status;
    r.CreateDateTime = S("2027-04-20T09:15:00");
    QList<THSRoomStay> list;
    for (const TStageStay &s : stays) {
        THSRoomStay stay;
        stay.StayStart = TDateTime::fromDate(s.Von);
        stay.StayEnd = TDateTime::fromDate(s.Bis);
        stay.TotalAmountAfterTax = s.Total;
        stay.RoomTypes = QList<THSRoomType>{{S("true"), s.RoomID, S("Zimmer")}};
        QList<THSGuestCount> guests;
        for (const auto &[code, n] : s.Guests)
            guests << THSGuestCount{code, n};
        if (!guests.isEmpty())
            stay.GuestCounts = guests;
        if (!s.Rates.isEmpty()) {
            THSRoomRate rate;
            QList<THSRate> rates;
            for (const auto &[day, amount] : s.Rates) {
                THSRate x;
                x.EffectiveDate = TDateTime::fromDate(day);
                x.BaseAmountAfterTax = amount;
                rates << x;
            }
            rate.Rates = rates;
            stay.RoomRates = QList<THSRoomRate>{rate};
        }
        list << stay;
    }
    if (!list.isEmpty())
        r.RoomStays = list;
    THSResGlobalInfo g;
    g.HotelReservationIDs = QList<THSHotelReservationID>{{14, S("BookingCom"), S("Booking.com"), S(" BK-") + uniqueId, {}},
                                                         {34, {}, {}, id34, {}}};
    THSProfile person;
    THSCustomer anna;
    anna.GivenName = S("Anna");
    anna.Surname = S("Meier");
    THSAddress a;
    a.AddressLines = {S("Seeweg 5")};
    a.CityName = S("Berlin");
    a.PostalCode = S("10115");
    a.CountryCode = S("DE");
    anna.Address = a;
    THSTelephone phone;
    phone.PhoneNumber = S("030 1234");
    anna.Telephones = {phone};
    person.Customers = anna;
    QList<THSProfile> profiles{person};
    if (!company.isEmpty()) {
        THSProfile p;
        THSCompany c;
        c.CompanyName = company;
        p.Companies = c;
        profiles << p;
    }
    g.Profiles = profiles;
    r.ResGlobalInfo = g;
    return r;
}

// Stores the reservations and marks them confirmed, as the transfer leaves them.
inline void StageAll(QList<THSReservation> list)
{
    for (THSReservation &r : list)
        StoreHSReservation(r);
    SqlRun(DM->cnMain(), S("update HSRESERVATION set HSRES_HSCONFIRMED = 1"));
}

inline const TStageStay kStageDZ{S("RT-DZ"), QDate(2027, 5, 1), QDate(2027, 5, 3), 240, {}, {}};

} // namespace HSStage
