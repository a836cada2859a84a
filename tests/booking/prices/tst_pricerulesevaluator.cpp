/*
 * Checks how TPriceRulesEvaluator turns a list of price rules, a default price and a calendar into
 * one amount, without a database. Small helpers build the calendar, the rules and the stay or
 * service in memory. amounts_data combines them into rows with the expected price, reason bits,
 * event name and flat flag, and amounts runs every row through an evaluator of its own. The last
 * test does the opposite and reuses one evaluator for different items.
 */
#include "booking/prices/pricerulesevaluator.h"

#include <QTest>

namespace {

TDateTime Hour(int y, int m, int d, int h = 0)
{
    return TDateTime::fromDate(QDate(y, m, d), QTime(h, 0));
}

// Low season in spring, high season in summer, a trade fair inside the high season.
TPreisKalender Kalender()
{
    TPreisKalender k;
    // No rule in these tests names NEBEN, so a date in spring stands for a season that has no
    // rules.
    k.Saisons = {{Hour(2026, 4, 1), Hour(2026, 6, 1), QStringLiteral("NEBEN")},
                 {Hour(2026, 6, 1), Hour(2026, 9, 1), QStringLiteral("HOCH")}};
    k.Veranstaltungen = {{Hour(2026, 6, 10), Hour(2026, 6, 13), QStringLiteral("Messe")}};
    return k;
}

// Every field has a default, so a row names only what it is about. Designated initializers must
// follow the order of declaration, so moving a field here breaks the rows that name it together
// with others.
struct RuleSpec
{
    QString saison = {};
    int menge = 0;
    QString einheit = {};
    QString personenart = {};
    int anzahl = 0;
    double preis = 0;
    bool pauschal = false;
    bool add = false;
    QString veranstaltung = {};
};

// Keeps the order of the specs, which matters because the first matching rule in the list wins.
TPreisRegeln Rules(std::initializer_list<RuleSpec> specs)
{
    TPreisRegeln rules;
    for (const RuleSpec &s : specs) {
        TPreisRegel r;
        r.Saison = s.saison;
        r.Veranstaltung = s.veranstaltung;
        r.Menge = s.menge;
        r.Zeiteinheit = s.einheit;
        r.Personenart = s.personenart;
        r.Anzahl = s.anzahl;
        r.Preis = s.preis;
        r.Pauschal = s.pauschal;
        r.addieren = s.add;
        // Worked out from the rule itself, so it comes after the season and the event have been
        // set.
        r.Event = r.GetEventWithPrefix();
        rules.append(r);
    }
    return rules;
}

// Lodging is counted by persons and by the time between von and bis; Menge stays unset, unlike in
// Service.
TPreisParam Stay(TPreisKenner kenner, int rhythm, const TDateTime &von, const TDateTime &bis,
                 int erw, int kind1 = 0, int kind2 = 0, bool pauschal = false)
{
    TPreisParam p;
    p.Kenner = kenner;
    p.KeyValue = 1;
    p.Rhythmus = rhythm;
    p.von = von;
    p.bis = bis;
    p.anz_Erw = erw;
    p.anz_Kind1 = kind1;
    p.anz_Kind2 = kind2;
    p.Pauschal = pauschal;
    return p;
}

// A service is priced by its quantity. It spans one day and sets no persons, so the amounts come
// from menge alone.
TPreisParam Service(int menge, const TDateTime &von)
{
    TPreisParam p;
    p.Kenner = pkLeistung;
    p.KeyValue = 5;
    p.Rhythmus = 3;
    p.Menge = menge;
    p.von = von;
    p.bis = von.addDays(1);
    return p;
}

// These strings link a rule to a head count: E goes with anz_Erw, and K with anz_Kind1 in the rows
// below.
const QString E = QStringLiteral("Erwachsener");
const QString K = QStringLiteral("Kind");

} // namespace

// Lets QTest keep both types in table columns and fetch them again. The macro has to stand outside
// the anonymous namespace and before the first use as a column.
Q_DECLARE_METATYPE(TPreisParam)
Q_DECLARE_METATYPE(TPreisRegeln)

class TestPriceRulesEvaluator : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before amounts. Values must be streamed in the order of these columns and
    // with their exact types, which is why a price is written 4.0 and not 4.
    void amounts_data()
    {
        QTest::addColumn<TPreisParam>("param");
        QTest::addColumn<TPreisRegeln>("rules");
        QTest::addColumn<double>("vgPreis");
        QTest::addColumn<TDateTime>("date");
        QTest::addColumn<bool>("angleichung");
        QTest::addColumn<bool>("personenSumme");
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("flat");

        // The reasons are compared as bits, so a row can expect two at once with |, or 0 when none
        // of them applies.
        const int vg = TPreisGrundlagen {pgVorgabePreis}.Bits();
        const int saison = TPreisGrundlagen {pgSaison}.Bits();
        const int veranst = TPreisGrundlagen {pgVeranstaltung}.Bits();
        const int menge = TPreisGrundlagen {pgMenge}.Bits();
        // May lies in NEBEN, June in HOCH, the fair date in both HOCH and Messe, and October in no
        // season at all.
        const TDateTime may = Hour(2026, 5, 4), june = Hour(2026, 6, 4), fair = Hour(2026, 6, 11);
        const TDateTime oct = Hour(2026, 10, 5);

        // Services: the quantity selects the largest step it reaches.
        const TPreisRegeln steps = Rules({{.menge = 1, .preis = 3}, {.menge = 5, .preis = 2}});
        QTest::newRow("service quantity 7: step 5, 7 x 2")
            << Service(7, oct) << steps << 4.0 << oct << false << false << 14.0 << menge
            << QString() << false;
        QTest::newRow("service quantity 4: step 1, 4 x 3")
            << Service(4, oct) << steps << 4.0 << oct << false << false << 12.0 << menge
            << QString() << false;
        // Quantity 0 is below the smallest step of 1, so the default price applies and is named as
        // the reason, though the amount is 0.
        QTest::newRow("service quantity 0: no step, default 0 x 4")
            << Service(0, oct) << steps << 4.0 << oct << false << false << 0.0 << vg << QString()
            << false;
        // A flat rule ignores the quantity: 10, not 3 x 10. Without a step, season or event the
        // reason stays 0.
        QTest::newRow("service flat rule")
            << Service(3, oct) << Rules({{.preis = 10, .pauschal = true}}) << 4.0 << oct << false
            << false << 10.0 << 0 << QString() << true;
        const TPreisRegeln serviceSeason
            = Rules({{.saison = QStringLiteral("HOCH"), .preis = 5}, {.preis = 4}});
        QTest::newRow("service in the season: 2 x 5")
            << Service(2, june) << serviceSeason << 1.0 << june << false << false << 10.0 << saison
            << QStringLiteral("HOCH") << false;
        QTest::newRow("service outside: 2 x 4") << Service(2, oct) << serviceSeason << 1.0 << oct
                                                << false << false << 8.0 << 0 << QString() << false;

        // Lodging without rules: the default price per person, or flat.
        QTest::newRow("default per person: 3 x 50")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(3), 2, 1) << TPreisRegeln() << 50.0 << oct
            << false << false << 150.0 << vg << QString() << false;
        // Flat means once per stay entry: 50, not 2 x 50. Here the flag comes from the parameter,
        // as there are no rules.
        QTest::newRow("flat default")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(3), 2, 0, 0, true) << TPreisRegeln() << 50.0
            << oct << false << false << 50.0 << vg << QString() << true;
        // A flat price still needs at least one person, but the result is marked flat all the
        // same.
        QTest::newRow("flat default without persons is 0")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(3), 0, 0, 0, true) << TPreisRegeln() << 50.0
            << oct << false << false << 0.0 << vg << QString() << true;
        // The kind alone decides here: both the rule of 60 and the default of 50 are passed over.
        QTest::newRow("room rate is never priced")
            << Stay(pkRoomRate, 2, oct, oct.addDays(3), 2) << Rules({{.preis = 60}}) << 50.0 << oct
            << false << false << 0.0 << 0 << QString() << false;

        // Seasons and events.
        const TPreisRegeln seasons
            = Rules({{.saison = QStringLiteral("HOCH"), .preis = 90},
                     {.preis = 70, .veranstaltung = QString()},
                     {.preis = 120, .veranstaltung = QStringLiteral("Messe")}});
        QTest::newRow("season with rules: 2 x 90")
            << Stay(pkObjekt, 2, june, june.addDays(2), 2) << seasons << 50.0 << june << false
            << false << 180.0 << saison << QStringLiteral("HOCH") << false;
        // 4 May is in NEBEN, but the event stays empty because the rule that applied has no
        // season.
        QTest::newRow("season without rules uses the season-less rules: 2 x 70")
            << Stay(pkObjekt, 2, may, may.addDays(2), 2) << seasons << 50.0 << may << false << false
            << 140.0 << 0 << QString() << false;
        // 11 June is also in HOCH, yet only the event is reported as the reason.
        QTest::newRow("event outranks season: 2 x 120")
            << Stay(pkObjekt, 2, fair, fair.addDays(1), 2) << seasons << 50.0 << fair << false
            << false << 240.0 << veranst << QStringLiteral("Messe") << false;
        // The stay begins on 30 May in NEBEN, so 4 June is priced by the rules for that start and
        // not by HOCH.
        QTest::newRow("without adjustment the start's season holds: 2 x 70")
            << Stay(pkObjekt, 2, Hour(2026, 5, 30), Hour(2026, 6, 5), 2) << seasons << 50.0 << june
            << false << false << 140.0 << 0 << QString() << false;
        // Same stay and same date as the row before; only the adjustment switch differs, and 4
        // June now gets its own season.
        QTest::newRow("with adjustment each date its own: 2 x 90")
            << Stay(pkObjekt, 2, Hour(2026, 5, 30), Hour(2026, 6, 5), 2) << seasons << 50.0 << june
            << true << false << 180.0 << saison << QStringLiteral("HOCH") << false;
        // Sorted as the wizard sorts: the season-less rule first. The season still applies.
        QTest::newRow("season rule after a season-less one still applies: 2 x 90")
            << Stay(pkObjekt, 2, june, june.addDays(2), 2)
            << Rules({{.preis = 70}, {.saison = QStringLiteral("HOCH"), .preis = 90}}) << 50.0
            << june << false << false << 180.0 << saison << QStringLiteral("HOCH") << false;
        QTest::newRow("first matching rule in list order wins")
            << Stay(pkObjekt, 2, oct, oct.addDays(2), 1) << Rules({{.preis = 70}, {.preis = 60}})
            << 50.0 << oct << false << false << 70.0 << 0 << QString() << false;
        // The flat flag of the base counts only with an event; otherwise the surcharge's does.
        QTest::newRow("flat base rule")
            << Stay(pkObjekt, 2, oct, oct.addDays(2), 3) << Rules({{.preis = 99, .pauschal = true}})
            << 50.0 << oct << false << false << 99.0 << 0 << QString() << false;
        // Three adults pay 99 in this row and the one before, not 3 x 99 = 297. What differs is
        // the flag, which is set here because the base rule carries HOCH.
        QTest::newRow("flat base rule of a season")
            << Stay(pkObjekt, 2, june, june.addDays(2), 3)
            << Rules({{.saison = QStringLiteral("HOCH"), .preis = 99, .pauschal = true}}) << 50.0
            << june << false << false << 99.0 << saison << QStringLiteral("HOCH") << true;

        // A season with only a surcharge adds to the base of other dates.
        const TPreisRegeln surcharge
            = Rules({{.preis = 70}, {.saison = QStringLiteral("HOCH"), .preis = 20, .add = true}});
        // The surcharge is multiplied by the persons just like the base: 140 + 40 = 180. The
        // reason names only the season.
        QTest::newRow("season surcharge on the season-less base: 2 x 70 + 2 x 20")
            << Stay(pkObjekt, 2, june, june.addDays(2), 2) << surcharge << 50.0 << june << false
            << false << 180.0 << saison << QStringLiteral("HOCH") << false;
        QTest::newRow("season surcharge outside its season: 2 x 70")
            << Stay(pkObjekt, 2, oct, oct.addDays(2), 2) << surcharge << 50.0 << oct << false
            << false << 140.0 << 0 << QString() << false;
        // With no base rule the default price of 100 takes its place, so both reasons are reported
        // together.
        QTest::newRow("season surcharge on the default price: 2 x 100 + 2 x 20")
            << Stay(pkObjekt, 2, june, june.addDays(2), 2)
            << Rules({{.saison = QStringLiteral("HOCH"), .preis = 20, .add = true}}) << 100.0
            << june << false << false << 240.0 << (vg | saison) << QStringLiteral("HOCH") << false;

        // Stay length in the rule's unit: a begun day counts, a week or month only when stayed
        // whole.
        const TDateTime noon = Hour(2026, 10, 5, 12);
        // From noon on the 5th to midnight before the 8th is 2.5 days, which is rounded up to 3
        // and so reaches the second step.
        QTest::newRow("2.5 days with steps 1 and 3: step 3")
            << Stay(pkObjekt, 2, noon, Hour(2026, 10, 8), 1)
            << Rules({{.menge = 1, .einheit = QStringLiteral("Tag(e)"), .preis = 80},
                      {.menge = 3, .einheit = QStringLiteral("Tag(e)"), .preis = 70}})
            << 50.0 << noon << false << false << 70.0 << menge << QString() << false;
        const TPreisRegeln weeks = Rules(
            {{.preis = 80}, {.menge = 2, .einheit = QStringLiteral("Woche(n)"), .preis = 60}});
        // Three nights make 0 whole weeks, so the rule without a step applies. The reason is still
        // the quantity, although that rule names none.
        QTest::newRow("3 nights are no 2 weeks")
            << Stay(pkObjekt, 2, oct, oct.addDays(3), 1) << weeks << 50.0 << oct << false << false
            << 80.0 << menge << QString() << false;
        QTest::newRow("7 nights are 1 week")
            << Stay(pkObjekt, 2, oct, oct.addDays(7), 1) << weeks << 50.0 << oct << false << false
            << 80.0 << menge << QString() << false;
        QTest::newRow("14 nights are 2 weeks")
            << Stay(pkObjekt, 2, oct, oct.addDays(14), 1) << weeks << 50.0 << oct << false << false
            << 60.0 << menge << QString() << false;
        const TPreisRegeln months = Rules(
            {{.preis = 80}, {.menge = 2, .einheit = QStringLiteral("Monat(e)"), .preis = 50}});
        // The 31 days would make 2 if they were cut into blocks of 30 and rounded up, and the
        // price would drop to 50.
        QTest::newRow("January is 1 calendar month, not 2 of 30 days")
            << Stay(pkObjekt, 2, Hour(2026, 1, 1), Hour(2026, 2, 1), 1) << months << 50.0
            << Hour(2026, 1, 1) << false << false << 80.0 << menge << QString() << false;
        // These are only 59 days, fewer than 2 x 30, but two full calendar months, so step 2 is
        // reached.
        QTest::newRow("January and February are 2 months")
            << Stay(pkObjekt, 2, Hour(2026, 1, 1), Hour(2026, 3, 1), 1) << months << 50.0
            << Hour(2026, 1, 1) << false << false << 50.0 << menge << QString() << false;
        // Rounding up as for days would give 2 weeks and 60; the eighth night must not count as a
        // begun week.
        QTest::newRow("8 nights are 1 week, not 2")
            << Stay(pkObjekt, 2, oct, oct.addDays(8), 1) << weeks << 50.0 << oct << false << false
            << 80.0 << menge << QString() << false;
        // Both rules have step 1, so only the unit can tell them apart.
        const TPreisRegeln dayOrMonth
            = Rules({{.menge = 1, .einheit = QStringLiteral("Tag(e)"), .preis = 90},
                     {.menge = 1, .einheit = QStringLiteral("Monat(e)"), .preis = 60}});
        QTest::newRow("one night takes the day rate, not the month rate")
            << Stay(pkObjekt, 2, oct, oct.addDays(1), 1) << dayOrMonth << 50.0 << oct << false
            << false << 90.0 << menge << QString() << false;
        // 1 to 31 January is one night short of the calendar month, so only the day step is
        // reached.
        QTest::newRow("30 nights from 1 January are no month")
            << Stay(pkObjekt, 2, Hour(2026, 1, 1), Hour(2026, 1, 31), 1) << dayOrMonth << 50.0
            << Hour(2026, 1, 1) << false << false << 90.0 << menge << QString() << false;
        // 28 nights reach both steps. The month rate wins even though the day rule comes first in
        // the list.
        QTest::newRow("February stayed whole is a month")
            << Stay(pkObjekt, 2, Hour(2026, 2, 1), Hour(2026, 3, 1), 1) << dayOrMonth << 50.0
            << Hour(2026, 2, 1) << false << false << 60.0 << menge << QString() << false;
        // Eight hours meet step 8 exactly and miss step 9, so a step counts as reached when the
        // stay equals it.
        QTest::newRow("09:00 to 17:00 is 8 hours")
            << Stay(pkObjekt, 1, Hour(2026, 10, 5, 9), Hour(2026, 10, 5, 17), 1)
            << Rules({{.menge = 8, .einheit = QStringLiteral("Stunde(n)"), .preis = 10},
                      {.menge = 9, .einheit = QStringLiteral("Stunde(n)"), .preis = 9}})
            << 50.0 << Hour(2026, 10, 5, 9) << false << false << 10.0 << menge << QString() << false;

        // Person kinds.
        QTest::newRow("worked example: 4 adults, base step 2, surcharge step 3: 140")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(1), 4)
            << Rules({{.personenart = E, .anzahl = 2, .preis = 50},
                      {.personenart = E, .anzahl = 3, .preis = 20, .add = true}})
            << 30.0 << oct << false << false << 140.0 << vg << QString() << false;
        // Each kind is priced by its own rule and the amounts are added: 100 + 20 = 120. The
        // reason is the default price even though neither rate is the default of 30.
        QTest::newRow("kinds: 2 x 50 adults + 1 x 20 child")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(1), 2, 1)
            << Rules({{.personenart = E, .anzahl = 1, .preis = 50},
                      {.personenart = K, .anzahl = 1, .preis = 20}})
            << 30.0 << oct << false << false << 120.0 << vg << QString() << false;
        // Two adults miss step 3 and the child has no rule, so both kinds fall back to the flat
        // default. It is charged once, 120 and not 240, and the result is not marked flat.
        QTest::newRow("flat default counts once, not per kind")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(1), 2, 1, 0, true)
            << Rules({{.personenart = E, .anzahl = 3, .preis = 100}}) << 120.0 << oct << false
            << false << 120.0 << vg << QString() << false;
        // The adults have a rule of their own and there are no children, so the default of 100
        // must not be added to the 80.
        QTest::newRow("flat default is not charged for kinds nobody is in: 2 x 40")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(1), 2, 0, 0, true)
            << Rules({{.personenart = E, .anzahl = 1, .preis = 40}}) << 100.0 << oct << false
            << false << 80.0 << vg << QString() << false;
        const TPreisRegeln three = Rules({{.personenart = E, .anzahl = 3, .preis = 40}});
        // Steps are compared with the head count of their own kind: 2 adults stay below 3, and all
        // three persons pay the default, 3 x 30 = 90.
        QTest::newRow("person step by kind: no step 3 for 2 adults")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(1), 2, 1) << three << 30.0 << oct << false
            << false << 90.0 << vg << QString() << false;
        // With personenSumme the step is compared with all 3 persons, but the rule still prices
        // adults only: 2 x 40 plus the child at the default 30 gives 110.
        QTest::newRow("person count variant: 3 persons match step 3")
            << Stay(pkObjektTyp, 2, oct, oct.addDays(1), 2, 1) << three << 30.0 << oct << false
            << true << 110.0 << vg << QString() << false;
    }
    void amounts()
    {
        QFETCH(TPreisParam, param);
        QFETCH(TPreisRegeln, rules);
        QFETCH(double, vgPreis);
        QFETCH(TDateTime, date);
        QFETCH(bool, angleichung);
        QFETCH(bool, personenSumme);
        // The evaluator is given a pointer to the calendar, so the calendar is declared first and
        // outlives it.
        const TPreisKalender kalender = Kalender();
        TPriceRulesEvaluator eval(&kalender, angleichung, personenSumme);
        const TPriceEvalInfo info = eval.GetPriceEvalInfo(param, rules, vgPreis, date);
        // QTEST compares with the column of the given name in the current row. The first mismatch
        // ends the row, so a wrong price hides any later difference.
        QTEST(info.Price, "price");
        QTEST(int(info.Reason.Bits()), "reason");
        QTEST(info.Event, "event");
        QTEST(info.Pauschal, "flat");
    }

    // Prices lodging, then a service, then the same lodging with one evaluator. A season or rule
    // left over from the first call would spoil the 2 x 3 = 6 of the service, which has no rules,
    // and the last call must find HOCH again.
    void evaluatorKeepsNoStateBetweenItems()
    {
        const TPreisKalender kalender = Kalender();
        TPriceRulesEvaluator eval(&kalender);
        const TDateTime june = Hour(2026, 6, 4);
        const TPreisRegeln seasons = Rules({{.saison = QStringLiteral("HOCH"), .preis = 90}});
        QCOMPARE(
            eval.GetPriceEvalInfo(Stay(pkObjekt, 2, june, june.addDays(1), 1), seasons, 10, june)
                .Price,
            90.0);
        QCOMPARE(eval.GetPriceEvalInfo(Service(2, june), TPreisRegeln(), 3, june).Price, 6.0);
        QCOMPARE(
            eval.GetPriceEvalInfo(Stay(pkObjekt, 2, june, june.addDays(1), 1), seasons, 10, june)
                .Event,
            QStringLiteral("HOCH"));
    }
};

QTEST_GUILESS_MAIN(TestPriceRulesEvaluator)
#include "tst_pricerulesevaluator.moc"
