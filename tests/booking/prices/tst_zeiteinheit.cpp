/*
 * Pins down the unit and calendar arithmetic that prices rest on: unit texts, rhythm numbers,
 * weekday sets, and the days, hours, weeks and months between two moments. Weekdays are numbered
 * from 1 for Sunday to 7 for Saturday throughout. Each way of counting rounds differently, so the
 * counting table states four results for the same span. Most slots are table-driven and take their
 * rows from the matching _data function.
 */
#include "booking/prices/zeiteinheit.h"

#include <QTest>

namespace {

// Without a time the moment is midnight, so rows about whole days stay short and only rows about
// rounding name an hour.
TDateTime Moment(int y, int m, int d, int h = 0, int min = 0)
{
    return TDateTime::fromDate(QDate(y, m, d), QTime(h, min));
}

} // namespace

Q_DECLARE_METATYPE(TZeitEinheit)

class TestZeitEinheit : public QObject
{
    Q_OBJECT

private slots:
    // The text must match exactly, including the bracketed ending and the case; anything else
    // gives -1. Zero is a valid position, so callers have to test for a negative result.
    void unitTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::newRow("hours") << QStringLiteral("Stunde(n)") << 0;
        QTest::newRow("days") << QStringLiteral("Tag(e)") << 1;
        QTest::newRow("months") << QStringLiteral("Monat(e)") << 3;
        QTest::newRow("undefined stands at the weekend") << QStringLiteral("undefiniert") << 5;
        QTest::newRow("plain word") << QStringLiteral("Tage") << -1;
        QTest::newRow("other case") << QStringLiteral("tag(e)") << -1;
    }
    void unitTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QCOMPARE(GetZeitEinheitByBez(text), position);
    }

    // The text follows the order of the enum, not that of the set, and each word brings its own
    // trailing blank. Every reason tested is one bit: pgSaison is 2, while pgVorgabePreis and
    // pgMenge together give 1 + 8 = 9.
    void reasonTextsInEnumOrder()
    {
        QCOMPARE(GetPriceReason({}), QString());
        QCOMPARE(GetPriceReason({pgMenge, pgSaison}), QStringLiteral("Saison Menge "));
        QCOMPARE(TPreisGrundlagen({pgSaison}).Bits(), quint16(2));
        QCOMPARE(TPreisGrundlagen({pgVorgabePreis, pgMenge}).Bits(), quint16(9));
    }

    // The same number means different things depending on the kind: 1 is hourly for a room but
    // once for a service, 2 is nightly for a room category but hourly for a service. Service
    // rhythms tied to a weekday, such as 11 and 12, count as weeks, and the one on the 15th as a
    // month. Numbers outside the range, and kinds without rhythms, give tuUndefined.
    void rhythmsToUnits_data()
    {
        QTest::addColumn<TPreisKenner>("kenner");
        QTest::addColumn<int>("nr");
        QTest::addColumn<TZeitEinheit>("unit");
        QTest::newRow("room hourly") << pkObjekt << 1 << tuHour;
        QTest::newRow("category nightly") << pkObjektTyp << 2 << tuDay;
        QTest::newRow("package weekly") << pkArrangement << 3 << tuWeek;
        QTest::newRow("room monthly") << pkObjekt << 4 << tuMonth;
        QTest::newRow("room weekend") << pkObjekt << 5 << tuWeekend;
        QTest::newRow("room 6") << pkObjekt << 6 << tuUndefined;
        QTest::newRow("service once") << pkLeistung << 1 << tuNow;
        QTest::newRow("service hourly") << pkLeistung << 2 << tuHour;
        QTest::newRow("service arrival day") << pkLeistung << 11 << tuWeek;
        QTest::newRow("service departure day") << pkLeistungstyp << 12 << tuWeek;
        QTest::newRow("service 15th") << pkLeistung << 20 << tuMonth;
        QTest::newRow("service 21") << pkLeistung << 21 << tuUndefined;
        QTest::newRow("service 0") << pkLeistung << 0 << tuUndefined;
        QTest::newRow("room rate") << pkRoomRate << 2 << tuUndefined;
        QTest::newRow("customer") << pkKunde << 2 << tuUndefined;
    }
    void rhythmsToUnits()
    {
        QFETCH(TPreisKenner, kenner);
        QFETCH(int, nr);
        QFETCH(TZeitEinheit, unit);
        QCOMPARE(RhythmusToZeitEinheit(kenner, nr), unit);
    }

    // Length and step are separate values. A month is 30.0 days long but has a step of 1.0, while
    // an hour is 1/24 in both. The -1.0 for the weekend marks a unit without a length, so it must
    // not enter a calculation.
    void unitLengths()
    {
        QCOMPARE(GetZeitEinheitTage(tuHour), 1.0 / 24.0);
        QCOMPARE(GetZeitEinheitTage(tuMonth), 30.0);
        QCOMPARE(GetZeitEinheitTage(tuWeekend), -1.0);
        QCOMPARE(GetZeitEinheitSchritt(tuHour), 1.0 / 24.0);
        QCOMPARE(GetZeitEinheitSchritt(tuMonth), 1.0);
    }

    // The days stand in calendar sequence, so a weekend is {7, 1} and not {1, 7}; the comparison
    // depends on that order. Rhythms without fixed weekdays, such as daily or the arrival day,
    // give an empty list.
    void weekdaySets_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<QList<int>>("days");
        QTest::newRow("Mondays") << 4 << QList<int> {2};
        QTest::newRow("Saturdays") << 9 << QList<int> {7};
        QTest::newRow("Sundays") << 10 << QList<int> {1};
        QTest::newRow("arrival day") << 11 << QList<int> {};
        QTest::newRow("weekend") << 13 << QList<int> {7, 1};
        QTest::newRow("Friday to Sunday") << 14 << QList<int> {6, 7, 1};
        QTest::newRow("Monday to Thursday") << 15 << QList<int> {2, 3, 4, 5};
        QTest::newRow("Monday to Saturday") << 17 << QList<int> {2, 3, 4, 5, 6, 7};
        QTest::newRow("daily") << 3 << QList<int> {};
    }
    void weekdaySets()
    {
        QFETCH(int, nr);
        QFETCH(QList<int>, days);
        // The 99 shows that the old content is replaced, also when the rhythm has no weekdays.
        TDynIntArray got {99};
        GetRhythmusWochentage(nr, got);
        QCOMPARE(got, days);
    }

    void weekdayOfDates()
    {
        // 2026-05-03 is a Sunday.
        QCOMPARE(Wochentag(Moment(2026, 5, 3)), 1);
        // One hour before midnight still belongs to the same Saturday.
        QCOMPARE(Wochentag(Moment(2026, 5, 9, 23)), 7);
        // Rhythm 16 takes in Friday the 8th but no longer Saturday the 9th.
        QVERIFY(IsWochentagInRhythmus(16, Moment(2026, 5, 8)));
        QVERIFY(!IsWochentagInRhythmus(16, Moment(2026, 5, 9)));
    }

    // Days count only when complete, so a working day of 8 hours gives 0. Hours round to the
    // nearest, halves to the even number: 1.5 gives 2, 22.5 gives 22, 0.5 gives 0. Weeks round up:
    // 8 days give 2 and half an hour already gives 1. A started month counts too, so one day past
    // 15 February makes 2, but spans within one day give 0 months.
    void counting_data()
    {
        QTest::addColumn<TDateTime>("von");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("weeks");
        QTest::addColumn<int>("months");
        QTest::newRow("empty") << Moment(2026, 1, 1) << Moment(2026, 1, 1) << 0 << 0 << 0 << 0;
        QTest::newRow("half an hour")
            << Moment(2026, 1, 1) << Moment(2026, 1, 1, 0, 30) << 0 << 0 << 1 << 0;
        QTest::newRow("1:30 rounds to even 2")
            << Moment(2026, 1, 1) << Moment(2026, 1, 1, 1, 30) << 0 << 2 << 1 << 0;
        QTest::newRow("22:30 rounds to even 22")
            << Moment(2026, 1, 1) << Moment(2026, 1, 1, 22, 30) << 0 << 22 << 1 << 0;
        QTest::newRow("working day") << Moment(2026, 1, 1, 9) << Moment(2026, 1, 1, 17) << 0 << 8 << 1 << 0;
        QTest::newRow("7 days") << Moment(2026, 1, 1) << Moment(2026, 1, 8) << 7 << 168 << 1 << 1;
        QTest::newRow("8 days") << Moment(2026, 1, 1) << Moment(2026, 1, 9) << 8 << 192 << 2 << 1;
        QTest::newRow("15 Jan to 15 Feb")
            << Moment(2026, 1, 15) << Moment(2026, 2, 15) << 31 << 744 << 5 << 1;
        QTest::newRow("15 Jan to 16 Feb")
            << Moment(2026, 1, 15) << Moment(2026, 2, 16) << 32 << 768 << 5 << 2;
        QTest::newRow("a leap year") << Moment(2028, 1, 1) << Moment(2029, 1, 1) << 366 << 8784 << 53 << 12;
        // Rounding up also holds below zero: -8 days are -1.14 weeks, which becomes -1 and not -2.
        QTest::newRow("ends before it starts")
            << Moment(2026, 1, 9) << Moment(2026, 1, 1) << -8 << -192 << -1 << 0;
    }
    void counting()
    {
        QFETCH(TDateTime, von);
        QFETCH(TDateTime, bis);
        QFETCH(int, days);
        QFETCH(int, hours);
        QFETCH(int, weeks);
        QFETCH(int, months);
        // The end comes first and the start second; swapped arguments turn the sign around.
        QCOMPARE(GetTageZwischen(bis, von), days);
        QCOMPARE(GetStundenZwischen(bis, von), hours);
        QCOMPARE(GetWochenZwischen(bis, von), weeks);
        QCOMPARE(GetMonateZwischen(bis, von), months);
    }

    void weekPeriods()
    {
        // A week that starts on a Wednesday ends on the following Tuesday, weekday 3. The first
        // end is therefore 12 May, six days on, and the start date itself is no end. Three weeks
        // of dates show that both answers repeat every seven days.
        const TDateTime wednesday = Moment(2026, 5, 6);
        for (int d = 0; d < 21; ++d) {
            const TDateTime date = wednesday.addDays(d);
            QCOMPARE(IsWochenPeriodeEnde(date, wednesday), Wochentag(date) == 3); // Tuesdays
            QCOMPARE(IsGleicherWochentag(date, wednesday), d % 7 == 0);
        }
    }

    void monthDays()
    {
        // February of a leap year makes the last day 29. The time of 14:00 must vanish, since the
        // expected moments are midnight, and the middle is the 15th even in a short month.
        const TDateTime d = Moment(2028, 2, 10, 14);
        QCOMPARE(GetMonatsAnfang(d), Moment(2028, 2, 1));
        QCOMPARE(GetMonatsMitte(d), Moment(2028, 2, 15));
        QCOMPARE(GetMonatsEnde(d), Moment(2028, 2, 29));
    }
};

QTEST_GUILESS_MAIN(TestZeitEinheit)
#include "tst_zeiteinheit.moc"
