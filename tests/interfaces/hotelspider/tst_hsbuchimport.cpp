#include "booking/buchungcontext.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/statementhook.h"
#include "foundation/lookups/mandant.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsstagetest.h"
#include "interfaces/hotelspider/hsstaging.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

GASTRION_DB_TEST

using namespace HSStage;

class TestHSBuchImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Who the customer is.
    void customer_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("expected");
        QTest::newRow("company and person") << S("Meier & Co KG") << S("1|Meier & Co KG||Anna Meier|MEIER & CO KG||");
        QTest::newRow("person") << QString() << S("0|Meier|Anna||MEIER, ANNA|Seeweg 5|030 1234");
    }
    void customer()
    {
        QFETCH(QString, company);
        QFETCH(QString, expected);
        TTestDataModule m(QString(), StageSetup());
        const QStringList before = StageRows(S("select KND_NR from KND"));
        StageAll({StageReservation(S("R1"), {kStageDZ}, company)});
        const TStageRun run = StageTakeOver();
        QCOMPARE(run.Error, QString());
        const QStringList rows = StageRows(S("select KND_TYP, KND_NAME1, KND_NAME2, KND_NAME4, KND_MATCHCODE, "
                                          "case when KND_TYP = 1 then '' else KND_STRASSE end, KND_TEL1 from KND "
                                          "where KND_NR not in (%1)")
                                            .arg(before.join(u',')));
        QCOMPARE(rows, QStringList{expected});
        QCOMPARE(StageRows(S("select BUCH_KNDNR, BUCH_PORTAL, BUCH_PORTALID from BUCH")),
                 QStringList{StageRows(S("select max(KND_NR) from KND")).first() + S("|Booking.com|BK-R1")});
    }

    // A reservation with two delivered ids becomes one booking; the lower id is its portal id.
    void twoDeliveredIds_oneBooking()
    {
        TTestDataModule m(QString(), StageSetup());
        THSReservation r = StageReservation(S("R1"), {kStageDZ});
        THSResGlobalInfo g = *r.ResGlobalInfo;
        QList<THSHotelReservationID> ids = *g.HotelReservationIDs;
        ids.prepend({14, S("Expedia"), S("Expedia"), S("BK-9"), {}});
        g.HotelReservationIDs = ids;
        r.ResGlobalInfo = g;
        StageAll({r});
        QCOMPARE(StageTakeOver().Error, QString());
        QCOMPARE(StageRows(S("select BUCH_PORTAL, BUCH_PORTALID from BUCH")), QStringList{S("Booking.com|BK-R1")});
        QCOMPARE(StageRows(S("select count(*) from RES")), QStringList{S("1")});
    }

    // A booking made from the portal's id BK-4711 with a trailing no-break space keeps it as
    // stored and is found by it through the one comparison: a delivery under a new unique id
    // that carries the id (in another case) books nothing a second time, whether the booking's
    // staged delivery names it or, for a row stored before the booked-anew rule, only the
    // booking's own portal id (as an earlier build stored it, or the staff typed it).
    void paddedPortalId_bookedOnce_data()
    {
        QTest::addColumn<bool>("byTheBooking"); // only the booking's portal id names it
        QTest::addColumn<QString>("later"); // the later delivery's portal id
        QTest::addColumn<int>("bookings");
        QTest::newRow("by the staged delivery") << false << S("BK-4711") << 1;
        QTest::newRow("by the staged delivery, in lower case") << false << S("bk-4711") << 1;
        QTest::newRow("by the booking's portal id") << true << S("bk-4711") << 1;
        QTest::newRow("by the booking's portal id, padded with U+3000")
            << true << S("\u3000BK-4711") << 1;
        QTest::newRow("another portal id") << true << S("BK-4712") << 2;
        QTest::newRow("by the booking's portal id, the context in lower case")
            << true << S("BK-4711 ") << 1;
    }
    void paddedPortalId_bookedOnce()
    {
        QFETCH(bool, byTheBooking);
        QFETCH(QString, later);
        QFETCH(int, bookings);
        TTestDataModule m(QString(), StageSetup());
        auto withPortalId = [](THSReservation r, const QString &value, const QString &id34) {
            THSResGlobalInfo g = *r.ResGlobalInfo;
            g.HotelReservationIDs = QList<THSHotelReservationID> {
                {14, S("BookingCom"), S("Booking.com"), value, {}}, {34, {}, {}, id34, {}}};
            r.ResGlobalInfo = g;
            return r;
        };
        const QString nbsp = S("BK-4711\u00A0");
        StageAll({withPortalId(StageReservation(S("R1"), {kStageDZ}), nbsp, S("X-1"))});
        QCOMPARE(StageTakeOver().Error, QString());
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList {S("1")});
        if (byTheBooking) {
            TQuery q(m.Conn(), S("update BUCH set BUCH_PORTALID = :ID"));
            q.SetParam(S("ID"), nbsp);
            q.ExecSQL();
            SqlRun(m.Conn(),
                   S("update HSHOTELRESERVATIONID set HSHR_RESIDVALUE = 'ANDERE' "
                     "where HSHR_RESIDTYPE = 14"));
        }
        THSReservation second
            = withPortalId(StageReservation(S("R2"), {kStageDZ}), later, S("X-2"));
        if (QByteArray(QTest::currentDataTag()).endsWith("lower case")) {
            THSResGlobalInfo g = *second.ResGlobalInfo;
            QList<THSHotelReservationID> ids = *g.HotelReservationIDs;
            ids.first().ResID_SourceContext = S("booking.com\u00A0");
            g.HotelReservationIDs = ids;
            second.ResGlobalInfo = g;
        }
        StageAll({second});
        if (byTheBooking)
            SqlRun(m.Conn(),
                   S("update HSRESERVATION set HSRES_QSANEW = 0 where HSRES_UNIQUEID = 'R2'"));
        QCOMPARE(StageTakeOver().Error, QString());
        QCOMPARE(StageRows(S("select count(*) from BUCH")),
                 QStringList {QString::number(bookings)});
        // Stored as it was.
        QVERIFY(StageRows(S("select BUCH_PORTALID from BUCH"))
                    .contains(byTheBooking ? nbsp : S("BK-4711")));
    }

    // Reservations per stay: option, category, whole days, guests, price per day.
    void reservations_data()
    {
        QTest::addColumn<QList<TStageStay>>("stays");
        QTest::addColumn<QStringList>("expected"); // RES: typ cat von bis; RESDET: von erw ak1 preis
        QTest::newRow("guest counts 10 and 8")
            << QList<TStageStay>{{S("RT-DZ"), QDate(2027, 5, 1), QDate(2027, 5, 3), 240, {{S("10"), 2}, {S("8"), 1}}, {}}}
            << QStringList{S("1|DZ|2027-05-01|2027-05-03|2027-05-01|2|1|120")};
        QTest::newRow("no guest counts: standard occupancy, total per night")
            << QList<TStageStay>{kStageDZ} << QStringList{S("1|DZ|2027-05-01|2027-05-03|2027-05-01|2|0|120")};
        QTest::newRow("rates per day")
            << QList<TStageStay>{{S("RT-DZ"), QDate(2027, 5, 1), QDate(2027, 5, 3), 224.7, {}, {{QDate(2027, 5, 1), 107}, {QDate(2027, 5, 2), 117.7}}}}
            << QStringList{S("1|DZ|2027-05-01|2027-05-03|2027-05-01|2|0|107"), S("1|DZ|2027-05-01|2027-05-03|2027-05-02|2|0|117.7")};
        QTest::newRow("two stays, two options")
            << QList<TStageStay>{kStageDZ, {S("RT-EZ"), QDate(2027, 5, 2), QDate(2027, 5, 3), 60, {}, {}}}
            << QStringList{S("1|DZ|2027-05-01|2027-05-03|2027-05-01|2|0|120"), S("1|EZ|2027-05-02|2027-05-03|2027-05-02|1|0|60")};
    }
    void reservations()
    {
        QFETCH(QList<TStageStay>, stays);
        QFETCH(QStringList, expected);
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), stays)});
        QCOMPARE(StageTakeOver().Error, QString());
        const QString day = DbKindOf(DM->cnMain()) == TDbKind::Postgres ? S("to_char(%1, 'YYYY-MM-DD')") : S("substr(%1, 1, 10)");
        QCOMPARE(StageRows(S("select RES_TYP, RES_OBJTYP, %1, %2, %3, RDET_ANZERW, RDET_ANZAK1, RDET_PREIS from RES "
                          "join RESDET on RDET_RESNR = RES_NR order by RES_VON, RES_OBJTYP, RDET_VON")
                            .arg(day.arg(S("RES_VON")), day.arg(S("RES_BIS")), day.arg(S("RDET_VON")))),
                 expected);
        // The numbers made are written back: the booking's and each stay's reservation.
        QCOMPARE(StageRows(S("select count(*) from HSRESERVATION join BUCH on BUCH_NR = HSRES_QSBUCHNR")), QStringList{S("1")});
        QCOMPARE(StageRows(S("select count(*) from HSRESROOMSTAY join RES on RES_NR = HSRS_QSRESNR "
                          "where RES_VON = HSRS_STAYSTART")),
                 QStringList{QString::number(stays.size())});
        // Saved as the booking dialog saves: every reservation's lodging is on the booking's
        // account, in the room the save gave it.
        QCOMPARE(StageRows(S("select count(distinct LK_RESNR) from LEISTKONTO join RES on RES_NR = LK_RESNR "
                          "where LK_BUCHNR = RES_BUCHNR and LK_OBJNR = RES_OBJ and RES_OBJ <> 0")),
                 QStringList{QString::number(stays.size())});
        // Taken over once: a second takeover makes nothing more.
        StageTakeOver();
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("1")});
    }

    // A stay from 1 May 14:00 is a reservation from 1 May.
    void stayWithTime_isWholeDays()
    {
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ})});
        SqlRun(m.Conn(), S("update HSRESROOMSTAY set HSRS_STAYSTART = '%1'")
                             .arg(TDateTime::fromDate(QDate(2027, 5, 1), QTime(14, 0)).toSqlText()));
        StageTakeOver();
        QCOMPARE(StageRows(S("select count(*) from RES where RES_VON = '%1'").arg(TDateTime::fromDate(QDate(2027, 5, 1)).toSqlText())),
                 QStringList{S("1")});
    }

    // What is not taken over, and what the log says.
    void leftOut_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("log");
        QTest::newRow("room type of no category") << S("RT-??") << QDate(2027, 1, 1)
                                                  << S("Reservierung R1 nicht übernommen: der Zimmertyp \"RT-??\" gehört zu keiner Zimmerkategorie.");
        QTest::newRow("created before the start date") << S("RT-DZ") << QDate(2027, 4, 21) << QString();
    }
    void leftOut()
    {
        QFETCH(QString, roomId);
        QFETCH(QDate, from);
        QFETCH(QString, log);
        TTestDataModule m(QString(), StageSetup());
        const QStringList customers = StageRows(S("select count(*) from KND"));
        TStageStay stay = kStageDZ;
        stay.RoomID = roomId;
        StageAll({StageReservation(S("R1"), {stay})});
        const TStageRun run = StageTakeOver(TDateTime::fromDate(from));
        QCOMPARE(run.Log, log.isEmpty() ? QStringList() : QStringList{log});
        QCOMPARE(StageRows(S("select count(*) from KND")), customers);
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("0")});
    }

    // A reservation the takeover refuses on five transfers in a row is held back: the next ones
    // pass it over without a word until it is released.
    void refusedFiveTimes_isHeldBack()
    {
        TTestDataModule m(QString(), StageSetup());
        TStageStay stay = kStageDZ;
        stay.RoomID = S("RT-??");
        StageAll({StageReservation(S("R1"), {stay})});
        m.Db->Exec({S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT) values ('R1', 4)")});
        const QString line = S("Reservierung R1 nicht übernommen: der Zimmertyp \"RT-??\" gehört zu keiner Zimmerkategorie.");
        QCOMPARE(StageTakeOver().Log, QStringList{line + S(" Sie wurde 5-mal in Folge abgelehnt und wird zurückgestellt, "
                                                           "bis sie unter \"Online-Buchungen\" freigegeben wird.")});
        QCOMPARE(StageTakeOver().Log, QStringList());
        ReleaseHSHeld(S("R1"));
        QCOMPARE(StageTakeOver().Log, QStringList{line});
        QCOMPARE(StageRows(S("select HSRF_COUNT from HSREFUSAL")), QStringList{S("1")});
    }

    // One without unique id, staged and confirmed before new ones were taken over while read, is
    // counted under a key of its content and named by channel, dates and surname: held after
    // five refusals, it is listed, passed over, and the inbox names its reason.
    void refusedWithoutUniqueId_isCountedAndHeldBack()
    {
        TTestDataModule m(QString(), StageSetup());
        TStageStay stay = kStageDZ;
        stay.RoomID = S("RT-??");
        StageAll({StageReservation(QString(), {stay})});
        const QString line = S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, "
                               "Meier) nicht übernommen: der Zimmertyp \"RT-??\" gehört zu keiner "
                               "Zimmerkategorie.");
        for (int run = 1; run < HSRefusalsToHold; ++run) {
            QCOMPARE(StageTakeOver().Log, QStringList {line});
            QCOMPARE(StageRows(S("select HSRF_COUNT from HSREFUSAL")),
                     QStringList {QString::number(run)});
        }
        QCOMPARE(StageTakeOver().Log,
                 QStringList {line
                              + S(" Sie wurde 5-mal in Folge abgelehnt und wird zurückgestellt, "
                                  "bis sie unter \"Online-Buchungen\" freigegeben wird.")});
        QCOMPARE(StageTakeOver().Log, QStringList());
        const QList<THSHeldRow> held = LoadHSHeld();
        QCOMPARE(held.size(), 1);
        QVERIFY2(held.first().UniqueID.startsWith(S("ohne Nummer ")),
                 qPrintable(held.first().UniqueID));
        QVERIFY(held.first().Reason.startsWith(line));
        // The inbox tells why it waits and where it is released.
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 1);
        QCOMPARE(HSInboxNoBookingText(inbox.first()),
                 S("Diese Reservierung wird zurückgestellt: der Zimmertyp \"RT-??\" gehört zu "
                   "keiner Zimmerkategorie. Geben Sie sie unter \"Zurückgestellte "
                   "Reservierungen\" frei, sobald der Grund behoben ist."));
    }

    // A booking that cannot be saved leaves neither a customer nor a mark; the next takeover
    // makes it once.
    void failedSave_leavesNothing()
    {
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ})});
        const QStringList customers = StageRows(S("select count(*) from KND"));
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.contains(S("update HSRESERVATION set HSRES_QSBUCHNR")))
                throw EDatabaseError(S("Platte voll"));
        };
        const TStageRun failed = StageTakeOver();
        BeforeSqlStatement = nullptr;
        QVERIFY2(failed.Said.join(u'\n').contains(S("Platte voll")), qPrintable(failed.Said.join(u'\n')));
        QCOMPARE(StageRows(S("select count(*) from KND")), customers);
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("0")});
        QCOMPARE(StageRows(S("select HSRES_QSBUCHNR from HSRESERVATION")), QStringList{S("0")});
        StageTakeOver();
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("1")});
        QCOMPARE(StageRows(S("select count(*) from KND")), QStringList{QString::number(customers.first().toInt() + 1)});
    }

    // A connection lost during the takeover ends it at once: the booking it broke is rolled
    // back, no reservation is counted as refused, and the next takeover takes the rest.
    void lostConnection_endsTheTakeoverAtOnce()
    {
        TTestDataModule m(QString(), StageSetup());
        QList<THSReservation> list;
        for (int i = 0; i < 8; ++i) {
            TStageStay stay = kStageDZ;
            stay.Von = stay.Von.addDays(3 * i);
            stay.Bis = stay.Bis.addDays(3 * i);
            list << StageReservation(S("R%1").arg(i + 1), {stay});
        }
        StageAll(list);
        static const QRegularExpression bookingInsert(S("\\binsert\\s+into\\s+\"?buch\"?\\s*\\("),
                                                      QRegularExpression::CaseInsensitiveOption);
        int inserts = 0;
        BeforeSqlStatement = [&](const QString &sql) {
            if (bookingInsert.match(sql).hasMatch() && ++inserts >= 5)
                throw EDatabaseError(S("Die Verbindung zur Datenbank ist unterbrochen."), 0, true);
        };
        const TStageRun lost = StageTakeOver();
        BeforeSqlStatement = nullptr;
        QVERIFY2(lost.Error.contains(S("unterbrochen")), qPrintable(lost.Error + u'|' + lost.Log.join(u'|')));
        QCOMPARE(inserts, 5);
        QCOMPARE(lost.Log, QStringList());
        QVERIFY2(!lost.Said.join(u'\n').contains(S("unterbrochen")), qPrintable(lost.Said.join(u'\n')));
        QCOMPARE(StageRows(S("select count(*) from HSREFUSAL")), QStringList{S("0")});
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("4")});
        QCOMPARE(StageRows(S("select count(*) from HSRESERVATION where HSRES_QSBUCHNR <> 0")), QStringList{S("4")});
        const TStageRun next = StageTakeOver();
        QCOMPARE(next.Error, QString());
        QCOMPARE(next.Log, QStringList());
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("8")});
        QCOMPARE(StageRows(S("select count(*) from HSRESERVATION where HSRES_QSBUCHNR = 0")), QStringList{S("0")});
    }

    // A run draws each counter once for the reservations still to come, not once per
    // reservation. One that fails leaves gaps; no number is handed out twice, nor one above
    // its counter, from where another workstation draws.
    void numbersDrawnAhead()
    {
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ}), StageReservation(S("R2"), {kStageDZ}),
                  StageReservation(S("R3"), {kStageDZ})});
        int draws = 0, writeBacks = 0;
        BeforeSqlStatement = [&](const QString &sql) {
            if (sql.contains(S("update DD set DD_AUTOINCVALUE")))
                ++draws;
            if (sql.contains(S("update HSRESERVATION set HSRES_QSBUCHNR")) && ++writeBacks == 2)
                throw EDatabaseError(S("Platte voll"));
        };
        const TStageRun first = StageTakeOver();
        BeforeSqlStatement = nullptr;
        QCOMPARE(first.Error, QString());
        QCOMPARE(draws, 4); // customer, booking, reservation and position numbers
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("2")});
        StageTakeOver();
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("3")});
        const QStringList counted[] = {{S("KND"), S("KND_NR")}, {S("BUCH"), S("BUCH_NR")}, {S("RES"), S("RES_NR")},
                                       {S("LEISTKONTO"), S("LK_POS")}};
        for (const QStringList &c : counted) {
            const QStringList numbers = StageRows(S("select count(*), count(distinct %2), max(%2) from %1").arg(c[0], c[1]));
            const QStringList parts = numbers.first().split(u'|');
            QCOMPARE(parts[0], parts[1]);
            const QStringList counter = StageRows(
                S("select DD_AUTOINCVALUE from DD where DD_TBLNAME = '%1' and DD_FIELDNAME = '%2'").arg(c[0], c[1]));
            QVERIFY2(parts[2].toInt() <= counter.first().toInt(), qPrintable(c.join(u'.') + u' ' + numbers.first()));
        }
    }

    // A cancellation in the same answer as its reservation: no booking.
    void cancellationInTheSameAnswer_noBooking()
    {
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ}), StageReservation(S("C1"), {}, {}, hsrsCancel)});
        StageTakeOver();
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("0")});
        QCOMPARE(StageRows(S("select HSRS_HSCANCELED from HSRESROOMSTAY")), QStringList{S("1")});
    }

    // A later cancellation leaves the booking without its reservation, also when a modification
    // overwrote the reservation's status meanwhile; a checked-in stay took place: it stays, and
    // the takeover does not try it (nothing is said, nothing logged again at each transfer).
    void cancellationAfterTakeover_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("checkedIn");
        QTest::addColumn<QString>("expected"); // reservations left, HSRS_QSCANCELED
        QTest::newRow("new") << false << false << S("0|1");
        QTest::newRow("modified meanwhile") << true << false << S("0|1");
        QTest::newRow("checked in") << false << true << S("1|0");
    }
    void cancellationAfterTakeover()
    {
        QFETCH(bool, modified);
        QFETCH(bool, checkedIn);
        QFETCH(QString, expected);
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ})});
        StageTakeOver();
        QCOMPARE(StageRows(S("select count(*) from RES")), QStringList{S("1")});
        if (modified) {
            THSReservation again = StageReservation(S("R1"), {kStageDZ}, {}, hsrsModify);
            StoreHSReservation(again);
        }
        if (checkedIn)
            SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0"));
        THSReservation cancel = StageReservation(S("C1"), {}, {}, hsrsCancel);
        StoreHSReservation(cancel);
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_HSCONFIRMED = 1"));
        const TStageRun run = StageTakeOver();
        QCOMPARE(run.Error, QString());
        QCOMPARE(StageRows(S("select count(*) from RES")).first() + u'|' + StageRows(S("select HSRS_QSCANCELED from HSRESROOMSTAY")).first(),
                 expected);
        QCOMPARE(StageRows(S("select count(*) from BUCH")), QStringList{S("1")});
        if (checkedIn) {
            QVERIFY2(run.Said.isEmpty(), qPrintable(run.Said.join(u'\n')));
            QVERIFY2(run.Log.isEmpty(), qPrintable(run.Log.join(u'\n')));
        }
    }

    // The worker reads the company defaults the transfer was started with, not those a login
    // loads meanwhile.
    void defaults_comeFromTheContextCopy()
    {
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ})});
        const TMandantVorgaben before = *MandantVorgaben;
        MandantVorgaben->BETTENSTEUER = 3;
        auto context = TBuchungContext::ForWorker(HSTakeoverAnswers());
        MandantVorgaben->BETTENSTEUER = 5;
        QString error;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            TUseWorkContext use(context);
            try {
                ImportHSReservations(StageFrom());
            } catch (const std::exception &e) {
                error = QString::fromStdString(e.what());
            }
        }));
        worker->start();
        worker->wait();
        MandantVorgaben = before;
        QCOMPARE(error, QString());
        QCOMPARE(StageRows(S("select BUCH_BESTEUER from BUCH")), QStringList{S("3")});
    }
};

QTEST_MAIN(TestHSBuchImport)
#include "tst_hsbuchimport.moc"
