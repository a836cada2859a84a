/*
 * Checks the link to the telephone partner from both ends. The account record's byte layout is
 * tested alone, by writing a record to bytes and reading it back. Tests that need an answer start
 * a partner with TRelayPeerRun, open a TTKRelayIntf on its socket and compare the link's results,
 * often also with what the partner logged. Partner and link are built inside each test, so no
 * connection carries over to the next.
 */
#include "billing/telefmt.h"
#include "billing/tkrelayintf.h"
#include "common/texts.h"
#include "foundation/settings/configstatus.h"
#include "tkrelaypeerrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <sys/stat.h>

namespace {

// Richtung keeps its default. Dauer is three minutes as a fraction of a day, 1/24/60 being one
// minute.
TTKRelay_AccountRec RelayRecord(int extension, const QString &number)
{
    TTKRelay_AccountRec r;
    r.Anlagennummer = 3;
    r.DatumZeit = 46150.5;
    r.Dauer = 1.0 / 24 / 60 * 3;
    r.Leitung = 7;
    r.Teilnehmer = extension;
    r.Rufnummer = number;
    r.Einheiten = 12;
    r.Gebuehren = 1.44;
    r.Projekt = QStringLiteral("P");
    r.Info = QStringLiteral("Info");
    return r;
}

// Reads a signed number, low byte first, on whatever machine the test runs. The caller must make
// sure that the frame holds four bytes from the offset on.
qint32 FrameInt(const QByteArray &frame, int offset)
{
    return qFromLittleEndian<qint32>(frame.constData() + offset);
}

} // namespace

class TestTelVerbuchLink : public QObject
{
    Q_OBJECT

private slots:
    // The record's bytes at the places the partner reads them.
    void recordLayout_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        auto row = [](const char *name, int ofs, const QByteArray &expected) {
            QTest::newRow(name) << ofs << expected;
        };
        row("Anlagennummer -2", 0, QByteArray::fromHex("feffffff"));
        // Follows directly on the 4 bytes before it, without padding. 1.5 is the double
        // 3ff8000000000000, written from its low end.
        row("DatumZeit 1.5", 4, QByteArray::fromHex("000000000000f83f"));
        row("Dauer 0.25", 12, QByteArray::fromHex("000000000000d03f"));
        row("Leitung 258", 20, QByteArray::fromHex("02010000"));
        row("Richtung 1", 24, QByteArray::fromHex("01000000"));
        row("Teilnehmer -5", 28, QByteArray::fromHex("fbffffff"));
        // A length byte of 10, then the characters. The literal is in two parts because the digits
        // after \x0a would otherwise be read as part of the escape.
        row("Rufnummer", 32,
            QByteArray("\x0a"
                       "0891234567"));
        // The field before takes 31 bytes, one for the length and 30 for text, however short the
        // text is: 32 + 31 = 63.
        row("Einheiten 99999", 63, QByteArray::fromHex("9f860100"));
        row("Gebuehren 2.0", 67, QByteArray::fromHex("0000000000000040"));
        // The ü is the single byte fc, so the length is 5. The literal is split because the c
        // after it is a hex digit too.
        row("Projekt in the code page", 75,
            QByteArray("\x05K\xfc"
                       "che"));
        row("Info cut to 30", 91, QByteArray(1, char(30)) + QByteArray(30, 'x'));
    }
    void recordLayout()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        TTKRelay_AccountRec r;
        r.Anlagennummer = -2;
        r.DatumZeit = 1.5;
        r.Dauer = 0.25;
        r.Leitung = 258;
        r.Richtung = 1;
        r.Teilnehmer = -5;
        r.Rufnummer = S("0891234567");
        r.Einheiten = 99999;
        r.Gebuehren = 2.0;
        r.Projekt = S("Küche");
        r.Info = QString(40, u'x');
        const QByteArray b = r.ToBytes();
        QCOMPARE(b.size(), 122);
        QCOMPARE(b.mid(offset, bytes.size()), bytes);
        // Read back, the record writes the same bytes.
        QCOMPARE(TTKRelay_AccountRec::FromBytes(b).ToBytes(), b);
    }

    // Each request's frame: code at 0, its data from 4; the partner logs what it read.
    void requestFrames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("extension");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<QString>("logged");
        QTest::newRow("check connection") << 9000 << 0 << QString() << -1 << "9000";
        // The length of 19 counts the ü as one byte; in UTF-8 the name would take 20.
        QTest::newRow("check-in") << 9002 << 12 << S("Herr Dr. Max Müller") << 19
                                  << S("9002 12 Herr Dr. Max Müller");
        QTest::newRow("check-in, 40 characters sent as 30")
            << 9002 << 12 << QString(30, u'a') + QString(10, u'b') << 30
            << "9002 12 " + QString(30, u'a');
        QTest::newRow("check-in, extension -5") << 9002 << -5 << S("X") << 1 << "9002 -5 X";
        QTest::newRow("check-out") << 9003 << 14 << QString() << -1 << "9003 14";
    }
    void requestFrames()
    {
        QFETCH(int, code);
        QFETCH(int, extension);
        QFETCH(QString, name);
        QFETCH(int, nameLength);
        QFETCH(QString, logged);
        TRelayPeerRun peer;
        TTKRelayIntf link(peer.Socket());
        bool ok = false;
        if (code == 9000)
            ok = link.CheckConnection();
        else if (code == 9002)
            ok = link.CheckIn(extension, name);
        else
            ok = link.CheckOut(extension);
        QVERIFY2(ok, qPrintable(link.LastError()));
        const QByteArray frame = link.LastFrame();
        QCOMPARE(frame.size(), 1024);
        QCOMPARE(FrameInt(frame, 0), code);
        if (code != 9000)
            QCOMPARE(FrameInt(frame, 4), extension);
        // Code and extension fill bytes 0 to 7, so the name's length byte is at 8. quint8 keeps a
        // high value from being read as negative.
        if (nameLength >= 0)
            QCOMPARE(int(quint8(frame[8])), nameLength);
        QCOMPARE(peer.Log(), QStringList {logged});
    }

    // Records come in the partner's order until it has none left.
    void accountDataUntilNoneLeft()
    {
        const auto first = RelayRecord(11, QStringLiteral("0301234567"));
        const auto second = RelayRecord(12, QStringLiteral("112"));
        TRelayPeerRun peer(QStringLiteral("normal"), {first, second});
        TTKRelayIntf link(peer.Socket());
        TTKRelay_AccountRec got;
        QVERIFY(link.GetAccountData(got));
        QCOMPARE(got.ToBytes(), first.ToBytes());
        QVERIFY(link.GetAccountData(got));
        QCOMPARE(got.ToBytes(), second.ToBytes());
        // The log below shows that the partner was asked a third time, so false means here that no
        // record is left, not that the connection was lost.
        QVERIFY(!link.GetAccountData(got));
        QCOMPARE(peer.Log(), (QStringList {"9001", "9001", "9001"}));
    }

    // Each way the link refuses or a partner fails: the request reports failure.
    void failures_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("setup");
        QTest::newRow("no partner") << QString() << QString();
        QTest::newRow("answer of half a frame") << "short" << QString();
        // The link has to give up waiting by itself, or the test would not return.
        QTest::newRow("partner never answers") << "silent" << QString();
        // This partner would answer; the link must refuse because of the folder's rights alone.
        QTest::newRow("folder writable by others") << "normal"
                                                   << "open folder";
        QTest::newRow("socket path is no socket") << QString() << "plain file";
    }
    void failures()
    {
        QFETCH(QString, mode);
        QFETCH(QString, setup);
        std::unique_ptr<TRelayPeerRun> peer;
        QTemporaryDir spare;
        // Without a mode no partner is started, and nothing stands at this path unless the plain
        // file is put there.
        QString socket = spare.filePath(QStringLiteral("TK-Relay"));
        if (!mode.isEmpty()) {
            peer = std::make_unique<TRelayPeerRun>(mode);
            socket = peer->Socket();
        }
        // peer is set here, as the row with this setup has the mode "normal".
        if (setup == u"open folder")
            QVERIFY(::chmod(QFile::encodeName(peer->Folder()).constData(), 0777) == 0);
        if (setup == u"plain file") {
            QFile f(socket);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TTKRelayIntf link(socket);
        QVERIFY(!link.CheckConnection());
        QVERIFY(!link.LastError().isEmpty());
        QVERIFY(!link.CheckOut(1));
    }

    // A partner that restarted between two requests gets the second over a new connection.
    void partnerRestarted()
    {
        TRelayPeerRun peer;
        TTKRelayIntf link(peer.Socket());
        QVERIFY(link.CheckConnection());
        peer.Restart();
        QVERIFY2(link.CheckIn(12, S("Gast")), qPrintable(link.LastError()));
        // The log spans the restart and holds each request once.
        QCOMPARE(peer.Log(), (QStringList {"9000", "9002 12 Gast"}));
    }

    // Without a partner the record gets what stands in the data area: the last one received.
    void accountDataWithoutPartnerKeepsDataArea()
    {
        const auto rec = RelayRecord(21, QStringLiteral("0401"));
        TTKRelay_AccountRec got;
        // Held by pointer so that the partner can be ended in the middle of the test while the
        // link lives on.
        auto peer = std::make_unique<TRelayPeerRun>(QStringLiteral("normal"),
                                                    QList<TTKRelay_AccountRec> {rec});
        TTKRelayIntf link(peer->Socket());
        QVERIFY(link.GetAccountData(got));
        peer.reset();
        // Emptied so that the bytes compared below can only come from the second call. Callers
        // must go by the result: on false the record is filled all the same, with the previous
        // data.
        got = TTKRelay_AccountRec();
        QVERIFY(!link.GetAccountData(got));
        QCOMPARE(got.ToBytes(), rec.ToBytes());
    }

    // The socket's place follows the user setting.
    void socketPathFromSetting()
    {
        QTemporaryDir home;
        qputenv("GASTRION_HOME", home.path().toUtf8());
        QCOMPARE(TTKRelayIntf::DefaultSocketPath(), home.filePath(QStringLiteral("run/TK-Relay")));
        OpenUserSettings()->setValue(QStringLiteral("Settings/Interfaces/Telefon/Socket"),
                                     QStringLiteral("/srv/tk/sock"));
        QCOMPARE(TTKRelayIntf::DefaultSocketPath(), QStringLiteral("/srv/tk/sock"));
        // The variable belongs to the whole process, so it is taken back for whatever runs next.
        qunsetenv("GASTRION_HOME");
    }
};

QTEST_GUILESS_MAIN(TestTelVerbuchLink)
#include "tst_telverbuchlink.moc"
