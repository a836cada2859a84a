/*
 * Checks the two ways of rounding an amount to hundredths, which differ only at an exact half: one
 * goes to the even hundredth, the other away from zero. Both are driven by tables of doubles whose
 * stored value sits on, above or below the half, so the tables also show that the stored double
 * decides. Results are compared with ==, without tolerance. A last test adds tenths through the
 * summing type and compares plain doubles by their rounded amounts.
 */
#include "foundation/money/money.h"

#include <QTest>

// Expected values follow from the double each literal is stored as (its exact decimal value
// is noted where it decides), not from the decimal text.
class TestMoney : public QObject
{
    Q_OBJECT

    static void CompareExactly(double actual, double expected)
    {
        // QCOMPARE treats doubles as equal within a relative tolerance, which could hide a result
        // one step off, so == is used here. Seventeen significant digits tell any two different
        // doubles apart in the message. A failure returns from this helper only; the calling test
        // still runs its next line.
        QVERIFY2(actual == expected,
                 qPrintable(QStringLiteral("%1 instead of %2")
                                .arg(actual, 0, 'g', 17)
                                .arg(expected, 0, 'g', 17)));
    }

private slots:
    void roundMoney_halvesToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // In hundredths this is 12.5, halfway between 12 and 13; the even one gives 0.12, where
        // rounding away from zero gives 0.13.
        QTest::newRow("0.125 exact half, down to even") << 0.125 << 0.12;
        QTest::newRow("0.375 exact half, up to even") << 0.375 << 0.38;
        QTest::newRow("-0.125 exact half, to even") << -0.125 << -0.12;
        QTest::newRow("100.125 exact half") << 100.125 << 100.12;
        QTest::newRow("1234567.125 exact half") << 1234567.125 << 1234567.12;
        // 0.13500000000000000888...
        QTest::newRow("0.135 held above") << 0.135 << 0.14;
        QTest::newRow("-0.135 held above in size") << -0.135 << -0.14;
        // 1.00499999999999989341...
        QTest::newRow("1.005 held below") << 1.005 << 1.00;
        // 2.34500000000000019539...: the double lies above the half.
        QTest::newRow("2.345 held above") << 2.345 << 2.35;
        QTest::newRow("-2.345 held above in size") << -2.345 << -2.35;
        // 2.67499999999999982236...
        QTest::newRow("2.675 held below") << 2.675 << 2.67;
        // 0.01499999999999999944...: times 100 in double precision would give exactly 1.5
        // and round to 2; extended precision keeps it below the half.
        QTest::newRow("0.015 below, kept by extended precision") << 0.015 << 0.01;
        // 0.07499999999999999722...: in double precision 7.5 and then 8.
        QTest::newRow("0.075 below, kept by extended precision") << 0.075 << 0.07;
        // 0.00500000000000000010...
        QTest::newRow("0.005 held above") << 0.005 << 0.01;
        // 19.99500000000000099475...
        QTest::newRow("19.995 held above, carries") << 19.995 << 20.00;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("whole amount") << 119.0 << 119.0;
    }
    void roundMoney_halvesToEven()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        CompareExactly(RoundMoney(value), expected);
    }

    void roundMoneyAwayFromZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("0.125 exact half, up") << 0.125 << 0.13;
        QTest::newRow("-0.125 exact half, down") << -0.125 << -0.13;
        QTest::newRow("0.375 exact half") << 0.375 << 0.38;
        QTest::newRow("100.125 exact half") << 100.125 << 100.13;
        QTest::newRow("1234567.125 exact half") << 1234567.125 << 1234567.13;
        QTest::newRow("1.005 held below") << 1.005 << 1.00;
        QTest::newRow("2.345 held above") << 2.345 << 2.35;
        // Stored as about 2.67499999999999982 in size, so it is no half and goes to the nearer
        // hundredth even here.
        QTest::newRow("-2.675 held below in size") << -2.675 << -2.67;
        QTest::newRow("0.015 below, kept by extended precision") << 0.015 << 0.01;
        QTest::newRow("0.075 below, kept by extended precision") << 0.075 << 0.07;
        // -0.00500000000000000010...
        QTest::newRow("-0.005 held above in size") << -0.005 << -0.01;
        QTest::newRow("0.0049 below the half") << 0.0049 << 0.0;
        QTest::newRow("19.995 held above, carries") << 19.995 << 20.00;
        QTest::newRow("2.5 already hundredths") << 2.5 << 2.5;
    }
    void roundMoneyAwayFromZero()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        CompareExactly(RoundMoneyAwayFromZero(value), expected);
    }

    void aSumIsComparedAfterTheMoneyRounding()
    {
        double raw = 0;
        TMoneySum sum;
        for (int i = 0; i < 10; ++i) {
            raw += 0.10;
            sum += 0.10;
        }
        // 0.1 has no exact double, and ten additions leave raw just below 1, while the sum below
        // must give exactly 1.0.
        QVERIFY(raw != 1.0); // 0.9999999999999999
        CompareExactly(sum.Value(), 1.0);
        QVERIFY(SameMoney(raw, 1.0));
        QVERIFY(SameMoney(0.1 + 0.2, 0.3));
        // One hundredth apart stays different, so the comparison absorbs the noise of the
        // additions but no cent.
        QVERIFY(!SameMoney(0.3, 0.31));
        CompareExactly(TMoneySum().Value(), 0.0);
        sum += -1.0;
        CompareExactly(sum.Value(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
