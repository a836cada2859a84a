/*
 * Runs a private D-Bus daemon, plays logind on it and checks that the notifier passes each sleep
 * notice on as its own signal. The daemon's address goes into the environment before anything
 * touches the system bus, because Qt opens that connection once and keeps it. The test then claims
 * logind's service name, creates the notifier and sends one notice for suspend and one for resume.
 */
#include "app/powernotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// logind's notices travel over a bus of the test's own, standing in for the system bus.
class TestPowerNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // Without forking, the daemon stays this process's child, so killing m_bus ends it. Its
        // address is printed to standard output, where readLine picks it up.
        m_bus.start(daemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // Read by the first use of the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    }

    void cleanupTestCase()
    {
        // Nothing to stop where the daemon was not found and the test was skipped.
        if (m_bus.state() == QProcess::NotRunning)
            return;
        m_bus.kill();
        m_bus.waitForFinished(10000);
    }

    void passesOnSuspendAndResume()
    {
        QDBusConnection logind = QDBusConnection::connectToBus(m_address, QStringLiteral("logind"));
        QVERIFY(logind.isConnected());
        // Claimed before the notifier exists, so that the notices come from the owner of logind's
        // name.
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        TPowerNotifier notifier;
        QVERIFY(notifier.Listening());
        QSignalSpy spy(&notifier, &TPowerNotifier::PrepareForSleep);

        for (const bool sleeping : {true, false}) {
            QDBusMessage signal
                = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                             QStringLiteral("PrepareForSleep"));
            signal << sleeping;
            QVERIFY(logind.send(signal));
            // Sending only hands the message to the bus; the notice arrives through the event
            // loop, hence the wait. The spy keeps counting: 1 after suspend, 2 after resume.
            QTRY_COMPARE(spy.size(), sleeping ? 1 : 2);
            QCOMPARE(spy.last().at(0).toBool(), sleeping);
        }

        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    }

private:
    QProcess m_bus;
    QString m_address;
};

QTEST_GUILESS_MAIN(TestPowerNotifier)
#include "tst_powernotifier.moc"
