/*
 * Checks how dates and times typed by a user are read. ParseGermanDate takes the current day as an
 * argument, so the rows that depend on the year give the same result whenever the test runs;
 * ParseGermanTime needs no such reference. Both return an empty optional for input they refuse,
 * which the tables express as a null QDate or QTime.
 */
#include "foundation/core/dateinput.h"

#include <QTest>

class TestDateInput : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expected"); // null: refused
        const QDate today(2026, 12, 13);
        QTest::newRow("full") << "20.07.2021" << today << QDate(2021, 7, 20);
        QTest::newRow("short parts") << "1.7.21" << today << QDate(2021, 7, 1);
        QTest::newRow("six digits") << "010721" << today << QDate(2021, 7, 1);
        QTest::newRow("eight digits") << "01072021" << today << QDate(2021, 7, 1);
        // Read as day and month, 24.12., with the year taken from today.
        QTest::newRow("four digits: this year") << "2412" << today << QDate(2026, 12, 24);
        // July lies before today's 13 December, yet the date stays in the current year and does
        // not move to the next.
        QTest::newRow("no year") << "1.7." << today << QDate(2026, 7, 1);
        QTest::newRow("no year, no dot") << "1.7" << today << QDate(2026, 7, 1);
        QTest::newRow("blanks around") << "  3.4.2025 " << today << QDate(2025, 4, 3);
        QTest::newRow("other separator") << "3/4/25" << today << QDate(2025, 4, 3);
        QTest::newRow("leap day") << "29.02.2024" << today << QDate(2024, 2, 29);
        QTest::newRow("no leap day") << "29.02.2025" << today << QDate();
        QTest::newRow("month 13") << "1.13.2025" << today << QDate();
        // Digits without separators are accepted as four, six or eight; five cannot be split into
        // day, month and year.
        QTest::newRow("five digits") << "01072" << today << QDate();
        QTest::newRow("three-digit year") << "1.7.202" << today << QDate();
        QTest::newRow("letters") << "heute" << today << QDate();
        QTest::newRow("empty") << "" << today << QDate();
        // Two-digit years: 80 years back to 19 years ahead of the current year.
        QTest::newRow("yy ahead 19") << "1.1.45" << today << QDate(2045, 1, 1);
        // From 2026 the window runs from 1946 to 2045. 46 would be 20 years ahead as 2046, one too
        // many, so it means 1946.
        QTest::newRow("yy back 80") << "1.1.46" << today << QDate(1946, 1, 1);
        QTest::newRow("birth date") << "17.03.58" << today << QDate(1958, 3, 17);
        QTest::newRow("birth date digits") << "170358" << today << QDate(1958, 3, 17);
        QTest::newRow("yy 00") << "1.1.00" << today << QDate(2000, 1, 1);
        QTest::newRow("yy 99") << "1.1.99" << today << QDate(1999, 1, 1);
        // The window moves with today: from 2099 it runs from 2019 to 2118, so 18 is the last year
        // ahead and 19 the first one back.
        QTest::newRow("other century ahead") << "1.1.18" << QDate(2099, 6, 1) << QDate(2118, 1, 1);
        QTest::newRow("other century back") << "1.1.19" << QDate(2099, 6, 1) << QDate(2019, 1, 1);
    }

    void parse()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, today);
        QFETCH(QDate, expected);
        const std::optional<TDateInput> got = ParseGermanDate(typed, today);
        if (!expected.isValid()) {
            QVERIFY(!got);
            return;
        }
        // Ends the test here on an empty result, before it is dereferenced.
        QVERIFY(got);
        QCOMPARE(got->Date, expected);
        // A null time means that none was typed, which differs from a typed midnight.
        QVERIFY(got->Time.isNull());
    }

    void parse_withTime()
    {
        // Central European clocks skip 02:30 on this day; date and time are kept apart, so the
        // text is still taken as typed.
        const auto got = ParseGermanDate(QStringLiteral("31.03.2024 02:30"), QDate(2026, 1, 1));
        QVERIFY(got);
        QCOMPARE(got->Date, QDate(2024, 3, 31));
        QCOMPARE(got->Time, QTime(2, 30));
        // A wrong time refuses the whole input; the valid date is not returned alone.
        QVERIFY(!ParseGermanDate(QStringLiteral("31.03.2024 25:00"), QDate(2026, 1, 1)));
    }

    void time_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("expected"); // null: refused
        QTest::newRow("hours and minutes") << "14:00" << QTime(14, 0);
        QTest::newRow("with dot") << "9.30" << QTime(9, 30);
        QTest::newRow("with seconds") << "09:30:15" << QTime(9, 30, 15);
        QTest::newRow("hour alone") << "14" << QTime(14, 0);
        // The last two digits are the minutes, so 930 is 9:30.
        QTest::newRow("digits alone") << "930" << QTime(9, 30);
        QTest::newRow("four digits") << " 1105 " << QTime(11, 5);
        // QTime(0, 0) is valid, unlike the null QTime of the refused rows.
        QTest::newRow("midnight") << "0:00" << QTime(0, 0);
        QTest::newRow("hour 24") << "24:00" << QTime();
        QTest::newRow("minute 60") << "10:60" << QTime();
        QTest::newRow("letters") << "zwei Uhr" << QTime();
        QTest::newRow("empty") << "" << QTime();
        QTest::newRow("missing minutes") << "14:" << QTime();
        QTest::newRow("too many digits") << "14000" << QTime();
        QTest::newRow("negative") << "-1:00" << QTime();
    }
    void time()
    {
        QFETCH(QString, typed);
        QFETCH(QTime, expected);
        const std::optional<QTime> got = ParseGermanTime(typed);
        QCOMPARE(got.has_value(), expected.isValid());
        // Refused rows have nothing to compare, and dereferencing an empty optional is undefined.
        if (got)
            QCOMPARE(*got, expected);
    }
};

QTEST_GUILESS_MAIN(TestDateInput)
#include "tst_dateinput.moc"
