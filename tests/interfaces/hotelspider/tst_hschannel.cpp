#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/interleaving.h"
#include "common/queryplan.h"
#include "foundation/core/ansitext.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/schemaupgrade.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/statementhook.h"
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
#include <QTest>
#include <QTimeZone>

GASTRION_DB_TEST

// Takes the statuses the transfer hands over, as the main window does.
class THSChannelReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};

namespace {

QString ChLogText()
{
    TXMLLogWriter::Flush();
    QFile f(HSLog::HSXMLLogPath());
    return f.open(QIODevice::ReadOnly) ? FromAnsi(f.readAll()) : QString();
}

QStringList ChSettings()
{
    return HSTest::kHSRooms
        + QStringList {HSTest::HSSettingsRow(4),
                       S("update HOTELSPIDER set HS_READRES = 1, HS_READRESSTART = '%1'")
                           .arg(TDateTime::fromDate(QDate::currentDate().addDays(-1)).toSqlText())};
}

QString ChCount(const QSqlDatabase &cn, const char *table)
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

// The deliveries of the cancellation tests: B1 books R-1 (X-1) at 10:00; K0 and K2 cancel X-1
// under the unique id R-2 at 09:00 and 11:00; L3 books R-3, also X-1, at 12:00. B9 books R-9
// (portal id BK-9, no type-34 id) at 08:00; K1 cancels X-1 under R-2 at 09:00 and carries BK-9.
QByteArray ChCancelPlanDelivery(const QString &code)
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
QByteArray ChWithoutId()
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
QByteArray ChStaffPlanDelivery(QChar code)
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
void ChStaffStep(QChar step)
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
bool ChPortalStep(const QSqlDatabase &cn, QChar code, TChDelivery &d)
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
    case u'X': // the guests are checked in, or (x) out again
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
const QStringList kChMarksRecord = {S("HSRES_QSCANCELLEDBY"), S("HSRES_QSMARKSKEPT")};
const QStringList kChBookedAnewRecord = {S("HSRES_QSANEWOF")};

// The database as an earlier schema left it, without the columns given (by default the record of
// the cancelled booking a reservation was booked anew in place of), and its tables upgraded as
// `gastrion-admin upgrade` does it. (Its corrections of stored rows change nothing of these
// records; they would take the plans' stamps of 2027 for implausible.)
void ChUpgradeFromBeforeTheBookedAnewRecord(TTestDataModule &m,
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
    QVERIFY(!SchemaUpgrade::Upgrade(cn, BuiltInSchema()).isEmpty());
    // The administration program ends after the upgrade and so gives back the file lock it took
    // in SQLite's exclusive mode; here the program's own connection goes on.
    if (sqlite) {
        SqlRun(cn, S("PRAGMA locking_mode = NORMAL"));
        SqlRun(cn, S("PRAGMA busy_timeout = %1").arg(wait));
        SqlRun(cn, S("select count(*) from sqlite_schema"));
    }
}

// Runs a plan of ChPortalStep: transfers split by "|", each after the steps before it.
void ChRunPortalPlan(const QSqlDatabase &cn, THSChannelModel &channel, THSChannelReceiver &receiver,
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
void ChRunUpgradedPlan(TTestDataModule &m, THSChannelModel &channel, THSChannelReceiver &receiver,
                       const QString &before, const QStringList &dropped, const QString &after)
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
QString ChStaged(const QSqlDatabase &cn, const char *uniqueId, const char *column)
{
    return HSTest::HSRows(cn,
                          S("select %1 from HSRESERVATION where HSRES_UNIQUEID = '%2' and "
                            "HSRES_QSSTALE = 0")
                              .arg(QLatin1StringView(column), QLatin1StringView(uniqueId)))
        .value(0);
}

// The statements of a transfer, each as run.
QStringList ChStatements(THSChannelModel &channel, THSChannelReceiver &receiver)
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
QString ChAnswer(const THSSentAnew &a)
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

} // namespace

class TestHSChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // The model: a confirmation removes what carries its ids, the rest comes again; a failed
    // confirmation removes nothing.
    void channelModel_removesWhatAConfirmationCarries()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel(HSInProcess::TTransport::Https);
        THSChannelReceiver receiver;
        TChDelivery one;
        TChDelivery two;
        two.Id = 2;
        two.Link = 2;
        two.Von = QDate(2027, 5, 10);
        two.Bis = QDate(2027, 5, 12);
        channel.Deliver({one.Xml(), two.Xml()});
        channel.Transfer(&receiver, THSChannelModel::TConfirm::Fails);
        QCOMPARE(channel.Pending().size(), 2);
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("2"));
    }

    // A cancellation sent under another unique id cancels, once, what is stored of its
    // reservation stamped no later than itself; the channel's stamps decide which delivery is
    // later, the order in the answer only where they are equal. What a cancellation removes or
    // stops is named in the log. Nothing stays pending.
    void cancellationUnderAnotherId_byTheChannelsStamps_data()
    {
        QTest::addColumn<QString>("plan"); // transfers split by "|", deliveries by " "
        QTest::addColumn<int>("rooms"); // room reservations left
        QTest::addColumn<bool>("cancels"); // the log names R-1 cancelled by R-2
        QTest::newRow("cancellation, then its reservation stamped earlier")
            << S("K2|B1") << 0 << true;
        QTest::newRow("in one answer, cancellation listed first, stamped later")
            << S("K2 B1") << 0 << true;
        QTest::newRow("cancellation, then its reservation stamped later")
            << S("K0|B1") << 1 << false;
        QTest::newRow("in one answer, reservation stamped after the cancellation")
            << S("K0 B1") << 1 << false;
        QTest::newRow("cancellation stamped earlier, after the booking")
            << S("B1 K0") << 1 << false;
        QTest::newRow("booked, then cancelled") << S("B1|K2") << 0 << true;
        QTest::newRow("booked and cancelled in one answer") << S("B1 K2") << 0 << true;
        // Sent anew under a new unique id and stamped after the cancellation: booked again.
        QTest::newRow("cancelled, then booked again under a new id") << S("B1|K2|L3") << 1 << true;
        QTest::newRow("all in one answer") << S("B1 K2 L3") << 1 << true;
        // Its type-34 link names only a reservation stamped after it: the portal's id it carries
        // names no other booking.
        QTest::newRow("linked reservation stamped later, another booking of the portal's id")
            << S("B9 B1|K1") << 2 << false;
        QTest::newRow("cancellation finding nothing, a later booking") << S("K2|L3") << 1 << false;
        QTest::newRow("cancellation finding nothing, a later booking in one answer")
            << S("K2 L3") << 1 << false;
    }
    void cancellationUnderAnotherId_byTheChannelsStamps()
    {
        QFETCH(QString, plan);
        QFETCH(int, rooms);
        QFETCH(bool, cancels);
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChannelReceiver receiver;
        for (const QString &transfer : plan.split(u'|')) {
            for (const QString &code : transfer.split(u' '))
                channel.Deliver(ChCancelPlanDelivery(code));
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QVERIFY(ChCount(m.Conn(), "BUCH").toInt() <= 2);
        }
        channel.Settle(&receiver);
        QCOMPARE(channel.SentForEver(), QStringList());
        QCOMPARE(ChCount(m.Conn(), "RES"), QString::number(rooms));
        // The rooms left are those of the booking stamped after the cancellation.
        if (plan.contains(S("L3")) && rooms > 0)
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_VON from RES")).value(0).left(10),
                     S("2027-05-10"));
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(log.contains(S("Stornierung R-2: Reservierung R-1 storniert")) == cancels,
                 qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(S("nicht übernommen")), qPrintable(log.right(3000)));
    }

    // A cancellation under another unique id that the booking model refuses to apply in part or
    // whole: the log names the rooms it removed, says when none was removed yet, and gives the
    // booking's own reason; the takeover tries again.
    void cancellationLog_saysWhyTheBookingKeptItsRooms_data()
    {
        QTest::addColumn<QString>("checkIn"); // the room types whose guests are checked in
        QTest::addColumn<QString>("line"); // what the log says of the cancellation
        const QString refused = S("(Die Belegung ist bereits eingecheckt und kann daher nicht "
                                  "storniert werden).");
        QTest::newRow("none removed")
            << S("'DZ', 'EZ'")
            << S("Stornierung R-2: Reservierung R-1 storniert; noch kein Zimmer aus Buchung 1 "
                 "entfernt ")
                + refused;
        QTest::newRow("one of two removed")
            << S("'DZ'")
            << S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 entfernt: Zimmer 201 "
                 "vom 01.05.2027 bis 03.05.2027; nicht jedes Zimmer konnte schon entfernt werden ")
                + refused;
        // (The rooms of one day in either order.)
        QTest::newRow("all removed")
            << S("''")
            << S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 entfernt: Zimmer ");
    }
    void cancellationLog_saysWhyTheBookingKeptItsRooms()
    {
        QFETCH(QString, checkIn);
        QFETCH(QString, line);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        TChDelivery book;
        book.Rooms = {S("RT-DZ"), S("RT-EZ")};
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("2"));
        SqlRun(
            m.Conn(),
            S("update RES set RES_STATUS = 1, RES_TYP = 0 where RES_OBJTYP in (%1)").arg(checkIn));
        const qsizetype logStart = ChLogText().size();
        channel.Deliver(ChCancelPlanDelivery(S("K2")));
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(log.contains(line), qPrintable(log.right(3000)));
        // Nothing is said to be left where the booking gave up every room.
        QCOMPARE(log.contains(S("noch kein Zimmer")) || log.contains(S("nicht jedes Zimmer")),
                 line.endsWith(u')') || line.endsWith(S(").")));
    }

    // Another desk changes the price of a lodging position of a booked channel reservation
    // while the channel's cancellation of it is taken over. Committed before the takeover's
    // transaction: the takeover reads the change and removes the room with its positions.
    // Committed after the takeover read the positions and before it takes the booking's lock
    // (PostgreSQL; on the embedded database the other desk waits for the takeover's write lock
    // from its transaction's start, and its own save is refused): the takeover deletes no
    // position it did not read as stored; it writes nothing, shows no box, its log line (which
    // the inbox row takes) gives what became of the position and that the next transfer tries
    // again, and the next transfer removes the room. Refused once more at the count that holds
    // the reservation back, the line says only that it is held back.
    void cancellationTakeover_againstAnotherDesksPositionChange_data()
    {
        QTest::addColumn<bool>("beforeTheRead"); // the other desk at the takeover's BEGIN
        QTest::addColumn<bool>("held"); // refused again at the count that holds it back
        QTest::newRow("before the takeover's transaction") << true << false;
        QTest::newRow("between the takeover's read and its lock") << false << false;
        QTest::newRow("between the takeover's read and its lock, until held back") << false << true;
    }
    void cancellationTakeover_againstAnotherDesksPositionChange()
    {
        QFETCH(bool, beforeTheRead);
        QFETCH(bool, held);
        const auto booked = [](THSChannelModel &channel, THSChannelReceiver &receiver) {
            channel.Deliver(ChCancelPlanDelivery(S("B1")));
            channel.Transfer(&receiver);
            channel.Deliver(ChCancelPlanDelivery(S("K2")));
        };
        // Where the takeover starts the transaction that removes the room, and where it takes
        // the booking's lock in it (the statement that counts up the booking's version).
        int beginAt = 0, lockAt = 0;
        {
            TTestDataModule dry(QString(), ChSettings());
            THSChannelModel channel(HSInProcess::TTransport::InProcess);
            THSChannelReceiver receiver;
            booked(channel, receiver);
            const QStringList statements = ChStatements(channel, receiver);
            QCOMPARE(ChCount(dry.Conn(), "RES"), S("0"));
            for (int i = 0; i < statements.size() && lockAt == 0; ++i)
                if (StartsWith(statements[i], "BEGIN"))
                    beginAt = i + 1;
                else if (statements[i].contains(S("BUCH_VERSION + 1"), Qt::CaseInsensitive))
                    lockAt = i + 1;
        }
        QVERIFY(beginAt > 0 && lockAt > beginAt);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel(HSInProcess::TTransport::InProcess);
        THSChannelReceiver receiver;
        booked(channel, receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
        const int pos = RaceScalar(m.Conn(),
                                   S("select min(LK_POS) from LEISTKONTO where "
                                     "LK_VONRESNR <> 0 and LK_SUMME <> 0"));
        QVERIFY(pos > 0);
        const int positions = RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO"));
        const qsizetype logStart = ChLogText().size();
        const bool embedded = DbKindOf(m.Conn()) == TDbKind::Sqlite;
        const auto otherDesk = [&](double summe) {
            return [&, summe] {
                TLeistKonten other;
                if (!other.LoadKonten(1))
                    return false;
                TLeistKonto *k = nullptr;
                TLeistKontoPos *p = other.GetLstPosByPosNr(pos, k);
                if (!p)
                    return false;
                p->Summe = summe;
                p->Changed = true;
                return other.SaveKonten();
            };
        };
        TChOtherDesk run(beforeTheRead ? beginAt : lockAt, otherDesk(99), embedded);
        channel.Transfer(&receiver);
        run.Join();
        QVERIFY(run.Started());
        const QString boxes = m.Env.Msgs().Texts().join(u'\n');
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes));
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QCOMPARE(DDBasic->InTransaction(), false);
        const QString log = ChLogText().mid(logStart);
        // The position is named as the booking shows it (its price's text).
        const QString refusal = S("Die Position \"Logis Doppel\" der Buchung Nr. 1 wurde "
                                  "inzwischen in einem anderen Fenster oder an einem anderen "
                                  "Arbeitsplatz geändert.");
        if (beforeTheRead || !embedded) {
            // The other desk's save ran to its end before the takeover wrote.
            QVERIFY(!run.Waited);
            QVERIFY2(run.Saved, qPrintable(run.Messages().join(u'\n')));
        } else {
            QVERIFY(run.Waited);
        }
        if (beforeTheRead) {
            // Read with the other desk's price: the room goes, with its positions.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            QCOMPARE(RaceScalar(m.Conn(),
                                S("select count(*) from LEISTKONTO where LK_POS = %1").arg(pos)),
                     0);
            QVERIFY2(log.contains(S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 "
                                    "entfernt: Zimmer ")),
                     qPrintable(log.right(3000)));
        } else if (!embedded) {
            // Refused as a whole: the room, its positions and the other desk's price stand,
            // the cancellation is not marked; the log line gives the reason.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
            QCOMPARE(RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO")), positions);
            QCOMPARE(HSTest::HSRows(m.Conn(),
                                    S("select LK_SUMME from LEISTKONTO where LK_POS = %1").arg(pos))
                         .value(0)
                         .toDouble(),
                     99.0);
            QCOMPARE(RaceScalar(m.Conn(),
                                S("select count(*) from HSRESROOMSTAY where "
                                  "HSRS_QSCANCELED <> 0")),
                     0);
            QVERIFY2(log.contains(S("Reservierung R-2 nicht übernommen: ") + refusal
                                  + S(" Die nächste Übertragung versucht die Reservierung "
                                      "erneut.")),
                     qPrintable(log.right(3000)));
            if (held) {
                // Refused once more at the count that holds it back.
                SqlRun(m.Conn(),
                       S("update HSREFUSAL set HSRF_COUNT = %1").arg(HSRefusalsToHold - 1));
                const qsizetype again = ChLogText().size();
                TChOtherDesk more(lockAt, otherDesk(98), embedded);
                channel.Transfer(&receiver);
                more.Join();
                QVERIFY(more.Saved);
                const QString line = ChLogText().mid(again);
                QVERIFY2(line.contains(S("Reservierung R-2 nicht übernommen: ") + refusal
                                       + S(" Sie wurde %1-mal in Folge abgelehnt und wird "
                                           "zurückgestellt, bis sie unter \"Online-Buchungen\" "
                                           "freigegeben wird.")
                                             .arg(HSRefusalsToHold)),
                         qPrintable(line.right(3000)));
                QVERIFY2(!line.contains(S("Die nächste Übertragung")), qPrintable(line));
                QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
                return;
            }
        } else {
            // The other desk waited for the takeover's write lock: the room went, and the other
            // desk's save is refused, its position being gone.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            QVERIFY(!run.Saved);
            QVERIFY2(!run.Messages().isEmpty(), qPrintable(run.Messages().join(u'\n')));
        }
        // The takeover tries again and removes the room, the other desk's change read.
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(
            RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO where LK_POS = %1").arg(pos)),
            0);
    }

    // The channel cancels R-1 under its own unique id, and the takeover removes its room while
    // another desk changes the price of its lodging, committed just before the takeover counts
    // up the booking's version (PostgreSQL; on the embedded database the other desk waits for
    // the takeover's write lock from its BEGIN: the room goes, and the other desk's save is
    // refused). Refused: the room, its positions and the other desk's price stand, no box is
    // shown, and the log says once which room is not yet removed from which booking, what
    // became of the position, and that the next transfer tries the cancellation again; nothing
    // counts toward holding the reservation back, and the next transfer removes the room.
    void ownIdCancellationTakeover_againstAnotherDesksPositionChange()
    {
        const auto booked = [](THSChannelModel &channel, THSChannelReceiver &receiver) {
            channel.Deliver(ChStaffPlanDelivery(u'B'));
            channel.Transfer(&receiver);
            channel.Deliver(ChStaffPlanDelivery(u'C'));
        };
        // The takeover counts up the booking's version last.
        int lockAt = 0;
        {
            TTestDataModule dry(QString(), ChSettings());
            THSChannelModel channel(HSInProcess::TTransport::InProcess);
            THSChannelReceiver receiver;
            booked(channel, receiver);
            const QStringList statements = ChStatements(channel, receiver);
            QCOMPARE(ChCount(dry.Conn(), "RES"), S("0"));
            for (int i = 0; i < statements.size(); ++i)
                if (statements[i].contains(S("BUCH_VERSION + 1"), Qt::CaseInsensitive))
                    lockAt = i + 1;
        }
        QVERIFY(lockAt > 0);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel(HSInProcess::TTransport::InProcess);
        THSChannelReceiver receiver;
        booked(channel, receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
        const QString room = HSTest::HSRows(m.Conn(), S("select RES_OBJ from RES")).value(0);
        const int pos = RaceScalar(m.Conn(),
                                   S("select min(LK_POS) from LEISTKONTO where "
                                     "LK_VONRESNR <> 0 and LK_SUMME <> 0"));
        QVERIFY(pos > 0);
        const int positions = RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO"));
        const bool embedded = DbKindOf(m.Conn()) == TDbKind::Sqlite;
        const qsizetype logStart = ChLogText().size();
        TChOtherDesk run(
            lockAt,
            [&] {
                TLeistKonten other;
                if (!other.LoadKonten(1))
                    return false;
                TLeistKonto *k = nullptr;
                TLeistKontoPos *p = other.GetLstPosByPosNr(pos, k);
                if (!p)
                    return false;
                p->Summe = 99;
                p->Changed = true;
                return other.SaveKonten();
            },
            embedded);
        channel.Transfer(&receiver);
        run.Join();
        QVERIFY(run.Started());
        const QString boxes = m.Env.Msgs().Texts().join(u'\n');
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes));
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        const QString log = ChLogText().mid(logStart);
        if (embedded) {
            QVERIFY(run.Waited);
            QVERIFY(!run.Saved);
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            QVERIFY2(!log.contains(S("noch nicht")), qPrintable(log.right(3000)));
            return;
        }
        QVERIFY2(run.Saved, qPrintable(run.Messages().join(u'\n')));
        QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
        QCOMPARE(RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO")), positions);
        QCOMPARE(HSTest::HSRows(m.Conn(),
                                S("select LK_SUMME from LEISTKONTO where LK_POS = %1").arg(pos))
                     .value(0)
                     .toDouble(),
                 99.0);
        const QString befund = S("Die Position \"Logis Doppel\" der Buchung Nr. 1 wurde "
                                 "inzwischen in einem anderen Fenster oder an einem anderen "
                                 "Arbeitsplatz geändert");
        QVERIFY2(log.contains(S("Stornierung R-1: Zimmer %1 vom 01.05.2027 bis 03.05.2027 noch "
                                "nicht aus Buchung 1 entfernt (")
                                  .arg(room)
                              + befund
                              + S("). Die nächste Übertragung versucht die Stornierung "
                                  "erneut.")),
                 qPrintable(log.right(3000)));
        QCOMPARE(log.count(befund), 1);
        QVERIFY2(!log.contains(S("Bitte")), qPrintable(log.right(3000)));
        QCOMPARE(ChCount(m.Conn(), "HSREFUSAL"), S("0"));
        // The next transfer tries again and removes the room, the other desk's change read.
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(
            RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO where LK_POS = %1").arg(pos)),
            0);
    }

    // Every order of a booking and up to two of its modification and its cancellations (under
    // its own id and under another one), split over transfers where the staff confirms or
    // dismisses every inbox row between them. After the plan and the transfers that settle it:
    // the latest delivery the channel was told was accepted is the booking's (its dates), or
    // stands in the inbox as a change of that booking; a cancelled one holds no rooms; nothing
    // is booked twice; nothing is sent for ever. A delivery whose stamp does not order it, or
    // one older than what is stored, is applied in the order of arrival or stands in the inbox,
    // for the booking, with what the staff should know.
    void staffStepsBetweenTransfers_loseNothing_data()
    {
        QTest::addColumn<QString>("plan"); // deliveries; "|S" / "|D": a transfer, then the step
        // The latest departure the channel was told was accepted ("0": cancelled, no room left);
        // empty: that of M, else B, and none after C or K.
        QTest::addColumn<QString>("bis");
        QTest::addColumn<QString>(
            "note"); // what an inbox row of the booking tells; empty: none asked
        const QStringList gaps = {QString(), S("|S"), S("|D")};
        const QString others = S("MCK");
        // Plans without a step of the staff are the every-order test's.
        for (const QChar second : others) {
            for (const QString &gap : gaps)
                if (!gap.isEmpty())
                    QTest::newRow(qPrintable(S("B") + gap + second))
                        << S("B") + gap + second << QString() << QString();
            // Of three deliveries: a step after the booking, then the other step; or the first
            // two in one answer and a step before the third.
            for (const QChar third : others) {
                if (third == second)
                    continue;
                for (const auto &[gap1, gap2] :
                     {std::pair {gaps[1], gaps[2]}, std::pair {gaps[2], gaps[1]},
                      std::pair {gaps[0], gaps[1]}, std::pair {gaps[0], gaps[2]}}) {
                    const QString plan = S("B") + gap1 + second + gap2 + third;
                    QTest::newRow(qPrintable(plan)) << plan << QString() << QString();
                }
            }
        }
        const QString future = S("Der Zeitstempel des Channel-Managers (2099-01-01T00:00:00) ist "
                                 "unplausibel");
        const QString older = S("Stornierung vom 20.04.2027 10:15 ist älter als die Änderung vom "
                                "20.04.2027 10:30; sie wurde nicht ausgeführt. Prüfen Sie die "
                                "Buchung beim Channel-Manager.");
        const QString unstamped = S("Diese Meldung des Channel-Managers hat keinen Zeitstempel");
        // A stamp in 2099 freezes nothing: what comes after it is applied.
        QTest::newRow("B|F|M") << S("B|F|M") << S("2027-05-04") << QString();
        QTest::newRow("B|F|C") << S("B|F|C") << S("0") << QString();
        QTest::newRow("B|F|K") << S("B|F|K") << S("0") << QString();
        QTest::newRow("BF|M") << S("BF|M") << S("2027-05-04") << QString();
        QTest::newRow("B|SF") << S("B|SF") << S("2027-05-05") << future;
        // A cancellation older than the stored modification cancels nothing and stands there.
        QTest::newRow("B|M|s") << S("B|M|s") << S("2027-05-04") << older;
        QTest::newRow("BMs") << S("BMs") << S("2027-05-04") << older;
        // Also when it carries no customer.
        QTest::newRow("B|M|x") << S("B|M|x") << S("2027-05-04") << older;
        QTest::newRow("BMx") << S("BMx") << S("2027-05-04") << older;
        // The staff handled the modification's row, the booking keeps its dates.
        QTest::newRow("B|M|Ss") << S("B|M|Ss") << S("2027-05-03") << older;
        QTest::newRow("B|M|Ds") << S("B|M|Ds") << S("2027-05-03") << older;
        // One without stamp after a stamped one: the order of arrival decides.
        QTest::newRow("B|M|Z") << S("B|M|Z") << S("2027-05-06") << unstamped;
        QTest::newRow("M|Z") << S("M|Z") << S("2027-05-06") << unstamped;
        // Also in one answer.
        QTest::newRow("MZ") << S("MZ") << S("2027-05-06") << unstamped;
        // A cancellation by the portal's id alone (P), the reservation sent anew under a new
        // unique id after its cancellation (N), the booking sent again with a room type the
        // hotel does not map (U).
        for (const char *plan : {"BP", "B|SP", "B|DP", "BPN", "B|SP|N", "B|DP|SN", "BC|N",
                                 "B|SC|DN", "B|DK|SN", "BK|N", "B|SU", "B|DU"})
            QTest::newRow(plan) << QString::fromLatin1(plan) << QString() << QString();
        // Sent anew with the type-34 id its cancellation carries (Y); a cancellation of rows the
        // staff left standing, after which nothing came.
        for (const char *plan : {"BK|Y", "B|K|Y", "B|SK|Y", "B|K", "B|P", "B|C"})
            QTest::newRow(plan) << QString::fromLatin1(plan) << QString() << QString();
        // Sent anew without a stamp (n): it came after the cancellation, but nothing tells that
        // it was booked anew after it; it stands in the inbox saying so (%1: the booking).
        QTest::newRow("B|SP|n") << S("B|SP|n") << S("0")
                                << S("ohne verwertbaren Zeitstempel des Channel-Managers ist nicht "
                                     "zu erkennen, ob sie nach der Stornierung der Buchung %1 neu "
                                     "gebucht wurde.");
    }
    void staffStepsBetweenTransfers_loseNothing()
    {
        QFETCH(QString, plan);
        QFETCH(QString, bis);
        QFETCH(QString, note);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        for (const QString &part : plan.split(u'|')) {
            QString deliveries = part;
            if (deliveries.startsWith(u'S') || deliveries.startsWith(u'D')) {
                ChStaffStep(deliveries.front());
                deliveries.remove(0, 1);
            }
            for (const QChar code : deliveries)
                channel.Deliver(ChStaffPlanDelivery(code));
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        channel.Settle(&receiver);
        QCOMPARE(channel.SentForEver(), QStringList());
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        // Nothing came after the cancellation: no row says that the reservation was sent again.
        if (QStringView(u"CKP").contains(plan.back()))
            for (const THSInboxRow &row : inbox)
                QVERIFY2(!row.Note.contains(S("danach erneut gesendet")), qPrintable(row.Note));
        if (plan.contains(u'N') || plan.contains(u'Y')) {
            // Sent anew after its cancellation: booked on its own; the cancelled booking is left
            // as it is, and its rows that still stand say what became of the reservation.
            QCOMPARE(ChCount(m.Conn(), "BUCH"), S("2"));
            const QStringList rooms = HSTest::HSRows(m.Conn(), S("select RES_VON from RES"));
            QCOMPARE(rooms.size(), 1);
            QCOMPARE(rooms.first().left(10), S("2027-05-10"));
            const QStringList bookings
                = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH order by BUCH_NR"));
            for (const THSInboxRow &row : inbox) {
                if (row.ResStatus == 3 || QString::number(row.BuchNr) == bookings.first())
                    QVERIFY2(
                        row.Note.contains(S("als neue Buchung %1 gebucht, die Buchung %2 bleibt "
                                            "storniert")
                                              .arg(bookings.last(), bookings.first())),
                        qPrintable(row.Note));
                // The live booking is never called cancelled.
                QVERIFY2(!row.Note.contains(S("Buchung %1 bleibt storniert").arg(bookings.last())),
                         qPrintable(row.Note));
            }
            return;
        }
        QVERIFY(ChCount(m.Conn(), "BUCH").toInt() <= 1);
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        if (!note.isEmpty()) {
            bool told = false;
            // Named, also when the delivery carries no customer.
            for (const THSInboxRow &row : inbox)
                told = told
                    || (row.Note.contains(note.contains(S("%1")) ? note.arg(buchNr) : note)
                        && (QString::number(row.BuchNr) == buchNr || row.SentAnew)
                        && HSInboxCells(row).at(5) == u"Meier");
            QVERIFY2(told, qPrintable(note));
        }
        if (bis == u"0"
            || (bis.isEmpty()
                && (plan.contains(u'C') || plan.contains(u'K') || plan.contains(u'P')))) {
            // Cancelled: no room is left.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            return;
        }
        if (plan.contains(u'U')) {
            // The booking keeps its room; its rows name the room type it did not take.
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_OBJTYP from RES")),
                     QStringList {S("DZ")});
            bool named = false;
            for (const THSInboxRow &row : inbox)
                if (row.BuchNr != 0 && row.UnmappedRoomType == u"RT-QQ") {
                    named = true;
                    QCOMPARE(HSInboxCells(row).at(3), S("Zimmertyp RT-QQ ohne Kategorie"));
                    QVERIFY2(row.Note.contains(S("\"RT-QQ\", dem keine Zimmerkategorie zugeordnet "
                                                 "ist; die Buchung %1 wurde nicht geändert")
                                                   .arg(row.BuchNr))
                                 && row.Note.contains(S("\"RoomType ID\"")),
                             qPrintable(row.Note));
                }
            QVERIFY(named);
            return;
        }
        const QDate last = !bis.isEmpty() ? QDate::fromString(bis, Qt::ISODate)
            : plan.contains(u'M')         ? QDate(2027, 5, 4)
                                          : QDate(2027, 5, 3);
        const QStringList rooms = HSTest::HSRows(m.Conn(), S("select RES_VON, RES_BIS from RES"));
        QCOMPARE(rooms.size(), 1);
        if (rooms.first().section(u'|', 1, 1).left(10) == last.toString(Qt::ISODate))
            return;
        // Not the booking's yet: the change stands before the staff, for that booking.
        bool standing = false;
        for (const THSInboxRow &row : inbox)
            standing = standing
                || (QString::number(row.BuchNr) == buchNr && row.Bis.date() == last
                    && row.Von.date() == QDate(2027, 5, 1) && !row.Stale);
        QVERIFY2(standing, qPrintable(rooms.first()));
    }

    // Deliveries that name a reservation by the portal's id (type 14, value and source context
    // as delivered, whatever its length): a cancellation without another link applies to the one
    // booking that still holds the channel's rooms and was not stamped after it, else its row
    // names the bookings; a reservation sent anew under a new unique id is news of a booking
    // nobody cancelled, booked anew after an applied cancellation, and otherwise says why not.
    // After each plan, every delivery the channel holds as accepted is applied or stands in the
    // inbox with its text.
    void deliveriesNamedByThePortalsId_data()
    {
        QTest::addColumn<QString>("plan"); // transfers split by "|"; see ChPortalStep
        QTest::addColumn<QString>("context"); // of every type-14 id
        QTest::addColumn<int>("bookings");
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("status"); // of the row told of
        QTest::addColumn<QString>("category"); // its category cell; %1, %2 the bookings
        QTest::addColumn<QString>("text"); // HSInboxNoBookingText of it ends with this
        const QString channel = S("Booking.com");
        const QString longContext = S("Booking.com-Partnerprogramm-Alpenland-Reisen-und-Freizeit")
                                        .leftJustified(62, u'X');
        const QString delete_ = S("nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        const QString other = S("Die Buchung %1 trägt dieselben Nummern des Portals, wurde dieser "
                                "Stornierung aber nicht zugeordnet und behält ihre Zimmer. Prüfen "
                                "Sie sie und stornieren Sie sie bei Bedarf selbst; ")
            + delete_;
        const QString news = S("Zu dieser Meldung gibt es keine eigene Buchung. Prüfen Sie sie und "
                               "nehmen Sie sie dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("cancelled by the portal's id")
            << S("B|P") << channel << 1 << 0 << 3 << QString() << QString();
        QTest::newRow("cancelled by the portal's id, a long source context")
            << S("B|P") << longContext << 1 << 0 << 3 << QString() << QString();
        QTest::newRow("cancelled by the portal's id, in one answer")
            << S("BP") << channel << 1 << 0 << 3 << QString() << QString();
        // Refused while the guests are checked in, it is applied by the takeover after they left.
        QTest::newRow("cancelled by the portal's id, the guests checked in meanwhile")
            << S("b|X|P|x") << channel << 1 << 0 << 3 << QString() << QString();
        // Ids compared without their surrounding blanks: a padded booking (T) and a cancellation
        // by the portal's id (P) or by the type-34 id (L), and the reverse (B, padded Q and J).
        for (const char *plan : {"T|P", "B|Q", "T|L", "B|J", "TP", "BQ"})
            QTest::newRow(plan) << QString::fromLatin1(plan) << channel << 1 << 0 << 3 << QString()
                                << QString();
        // Held up by checked-in guests: its row opens the booking and says that it waits.
        QTest::newRow("cancelled by the portal's id, the guests checked in")
            << S("b|X|P") << channel << 1 << 1 << 3 << QString()
            << S("Diese Stornierung gilt der Buchung %1. Sie ist noch nicht ausgeführt: Zimmer, "
                 "die "
                 "sie storniert, ließen sich nicht aus der Buchung entfernen, solange Gäste "
                 "eingecheckt sind. Sie wird nach dem Auschecken bei der nächsten Übertragung "
                 "ausgeführt.");
        QTest::newRow("an empty source context")
            << S("B|P") << QString() << 1 << 1 << 3 << S("keine Buchung gefunden") << other;
        QTest::newRow("two bookings of the portal's id")
            << S("B|D|=|P") << channel << 2 << 2 << 3 << S("keine Buchung gefunden")
            << S("Die Buchungen %1, %2 tragen dieselben Nummern des Portals; diese Stornierung "
                 "ließ sich keiner von ihnen eindeutig zuordnen, alle behalten ihre Zimmer. Prüfen "
                 "Sie sie und stornieren Sie bei Bedarf die richtige selbst; ")
                + delete_;
        QTest::newRow("the booking stamped after the cancellation")
            << S("p|B") << channel << 1 << 1 << 3 << S("keine Buchung gefunden") << QString();
        QTest::newRow("the booking cancelled already")
            << S("B|C|P") << channel << 1 << 0 << 3 << S("Buchung %1 bereits storniert")
            << S("Die Buchung %1 dieser Reservierung wurde bereits storniert; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.");
        QTest::newRow("sent under a new unique id, a long source context")
            << S("B|R") << longContext << 1 << 1 << 1 << QString() << news;
        // The takeover books it once the guests have left: booked by hand as well, it would
        // stand twice.
        QTest::newRow("sent anew, the cancellation not yet applied")
            << S("B|X|C|N") << channel << 1 << 1 << 1 << QString()
            << S("Der Channel-Manager hat diese Reservierung nach der Stornierung der Buchung %1 "
                 "erneut gesendet und hält sie für bestätigt. Sie wurde nicht gebucht: die "
                 "Stornierung der Buchung %1 ist noch nicht ausgeführt, sie hat noch Zimmer des "
                 "Channel-Managers. Sie wird gebucht, sobald die Stornierung nach dem Auschecken "
                 "bei einer Übertragung ausgeführt ist. Wenn Sie sie stattdessen selbst buchen, "
                 "nehmen Sie die Zeile zuvor mit \"Löschen\" aus der Liste, sonst wird sie "
                 "zweimal gebucht.");
        QTest::newRow("sent anew, the cancellation not yet applied, without a later stamp")
            << S("B|X|C|n") << channel << 1 << 1 << 1 << QString()
            << S("die Stornierung der Buchung %1 ist noch nicht ausgeführt, sie hat noch Zimmer "
                 "des Channel-Managers. Buchen Sie sie bei Bedarf selbst und ")
                + delete_;
        // Taken out by the staff, it is not booked once the cancellation is applied.
        QTest::newRow("sent anew, taken out while the cancellation waits")
            << S("B|X|C|N|W|x") << channel << 1 << 0 << 3 << QString() << QString();
        // Once the guests are checked out, the takeover applies the cancellation and books it.
        QTest::newRow("sent anew, booked once the cancellation is applied")
            << S("B|X|C|N|x") << channel << 2 << 1 << 3 << QString()
            << S("Der Channel-Manager hat die Reservierung nach der Stornierung der Buchung %1 "
                 "unter der Nummer R-3 erneut gesendet; sie wurde als neue Buchung %2 gebucht, die "
                 "Buchung %1 bleibt storniert.");
        QTest::newRow("sent anew, stored before the upgrade")
            << S("B|X|C|N|O") << channel << 1 << 1 << 1 << QString() << news;
    }
    void deliveriesNamedByThePortalsId()
    {
        QFETCH(QString, plan);
        QFETCH(QString, context);
        QFETCH(int, bookings);
        QFETCH(int, rooms);
        QFETCH(int, status);
        QFETCH(QString, category);
        QFETCH(QString, text);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, plan, context);
        if (QTest::currentTestFailed())
            return;
        // One clean transfer more.
        channel.Transfer(&receiver);
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        QCOMPARE(ChCount(m.Conn(), "BUCH"), QString::number(bookings));
        QCOMPARE(ChCount(m.Conn(), "RES"), QString::number(rooms));
        const QStringList numbers
            = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH order by BUCH_NR"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        // The last row of the status without booking, else the last one of it.
        const THSInboxRow *told = nullptr;
        for (const THSInboxRow &row : inbox)
            if (row.ResStatus == status && (row.BuchNr == 0 || !told || told->BuchNr != 0))
                told = &row;
        QVERIFY(told);
        auto filled = [&](QString t) {
            for (const QString &n : numbers)
                t = t.arg(n);
            return t.replace(S("%2"), QString());
        };
        QCOMPARE(HSInboxCells(*told).at(3),
                 category.isEmpty() ? told->Kategorie : filled(category));
        QVERIFY2(HSInboxNoBookingText(*told).endsWith(filled(text)),
                 qPrintable(HSInboxNoBookingText(*told)));
        // A cancellation applied by the portal's id opens its booking.
        if (status == 3 && category.isEmpty() && (plan.contains(u'P') || plan.contains(u'Q')))
            QCOMPARE(QString::number(told->BuchNr), numbers.first());
        if (text.isEmpty())
            QCOMPARE(told->Note, QString());
    }

    // Rows stored before the takeover recorded the cancelled booking it booked a reservation
    // anew in place of, on a database of that schema, upgraded: the rows of the cancelled booking
    // name the booking made from the later delivery, never the cancelled one, or say that the
    // takeover is still to book it; that it is not booked again they say only where neither is
    // so. R-1's booking is cancelled by the type-34 id under R-2; its rows are those of R-1.
    void upgradedFromBeforeTheBookedAnewRecord_rowsSayWhatTheRowsShow_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep before the upgrade
        QTest::addColumn<QString>("after"); // and after it, each followed by a transfer
        QTest::addColumn<QString>("note"); // of the cancelled booking's rows; %1 it, %2 the other
        const QString emptied
            = S("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine Stornierung des "
                "Channel-Managers hat sie entfernt, oder sie wurden gelöscht. ");
        const QString delete_ = S("nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("booked anew") << S("B|L|N") << QString()
                                     << emptied
                + S("Der Channel-Manager hat die Reservierung danach unter der Nummer R-3 erneut "
                    "gesendet; daraus wurde die Buchung %2. Prüfen Sie die Buchung %2 und ")
                + delete_;
        QTest::newRow("booked anew, the type-34 id alone") << S("B|L|y") << QString()
                                                           << emptied
                + S("Der Channel-Manager hat die Reservierung danach unter der Nummer R-3 erneut "
                    "gesendet; daraus wurde die Buchung %2. Prüfen Sie die Buchung %2 und ")
                + delete_;
        // Booked by the upgraded takeover: recorded.
        QTest::newRow("booked anew after the upgrade, once the guests left")
            << S("B|X|L|N") << S("x")
            << S("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine Stornierung des "
                 "Channel-Managers hat sie entfernt. Der Channel-Manager hat die Reservierung nach "
                 "der Stornierung der Buchung %1 unter der Nummer R-3 erneut gesendet; sie wurde "
                 "als neue Buchung %2 gebucht, die Buchung %1 bleibt storniert. Nehmen Sie die "
                 "Zeile mit \"Löschen\" aus der Liste.");
        // No room free when the cancellation was applied: the takeover tries again.
        QTest::newRow("waits for the takeover") << S("B|X|L|N|Z") << S("x")
                                                << emptied
                + S("Der Channel-Manager hat die Reservierung danach unter der Nummer R-3 erneut "
                    "gesendet; sie wartet darauf, bei einer Übertragung als neue Buchung gebucht "
                    "zu werden (ihre eigene Zeile sagt, was noch aussteht). Buchen Sie die Zimmer "
                    "nicht selbst; wenn Sie es doch tun, nehmen Sie zuvor die Zeile der erneut "
                    "gesendeten Reservierung mit \"Löschen\" aus der Liste, sonst wird sie "
                    "zweimal gebucht. Nehmen Sie diese Zeile mit \"Löschen\" aus der Liste.");
        // Stored before the rule that books it anew: it stays news, and nothing books it.
        QTest::newRow("sent anew before the rule") << S("B|X|L|N|O") << S("x")
                                                   << emptied
                + S("Der Channel-Manager hat die Reservierung danach erneut gesendet; sie wird "
                    "nicht noch einmal gebucht. Buchen Sie die Zimmer bei Bedarf in der Buchung "
                    "neu und ")
                + delete_;
    }
    void upgradedFromBeforeTheBookedAnewRecord_rowsSayWhatTheRowsShow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, note);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        const QString context = S("Booking.com");
        ChRunPortalPlan(m.Conn(), channel, receiver, before, context);
        if (QTest::currentTestFailed())
            return;
        ChUpgradeFromBeforeTheBookedAnewRecord(m);
        if (QTest::currentTestFailed())
            return;
        ChRunPortalPlan(m.Conn(), channel, receiver, after, context);
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        const QString cancelled
            = HSTest::HSRows(
                  m.Conn(),
                  S("select HSRES_QSBUCHNR from HSRESERVATION where HSRES_UNIQUEID = 'R-1'"))
                  .value(0);
        const QString other = HSTest::HSRows(m.Conn(),
                                             S("select BUCH_NR from BUCH where BUCH_NR <> %1 and "
                                               "BUCH_NR <> 900")
                                                 .arg(cancelled))
                                  .value(0);
        QVERIFY(cancelled.toInt() != 0);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (QString::number(row.BuchNr) == cancelled && row.ResStatus != 3) {
                ++told;
                QCOMPARE(row.Note,
                         QString(note).replace(S("%1"), cancelled).replace(S("%2"), other));
                QCOMPARE(HSInboxNoBookingText(row), row.Note);
            }
        QVERIFY(told > 0);
    }

    // The inbox asks, for the cancellation's row and the cancelled booking's, which deliveries
    // the cancellation marked and what was booked anew in place of the booking: each through the
    // index of its record, never reading the staged reservations whole, on a new database as on
    // one upgraded from before the indexes.
    void inbox_readsMarksAndBookedAnewThroughTheirIndexes_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("new database") << false;
        QTest::newRow("upgraded from before the indexes") << true;
    }
    void inbox_readsMarksAndBookedAnewThroughTheirIndexes()
    {
        QFETCH(bool, upgraded);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|y"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QHash<QString, QString> indexes {
            {S("HSRES_QSANEWOF"), SchemaIndexName(S("HSRESERVATION"), S("HSRES_QSANEWOF"))},
            {S("HSRES_QSCANCELLEDBY"),
             SchemaIndexName(S("HSRESERVATION"), S("HSRES_QSCANCELLEDBY"))}};
        if (upgraded) {
            for (const QString &index : indexes)
                if (!index.isEmpty())
                    SqlRun(m.Conn(), S("drop index %1").arg(index));
            ChUpgradeFromBeforeTheBookedAnewRecord(m, {});
            if (QTest::currentTestFailed())
                return;
        }
        const QSqlDatabase cn = m.Conn();
        auto staged = [&](const char *uniqueId, const char *column) {
            return HSTest::HSRows(cn,
                                  S("select %1 from HSRESERVATION where HSRES_UNIQUEID = '%2'")
                                      .arg(QLatin1StringView(column), QLatin1StringView(uniqueId)))
                .value(0);
        };
        const QString b1 = staged("R-1", "HSRES_QSBUCHNR");
        QCOMPARE(staged("R-3", "HSRES_QSANEWOF"), b1);
        QCOMPARE(staged("R-1", "HSRES_QSCANCELLEDBY"), staged("R-2", "HSRES_GUID"));
        QStringList statements;
        BeforeSqlStatement = [&](const QString &sql) { statements << sql.simplified(); };
        const QList<THSInboxRow> rows = LoadHSInbox(TDateTime::Now());
        BeforeSqlStatement = nullptr;
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [](const THSInboxRow &r) {
            return r.ResStatus == hsrsCancel && r.Note.contains(S("als neue Buchung"));
        }));
        const QHash<QString, QVariant> values {{S("B"), b1.toInt()},
                                               {S("GUID"), staged("R-2", "HSRES_GUID")}};
        // The server plans by its statistics, as it has them of a table in use: without them a
        // table of a few rows is read in any index's order as cheaply. A table in use also holds
        // many deliveries, each booked anew of another booking and marked by another
        // cancellation; among a few rows an index read in the order asked for may cost the same.
        if (TestOnPostgres()) {
            SqlRun(cn, S("insert into HSRESERVATION select (jsonb_populate_record("
                         "null::HSRESERVATION, to_jsonb(r) || jsonb_build_object('hsres_guid', "
                         "gen_random_uuid()::text, 'hsres_uniqueid', 'F-' || g, 'hsres_qsbuchnr', "
                         "100000 + g, 'hsres_qsanewof', 100000 + g, 'hsres_qscancelledby', "
                         "gen_random_uuid()::text))).* from HSRESERVATION r cross join "
                         "generate_series(1, 400) g where r.HSRES_UNIQUEID = 'R-1'"));
            SqlRun(cn, S("analyze HSRESERVATION"));
        }
        static const QRegularExpression param(S("(?<![:\\w]):([A-Za-z_]\\w*)"));
        QHash<QString, int> asked;
        for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
            const QRegularExpression compared(S("\\b%1\\s*=\\s*:").arg(it.key()));
            for (const QString &sql : statements) {
                if (!sql.contains(compared))
                    continue;
                for (auto p = param.globalMatch(sql); p.hasNext();) {
                    const QString name = p.next().captured(1);
                    QVERIFY2(values.contains(name), qPrintable(name + S(": ") + sql));
                }
                const QString plan = QueryPlanBound(cn, sql, values);
                QVERIFY2(PlanUsesIndex(plan, it.value()), qPrintable(plan + S("\n") + sql));
                ++asked[it.key()];
            }
        }
        // Asked for the cancellation's row and for the cancelled booking's.
        QVERIFY2(asked.value(S("HSRES_QSCANCELLEDBY")) >= 1, qPrintable(statements.join(u'\n')));
        QVERIFY2(asked.value(S("HSRES_QSANEWOF")) >= 2, qPrintable(statements.join(u'\n')));
    }

    // R-1 booked (booking 1), cancelled by R-2 by the type-34 id, booked anew as R-3 (booking 2,
    // y), then sent once more under a third unique id (R-9): news of booking 2, whichever
    // booking's delivery the staged rows list first, stamped or not, also where the cancellation
    // was applied before the record of what it marked or of what was booked anew was kept. Its
    // rows name booking 2, never booking 1, open it, neither wait nor ask to book it by hand, and
    // two more transfers book nothing. Once booking 2 is cancelled (by R-4 by the type-34 id, K,
    // or under R-3's own id, c), R-9 stamped after that is booked anew in place of booking 2,
    // also once checked-in guests of booking 2 have left.
    void sentOnceMoreAfterBookedAnew_isNewsOfTheNewBooking_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep
        QTest::addColumn<QStringList>("dropped"); // upgraded from a schema without these after it
        QTest::addColumn<QString>("after"); // steps after the upgrade
        QTest::addColumn<bool>("booked"); // R-9 booked anew in place of booking 2
        QTest::addColumn<QString>("note"); // else what its rows' note ends with; %1 booking 2
        const QString news
            = S("Zu dieser Meldung gibt es keine eigene Buchung: Der Channel-Manager hat die "
                "Reservierung der Buchung %1 unter einer weiteren Nummer noch einmal gesendet; "
                "sie wird nicht noch einmal gebucht. Prüfen Sie die Buchung %1 und nehmen Sie die "
                "Zeile dann mit \"Löschen\" aus der Liste.");
        const QStringList both = kChMarksRecord + kChBookedAnewRecord;
        for (const char *order : {"<", ">", ""})
            for (const char *sent : {"v", "u"}) {
                const QString o = QString::fromLatin1(order), r9 = QString::fromLatin1(sent);
                QTest::addRow("%s%s", order, sent)
                    << S("B|L|y|") + o + r9 << QStringList() << QString() << false << news;
                QTest::addRow("%s%s upgraded from before the marks' record", order, sent)
                    << S("B|L|y|") + o << kChMarksRecord << r9 << false << news;
                QTest::addRow("%s%s upgraded from before the booked-anew record", order, sent)
                    << S("B|L|y|") + o << both << r9 << false << news;
            }
        // A room the staff added to booking 2 is none of R-2's business.
        QTest::newRow("H|v") << S("B|L|y|H|v") << QStringList() << QString() << false << news;
        QTest::newRow("H|v upgraded from before the marks' record")
            << S("B|L|y|H") << kChMarksRecord << S("v") << false << news;
        for (const char *order : {"<", ">"}) {
            const QString o = QString::fromLatin1(order);
            QTest::addRow("%sK|v", order)
                << S("B|L|y|") + o + S("K|v") << QStringList() << QString() << true << QString();
            QTest::addRow("%sK|v upgraded from before the marks' record", order)
                << S("B|L|y|") + o + S("K") << kChMarksRecord << S("v") << true << QString();
            QTest::addRow("%sK|v upgraded from before the booked-anew record", order)
                << S("B|L|y|") + o + S("K") << both << S("v") << true << QString();
            QTest::addRow("%sc|v", order)
                << S("B|L|y|") + o + S("c|v") << QStringList() << QString() << true << QString();
        }
        // Without a stamp nothing tells that it was booked after booking 2's cancellation.
        QTest::newRow("K|u") << S("B|L|y|K|u") << QStringList() << QString() << false
                             << S("ohne verwertbaren Zeitstempel des Channel-Managers ist nicht "
                                  "zu erkennen, ob sie nach der Stornierung der Buchung %1 neu "
                                  "gebucht wurde. Buchen Sie sie bei Bedarf selbst und nehmen Sie "
                                  "die Zeile dann mit \"Löschen\" aus der Liste.");
        // Booking 2's guests checked in: it is booked once they have left.
        QTest::newRow("X|K|v") << S("B|L|y|X|K|v") << QStringList() << QString() << false
                               << S("die Stornierung der Buchung %1 ist noch nicht ausgeführt, sie "
                                    "hat noch Zimmer des Channel-Managers. Sie wird gebucht, "
                                    "sobald die Stornierung nach dem Auschecken bei einer "
                                    "Übertragung ausgeführt ist. Wenn Sie sie stattdessen selbst "
                                    "buchen, nehmen Sie die Zeile zuvor mit \"Löschen\" aus der "
                                    "Liste, sonst wird sie zweimal gebucht.");
        QTest::newRow("X|K|v|x") << S("B|L|y|X|K|v|x") << QStringList() << QString() << true
                                 << QString();
    }
    void sentOnceMoreAfterBookedAnew_isNewsOfTheNewBooking()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, dropped);
        QFETCH(QString, after);
        QFETCH(bool, booked);
        QFETCH(QString, note);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        const QString context = S("Booking.com");
        ChRunPortalPlan(m.Conn(), channel, receiver, before, context);
        if (QTest::currentTestFailed())
            return;
        if (!dropped.isEmpty()) {
            ChUpgradeFromBeforeTheBookedAnewRecord(m, dropped);
            if (QTest::currentTestFailed())
                return;
            ChRunPortalPlan(m.Conn(), channel, receiver, after, context);
            if (QTest::currentTestFailed())
                return;
        }
        auto staged = [&](const char *uniqueId, const char *column) {
            return HSTest::HSRows(m.Conn(),
                                  S("select %1 from HSRESERVATION where HSRES_UNIQUEID "
                                    "= '%2' and HSRES_QSSTALE = 0")
                                      .arg(QLatin1StringView(column), QLatin1StringView(uniqueId)))
                .value(0);
        };
        const QString b1 = staged("R-1", "HSRES_QSBUCHNR"), b2 = staged("R-3", "HSRES_QSBUCHNR");
        QVERIFY(b1.toInt() != 0 && b2.toInt() != 0 && b1 != b2);
        const QString r9 = staged("R-9", "HSRES_GUID");
        QVERIFY(!r9.isEmpty());
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(ChCount(m.Conn(), "BUCH"), booked ? S("3") : S("2"));
        }
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        if (booked) {
            const QString b3 = staged("R-9", "HSRES_QSBUCHNR");
            QVERIFY(b3 != b1 && b3 != b2 && b3.toInt() != 0);
            QCOMPARE(staged("R-9", "HSRES_QSANEWOF"), b2);
            return;
        }
        QCOMPARE(staged("R-9", "HSRES_QSBUCHNR"), S("0"));
        const bool news = note.startsWith(S("Zu dieser Meldung"));
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            // R-2's cancellation row tells nothing of booking 2's rooms.
            if (row.ResStatus == 3)
                QVERIFY2(!row.Note.contains(S("nicht über den Channel-Manager gebucht")),
                         qPrintable(row.Note));
            if (row.ResGuid != r9)
                continue;
            ++told;
            QCOMPARE(row.BuchNr, 0);
            QCOMPARE(row.SentAnew, !news);
            QCOMPARE(row.Bookings, news ? QList<int> {b2.toInt()} : QList<int>());
            QVERIFY2(row.Note.endsWith(QString(note).replace(S("%1"), b2)), qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(QRegularExpression(S("Buchung %1\\b").arg(b1))),
                     qPrintable(row.Note));
            QCOMPARE(HSInboxNoBookingText(row), row.Note);
        }
        QVERIFY(told > 0);
    }

    // R-1 booked (booking 1), cancelled by R-2 by the type-34 id, booked anew as R-3 (booking 2,
    // y); R-9 sent once more before booking 2's cancellation (at 12:15, e, or without a stamp,
    // u), which marks its staged row; booking 2 cancelled under R-3's own id (c) or by R-4 by the
    // type-34 id (K); R-9 sent again after that (v) is booked anew as booking 3. The mark went
    // with the delivery it was made on: no cancellation counts for booking 3, and R-10, sent
    // after (at 14:00, f, or without a stamp, g), is news of booking 3; no row names a
    // cancellation of booking 3 or invites a booking, and two more transfers book nothing. Also
    // where the database was upgraded from before the marks' record before booking 2's
    // cancellation.
    void markedDeliverySentAgain_noCancellationCountsForItsNewBooking_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep
        QTest::addColumn<QStringList>("dropped"); // upgraded from a schema without these after it
        QTest::addColumn<QString>("after"); // steps after the upgrade
        for (const char *plan : {"e|c|v|f", "e|c|v|g", "u|c|v|f", "u|c|v|g", "e|K|v|f", "u|K|v|g"})
            QTest::newRow(plan) << S("B|L|y|") + QString::fromLatin1(plan) << QStringList()
                                << QString();
        QTest::newRow("e|c|v|f upgraded from before the marks' record")
            << S("B|L|y|e") << kChMarksRecord << S("c|v|f");
        QTest::newRow("u|K|v|g upgraded from before the marks' record")
            << S("B|L|y|u") << kChMarksRecord << S("K|v|g");
    }
    void markedDeliverySentAgain_noCancellationCountsForItsNewBooking()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, dropped);
        QFETCH(QString, after);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        ChRunUpgradedPlan(m, channel, receiver, before, dropped, after);
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString b1 = ChStaged(cn, "R-1", "HSRES_QSBUCHNR");
        const QString b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR");
        const QString b3 = ChStaged(cn, "R-9", "HSRES_QSBUCHNR");
        QVERIFY(b1.toInt() != 0 && b2.toInt() != 0 && b3.toInt() != 0);
        QVERIFY(b1 != b2 && b2 != b3 && b1 != b3);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSANEWOF"), b2);
        for (const QString &cancel : HSTest::HSRows(
                 cn, S("select HSRES_GUID from HSRESERVATION where HSRES_RESSTATUS = 3")))
            QVERIFY2(!HSCancelledBookings(cancel).contains(b3.toInt()), qPrintable(cancel));
        const QString r10 = ChStaged(cn, "R-10", "HSRES_GUID");
        QVERIFY(!r10.isEmpty());
        QVERIFY(!HSTakeoverBooksAnew(r10));
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(ChCount(cn, "BUCH"), S("3"));
        }
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        const QString news
            = S("Zu dieser Meldung gibt es keine eigene Buchung: Der Channel-Manager hat die "
                "Reservierung der Buchung %1 unter einer weiteren Nummer noch einmal gesendet; "
                "sie wird nicht noch einmal gebucht. Prüfen Sie die Buchung %1 und nehmen Sie die "
                "Zeile dann mit \"Löschen\" aus der Liste.")
                  .arg(b3);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            QVERIFY2(!row.Note.contains(S("Stornierung der Buchung %1").arg(b3)),
                     qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(S("Buchen Sie sie")), qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(S("Sie wird gebucht")), qPrintable(row.Note));
            if (row.ResGuid != r10)
                continue;
            ++told;
            QCOMPARE(row.BuchNr, 0);
            QVERIFY(!row.SentAnew);
            QCOMPARE(row.Bookings, QList<int> {b3.toInt()});
            QVERIFY2(row.Note.endsWith(news), qPrintable(row.Note));
        }
        QVERIFY(told > 0);
    }

    // R-1 sent again without a stamp after R-2 cancelled it by the type-34 id: its row keeps its
    // booking and the record of that cancellation, so booking 1 stays cancelled by R-2, R-3 is
    // booked anew in its place and R-9 is news of booking 2.
    void bookedDeliverySentAgain_keepsTheCancellationOfItsBooking()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|r|y|v"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString b1 = ChStaged(cn, "R-1", "HSRES_QSBUCHNR");
        const QString b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR");
        const QString r2 = ChStaged(cn, "R-2", "HSRES_GUID");
        QVERIFY(b1.toInt() != 0 && b2.toInt() != 0 && b1 != b2);
        QCOMPARE(ChStaged(cn, "R-1", "HSRES_QSCANCELLEDBY"), r2);
        QCOMPARE(HSCancelledBookings(r2), QList<int> {b1.toInt()});
        QCOMPARE(ChStaged(cn, "R-3", "HSRES_QSANEWOF"), b1);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSBUCHNR"), S("0"));
        QCOMPARE(ChCount(cn, "BUCH"), S("2"));
        const QString r9 = ChStaged(cn, "R-9", "HSRES_GUID");
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResGuid == r9) {
                ++told;
                QCOMPARE(row.Bookings, QList<int> {b2.toInt()});
            }
        QVERIFY(told > 0);
    }

    // R-1 booked (booking 1), cancelled by R-2 by the type-34 id, booked anew as R-3 (booking 2,
    // y); R-9 and R-10 sent once more (stamped 12:15 and 12:20, e and h, or R-9 without a stamp,
    // u) before booking 2's cancellation at 12:30, under R-3's own id (c) or by R-4 by the type-34
    // id (K), which covers them: their rows say that they were cancelled with booking 2 by that
    // cancellation and open booking 2, nothing books them, and the log says that the cancellation
    // cancelled them, but not R-1, which R-2 had cancelled before. Also where the database was
    // upgraded from before the marks' record before or after booking 2's cancellation (then the
    // stamps tell).
    void receivedBeforeTheNewBookingsCancellation_isCancelledWithIt_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep
        QTest::addColumn<QStringList>("dropped"); // upgraded from a schema without these after it
        QTest::addColumn<QString>("after"); // steps after the upgrade
        QTest::addColumn<QString>("cancel"); // the cancellation of booking 2
        QTest::addColumn<QStringList>("covered"); // the unique ids it covers
        const QStringList both = {S("R-9"), S("R-10")};
        QTest::newRow("e|h|c") << S("B|L|y|e|h|c") << QStringList() << QString() << S("R-3")
                               << both;
        QTest::newRow("u|c") << S("B|L|y|u|c") << QStringList() << QString() << S("R-3")
                             << QStringList {S("R-9")};
        QTest::newRow("e|h|K") << S("B|L|y|e|h|K") << QStringList() << QString() << S("R-4")
                               << both;
        QTest::newRow("u|K") << S("B|L|y|u|K") << QStringList() << QString() << S("R-4")
                             << QStringList {S("R-9")};
        QTest::newRow("e|h|c upgraded before c")
            << S("B|L|y|e|h") << kChMarksRecord << S("c") << S("R-3") << both;
        QTest::newRow("e|h|K upgraded after K")
            << S("B|L|y|e|h|K") << kChMarksRecord << QString() << S("R-4") << both;
    }
    void receivedBeforeTheNewBookingsCancellation_isCancelledWithIt()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, dropped);
        QFETCH(QString, after);
        QFETCH(QString, cancel);
        QFETCH(QStringList, covered);
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChannelReceiver receiver;
        ChRunUpgradedPlan(m, channel, receiver, before, dropped, after);
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR");
        QVERIFY(b2.toInt() != 0);
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(ChCount(cn, "BUCH"), S("2"));
        }
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(!log.contains(S("Stornierung %1: Reservierung R-1 storniert").arg(cancel)),
                 qPrintable(log.right(3000)));
        const QString note = S("Der Channel-Manager hat diese Reservierung mit der Buchung %1 "
                               "storniert (Stornierung %2). Nehmen Sie die Zeile mit \"Löschen\" "
                               "aus der Liste.")
                                 .arg(b2, cancel);
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        for (const QString &uniqueId : covered) {
            QVERIFY2(
                log.contains(S("Stornierung %1: Reservierung %2 storniert.").arg(cancel, uniqueId)),
                qPrintable(log.right(3000)));
            const QString guid = ChStaged(cn, qPrintable(uniqueId), "HSRES_GUID");
            QVERIFY(!guid.isEmpty());
            QVERIFY(!HSTakeoverBooksAnew(guid));
            const THSSentAnew anew = HSSentAnew(guid);
            QVERIFY(!anew.Books && !anew.Waits && !anew.AfterCancellation);
            int told = 0;
            for (const THSInboxRow &row : inbox) {
                if (row.ResGuid != guid)
                    continue;
                ++told;
                QCOMPARE(row.BuchNr, 0);
                QVERIFY(!row.SentAnew);
                QCOMPARE(row.Bookings, QList<int> {b2.toInt()});
                QVERIFY2(row.Note.endsWith(note), qPrintable(row.Note));
                QCOMPARE(HSInboxNoBookingText(row), row.Note);
            }
            QVERIFY2(told > 0, qPrintable(uniqueId));
        }
    }

    // A cancellation by the type-34 id removes one room of a booking and waits for the guests of
    // the other to leave; the channel sends the reservation anew meanwhile, which the takeover
    // books once the cancellation is applied: the row of the removed stay says so instead of
    // advising to book the stay by hand.
    void partlyCancelled_theRemovedStaysRowSaysTheTakeoverBooksItAnew()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        TChDelivery book;
        book.Rooms = {S("RT-DZ"), S("RT-EZ")};
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("2"));
        SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0 where RES_OBJTYP = 'EZ'"));
        ChRunPortalPlan(m.Conn(), channel, receiver, S("L|N"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_OBJTYP from RES")), QStringList {S("EZ")});
        // Of the booking's rows, the one of the removed stay tells it; the other keeps its room.
        QStringList notes;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.BuchNr == 1 && row.ResStatus == 1)
                notes << row.Note;
        notes.sort();
        QCOMPARE(notes,
                 (QStringList {
                     QString(),
                     S("Für diesen Aufenthalt hat die Buchung 1 kein Zimmer. Der "
                       "Channel-Manager hat die Reservierung danach unter der Nummer R-3 "
                       "erneut gesendet; sie wartet darauf, bei einer Übertragung als neue "
                       "Buchung gebucht zu werden (ihre eigene Zeile sagt, was noch aussteht). "
                       "Buchen Sie die Zimmer nicht selbst; wenn Sie es doch tun, nehmen Sie "
                       "zuvor die Zeile der erneut gesendeten Reservierung mit \"Löschen\" "
                       "aus der Liste, sonst wird sie zweimal gebucht. Nehmen Sie diese Zeile "
                       "mit \"Löschen\" aus der Liste.")}));
    }

    // Ids name a reservation regardless of case and of the white space around them (any of
    // Unicode's, also sent as a character reference): a cancellation by the portal's id (P) or
    // by the type-34 id (L) spelled otherwise than the booking's delivery is applied to it,
    // and its row opens it; a delivery under a new unique id (R) is news of that booking and
    // books nothing a second time.
    void idsOfAnotherCaseOrSpace_nameTheSameReservation_data()
    {
        QTest::addColumn<QString>("bookPad");
        QTest::addColumn<bool>("bookLower");
        QTest::addColumn<QString>("pad");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("context"); // of the later delivery; empty: as the booking's
        QTest::addColumn<QChar>("kind");
        const QString nbsp = S("\u00A0"), ideographic = S("\u3000"), tab = S("&#9;");
        const QString none;
        QTest::newRow("P in lower case") << none << false << none << true << none << QChar(u'P');
        QTest::newRow("P, booked in lower case")
            << none << true << none << false << none << QChar(u'P');
        QTest::newRow("P, the context in lower case")
            << none << false << none << false << S("booking.com") << QChar(u'P');
        QTest::newRow("P, the context in upper case, padded")
            << none << false << S(" ") << false << S("BOOKING.COM") << QChar(u'P');
        QTest::newRow("L in lower case") << none << false << none << true << none << QChar(u'L');
        QTest::newRow("L, booked in lower case")
            << none << true << none << false << none << QChar(u'L');
        QTest::newRow("P padded with a no-break space")
            << none << false << nbsp << false << none << QChar(u'P');
        QTest::newRow("L padded with a no-break space")
            << none << false << nbsp << false << none << QChar(u'L');
        QTest::newRow("P padded with a tab reference")
            << none << false << tab << false << none << QChar(u'P');
        QTest::newRow("L padded with a tab reference")
            << none << false << tab << false << none << QChar(u'L');
        QTest::newRow("P padded with a line feed reference, in lower case")
            << none << false << S("&#10;") << true << none << QChar(u'P');
        QTest::newRow("P padded with U+3000")
            << none << false << ideographic << false << none << QChar(u'P');
        QTest::newRow("L padded with U+3000")
            << none << false << ideographic << false << none << QChar(u'L');
        QTest::newRow("P, booked padded with a no-break space in lower case")
            << nbsp << true << none << false << none << QChar(u'P');
        QTest::newRow("L, booked padded with a tab reference")
            << tab << false << none << true << none << QChar(u'L');
        QTest::newRow("R, booked padded with a no-break space")
            << nbsp << false << none << false << none << QChar(u'R');
        QTest::newRow("R in lower case padded with U+3000, booked with a tab reference")
            << tab << false << ideographic << true << none << QChar(u'R');
    }
    void idsOfAnotherCaseOrSpace_nameTheSameReservation()
    {
        QFETCH(QString, bookPad);
        QFETCH(bool, bookLower);
        QFETCH(QString, pad);
        QFETCH(bool, lower);
        QFETCH(QString, context);
        QFETCH(QChar, kind);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        TChDelivery book;
        book.Pad = bookPad;
        book.Lower = bookLower;
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        TChDelivery later;
        later.Id = 2;
        later.PortalId = 1;
        later.Pad = pad;
        later.Lower = lower;
        if (!context.isEmpty())
            later.Context = context;
        later.Created = S("2027-04-20T11:00:00");
        if (kind == u'R') {
            later.Id = 3;
            later.Link = 0;
            later.Von = QDate(2027, 5, 10);
            later.Bis = QDate(2027, 5, 12);
        } else {
            later.Status = "Cancel";
            later.Portal = kind == u'P';
            later.Link = kind == u'P' ? 0 : 1;
        }
        channel.Deliver(later.Xml());
        channel.Transfer(&receiver);
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        QCOMPARE(ChCount(m.Conn(), "RES"), kind == u'R' ? S("1") : S("0"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        const THSInboxRow *told = nullptr;
        for (const THSInboxRow &row : inbox)
            if (row.ResStatus == (kind == u'R' ? 1 : 3)
                && row.BuchNr == (kind == u'R' ? 0 : row.BuchNr)
                && (kind != u'R' || row.NewsOfABooking))
                told = &row;
        QVERIFY(told);
        if (kind == u'R') {
            QVERIFY2(HSInboxNoBookingText(*told).contains(S("keine eigene Buchung")),
                     qPrintable(HSInboxNoBookingText(*told)));
        } else {
            QVERIFY(!told->NoBooking);
            // Applied to the booking, as the row tells; the stored ids stay as delivered.
            if (kind == u'P')
                QCOMPARE(QString::number(told->BuchNr), buchNr);
            QCOMPARE(told->Note, QString());
        }
        const QString value = (lower ? S("bk-1") : S("BK-1"));
        const QString stored = pad.startsWith(u'&') ? (pad == S("&#9;") ? S("\t") : S("\n")) : pad;
        if (kind != u'L')
            QVERIFY(HSTest::HSRows(m.Conn(),
                                   S("select HSHR_RESIDVALUE from HSHOTELRESERVATIONID "
                                     "where HSHR_RESIDTYPE = 14"))
                        .contains(stored + value + stored));
    }

    // Ids that differ in "İ" against "i", or by a U+FEFF at their start (also behind white
    // space), name the same reservation on either database, as in C++: a cancellation by the
    // portal's id (P) or by the type-34 id (L) is applied to the booking, a modification under
    // its unique id (M) is one of the booked reservation and books nothing. No stored id keeps
    // a U+FEFF at its start.
    void idsDifferingInDottedIOrAByteOrderMark_nameTheSameReservation_data()
    {
        QTest::addColumn<QChar>("kind");
        QTest::addColumn<QStringList>("booked"); // in the booking's delivery: from, to
        QTest::addColumn<QStringList>("later"); // in the later delivery: from, to
        const QStringList none;
        const QString portal = S("\"BK-1\""), context = S("\"Booking.com\""), link = S("\"X-1\""),
                      unique = S("\"R-1\"");
        QTest::newRow("portal id BK-İ1 cancelled as bk-i1")
            << QChar(u'P') << QStringList {portal, S("\"BK-İ1\"")}
            << QStringList {portal, S("\"bk-i1\"")};
        QTest::newRow("source context İstanbul, cancelled as istanbul")
            << QChar(u'P') << QStringList {context, S("\"İstanbul\"")}
            << QStringList {context, S("\"istanbul\"")};
        QTest::newRow("type-34 id X-İ1 cancelled as x-i1")
            << QChar(u'L') << QStringList {link, S("\"X-İ1\"")}
            << QStringList {link, S("\"x-i1\"")};
        QTest::newRow("unique id R-İ1 modified as r-i1")
            << QChar(u'M') << QStringList {unique, S("\"R-İ1\"")}
            << QStringList {unique, S("\"r-i1\"")};
        QTest::newRow("portal id cancelled with a U+FEFF before it")
            << QChar(u'P') << none << QStringList {portal, S("\"&#xFEFF;BK-1\"")};
        QTest::newRow("portal id booked with a U+FEFF before it")
            << QChar(u'P') << QStringList {portal, S("\"&#xFEFF;BK-1\"")} << none;
        QTest::newRow("type-34 id cancelled with a U+FEFF behind a blank")
            << QChar(u'L') << none << QStringList {link, S("\" &#xFEFF;X-1\"")};
        QTest::newRow("unique id modified with a U+FEFF before it")
            << QChar(u'M') << none << QStringList {unique, S("\"&#xFEFF;R-1\"")};
    }
    void idsDifferingInDottedIOrAByteOrderMark_nameTheSameReservation()
    {
        QFETCH(QChar, kind);
        QFETCH(QStringList, booked);
        QFETCH(QStringList, later);
        auto spelled = [](QByteArray xml, const QStringList &from_to) {
            if (!from_to.isEmpty()) {
                const QByteArray from = from_to.at(0).toUtf8();
                if (!xml.contains(from))
                    return QByteArray();
                xml.replace(from, from_to.at(1).toUtf8());
            }
            return xml;
        };
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        const QByteArray book = spelled(TChDelivery().Xml(), booked);
        QVERIFY(!book.isEmpty());
        channel.Deliver(book);
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        TChDelivery next;
        next.Created = S("2027-04-20T11:00:00");
        if (kind == u'M') {
            next.Status = "Modify";
            next.Modified = S("2027-04-20T11:00:00");
            next.Bis = QDate(2027, 5, 4);
        } else {
            next.Status = "Cancel";
            next.Id = 2;
            next.PortalId = 1;
            next.Portal = kind == u'P';
            next.Link = kind == u'P' ? 0 : 1;
        }
        const QByteArray xml = spelled(next.Xml(), later);
        QVERIFY(!xml.isEmpty());
        channel.Deliver(xml);
        channel.Transfer(&receiver);
        const QSet<QString> confirmed = THSChannelModel::ConfirmedIds(channel.LastConfirmation());
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        // Confirmed with its ids as stored. The channel's model matches a confirmation by an id
        // as it sent it, so the cancellation whose only id it knows had a U+FEFF before it
        // stays pending there.
        if (kind != u'M' && later.value(1).contains(S("&#xFEFF;")))
            QVERIFY2(confirmed.contains(kind == u'P' ? S("BK-1") : S("X-1")),
                     qPrintable(QStringList(confirmed.cbegin(), confirmed.cend()).join(u' ')));
        else
            QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        const int buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0).toInt();
        QCOMPARE(ChCount(m.Conn(), "RES"), kind == u'M' ? S("1") : S("0"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QVERIFY(!inbox.isEmpty());
        for (const THSInboxRow &row : inbox) {
            // Every row is of the one booking: none is a reservation of its own or finds none.
            QVERIFY2(!row.NoBooking && !row.NewsOfABooking && !row.SentAnew,
                     qPrintable(HSInboxNoBookingText(row) + row.Note));
            if (row.ResStatus == 3 && kind == u'P')
                QCOMPARE(row.BuchNr, buchNr);
            if (kind == u'M')
                QCOMPARE(row.BuchNr, buchNr);
        }
        const QStringList stored = HSTest::HSRows(m.Conn(),
                                                  S("select HSHR_RESIDVALUE from "
                                                    "HSHOTELRESERVATIONID"))
            + HSTest::HSRows(m.Conn(),
                             S("select HSHR_RESIDSOURCECONTEXT from "
                               "HSHOTELRESERVATIONID where HSHR_RESIDTYPE = 14"))
            + HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID from HSRESERVATION"));
        for (const QString &id : stored)
            QVERIFY2(!UnicodeTrimmed(id).startsWith(QChar(0xFEFF)), qPrintable(id));
    }

    // Every lookup that compares ids through the one definition reads through the index of its
    // exact expression (the ids' value, the booking's portal id), with the value bound in mixed
    // case: on a new database and on ones upgraded from the two earlier schemas, where the
    // index has another name. The run takes a booking, news of it under a new unique id,
    // cancellations by the portal's and by the type-34 id, a reservation without unique id sent
    // twice, and the inbox.
    void idLookups_readThroughTheIndexOfTheirExpression_data()
    {
        QTest::addColumn<QStringList>("earlier"); // the index statements of an earlier schema
        const QString ids = S("IX_HSHOTELRESERVATIONID_2");
        const QString portal = SchemaIndexName(S("BUCH"), S("trimmed(BUCH_PORTALID)"));
        QTest::newRow("new database") << QStringList();
        QTest::newRow("upgraded from the value alone") << QStringList {
            S("drop index %1").arg(ids), S("drop index %1").arg(portal),
            S("create index %1 on HSHOTELRESERVATIONID (HSHR_RESIDVALUE)").arg(ids)};
        QTest::newRow("upgraded from trim of the value") << QStringList {
            S("drop index %1").arg(ids), S("drop index %1").arg(portal),
            S("create index %1 on HSHOTELRESERVATIONID (trim(HSHR_RESIDVALUE))").arg(ids)};
    }
    void idLookups_readThroughTheIndexOfTheirExpression()
    {
        QFETCH(QStringList, earlier);
        // The program opens no database that lacks an index it needs: the earlier schema is
        // upgraded before.
        TTestEnvironment env;
        int upgraded = 0;
        TTestDatabase database(AppConfig->DirAppData(), [&](const QSqlDatabase &db) {
            for (const QString &sql : ChSettings() + earlier)
                SqlRun(db, sql);
            if (!earlier.isEmpty())
                upgraded = int(SchemaUpgrade::Upgrade(db, BuiltInSchema()).size());
        });
        const std::unique_ptr<TDM> dm = database.OpenDM();
        QVERIFY(dm);
        DM = dm.get();
        const struct TDmGone
        {
            ~TDmGone() { DM = nullptr; }
        } dmGone;
        const QSqlDatabase cn = dm->cnMain();
        QCOMPARE(upgraded, earlier.isEmpty() ? 0 : 3); // two added, one dropped
        QVERIFY(CompareSchema(cn, BuiltInSchema()).isEmpty());
        // The indexes as the database names them.
        QString idsIndex, portalIndex;
        const TDbCatalogue cat = TDbCatalogue::Read(cn, false);
        for (const TDbCatalogue::Index &ix : cat.Tables.value(S("HSHOTELRESERVATIONID")).Indexes)
            if (TSchema::IndexTermKey(ix.Columns.join(u',')) == S("TRIMMED(HSHR_RESIDVALUE)"))
                idsIndex = ix.Name;
        for (const TDbCatalogue::Index &ix : cat.Tables.value(S("BUCH")).Indexes)
            if (TSchema::IndexTermKey(ix.Columns.join(u',')) == S("TRIMMED(BUCH_PORTALID)"))
                portalIndex = ix.Name;
        QVERIFY(!idsIndex.isEmpty() && !portalIndex.isEmpty());
        if (!earlier.isEmpty())
            QVERIFY(idsIndex != S("IX_HSHOTELRESERVATIONID_2"));

        const TDbKind kind = DbKindOf(cn);
        const QString marker = TSchema::TrimmedSql(kind, S("\x01")).section(u'\x01', 1);
        QStringList statements;
        BeforeSqlStatement = [&](const QString &sql) {
            if (sql.contains(marker) && !statements.contains(sql))
                statements << sql;
        };
        THSChannelModel channel;
        THSChannelReceiver receiver;
        TChDelivery book;
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        TChDelivery news;
        news.Id = 3;
        news.PortalId = 1;
        news.Link = 0;
        news.Lower = true;
        news.Created = S("2027-04-20T10:30:00");
        channel.Deliver(news.Xml());
        TChDelivery byPortal;
        byPortal.Status = "Cancel";
        byPortal.Id = 2;
        byPortal.PortalId = 1;
        byPortal.Link = 0;
        byPortal.Created = S("2027-04-20T11:00:00");
        channel.Deliver(byPortal.Xml());
        TChDelivery byLink;
        byLink.Status = "Cancel";
        byLink.Id = 4;
        byLink.Portal = false;
        byLink.Created = S("2027-04-20T11:30:00");
        channel.Deliver(byLink.Xml());
        channel.Deliver(ChWithoutId());
        channel.Transfer(&receiver);
        channel.Deliver(ChWithoutId());
        channel.Transfer(&receiver);
        LoadHSInbox(TDateTime::Now());
        BeforeSqlStatement = nullptr;
        QVERIFY(!receiver.Statuses.contains(int(tsError)));

        const QString guid
            = HSTest::HSRows(cn, S("select min(HSRES_GUID) from HSRESERVATION")).value(0);
        const QHash<QString, QVariant> values {{S("VALUE"), S("Bk-1")},
                                               {S("CONTEXT"), S("booking.COM")},
                                               {S("TYPE"), 14},
                                               {S("GUID"), guid},
                                               {S("UID"), S("r-1")},
                                               {S("B"), 1},
                                               {S("NR"), 1},
                                               {S("FROMDATE"), S("2027-01-01 00:00:00")}};
        static const QRegularExpression param(S("(?<![:\\w]):([A-Za-z_]\\w*)"));
        // Where an id's value or the portal id is compared, as the one definition writes it.
        const QStringList around = TSchema::TrimmedSql(kind, S("\x01")).split(u'\x01');
        auto compared = [&](const QString &operand) {
            const QString expr = QRegularExpression::escape(around.at(0)) + operand
                + QRegularExpression::escape(around.at(1));
            return QRegularExpression(S("(=\\s*%1)|(%1\\s*=)").arg(expr),
                                      QRegularExpression::DotMatchesEverythingOption);
        };
        const QRegularExpression idCompared = compared(S("\\w+\\.HSHR_RESIDVALUE"));
        const QRegularExpression portalCompared = compared(S("\\w+\\.BUCH_PORTALID"));
        int lookups = 0, portalLookups = 0, valueBound = 0;
        for (const QString &sql : statements) {
            const bool id = sql.contains(idCompared);
            const bool portal = sql.contains(portalCompared);
            if (!id && !portal)
                continue;
            for (auto it = param.globalMatch(sql); it.hasNext();) {
                const QString name = it.next().captured(1);
                QVERIFY2(values.contains(name), qPrintable(name + S(": ") + sql));
                valueBound += name == S("VALUE") ? 1 : 0;
            }
            const QString plan = QueryPlanBound(cn, sql, values);
            QVERIFY2(!plan.isEmpty(), qPrintable(sql));
            ++lookups;
            if (id)
                QVERIFY2(plan.contains(idsIndex, Qt::CaseInsensitive),
                         qPrintable(plan + S("\n") + sql));
            if (portal) {
                ++portalLookups;
                QVERIFY2(plan.contains(portalIndex, Qt::CaseInsensitive),
                         qPrintable(plan + S("\n") + sql));
            }
            // No table of ids or of bookings is read whole.
            QVERIFY2(!plan.contains(S("Seq Scan on hshotelreservationid"))
                         && !plan.contains(S("Seq Scan on buch ")),
                     qPrintable(plan));
            static const QRegularExpression alias(S("\\b(?:HSHOTELRESERVATIONID|BUCH)\\s+(\\w+)"));
            for (auto it = alias.globalMatch(sql); it.hasNext();) {
                const QString a = it.next().captured(1);
                for (const QString &step : plan.split(u'\n'))
                    QVERIFY2(step != S("SCAN ") + a, qPrintable(plan + S("\n") + sql));
            }
        }
        QVERIFY2(lookups >= 10, qPrintable(QString::number(lookups)));
        QVERIFY(portalLookups >= 1);
        QVERIFY(valueBound >= 3);
    }

    // A cancellation an earlier version stored was applied by every takeover; the upgrade marks
    // it applied, so that a reservation booked after it keeps its rooms.
    void upgrade_marksStoredCancellationsApplied_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("upgraded") << true;
        QTest::newRow("as an earlier version left it") << false;
    }
    void upgrade_marksStoredCancellationsApplied()
    {
        QFETCH(bool, upgraded);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        channel.Deliver(ChCancelPlanDelivery(S("K2")));
        channel.Transfer(&receiver);
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_QSAPPLIED = 0"));
        if (upgraded) {
            QCOMPARE(MarkHSCancellationsApplied(m.Conn()), 1);
            QCOMPARE(MarkHSCancellationsApplied(m.Conn()), 0);
        }
        channel.Deliver(ChCancelPlanDelivery(S("L3")));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "RES"), upgraded ? S("1") : S("0"));
    }

    // A stale delivery the channel sends again, after a failed confirmation, stands in the
    // inbox and in the log once; the channel drops it with the stored one's confirmation.
    void staleDeliverySentAgain_standsOnce()
    {
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChannelReceiver receiver;
        channel.Deliver({ChStaffPlanDelivery(u'B'), ChStaffPlanDelivery(u'M')});
        channel.Transfer(&receiver);
        channel.Deliver(ChStaffPlanDelivery(u's'));
        channel.Transfer(&receiver, THSChannelModel::TConfirm::Fails);
        QCOMPARE(channel.Pending().size(), 1);
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        int stale = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            stale += row.Stale ? 1 : 0;
        QCOMPARE(stale, 1);
        QCOMPARE(ChLogText().mid(logStart).count(S("Stornierung vom 20.04.2027 10:15 ist älter")),
                 1);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                 S("2027-05-04"));
        // Confirmed, its row only takes note: the booking stays as it is.
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.Stale)
                QCOMPARE(ConfirmHSInboxRow(row), THSConfirmOutcome::Confirmed);
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            QVERIFY(!row.Stale);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                 S("2027-05-04"));
    }

    // A delivery without stamp after a stamped one that the channel sends again, after a
    // failed confirmation, still says that it had none.
    void unstampedSentAgain_keepsItsNote()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        channel.Deliver(ChStaffPlanDelivery(u'M'));
        channel.Transfer(&receiver);
        channel.Deliver(ChStaffPlanDelivery(u'Z'));
        channel.Transfer(&receiver, THSChannelModel::TConfirm::Fails);
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        bool told = false;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            told = told
                || (row.Bis.date() == QDate(2027, 5, 6)
                    && row.Note.contains(S("hat keinen Zeitstempel")));
        QVERIFY(told);
    }

    // A stamp more than a day after the answer's own TimeStamp (after its receipt when the
    // answer has none) counts as none; the stamp itself stays as delivered.
    void answerTimeStamp_boundsTheChannelsStamps_data()
    {
        QTest::addColumn<QString>("timeStamp"); // the answer's; empty: none
        QTest::addColumn<QString>("modified"); // the delivery's LastModifyDateTime
        QTest::addColumn<bool>("voided");
        const QString answer = S("2027-04-20T10:00:00");
        QTest::newRow("a day after the answer") << answer << S("2027-04-21T10:00:00") << false;
        QTest::newRow("a second more") << answer << S("2027-04-21T10:00:01") << true;
        QTest::newRow("in 2099") << answer << S("2099-01-01T00:00:00") << true;
        QTest::newRow("with a zone, within the day")
            << answer << S("2027-04-21T11:00:00+02:00") << false;
        QTest::newRow("before the answer") << answer << S("2026-01-01T00:00:00") << false;
        // Received on 2027-04-20 at 10:00 (the test's moment).
        QTest::newRow("no answer stamp, a day after receipt")
            << QString() << S("2027-04-21T10:00:00") << false;
        QTest::newRow("no answer stamp, later") << QString() << S("2027-04-22T00:00:00") << true;
    }
    void answerTimeStamp_boundsTheChannelsStamps()
    {
        QFETCH(QString, timeStamp);
        QFETCH(QString, modified);
        QFETCH(bool, voided);
        TChDelivery d;
        d.Status = "Modify";
        d.Modified = modified;
        QByteArray answer = THSChannelModel::Answer({d.Xml()});
        answer.replace("TimeStamp=\"2027-04-20T10:00:00\"",
                       timeStamp.isEmpty() ? QByteArray()
                                           : "TimeStamp=\"" + timeStamp.toUtf8() + '"');
        QDomDocument doc;
        QVERIFY(doc.setContent(answer));
        const THSReadResult read
            = ReadHSReservations(doc.documentElement(), {},
                                 QDateTime(QDate(2027, 4, 20), QTime(10, 0), QTimeZone::utc()));
        QCOMPARE(read.Reservations.size(), 1);
        QCOMPARE(read.Reservations.first().QSStampVoid, voided);
        QCOMPARE(read.Reservations.first().LastModifyDateTime, modified);
        THSReservation r = read.Reservations.first();
        QCOMPARE(HSOrderStamp(r).isValid(), !voided);
        QCOMPARE(HSRefusalStamp(r).isEmpty(), voided);
    }

    // The refusals of a delivery stamped implausibly count in the order of arrival: a later
    // delivery's refusal is counted on, not taken for an older one's.
    void implausibleStamp_refusalsCountOn()
    {
        TTestDataModule m(QString(), ChSettings());
        THSReservation future;
        future.UniqueID = S("R-1");
        future.LastModifyDateTime = S("2099-01-01T00:00:00");
        future.QSStampVoid = true;
        QCOMPARE(
            RecordHSRefusal(S("R-1"), S("ein Grund"), TDateTime::Now(), HSRefusalStamp(future)), 1);
        QCOMPARE(
            RecordHSRefusal(S("R-1"), S("ein Grund"), TDateTime::Now(), S("2027-04-20T10:45:00")),
            2);
        QVERIFY(HSIsHeld({{S("R-1"), HSRefusalStamp(future)}}, S("R-1"), S("2027-04-20T10:45:00")));
    }

    // Deliveries an earlier version stored with a stamp far in the future, and refusals counted
    // with one, are marked by the upgrade (counted by the check first): what the channel sends
    // after them is applied.
    void upgrade_marksImplausibleStamps_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("upgraded") << true;
        QTest::newRow("as an earlier version left it") << false;
    }
    void upgrade_marksImplausibleStamps()
    {
        QFETCH(bool, upgraded);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        channel.Deliver(ChStaffPlanDelivery(u'B'));
        channel.Deliver(ChStaffPlanDelivery(u'F'));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_QSSTAMPVOID = 0"));
        SqlRun(m.Conn(),
               S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON, "
                 "HSRF_LASTDATE, HSRF_STAMP) values ('R-9', 1, 'ein Grund', '%1', "
                 "'2099-01-01T00:00:00')")
                   .arg(TDateTime::Now().toSqlText()));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_MODIFYDATETIME from HSRESERVATION")),
                 QStringList {S("2099-01-01T00:00:00")});
        if (upgraded) {
            QCOMPARE(MarkHSImplausibleStamps(m.Conn(), TKorrekturModus::Probelauf), 2);
            QCOMPARE(MarkHSImplausibleStamps(m.Conn()), 2);
            QCOMPARE(MarkHSImplausibleStamps(m.Conn(), TKorrekturModus::Probelauf), 0);
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_STAMP from HSREFUSAL")),
                     QStringList {QString()});
            // The delivered stamp stays.
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_MODIFYDATETIME from HSRESERVATION")),
                     QStringList {S("2099-01-01T00:00:00")});
        }
        channel.Deliver(ChStaffPlanDelivery(u'C'));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "RES"), upgraded ? S("0") : S("1"));
    }

    // What became of a delivery, as the one answer (HSSentAnew) gives it, and what its inbox row,
    // its category and the log say of it, deliveries four and five deep. R-1 is booking b1, R-3
    // booked anew b2, R-9 booked anew b3 (ChPortalStep). A booking the staff deleted is named as
    // deleted and books nothing; a re-send cancelled through the cancellation of another unbooked
    // re-send is cancelled by it, with no booking; a recorded mark decides before bookings that
    // stand; a cancellation of a booking cancelled already is logged as such.
    void whatBecameOfADelivery_data()
    {
        QTest::addColumn<QString>("plan"); // steps of ChPortalStep
        QTest::addColumn<QString>("uniqueId"); // the delivery told of
        QTest::addColumn<QString>("answer"); // ChAnswer of HSSentAnew; empty: not asked
        QTest::addColumn<int>("bookings"); // BUCH rows after two more transfers
        QTest::addColumn<QString>("category"); // its row's category cell; empty: not asked
        QTest::addColumn<QString>("text"); // HSInboxNoBookingText of its rows ends with this
        QTest::addColumn<QString>("log"); // a line the log holds; empty: none asked
        const QString deleted
            = S("Die Buchung {b2} dieser Reservierung wurde im Hotel gelöscht, der Channel-Manager "
                "hält die Reservierung aber weiter für bestätigt; sie wird nicht noch einmal "
                "gebucht. Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile dann mit "
                "\"Löschen\" aus der Liste, oder stornieren Sie sie beim Channel-Manager.");
        QTest::newRow("news of a booking booked anew")
            << S("B|L|y|v") << S("R-9") << S("news {b2}") << 2 << QString()
            << S("Prüfen Sie die Buchung {b2} und nehmen Sie die Zeile dann mit \"Löschen\" aus "
                 "der Liste.")
            << QString();
        QTest::newRow("news of a booking booked anew and deleted")
            << S("B|L|y|d|v") << S("R-9") << S("deleted {b2}") << 1 << QString() << deleted
            << QString();
        QTest::newRow("the deleted booking's own row")
            << S("B|L|y|d|v") << S("R-3") << QString() << 1 << QString() << deleted << QString();
        QTest::newRow("news of a booking deleted")
            << S("B|d|R") << S("R-3") << S("deleted {b1}") << 0 << QString()
            << QString(deleted).replace(S("{b2}"), S("{b1}")) << QString();
        QTest::newRow("cancelled by the portal's id after its booking was deleted")
            << S("B|d|P") << S("R-2") << QString() << 0 << S("Buchung {b1} im Hotel gelöscht")
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << S("Stornierung R-2: Buchung {b1} im Hotel gelöscht.");
        QTest::newRow("cancelled under its own id after its booking was deleted")
            << S("B|d|C") << S("R-1") << QString() << 0 << QString()
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << QString();
        const QString byR9 = S("Der Channel-Manager hat diese Reservierung storniert (Stornierung "
                               "R-9); sie wird nicht gebucht. Nehmen Sie die Zeile mit \"Löschen\" "
                               "aus der Liste.");
        QTest::newRow("cancelled through another re-send's cancellation, checked in")
            << S("B|L|y|X|K|v|f|k") << S("R-10") << S("cancelled with 0 by R-9") << 2 << QString()
            << byR9 << S("Stornierung R-9: Reservierung R-10 storniert.");
        QTest::newRow("cancelled through another re-send's cancellation, checked out")
            << S("B|L|y|X|K|v|f|k|x") << S("R-10") << S("cancelled with 0 by R-9") << 2
            << QString() << byR9 << S("Stornierung R-9: Reservierung R-10 storniert.");
        QTest::newRow("cancelled with booking 2, its sharer booked anew since")
            << S("B|L|y|e|h|c|v") << S("R-10") << S("cancelled with {b2} by R-3") << 3 << QString()
            << S("Der Channel-Manager hat diese Reservierung mit der Buchung {b2} storniert "
                 "(Stornierung R-3). Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << S("Stornierung R-3: Reservierung R-10 storniert.");
        QTest::newRow("cancelled with booking 2, which the staff deleted since")
            << S("B|L|y|e|c|d") << S("R-9") << S("deleted {b2}; cancelled with {b2} by R-3") << 1
            << QString()
            << S("Der Channel-Manager hat diese Reservierung mit der Buchung {b2} (inzwischen im "
                 "Hotel gelöscht) storniert (Stornierung R-3). Nehmen Sie die Zeile mit "
                 "\"Löschen\" aus der Liste.")
            << QString();
        QTest::newRow("sent anew without a stamp after its booking was cancelled and deleted")
            << S("B|L|d|n") << S("R-3") << S("after {b1} not; deleted {b1}") << 0 << QString()
            << S("Der Channel-Manager hat diese Reservierung nach der Stornierung der Buchung {b1} "
                 "(inzwischen im Hotel gelöscht) erneut gesendet und hält sie für bestätigt. Sie "
                 "wurde nicht gebucht: ohne verwertbaren Zeitstempel des Channel-Managers ist "
                 "nicht zu erkennen, ob sie nach der Stornierung der Buchung {b1} neu gebucht "
                 "wurde. Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile dann mit "
                 "\"Löschen\" aus der Liste.")
            << QString();
        QTest::newRow("a second cancellation of a cancelled booking")
            << S("B|C|P") << S("R-2") << QString() << 1 << S("Buchung {b1} bereits storniert")
            << S("Die Buchung {b1} dieser Reservierung wurde bereits storniert; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << S("Stornierung R-2: Buchung {b1} bereits storniert.");
    }
    void whatBecameOfADelivery()
    {
        QFETCH(QString, plan);
        QFETCH(QString, uniqueId);
        QFETCH(QString, answer);
        QFETCH(int, bookings);
        QFETCH(QString, category);
        QFETCH(QString, text);
        QFETCH(QString, log);
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChannelReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, plan, S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        const QSqlDatabase cn = m.Conn();
        QCOMPARE(ChCount(cn, "BUCH"), QString::number(bookings));
        auto filled = [&](QString t) {
            for (const auto &[name, id] :
                 {std::pair {"{b1}", "R-1"}, std::pair {"{b2}", "R-3"}, std::pair {"{b3}", "R-9"}})
                t.replace(QLatin1StringView(name), ChStaged(cn, id, "HSRES_QSBUCHNR"));
            return t;
        };
        const QString guid = ChStaged(cn, qPrintable(uniqueId), "HSRES_GUID");
        QVERIFY(!guid.isEmpty());
        if (!answer.isEmpty()) {
            QCOMPARE(ChAnswer(HSSentAnew(guid)), filled(answer));
            QVERIFY(!HSTakeoverBooksAnew(guid));
        }
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            if (row.ResGuid != guid)
                continue;
            ++told;
            QVERIFY2(!row.Note.contains(S("mit der Buchung 0")), qPrintable(row.Note));
            if (!category.isEmpty())
                QCOMPARE(HSInboxCells(row).at(3), filled(category));
            QVERIFY2(HSInboxNoBookingText(row).endsWith(filled(text)),
                     qPrintable(HSInboxNoBookingText(row)));
        }
        QVERIFY(told > 0);
        const QString logged = ChLogText().mid(logStart);
        if (!log.isEmpty())
            QVERIFY2(logged.contains(filled(log)), qPrintable(logged.right(3000)));
        QVERIFY2(!logged.contains(S("keine Buchung gefunden")), qPrintable(logged.right(3000)));
    }

    // R-9 and R-10 sent once more before booking 2's cancellation (c at 12:30) are marked by it;
    // an earlier version then stored R-10 delivered anew at 14:00 with its stays written anew but
    // kept the mark. The check counts that mark (not R-9's, older than its cancellation), the
    // upgrade clears it: R-10, sent after booking 2's cancellation, is booked anew and no row
    // says that booking 2's cancellation cancelled it.
    void upgrade_clearsTheMarkOfAnOlderCancellation()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|y|e|h|c"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString r3 = ChStaged(cn, "R-3", "HSRES_GUID");
        const QString r10 = ChStaged(cn, "R-10", "HSRES_GUID");
        const int b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR").toInt();
        QCOMPARE(ChStaged(cn, "R-10", "HSRES_QSCANCELLEDBY"), r3);
        SqlRun(cn, S("update HSRESERVATION set HSRES_CREATEDATETIME = '2027-04-20T14:00:00' where "
                     "HSRES_GUID = '%1'")
                       .arg(r10));
        SqlRun(cn, S("update HSRESROOMSTAY set HSRS_HSCANCELED = 0 where HSRS_HSRESGUID = '%1'")
                       .arg(r10));
        QCOMPARE(HSSentAnew(r10).CancelledWith, b2);
        int named = 0;
        // (The check's other corrections would take the plans' stamps of 2027 for implausible.)
        for (const TKorrekturBefund &b : DatenKorrekturenPruefen(cn))
            if (b.Korrektur->Befund.contains(S("älteren Stornierung"))) {
                QCOMPARE(b.Anzahl, 1);
                ++named;
            }
        QCOMPARE(named, 1);
        QCOMPARE(ClearHSStaleMarks(cn), 1);
        QCOMPARE(ClearHSStaleMarks(cn, TKorrekturModus::Probelauf), 0);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSCANCELLEDBY"), r3);
        const THSSentAnew anew = HSSentAnew(r10);
        QCOMPARE(anew.CancelledWith, 0);
        QVERIFY(anew.Books);
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QCOMPARE(ChCount(cn, "BUCH"), S("3"));
        QVERIFY(ChStaged(cn, "R-10", "HSRES_QSBUCHNR").toInt() != 0);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSBUCHNR"), S("0"));
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResGuid == r10)
                QVERIFY2(!row.Note.contains(S("storniert (Stornierung")), qPrintable(row.Note));
    }

    // A reservation without unique id is counted under one key, made from the delivery when it
    // is stored and kept on its staged row: the inbox and the takeover find its refusals under
    // the key the reading counted them under, whatever the staged rows lost or reordered.
    void reservationWithoutUniqueId_hasOneRefusalKey_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("empty source context") << QByteArray("ResID_SourceContext=\"Booking.com\"")
                                              << QByteArray("ResID_SourceContext=\"\"");
        QTest::newRow("two room types in one stay")
            << QByteArray("<RoomType RoomID=\"RT-DZ\"/>")
            << QByteArray("<RoomType RoomID=\"RT-EZ\"/><RoomType RoomID=\"RT-DZ\"/>");
        QTest::newRow("two profiles not in alphabetical order")
            << QByteArray("</ProfileInfo></Profiles>")
            << QByteArray(
                   "</ProfileInfo><ProfileInfo><Profile ProfileType=\"1\"><Customer><PersonName>"
                   "<Surname>Adler</Surname></PersonName></Customer></Profile></ProfileInfo>"
                   "</Profiles>");
        QTest::newRow("created near midnight with a time-zone offset")
            << QByteArray("CreateDateTime=\"2027-04-20T10:00:00\"")
            << QByteArray("CreateDateTime=\"2027-04-30T23:30:00-02:00\"");
        QTest::newRow("a text longer than its column")
            << QByteArray("ResID_SourceContext=\"Booking.com\"")
            << QByteArray("ResID_SourceContext=\"") + QByteArray(80, 'c') + QByteArray("\"");
    }
    void reservationWithoutUniqueId_hasOneRefusalKey()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        TTestDataModule m(QString(), ChSettings());
        QByteArray delivery = ChWithoutId();
        QVERIFY(delivery.contains(from));
        delivery.replace(from, to);
        QDomDocument doc;
        QVERIFY(doc.setContent(THSChannelModel::Answer({delivery})));
        const THSReadResult read = ReadHSReservations(doc.documentElement());
        QCOMPARE(read.Reservations.size(), 1);
        const QString key = HSRefusalKey(read.Reservations.first());
        QVERIFY(key.startsWith(S("ohne Nummer ")));
        THSChannelModel channel;
        THSChannelReceiver receiver;
        channel.Deliver(delivery);
        channel.Transfer(&receiver);
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        const QString guid
            = HSTest::HSRows(m.Conn(), S("select HSRES_GUID from HSRESERVATION")).value(0);
        QCOMPARE(HSStagedRefusalKey(guid), key);
        // Held under that key: the inbox tells why.
        SqlRun(m.Conn(),
               S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON) values "
                 "('%1', 5, 'Reservierung ohne Nummer nicht übernommen: ein Grund.')")
                   .arg(key));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::fromDate(QDate(2027, 1, 1)));
        QVERIFY(!inbox.isEmpty());
        for (const THSInboxRow &row : inbox)
            QCOMPARE(row.HeldReason, S("ein Grund"));
    }

    // A later delivery of a stored reservation that the program refuses keeps the stored one's
    // confirmation back, since that carries the same ids and would make the channel drop the
    // refused one: refused on five transfers it is held, and only then is the stored one
    // confirmed. The stored delivery taken on each transfer does not clear the later one's
    // count. An older delivery after a newer one is stale: no refusal, nothing changed.
    void refusedLaterDelivery_withholdsTheConfirmation_data()
    {
        QTest::addColumn<bool>("failFirst"); // the first transfer's confirmation fails
        QTest::addColumn<bool>("together"); // both in the first answer
        QTest::addColumn<QString>("fault"); // of the later delivery
        QTest::newRow("in one answer, without surname") << false << true << S("surname");
        QTest::newRow("after a failed confirmation, without surname")
            << true << false << S("surname");
        QTest::newRow("an older one after a newer one") << false << false << S("stale");
    }
    void refusedLaterDelivery_withholdsTheConfirmation()
    {
        QFETCH(bool, failFirst);
        QFETCH(bool, together);
        QFETCH(QString, fault);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        TChDelivery first;
        TChDelivery later;
        later.Status = "Modify";
        later.Modified = S("2027-04-20T10:30:00");
        later.Bis = QDate(2027, 5, 4);
        if (fault == u"surname")
            later.Surname.clear();
        else if (fault == u"room")
            later.Rooms = {S("RT-QQ")};
        else
            std::swap(first, later); // the modification first, the older booking after it
        if (fault == u"stale")
            later.Surname.clear();
        channel.Deliver(first.Xml());
        if (together)
            channel.Deliver(later.Xml());
        channel.Transfer(&receiver,
                         failFirst ? THSChannelModel::TConfirm::Fails
                                   : THSChannelModel::TConfirm::Answered);
        if (!together)
            channel.Deliver(later.Xml());
        if (fault == u"stale") {
            channel.Transfer(&receiver);
            QVERIFY(channel.Pending().isEmpty());
            QCOMPARE(ChCount(m.Conn(), "HSREFUSAL"), S("0"));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                     S("2027-05-04"));
            return;
        }
        for (int refusal = together ? 2 : 1; refusal <= HSRefusalsToHold; ++refusal) {
            channel.Transfer(&receiver);
            QVERIFY2(!channel.LastConfirmation().contains("BK-1"),
                     channel.LastConfirmation().constData());
            QCOMPARE(channel.Pending().size(), 2);
        }
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                 QStringList {S("R-1|5")});
        const QList<THSHeldRow> held = LoadHSHeld();
        QCOMPARE(held.size(), 1);
        // Held now: the stored delivery is confirmed, which the channel takes for both.
        channel.Transfer(&receiver);
        QVERIFY(channel.LastConfirmation().contains("BK-1"));
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                 S("2027-05-03"));
    }

    // A cancellation followed in the same answer by a refused delivery of its reservation is
    // carried out all the same: the rooms leave the booking as where an accepted delivery
    // follows, its confirmation waits with the refused delivery, and the surname sent later
    // books nothing twice.
    void cancellationBeforeARefusedDelivery_isCarriedOut()
    {
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChannelReceiver receiver;
        channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-20T09:15:00")));
        channel.Transfer(&receiver);
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        const QString rooms = S("select RES_OBJTYP from RES where RES_BUCHNR = %1 order by 1");
        QCOMPARE(HSTest::HSRows(m.Conn(), rooms.arg(buchNr)), (QStringList {S("DZ"), S("EZ")}));
        channel.Deliver({HSTest::PublishedR1001("Cancel", S("2027-04-21T08:00:00")),
                         HSTest::PublishedR1001("Book", S("2027-04-21T09:00:00"), false)});
        for (int transfer = 1; transfer <= 2; ++transfer) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(HSTest::HSRows(m.Conn(), rooms.arg(buchNr)), QStringList());
            // The refused delivery waits, and with it the cancellation's confirmation.
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                     QStringList {S("R-1001|%1").arg(transfer)});
            QVERIFY2(!channel.LastConfirmation().contains("R-1001"),
                     channel.LastConfirmation().constData());
            QCOMPARE(channel.Pending().size(), 2);
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QVERIFY(!inbox.isEmpty());
            for (const THSInboxRow &row : inbox) {
                QCOMPARE(row.ResStatus, 3);
                QCOMPARE(QString::number(row.BuchNr), buchNr);
                QVERIFY2(!row.Note.contains(S("noch nicht ausgeführt")), qPrintable(row.Note));
            }
        }
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(log.contains(S("Reservierung R-1001 nicht übernommen: sie nennt keinen Gast mit "
                                "Nachnamen.")),
                 qPrintable(log.right(3000)));
        channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-21T10:00:00")));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(ChCount(m.Conn(), "HSREFUSAL"), S("0"));
        channel.Settle(&receiver);
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
    }

    // The row of a cancellation not carried out names its own cause. Steps: B books R-1001; C
    // cancels it; R sends it again without a surname, refused; X checks its guests in, x undoes
    // the check-in, O checks them out; S moves the start of the reading to 01.05.2027; F makes
    // the transfer's confirmation fail; T is a transfer without a new delivery. Transfers split by
    // "|".
    void cancellationNotCarriedOut_itsRowNamesWhy_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("rooms"); // left in the booking
        QTest::addColumn<QString>("cause"); // the row's note after "Diese Stornierung gilt der
                                            // Buchung 1. "
        QTest::newRow("guests checked in")
            << S("B|XC") << 2
            << S("Sie ist noch nicht ausgeführt: Zimmer, die sie storniert, ließen sich nicht aus "
                 "der Buchung entfernen, solange Gäste eingecheckt sind. Sie wird nach dem "
                 "Auschecken bei der nächsten Übertragung ausgeführt.");
        // The delivery after it is refused as the booking cannot take the cancellation.
        QTest::newRow("guests checked in, a refused delivery after it")
            << S("B|XCR") << 2
            << S("Sie ist noch nicht ausgeführt: Zimmer, die sie storniert, ließen sich nicht aus "
                 "der Buchung entfernen, solange Gäste eingecheckt sind. Sie wird nach dem "
                 "Auschecken bei der nächsten Übertragung ausgeführt.");
        QTest::newRow("a refused delivery after it, the check-in undone")
            << S("B|XCR|x") << 2
            << S("Sie ist noch nicht ausgeführt: Eine spätere Meldung dieser Reservierung wurde "
                 "nicht übernommen, das Protokoll der Übertragung nennt den Grund; solange sie "
                 "wartet, wird die Stornierung dem Channel-Manager nicht bestätigt. Die nächste "
                 "Übertragung versucht die Stornierung erneut.");
        QTest::newRow("its confirmation failed")
            << S("B|CF") << 2
            << S("Sie ist noch nicht ausgeführt: Die Bestätigung an den Channel-Manager ist noch "
                 "nicht gelungen. Sie wird bei der nächsten Übertragung ausgeführt, deren "
                 "Bestätigung gelingt.");
        QTest::newRow("created before the start of the reading")
            << S("B|XC|SxT") << 2
            << S("Sie wird nicht ausgeführt: sie wurde vor dem Beginn des Einlesens am 01.05.2027 "
                 "angelegt. Entfernen Sie die Zimmer bei Bedarf selbst aus der Buchung und nehmen "
                 "Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("guests checked out")
            << S("B|XC|OT") << 2
            << S("Sie wird nicht ausgeführt: Zimmer, die sie storniert, sind bereits ausgecheckt "
                 "und bleiben in der Buchung. Prüfen Sie die Buchung und nehmen Sie die Zeile "
                 "dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("carried out") << S("B|C") << 0 << QString();
    }
    void cancellationNotCarriedOut_itsRowNamesWhy()
    {
        QFETCH(QString, plan);
        QFETCH(int, rooms);
        QFETCH(QString, cause);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        for (const QString &transfer : plan.split(u'|')) {
            bool transfers = false;
            auto confirm = THSChannelModel::TConfirm::Answered;
            for (const QChar step : transfer) {
                switch (step.unicode()) {
                case u'B':
                    channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-20T09:15:00")));
                    break;
                case u'C':
                    channel.Deliver(HSTest::PublishedR1001("Cancel", S("2027-04-21T08:00:00")));
                    break;
                case u'R':
                    channel.Deliver(
                        HSTest::PublishedR1001("Book", S("2027-04-21T09:00:00"), false));
                    break;
                case u'X':
                    SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0"));
                    break;
                case u'x':
                    SqlRun(m.Conn(), S("update RES set RES_STATUS = 0, RES_TYP = 1"));
                    break;
                case u'O':
                    SqlRun(m.Conn(), S("update RES set RES_STATUS = 2"));
                    break;
                case u'S':
                    SqlRun(m.Conn(),
                           S("update HOTELSPIDER set HS_READRESSTART = '%1'")
                               .arg(TDateTime::fromDate(QDate(2027, 5, 1)).toSqlText()));
                    break;
                case u'F':
                    confirm = THSChannelModel::TConfirm::Fails;
                    break;
                case u'T':
                    break;
                default:
                    qFatal("unknown step");
                }
                transfers = transfers || QStringLiteral("BCRT").contains(step);
            }
            if (transfers)
                channel.Transfer(&receiver, confirm);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(ChCount(m.Conn(), "RES"), QString::number(rooms));
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 2);
        for (const THSInboxRow &row : inbox) {
            QCOMPARE(row.ResStatus, 3);
            QCOMPARE(QString::number(row.BuchNr), buchNr);
            QCOMPARE(row.Note,
                     cause.isEmpty()
                         ? QString()
                         : S("Diese Stornierung gilt der Buchung %1. ").arg(buchNr) + cause);
        }
    }

    // The deliveries of one reservation in one answer are taken together and the latest
    // decides: the booking has the modification's dates; when the latest is refused, nothing of
    // it is booked in that answer, and once it is held the earlier one is booked and confirmed.
    void deliveriesOfOneAnswer_theLatestDecides_data()
    {
        QTest::addColumn<QString>("plan"); // B: new; M: modified, stamped later; m: likewise, under
                                           // the unique id R-5, linked by the type-34 id; Q: M
                                           // with an unmapped room type
        QTest::addColumn<QString>(
            "bis"); // the booked departure after the first transfer; empty: none
        QTest::addColumn<QString>("settled"); // the booked departure once nothing is pending
        QTest::newRow("new, then its modification")
            << S("B M") << S("2027-05-04") << S("2027-05-04");
        QTest::newRow("the modification listed first")
            << S("M B") << S("2027-05-04") << S("2027-05-04");
        QTest::newRow("modified under another unique id")
            << S("B m") << S("2027-05-04") << S("2027-05-04");
        QTest::newRow("the modification refused") << S("B Q") << QString() << S("2027-05-03");
    }
    void deliveriesOfOneAnswer_theLatestDecides()
    {
        QFETCH(QString, plan);
        QFETCH(QString, bis);
        QFETCH(QString, settled);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChannelReceiver receiver;
        for (const QString &code : plan.split(u' ')) {
            TChDelivery d;
            if (code != u"B") {
                d.Status = "Modify";
                d.Modified = S("2027-04-20T10:30:00");
                d.Bis = QDate(2027, 5, 4);
            }
            if (code == u"m")
                d.Id = 5;
            if (code == u"Q")
                d.Rooms = {S("RT-QQ")};
            channel.Deliver(d.Xml());
        }
        channel.Transfer(&receiver);
        const QString booked = S("select RES_BIS from RES");
        QCOMPARE(HSTest::HSRows(m.Conn(), booked).value(0).left(10), bis);
        channel.Settle(&receiver);
        QCOMPARE(channel.SentForEver(), QStringList());
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        const QStringList rows = HSTest::HSRows(m.Conn(), booked);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().left(10), settled);
    }
};

QTEST_MAIN(TestHSChannel)
#include "tst_hschannel.moc"
