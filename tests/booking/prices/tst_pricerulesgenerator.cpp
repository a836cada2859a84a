/*
 * Checks which price rules come out of a set of criteria and in what order, together with the
 * checks on typed counts, stay lengths and amounts. A table row fills a TCriteria, Generate turns
 * it into one parameter block for the base side (GP) and one for the surcharge side (AP), and
 * Lines renders the resulting rules as short texts. Comparing whole lists of texts makes the order
 * of the rules part of what is tested, not just their content. Qt Test runs a function ending in
 * _data before the slot of the same name and then calls that slot once per row.
 */
#include "booking/prices/pricerulesgenerator.h"

#include <QTest>

// The test tables hold these types in columns, which addColumn and QFETCH can only do for types
// known to Qt's meta-type system.
Q_DECLARE_METATYPE(TDynIntArray)
Q_DECLARE_METATYPE(QList<TAufenthaltsDauer>)

namespace {

// One rule as a short line: side, event, persons, stay or quantity.
QString Line(const TPreisRegel &r)
{
    // Only parts that are filled in the rule appear, so a criterion that is missing or set by
    // mistake changes the text. A base rule for season HS, two adults and 7 days reads "GP |
    // Saison HS | 2 Erwachsener | 7 Tag(e)". The price is not part of the line and needs a check
    // of its own.
    QStringList parts;
    parts << (r.addieren ? QStringLiteral("AP") : QStringLiteral("GP"));
    if (!r.Event.isEmpty())
        parts << r.Event;
    if (r.Anzahl > 0)
        parts << QStringLiteral("%1 %2").arg(r.Anzahl).arg(r.Personenart);
    // Menge serves two purposes: with a unit it is a length of stay ("7 Tag(e)"), without one it
    // is a plain quantity ("10").
    if (r.Menge > 0)
        parts << (r.Zeiteinheit.isEmpty() ? QString::number(r.Menge)
                                          : QStringLiteral("%1 %2").arg(r.Menge).arg(r.Zeiteinheit));
    return parts.join(QStringLiteral(" | "));
}

QStringList Lines(const TPreisRegeln &rules)
{
    QStringList out;
    for (const TPreisRegel &r : rules)
        out << Line(r);
    return out;
}

TAufenthaltsDauer Dauer(int menge, TZeitEinheit unit)
{
    return TAufenthaltsDauer{menge, unit};
}

// A row sets only the lists it needs; the others stay empty. Which criteria apply is not stored
// here but passed to Generate as status flags, so a row has to keep lists and flags in step.
struct TCriteria
{
    QStringList Saisons;
    QStringList Veranstaltungen;
    TDynIntArray GPErw, GPKind1, GPKind2, APErw, APKind1, APKind2;
    QList<TAufenthaltsDauer> GPDauer, APDauer;
    TDynIntArray Mengen;
};

// Seasons and events go to both sides alike; only persons and stays differ between GP and AP, and
// the quantities are handed over once. The optional is passed on unopened, because no list and an
// empty list are different answers.
std::optional<TPreisRegeln> Generate(TPreisKenner kenner, TPreisStatus status, const TCriteria &c)
{
    TPriceRulesParams gp, ap;
    gp.Init(c.Saisons, c.Veranstaltungen, c.GPErw, c.GPKind1, c.GPKind2, c.GPDauer);
    ap.Init(c.Saisons, c.Veranstaltungen, c.APErw, c.APKind1, c.APKind2, c.APDauer);
    TPriceRulesGenerator g;
    g.Init(kenner, status, gp, ap, c.Mengen);
    return g.GenerateRules();
}

} // namespace

// This has to stand outside the unnamed namespace, since the macro specialises a Qt template at
// global scope, and before the first column of this type.
Q_DECLARE_METATYPE(TCriteria)

class TestPriceRulesGenerator : public QObject
{
    Q_OBJECT

private slots:
    // Two seasons, two adult counts and two stays give 2 x 2 x 2 = 8 base rules; two seasons and
    // one child count give 2 surcharge rules. Within a side the season changes fastest, then the
    // person count, and the stay slowest. No surcharge stays are given, so the AP rules carry
    // none.
    void workedExampleGivesTenRulesInOrder()
    {
        TCriteria c;
        c.Saisons = {QStringLiteral("HS"), QStringLiteral("NS")};
        c.GPErw = {1, 2};
        c.APKind1 = {1};
        c.GPDauer = {Dauer(1, tuDay), Dauer(7, tuDay)};
        const auto rules = Generate(pkObjektTyp, stSaison | stPersonen | stDauer, c);
        QVERIFY(rules.has_value());
        const QStringList expected = {
            "GP | Saison HS | 1 Erwachsener | 1 Tag(e)", "GP | Saison NS | 1 Erwachsener | 1 Tag(e)",
            "GP | Saison HS | 2 Erwachsener | 1 Tag(e)", "GP | Saison NS | 2 Erwachsener | 1 Tag(e)",
            "GP | Saison HS | 1 Erwachsener | 7 Tag(e)", "GP | Saison NS | 1 Erwachsener | 7 Tag(e)",
            "GP | Saison HS | 2 Erwachsener | 7 Tag(e)", "GP | Saison NS | 2 Erwachsener | 7 Tag(e)",
            "AP | Saison HS | 1 Kind",                   "AP | Saison NS | 1 Kind",
        };
        QCOMPARE(Lines(*rules), expected);
        // The generator fills in the criteria only. Amounts, flat rate, days and Veranstaltung
        // stay at their blank values.
        for (const TPreisRegel &r : *rules) {
            QCOMPARE(r.Preis, 0.0);
            QVERIFY(!r.Pauschal);
            QVERIFY(r.Tage.isEmpty());
            QVERIFY(r.Veranstaltung.isEmpty());
        }
        // Saison keeps the bare name, while Event holds the text with its prefix, "Saison HS".
        QCOMPARE(rules->at(0).Saison, QStringLiteral("HS"));
    }

    void cases_data()
    {
        // Kind and flags travel as plain integers and are cast back in cases(), so neither type
        // needs a meta-type declaration here.
        QTest::addColumn<int>("kenner");
        QTest::addColumn<int>("status");
        QTest::addColumn<TCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");

        TCriteria none;
        // Both rows expect an empty list, yet cases() still demands that a list exists. The second
        // shows that a season flag without any season adds nothing.
        QTest::newRow("room category without criteria") << int(pkObjektTyp) << 0 << none << QStringList();
        QTest::newRow("customer") << int(pkKunde) << int(stSaison) << none << QStringList();

        TCriteria mengen;
        mengen.Mengen = {1, 10, 50};
        QTest::newRow("service quantities only")
            << int(pkLeistung) << int(stMenge) << mengen << QStringList{"GP | 1", "GP | 10", "GP | 50"};

        // Here the season is the outer loop and the quantity the inner one, the reverse of persons
        // and stays, where the season changes fastest.
        TCriteria seasonsMengen;
        seasonsMengen.Saisons = {"HS", "NS"};
        seasonsMengen.Mengen = {1, 10};
        QTest::newRow("service seasons nest quantities inside")
            << int(pkLeistungstyp) << int(stSaison | stMenge) << seasonsMengen
            << QStringList{"GP | Saison HS | 1", "GP | Saison HS | 10", "GP | Saison NS | 1",
                           "GP | Saison NS | 10"};

        // Seasons and events share the flag stSaison but are not crossed: one of each gives 1 + 1
        // = 2 rules, not one combined rule.
        TCriteria events;
        events.Saisons = {"HS"};
        events.Veranstaltungen = {"Messe"};
        QTest::newRow("seasons before events")
            << int(pkObjekt) << int(stSaison) << events
            << QStringList{"GP | Saison HS", "GP | V. Messe"};

        // Within a side adults come before children, and the base side is finished before the
        // surcharge side starts. Kind2 is rendered as "Kleinkind".
        TCriteria persons;
        persons.GPErw = {1, 2};
        persons.GPKind1 = {1};
        persons.APErw = {3};
        persons.APKind2 = {1};
        QTest::newRow("persons without seasons")
            << int(pkArrangement) << int(stPersonen) << persons
            << QStringList{"GP | 1 Erwachsener", "GP | 2 Erwachsener", "GP | 1 Kind",
                           "AP | 3 Erwachsener", "AP | 1 Kleinkind"};

        TCriteria durations;
        durations.GPDauer = {Dauer(1, tuDay), Dauer(7, tuDay)};
        durations.APDauer = {Dauer(14, tuDay)};
        QTest::newRow("durations alone")
            << int(pkObjektTyp) << int(stDauer) << durations
            << QStringList{"GP | 1 Tag(e)", "GP | 7 Tag(e)", "AP | 14 Tag(e)"};

        TCriteria seasonDurations;
        seasonDurations.Saisons = {"HS"};
        seasonDurations.GPDauer = {Dauer(1, tuWeek)};
        seasonDurations.APDauer = {Dauer(2, tuWeek)};
        QTest::newRow("durations without persons cross every season on both sides")
            << int(pkObjektTyp) << int(stSaison | stDauer) << seasonDurations
            << QStringList{"GP | Saison HS | 1 Woche(n)", "AP | Saison HS | 2 Woche(n)"};

        // An empty list of surcharge stays must not wipe out the surcharge persons. Crossing 1
        // person count with 0 stays would leave nothing; instead the rule is kept without a stay.
        TCriteria personsBaseDurations;
        personsBaseDurations.GPErw = {1};
        personsBaseDurations.APKind1 = {1};
        personsBaseDurations.GPDauer = {Dauer(1, tuDay)};
        QTest::newRow("surcharge persons survive without duration")
            << int(pkObjekt) << int(stPersonen | stDauer) << personsBaseDurations
            << QStringList{"GP | 1 Erwachsener | 1 Tag(e)", "AP | 1 Kind"};

        // Each side is crossed with its own stays: 1 x 1 base rule and 1 x 2 surcharge rules. The
        // base stay of 1 day does not add a further surcharge rule.
        TCriteria personsBothDurations;
        personsBothDurations.GPErw = {2};
        personsBothDurations.APErw = {3};
        personsBothDurations.GPDauer = {Dauer(1, tuDay)};
        personsBothDurations.APDauer = {Dauer(1, tuDay), Dauer(5, tuDay)};
        QTest::newRow("surcharge durations cross only surcharge persons")
            << int(pkObjekt) << int(stPersonen | stDauer) << personsBothDurations
            << QStringList{"GP | 2 Erwachsener | 1 Tag(e)", "AP | 3 Erwachsener | 1 Tag(e)",
                           "AP | 3 Erwachsener | 5 Tag(e)"};
    }
    void cases()
    {
        QFETCH(int, kenner);
        QFETCH(int, status);
        QFETCH(TCriteria, criteria);
        QFETCH(QStringList, expected);
        const auto rules = Generate(TPreisKenner(kenner), TPreisStatus::fromInt(status), criteria);
        QVERIFY(rules.has_value());
        QCOMPARE(Lines(*rules), expected);
    }

    // These kinds answer with no list at all, even though a season is given. That differs from the
    // customer row in cases_data, which gets a list with nothing in it.
    void kindsWithoutRulesGetNoList()
    {
        TCriteria c;
        c.Saisons = {"HS"};
        QVERIFY(!Generate(pkRoomRate, stSaison, c).has_value());
        QVERIFY(!Generate(pkNone, stSaison, c).has_value());
        QVERIFY(!Generate(pkAll, stSaison, c).has_value());
    }

    // One rule without a valid amount is enough to refuse the whole list: 12.5 alone passes, but a
    // second, unpriced rule fails it, and so does -3. An empty list passes because nothing in it
    // lacks an amount.
    void validateWantsEveryAmount()
    {
        QVERIFY(TPriceRulesGenerator::Validate({}));
        TPreisRegeln rules;
        rules.append(TPreisRegel());
        rules[0].Preis = 12.5;
        QVERIFY(TPriceRulesGenerator::Validate(rules));
        rules.append(TPreisRegel());
        QVERIFY(!TPriceRulesGenerator::Validate(rules));
        rules[1].Preis = -3;
        QVERIFY(!TPriceRulesGenerator::Validate(rules));
    }

    // Counts are separated by semicolons and must be whole numbers above zero. One empty part at
    // the end is tolerated, at the start or inside it is an error. On failure the counts read so
    // far remain in the array: "1;x" returns false and leaves {1}. Callers therefore have to look
    // at the result before using the array.
    void parseAnzahlListe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<TDynIntArray>("values");
        QTest::newRow("four counts") << "1;2;17;49" << true << TDynIntArray{1, 2, 17, 49};
        QTest::newRow("trailing separator") << "1;2;" << true << TDynIntArray{1, 2};
        QTest::newRow("empty") << "" << true << TDynIntArray{};
        QTest::newRow("blanks around counts") << " 1 ; 2" << true << TDynIntArray{1, 2};
        QTest::newRow("empty first part") << ";3" << false << TDynIntArray{};
        QTest::newRow("no number") << "x" << false << TDynIntArray{};
        QTest::newRow("number then letter") << "1;x" << false << TDynIntArray{1};
        QTest::newRow("empty part inside") << "1;;2" << false << TDynIntArray{1};
        QTest::newRow("zero means not used") << "0" << false << TDynIntArray{};
        QTest::newRow("negative") << "-1" << false << TDynIntArray{};
        QTest::newRow("decimal") << "1,5" << false << TDynIntArray{};
        // Parsing does not look for repeats; that is left to HasDoubleAnzahl.
        QTest::newRow("duplicates still parse") << "1;2;2;3" << true << TDynIntArray{1, 2, 2, 3};
    }
    void parseAnzahlListe()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(TDynIntArray, values);
        // The 99 must be gone afterwards in every row, which shows that the array is emptied even
        // for empty or refused text.
        TDynIntArray arr{99};
        QCOMPARE(ParseAnzahlListe(text, arr), ok);
        QCOMPARE(arr, values);
    }

    void doubleCounts()
    {
        QVERIFY(!HasDoubleAnzahl({}));
        QVERIFY(!HasDoubleAnzahl({1, 2, 17, 49}));
        QVERIFY(HasDoubleAnzahl({1, 2, 2, 3}));
        // The equal counts are not neighbours here, so comparing adjacent entries alone would miss
        // them.
        QVERIFY(HasDoubleAnzahl({5, 1, 5}));
    }

    // Stays count as double when they last equally long, whatever their units: 7 days equal 1
    // week, 24 hours equal 1 day, and a month counts as 30 days. 25 hours and 1 day differ and
    // pass. A single stay is also refused if its count is not above zero or its unit is undefined
    // or the weekend.
    void durations_data()
    {
        QTest::addColumn<QList<TAufenthaltsDauer>>("dauern");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QList<TAufenthaltsDauer>{} << true;
        QTest::newRow("1 and 7 days") << QList{Dauer(1, tuDay), Dauer(7, tuDay)} << true;
        QTest::newRow("same twice") << QList{Dauer(7, tuDay), Dauer(7, tuDay)} << false;
        QTest::newRow("7 days and 1 week") << QList{Dauer(7, tuDay), Dauer(1, tuWeek)} << false;
        QTest::newRow("24 hours and 1 day") << QList{Dauer(24, tuHour), Dauer(1, tuDay)} << false;
        QTest::newRow("25 hours and 1 day") << QList{Dauer(25, tuHour), Dauer(1, tuDay)} << true;
        QTest::newRow("30 days and 1 month") << QList{Dauer(30, tuDay), Dauer(1, tuMonth)} << false;
        QTest::newRow("zero count") << QList{Dauer(0, tuDay)} << false;
        QTest::newRow("negative count") << QList{Dauer(-2, tuDay)} << false;
        QTest::newRow("no unit") << QList{Dauer(1, tuUndefined)} << false;
        QTest::newRow("weekend unit") << QList{Dauer(1, tuWeekend)} << false;
    }
    void durations()
    {
        QFETCH(QList<TAufenthaltsDauer>, dauern);
        QFETCH(bool, valid);
        QCOMPARE(ValidateAufenthaltsDauern(dauern), valid);
    }
};

QTEST_GUILESS_MAIN(TestPriceRulesGenerator)
#include "tst_pricerulesgenerator.moc"
