#pragma once

// What the tests of whole channel transfers share: the deliveries of their plans, the steps of
// the staff and of the hotel between the transfers, the upgrade from earlier schemas, another
// desk's save in the middle of a takeover, and the log and the staged rows read back. Each test
// file keeps its own receiver of the transfer's statuses (a QObject with a list Statuses and the
// invokable SetHotelSpiderStatus, as the main window has), which the plans take as TReceiver.

#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/interleaving.h"
#include "common/queryplan.h"
#include "foundation/core/ansitext.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/schemaupgrade.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/statementhook.h"
#include "foundation/db/valuelist.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/datenkorrekturen.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hschannelmodel.h"
#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/hotelspider/hstest.h"

#include <QDomDocument>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <memory>

inline QString ChLogText()
{
    TXMLLogWriter::Flush();
    QFile f(HSLog::HSXMLLogPath());
    return f.open(QIODevice::ReadOnly) ? FromAnsi(f.readAll()) : QString();
}

inline QStringList ChSettings()
{
    return HSTest::kHSRooms
        + QStringList {HSTest::HSSettingsRow(4),
                       S("update HOTELSPIDER set HS_READRES = 1, HS_READRESSTART = '%1'")
                           .arg(TDateTime::fromDate(QDate::currentDate().addDays(-1)).toSqlText())};
}

inline QString ChCount(const QSqlDatabase &cn, const char *table)
{
    return HSTest::HSRows(cn, S("select count(*) from ") + QString::fromLatin1(table)).value(0);
}

// One delivery of a test: status, unique id R-<id>, the portal's id BK-<id> (type 14), the
// type-34 id X-<link>, the channel's stamps, a guest with a surname (unless it carries no
// customer profile) and one stay per room type.
struct TChDelivery
{
    QByteArray Status = "Book";
    int Id = 1;
    int Link = 1; // 0: no type-34 id
    QString Created = S("2027-04-20T10:00:00"); // empty: none
    QString Modified; // LastModifyDateTime; empty: none
    QDate Von = QDate(2027, 5, 1), Bis = QDate(2027, 5, 3);
    QStringList Rooms = {S("RT-DZ")};
    QString Surname = S("Meier");
    bool Profile = true; // false: no <Profiles>, as many a cancellation
    bool Portal = true; // carries the type-14 id
    int PortalId = 0; // the type-14 id is BK-<PortalId>; 0: BK-<Id>
    QString Context = S("Booking.com"); // its source context
    bool Padded = false; // the ids' values and source context delivered between blanks
    QString Pad; // else between this (XML: a character reference stays what it names)
    bool Lower = false; // the ids' values and source context in lower case ("bk-1", "x-1")

    QByteArray Xml() const
    {
        QString stays;
        if (Status != "Cancel")
            for (const QString &room : Rooms)
                stays += S("<RoomStay><RoomTypes><RoomType RoomID=\"%1\"/></RoomTypes>"
                           "<TimeSpan Start=\"%2\" End=\"%3\"/>"
                           "<Total AmountAfterTax=\"200.00\" CurrencyCode=\"EUR\"/></RoomStay>")
                             .arg(room, Von.toString(Qt::ISODate), Bis.toString(Qt::ISODate));
        if (!stays.isEmpty())
            stays = S("<RoomStays>") + stays + S("</RoomStays>");
        QString ids;
        const QString pad = Padded ? S(" ") : Pad;
        const QString context = Lower ? Context.toLower() : Context;
        if (Portal)
            ids += S("<HotelReservationID ResID_Type=\"14\" ResID_Value=\"%3%4-%1%3\" "
                     "ResID_Source=\"BookingCom\" ResID_SourceContext=\"%2\" "
                     "ResID_Date=\"2027-04-20T09:15:00\"/>")
                       .arg(PortalId == 0 ? Id : PortalId)
                       .arg(context.isEmpty() ? context : pad + context + pad, pad,
                            Lower ? S("bk") : S("BK"));
        if (Link != 0)
            ids += S("<HotelReservationID ResID_Type=\"34\" ResID_Value=\"%2%3-%1%2\"/>")
                       .arg(Link)
                       .arg(pad, Lower ? S("x") : S("X"));
        const QString modified
            = Modified.isEmpty() ? QString() : S(" LastModifyDateTime=\"%1\"").arg(Modified);
        const QString created
            = Created.isEmpty() ? QString() : S(" CreateDateTime=\"%1\"").arg(Created);
        const QString profiles = !Profile
            ? QString()
            : S("<Profiles><ProfileInfo><Profile ProfileType=\"1\"><Customer><PersonName>"
                "<GivenName>Anna</GivenName><Surname>%1</Surname></PersonName></Customer>"
                "</Profile></ProfileInfo></Profiles>")
                  .arg(Surname);
        return S("<HotelReservation ResStatus=\"%1\"%2%3>"
                 "<UniqueID Type=\"14\" ID=\"R-%4\"/>%5<ResGlobalInfo><HotelReservationIDs>%6"
                 "</HotelReservationIDs>%7</ResGlobalInfo></HotelReservation>")
            .arg(QString::fromLatin1(Status), created, modified, QString::number(Id), stays, ids,
                 profiles)
            .toUtf8();
    }
};

// The deliveries of the cancellation tests: B1 books R-1 at 10:00; K0 and K2 cancel X-1
// under the unique id R-2 at 09:00 and 11:00; L3 books R-3, also X-1, at 12:00. B9 books R-9
// (portal id BK-9, no type-34 id) at 08:00; K1 cancels X-1 under R-2 at 09:00 and carries BK-9.
inline QByteArray ChCancelPlanDelivery(const QString &code)
{
    TChDelivery d;
    if (code == u"B1")
        return d.Xml();
    if (code == u"B9") {
        d.Id = 9;
        d.Link = 0;
        d.Created = S("2027-04-20T08:00:00");
        d.Von = QDate(2027, 5, 20);
        d.Bis = QDate(2027, 5, 22);
        return d.Xml();
    }
    if (code == u"K1") {
        d.Status = "Cancel";
        d.Id = 2;
        d.PortalId = 9;
        d.Created = S("2027-04-20T09:00:00");
        return d.Xml();
    }
    if (code == u"K0" || code == u"K2") {
        d.Status = "Cancel";
        d.Id = 2;
        d.Portal = false;
        d.Created = code == u"K0" ? S("2027-04-20T09:00:00") : S("2027-04-20T11:00:00");
        return d.Xml();
    }
    if (code == u"L3") {
        d.Id = 3;
        d.Created = S("2027-04-20T12:00:00");
        d.Von = QDate(2027, 5, 10);
        d.Bis = QDate(2027, 5, 12);
        return d.Xml();
    }
    qFatal("unknown delivery");
}

// A reservation without unique id: portal id BK-7, one stay, a guest named Meier; the test
// replaces parts of it.
inline QByteArray ChWithoutId()
{
    return "<HotelReservation ResStatus=\"Book\" CreateDateTime=\"2027-04-20T10:00:00\">"
           "<RoomStays><RoomStay><RoomTypes><RoomType RoomID=\"RT-DZ\"/></RoomTypes>"
           "<TimeSpan Start=\"2027-05-01\" End=\"2027-05-03\"/>"
           "<Total AmountAfterTax=\"200.00\" CurrencyCode=\"EUR\"/></RoomStay></RoomStays>"
           "<ResGlobalInfo><HotelReservationIDs><HotelReservationID ResID_Type=\"14\" "
           "ResID_Value=\"BK-7\" ResID_Source=\"BookingCom\" ResID_SourceContext=\"Booking.com\"/>"
           "</HotelReservationIDs><Profiles><ProfileInfo><Profile ProfileType=\"1\"><Customer>"
           "<PersonName><GivenName>Anna</GivenName><Surname>Meier</Surname></PersonName>"
           "</Customer></Profile></ProfileInfo></Profiles></ResGlobalInfo></HotelReservation>";
}

// The deliveries of the staff's plans, all of R-1 (type-34 id X-1): B books it at 10:00, M
// modifies it at 10:30 (one night longer), C cancels it under its own id at 11:00, K under the
// unique id R-2 at 11:00, P under R-2 by the portal's id alone (BK-1) at 11:00; U sends the
// booking again at 10:15 with a room type the hotel does not map; N sends it anew at 12:00
// under the unique id R-3 with the portal's id BK-1, without type-34 id, from 10 May; n the same
// without any stamp, Y the same with the type-34 id X-1. F modifies
// it (two nights longer) stamped in 2099, a stamp that counts as none; s cancels it under its
// own id at 10:15, older than M, and x is s without a customer profile; Z books it (three
// nights longer) without any stamp.
inline QByteArray ChStaffPlanDelivery(QChar code)
{
    TChDelivery d;
    switch (code.unicode()) {
    case u'B':
        break;
    case u'F':
        d.Status = "Modify";
        d.Modified = S("2099-01-01T00:00:00");
        d.Bis = QDate(2027, 5, 5);
        break;
    case u'x':
        d.Profile = false;
        [[fallthrough]];
    case u's':
        d.Status = "Cancel";
        d.Link = 0;
        d.Modified = S("2027-04-20T10:15:00");
        break;
    case u'Z':
        d.Created.clear();
        d.Bis = QDate(2027, 5, 6);
        break;
    case u'U':
        d.Modified = S("2027-04-20T10:15:00");
        d.Rooms = {S("RT-QQ")};
        break;
    case u'P':
        d.Status = "Cancel";
        d.Id = 2;
        d.PortalId = 1;
        d.Link = 0;
        d.Created = S("2027-04-20T11:00:00");
        break;
    case u'N':
    case u'n':
    case u'Y':
        d.Id = 3;
        d.PortalId = 1;
        d.Link = code == u'Y' ? 1 : 0;
        d.Created = code == u'n' ? QString() : S("2027-04-20T12:00:00");
        d.Von = QDate(2027, 5, 10);
        d.Bis = QDate(2027, 5, 12);
        break;
    case u'M':
        d.Status = "Modify";
        d.Modified = S("2027-04-20T10:30:00");
        d.Bis = QDate(2027, 5, 4);
        break;
    case u'C':
        d.Status = "Cancel";
        d.Link = 0;
        d.Modified = S("2027-04-20T11:00:00");
        break;
    case u'K':
        d.Status = "Cancel";
        d.Id = 2;
        d.Portal = false;
        d.Created = S("2027-04-20T11:00:00");
        break;
    default:
        qFatal("unknown delivery");
    }
    return d.Xml();
}

// The staff handles every row of the inbox: "S" confirms it ("Bestätigen"), "D" dismisses it.
inline void ChStaffStep(QChar step)
{
    for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
        if (step == u'D')
            DismissHSInboxRow(row);
        else
            (void)ConfirmHSInboxRow(row);
    }
}

// One step of the plans of the portal's id: a delivery (true, into d), or what the staff or the
// hotel does between them (false).
inline bool ChPortalStep(const QSqlDatabase &cn, QChar code, TChDelivery &d)
{
    d.Link = 0;
    d.PortalId = 1;
    switch (code.unicode()) {
    case u'B': // R-1, booked at 10:00, or (b) without type-34 id; (T) its ids padded
    case u'T':
        d.Link = 1;
        d.Padded = code == u'T';
        break;
    case u'b':
        break;
    case u'D': // R-5, its own reservation, from 10 May; "=" gives it the portal's id
               // BK-1
        d.Id = d.Link = d.PortalId = 5;
        d.Von = QDate(2027, 5, 10);
        d.Bis = QDate(2027, 5, 12);
        break;
    case u'P': // cancelled by R-2 at 11:00, or (p) at 9:00; (Q) its id padded
    case u'p':
    case u'Q':
        d.Status = "Cancel";
        d.Id = 2;
        d.Created = code == u'p' ? S("2027-04-20T09:00:00") : S("2027-04-20T11:00:00");
        d.Padded = code == u'Q';
        break;
    case u'L': // cancelled by R-2 at 11:00 by the type-34 id alone; (J) padded
    case u'J':
        d.Status = "Cancel";
        d.Id = 2;
        d.Portal = false;
        d.Link = 1;
        d.Created = S("2027-04-20T11:00:00");
        d.Padded = code == u'J';
        break;
    case u'C': // cancelled under its own unique id at 11:00
        d.Status = "Cancel";
        d.Modified = S("2027-04-20T11:00:00");
        break;
    case u'R': // sent under the unique id R-3 at 10:30, or (N) anew at 12:00, (n)
    case u'N': // without a stamp; (y) anew at 12:00 with the portal's id BK-3 and the type-34
    case u'n': // id X-1
    case u'y':
        d.Id = 3;
        if (code == u'y') {
            d.PortalId = 3;
            d.Link = 1;
        }
        d.Created = code == u'R'           ? S("2027-04-20T10:30:00")
            : code == u'N' || code == u'y' ? S("2027-04-20T12:00:00")
                                           : QString();
        d.Von = QDate(2027, 5, 10);
        d.Bis = QDate(2027, 5, 12);
        break;
    case u'=':
        SqlRun(cn,
               S("update HSHOTELRESERVATIONID set HSHR_RESIDVALUE = 'BK-1' "
                 "where HSHR_RESIDVALUE = 'BK-5'"));
        return false;
    case u'X': // the guests are checked in, or (x) the check-in is undone
        SqlRun(cn, S("update RES set RES_STATUS = 1, RES_TYP = 0"));
        return false;
    case u'x':
        SqlRun(cn, S("update RES set RES_STATUS = 0, RES_TYP = 1"));
        return false;
    case u'O': // stored by an earlier version
        SqlRun(cn, S("update HSRESERVATION set HSRES_QSANEW = 0"));
        return false;
    case u'Z': // every double room is taken from 10 to 12 May by the staff's booking 900
        SqlRun(cn, S("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (900, 1)"));
        for (const int room : {101, 102, 103})
            SqlRun(cn,
                   S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_TYP, "
                     "RES_VON, RES_BIS) values (%1, 900, %2, 'DZ', 1, '%3', '%4')")
                       .arg(800 + room)
                       .arg(room)
                       .arg(TDateTime::fromDate(QDate(2027, 5, 10)).toSqlText(),
                            TDateTime::fromDate(QDate(2027, 5, 12)).toSqlText()));
        return false;
    case u'v': // R-9 at 13:00, or (u) without a stamp, with the ids of y: sent once more
    case u'u':
        d.Id = 9;
        d.PortalId = 3;
        d.Link = 1;
        d.Created = code == u'v' ? S("2027-04-20T13:00:00") : QString();
        d.Von = QDate(2027, 5, 10);
        d.Bis = QDate(2027, 5, 12);
        break;
    case u'e': // R-9 at 12:15 with the ids of y, before their cancellation at 12:30
        d.Id = 9;
        d.PortalId = 3;
        d.Link = 1;
        d.Created = S("2027-04-20T12:15:00");
        d.Von = QDate(2027, 5, 10);
        d.Bis = QDate(2027, 5, 12);
        break;
    case u'f': // R-10 with the ids of y at 14:00, (g) without a stamp, (h) at 12:20
    case u'g':
    case u'h':
        d.Id = 10;
        d.PortalId = 3;
        d.Link = 1;
        d.Created = code == u'f' ? S("2027-04-20T14:00:00")
            : code == u'h'       ? S("2027-04-20T12:20:00")
                                 : QString();
        d.Von = QDate(2027, 5, 10);
        d.Bis = QDate(2027, 5, 12);
        break;
    case u'r': // R-1 sent again without a stamp
        d.Link = 1;
        d.Created.clear();
        break;
    case u'K': // cancelled by R-4 at 12:30 by the type-34 id alone
        d.Status = "Cancel";
        d.Id = 4;
        d.Portal = false;
        d.Link = 1;
        d.Created = S("2027-04-20T12:30:00");
        break;
    case u'c': // R-3 of y cancelled under its own unique id at 12:30
        d.Status = "Cancel";
        d.Id = 3;
        d.PortalId = 3;
        d.Link = 1;
        d.Created = S("2027-04-20T12:00:00");
        d.Modified = S("2027-04-20T12:30:00");
        break;
    case u'H': // the staff add room 103 from 20 to 22 May to the booking of R-3 by hand
        SqlRun(cn,
               S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_TYP, RES_VON, "
                 "RES_BIS) select 903, HSRES_QSBUCHNR, 103, 'DZ', 1, '%1', '%2' from "
                 "HSRESERVATION where HSRES_UNIQUEID = 'R-3'")
                   .arg(TDateTime::fromDate(QDate(2027, 5, 20)).toSqlText(),
                        TDateTime::fromDate(QDate(2027, 5, 22)).toSqlText()));
        return false;
    case u'<': // the staged rows of R-1 sort first by their key, or (>) last
    case u'>': {
        const QString key = code == u'<' ? S("'{00000000-0000-0000-0000-000000000001}'")
                                         : S("'{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}'");
        const QString r1 = S("(select HSRES_GUID from HSRESERVATION where HSRES_UNIQUEID = 'R-1')");
        for (const auto &[table, column] : {std::pair {"HSRESGLOBALINFO", "HSGI_HSRESGUID"},
                                            std::pair {"HSRESGUEST", "HSRG_HSRESGUID"},
                                            std::pair {"HSRESROOMSTAY", "HSRS_HSRESGUID"}})
            SqlRun(cn,
                   S("update %1 set %2 = %3 where %2 = %4")
                       .arg(QLatin1StringView(table), QLatin1StringView(column), key, r1));
        SqlRun(cn,
               S("update HSRESERVATION set HSRES_GUID = %1 where HSRES_UNIQUEID = 'R-1'").arg(key));
        return false;
    }
    case u'd': { // the staff delete the newest booking at the desk
        const int nr = HSTest::HSRows(cn, S("select max(BUCH_NR) from BUCH")).value(0).toInt();
        TBuchung b;
        if (!b.LoadBuchung(nr) || !b.DeleteBuchung(nr))
            qFatal("the booking could not be deleted");
        return false;
    }
    case u'k': // R-9 of v cancelled under its own unique id at 15:00
        d.Status = "Cancel";
        d.Id = 9;
        d.PortalId = 3;
        d.Link = 1;
        d.Created = S("2027-04-20T13:00:00");
        d.Modified = S("2027-04-20T15:00:00");
        break;
    case u'W': // the staff takes the rows of a reservation not booked out ("Löschen")
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResStatus == 1 && row.BuchNr == 0)
                DismissHSInboxRow(row);
        return false;
    default:
        qFatal("unknown step");
    }
    return true;
}

// The records of what a cancellation under another unique id marked, and of the cancelled
// booking a reservation was booked anew in place of.
inline const QStringList kChMarksRecord = {S("HSRES_QSCANCELLEDBY"), S("HSRES_QSMARKSKEPT")};
inline const QStringList kChBookedAnewRecord = {S("HSRES_QSANEWOF")};

// The database as an earlier schema left it, without the columns given (by default the record of
// the cancelled booking a reservation was booked anew in place of), and its tables upgraded as
// `gastrion-admin upgrade` does it. (Its corrections of stored rows change nothing of these
// records; they would take the plans' stamps of 2027 for implausible.)
inline void ChUpgradeFromBeforeTheBookedAnewRecord(TTestDataModule &m,
                                                   const QStringList &columns = kChBookedAnewRecord)
{
    const QSqlDatabase cn = m.Conn();
    for (const QString &column : columns) {
        // That schema had no index on it either (SQLite drops no indexed column).
        if (const QString index = SchemaIndexName(S("HSRESERVATION"), column); !index.isEmpty())
            SqlRun(cn, S("drop index %1").arg(index));
        SqlRun(cn, S("alter table HSRESERVATION drop column %1").arg(column));
    }
    // The upgrade needs the database to itself: the connection that drew numbers beside the
    // saves goes too.
    m.Db->CloseKeptConnection();
    DDBasic->ForgetConnectionState();
    const bool sqlite = DbKindOf(cn) == TDbKind::Sqlite;
    QString wait;
    if (sqlite) {
        QSqlQuery q = SqlRun(cn, S("PRAGMA busy_timeout"));
        QVERIFY(q.next());
        wait = q.value(0).toString();
    }
    RewriteTablesForIndexes(cn);
    QVERIFY(!SchemaUpgrade::Upgrade(cn, BuiltInSchema()).isEmpty());
    // The administration program ends after the upgrade and so gives back the file lock it took
    // in SQLite's exclusive mode; here the program's own connection goes on.
    if (sqlite) {
        SqlRun(cn, S("PRAGMA locking_mode = NORMAL"));
        SqlRun(cn, S("PRAGMA busy_timeout = %1").arg(wait));
        SqlRun(cn, S("select count(*) from sqlite_schema"));
    }
}

// While it lives, the upgrade's corrections judge stored stamps as on the afternoon of the
// plans' deliveries (20.04.2027, HSCorrectionsNow): their stamps are plausible then, a stamp more
// than a day after it is not.
struct TChCorrectionsOnThePlansDay
{
    TChCorrectionsOnThePlansDay()
    {
        HSCorrectionsNow
            = [] { return QDateTime(QDate(2027, 4, 20), QTime(15, 0), QTimeZone::utc()); };
    }
    ~TChCorrectionsOnThePlansDay() { HSCorrectionsNow = nullptr; }
    TChCorrectionsOnThePlansDay(const TChCorrectionsOnThePlansDay &) = delete;
    TChCorrectionsOnThePlansDay &operator=(const TChCorrectionsOnThePlansDay &) = delete;
};

// Runs a plan of ChPortalStep: transfers split by "|", each after the steps before it.
template<class TReceiver>
inline void ChRunPortalPlan(const QSqlDatabase &cn, THSChannelModel &channel, TReceiver &receiver,
                            const QString &plan, const QString &context)
{
    for (const QString &transfer : plan.split(u'|')) {
        bool deliver = false;
        for (const QChar code : transfer) {
            TChDelivery d;
            d.Context = context;
            if (!ChPortalStep(cn, code, d))
                continue;
            channel.Deliver(d.Xml());
            deliver = true;
        }
        if (deliver)
            channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
    }
}

// Runs the plan before, then, where columns are dropped, upgrades from the schema without them
// and runs the plan after.
template<class TReceiver>
inline void ChRunUpgradedPlan(TTestDataModule &m, THSChannelModel &channel, TReceiver &receiver,
                              const QString &before, const QStringList &dropped,
                              const QString &after)
{
    const QString context = S("Booking.com");
    ChRunPortalPlan(m.Conn(), channel, receiver, before, context);
    if (QTest::currentTestFailed() || dropped.isEmpty())
        return;
    ChUpgradeFromBeforeTheBookedAnewRecord(m, dropped);
    if (QTest::currentTestFailed())
        return;
    ChRunPortalPlan(m.Conn(), channel, receiver, after, context);
}

// A column of the staged reservation of the unique id, not the stale one.
inline QString ChStaged(const QSqlDatabase &cn, const char *uniqueId, const char *column)
{
    return HSTest::HSRows(cn,
                          S("select %1 from HSRESERVATION where HSRES_UNIQUEID = '%2' and "
                            "HSRES_QSSTALE = 0")
                              .arg(QLatin1StringView(column), QLatin1StringView(uniqueId)))
        .value(0);
}

// The statements of a transfer, each as run.
template<class TReceiver>
inline QStringList ChStatements(THSChannelModel &channel, TReceiver &receiver)
{
    QStringList statements;
    BeforeSqlStatement = [&](const QString &sql) { statements << sql.simplified(); };
    channel.Transfer(&receiver);
    BeforeSqlStatement = nullptr;
    return statements;
}

// Another desk's save, started on a thread of its own before the n-th statement of the work
// on the calling thread: that work goes on once the save ended, or once it waits at its BEGIN
// for the embedded database's write lock the work holds. Whether it waited is read from the
// statements, not from the clock.
class TChOtherDesk
{
public:
    TChOtherDesk(int n, std::function<bool()> save, bool embedded)
        : m_stopAt(n), m_save(std::move(save)), m_embedded(embedded)
    {
        m_main = QThread::currentThread();
        BeforeSqlStatement = [this](const QString &sql) { Statement(sql); };
    }
    ~TChOtherDesk() { Join(); }
    // After the work: the other desk's save has ended.
    void Join()
    {
        BeforeSqlStatement = nullptr;
        if (m_desk && !m_desk->wait(60000))
            qFatal("The other desk's save did not end.");
    }

    bool Started() const { return m_desk != nullptr; }
    bool Waited = false;
    std::atomic<bool> Saved {false};
    QStringList Messages() const { return m_messages.Of(m_desk.get()); }

private:
    void Statement(const QString &sql)
    {
        if (QThread::currentThread() != m_main) {
            if (StartsWith(sql, "BEGIN"))
                m_atBegin.release();
            return;
        }
        if (++m_count == m_stopAt) {
            auto context = TBuchungContext::ForWorker();
            m_desk.reset(QThread::create([this, context] {
                TUseWorkContext use(context);
                Saved = m_save();
                m_done.release();
            }));
            m_desk->start();
            if (m_embedded && m_inTransaction) {
                // One writer at a time: the save waits at its BEGIN, or ends without one.
                for (;;) {
                    if (m_done.tryAcquire(1, 10))
                        break;
                    if (m_atBegin.tryAcquire(1, 10)) {
                        Waited = true;
                        break;
                    }
                }
            } else {
                m_done.acquire();
            }
        }
        if (StartsWith(sql, "BEGIN"))
            m_inTransaction = true;
        else if (StartsWith(sql, "COMMIT") || StartsWith(sql, "ROLLBACK"))
            m_inTransaction = false;
    }

    int m_stopAt, m_count = 0;
    std::function<bool()> m_save;
    bool m_embedded, m_inTransaction = false;
    QThread *m_main = nullptr;
    std::unique_ptr<QThread> m_desk;
    QSemaphore m_done, m_atBegin;
    TWorkerMessages m_messages;
};

// HSSentAnew's answer in short: "after N books|waits|not", "news N", "deleted N", "cancelled
// with N by X" (N 0: by its own cancellation), "none".
inline QString ChAnswer(const THSSentAnew &a)
{
    auto list = [](const QList<int> &l) {
        QStringList out;
        for (const int n : l)
            out << QString::number(n);
        return out.join(u',');
    };
    QStringList parts;
    if (a.AfterCancellation)
        parts << S("after %1 %2")
                     .arg(a.BuchNr)
                     .arg(a.Books       ? S("books")
                              : a.Waits ? S("waits")
                                        : S("not"));
    if (!a.NewsOf.isEmpty())
        parts << S("news ") + list(a.NewsOf);
    if (!a.Deleted.isEmpty())
        parts << S("deleted ") + list(a.Deleted);
    if (a.Cancelled())
        parts << S("cancelled with %1 by %2").arg(a.CancelledWith).arg(a.CancelledBy);
    return parts.isEmpty() ? S("none") : parts.join(S("; "));
}
