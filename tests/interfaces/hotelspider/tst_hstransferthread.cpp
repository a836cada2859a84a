#include "common/loopbackpeer.h"
#include "foundation/settings/inifile.h"
#include "interfaces/hotelspider/hshttp.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/hstransferthread.h"
#include "interfaces/hotelspider/otaexchange.h"

#include <QCoreApplication>
#include <QTest>

GASTRION_DB_TEST


// Stands for the settings dialog and the main window: takes the thread's hand-overs.
class THSThreadReceiver : public QObject
{
    Q_OBJECT

public:
    QStringList Texts;
    QList<bool> Pings;
    QList<int> Statuses;

    Q_INVOKABLE void DoVisualThreadSwap(const QString &xml, bool ping)
    {
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        Texts << xml;
        Pings << ping;
    }
    Q_INVOKABLE void SetHotelSpiderStatus(int status)
    {
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        Statuses << status;
    }
};

namespace {

void ThreadPeerIni(const TLoopbackPeer &peer)
{
    TIniFile ini(DM->IniFileName());
    ini.WriteString(THSEndpoints::Section, THSEndpoints::KeyV4, peer.BaseUrl() + S("ota/"));
    ini.WriteString(THSEndpoints::Section, THSEndpoints::KeyV3, peer.BaseUrl() + S("v3/"));
    QVERIFY(ini.Save());
}

// Runs the thread to its end, serving the hand-overs meanwhile.
void RunThread(QThread &t)
{
    t.start();
    QTRY_VERIFY_WITH_TIMEOUT(t.isFinished(), 20000);
    QCoreApplication::processEvents();
}

} // namespace

class TestHSTransferThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }
    void cleanup() { THSHttp::TimeoutMs = 30000; }

    // The version is the settings' when the thread runs, not the one it was made with.
    void version_isReadWhenTheThreadRuns_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("4") << S("4") << QByteArray("/ota/OTA_PingRQ/2009A");
        QTest::newRow("3") << S("3") << QByteArray("/v3/OTA_HotelDescriptiveInfo.php");
        QTest::newRow("empty") << S("null") << QByteArray("/v3/OTA_HotelDescriptiveInfo.php");
        QTest::newRow("0") << S("0") << QByteArray("/v3/OTA_HotelDescriptiveInfo.php");
    }
    void version_isReadWhenTheThreadRuns()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, path);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSSettingsRow(4), S("update HOTELSPIDER set HS_VERSION = %1").arg(stored)});
        TLoopbackPeer peer(true);
        peer.SetDefault({200, HSTest::Fixture(S("ping_rs.xml"))});
        ThreadPeerIni(peer);
        THSThreadReceiver receiver;
        THSTransferThread t(&receiver, hsmPing, 4);
        RunThread(t);
        QVERIFY(!peer.Requests().isEmpty());
        QCOMPARE(peer.Requests().first().Path, path);
        // Only a version-4 ping passes the connection test.
        QCOMPARE(receiver.Pings.contains(true), stored == u"4");
    }

    // The worker reads its own copy of the settings; the main thread's object stays as it is.
    void worker_keepsItsOwnSettings()
    {
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        peer.SetDefault({200, HSTest::Fixture(S("ping_rs.xml"))});
        ThreadPeerIni(peer);
        THotelSpiderConfig mainThreads;
        mainThreads.HotelCode = S("main");
        AppConfig->HotelSpider = &mainThreads;
        THSThreadReceiver receiver;
        THSTransferThread t(&receiver, hsmPing, 4);
        RunThread(t);
        AppConfig->HotelSpider = nullptr;
        QCOMPARE(mainThreads.HotelCode, S("main"));
        QCOMPARE(mainThreads.Version, 0);
        QCOMPARE(receiver.Statuses, QList<int>{int(tsSuccess)});
        QVERIFY(peer.Requests().first().Body.contains("ID=\"gastrion\""));
    }

    // A transfer asked for while another one works does nothing; the working one goes on.
    void second_transfer_doesNothing()
    {
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        peer.SetSilent(true);
        ThreadPeerIni(peer);
        THSHttp::TimeoutMs = 1500;
        THSThreadReceiver receiver;
        THSTransferThread first(&receiver, hsmPing, 4);
        first.start();
        QTRY_VERIFY(THSTransferThread::Busy());
        THSTransferThread second(&receiver, hsmPing, 4);
        RunThread(second);
        QVERIFY(second.Locked());
        QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 20000);
        QVERIFY(!first.Locked());
        QCOMPARE(peer.Requests().size(), 1);
        QVERIFY(!THSTransferThread::Busy());
    }

    // A receiver that is gone when the hand-over arrives gets nothing, and nothing breaks.
    void goneReceiver_getsNothing()
    {
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        peer.SetDefault({200, HSTest::Fixture(S("ping_rs.xml"))});
        ThreadPeerIni(peer);
        auto *receiver = new THSThreadReceiver;
        THSTransferThread t(receiver, hsmPing, 4);
        t.start();
        QVERIFY(t.wait(20000));
        delete receiver; // before the queued hand-overs run
        QCoreApplication::processEvents();
        QCOMPARE(peer.Requests().size(), 1);
    }

    // The window that owns the dialog gets the status.
    void status_goesToTheSendersParent()
    {
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        peer.SetDefault({200, HSTest::Fixture(S("invcountnotif_errors_rs.xml"))});
        ThreadPeerIni(peer);
        THSThreadReceiver window;
        QObject dialog(&window);
        THSTransferThread t(&dialog, hsmPing, 4);
        RunThread(t);
        QCOMPARE(window.Statuses, QList<int>{int(tsError)});
        QVERIFY(window.Texts.isEmpty());
    }
};

QTEST_MAIN(TestHSTransferThread)
#include "tst_hstransferthread.moc"
