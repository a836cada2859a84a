/*
 * Checks how TPreisVerbuchung turns a price query into dated postings for lodging, services and
 * whole packages. A test fills an in-memory price source with the prices and packages it needs,
 * describes the query in a TPreisParam, lets an engine build the posting lists and compares dates,
 * amounts, texts and tax codes. Refusals show up as a null result, and the messages behind them
 * are read back from the test environment. The globals PreisVarianten and MandantVorgaben also
 * steer the engine, so they are reset around each test, while the environment lives for the whole
 * run.
 */
#include "booking/prices/preisvarianten.h"
#include "booking/prices/preisverbuchung.h"
#include "common/testdb.h"
#include "foundation/lookups/mandant.h"
#include "memorypreisquelle.h"

#include <QTest>

namespace {

// Without a time this is midnight, so the distance between two such values is a whole number of
// nights.
TDateTime At(int y, int m, int d, int h = 0, int min = 0)
{
    return TDateTime::fromDate(QDate(y, m, d), QTime(h, min));
}

// A null list gives an empty result, so a comparison fails with a readable difference instead of
// crashing. Null and empty look alike here; a test that must tell them apart checks the pointer
// first.
QList<TDateTime> Dates(const TVerbuchungsListe *list)
{
    QList<TDateTime> dates;
    if (list)
        for (const TVerbuchung &v : *list)
            dates.append(v.Zeitpunkt);
    return dates;
}

// Preis is the total of a posting with persons or quantity already multiplied in, so 80 per person
// for two adults is read here as 160. Null is treated as in Dates.
QList<double> Amounts(const TVerbuchungsListe *list)
{
    QList<double> amounts;
    if (list)
        for (const TVerbuchung &v : *list)
            amounts.append(v.Preis);
    return amounts;
}

// A manual amount of 0 counts as none, so the engine has to find a stored price. The second child
// class is fixed at 0; a test that needs it sets the field on the result.
TPreisParam Room(int room, const QString &list, const TDateTime &von, const TDateTime &bis, int erw,
                 int kind1 = 0, double manual = 0)
{
    TPreisParam p;
    SetLogisPreisParam(p, pkObjekt, room, list, manual, von, bis, erw, kind1, 0, QString());
    return p;
}

// The period is passed twice, so the stay and the charged period coincide. A test that needs
// another departure day overwrites AbreiseTag afterwards, as serviceRhythms does.
TPreisParam Leistung(int nr, int rhythm, int menge, const TDateTime &von, const TDateTime &bis,
                     double manual = 0)
{
    TPreisParam p;
    SetLeistPreisParam(p, nr, QStringLiteral("STANDARD"), manual, von, bis, rhythm, menge, von, bis,
                       QString(), true);
    return p;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for its namesake and runs before init, so it must not touch m_q.
class TestPreisVerbuchung : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. What the environment records therefore outlives a single
    // test, which is why init clears the messages.
    void initTestCase() { m_env = std::make_unique<TTestEnvironment>(); }
    void cleanupTestCase() { m_env.reset(); }

    // Runs before each test and again before each data row, so rows cannot influence one another.
    // The source starts with names and categories but no prices: a price that a test does not add
    // does not exist.
    void init()
    {
        m_env->Msgs().Clear();
        PreisVarianten = {};
        MandantVorgaben = TMandantVorgaben();
        // The two default tax codes differ on purpose of the checks: 2 in a posting comes from the
        // lodging default, 1 from the service default, as long as no stored price supplies its
        // own.
        MandantVorgaben->VGSTKZLOGIS = 2;
        MandantVorgaben->VGSTKZSERVICE = 1;
        m_q = std::make_unique<TMemoryPreisQuelle>();
        m_q->SetBezeichnung(pkObjekt, 101, QStringLiteral("Seeblick"));
        m_q->SetBezeichnung(pkObjektTyp, QStringLiteral("DZ"), QStringLiteral("Doppelzimmer"));
        m_q->SetBezeichnung(pkLeistung, 1, QStringLiteral("Frühstück"));
        m_q->SetBezeichnung(pkLeistung, 2, QStringLiteral("Kurtaxe"));
        // Links room 101 to category DZ. Without it the engine could not fall back from the room
        // to a category price, which lookupFallsBack relies on.
        m_q->SetKategorie(pkObjekt, 101, QStringLiteral("DZ"));
        m_q->SetKategorie(pkLeistung, 1, QStringLiteral("Verpflegung"));
    }
    // Runs after a failed test too, so a variant such as qpt cannot leak into whatever runs next.
    // The engines are locals of the tests and are gone by the time the source is destroyed.
    void cleanup()
    {
        m_q.reset();
        PreisVarianten = {};
        MandantVorgaben = TMandantVorgaben();
    }

    // The basic case: a price per person and night, with the tax code and net flag taken over from
    // the stored price.
    void nightlyRoom()
    {
        // The last argument is the rhythm of the price; 2 is nightly for lodging. The returned
        // reference is to the stored price, so later changes to p reach the engine.
        TPreis &p = m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 80, 2);
        p.SteuerKZ = 3;
        p.Netto = true;
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param
            = Room(101, QStringLiteral("STANDARD"), At(2026, 5, 1), At(2026, 5, 4), 2);
        param.WObjNr = 101;
        const auto list = engine.CreateVerbuchungsListe(param, false);
        QVERIFY(list);
        // The end of the period is exclusive: from 1 to 4 May there are three nights, and the
        // departure day is not charged.
        QCOMPARE(Dates(list.get()), (QList {At(2026, 5, 1), At(2026, 5, 2), At(2026, 5, 3)}));
        const TVerbuchung &v = list->at(0);
        // 80 per person times 2 adults. The persons are counted in Anzahl, while Menge stays 1.
        QCOMPARE(v.Preis, 160.0);
        QCOMPARE(v.Anzahl, 2);
        QCOMPARE(v.Menge, 1);
        QCOMPARE(v.StKZ, 3);
        QVERIFY(v.Netto);
        // The text is the room's name, a separator and the person count; the double space and the
        // trailing space are part of the expected result.
        QCOMPARE(v.LUBez, QStringLiteral("Seeblick  2 Pers. "));
        QCOMPARE(v.Grundlage, TPreisGrundlagen({pgVorgabePreis}));
        QCOMPARE(v.PreisListe, QStringLiteral("STANDARD"));
        QCOMPARE(v.PreisKenner, pkObjekt);
        // Only WObjNr was filled in by the test; the object type and ZObjNr come out as -1, the
        // type as a string.
        QCOMPARE(v.ObjTyp, QStringLiteral("-1"));
        QCOMPARE(v.WObjNr, 101);
        QCOMPARE(v.ZObjNr, -1);
        QVERIFY(m_env->Msgs().Requests().isEmpty());
    }

    // Adults are called "Pers." while they are alone and "Erw." as soon as children are present. A
    // group with a count of 0 is left out, so the last row does not mention adults.
    void personText_data()
    {
        QTest::addColumn<int>("erw");
        QTest::addColumn<int>("kind1");
        QTest::addColumn<int>("kind2");
        QTest::addColumn<QString>("text");
        QTest::newRow("adults only") << 2 << 0 << 0 << QStringLiteral("Seeblick  2 Pers. ");
        QTest::newRow("with children")
            << 2 << 1 << 0 << QStringLiteral("Seeblick  2 Erw. 1 Kind(1) ");
        QTest::newRow("children only")
            << 0 << 1 << 2 << QStringLiteral("Seeblick  1 Kind(1) 2 Kind(2) ");
    }
    void personText()
    {
        QFETCH(int, erw);
        QFETCH(int, kind1);
        QFETCH(int, kind2);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 80, 2);
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param
            = Room(101, QStringLiteral("STANDARD"), At(2026, 5, 1), At(2026, 5, 2), erw);
        // Room left the children at 0, so both classes are set here from the row.
        param.anz_Kind1 = kind1;
        param.anz_Kind2 = kind2;
        const auto list = engine.CreateVerbuchungsListe(param, false);
        QVERIFY(list);
        QTEST(list->at(0).LUBez, "text");
    }

    // A flat price is not multiplied: three persons still pay 99. The person count nevertheless
    // appears in the text, here after a single space instead of the two used for prices per
    // person.
    void flatPriceTextShowsThePersonCount()
    {
        // The base price is 0, so an amount of 99 can only come from the season rule added below.
        TPreis &p = m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 0, 2);
        TPreisRegel r;
        r.Preis = 99;
        r.Pauschal = true;
        r.Saison = QStringLiteral("HOCH");
        p.PreisRegeln.append(r);
        // The night of 1 June is the first day of the season, so the rule must already apply on
        // the starting date. The season's name then appears as the Event of the posting.
        m_q->Calendar.Saisons = {{At(2026, 6, 1), At(2026, 9, 1), QStringLiteral("HOCH")}};
        TPreisVerbuchung engine(m_q.get());
        const auto list = engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("STANDARD"), At(2026, 6, 1), At(2026, 6, 2), 3), false);
        QVERIFY(list);
        QCOMPARE(list->at(0).Preis, 99.0);
        QVERIFY(list->at(0).Pauschal);
        QCOMPARE(list->at(0).Event, QStringLiteral("HOCH"));
        QCOMPARE(list->at(0).LUBez, QStringLiteral("Seeblick 3 Pers. "));
    }

    // Rhythm numbers of services, each with the days it should hit in the same week. The numbers
    // mean something else for lodging: 3 is daily here but weekly in weeklyAndMonthlyWalks_data.
    void serviceRhythms_data()
    {
        QTest::addColumn<int>("rhythm");
        QTest::addColumn<QList<TDateTime>>("dates");
        // Monday 4 May to Monday 11 May 2026; departure day Sunday 10 May.
        QTest::newRow("once") << 1 << QList {At(2026, 5, 4)};
        // Holds 4 to 10 May; the 11th is the exclusive end. Index 0 is the Monday, so mid(0, 5)
        // gives Monday to Friday and mid(5, 2) the weekend.
        QList<TDateTime> week;
        for (int d = 4; d < 11; ++d)
            week.append(At(2026, 5, d));
        QTest::newRow("daily") << 3 << week;
        QTest::newRow("Monday to Friday") << 16 << week.mid(0, 5);
        QTest::newRow("Saturday and Sunday") << 13 << week.mid(5, 2);
        QTest::newRow("Wednesdays") << 6 << QList {At(2026, 5, 6)};
        QTest::newRow("arrival day") << 11 << QList {At(2026, 5, 4)};
        QTest::newRow("departure day") << 12 << QList {At(2026, 5, 10)};
        // There is no 1st between 4 and 11 May. The test still expects a list, only an empty one,
        // because a valid rhythm that hits no day is not an error here.
        QTest::newRow("on the 1st of each month") << 18 << QList<TDateTime> {};
    }
    void serviceRhythms()
    {
        QFETCH(int, rhythm);
        // The stored rhythm is 1, once. The dates in the other rows therefore show that a rhythm
        // given in the query takes precedence over the stored one.
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 8, 1);
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param = Leistung(1, rhythm, 2, At(2026, 5, 4), At(2026, 5, 11));
        // Only the departure day moves to the 10th; the charged period still ends on the 11th. The
        // daily row therefore keeps all seven days.
        param.AbreiseTag = At(2026, 5, 10);
        const auto list = engine.CreateVerbuchungsListe(param, false);
        QVERIFY(list);
        QTEST(Dates(list.get()), "dates");
        for (const TVerbuchung &v : *list) {
            // 8 per unit times a quantity of 2. For a service the factor is in Menge, and Anzahl
            // stays 1.
            QCOMPARE(v.Preis, 16.0);
            QCOMPARE(v.Anzahl, 1);
            QCOMPARE(v.Menge, 2);
            QCOMPARE(v.LUBez, QStringLiteral("Frühstück "));
        }
    }

    // The manual amount replaces the stored 8 but is still taken per unit: 12.5 times 3 is 37.5 on
    // each of the two days. Such a posting has no price basis, and its text lacks the trailing
    // space that a stored price leaves.
    void manualServiceAmountTimesQuantity()
    {
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 8, 1);
        TPreisVerbuchung engine(m_q.get());
        const auto list = engine.CreateVerbuchungsListe(
            Leistung(1, 3, 3, At(2026, 5, 4), At(2026, 5, 6), 12.5), false);
        QCOMPARE(Amounts(list.get()), (QList {37.5, 37.5}));
        QCOMPARE(list->at(0).LUBez, QStringLiteral("Frühstück"));
        QCOMPARE(list->at(0).Grundlage, TPreisGrundlagen());
    }

    // Rhythm numbers of lodging: 1 hourly, 3 weekly, 4 monthly, 5 weekend. With endPeriode a
    // period is posted on its last day instead of its first. A period that has begun counts as a
    // whole one, and nothing is posted on or after bis.
    void weeklyAndMonthlyWalks_data()
    {
        QTest::addColumn<int>("rhythm");
        QTest::addColumn<bool>("endPeriode");
        QTest::addColumn<TDateTime>("von");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<QList<TDateTime>>("dates");
        const TDateTime wed = At(2026, 5, 6);
        // Ten nights from 6 May make one full week and three more nights, so a second posting
        // follows on the 13th.
        QTest::newRow("10 nights weekly, start")
            << 3 << false << wed << wed.addDays(10) << QList {wed, wed.addDays(7)};
        // The first week ends on 12 May. The second is cut short by the departure on the 16th and
        // is posted on the last night, the 15th.
        QTest::newRow("10 nights weekly, end")
            << 3 << true << wed << wed.addDays(10) << QList {wed.addDays(6), wed.addDays(9)};
        QTest::newRow("2 nights weekly, start: one week")
            << 3 << false << wed << wed.addDays(2) << QList {wed};
        QTest::newRow("2 nights weekly, end: one week")
            << 3 << true << wed << wed.addDays(2) << QList {wed.addDays(1)};
        QList<TDateTime> starts, ends;
        // Forty-two nights are exactly six weeks, so there must be no seventh posting on day 42.
        // The starts fall on days 0, 7 up to 35, the ends on days 6, 13 up to 41.
        for (int w = 0; w < 6; ++w) {
            starts.append(wed.addDays(7 * w));
            ends.append(wed.addDays(7 * w + 6));
        }
        QTest::newRow("6 weeks, start: six weeks")
            << 3 << false << wed << wed.addDays(42) << starts;
        QTest::newRow("6 weeks, end: six weeks") << 3 << true << wed << wed.addDays(42) << ends;
        // The first posting falls on the arrival, the following ones on the 1st of each month
        // rather than on the 15th.
        QTest::newRow("monthly, start") << 4 << false << At(2026, 1, 15) << At(2026, 3, 10)
                                        << QList {At(2026, 1, 15), At(2026, 2, 1), At(2026, 3, 1)};
        // The month ends are 31 January and 28 February; the last month is closed by the day
        // before departure, 9 March.
        QTest::newRow("monthly, end") << 4 << true << At(2026, 1, 15) << At(2026, 3, 10)
                                      << QList {At(2026, 1, 31), At(2026, 2, 28), At(2026, 3, 9)};
        // The steps are counted from the arrival at 10:30 and keep its minutes. The hour starting
        // at 13:30 is the exclusive end and is not posted.
        QTest::newRow("hourly on the clock")
            << 1 << false << At(2026, 5, 4, 10, 30) << At(2026, 5, 4, 13, 30)
            << QList {At(2026, 5, 4, 10, 30), At(2026, 5, 4, 11, 30), At(2026, 5, 4, 12, 30)};
        // 8 May is a Friday: a weekend is posted once, on its Friday, not on each of its days.
        QTest::newRow("weekend from Thursday")
            << 5 << false << At(2026, 5, 7) << At(2026, 5, 11) << QList {At(2026, 5, 8)};
        // An arrival within the weekend has no Friday to post on, so the weekend is posted on the
        // arrival day.
        QTest::newRow("weekend from Saturday")
            << 5 << false << At(2026, 5, 9) << At(2026, 5, 12) << QList {At(2026, 5, 9)};
        QTest::newRow("two weekends") << 5 << false << At(2026, 5, 4) << At(2026, 5, 18)
                                      << QList {At(2026, 5, 8), At(2026, 5, 15)};
        // Monday to Thursday touches no weekend. As with the services, an empty list is expected,
        // not null.
        QTest::newRow("no weekend")
            << 5 << false << At(2026, 5, 4) << At(2026, 5, 7) << QList<TDateTime> {};
    }
    // The query names no rhythm, so the engine takes it from the stored price together with the
    // Endperiode flag.
    void weeklyAndMonthlyWalks()
    {
        QFETCH(int, rhythm);
        QFETCH(bool, endPeriode);
        QFETCH(TDateTime, von);
        QFETCH(TDateTime, bis);
        TPreis &p = m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 500, rhythm);
        p.Endperiode = endPeriode;
        TPreisVerbuchung engine(m_q.get());
        const auto list = engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("STANDARD"), von, bis, 1), false);
        QVERIFY(list);
        QTEST(Dates(list.get()), "dates");
        QVERIFY(m_env->Msgs().Requests().isEmpty());
    }

    // With the client variant qpt the first and last month are prorated; a full month counts
    // the days from its 1st to its last day (30 for January).
    void monthlyProration_data()
    {
        // The stored price is 3000 and a full month has 30 counted days in January and March, so a
        // day is worth 100 and the amounts can be read as day counts.
        QTest::addColumn<bool>("endPeriode");
        QTest::addColumn<TDateTime>("von");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<QList<double>>("amounts");
        // 15 Jan: 16 of 30 days of 3000; March: 9 of 30 days.
        QTest::newRow("start") << false << At(2026, 1, 15) << At(2026, 3, 10)
                               << QList {1600.0, 3000.0, 900.0};
        // The first month runs from the arrival, not from the posting on 31 January.
        QTest::newRow("end") << true << At(2026, 1, 15) << At(2026, 3, 10)
                             << QList {1600.0, 3000.0, 900.0};
        // Arriving on the month's last day still charges that day: 1 of 30.
        QTest::newRow("arrival on the last day")
            << false << At(2026, 1, 31) << At(2026, 3, 1) << QList {100.0, 3000.0};
        // Arrival and departure lie in the same month, so the one posting covers only the stay: 10
        // of 30 days of 3000 are 1000.
        QTest::newRow("ten days within one month, end")
            << true << At(2026, 1, 10) << At(2026, 1, 20) << QList {1000.0};
        // February is charged in full although it has fewer counted days, because a fully covered
        // month is divided by its own length.
        QTest::newRow("whole months")
            << false << At(2026, 1, 1) << At(2026, 3, 1) << QList {3000.0, 3000.0};
    }
    void monthlyProration()
    {
        QFETCH(bool, endPeriode);
        QFETCH(TDateTime, von);
        QFETCH(TDateTime, bis);
        // Switches on proration for this test; init and cleanup restore the default. Without it
        // the first and last month are charged in full, as monthlyWithoutTheVariantIsNotProrated
        // shows.
        PreisVarianten.qpt = true;
        TPreis &p = m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 3000, 4);
        p.Endperiode = endPeriode;
        p.Pauschal = true;
        TPreisVerbuchung engine(m_q.get());
        const auto list = engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("STANDARD"), von, bis, 1), false);
        QTEST(Amounts(list.get()), "amounts");
    }

    // A monthly service is prorated by the month it is charged in, not by the arrival's month.
    void monthlyServiceIsProratedByItsOwnMonth_data()
    {
        // Rhythm 18 posts on the 1st and 20 on the 15th. The arrival on 20 January lies after both
        // days, so January has no posting and the first falls in February.
        QTest::addColumn<int>("rhythm");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<QList<TDateTime>>("dates");
        QTest::addColumn<QList<double>>("amounts");
        // 1 February to the departure on the 10th: 9 of February's 27 days.
        QTest::newRow("on the 1st, one month")
            << 18 << At(2026, 2, 10) << QList {At(2026, 2, 1)} << QList {900.0};
        // March is counted to the departure on the 10th: 9 of 30 days of 2700 are 810. February is
        // covered completely and stays at 2700.
        QTest::newRow("on the 1st, February whole, March 9 of 30 days")
            << 18 << At(2026, 3, 10) << QList {At(2026, 2, 1), At(2026, 3, 1)}
            << QList {2700.0, 810.0};
        // The share runs from the 1st of the month, not from the day of the posting: up to the
        // departure on the 20th it is 19 of 27 days, and 2700 * 19 / 27 is 1900.
        QTest::newRow("on the 15th")
            << 20 << At(2026, 2, 20) << QList {At(2026, 2, 15)} << QList {1900.0};
    }
    void monthlyServiceIsProratedByItsOwnMonth()
    {
        QFETCH(int, rhythm);
        QFETCH(TDateTime, bis);
        PreisVarianten.qpt = true;
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 2700, rhythm);
        TPreisVerbuchung engine(m_q.get());
        const auto list
            = engine.CreateVerbuchungsListe(Leistung(1, rhythm, 1, At(2026, 1, 20), bis), false);
        QTEST(Dates(list.get()), "dates");
        QTEST(Amounts(list.get()), "amounts");
    }

    // The same stay and price as the first row of monthlyProration, which gives 1600, 3000 and
    // 900. Without the variant each month that has begun costs the full 3000.
    void monthlyWithoutTheVariantIsNotProrated()
    {
        TPreis &p = m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 3000, 4);
        p.Pauschal = true;
        TPreisVerbuchung engine(m_q.get());
        const auto list = engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("STANDARD"), At(2026, 1, 15), At(2026, 3, 10), 1), false);
        QCOMPARE(Amounts(list.get()), (QList {3000.0, 3000.0, 3000.0}));
    }

    // The order is room and category in the requested list, then room and category in STANDARD.
    // Each row takes away the best remaining source, and the amounts 10 to 40 tell which one was
    // used.
    void lookupFallsBack_data()
    {
        QTest::addColumn<bool>("roomInList");
        QTest::addColumn<bool>("categoryInList");
        QTest::addColumn<bool>("roomInStandard");
        QTest::addColumn<bool>("categoryInStandard");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("usedList");
        const QString summer = QStringLiteral("Sommer"), standard = QStringLiteral("STANDARD");
        QTest::newRow("room in the list") << true << true << true << true << 10.0 << summer;
        // The list outranks the kind of price: a category price in the requested list beats a
        // price for the very room in STANDARD.
        QTest::newRow("category before the room in STANDARD")
            << false << true << true << true << 20.0 << summer;
        QTest::newRow("room in STANDARD") << false << false << true << true << 30.0 << standard;
        QTest::newRow("category in STANDARD")
            << false << false << false << true << 40.0 << standard;
    }
    void lookupFallsBack()
    {
        QFETCH(bool, roomInList);
        QFETCH(bool, categoryInList);
        QFETCH(bool, roomInStandard);
        QFETCH(bool, categoryInStandard);
        const QString summer = QStringLiteral("Sommer"), standard = QStringLiteral("STANDARD");
        const QString dz = QStringLiteral("DZ");
        if (roomInList)
            m_q->AddPreis(summer, pkObjekt, 101, 10, 2);
        if (categoryInList)
            m_q->AddPreis(summer, pkObjektTyp, dz, 20, 2);
        if (roomInStandard)
            m_q->AddPreis(standard, pkObjekt, 101, 30, 2);
        if (categoryInStandard)
            m_q->AddPreis(standard, pkObjektTyp, dz, 40, 2);
        TPreisVerbuchung engine(m_q.get());
        // One person and one night, so the amount of the posting equals the stored price.
        const auto list = engine.CreateVerbuchungsListe(
            Room(101, summer, At(2026, 5, 1), At(2026, 5, 2), 1), false);
        QVERIFY(list);
        QTEST(list->at(0).Preis, "amount");
        QTEST(list->at(0).PreisListe, "usedList");
        // The posting is of the room, whichever price it came from.
        QCOMPARE(list->at(0).Kenner, pkObjekt);
    }

    // Packages fall back to STANDARD as well. The price is per person, so 55 times 2 adults gives
    // 110 for the one night.
    void packageFallsBackToStandard()
    {
        m_q->AddPreis(QStringLiteral("STANDARD"), pkArrangement, 7, 55, 2);
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        SetArrPreisParam(param, 7, QStringLiteral("Sommer"), 0, At(2026, 5, 1), At(2026, 5, 2), 2,
                         0, 0, At(2026, 5, 1), At(2026, 5, 2), QString());
        const auto list = engine.CreateVerbuchungsListe(param, false);
        QCOMPARE(Amounts(list.get()), QList {110.0});
    }

    // With neither a stored price nor a manual amount the result is null, and exactly one
    // information message with only a Cancel button is raised.
    void noPriceAndNoManualAmountIsReported()
    {
        TPreisVerbuchung engine(m_q.get());
        QVERIFY(!engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("STANDARD"), At(2026, 5, 1), At(2026, 5, 2), 1), false));
        QCOMPARE(m_env->Msgs().Texts(), QStringList {KeinPreisText()});
        QCOMPARE(m_env->Msgs().Requests().at(0).DlgType, mtInformation);
        QCOMPARE(m_env->Msgs().Requests().at(0).Buttons, int(mbCancel));
    }

    // A manual amount is enough for lodging even without any stored price to supply a rhythm: it
    // is posted nightly. The 75 is not multiplied by the two persons, the tax code is the client's
    // lodging default, and the posting names STANDARD although Sommer was requested.
    void manualLodgingWithoutAnyPriceIsPostedNightly()
    {
        TPreisVerbuchung engine(m_q.get());
        const auto list = engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("Sommer"), At(2026, 5, 1), At(2026, 5, 3), 2, 0, 75), false);
        QVERIFY(list);
        QCOMPARE(Amounts(list.get()), (QList {75.0, 75.0}));
        QCOMPARE(list->at(0).StKZ, 2);
        QCOMPARE(list->at(0).LUBez, QStringLiteral("Seeblick"));
        QCOMPARE(list->at(0).PreisListe, QStringLiteral("STANDARD"));
        QVERIFY(m_env->Msgs().Requests().isEmpty());
    }

    // No prices are stored, so text and tax code come from the query, the names and the client
    // defaults. Service -11 has no name in the source, which leaves its text empty, and its tax
    // code is 0 instead of the service default 1.
    void substituteTexts_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<bool>("ownText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("taxCode");
        QTest::newRow("description") << 2 << false << QStringLiteral("Kurtaxe") << 1;
        QTest::newRow("own text") << 2 << true << QStringLiteral("Sonderleistung") << 1;
        QTest::newRow("spa tax service has tax code 0") << -11 << false << QString() << 0;
    }
    void substituteTexts()
    {
        QFETCH(int, service);
        QFETCH(bool, ownText);
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param = Leistung(service, 1, 1, At(2026, 5, 1), At(2026, 5, 2), 4.5);
        // Set in each row, so the first row also shows that this text is ignored unless the
        // ownText argument asks for it.
        param.Text = QStringLiteral("Sonderleistung");
        const auto list = engine.CreateVerbuchungsListe(param, ownText);
        QVERIFY(list);
        QTEST(list->at(0).LUBez, "text");
        QTEST(list->at(0).StKZ, "taxCode");
    }

    // A rhythm of -1 means that none is given. In each row the result is null and a single message
    // states the reason.
    void badInputPostsNothing_data()
    {
        QTest::addColumn<int>("storedRhythm");
        QTest::addColumn<int>("paramRhythm");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<QString>("message");
        QTest::newRow("period ends before it starts")
            << 2 << -1 << At(2026, 4, 30)
            << QStringLiteral("Der Zeitraum endet vor seinem Beginn (01.05.2026 bis 30.04.2026). "
                              "Es wurde nichts gebucht.");
        // The stored rhythm 2 would be valid, but the 7 in the query takes precedence and lodging
        // has no such rhythm. The engine refuses instead of going back to the stored one.
        QTest::newRow("rhythm the table lacks")
            << 2 << 7 << At(2026, 5, 3)
            << QStringLiteral("Den Buchungsintervall 7 gibt es für \"Seeblick\" nicht. Es wurde "
                              "nichts gebucht.");
        // Neither the query nor the price has a rhythm. A stored price is not posted nightly by
        // default, unlike a manual lodging amount without any price.
        QTest::newRow("stored price without rhythm")
            << -1 << -1 << At(2026, 5, 3)
            << QStringLiteral("Für \"Seeblick\" ist kein Buchungsintervall festgelegt. Es wurde "
                              "nichts gebucht.");
    }
    void badInputPostsNothing()
    {
        QFETCH(int, storedRhythm);
        QFETCH(int, paramRhythm);
        QFETCH(TDateTime, bis);
        QFETCH(QString, message);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 80, storedRhythm);
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param = Room(101, QStringLiteral("STANDARD"), At(2026, 5, 1), bis, 1);
        param.Rhythmus = paramRhythm;
        QVERIFY(!engine.CreateVerbuchungsListe(param, false));
        QCOMPARE(m_env->Msgs().Texts(), QStringList {message});
    }

    // Start and end are the same day. A service charged once does not depend on the length of the
    // period and is posted; a nightly room has no night to charge and gives null.
    void emptyPeriodPostsOnlyImmediateCharges()
    {
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 8, 1);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 80, 2);
        TPreisVerbuchung engine(m_q.get());
        const auto once = engine.CreateVerbuchungsListe(
            Leistung(1, 1, 1, At(2026, 5, 1), At(2026, 5, 1)), false);
        QCOMPARE(Dates(once.get()), QList {At(2026, 5, 1)});
        QVERIFY(!engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("STANDARD"), At(2026, 5, 1), At(2026, 5, 1), 1), false));
        // The only message belongs to the room, so the service was posted silently. The text is
        // the one for a missing price, although a price is stored.
        QCOMPARE(m_env->Msgs().Texts(), QStringList {KeinPreisText()});
    }

    // NullVerb keeps the rhythm and the dates but sets the amount to 0: two nights give two
    // postings of 0. Anzahl becomes 0 as well, and the text shows the name without the persons.
    void zeroPostings()
    {
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 80, 2);
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param
            = Room(101, QStringLiteral("STANDARD"), At(2026, 5, 1), At(2026, 5, 3), 2);
        param.NullVerb = true;
        const auto list = engine.CreateVerbuchungsListe(param, false);
        QCOMPARE(Amounts(list.get()), (QList {0.0, 0.0}));
        QCOMPARE(list->at(0).Anzahl, 0);
        QCOMPARE(list->at(0).Menge, 1);
        QCOMPARE(list->at(0).LUBez, QStringLiteral("Seeblick"));
    }

    // ---- Packages

    void packageWithIncludedBreakfast()
    {
        // The package is not flat, so it has no price of its own: lodging and services are each
        // posted at their stored prices.
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjektTyp, QStringLiteral("DZ"), 50, 2);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 8, 3);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 2, 3, 1);
        // Angleichen 0 takes the fixed quantity from Anzahl, Angleichen 2 the number of adults.
        // Inkl = 1 marks a service whose cost is contained in the lodging price and must be
        // deducted there.
        m_q->AddArrangement({.Nr = 10,
                             .Bez = QStringLiteral("Kurzurlaub"),
                             .Uebernachtung = true,
                             .ObjTyp = QStringLiteral("DZ")},
                            {{.LstNr = 1, .Anzahl = 1, .Angleichen = 0, .Rhythmus = 3, .Inkl = 1},
                             {.LstNr = 2, .Angleichen = 2, .Rhythmus = 1}});
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        SetArrPreisParam(param, 10, QStringLiteral("STANDARD"), 0, At(2026, 5, 1), At(2026, 5, 4),
                         2, 0, 0, At(2026, 5, 1), At(2026, 5, 4), QString());
        // Deliberately differs from the package's category DZ. The lodging below is posted as a
        // double room, so the package's own type wins over the caller's.
        param.ObjTyp = QStringLiteral("EZ");
        param.WObjNr = 101;
        const auto arr = engine.CreateArrVerbuchungsListe(10, param);
        QVERIFY(arr);
        QVERIFY(!arr->Pauschal);
        // Without a flat price the list for the package itself exists but is empty; it is not
        // null.
        QVERIFY(arr->ArrVerbuchungsListe->isEmpty());
        // 2 x 50 per night, less the included breakfast of 8.
        QCOMPARE(Amounts(arr->LogisVerbuchungsListe.get()), (QList {92.0, 92.0, 92.0}));
        QCOMPARE(arr->LogisVerbuchungsListe->at(0).LUBez, QStringLiteral("Doppelzimmer  2 Pers. "));
        QCOMPARE(arr->LstVerbuchungsListe.size(), size_t(2));
        // The breakfast is still posted on its own at 8 a night; together with the reduced lodging
        // of 92 the guest pays the full 100.
        QCOMPARE(Amounts(arr->LstVerbuchungsListe[0].get()), (QList {8.0, 8.0, 8.0}));
        // The second service is charged once: 3 times the 2 adults.
        QCOMPARE(Amounts(arr->LstVerbuchungsListe[1].get()), QList {6.0});
        QCOMPARE(arr->LstVerbuchungsListe[1]->at(0).Menge, 2);
        // The caller's parameters now describe the package's parts.
        QCOMPARE(param.Text, QStringLiteral("Kurzurlaub"));
        QVERIFY(!param.PosAusweis);
        QCOMPARE(param.Preis, 0.0);
        QCOMPARE(param.ObjTyp.toString(), QString());
        QCOMPARE(param.WObjNr.toInt(), -1);
        QCOMPARE(param.ZObjNr.toInt(), -1);
    }

    // In a flat package the package price carries the whole amount and its parts are posted at 0,
    // so they stay visible without being charged twice.
    void flatPackageWithLodgingAndTwoServices()
    {
        TPreis &arrPreis = m_q->AddPreis(QStringLiteral("STANDARD"), pkArrangement, 11, 100, 2,
                                         QStringLiteral("Wellness"));
        arrPreis.Pauschal = true;
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 50, 2);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 8, 3);
        m_q->AddArrangement({.Nr = 11,
                             .Bez = QStringLiteral("Wellness"),
                             .PosAusweis = 1,
                             .Pauschale = true,
                             .Uebernachtung = true},
                            {{.LstNr = 1, .Angleichen = 1, .Rhythmus = 3},
                             {.LstNr = 2, .Angleichen = 1, .Rhythmus = 1}});
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        SetArrPreisParam(param, 11, QStringLiteral("STANDARD"), 0, At(2026, 5, 1), At(2026, 5, 3),
                         2, 0, 0, At(2026, 5, 1), At(2026, 5, 3), QString());
        // This package names no category of its own, so the lodging is posted for the caller's
        // room.
        param.WObjNr = 101;
        const auto arr = engine.CreateArrVerbuchungsListe(11, param);
        QVERIFY(arr);
        QVERIFY(arr->Pauschal);
        QVERIFY(param.PosAusweis);
        // With PosAusweis set in the package its name is not written to the parameters, in
        // contrast to packageWithIncludedBreakfast, where it is off and Text receives the name.
        QCOMPARE(param.Text, QString());
        // The price is flat, so the two adults do not double the 100 of each night.
        QCOMPARE(Amounts(arr->ArrVerbuchungsListe.get()), (QList {100.0, 100.0}));
        QCOMPARE(Amounts(arr->LogisVerbuchungsListe.get()), (QList {0.0, 0.0}));
        QCOMPARE(arr->LogisVerbuchungsListe->at(0).Anzahl, 0);
        QCOMPARE(arr->LogisVerbuchungsListe->at(0).Kenner, pkObjekt);
        QCOMPARE(Amounts(arr->LstVerbuchungsListe[0].get()), (QList {0.0, 0.0}));
        // The second service has no price anywhere: a flat package posts it at 0 all the same.
        QCOMPARE(Amounts(arr->LstVerbuchungsListe[1].get()), QList {0.0});
        QVERIFY(m_env->Msgs().Requests().isEmpty());
    }

    // The package has no price of its own, only a manual amount of 150. An amount alone does not
    // say how often it is due; that comes from the category price, whose 50 is not charged.
    void flatPackageWithManualAmount_data()
    {
        QTest::addColumn<bool>("categoryPrice");
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<int>("messages");
        QTest::newRow("rhythm of the category price") << true << QList {150.0, 150.0} << 0;
        QTest::newRow("no category price: reported") << false << QList<double> {} << 1;
    }
    void flatPackageWithManualAmount()
    {
        QFETCH(bool, categoryPrice);
        if (categoryPrice)
            m_q->AddPreis(QStringLiteral("Sommer"), pkObjektTyp, QStringLiteral("DZ"), 50, 2);
        m_q->AddArrangement({.Nr = 12,
                             .Bez = QStringLiteral("Pauschal"),
                             .Pauschale = true,
                             .ObjTyp = QStringLiteral("DZ")},
                            {});
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        SetArrPreisParam(param, 12, QStringLiteral("Sommer"), 150, At(2026, 5, 1), At(2026, 5, 3),
                         2, 0, 0, At(2026, 5, 1), At(2026, 5, 3), QString());
        const auto arr = engine.CreateArrVerbuchungsListe(12, param);
        QTEST(int(m_env->Msgs().Requests().size()), "messages");
        // Its message says nothing was posted: nothing of the package is.
        QCOMPARE(bool(arr), categoryPrice);
        // The row without a category price ends here, as there are no lists to inspect.
        if (!arr)
            return;
        QTEST(Amounts(arr->ArrVerbuchungsListe.get()), "amounts");
        if (!arr->ArrVerbuchungsListe->isEmpty())
            QCOMPARE(arr->ArrVerbuchungsListe->at(0).StKZ, 1);
        // The package does not include an overnight stay, so there is no lodging list at all, not
        // even an empty one.
        QVERIFY(!arr->LogisVerbuchungsListe);
    }

    // A flat package's lodging is posted at 0, but still in its rhythm: without one the
    // package is posted not at all, as the message says.
    void flatPackageWhoseLodgingCannotBePostedPostsNothing()
    {
        // Package and service both have usable prices. Only the category price lacks a rhythm, so
        // a null result shows that one failing part withholds the whole package.
        TPreis &arrPreis = m_q->AddPreis(QStringLiteral("STANDARD"), pkArrangement, 15, 100, 2);
        arrPreis.Pauschal = true;
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjektTyp, QStringLiteral("DZ"), 50, -1);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 8, 3);
        m_q->AddArrangement({.Nr = 15,
                             .Bez = QStringLiteral("Wellness"),
                             .Pauschale = true,
                             .Uebernachtung = true,
                             .ObjTyp = QStringLiteral("DZ")},
                            {{.LstNr = 1, .Angleichen = 1, .Rhythmus = 3}});
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        SetArrPreisParam(param, 15, QStringLiteral("STANDARD"), 0, At(2026, 5, 1), At(2026, 5, 3),
                         2, 0, 0, At(2026, 5, 1), At(2026, 5, 3), QString());
        QVERIFY(!engine.CreateArrVerbuchungsListe(15, param));
        QCOMPARE(m_env->Msgs().Texts(),
                 QStringList {"Für \"Doppelzimmer\" ist kein Buchungsintervall festgelegt. Es "
                              "wurde nichts gebucht."});
    }

    // The mode is the value of Angleichen and selects which persons are added up: mode 1 gives 2 +
    // 3 + 5 = 10, mode 7 only the children, 3 + 5 = 8. An unknown mode gives quantity 0, yet the
    // service is still posted.
    void packageServiceQuantities_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("menge");
        // 2 adults, 3 children of class 1, 5 of class 2; fixed quantity 7.
        QTest::newRow("fixed") << 0 << 7;
        QTest::newRow("all persons") << 1 << 10;
        QTest::newRow("adults") << 2 << 2;
        QTest::newRow("children 1") << 3 << 3;
        QTest::newRow("children 2") << 4 << 5;
        QTest::newRow("adults and children 1") << 5 << 5;
        QTest::newRow("adults and children 2") << 6 << 7;
        QTest::newRow("children") << 7 << 8;
        QTest::newRow("unknown mode") << 9 << 0;
    }
    void packageServiceQuantities()
    {
        QFETCH(int, mode);
        m_q->AddPreis(QStringLiteral("STANDARD"), pkLeistung, 1, 2, 1);
        m_q->AddArrangement({.Nr = 13, .Bez = QStringLiteral("Paket")},
                            {{.LstNr = 1, .Anzahl = 7, .Angleichen = mode, .Rhythmus = 1}});
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        SetArrPreisParam(param, 13, QStringLiteral("STANDARD"), 0, At(2026, 5, 1), At(2026, 5, 3),
                         2, 3, 5, At(2026, 5, 1), At(2026, 5, 3), QString());
        const auto arr = engine.CreateArrVerbuchungsListe(13, param);
        QVERIFY(arr);
        // Without an overnight stay the lodging list is null, while the service list still has one
        // entry per service of the package.
        QVERIFY(!arr->LogisVerbuchungsListe);
        QCOMPARE(arr->LstVerbuchungsListe.size(), size_t(1));
        QTEST(arr->LstVerbuchungsListe[0]->at(0).Menge, "menge");
    }

    // With Vorgabedauer the length comes from the package: Aufenthalt 2 ends the stay after two
    // nights although the query covers five, 1 to 6 May.
    void packageWithFixedLengthEndsEarly()
    {
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjektTyp, QStringLiteral("DZ"), 50, 2);
        m_q->AddArrangement({.Nr = 14,
                             .Bez = QStringLiteral("Wochenende"),
                             .Uebernachtung = true,
                             .ObjTyp = QStringLiteral("DZ"),
                             .Aufenthalt = 2,
                             .Vorgabedauer = true},
                            {});
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        SetArrPreisParam(param, 14, QStringLiteral("STANDARD"), 0, At(2026, 5, 1), At(2026, 5, 6),
                         1, 0, 0, At(2026, 5, 1), At(2026, 5, 6), QString());
        const auto arr = engine.CreateArrVerbuchungsListe(14, param);
        QCOMPARE(Dates(arr->LogisVerbuchungsListe.get()), (QList {At(2026, 5, 1), At(2026, 5, 2)}));
    }

    // An unknown package number gives null without a message, unlike a missing price, so the
    // caller cannot count on the user having been told.
    void unknownPackageGivesNothingSilently()
    {
        TPreisVerbuchung engine(m_q.get());
        TPreisParam param;
        QVERIFY(!engine.CreateArrVerbuchungsListe(99, param));
        QVERIFY(m_env->Msgs().Requests().isEmpty());
    }

    // A whole year makes 365 postings from a single query to the source. This guards against a
    // lookup per night, which would multiply the cost of long stays.
    void eachPriceIsLookedUpOncePerItem()
    {
        m_q->AddPreis(QStringLiteral("STANDARD"), pkObjekt, 101, 80, 2);
        TPreisVerbuchung engine(m_q.get());
        const auto list = engine.CreateVerbuchungsListe(
            Room(101, QStringLiteral("STANDARD"), At(2026, 1, 1), At(2027, 1, 1), 2), false);
        QCOMPARE(list->size(), 365);
        QCOMPARE(m_q->PreisFragen, 1);
    }

private:
    // Shared by all tests; only its messages are cleared between them.
    std::unique_ptr<TTestEnvironment> m_env;
    // Owns the source, which the engines use through a plain pointer. An engine must therefore not
    // live longer than the test that created it.
    std::unique_ptr<TMemoryPreisQuelle> m_q;
};

// Runs without a GUI: messages are recorded by the environment instead of being shown. The moc
// include that follows is needed because the class with Q_OBJECT is defined in this source file,
// not in a header.
QTEST_GUILESS_MAIN(TestPreisVerbuchung)
#include "tst_preisverbuchung.moc"
