/*
 * Checks TDateTime, a moment without time zone that counts in days from 30 December 1899, with the
 * time of day as the fraction. The same value is taken through its three forms: day number, SQL
 * text with milliseconds, and text printed for the user. Most expected values come from QDate and
 * QTime, which know no zone, or are written out as text. The last test repeats its checks under
 * several process zones, since the result must not depend on them.
 */
#include "common/processzone.h"
#include "foundation/core/datetime.h"

#include <QLocale>
#include <QTest>

class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    void dayNumbers_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<double>("days");
        QTest::newRow("day zero") << QDate(1899, 12, 30) << QTime(0, 0) << 0.0;
        QTest::newRow("day one") << QDate(1899, 12, 31) << QTime(0, 0) << 1.0;
        // Two whole days after day zero, plus 0.5 for noon.
        QTest::newRow("noon") << QDate(1900, 1, 1) << QTime(12, 0) << 2.5;
        // 6:00 is a quarter of a day, hence .25. Halves and quarters are exact in a double, so no
        // rounding blurs these rows.
        QTest::newRow("modern") << QDate(2020, 7, 1) << QTime(6, 0) << 44013.25;
        // Days before day zero count negative.
        QTest::newRow("before epoch") << QDate(1899, 12, 29) << QTime(0, 0) << -1.0;
    }
    void dayNumbers()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(double, days);
        const TDateTime t = TDateTime::fromDate(date, time);
        QCOMPARE(t.days(), days);
        QCOMPARE(t.date(), date);
        QCOMPARE(t.time(), time);
        QCOMPARE(TDateTime::fromDays(days), t);
    }

    void sqlTextRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("full") << "2026-03-29 02:30:00.123" << "2026-03-29 02:30:00.123";
        QTest::newRow("date only") << "2020-01-02" << "2020-01-02 00:00:00.000";
        QTest::newRow("no fraction") << "2020-01-02 10:11:12" << "2020-01-02 10:11:12.000";
        // Three fraction digits are kept; the finer ones are lost on reading.
        QTest::newRow("microseconds") << "2020-01-02 10:11:12.123456" << "2020-01-02 10:11:12.123";
        QTest::newRow("day zero") << "1899-12-30 00:00:00" << "1899-12-30 00:00:00.000";
        // The zone is accepted but not applied: the hour stays 10. The fraction .5 is half a
        // second, so 500 milliseconds, not 5.
        QTest::newRow("T and zone") << "2020-01-02T10:11:12.5+01" << "2020-01-02 10:11:12.500";
        QTest::newRow("hours and minutes") << "2020-01-02 10:11" << "2020-01-02 10:11:00.000";
        QTest::newRow("one fraction digit") << "2020-01-02 23:59:59.9" << "2020-01-02 23:59:59.900";
        QTest::newRow("year one") << "0001-01-01 00:00:00.001" << "0001-01-01 00:00:00.001";
    }
    void sqlTextRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const auto t = TDateTime::fromSqlText(text);
        QVERIFY(t.has_value());
        QCOMPARE(t->toSqlText(), stored);
        // The stored form must be stable: reading it again gives the same value, even where the
        // first text was shortened or completed.
        QCOMPARE(TDateTime::fromSqlText(t->toSqlText()), t);
    }

    // The text's calendar day counts as QDate counts it, across leap rules and the ends of
    // the years a text can hold.
    void sqlTextDaysAsQDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        // 1900 is divisible by 100 but not by 400 and has no 29 February, while 400 and 2000 have
        // one. The two days at the end of 1899 lie on either side of the step from day 0 to day 1.
        for (const QDate d : {QDate(1, 1, 1), QDate(1, 2, 28), QDate(1, 3, 1), QDate(4, 2, 29),
                              QDate(400, 2, 29), QDate(1899, 12, 30), QDate(1899, 12, 31),
                              QDate(1900, 2, 28), QDate(1900, 3, 1), QDate(2000, 2, 29),
                              QDate(2000, 3, 1), QDate(2026, 5, 2), QDate(9999, 12, 31)})
            QTest::newRow(qPrintable(d.toString(Qt::ISODate)))
                << d.toString(u"yyyy-MM-dd") + QStringLiteral(" 23:59:59.999") << d;
    }
    void sqlTextDaysAsQDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // The last millisecond of the day shows that the time does not spill over into the next
        // day.
        QCOMPARE(TDateTime::fromSqlText(text),
                 TDateTime::fromDate(date, QTime(23, 59, 59, 999)));
        // The first ten characters are the date alone, as years are padded to four digits; it must
        // mean midnight.
        QCOMPARE(TDateTime::fromSqlText(text.left(10)), TDateTime::fromDate(date));
    }

    void rejectsGarbage()
    {
        // The Gregorian calendar has no such day, although some spreadsheet day counts include it.
        QVERIFY(!TDateTime::fromSqlText(u"1900-02-29").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"2021-02-29 10:00:00").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"0000-01-01").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"2020-04-31").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"2020-01-01 10:60:00").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"abc").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"2020-13-01").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"2020-01-01 25:00").has_value());
        // Midnight at the end of a day is refused, not carried over to the next day.
        QVERIFY(!TDateTime::fromSqlText(u"2020-01-01 24:00:00").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"2020-02-30").has_value());
        QVERIFY(!TDateTime::fromSqlText(u"2020-0a-01").has_value());
    }

    void fractionsOfADayCompareExactly()
    {
        // A third of a day cannot be a whole number of milliseconds; both sides round alike.
        const TDateTime a = TDateTime::fromDays(44000 + 1.0 / 3.0);
        // A third of a day is 08:00, but the double can only come close to 44000 1/3. The value
        // read from the text must still equal the one made from the number.
        const auto b = TDateTime::fromSqlText(a.toSqlText());
        QCOMPARE(*b, a);
        // The difference of 0.0000001 days is 8.64 milliseconds, enough to survive a resolution of
        // one millisecond.
        QVERIFY(TDateTime::fromDays(1.5) < TDateTime::fromDays(1.5000001));
        QCOMPARE(TDateTime::fromDays(44000.75).dateOnly(), TDateTime::fromDays(44000));
    }

    // A stored time prints as it stands whatever the workstation's zone, also in the hour its
    // clocks skip in spring (which has no local moment) and in the hour they repeat.
    void printsAsStoredInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        const struct
        {
            const char *name;
            QDate date;
            QTime time;
            const char *text;
        } moments[] = {
            {"Berlin's skipped hour", {2026, 3, 29}, {2, 30, 15, 42}, "29.03.2026 02:30:15.042"},
            {"New York's skipped hour", {2026, 3, 8}, {2, 0, 0}, "08.03.2026 02:00:00.000"},
            {"Berlin's repeated hour", {2026, 10, 25}, {2, 59, 59, 999}, "25.10.2026 02:59:59.999"},
            {"a plain time", {2026, 7, 1}, {23, 59, 1}, "01.07.2026 23:59:01.000"},
        };
        // Each moment runs in each zone, twelve rows in all, so an hour that is special in one
        // zone is also printed where it is ordinary.
        for (const char *zone : {"Europe/Berlin", "America/New_York", "UTC"})
            for (const auto &m : moments)
                QTest::addRow("%s in %s", m.name, zone)
                    << QByteArray(zone) << m.date << m.time << QString::fromLatin1(m.text);
    }
    void printsAsStoredInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        // Named, so that it lives to the end of the test; a temporary would be gone after this
        // line. It comes before the first TDateTime is made.
        const TProcessZone here(zone);
        const TDateTime t = TDateTime::fromDate(date, time);
        QCOMPARE(t.toString(u"dd.MM.yyyy hh:mm:ss.zzz"), text);
        // Date and time are formatted apart and joined, since a combined local time could shift in
        // a skipped hour.
        QCOMPARE(t.toString(u"yyyyMMdd_HHmmss"),
                 date.toString(u"yyyyMMdd") + u'_' + time.toString(u"HHmmss"));
        // Day and month names: the C locale's, or the one given.
        QCOMPARE(t.toString(u"ddd d. MMMM"), QLocale::c().toString(date, u"ddd d. MMMM"));
        const QLocale german(QLocale::German, QLocale::Germany);
        // The locale supplies the names of day and month here; the digits of the time must stay
        // those that were stored.
        QCOMPARE(t.toString(u"dddd, d. MMMM yyyy hh:mm", german),
                 german.toString(date, u"dddd, d. MMMM yyyy") + u' ' + time.toString(u"hh:mm"));
    }
};

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
