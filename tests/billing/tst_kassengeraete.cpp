/*
 * Checks the drawer and the customer display at a serial port down to the bytes they send. The
 * first tests cover pure conversions: port names to devices, two text lines to display bytes,
 * payments to display lines, and an ini file to settings. The later ones give the master side of a
 * pseudo terminal the part of the hardware: the code opens the path from TPtyPair::Device as its
 * port, and Read returns what arrived. The display works from the global KassenDisplayParams and
 * remembers the lines last shown, so init resets both before each test.
 */
#include "billing/kassengeraete.h"
#include "billing/zahlungseingabe.h"
#include "ptypair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

QByteArray PtyHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

class tst_KassenGeraete : public QObject
{
    Q_OBJECT

private slots:
    // Every case starts with a display that has shown nothing.
    void init()
    {
        KassenDisplayParams = TKassenDisplayParams();
        // ClearKassenDisplay does nothing and answers false while the display is disabled, so it
        // is switched on for this one call and off again afterwards.
        KassenDisplayParams.Enabled = true;
        ClearKassenDisplay();
        KassenDisplayParams.Enabled = false;
    }

    void ports_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        // COM ports count from 1 and ttyS devices from 0, so COM12 becomes /dev/ttyS11. COM0 would
        // need a negative number and yields no device.
        QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
        QTest::newRow("com12") << "com12" << "/dev/ttyS11";
        QTest::newRow("COM1: with its colon") << "COM1:" << "/dev/ttyS0";
        // A full device path passes unchanged, whereas a bare name such as ttyUSB0 is refused
        // below.
        QTest::newRow("a USB adapter") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("LPT1") << "LPT1" << "";
        QTest::newRow("COM alone") << "COM" << "";
        QTest::newRow("COM0") << "COM0" << "";
        QTest::newRow("a relative name") << "ttyUSB0" << "";
        QTest::newRow("empty") << "" << "";
    }
    void ports()
    {
        QFETCH(QString, port);
        QFETCH(QString, device);
        QCOMPARE(KassenPortDevice(port), device);
    }

    void displayBytes_data()
    {
        QTest::addColumn<QString>("zeile1");
        QTest::addColumn<QString>("zeile2");
        QTest::addColumn<QByteArray>("bytes");
        // Each output begins with 0x0C. The literal is split after it because a hex escape takes
        // in every hex digit that follows, and the B and a of "Bar" are such digits.
        QTest::newRow("short lines") << "Bar" << "EUR 1" << QByteArray("\x0C" "Bar\r\nEUR 1");
        QTest::newRow("line 1 of 20 needs no line break")
            << "12345678901234567890" << "x" << QByteArray("\x0C" "12345678901234567890x");
        QTest::newRow("lines of 25 show 20") << "1234567890123456789012345" << "abcdefghijklmnopqrstuvwxy"
                                     << QByteArray("\x0C" "12345678901234567890abcdefghijklmnopqrst");
        QTest::newRow("empty lines") << "" << "" << QByteArray("\x0C\r\n");
        // Expected as single bytes: Ü is 9A, ö 94, ß E1 and ä 84. They are built from hex because
        // the literals in this source hold UTF-8.
        QTest::newRow("umlauts in code page 437")
            << QStringLiteral("Überweisung") << QStringLiteral("Größe ä")
            << (PtyHex("0C9A") + "berweisung\r\nGr" + PtyHex("94E1") + "e " + PtyHex("84"));
        // The euro sign is not in code page 437 and the tab is a control character. Each becomes
        // one question mark, so the line keeps its length.
        QTest::newRow("what the table lacks") << QStringLiteral("5 €") << QStringLiteral("a\tb")
                                              << QByteArray("\x0C" "5 ?\r\na?b");
    }
    void displayBytes()
    {
        QFETCH(QString, zeile1);
        QFETCH(QString, zeile2);
        QFETCH(QByteArray, bytes);
        QCOMPARE(KassenDisplayBytes(zeile1, zeile2), bytes);
    }

    // The payment lines: the type and "EUR 12,50", right-aligned in 20, the German decimal
    // comma whatever the workstation's locale.
    void paymentLines()
    {
        // A default-constructed QLocale is the current default, kept here so that the last line
        // can restore it for the following tests.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Cash is recognised whatever its capitals and shown as "Barzahlung", 10 letters behind 10
        // blanks. Other payment types keep their name.
        QCOMPARE(ZahlungsDisplayZeile1(QStringLiteral("bar")), QStringLiteral("          Barzahlung"));
        QCOMPARE(ZahlungsDisplayZeile1(QStringLiteral("EC-Karte")), QStringLiteral("            EC-Karte"));
        QCOMPARE(ZahlungsDisplayZeile2(12.5), QStringLiteral("           EUR 12,50"));
        // No grouping point is inserted: "EUR 1234,50" has 11 characters and gets 9 blanks in
        // front.
        QCOMPARE(ZahlungsDisplayZeile2(1234.5), QStringLiteral("         EUR 1234,50"));
        QCOMPARE(ZahlungsDisplayZeile2(0), QStringLiteral("            EUR 0,00"));
        QLocale::setDefault(previous);
    }

    void settingsFromIni()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("gastrion.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Covers the colon after the port, which is dropped, and a quoted value, where doubled
        // quotes stand for one and the blanks at both ends survive.
        f.write("[Kassenschublade]\nEnabled=1\nPort=COM2:\nTimeOut=50\n"
                "[Kassendisplay]\nEnabled=1\nPort=LPT1\nZeile1_Init=\"  Willkommen \"\"Hotel\"\" \"\n"
                "Zeile2_Init=Guten Tag\n");
        f.close();
        TKassenSchubladeParams s;
        QVERIFY(LoadKassenSchubladeParams(s, ini));
        QVERIFY(s.Enabled);
        QCOMPARE(s.Port, QStringLiteral("COM2"));
        QCOMPARE(s.TimeOut, 50);
        TKassenDisplayParams d;
        // The result says whether the device can be used, not whether the file was read: the
        // fields are filled although the port is refused.
        QVERIFY(!LoadKassenDisplayParams(d, ini)); // LPT1 is no serial port
        QVERIFY(d.Enabled);
        QCOMPARE(d.Zeile1, QStringLiteral("  Willkommen \"Hotel\" "));
        QCOMPARE(d.Zeile2, QStringLiteral("Guten Tag"));
        // No file: the defaults, disabled.
        QVERIFY(!LoadKassenDisplayParams(d, dir.filePath(QStringLiteral("fehlt.ini"))));
        QVERIFY(!d.Enabled);
    }

    void drawerOpens()
    {
        TPtyPair pty;
        QVERIFY(pty.Ok());
        TKassenSchubladeParams s;
        s.Enabled = true;
        s.Port = pty.Device();
        QVERIFY(OpenKassenSchublade(s));
        QCOMPARE(pty.Read(), PtyHex("1B34"));
    }

    void displayWritesOnceAndAgainAfterClearing()
    {
        TPtyPair pty;
        QVERIFY(pty.Ok());
        KassenDisplayParams.Enabled = true;
        KassenDisplayParams.Port = pty.Device();
        const QString z1 = ZahlungsDisplayZeile1(QStringLiteral("Bar"));
        const QString z2 = ZahlungsDisplayZeile2(12.5);
        QVERIFY(WriteKassenDisplay(z1, z2));
        // Both lines fill their 20 characters, so no CR LF comes between them: 1 + 20 + 20 = 41
        // bytes, the size expected after the clearing below.
        QCOMPARE(pty.Read(), PtyHex("0C") + z1.toLatin1() + z2.toLatin1());
        // The lines already on the display are not sent again, and the answer is false. Clearing
        // makes the display forget them, so the same text goes out once more.
        QVERIFY(!WriteKassenDisplay(z1, z2));
        QCOMPARE(pty.Read(), QByteArray());
        QVERIFY(ClearKassenDisplay());
        QCOMPARE(pty.Read(), PtyHex("1F010C"));
        QVERIFY(WriteKassenDisplay(z1, z2));
        QCOMPARE(pty.Read().size(), 41);
        // Idle lines shorter than 20 get their line break.
        QVERIFY(WriteKassenDisplay(QStringLiteral("Willkommen"), QStringLiteral("Guten Tag")));
        QCOMPARE(pty.Read(), QByteArray("\x0C" "Willkommen\r\nGuten Tag"));
    }

    void disabledDisplaySendsNothing()
    {
        TPtyPair pty;
        QVERIFY(pty.Ok());
        KassenDisplayParams.Enabled = false;
        KassenDisplayParams.Port = pty.Device();
        QVERIFY(!WriteKassenDisplay(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(!ClearKassenDisplay());
        QCOMPARE(pty.Read(), QByteArray());
    }

    void timeOutPausesBeforeTheFirstByte()
    {
        TPtyPair pty;
        QVERIFY(pty.Ok());
        TKassenSchubladeParams s;
        s.Port = pty.Device();
        s.TimeOut = 300;
        QElapsedTimer t;
        t.start();
        QVERIFY(OpenKassenSchublade(s));
        // TimeOut is in milliseconds and is waited out inside the call, before the two bytes are
        // sent.
        QVERIFY(t.elapsed() >= 300);
        QCOMPARE(pty.Read(), PtyHex("1B34"));
    }

    // A missing device answers false at once, and the lines it did not show are sent again
    // once the device is there.
    void missingDeviceFailsQuicklyAndIsTriedAgain()
    {
        QTemporaryDir dir;
        KassenDisplayParams.Enabled = true;
        // An absolute path in an empty folder is accepted as a port name and fails when it is
        // opened, unlike LPT1 below, which names no device at all.
        KassenDisplayParams.Port = dir.filePath(QStringLiteral("kein-geraet"));
        QElapsedTimer t;
        t.start();
        QVERIFY(!WriteKassenDisplay(QStringLiteral("a"), QStringLiteral("b")));
        TKassenSchubladeParams s;
        s.Port = KassenDisplayParams.Port;
        QVERIFY(!OpenKassenSchublade(s));
        // One limit for both failed attempts together, display and drawer.
        QVERIFY(t.elapsed() < 1000);
        s.Port = QStringLiteral("LPT1");
        QVERIFY(!OpenKassenSchublade(s));

        TPtyPair pty;
        QVERIFY(pty.Ok());
        KassenDisplayParams.Port = pty.Device();
        // The same two lines as in the failed call. Had they been remembered as shown, this call
        // would send nothing and answer false.
        QVERIFY(WriteKassenDisplay(QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(pty.Read(), QByteArray("\x0C" "a\r\nb"));
    }
};

QTEST_GUILESS_MAIN(tst_KassenGeraete)
#include "tst_kassengeraete.moc"
