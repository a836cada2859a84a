#include "common/loopbackpeer.h"
#include "foundation/core/ansitext.h"
#include "foundation/settings/inifile.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/hstransferthread.h"
#include "interfaces/hotelspider/otaexchange.h"

#include <QCoreApplication>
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
// info, rate plans, then (when reading) the reservations, then everything else succeeds.
QList<TLoopbackPeer::TRequest> RunFull(TLoopbackPeer &peer, THSRunReceiver &receiver, const QByteArray &reservations)
{
    TIniFile ini(DM->IniFileName());
    ini.WriteString(THSEndpoints::Section, THSEndpoints::KeyV4, peer.BaseUrl() + S("ota/"));
    if (!ini.Save())
        qFatal("ini not saved");
    peer.QueueFile(HSTest::FixturePath(S("descriptiveinfo_rs.xml")));
    peer.QueueFile(HSTest::FixturePath(S("rateplan_rs.xml")));
    if (!reservations.isEmpty())
        peer.QueueBody(reservations);
    peer.SetDefault({200, HSTest::Fixture(S("resnotif_rs.xml"))});
    THSTransferThread t(&receiver, -1, 4);
    t.start();
    if (!QTest::qWaitFor([&] { return t.isFinished(); }, 60000))
        qFatal("transfer did not end");
    QCoreApplication::processEvents();
    return peer.Requests();
}

QByteArray RunBodyOf(const QList<TLoopbackPeer::TRequest> &requests, const char *path)
{
    for (const TLoopbackPeer::TRequest &r : requests)
        if (r.Path == path)
            return r.Body;
    return {};
}

QStringList RunSettings(const QDate &readFrom)
{
    return HSTest::kHSRooms + QStringList{HSTest::HSSettingsRow(4),
                                          S("update HOTELSPIDER set HS_READRES = 1, HS_READRESSTART = '%1'")
                                              .arg(TDateTime::fromDate(readFrom).toSqlText())};
}

} // namespace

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
        const auto requests = RunFull(peer, receiver, HSTest::Fixture(S("resnotif_rq.xml")));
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
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList{S("0")});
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
        const auto requests = RunFull(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID, HSRES_HSCONFIRMED from HSRESERVATION")),
                 QStringList{S("R-1002|1")});
        QVERIFY(receiver.Statuses.contains(int(tsWarning)));
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: Reservierung R-1001 nicht übernommen: Betrag \"85,60\"")), qPrintable(log));
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelInvCountNotif/2009A").isEmpty());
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
