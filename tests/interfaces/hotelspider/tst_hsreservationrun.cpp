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

GASTRION_DB_TEST

// Stands for the main window: takes the statuses the transfer hands over.
class THSRunReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};

namespace {

QString RunLogText()
{
    TXMLLogWriter::Flush();
    QFile f(HSLog::HSXMLLogPath());
    return f.open(QIODevice::ReadOnly) ? FromAnsi(f.readAll()) : QString();
}

// A full transfer against the peer, whose answers come in the order of the run: descriptive
// info, rate plans, then (when reading) the reservations, then everything else succeeds. For
// the tests of the transport and of the availability's requests, which the run in process
// leaves out.
QList<TLoopbackPeer::TRequest> RunFullOverHttps(TLoopbackPeer &peer, THSRunReceiver &receiver,
                                                const QByteArray &reservations)
{
    for (const TLoopbackPeer::TAnswer &a : HSInProcess::FullRunQueue(reservations))
        peer.Queue(a);
    peer.SetDefault(HSInProcess::Accepted());
    return HSInProcess::RunOverHttps(peer, &receiver);
}

// The same transfer, as the row's transport says.
QList<TLoopbackPeer::TRequest> RunFull(TLoopbackPeer &peer, THSRunReceiver &receiver, const QByteArray &reservations)
{
    if (HSInProcess::RowTransport() == HSInProcess::TTransport::Https)
        return RunFullOverHttps(peer, receiver, reservations);
    return HSInProcess::Run(&receiver, HSInProcess::FullRunQueue(reservations),
                            HSInProcess::Accepted());
}

QByteArray RunBodyOf(const QList<TLoopbackPeer::TRequest> &requests, const char *path)
{
    for (const TLoopbackPeer::TRequest &r : requests)
        if (r.Path == path)
            return r.Body;
    return {};
}

// The published answer with a cancellation that names another reservation (type-34 id X-99):
// tests of one reservation keep R-1001 from being stopped by it, for it is stamped later, or
// (made a modification) from being passed over for it as a later delivery of R-1001.
QByteArray RunUnlinkedFixture()
{
    QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    const QByteArray link = "<HotelReservationID ResID_Type=\"34\" ResID_Value=\"X-88\"/>";
    const qsizetype last = answer.lastIndexOf(link);
    if (last < 0 || answer.indexOf(link) == last)
        qFatal("fixture changed");
    answer.replace(last, link.size(), "<HotelReservationID ResID_Type=\"34\" ResID_Value=\"X-99\"/>");
    return answer;
}

QStringList RunSettings(const QDate &readFrom)
{
    return HSTest::kHSRooms + QStringList{HSTest::HSSettingsRow(4),
                                          S("update HOTELSPIDER set HS_READRES = 1, HS_READRESSTART = '%1'")
                                              .arg(TDateTime::fromDate(readFrom).toSqlText())};
}

// One reservation of the published answer: "Book" (R-1001, with the portal's id) or "Cancel"
// (R-1002, cancelling it; R-1001 has two stays); named: its global info names the guest's surname.
QByteArray RunOneReservation(const QByteArray &status, bool named)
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
QStringList RunConfirmedButLost(const QSqlDatabase &cn, const QDate &from)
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
QByteArray RunReservation(const QByteArray &status, int id, const QList<TRunStay> &stays)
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

QByteArray RunAnswer(const QList<QByteArray> &reservations)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OTA_HotelResNotifRQ "
           "TimeStamp=\"2027-04-20T10:00:00\" "
           "Version=\"1.000\"><HotelReservations>"
        + reservations.join() + "</HotelReservations></OTA_HotelResNotifRQ>";
}

// Book: two stays; Modify: one, longer; Cancel: none, or (c) the stays of the booking; all of
// reservation R-1.
QByteArray RunDelivery(char kind)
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

QString RunCount(const QSqlDatabase &cn, const char *table)
{
    return HSTest::HSRows(cn, S("select count(*) from ") + QString::fromLatin1(table)).value(0);
}

// One transfer against a fresh peer with the answer given.
QList<TLoopbackPeer::TRequest> RunTransfer(const QByteArray &answer)
{
    TLoopbackPeer peer(true);
    THSRunReceiver receiver;
    return RunFull(peer, receiver, answer);
}

// The staff confirms every row of the inbox, or dismisses it.
void RunStaffHandlesInbox(bool dismiss)
{
    for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
        if (dismiss)
            DismissHSInboxRow(row);
        else
            (void)ConfirmHSInboxRow(row);
    }
}

} // namespace

Q_DECLARE_METATYPE(QList<TRunStay>)

class TestHSReservationRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // Read, stored, confirmed with the ids the channel knows, marked; the cancellation in the
    // same answer leaves no booking behind.
    void fullRun_readsStoresConfirms()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests
            = RunFullOverHttps(peer, receiver, HSTest::Fixture(S("resnotif_rq.xml")));
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_ReadRQ/2014A").isEmpty());
        const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
        QVERIFY(confirm.contains("ResID_Type=\"14\" ResID_Source=\"BookingCom\" ResID_SourceContext=\"Booking.com\" "
                                 "ResID_Value=\"BK-4711\""));
        QCOMPARE(confirm.count("<HotelReservation>"), 2);
        if (!HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(confirm, S("2014A")), QStringList());
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID, HSRES_QSIMPORTED, HSRES_HSCONFIRMED from HSRESERVATION "
                                            "order by 1")),
                 (QStringList{S("R-1001|1|1"), S("R-1002|1|1")}));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select distinct HSRS_HSCANCELED from HSRESROOMSTAY")), QStringList{S("1")});
        // Booked while it was read, its rooms removed by the cancellation read after it.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from RES")), QStringList {S("0")});
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        // The card's number and security code reached no table and no log.
        QVERIFY(!RunLogText().contains(S("4111111111111111")));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSGUARANTEEACCEPTED where HSGA_NUMBER like '%4111111111111111%' "
                                            "or HSGA_SERIESCODE <> ''")),
                 QStringList{S("0")});
    }

    // A reservation with an unreadable value is left out with a warning; the others are stored
    // and confirmed, and the run goes on to the availability.
    void unreadableReservation_isLeftOutWithAWarning()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
        answer.replace("AmountAfterTax=\"85.60\"", "AmountAfterTax=\"85,60\"");
        const auto requests = RunFullOverHttps(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID, HSRES_HSCONFIRMED from HSRESERVATION")),
                 QStringList{S("R-1002|1")});
        QVERIFY(receiver.Statuses.contains(int(tsWarning)));
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: Reservierung R-1001 nicht übernommen: Betrag \"85,60\"")), qPrintable(log));
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelInvCountNotif/2009A").isEmpty());
    }

    // A reservation the program cannot take is left out with a warning and counted; the next
    // one is stored, everything stored is confirmed, the availability goes out, and the
    // transfer ends with the status Warning. Schema-valid answers wherever the case allows.
    void reservationThatCannotBeTaken_isLeftOut_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("schemaValid");
        QTest::addColumn<QString>("why");
        const QByteArray ahead = QDate::currentDate().addMonths(25).toString(Qt::ISODate).toLatin1();
        const QByteArray aheadEnd = QDate::currentDate().addMonths(25).addDays(2).toString(Qt::ISODate).toLatin1();
        QTest::newRow("currency code of four letters")
            << QByteArray("AmountAfterTax=\"224.70\" CurrencyCode=\"EUR\"")
            << QByteArray("AmountAfterTax=\"224.70\" CurrencyCode=\"EURO\"") << false
            << S("Reservierung R-1001 nicht übernommen: Währung \"EURO\" (Total/@CurrencyCode) ist kein "
                 "Währungscode aus drei Buchstaben.");
        QTest::newRow("stay ending 9999-12-31")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"2027-05-01\" End=\"9999-12-31\"") << true
            << S("Reservierung R-1001 nicht übernommen: der Aufenthalt vom 01.05.2027 bis 31.12.9999 hat "
                 "mehr als 365 Nächte.");
        QTest::newRow("arrival beyond two years")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"" + ahead + "\" End=\"" + aheadEnd + "\"") << true
            << S("Reservierung R-1001 nicht übernommen: die Anreise am %1 liegt mehr als 24 Monate voraus.")
                   .arg(QDate::fromString(QString::fromLatin1(ahead), Qt::ISODate).toString(S("dd.MM.yyyy")));
        QTest::newRow("stay in the year 0001")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"0001-05-01\" End=\"0001-05-03\"") << true
            << S("Reservierung R-1001 nicht übernommen: die Anreise am 01.05.0001 liegt vor dem Jahr 1900.");
        // Nested deeper than any OTA message, in a part the schema leaves open: read in one pass.
        // Names as long as a real answer's keep the answer within its elements' share.
        const QByteArray deep = QByteArray("<TPA_Extensions>")
            + QByteArray("<abc>").repeated(200000) + QByteArray("</abc>").repeated(200000)
            + QByteArray("</TPA_Extensions>");
        QTest::newRow("nested 200000 levels deep")
            << QByteArray("</ResGlobalInfo>\n    </HotelReservation>\n    <HotelReservation ResStatus=\"Cancel\"")
            << QByteArray("</ResGlobalInfo>") + deep
                   + QByteArray("\n    </HotelReservation>\n    <HotelReservation ResStatus=\"Cancel\"")
            << false
            << S("Reservierung R-1001 nicht übernommen: sie ist tiefer verschachtelt, als eine OTA-Nachricht es ist.");
        QTest::newRow("negative guest count")
            << QByteArray("AgeQualifyingCode=\"8\" Count=\"1\"")
            << QByteArray("AgeQualifyingCode=\"8\" Count=\"-1\"") << false
            << S("Reservierung R-1001 nicht übernommen: die Personenzahl -1 ist negativ.");
    }
    void reservationThatCannotBeTaken_isLeftOut()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, schemaValid);
        QFETCH(QString, why);
        // Only warnings in the log: an answer of megabytes would push them out of it.
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1))
                                         << S("update HOTELSPIDER set HS_LOG = 0"));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
        QVERIFY(answer.contains(from));
        answer.replace(from, to);
        if (schemaValid && !HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(answer, S("2014A")), QStringList());
        const auto requests = RunFullOverHttps(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID, HSRES_HSCONFIRMED from HSRESERVATION")),
                 QStringList{S("R-1002|1")});
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").isEmpty());
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelInvCountNotif/2009A").isEmpty());
        QCOMPARE(receiver.Statuses.last(), int(tsWarning));
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: ") + why), qPrintable(log.right(3000)));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                 QStringList{S("R-1001|1")});
    }

    // Refused on five transfers in a row, a reservation is held back: the next transfers pass it
    // over without a word until a user releases it; taken, it is forgotten.
    void fifthRefusal_holdsTheReservationBackUntilReleased()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        SqlRun(m.Conn(), S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON) values ('R-1001', 4, 'x')"));
        QByteArray answer = RunUnlinkedFixture();
        answer.replace("CurrencyCode=\"EUR\"/>\n                </Rate>", "CurrencyCode=\"EURO\"/>\n                </Rate>");
        {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, answer);
            QVERIFY(RunLogText().contains(S("Sie wurde 5-mal in Folge abgelehnt und wird zurückgestellt, bis sie "
                                            "unter \"Online-Buchungen\" freigegeben wird.")));
        }
        const QList<THSHeldRow> held = LoadHSHeld();
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().UniqueID, S("R-1001"));
        QVERIFY2(held.first().Reason.contains(S("EURO")), qPrintable(held.first().Reason));
        {
            const qsizetype logBefore = RunLogText().size();
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, answer);
            QVERIFY(!RunLogText().mid(logBefore).contains(S("WARNING: Reservierung R-1001")));
            QCOMPARE(receiver.Statuses.last(), int(tsSuccess));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_COUNT from HSREFUSAL")), QStringList{S("5")});
        }
        ReleaseHSHeld(S("R-1001"));
        QVERIFY(LoadHSHeld().isEmpty());
        {
            // Released and delivered again, now readable: taken, and its refusals forgotten.
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunUnlinkedFixture());
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID from HSRESERVATION order by 1")),
                     (QStringList{S("R-1001"), S("R-1002")}));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSREFUSAL")), QStringList{S("0")});
        }
    }

    // A reservation without unique id is counted under a key made from its content, so that the
    // count rises from delivery to delivery whatever message carries it; the log names it by
    // channel, dates and surname.
    void reservationWithoutUniqueId_isCountedByItsContent_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("line");
        QTest::newRow("unreadable amount")
            << QByteArray("AmountAfterTax=\"85.60\"") << QByteArray("AmountAfterTax=\"85,60\"")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Meier) nicht "
                 "übernommen: "
                 "Betrag \"85,60\"");
        QTest::newRow("stay ending 9999-12-31")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"2027-05-01\" End=\"9999-12-31\"")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 31.12.9999, Meier) nicht "
                 "übernommen: der "
                 "Aufenthalt vom 01.05.2027 bis 31.12.9999 hat mehr als 365 Nächte.");
        QTest::newRow("no surname in its global info")
            << QByteArray("<Surname>Meier</Surname>\n                  <NameTitle>")
            << QByteArray("<Surname></Surname>\n                  <NameTitle>")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Gast) nicht "
                 "übernommen: sie "
                 "nennt keinen Gast mit Nachnamen.");
        // Refused by the takeover itself, while it is read.
        QTest::newRow("room type without category")
            << QByteArray("RoomID=\"RT-EZ\"/>") << QByteArray("RoomID=\"RT-QQ\"/>")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Meier) nicht "
                 "übernommen: der Zimmertyp \"RT-QQ\" gehört zu keiner Zimmerkategorie.");
    }
    void reservationWithoutUniqueId_isCountedByItsContent()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, line);
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        QByteArray answer = RunUnlinkedFixture();
        QVERIFY(answer.contains(from));
        answer.replace(from, to);
        answer.replace("<UniqueID Type=\"14\" ID=\"R-1001\"/>", "");
        for (int delivery = 1; delivery <= 2; ++delivery) {
            // The same reservation in another message.
            if (delivery == 2)
                answer.replace("TimeStamp=\"2027-04-20T10:00:00\"",
                               "TimeStamp=\"2027-04-21T11:30:00\"");
            const qsizetype logBefore = RunLogText().size();
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, answer);
            QCOMPARE(RunConfirmedButLost(m.Conn(), QDate::currentDate().addDays(-1)),
                     QStringList());
            QCOMPARE(receiver.Statuses.last(), int(tsWarning));
            const QString log = RunLogText().mid(logBefore);
            QVERIFY2(log.contains(S("WARNING: ") + line), qPrintable(log.right(3000)));
            const QStringList counted
                = HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL"));
            QCOMPARE(counted.size(), 1);
            QVERIFY2(counted.first().startsWith(S("ohne Nummer ")), qPrintable(counted.first()));
            QCOMPARE(counted.first().section(u'|', 1), QString::number(delivery));
        }
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList {S("0")});
    }

    // Held after five refusals, it costs the transfers nothing more and is listed with its
    // reason; released, it is refused again and ends held and listed once more. So too when the
    // takeover refuses it while it is read.
    void reservationWithoutUniqueId_isHeldAgainAfterItsRelease_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("stay ending 9999-12-31")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"2027-05-01\" End=\"9999-12-31\"")
            << S("ohne Nummer (Booking.com, 01.05.2027 bis 31.12.9999, Meier)")
            << S("hat mehr als 365 Nächte");
        QTest::newRow("room type without category")
            << QByteArray("RoomID=\"RT-EZ\"/>") << QByteArray("RoomID=\"RT-QQ\"/>")
            << S("ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Meier)")
            << S("der Zimmertyp \"RT-QQ\" gehört zu keiner Zimmerkategorie");
    }
    void reservationWithoutUniqueId_isHeldAgainAfterItsRelease()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, name);
        QFETCH(QString, why);
        // Only warnings in the log, which keeps the latest part of a long one.
        TTestDataModule m(QString(),
                          RunSettings(QDate::currentDate().addDays(-1))
                              << S("update HOTELSPIDER set HS_LOG = 0"));
        QByteArray answer = RunUnlinkedFixture();
        QVERIFY(answer.contains(from));
        answer.replace(from, to);
        answer.replace("<UniqueID Type=\"14\" ID=\"R-1001\"/>", "");
        const QString line = S("WARNING: Reservierung ") + name;
        // Twelve transfers a row, all in process: the first row of
        // reservationWithoutUniqueId_isCountedByItsContent takes such a reservation over HTTPS.
        auto transfer = [&](int expectedStatus, bool refused) {
            const qsizetype logBefore = RunLogText().size();
            THSRunReceiver receiver;
            HSInProcess::RunWith(HSInProcess::TTransport::InProcess, &receiver,
                                 HSInProcess::FullRunQueue(answer));
            const QString log = RunLogText().mid(logBefore);
            if (receiver.Statuses.last() != expectedStatus || log.contains(line) != refused)
                qWarning("status %d, refused %d: %s", receiver.Statuses.last(),
                         int(log.contains(line)), qPrintable(log.right(3000)));
            return receiver.Statuses.last() == expectedStatus && log.contains(line) == refused;
        };
        for (int round = 1; round <= 2; ++round) {
            for (int i = 1; i <= HSRefusalsToHold; ++i)
                QVERIFY(transfer(int(tsWarning), true));
            QVERIFY(RunLogText().contains(
                S("Sie wurde 5-mal in Folge abgelehnt und wird zurückgestellt")));
            const QList<THSHeldRow> held = LoadHSHeld();
            QCOMPARE(held.size(), 1);
            QCOMPARE(held.first().Count, HSRefusalsToHold);
            QVERIFY2(held.first().Reason.contains(name) && held.first().Reason.contains(why),
                     qPrintable(held.first().Reason));
            // Held: passed over without a word.
            QVERIFY(transfer(int(tsSuccess), false));
            QCOMPARE(RunConfirmedButLost(m.Conn(), QDate::currentDate().addDays(-1)),
                     QStringList());
            if (round == 1) {
                ReleaseHSHeld(held.first().UniqueID);
                QVERIFY(LoadHSHeld().isEmpty());
            }
        }
        // The inbox's page of held reservations lists it with the reason that names it.
        TDlgHotelSpiderImport dlg;
        dlg.show();
        QCOMPARE(dlg.findChild<QTabWidget *>(S("PageControl1"))->tabText(1),
                 S("Zurückgestellte Reservierungen (1)"));
        const auto *heldGrid = dlg.findChild<QTableWidget *>(S("sgZurueckgestellt"));
        QCOMPARE(heldGrid->rowCount(), 1);
        QVERIFY2(heldGrid->item(0, 3)->text().contains(name),
                 qPrintable(heldGrid->item(0, 3)->text()));
        QCOMPARE(
            HSTest::HSRows(
                m.Conn(),
                S("select count(*) from HSRESERVATION where coalesce(HSRES_UNIQUEID, '') = ''")),
            QStringList {S("0")});
    }

    // The limits set for bookings from outside decide what the channel's reservations may ask
    // for: stricter ones refuse more, wider ones (within their bounds) let more in.
    void storedLimits_decideWhatIsTaken_data()
    {
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("nights");
        QTest::addColumn<int>("monthsAhead"); // the stays moved this far ahead
        QTest::addColumn<QString>("refusal"); // empty: stored and confirmed
        QTest::newRow("one night at most")
            << S("24") << S("1") << 0
            << S("Reservierung R-1001 nicht übernommen: der Aufenthalt vom 01.05.2027 bis "
                 "03.05.2027 hat mehr als 1 "
                 "Nacht.");
        QTest::newRow("30 months ahead within 36") << S("36") << S("365") << 30 << QString();
        QTest::newRow("30 months ahead beyond 24")
            << S("24") << S("365") << 30 << S("liegt mehr als 24 Monate voraus.");
    }
    void storedLimits_decideWhatIsTaken()
    {
        QFETCH(QString, months);
        QFETCH(QString, nights);
        QFETCH(int, monthsAhead);
        QFETCH(QString, refusal);
        const QString param
            = S("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values ('%1', '%2')");
        TTestDataModule m(QString(),
                          RunSettings(QDate::currentDate().addDays(-1))
                              << param.arg(TOnlineLimits::KeyMonthsAhead, months)
                              << param.arg(TOnlineLimits::KeyNights, nights));
        QByteArray answer = RunOneReservation("Book", true);
        if (monthsAhead > 0) {
            const QDate ahead = QDate::currentDate().addMonths(monthsAhead);
            for (int d = 1; d <= 3; ++d)
                answer.replace(QByteArray("2027-05-0") + QByteArray::number(d),
                               ahead.addDays(d - 1).toString(Qt::ISODate).toLatin1());
        }
        const qsizetype logBefore = RunLogText().size();
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        RunFull(peer, receiver, answer);
        QCOMPARE(RunConfirmedButLost(m.Conn(), QDate::currentDate().addDays(-1)), QStringList());
        const QString log = RunLogText().mid(logBefore);
        const QStringList stored = HSTest::HSRows(m.Conn(),
                                                  S("select HSRES_UNIQUEID, HSRES_HSCONFIRMED from "
                                                    "HSRESERVATION order by 1"));
        const QStringList bookings = HSTest::HSRows(m.Conn(), S("select count(*) from BUCH"));
        if (refusal.isEmpty()) {
            QVERIFY2(!log.contains(S("WARNING: Reservierung")), qPrintable(log.right(2000)));
            QCOMPARE(stored, QStringList {S("R-1001|1")});
            QCOMPARE(bookings, QStringList {S("1")});
        } else {
            QVERIFY2(log.contains(refusal), qPrintable(log.right(2000)));
            QCOMPARE(stored, QStringList());
            QCOMPARE(bookings, QStringList {S("0")});
        }
    }

    // Names of the longest the schema allows are taken: texts are cut to their columns, the
    // derived match code too, each with a note in the log.
    void longestNames_areCutToTheirColumns()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const QString company = QString(S("Meier und Partner Hotelbedarf Grosshandel ")).leftJustified(64, u'X');
        QByteArray answer = RunUnlinkedFixture();
        answer.replace("ResStatus=\"Cancel\"", "ResStatus=\"Modify\"");
        answer.replace("Meier &amp; Co KG", company.toUtf8());
        answer.replace("<Surname>Meier</Surname>\n                  <NameTitle>",
                       "<Surname>" + QByteArray(64, 'm') + "</Surname>\n                  <NameTitle>");
        if (!HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(answer, S("2014A")), QStringList());
        RunFull(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select KND_NAME1, KND_MATCHCODE, KND_NAME4 from KND where KND_NR > 1")),
                 QStringList{company + u'|' + company.toUpper().left(50) + S("|Anna ") + QString(45, u'm')});
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION where HSRES_QSBUCHNR <> 0")),
                 QStringList{S("1")});
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: Reservierung R-1001: Text für KND_MATCHCODE auf 50 Zeichen gekürzt.")),
                 qPrintable(log.right(3000)));
        QVERIFY(log.contains(S("WARNING: Reservierung R-1001: Text für KND_NAME4 auf 50 Zeichen gekürzt.")));
    }

    // What the takeover leaves out, and why, goes into the log as a warning.
    void takeoverWarnings_goToTheLog()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        QByteArray answer = RunUnlinkedFixture();
        answer.replace("ResStatus=\"Cancel\"", "ResStatus=\"Modify\"");
        answer.replace("RoomID=\"RT-EZ\"", "RoomID=\"RT-XY\"");
        RunFull(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList{S("0")});
        QVERIFY(receiver.Statuses.contains(int(tsWarning)));
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: Reservierung R-1001 nicht übernommen: der Zimmertyp \"RT-XY\" gehört zu keiner "
                                "Zimmerkategorie.")),
                 qPrintable(log.right(2000)));
    }

    // Every order of book, modify and cancel (C without stays, c with) of one reservation, in one
    // transfer or spread over transfers ("|"): each transfer confirms what it read, nothing is
    // booked twice, and after each the check holds. A delivery without booking that is the
    // reservation itself is booked from its latest state; a modification of a booked one stays the
    // staff's; a cancellation under the reservation's own id removes its reservations, also without
    // room stays, and what follows it in the same answer or later brings none back; one that finds
    // no booking is logged once and stands in the inbox.
    void everyOrderOfDelivery_data()
    {
        QTest::addColumn<QString>("deliveries");
        QTest::addColumn<int>("reservations"); // room reservations left in the booking
        const QList<QPair<const char *, int>> cases
            // In one answer the latest of new and modified decides what is booked.
            = {{"BM", 1},  {"B|M", 2},  {"BC", 0},   {"B|C", 0}, {"MB", 2},   {"M|B", 1},
               {"MC", 0},  {"M|C", 0},  {"CB", 2},   {"C|B", 2}, {"CM", 1},   {"C|M", 1},
               {"BMC", 0}, {"B|MC", 0}, {"BM|C", 0}, {"BCM", 0}, {"B|CM", 0}, {"BC|M", 0},
               {"MBC", 0}, {"M|BC", 0}, {"MB|C", 0}, {"MCB", 0}, {"M|CB", 0}, {"MC|B", 0},
               {"CBM", 1}, {"C|BM", 1}, {"CB|M", 2}, {"CMB", 2}, {"C|MB", 2}, {"CM|B", 1},
               // Cancelled with the stays of the booking: the same.
               {"Bc", 0},  {"B|c", 0},  {"MB|c", 0}, {"BcM", 0},
               // A booked reservation, once cancelled, stays cancelled whatever follows.
               {"BCB", 0}, {"BC|B", 0}, {"BCMB", 0}};
        for (const auto &[deliveries, left] : cases)
            QTest::newRow(deliveries) << QString::fromLatin1(deliveries) << left;
    }
    void everyOrderOfDelivery()
    {
        QFETCH(QString, deliveries);
        QFETCH(int, reservations);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        const qsizetype logStart = RunLogText().size();
        for (const QString &transfer : deliveries.split(u'|')) {
            QList<QByteArray> answer;
            for (const QChar kind : transfer)
                answer << RunDelivery(char(kind.unicode()));
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunAnswer(answer));
            const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
            QCOMPARE(confirm.count("<HotelReservation>"), 1);
            QVERIFY2(confirm.contains("ResID_Value=\"BK-1\""), confirm.constData());
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            QVERIFY(RunCount(m.Conn(), "BUCH").toInt() <= 1);
            // A cancellation before anything was booked.
            if (transfer == S("C") && deliveries.startsWith(S("C|"))) {
                const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
                QCOMPARE(inbox.size(), 1);
                const QStringList cells = HSInboxCells(inbox.first());
                QCOMPARE(cells.at(2), S("Stornierung"));
                QCOMPARE(cells.at(3), S("keine Buchung gefunden"));
            }
        }
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), QString::number(reservations));
        const char last = deliveries.back().toLatin1();
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_RESSTATUS from HSRESERVATION")),
                 QStringList {QString::number(last == 'B'       ? 1
                                                  : last == 'M' ? 2
                                                                : 3)});
        // What follows the cancellation of the booking stands before the staff.
        if (reservations == 0 && (last == 'B' || last == 'M')) {
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QVERIFY(!inbox.isEmpty());
            for (const THSInboxRow &row : inbox) {
                QCOMPARE(row.ResStatus, last == 'B' ? 1 : 2);
                QVERIFY(row.BuchNr != 0);
            }
        }
        const QString log = RunLogText().mid(logStart);
        QCOMPARE(log.count(S("WARNING: Stornierung R-1: keine Buchung gefunden.")),
                 deliveries.startsWith(u'C') ? 1 : 0);
        QVERIFY2(!log.contains(S("WARNING: Reservierung R-1")), qPrintable(log.right(2000)));
    }

    // A cancellation of stays that took place (their guests are checked in) is not carried out:
    // the log says so once per stay. A modification after it in the same answer is stored, not
    // booked and not refused, and its rows say why; the booking keeps its reservations.
    void modificationAfterACancellationOfStaysThatTookPlace_isStoredNotBooked()
    {
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunAnswer({RunDelivery('B')}));
        }
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0"));
        const qsizetype logBefore = RunLogText().size();
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        RunFull(peer, receiver, RunAnswer({RunDelivery('C'), RunDelivery('M')}));
        const QString log = RunLogText().mid(logBefore);
        QCOMPARE(log.count(S("bleibt in der Buchung 1, weil der Aufenthalt stattgefunden hat.")),
                 2);
        QVERIFY2(!log.contains(S("nicht übernommen")), qPrintable(log.right(3000)));
        QCOMPARE(RunCount(m.Conn(), "HSREFUSAL"), S("0"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        // The modification took the cancellation's place; nothing waits to be removed.
        QCOMPARE(HSTest::HSRows(m.Conn(),
                                S("select HSRES_RESSTATUS, HSRES_QSBUCHNR from "
                                  "HSRESERVATION")),
                 QStringList {S("2|1")});
        QCOMPARE(HSTest::HSRows(m.Conn(),
                                S("select count(*) from HSRESROOMSTAY where "
                                  "HSRS_HSCANCELED = 1 and HSRS_QSCANCELED = 0")),
                 QStringList {S("0")});
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QVERIFY(!inbox.isEmpty());
        for (const THSInboxRow &row : inbox) {
            QCOMPARE(row.ResStatus, 2);
            QVERIFY2(row.Note.startsWith(HSSentAfterKeptStayNote(1)), qPrintable(row.Note));
        }
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
    }

    // A cancellation through the type-34 id that finds no booking is confirmed, logged once
    // (also when it comes again) and stands in the inbox; the reservation it names, stamped
    // before it and delivered later, is stopped by it: not booked, and named in the log.
    void cancellationFindingNoBooking_standsInTheInbox()
    {
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        const qsizetype logStart = RunLogText().size();
        for (int transfer = 1; transfer <= 2; ++transfer) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunOneReservation("Cancel", true));
            QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("X-88"));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 1);
            QCOMPARE(HSInboxCells(inbox.first()).mid(2, 2),
                     (QStringList{S("Stornierung"), S("keine Buchung gefunden")}));
        }
        QCOMPARE(RunLogText().mid(logStart).count(S("WARNING: Stornierung R-1002: keine Buchung gefunden.")), 1);
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests = RunFull(peer, receiver, RunOneReservation("Book", true));
        // The cancellation is confirmed again: its ids tell the channel to stop the reservation.
        QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("X-88"));
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("0"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QVERIFY(RunLogText().mid(logStart).contains(
            S("WARNING: Stornierung R-1002: Reservierung R-1001 storniert; sie wird nicht gebucht.")));
    }

    // A cancellation without unique id that finds no booking is found again by the portal's id
    // when it comes again: confirmed each time, staged once, logged once, and in the inbox.
    void cancellationWithoutUniqueIdFindingNoBooking_isLoggedOnce_data()
    {
        QTest::addColumn<QByteArray>("delivery");
        QTest::addColumn<QString>("name");
        QTest::newRow("without room stays")
            << RunDelivery('C') << S("ohne Nummer (Booking.com, Meier)");
        QTest::newRow("with room stays")
            << RunDelivery('c') << S("ohne Nummer (Booking.com, 01.05.2027 bis 07.05.2027, Meier)");
    }
    void cancellationWithoutUniqueIdFindingNoBooking_isLoggedOnce()
    {
        QFETCH(QByteArray, delivery);
        QFETCH(QString, name);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        QByteArray answer = RunAnswer({delivery});
        QVERIFY(answer.contains("<UniqueID Type=\"14\" ID=\"R-1\"/>"));
        answer.replace("<UniqueID Type=\"14\" ID=\"R-1\"/>", "");
        const qsizetype logStart = RunLogText().size();
        for (int transfer = 1; transfer <= 3; ++transfer) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, answer);
            QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            QCOMPARE(RunCount(m.Conn(), "HSRESERVATION"), S("1"));
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QVERIFY(!inbox.isEmpty());
            for (const THSInboxRow &row : inbox)
                QCOMPARE(HSInboxCells(row).mid(2, 2),
                         (QStringList {S("Stornierung"), S("keine Buchung gefunden")}));
        }
        const QString log = RunLogText().mid(logStart);
        QCOMPARE(log.count(S("keine Buchung gefunden.")), 1);
        QVERIFY2(log.contains(S("WARNING: Stornierung %1: keine Buchung gefunden.").arg(name)),
                 qPrintable(log.right(2000)));
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("0"));
    }

    // What the staff did in the inbox does not stop a cancellation under the reservation's own
    // id: it removes the booking's reservations all the same and, news to the staff, stands in
    // the inbox.
    void staffMarks_stayAndACancellationStillApplies_data()
    {
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<QString>("marks"); // HSRES_QSCONFIRMED | HSRES_QSDATASTORNO
        QTest::newRow("confirmed in the inbox") << false << S("1|0");
        QTest::newRow("dismissed in the inbox") << true << S("0|1");
    }
    void staffMarks_stayAndACancellationStillApplies()
    {
        QFETCH(bool, dismiss);
        QFETCH(QString, marks);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const char kind : {'B', 'C'}) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunAnswer({RunDelivery(kind)}));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            if (kind == 'C')
                break;
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 2);
            for (const THSInboxRow &row : inbox) {
                if (dismiss)
                    DismissHSInboxRow(row);
                else
                    QCOMPARE(ConfirmHSInboxRow(row), THSConfirmOutcome::Confirmed);
            }
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_QSCONFIRMED, HSRES_QSDATASTORNO "
                                                "from HSRESERVATION")),
                     QStringList{marks});
        }
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_RESSTATUS, HSRES_QSCONFIRMED, HSRES_QSDATASTORNO "
                                            "from HSRESERVATION")),
                 QStringList{S("3|0|0")});
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("0"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 2);
        for (const THSInboxRow &row : inbox) {
            QCOMPARE(row.ResStatus, 3);
            QVERIFY(row.BuchNr != 0);
        }
    }

    // A mark of the staff holds for the delivery they handled: the same delivery sent again (as
    // after a failed confirmation) keeps it; a change of the booked reservation (status, modify
    // time, a stay's dates, room type or guests) clears it and stands in the inbox again as a
    // change of its booking.
    void staffMarks_holdForTheDeliveryHandled_data()
    {
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<QString>("inbox"); // the statuses of the inbox rows
        const QByteArray book = RunDelivery('B');
        QByteArray later = book;
        later.replace("CreateDateTime=\"2027-04-20T09:15:00\">",
                      "CreateDateTime=\"2027-04-20T09:15:00\" "
                      "LastModifyDateTime=\"2027-04-22T08:00:00\">");
        QByteArray guests = book;
        guests.replace("<TimeSpan Start=\"2027-05-05\"",
                       "<GuestCounts><GuestCount AgeQualifyingCode=\"10\" Count=\"2\"/>"
                       "</GuestCounts><TimeSpan Start=\"2027-05-05\"");
        QByteArray room = book;
        room.replace(room.lastIndexOf("RT-DZ"), 5, "RT-EZ");
        QByteArray dates = book;
        dates.replace("End=\"2027-05-07\"", "End=\"2027-05-08\"");
        for (const bool dismiss : {false, true}) {
            const char *how = dismiss ? "dismissed" : "confirmed";
            QTest::addRow("%s, sent again", how) << dismiss << book << QString();
            QTest::addRow("%s, modified", how) << dismiss << RunDelivery('M') << S("2");
            QTest::addRow("%s, modified later", how) << dismiss << later << S("1,1");
            QTest::addRow("%s, other guests", how) << dismiss << guests << S("1,1");
            QTest::addRow("%s, other room type", how) << dismiss << room << S("1,1");
            QTest::addRow("%s, other dates", how) << dismiss << dates << S("1,1");
        }
    }
    void staffMarks_holdForTheDeliveryHandled()
    {
        QFETCH(bool, dismiss);
        QFETCH(QByteArray, again);
        QFETCH(QString, inbox);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        RunTransfer(RunAnswer({RunDelivery('B')}));
        QCOMPARE(LoadHSInbox(TDateTime::Now()).size(), 2);
        RunStaffHandlesInbox(dismiss);
        QVERIFY(LoadHSInbox(TDateTime::Now()).isEmpty());
        const auto requests = RunTransfer(RunAnswer({again}));
        QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        QStringList statuses;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            statuses << QString::number(row.ResStatus);
            // A change of the booking made: it opens from the row.
            QCOMPARE(QString::number(row.BuchNr), buchNr);
        }
        QCOMPARE(statuses.join(u','), inbox);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_QSCONFIRMED, HSRES_QSDATASTORNO "
                                            "from HSRESERVATION")),
                 QStringList {inbox.isEmpty() ? (dismiss ? S("0|1") : S("1|0")) : S("0|0")});
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
    }

    // A cancellation under another unique id cancels the booking whose rows the staff handled,
    // dismissed too: a dismissal says nothing about the reservation.
    void cancellationUnderAnotherId_cancelsAHandledBooking_data()
    {
        QTest::addColumn<bool>("dismiss");
        QTest::newRow("confirmed in the inbox") << false;
        QTest::newRow("dismissed in the inbox") << true;
    }
    void cancellationUnderAnotherId_cancelsAHandledBooking()
    {
        QFETCH(bool, dismiss);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        RunTransfer(RunOneReservation("Book", true));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        RunStaffHandlesInbox(dismiss);
        QVERIFY(LoadHSInbox(TDateTime::Now()).isEmpty());
        const qsizetype logBefore = RunLogText().size();
        RunTransfer(RunOneReservation("Cancel", true));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QVERIFY(!RunLogText().mid(logBefore).contains(S("keine Buchung gefunden")));
    }

    // A channel cancellation removes only the rooms made from the channel's stays, those of a
    // stay a later modification dropped too; a room the staff added to the booking stays, and
    // the cancellation's inbox row names it. A booking made before the record of the channel's
    // rooms was kept loses every room that is not past, as it did.
    void cancellation_keepsTheRoomsTheStaffAdded_data()
    {
        QTest::addColumn<QByteArrayList>("before"); // the transfers before the staff adds a room
        QTest::addColumn<QByteArray>("cancel");
        QTest::addColumn<bool>("recorded"); // booked with the record of the channel's rooms
        const QByteArray book = RunOneReservation("Book", true);
        // The modification drops the second stay (RT-EZ).
        QByteArray dropped = RunOneReservation("Modify", true);
        const qsizetype second = dropped.indexOf("<RoomStay", dropped.indexOf("</RoomStay>"));
        const QByteArray close = "</RoomStay>";
        dropped.remove(second, dropped.indexOf(close, second) + close.size() - second);
        QTest::newRow("own id") << QByteArrayList {RunAnswer({RunDelivery('B')})}
                                << RunAnswer({RunDelivery('C')}) << true;
        QTest::newRow("own id, a stay dropped")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), RunAnswer({RunDelivery('M')})}
            << RunAnswer({RunDelivery('C')}) << true;
        QTest::newRow("another id") << QByteArrayList {book} << RunOneReservation("Cancel", true)
                                    << true;
        QTest::newRow("another id, a stay dropped")
            << QByteArrayList {book, dropped} << RunOneReservation("Cancel", true) << true;
        QByteArray byPortal = RunOneReservation("Cancel", true);
        byPortal.replace("<HotelReservationID ResID_Type=\"34\" ResID_Value=\"X-88\"/>",
                         "<HotelReservationID ResID_Type=\"14\" ResID_Value=\" BK-4711 \" "
                         "ResID_Source=\"BookingCom\" ResID_SourceContext=\"Booking.com\"/>");
        QTest::newRow("the portal's id alone") << QByteArrayList {book} << byPortal << true;
        QTest::newRow("own id, booked before the record")
            << QByteArrayList {RunAnswer({RunDelivery('B')})} << RunAnswer({RunDelivery('C')})
            << false;
    }
    void cancellation_keepsTheRoomsTheStaffAdded()
    {
        QFETCH(QByteArrayList, before);
        QFETCH(QByteArray, cancel);
        QFETCH(bool, recorded);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const QByteArray &answer : before)
            RunTransfer(answer);
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        if (!recorded)
            SqlRun(m.Conn(), S("delete from HSCHANNELRES"));
        // The staff adds room 103 to the booking (a reservation holds its room's number; the
        // room's OBJ_ID 3 is not).
        SqlRun(m.Conn(), S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_TYP, "
                           "RES_VON, RES_BIS) select 900, BUCH_NR, 103, 'DZ', 1, '%1', '%2' from BUCH")
                             .arg(TDateTime::fromDate(QDate(2027, 5, 10)).toSqlText(),
                                  TDateTime::fromDate(QDate(2027, 5, 12)).toSqlText()));
        RunTransfer(cancel);
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_NR from RES")),
                 recorded ? QStringList {S("900")} : QStringList {});
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        int cancellations = 0;
        for (const THSInboxRow &row : inbox) {
            if (row.ResStatus != 3)
                continue;
            ++cancellations;
            QCOMPARE(row.Note,
                     recorded ? S("Zimmer 103 (10.05.2027 - 12.05.2027) wurde nicht über den "
                                  "Channel-Manager gebucht und bleibt bestehen.")
                              : QString());
        }
        QVERIFY(cancellations > 0);
        // The log names each room the cancellation removed by its number.
        const QString log = RunLogText();
        // (A cancellation under another unique id says so in the log.)
        if (cancel.contains("ID=\"R-1002\"") || log.contains(S(" entfernt: "))) {
            static const QRegularExpression removed(S(" entfernt: Zimmer (\\d+) vom "));
            const QRegularExpressionMatch named = removed.match(log);
            QVERIFY2(named.hasMatch() && QStringList({S("101"), S("102"), S("201"), S("202")})
                                             .contains(named.captured(1)),
                     qPrintable(log.right(2000)));
        }
    }

    // The inbox says what happened: the rows of a reservation the channel cancelled and sent
    // again stand for a booking without rooms; a cancellation that found no booking of its own
    // stands beside the booking of its portal id, emptied by an earlier cancellation or not.
    void inboxTexts_sayWhatHappened_data()
    {
        QTest::addColumn<QByteArrayList>("transfers");
        QTest::addColumn<int>("status"); // of the rows told of
        QTest::addColumn<QString>("category"); // their category cell; %1 the booking's number
        QTest::addColumn<QString>("note"); // %1 the booking's number
        QByteArray noId = RunAnswer({RunDelivery('C')});
        noId.replace("<UniqueID Type=\"14\" ID=\"R-1\"/>", "");
        const QString emptied = S(
            "Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine Stornierung des "
            "Channel-Managers hat sie entfernt, oder sie wurden gelöscht. Der Channel-Manager hat die Reservierung danach "
            "erneut gesendet; sie wird nicht noch einmal gebucht. Buchen Sie die Zimmer bei Bedarf "
            "in der Buchung neu und nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("cancelled, then booked again")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), RunAnswer({RunDelivery('C')}),
                               RunAnswer({RunDelivery('B')})}
            << 1 << QString() << emptied;
        QTest::newRow("cancelled, then modified")
            << QByteArrayList {RunAnswer({RunDelivery('B'), RunDelivery('C'), RunDelivery('M')})}
            << 2 << QString() << emptied;
        QTest::newRow("cancelled, then cancelled without unique id")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), RunAnswer({RunDelivery('C')}), noId}
            << 3 << S("Buchung %1 bereits storniert")
            << S("Die Buchung %1 dieser Reservierung wurde bereits storniert; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.");
        // The portal's id names the booking: the cancellation is applied to it.
        QTest::newRow("booked, then cancelled without unique id")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), noId} << 3 << QString() << QString();
        QByteArray noIdWithoutContext = noId;
        noIdWithoutContext.replace("ResID_SourceContext=\"Booking.com\"",
                                   "ResID_SourceContext=\"\"");
        QTest::newRow("booked, then cancelled without unique id and source context")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), noIdWithoutContext} << 3
            << S("keine Buchung gefunden")
            << S("Die Buchung %1 trägt dieselben Nummern des Portals, wurde dieser "
                 "Stornierung aber nicht zugeordnet und behält ihre Zimmer. Prüfen Sie sie und "
                 "stornieren Sie sie bei Bedarf selbst; nehmen Sie die Zeile dann mit "
                 "\"Löschen\" aus der Liste.");
    }
    void inboxTexts_sayWhatHappened()
    {
        QFETCH(QByteArrayList, transfers);
        QFETCH(int, status);
        QFETCH(QString, category);
        QFETCH(QString, note);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const QByteArray &answer : transfers)
            RunTransfer(answer);
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            // A cancellation's rows: those without stays of their own (one applied by the portal's
            // id opens the booking it was applied to).
            if (row.ResStatus != status || (status == 3 && !row.StayGuid.isEmpty()))
                continue;
            ++told;
            QCOMPARE(HSInboxCells(row).at(3), category.contains(u'%') ? category.arg(buchNr) : category);
            QCOMPARE(row.Note, note.arg(buchNr));
            if (row.BuchNr == 0)
                QVERIFY(HSInboxNoBookingText(row).endsWith(note.arg(buchNr)));
        }
        QVERIFY(told > 0);
    }

    // A row without booking the staff handled in the inbox (deleted or confirmed) is news again
    // when its reservation is delivered anew: it is booked, or stands in the inbox.
    void handledRowWithoutBooking_deliveredAgain_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<bool>("dismiss"); // else confirmed in the inbox
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<QString>("left"); // bookings | room reservations | inbox rows
        const QByteArray noStay = RunReservation("Modify", 1, {});
        QTest::newRow("cancellation deleted, then booked")
            << RunDelivery('C') << true << RunDelivery('B') << S("1|2|2");
        QTest::newRow("cancellation confirmed, then booked")
            << RunDelivery('C') << false << RunDelivery('B') << S("1|2|2");
        QTest::newRow("modification without stay deleted, then with one")
            << noStay << true << RunDelivery('M') << S("1|1|1");
        QTest::newRow("modification without stay deleted, sent again")
            << noStay << true << noStay << S("0|0|1");
        QTest::newRow("cancellation deleted, sent again")
            << RunDelivery('C') << true << RunDelivery('C') << S("0|0|1");
    }
    void handledRowWithoutBooking_deliveredAgain()
    {
        QFETCH(QByteArray, first);
        QFETCH(bool, dismiss);
        QFETCH(QByteArray, again);
        QFETCH(QString, left);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const bool isFirst : {true, false}) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunAnswer({isFirst ? first : again}));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            if (!isFirst)
                continue;
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 1);
            QCOMPARE(inbox.first().BuchNr, 0);
            if (dismiss)
                DismissHSInboxRow(inbox.first());
            else
                QCOMPARE(ConfirmHSInboxRow(inbox.first()), THSConfirmOutcome::Confirmed);
            QVERIFY(LoadHSInbox(TDateTime::Now()).isEmpty());
        }
        QCOMPARE(RunCount(m.Conn(), "BUCH") + u'|' + RunCount(m.Conn(), "RES") + u'|'
                     + QString::number(LoadHSInbox(TDateTime::Now()).size()),
                 left);
    }

    // Ten reservations for the same nights in one answer, three rooms: three are booked and
    // confirmed; the others are refused before their confirmation with the model's reason and
    // counted, and a second delivery books none of them twice. Where the hotel allows
    // overbooking, the booking model's own rule decides: a span of 100 % puts three more on the
    // waiting list.
    void tenReservationsForThreeRooms_onlyTheBookedAreConfirmed_data()
    {
        QTest::addColumn<bool>("overbooking");
        QTest::addColumn<int>("booked");
        QTest::addColumn<QString>("why");
        QTest::newRow("no overbooking") << false << 3 << S("keine Zimmer mehr verfügbar");
        QTest::newRow("overbooking by 100 %")
            << true << 6 << S("Die Überbuchungsspanne ist um 1 Zimmer überschritten");
    }
    void tenReservationsForThreeRooms_onlyTheBookedAreConfirmed()
    {
        QFETCH(bool, overbooking);
        QFETCH(int, booked);
        QFETCH(QString, why);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(
            QString(),
            RunSettings(from) << S(
                "update OBJTYP set OBJT_UEBERBSPANNE = 100 where OBJT_KUERZEL = 'DZ'"));
        struct TRunOverbooking
        {
            explicit TRunOverbooking(bool on) { MandantVorgaben->UEBERBUCHEN = on; }
            ~TRunOverbooking() { MandantVorgaben->UEBERBUCHEN = false; }
        } overbook(overbooking);
        const qsizetype logStart = RunLogText().size();
        QList<QByteArray> ten;
        for (int id = 1; id <= 10; ++id)
            ten << RunReservation("Book", id, {{"RT-DZ", QDate(2027, 6, 1), QDate(2027, 6, 3)}});
        for (int transfer = 1; transfer <= 2; ++transfer) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunAnswer(ten));
            const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
            QStringList ids;
            for (int id = 1; id <= 10; ++id) {
                const bool confirmed
                    = confirm.contains("ResID_Value=\"BK-" + QByteArray::number(id) + "\"");
                // Sent again, a booked one finds its booking and is confirmed again.
                QCOMPARE(confirmed, id <= booked);
                if (id <= booked)
                    ids << S("R-%1").arg(id);
            }
            QCOMPARE(receiver.Statuses.last(), int(tsWarning));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            QCOMPARE(RunCount(m.Conn(), "BUCH"), QString::number(booked));
            QCOMPARE(RunCount(m.Conn(), "RES"), QString::number(booked));
            QCOMPARE(HSTest::HSRows(
                         m.Conn(),
                         S("select HSRES_UNIQUEID from HSRESERVATION where HSRES_QSBUCHNR <> 0 "
                           "order by 1")),
                     ids);
            QCOMPARE(HSTest::HSRows(
                         m.Conn(),
                         S("select count(*), min(HSRF_COUNT), max(HSRF_COUNT) from HSREFUSAL")),
                     QStringList {S("%1|%2|%2").arg(10 - booked).arg(transfer)});
        }
        const QString log = RunLogText().mid(logStart);
        QVERIFY2(log.contains(S("WARNING: Reservierung R-10 nicht übernommen: sie konnte nicht als "
                                "Buchung gespeichert werden (")),
                 qPrintable(log.right(3000)));
        QVERIFY2(log.contains(why), qPrintable(log.right(3000)));
    }

    // The confirmation of a booked reservation fails: the channel manager delivers it again, and
    // it finds its booking, also without a unique id (by the portal's id).
    void deliveredAgainAfterAFailedConfirmation_findsItsBooking_data()
    {
        QTest::addColumn<bool>("uniqueId");
        QTest::newRow("with unique id") << true;
        QTest::newRow("without unique id") << false;
    }
    void deliveredAgainAfterAFailedConfirmation_findsItsBooking()
    {
        QFETCH(bool, uniqueId);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        QByteArray answer = RunAnswer({RunDelivery('B')});
        if (!uniqueId)
            answer.replace("<UniqueID Type=\"14\" ID=\"R-1\"/>", "");
        {
            THSRunReceiver receiver;
            HSInProcess::RunWith(HSInProcess::RowTransport(), &receiver,
                                 HSInProcess::FullRunQueue(answer, {{500, "kaputt"}}));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_HSCONFIRMED from HSRESERVATION")),
                     QStringList {S("0")});
            QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        }
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests = RunFull(peer, receiver, answer);
        QVERIFY(
            RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("ResID_Value=\"BK-1\""));
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_HSCONFIRMED from HSRESERVATION")),
                 QStringList {S("1")});
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
    }

    // A reservation sent under a new unique id with the portal's id of one booked already is
    // news of that booking: confirmed, not booked a second time, and before the staff in the
    // inbox.
    void samePortalIdUnderANewUniqueId_isNoSecondBooking()
    {
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const int id : {1, 2}) {
            QByteArray one
                = RunReservation("Book", id, {{"RT-DZ", QDate(2027, 5, 1), QDate(2027, 5, 3)}});
            one.replace("BK-2", "BK-1");
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunAnswer({one}));
            QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        }
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("1"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 2);
        QCOMPARE(inbox.first().BuchNr == 0, inbox.last().BuchNr != 0);
        // The news has no booking of its own and none will come: the staff checks and deletes it.
        const THSInboxRow &news = inbox.first().BuchNr == 0 ? inbox.first() : inbox.last();
        QCOMPARE(HSInboxNoBookingText(news),
                 S("Zu dieser Meldung gibt es keine eigene Buchung. Prüfen Sie sie und nehmen Sie "
                   "sie dann mit \"Löschen\" aus der Liste."));
    }

    // A modification of a reservation without booking: one to a room type without category is
    // refused before its confirmation and the staged first delivery is booked; one that drops
    // a stay books the others; one that drops every stay books nothing and stands in the inbox.
    void modificationOfAnUnbookedReservation_data()
    {
        QTest::addColumn<bool>("stagedFirst"); // the first delivery staged and confirmed before
        QTest::addColumn<QList<TRunStay>>("first");
        QTest::addColumn<QList<TRunStay>>("modified");
        QTest::addColumn<bool>("confirmed"); // the modification
        QTest::addColumn<QStringList>("booked"); // room reservations: arrival|departure
        const TRunStay dz {"RT-DZ", QDate(2027, 5, 1), QDate(2027, 5, 3)};
        const TRunStay xy {"RT-XY", QDate(2027, 5, 5), QDate(2027, 5, 7)};
        QTest::newRow("to a room type without category")
            << true << QList<TRunStay> {dz} << QList<TRunStay> {xy} << false
            << QStringList {S("2027-05-01|2027-05-03")};
        QTest::newRow("dropping a stay")
            << false << QList<TRunStay> {dz, xy} << QList<TRunStay> {dz} << true
            << QStringList {S("2027-05-01|2027-05-03")};
        QTest::newRow("dropping every stay")
            << false << QList<TRunStay> {xy} << QList<TRunStay> {} << true << QStringList {};
    }
    void modificationOfAnUnbookedReservation()
    {
        QFETCH(bool, stagedFirst);
        QFETCH(QList<TRunStay>, first);
        QFETCH(QList<TRunStay>, modified);
        QFETCH(bool, confirmed);
        QFETCH(QStringList, booked);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        if (stagedFirst) {
            // Staged and confirmed by an earlier version, not yet taken over.
            THSReservation r = HSStage::StageReservation(
                S("R-1"), {{S("RT-DZ"), first.first().Von, first.first().Bis, 0, {}, {}}});
            HSStage::StageAll({r});
        } else {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests
                = RunFull(peer, receiver, RunAnswer({RunReservation("Book", 1, first)}));
            QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
            QCOMPARE(RunCount(m.Conn(), "HSRESERVATION"), S("0"));
        }
        const qsizetype logBefore = RunLogText().size();
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests
            = RunFull(peer, receiver, RunAnswer({RunReservation("Modify", 1, modified)}));
        QCOMPARE(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"), confirmed);
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QStringList stays;
        for (const QString &row :
             HSTest::HSRows(m.Conn(), S("select RES_VON, RES_BIS from RES order by RES_VON")))
            stays << row.section(u'|', 0, 0).left(10) + u'|' + row.section(u'|', 1, 1).left(10);
        QCOMPARE(stays, booked);
        const QString log = RunLogText().mid(logBefore);
        QCOMPARE(log.contains(S("WARNING: Reservierung R-1 nicht übernommen: der Zimmertyp "
                                "\"RT-XY\" gehört zu keiner "
                                "Zimmerkategorie.")),
                 !confirmed);
        if (modified.isEmpty()) {
            QCOMPARE(RunCount(m.Conn(), "BUCH"), S("0"));
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 1);
            QCOMPARE(inbox.first().ResStatus, 2);
            QCOMPARE(inbox.first().BuchNr, 0);
        }
    }

    // A reservation the takeover would never take (no guest with a surname in its global info)
    // is refused before the confirmation, with a warning, and counted; a modification or a
    // cancellation without one too, so that the version taken over stays as it is. After
    // every run, whatever was confirmed is booked or still waits for the takeover.
    void untakeableReservation_isRefusedBeforeTheConfirmation_data()
    {
        QTest::addColumn<QList<QByteArray>>("statuses"); // one transfer each
        QTest::addColumn<QList<bool>>("named");
        QTest::addColumn<QString>("refused"); // the unique id refused on the last transfer
        QTest::addColumn<QString>("expected"); // bookings | reservations left | HSRES_RESSTATUS of R-1001
        QTest::newRow("new, named") << QList<QByteArray>{"Book"} << QList<bool>{true} << QString() << S("1|2|1");
        QTest::newRow("new without surname") << QList<QByteArray>{"Book"} << QList<bool>{false} << S("R-1001")
                                             << S("0|0|");
        QTest::newRow("modification without surname")
            << QList<QByteArray>{"Book", "Modify"} << QList<bool>{true, false} << S("R-1001") << S("1|2|1");
        QTest::newRow("modification, named")
            << QList<QByteArray>{"Book", "Modify"} << QList<bool>{true, true} << QString() << S("1|2|2");
        QTest::newRow("cancellation without surname")
            << QList<QByteArray>{"Book", "Cancel"} << QList<bool>{true, false} << S("R-1002") << S("1|2|1");
        QTest::newRow("cancellation, named")
            << QList<QByteArray>{"Book", "Cancel"} << QList<bool>{true, true} << QString() << S("1|0|1");
    }
    void untakeableReservation_isRefusedBeforeTheConfirmation()
    {
        QFETCH(QList<QByteArray>, statuses);
        QFETCH(QList<bool>, named);
        QFETCH(QString, refused);
        QFETCH(QString, expected);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            const qsizetype logBefore = RunLogText().size();
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunOneReservation(statuses[i], named[i]));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            const bool last = i == statuses.size() - 1;
            if (!last || refused.isEmpty()) {
                QVERIFY(!RunLogText().mid(logBefore).contains(S("WARNING: Reservierung")));
                continue;
            }
            const QString log = RunLogText().mid(logBefore);
            QVERIFY2(log.contains(S("WARNING: Reservierung %1 nicht übernommen: sie nennt keinen Gast mit Nachnamen.")
                                      .arg(refused)),
                     qPrintable(log.right(2000)));
            QCOMPARE(receiver.Statuses.last(), int(tsWarning));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                     QStringList{refused + S("|1")});
            // Not confirmed: the channel manager delivers it again.
            const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
            QVERIFY2(!confirm.contains("BK-4711") && !confirm.contains("X-88"), confirm.constData());
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION where HSRES_UNIQUEID = '%1' "
                                                "and HSRES_RESSTATUS <> 1").arg(refused)),
                     QStringList{S("0")});
        }
        const QString bookings = HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")).value(0);
        const QString reservations = HSTest::HSRows(m.Conn(), S("select count(*) from RES")).value(0);
        const QString status = HSTest::HSRows(m.Conn(), S("select HSRES_RESSTATUS from HSRESERVATION "
                                                          "where HSRES_UNIQUEID = 'R-1001'")).value(0);
        QCOMPARE(bookings + u'|' + reservations + u'|' + status, expected);
    }

    // A connection lost during the takeover asks nothing: the takeover ends with an error in the
    // log and the status.
    void lostConnection_endsTheTakeoverWithAnError()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const QString cancelled = S("select distinct ") + HSIdValueSql(S("V"));
        BeforeSqlStatement = [cancelled](const QString &sql) {
            if (sql.startsWith(cancelled))
                throw EDatabaseError(S("Die Verbindung zur Datenbank ist unterbrochen."), 0, true);
        };
        RunFull(peer, receiver, HSTest::Fixture(S("resnotif_rq.xml")));
        BeforeSqlStatement = nullptr;
        QCOMPARE(receiver.Statuses.last(), int(tsError));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        QVERIFY(RunLogText().contains(S("ERROR: Übernahme der Channel-Reservierungen abgebrochen: ")));
        // What the run stored stays; the next takeover tries again.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION where HSRES_HSCONFIRMED = 1")),
                 QStringList{S("2")});
    }

    // A connection lost while a booking is saved ends the run with an error at once: the
    // reservation is not counted as refused nor confirmed, and the next run, to which the
    // channel manager delivers it again, takes it.
    void lostConnectionInABookingSave_endsTheRunWithAnError()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        // The new reservation alone: a later delivery of it would decide in its place.
        const QByteArray answer = RunOneReservation("Book", true);
        static const QRegularExpression bookingInsert(S("\\binsert\\s+into\\s+\"?buch\"?\\s*\\("),
                                                      QRegularExpression::CaseInsensitiveOption);
        {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            BeforeSqlStatement = [](const QString &sql) {
                if (bookingInsert.match(sql).hasMatch())
                    throw EDatabaseError(S("Die Verbindung zur Datenbank ist unterbrochen."), 0, true);
            };
            RunFull(peer, receiver, answer);
            BeforeSqlStatement = nullptr;
            QCOMPARE(receiver.Statuses.last(), int(tsError));
            const QString log = RunLogText();
            QVERIFY2(log.contains(S("ERROR: Übernahme der Channel-Reservierungen abgebrochen: Die Verbindung zur "
                                    "Datenbank ist unterbrochen.")),
                     qPrintable(log.right(2000)));
            QVERIFY2(!log.contains(S("Fehler beim Übernehmen")), qPrintable(log.right(2000)));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSREFUSAL")), QStringList{S("0")});
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList{S("0")});
        }
        // Taken over while it is read, it was neither stored nor confirmed: the channel manager
        // delivers it again.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION")),
                 QStringList {S("0")});
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        RunFull(peer, receiver, answer);
        QCOMPARE(receiver.Statuses.last(), int(tsSuccess));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList{S("1")});
    }

    // Reading starts tomorrow: nothing is read, but what is stored unconfirmed is confirmed.
    void readingNotYet_stillConfirms()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        SqlRun(m.Conn(), S("insert into HSRESERVATION (HSRES_UNIQUEID, HSRES_QSIMPORTED) values ('OLD', 1)"));
        const auto requests = RunFull(peer, receiver, {});
        QVERIFY(RunBodyOf(requests, "/ota/OTA_ReadRQ/2014A").isEmpty());
        const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
        const QString guid = HSTest::HSRows(m.Conn(), S("select HSRES_GUID from HSRESERVATION")).value(0);
        QVERIFY2(confirm.contains(("ResID_Type=\"10\" ResID_Value=\"" + guid + "\"").toUtf8()), confirm.constData());
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_HSCONFIRMED from HSRESERVATION")), QStringList{S("1")});
    }
};

QTEST_MAIN(TestHSReservationRun)
#include "tst_hsreservationrun.moc"
