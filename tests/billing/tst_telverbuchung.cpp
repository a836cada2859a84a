#include "billing/dvrexchange.h"
#include "billing/telverbuchung.h"
#include "common/queryplan.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "tkrelaypeerrun.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

GASTRION_DB_TEST

Q_DECLARE_METATYPE(TTKRelay_AccountRec)

namespace {

// Rooms 101 and 102. Extensions 11 and 13 ring in room 101, 12 in room 102 and posts to the
// suite's service 41; 14 belongs to no room. Calls go to service 40 ("Telefon", 0.12 a unit).
// Booking 5: reservation 50 in room 101 from the 1st to the 4th of May 2026, checked in.
// Booking 6: reservation 51 arrives in room 101 on the 4th, not checked in.
// Booking 7: reservation 52 in room 102 from the 1st to the 3rd, checked out.
// Booking 8: reservation 53 in room 102 from the 5th to the 7th, a no-show.
const QStringList kTelSetup = {
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (101, 1, '101')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (102, 2, '102')",
    "insert into LEISTUNG (LST_NR, LST_BEZ) values (40, 'Telefon')",
    "insert into LEISTUNG (LST_NR, LST_BEZ) values (41, 'Telefon Suite')",
    "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, PRST_VGPREIS, PRST_RYTHM, PRST_STEUERKZ) "
    "values (1, 'STANDARD', 40, 0.12, 1, 1)",
    "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, PRST_VGPREIS, PRST_RYTHM, PRST_STEUERKZ) "
    "values (2, 'STANDARD', 41, 0.2, 1, 1)",
    "insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (11, 101, 0)",
    "insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (12, 102, 41)",
    "insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (13, 101, 0)",
    "insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (14, 0, 0)",
    "insert into TELCONF (TC_ANLAGE, TC_AN, TC_LSTNR, TC_NRZEIGEN, TC_STELLENKZG, TC_ZEITZEIGEN) "
    "values (0, 1, 40, 1, 3, 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (6, 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (7, 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (8, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(50, 5, '2026-05-01 00:00:00.000', '2026-05-04 00:00:00.000', 101, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(51, 6, '2026-05-04 00:00:00.000', '2026-05-06 00:00:00.000', 101, 0)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(52, 7, '2026-05-01 00:00:00.000', '2026-05-03 00:00:00.000', 102, 2)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(53, 8, '2026-05-05 00:00:00.000', '2026-05-07 00:00:00.000', 102, 5)",
};

TDateTime TelAt(int day, int hour, int minute = 0)
{
    return TDateTime::fromDate(QDate(2026, 5, day), QTime(hour, minute));
}

TTKRelay_AccountRec TelCall(int extension, const TDateTime &at, int units = 5, int direction = 0,
                            const QString &number = QStringLiteral("0891234567"))
{
    TTKRelay_AccountRec r;
    r.DatumZeit = at.days();
    r.Dauer = 3.0 / 24 / 60; // three minutes
    r.Teilnehmer = extension;
    r.Richtung = direction;
    r.Einheiten = units;
    r.Rufnummer = number;
    return r;
}

// The hotel lets guests in from 14:00 and out until 11:00.
void TelHotelTimes()
{
    MandantVorgaben->VGCHECKINZEIT = TDateTime::fromDate(QDate(1899, 12, 30), QTime(14, 0));
    MandantVorgaben->VGCHECKOUTZEIT = TDateTime::fromDate(QDate(1899, 12, 30), QTime(11, 0));
}

// A link to the given partner with the till off.
std::unique_ptr<TTelVerbuchung> TelLink(const TRelayPeerRun &peer)
{
    return std::make_unique<TTelVerbuchung>(std::make_unique<TTKRelayIntf>(peer.Socket()),
                                            std::make_unique<TDVRExchange>());
}

// "status|reason|booking|reservation" of each stored record, in the order taken.
QStringList TelRecords()
{
    QStringList out;
    auto q = DDBasic->NewQuery(QStringLiteral(
        "select TG_STATUS, TG_GRUND, TG_BUCHNR, TG_RESNR from TELGEBUEHR order by TG_NR"));
    for (q->Open(); !q->Eof(); q->Next())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(q->AsInteger(QStringLiteral("TG_STATUS")))
                   .arg(q->AsString(QStringLiteral("TG_GRUND")))
                   .arg(q->AsInteger(QStringLiteral("TG_BUCHNR")))
                   .arg(q->AsInteger(QStringLiteral("TG_RESNR")));
    return out;
}

// "reservation|service|quantity|sum|text" of each live position.
QStringList TelPositions()
{
    QStringList out;
    auto q = DDBasic->NewQuery(QStringLiteral(
        "select LK_RESNR, LK_LSTNR, LK_MENGE, LK_SUMME, LK_TEXT from LEISTKONTO where "
        "LK_DATASTORNO <> 1 order by LK_POS"));
    for (q->Open(); !q->Eof(); q->Next())
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(q->AsInteger(QStringLiteral("LK_RESNR")))
                   .arg(q->AsInteger(QStringLiteral("LK_LSTNR")))
                   .arg(q->AsInteger(QStringLiteral("LK_MENGE")))
                   .arg(q->AsFloat(QStringLiteral("LK_SUMME")), 0, 'f', 2)
                   .arg(q->AsString(QStringLiteral("LK_TEXT")));
    return out;
}

} // namespace

class TestTelVerbuchung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void postingText_data()
    {
        QTest::addColumn<bool>("nrZeigen");
        QTest::addColumn<int>("stellen");
        QTest::addColumn<bool>("zeitZeigen");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("10 digits less 3") << true << 3 << false << "0891234567" << "Tel. 0891234...";
        QTest::newRow("not shortened") << true << 0 << false << "0891234567" << "Tel. 0891234567";
        QTest::newRow("more cut than there is keeps the first")
            << true << 10 << false << "112" << "Tel. 1...";
        QTest::newRow("number and time") << true << 2 << true << "4711" << "Tel. 47... Dauer=00:03";
        QTest::newRow("time only") << false << 3 << true << "4711" << "Tel.  Dauer=00:03";
        QTest::newRow("neither") << false << 0 << false << "4711" << "Tel. ";
    }
    void postingText()
    {
        QFETCH(bool, nrZeigen);
        QFETCH(int, stellen);
        QFETCH(bool, zeitZeigen);
        QFETCH(QString, number);
        QFETCH(QString, text);
        TTelConf c;
        c.NrZeigen = nrZeigen;
        c.StellenKzg = stellen;
        c.ZeitZeigen = zeitZeigen;
        QCOMPARE(TelPostingText(c, number, 3.0 / 24 / 60), text);
    }

    // Which stay a call in the room belongs to.
    void occupancy_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<TDateTime>("time");
        QTest::addColumn<int>("resNr");
        QTest::newRow("checked in, arrival day 09:00") << 101 << TelAt(1, 9) << 50;
        QTest::newRow("checked in, departure day 08:00") << 101 << TelAt(4, 8) << 50;
        QTest::newRow("checked in, departure day 15:00, still there") << 101 << TelAt(4, 15) << 50;
        QTest::newRow("next arrival not checked in") << 101 << TelAt(5, 10) << -1;
        QTest::newRow("checked out, departure day 10:00") << 102 << TelAt(3, 10) << 52;
        QTest::newRow("checked out, departure day 12:00") << 102 << TelAt(3, 12) << -1;
        QTest::newRow("checked out, arrival day 13:00") << 102 << TelAt(1, 13) << -1;
        QTest::newRow("checked out, a night between") << 102 << TelAt(2, 3) << 52;
        QTest::newRow("no-show") << 102 << TelAt(6, 10) << -1;
    }
    void occupancy()
    {
        QFETCH(int, room);
        QFETCH(TDateTime, time);
        QFETCH(int, resNr);
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        int buch = -1, res = -1;
        QCOMPARE(TelBelegung(room, time, buch, res), resNr != -1);
        QCOMPARE(res, resNr);
    }

    // Each record is stored first and then posted or kept with its reason.
    void postCalls_data()
    {
        QTest::addColumn<TTKRelay_AccountRec>("call");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("position");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        auto at = [](const TTKRelay_AccountRec &r, double days) {
            TTKRelay_AccountRec c = r;
            c.DatumZeit = days;
            return c;
        };
        QTest::newRow("room's service") << TelCall(11, TelAt(2, 20)) << "1||5|50"
                                        << "50|40|5|0.60|Tel. 0891234... Dauer=00:03";
        QTest::newRow("extension's own service")
            << TelCall(12, TelAt(2, 20), 2) << "1||7|52" << "52|41|2|0.40|Tel. 0891234... Dauer=00:03";
        QTest::newRow("departure morning of the checked-in guest")
            << TelCall(13, TelAt(4, 8)) << "1||5|50" << "50|40|5|0.60|Tel. 0891234... Dauer=00:03";
        QTest::newRow("extension without room row")
            << TelCall(99, TelAt(2, 20)) << "2|Nebenstelle 99 ist keinem Zimmer zugeordnet|0|0"
            << QString();
        QTest::newRow("room not occupied") << TelCall(14, TelAt(2, 20))
                                           << "2|Zimmer 0 war zur Gesprächszeit nicht belegt|0|0"
                                           << QString();
        QTest::newRow("incoming") << TelCall(11, TelAt(2, 20), 5, 1)
                                  << "2|Keine abgehende Verbindung|0|0" << QString();
        QTest::newRow("no units") << TelCall(11, TelAt(2, 20), 0) << "2|Keine Einheiten|0|0"
                                  << QString();
        QTest::newRow("units above 99,999")
            << TelCall(11, TelAt(2, 20), 100000) << "2|Mehr als 99999 Einheiten|0|0" << QString();
        QTest::newRow("time before 1900") << at(TelCall(11, TelAt(2, 20)), -1000)
                                          << "2|Ungültige Gesprächszeit|0|0" << QString();
        QTest::newRow("time not finite") << at(TelCall(11, TelAt(2, 20)), nan)
                                         << "2|Ungültige Gesprächszeit|0|0" << QString();
        QTest::newRow("time after 2100") << at(TelCall(11, TelAt(2, 20)), 80000)
                                         << "2|Ungültige Gesprächszeit|0|0" << QString();
    }
    void postCalls()
    {
        QFETCH(TTKRelay_AccountRec, call);
        QFETCH(QString, record);
        QFETCH(QString, position);
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        TRelayPeerRun peer(QStringLiteral("normal"), QList<TTKRelay_AccountRec> {call});
        auto link = TelLink(peer);
        link->ReadTelGebuehren();
        QCOMPARE(TelRecords(), QStringList {record});
        QCOMPARE(TelPositions(), position.isEmpty() ? QStringList() : QStringList {position});
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // Bytes as a faulty partner hands them over: what is refused, what is cleaned, and that no
    // control character reaches the stored record or the account.
    void malformedRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("position");
        const QByteArray good = TelCall(11, TelAt(2, 20)).ToBytes();
        auto patched = [&](qsizetype ofs, const QByteArray &with) {
            QByteArray b = good;
            b.replace(ofs, with.size(), with);
            return b;
        };
        QTest::newRow("number's length byte 255")
            << patched(32, "\xff") << "2|Ungültige Rufnummer (Länge 255 über 30)|0|0" << QString();
        QTest::newRow("number's length byte 31")
            << patched(32, "\x1f") << "2|Ungültige Rufnummer (Länge 31 über 30)|0|0" << QString();
        QTest::newRow("zero byte inside the number")
            << patched(36, QByteArray(1, '\0')) << "2|Ungültige Rufnummer (Steuerzeichen)|0|0"
            << QString();
        TTKRelay_AccountRec longCall = TelCall(11, TelAt(2, 20));
        longCall.Dauer = 1e9 / 24 / 60; // a thousand million minutes
        QTest::newRow("a thousand million minutes")
            << longCall.ToBytes() << "2|Ungültige Gesprächsdauer|0|0" << QString();
        longCall.Dauer = 1;
        QTest::newRow("a whole day")
            << longCall.ToBytes() << "2|Ungültige Gesprächsdauer|0|0" << QString();
        // Texts the posting does not use are cleaned; the call is posted.
        QTest::newRow("info of zero bytes, length byte 200")
            << patched(91, QByteArray("\xc8") + QByteArray(30, '\0')) << "1||5|50"
            << "50|40|5|0.60|Tel. 0891234... Dauer=00:03";
        QTest::newRow("project with a zero byte")
            << patched(75, QByteArray("\x03A") + QByteArray(1, '\0') + "B") << "1||5|50"
            << "50|40|5|0.60|Tel. 0891234... Dauer=00:03";
    }
    void malformedRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, record);
        QFETCH(QString, position);
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        TRelayPeerRun peer(QStringLiteral("normal"), QList<QByteArray> {bytes});
        TelLink(peer)->ReadTelGebuehren();
        QCOMPARE(TelRecords(), QStringList {record});
        QCOMPARE(TelPositions(), position.isEmpty() ? QStringList() : QStringList {position});
        auto q = DDBasic->NewQuery(
            QStringLiteral("select TG_RUFNUMMER, TG_PROJEKT, TG_INFO from TELGEBUEHR"));
        q->Open();
        for (int i = 0; i < 3; ++i)
            QVERIFY2(!q->Field(i).toString().contains(QChar(0)), qPrintable(QString::number(i)));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // The stays a run's calls fall into are reached through the departure's index: not by
    // walking the arrivals or every stay of a status through the years before the calls.
    void staysAreReachedPastTheHistory()
    {
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        TRelayPeerRun peer(QStringLiteral("normal"),
                           QList<TTKRelay_AccountRec> {TelCall(11, TelAt(2, 20))});
        QString sql = StatementRunWith(QStringLiteral(" from RES where "),
                                       [&] { TelLink(peer)->ReadTelGebuehren(); });
        QCOMPARE(TelRecords(), QStringList {"1||5|50"});
        QVERIFY(!sql.isEmpty());
        sql.replace(QStringLiteral(":FROM"), QStringLiteral("'2026-05-01 00:00:00.000'"));
        sql.replace(QStringLiteral(":TO"), QStringLiteral("'2026-05-02 20:00:00.000'"));
        // PostgreSQL weighs the years before by its statistics; either way it seeks an edge
        // of the period instead of reading all of RES. Without statistics it would take the
        // reservations of the states asked for, all of them, which a hotel's years make many.
        if (TestOnPostgres())
            SqlRun(m.Conn(), QStringLiteral("analyze RES"));
        const QString plan = QueryPlan(m.Conn(), sql);
        const QRegularExpression seeks(
            TestOnPostgres() ? QStringLiteral("Index Cond: \\(+res_(bis >=|von <=)")
                             : QStringLiteral("^SEARCH RES USING (COVERING )?INDEX \\w+ \\(RES_BIS>\\?\\)$"),
            QRegularExpression::MultilineOption);
        QVERIFY2(seeks.match(plan).hasMatch(), qPrintable(plan));
    }

    // Calls of one booking are posted with one account load and save; other bookings apart.
    void severalCallsAndBookings()
    {
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        TRelayPeerRun peer(QStringLiteral("normal"),
                           QList<TTKRelay_AccountRec> {TelCall(11, TelAt(2, 9), 1),
                                                       TelCall(12, TelAt(2, 9), 2),
                                                       TelCall(11, TelAt(2, 10), 3)});
        TelLink(peer)->ReadTelGebuehren();
        QCOMPARE(TelRecords(), (QStringList {"1||5|50", "1||7|52", "1||5|50"}));
        QCOMPARE(TelPositions().size(), 3);
        QCOMPARE(peer.Log(), (QStringList {"9001", "9001", "9001", "9001"}));
    }

    // With billing off nothing is fetched; records stay with the partner.
    void billingOffFetchesNothing()
    {
        TTestDataModule m(QString(), kTelSetup);
        SqlRun(m.Conn(), QStringLiteral("update TELCONF set TC_AN = 0"));
        TRelayPeerRun peer(QStringLiteral("normal"),
                           QList<TTKRelay_AccountRec> {TelCall(11, TelAt(2, 9))});
        TelLink(peer)->ReadTelGebuehren();
        QVERIFY(peer.Log().isEmpty());
        QVERIFY(TelRecords().isEmpty());
    }

    // The same bytes delivered again (a partner that resends after a crash) are posted once.
    void sameBytesPostedOnce()
    {
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        const auto call = TelCall(11, TelAt(2, 9));
        TRelayPeerRun peer(QStringLiteral("normal"), QList<TTKRelay_AccountRec> {call, call});
        TelLink(peer)->ReadTelGebuehren();
        QCOMPARE(TelRecords(), QStringList {"1||5|50"});
        QCOMPARE(TelPositions().size(), 1);
    }

    // A record whose posting fails is kept and posted by the next load; the error shows once.
    void failedPostingWaitsForNextLoad()
    {
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        TRelayPeerRun peer(QStringLiteral("normal"),
                           QList<TTKRelay_AccountRec> {TelCall(11, TelAt(2, 9)),
                                                       TelCall(12, TelAt(2, 9))});
        auto link = TelLink(peer);
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(QStringLiteral("insert into LEISTKONTO"), Qt::CaseInsensitive))
                throw std::runtime_error("disk full");
        };
        link->ReadTelGebuehren();
        BeforeSqlStatement = {};
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {S("Fehler beim Einlesen der Gebührendatei.")});
        QCOMPARE(TelRecords(), (QStringList {"0||0|0", "0||0|0"}));
        QVERIFY(TelPositions().isEmpty());
        link->ReadTelGebuehren();
        QCOMPARE(TelRecords(), (QStringList {"1||5|50", "1||7|52"}));
        QCOMPARE(TelPositions().size(), 2);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
    }

    // Another desk deletes booking 7 after the stays were read, before its calls' posting
    // begins: the call is set aside with the reason, once, not posted on a booking that is gone
    // nor tried again on every load; the other booking's call is posted.
    void callOfABookingDeletedMeanwhileIsSetAside()
    {
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        TRelayPeerRun peer(
            QStringLiteral("normal"),
            QList<TTKRelay_AccountRec> {TelCall(11, TelAt(2, 9)), TelCall(12, TelAt(2, 9))});
        auto link = TelLink(peer);
        const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("otherdesk"));
        int begins = 0;
        BeforeSqlStatement = [&](const QString &sql) {
            // The second booking's transaction: booking 7's.
            if (sql.startsWith(QStringLiteral("BEGIN"), Qt::CaseInsensitive) && ++begins == 2) {
                SqlRun(other, QStringLiteral("delete from RES where RES_BUCHNR = 7"));
                SqlRun(other, QStringLiteral("delete from BUCH where BUCH_NR = 7"));
            }
        };
        link->ReadTelGebuehren();
        BeforeSqlStatement = {};
        QCOMPARE(begins >= 2, true);
        const QStringList records {"1||5|50", S("2|Buchung 7 wurde inzwischen gelöscht|0|0")};
        QCOMPARE(TelRecords(), records);
        QCOMPARE(TelPositions(), QStringList {"50|40|5|0.60|Tel. 0891234... Dauer=00:03"});
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        link->ReadTelGebuehren();
        QCOMPARE(TelRecords(), records);
        QCOMPARE(TelPositions().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // A load takes and posts at most 1,000 records, the oldest first; the rest follow with the
    // next loads, also when the partner has nothing new by then.
    void thousandRecordsPerLoad()
    {
        TTestDataModule m(QString(), kTelSetup);
        TelHotelTimes();
        QList<TTKRelay_AccountRec> calls;
        for (int i = 0; i < 1001; ++i)
            calls << TelCall(11, TDateTime::fromMSecs(TelAt(2, 9).msecs() + i * 1000));
        TRelayPeerRun peer(QStringLiteral("normal"), calls);
        auto link = TelLink(peer);
        const auto states = [] {
            const QStringList r = TelRecords();
            return QStringLiteral("%1 posted, %2 waiting")
                .arg(r.count(QStringLiteral("1||5|50")))
                .arg(r.count(QStringLiteral("0||0|0")));
        };
        // The first posting fails: the 1,000 records taken wait in the table.
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(QStringLiteral("insert into LEISTKONTO"), Qt::CaseInsensitive))
                throw std::runtime_error("disk full");
        };
        link->ReadTelGebuehren();
        BeforeSqlStatement = {};
        QCOMPARE(peer.Log().size(), 1000);
        QCOMPARE(states(), QStringLiteral("0 posted, 1000 waiting"));
        link->ReadTelGebuehren();
        QCOMPARE(peer.Log().size(), 1002);
        QCOMPARE(states(), QStringLiteral("1000 posted, 1 waiting"));
        QCOMPARE(TelPositions().size(), 1000);
        link->ReadTelGebuehren();
        QCOMPARE(states(), QStringLiteral("1001 posted, 0 waiting"));
        QCOMPARE(TelPositions().size(), 1001);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
    }

    // Inside an open transaction nothing is taken: its rollback would take the records along.
    void notInsideTransaction()
    {
        TTestDataModule m(QString(), kTelSetup);
        TRelayPeerRun peer(QStringLiteral("normal"),
                           QList<TTKRelay_AccountRec> {TelCall(11, TelAt(2, 9))});
        auto link = TelLink(peer);
        {
            TTransaction t;
            link->ReadTelGebuehren();
        }
        QVERIFY(peer.Log().isEmpty());
        link->ReadTelGebuehren();
        QCOMPARE(peer.Log().size(), 2);
    }

    // Check-in and check-out switch the room's first extension in key order.
    void extensions_data()
    {
        QTest::addColumn<bool>("in");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("check-in, first of two") << true << 101 << true
                                                << QStringList {S("9002 11 Herr Max Müller")};
        QTest::newRow("check-out") << false << 102 << true << QStringList {"9003 12"};
        QTest::newRow("room without extension") << true << 201 << false << QStringList();
    }
    void extensions()
    {
        QFETCH(bool, in);
        QFETCH(int, room);
        QFETCH(bool, result);
        QFETCH(QStringList, log);
        TTestDataModule m(QString(), kTelSetup);
        TRelayPeerRun peer;
        auto link = TelLink(peer);
        QCOMPARE(in ? link->CheckIn(room, S("Herr Max Müller")) : link->CheckOut(room), result);
        QCOMPARE(peer.Log(), log);
        QCOMPARE(link->NstToZimmer(12), 102);
        QCOMPARE(link->NstToZimmer(77), -1);
    }

    // Without a partner a check-in fails at once and the program goes on.
    void noPartner()
    {
        TTestDataModule m(QString(), kTelSetup);
        QTemporaryDir nowhere;
        TTelVerbuchung link(std::make_unique<TTKRelayIntf>(nowhere.filePath("TK-Relay")),
                            std::make_unique<TDVRExchange>());
        QVERIFY(!link.CheckIn(101, S("Gast")));
        link.ReadTelGebuehren();
        QVERIFY(TelRecords().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTelVerbuchung)
#include "tst_telverbuchung.moc"
