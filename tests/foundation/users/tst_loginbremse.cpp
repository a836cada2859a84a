/*
 * Drives the pause that failed logins cost through a clock owned by the test: the callback returns
 * the local now, so time moves when a test adds to it and no test has to wait. Failures and
 * successes go in by user name, and RestMs gives the milliseconds still to run at the clock's
 * present value. The last test checks that a password for no user at all is refused.
 */
#include "foundation/users/loginbremse.h"
#include "foundation/users/useradmin.h"

#include <QTest>

class tst_LoginBremse : public QObject
{
    Q_OBJECT

private slots:
    void pauseGrowsAndStopsAtHalfAMinute_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("pause");
        QTest::newRow("one") << 1 << qint64(0);
        QTest::newRow("two") << 2 << qint64(0);
        // From the third failure the pause doubles: 1000 ms times 2 to the power of failures minus
        // 3. Seven failures give 16000; eight would give 32000 and are cut to 30000.
        QTest::newRow("three") << 3 << qint64(1000);
        QTest::newRow("four") << 4 << qint64(2000);
        QTest::newRow("five") << 5 << qint64(4000);
        QTest::newRow("seven") << 7 << qint64(16000);
        QTest::newRow("eight: capped") << 8 << qint64(30000);
        QTest::newRow("a hundred") << 100 << qint64(30000);
    }
    void pauseGrowsAndStopsAtHalfAMinute()
    {
        QFETCH(int, failures);
        QFETCH(qint64, pause);
        qint64 now = 5000;
        TLoginBremse bremse([&] { return now; });
        for (int i = 0; i < failures; ++i) {
            // Each try comes once the previous pause is over.
            now += bremse.RestMs(QStringLiteral("ANNA"));
            bremse.Fehlschlag(QStringLiteral("ANNA"));
        }
        QCOMPARE(bremse.RestMs(QStringLiteral("ANNA")), pause);
        now += pause / 2;
        QCOMPARE(bremse.RestMs(QStringLiteral("ANNA")), pause - pause / 2);
        now += pause;
        QCOMPARE(bremse.RestMs(QStringLiteral("ANNA")), qint64(0));
    }

    void countsEachNameInCapitalsAndASuccessStartsAnew()
    {
        qint64 now = 0;
        TLoginBremse bremse([&] { return now; });
        bremse.Fehlschlag(QStringLiteral("anna"));
        bremse.Fehlschlag(QStringLiteral("Anna"));
        bremse.Fehlschlag(QStringLiteral("ANNA"));
        QCOMPARE(bremse.RestMs(QStringLiteral("anna")), qint64(1000));
        QCOMPARE(bremse.RestMs(QStringLiteral("BERND")), qint64(0));

        now += 1000;
        // Without the reset the next two failures would be the fourth and fifth and leave 4000 ms;
        // counted anew they are the first and second, which cost nothing.
        bremse.Erfolg(QStringLiteral("ANNA"));
        bremse.Fehlschlag(QStringLiteral("ANNA"));
        bremse.Fehlschlag(QStringLiteral("ANNA"));
        QCOMPARE(bremse.RestMs(QStringLiteral("ANNA")), qint64(0));
        bremse.Fehlschlag(QStringLiteral("ANNA"));
        QCOMPARE(bremse.RestMs(QStringLiteral("ANNA")), qint64(1000));
    }

    void nobodysPasswordIsNeverRight()
    {
        QVERIFY(!CheckPasswordOfNobody(QString()));
        QVERIFY(!CheckPasswordOfNobody(QStringLiteral("GEHEIM12")));
    }
};

QTEST_GUILESS_MAIN(tst_LoginBremse)
#include "tst_loginbremse.moc"
