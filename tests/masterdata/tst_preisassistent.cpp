/*
 * Checks the price wizard without a window: which page follows or precedes another, and which
 * message a page's check gives for the input. The page flow goes through two functions fed with a
 * page and the ticked criteria, while the page checks run on a TPreisKriterien built anew in each
 * test. A check answers an empty string when it accepts the input and the message text otherwise.
 * Checks can also store or clear lists in the object, so the order of calls inside a test matters.
 */
#include "masterdata/preisassistent.h"

#include <QTest>

// Registers the enum with Qt's meta type system, which carries the cells of the data table from
// pageFlow_data to pageFlow.
Q_DECLARE_METATYPE(TPreisAssistentSeite)

class TestPreisAssistent : public QObject
{
    Q_OBJECT

private slots:
    // The criteria pages have the fixed order seasons, persons, duration, quantity, then the
    // matrix. A page whose bit is not set in the status is skipped in both directions.
    void pageFlow_data()
    {
        QTest::addColumn<TPreisAssistentSeite>("page");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<TPreisAssistentSeite>("next");
        QTest::addColumn<TPreisAssistentSeite>("back");
        const int all = stSaison | stPersonen | stDauer | stMenge;
        QTest::newRow("start generates") << psStart << all << false << psKriterien << psNone;
        QTest::newRow("start copies") << psStart << all << true << psCopy << psNone;
        QTest::newRow("copy has no next") << psCopy << all << true << psNone << psStart;
        QTest::newRow("criteria to seasons") << psKriterien << all << false << psZeitraum << psStart;
        // The int() cast gives the cell the type of the column, which Qt Test compares when a
        // value is streamed into a row.
        QTest::newRow("criteria to persons") << psKriterien << int(stPersonen | stDauer) << false << psPersonen << psStart;
        QTest::newRow("criteria to duration") << psKriterien << int(stDauer) << false << psDauer << psStart;
        QTest::newRow("criteria to quantity") << psKriterien << int(stMenge) << false << psMenge << psStart;
        QTest::newRow("criteria none to matrix") << psKriterien << 0 << false << psMatrix << psStart;
        QTest::newRow("seasons to persons") << psZeitraum << all << false << psPersonen << psKriterien;
        QTest::newRow("seasons to quantity") << psZeitraum << int(stSaison | stMenge) << false << psMenge << psKriterien;
        QTest::newRow("seasons alone to matrix") << psZeitraum << int(stSaison) << false << psMatrix << psKriterien;
        QTest::newRow("persons back to seasons") << psPersonen << all << false << psDauer << psZeitraum;
        QTest::newRow("persons back to criteria") << psPersonen << int(stPersonen) << false << psMatrix << psKriterien;
        QTest::newRow("duration back to persons") << psDauer << int(stSaison | stPersonen | stDauer) << false << psMatrix << psPersonen;
        // Persons is not ticked here, so the way back from duration skips it and lands on seasons,
        // while the way forward finds stMenge set and goes to quantity.
        QTest::newRow("duration back to seasons") << psDauer << int(stSaison | stDauer | stMenge) << false << psMenge << psZeitraum;
        QTest::newRow("duration back to criteria") << psDauer << int(stDauer) << false << psMatrix << psKriterien;
        QTest::newRow("quantity back to duration") << psMenge << all << false << psMatrix << psDauer;
        QTest::newRow("quantity back to seasons") << psMenge << int(stSaison | stMenge) << false << psMatrix << psZeitraum;
        QTest::newRow("quantity back to criteria") << psMenge << int(stMenge) << false << psMatrix << psKriterien;
        QTest::newRow("matrix") << psMatrix << all << false << psNone << psNone;
    }
    void pageFlow()
    {
        QFETCH(TPreisAssistentSeite, page);
        QFETCH(int, status);
        QFETCH(bool, copy);
        QFETCH(TPreisAssistentSeite, next);
        QFETCH(TPreisAssistentSeite, back);
        // The way forward depends on the copy choice as well; the way back is worked out from the
        // page and the criteria alone.
        QCOMPARE(NextPreisSeite(page, TPreisStatus::fromInt(status), copy), next);
        QCOMPARE(BackPreisSeite(page, TPreisStatus::fromInt(status)), back);
    }

    // Fills all four kinds of criteria and then ticks just seasons and duration: CheckKriterien
    // has to empty persons and quantities and leave the two ticked lists as they are.
    void criteriaPageEmptiesWhatIsUnticked()
    {
        TPreisKriterien k;
        QCOMPARE(k.CheckKriterien({}), PreisAssistentText::KeineKriterien());
        // Gives one count list in the first half of the six fields and one in the second half, so
        // that there are persons to be cleared further down.
        QVERIFY(k.CheckPersonen({"1;2", "", "", "1", "", ""}).isEmpty());
        k.Saisons = {"HS"};
        k.DauerGP = {{1, tuDay}};
        k.Mengen = {5};
        QVERIFY(k.CheckKriterien(stSaison | stDauer).isEmpty());
        QCOMPARE(k.Saisons, QStringList{"HS"});
        QVERIFY(k.AnzErwGP.isEmpty());
        QVERIFY(!k.HasAufpreisPersonen());
        QCOMPARE(k.DauerGP.size(), 1);
        QVERIFY(k.Mengen.isEmpty());
    }

    // The six texts stand for the fields of the persons page, each a list of counts split by
    // semicolons. One filled field is enough, but a count must be a whole number above zero and
    // must not repeat within its field.
    void personsPage_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");
        QTest::newRow("counts") << QStringList{"1;2", "", "", "", "1", ""} << QString();
        QTest::newRow("nothing") << QStringList{"", "", "", "", "", ""} << PreisAssistentText::KeinePersonen();
        QTest::newRow("letter") << QStringList{"1;x", "", "", "", "", ""} << PreisAssistentText::AnzahlFormat();
        // The bad text stands in the last field with empty ones before it, so the check has to
        // look at the fields to the end.
        QTest::newRow("letter alone") << QStringList{"", "", "", "", "", "x"} << PreisAssistentText::AnzahlFormat();
        QTest::newRow("negative") << QStringList{"-1", "", "", "", "", ""} << PreisAssistentText::AnzahlFormat();
        QTest::newRow("zero") << QStringList{"0;1", "", "", "", "", ""} << PreisAssistentText::AnzahlFormat();
        QTest::newRow("twice on surcharge children II")
            << QStringList{"1", "", "", "", "", "1;2;2;3"} << PreisAssistentText::AnzahlDoppelt();
    }
    void personsPage()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        TPreisKriterien k;
        QCOMPARE(k.CheckPersonen(texts), message);
    }

    // "1;2;2;3" passes the format and is refused because 2 stands there twice; "0" already counts
    // as a wrong format.
    void quantityPage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("quantities") << "1;10;50" << QString();
        QTest::newRow("empty") << "" << PreisAssistentText::KeineMenge();
        QTest::newRow("letter") << "1;x" << PreisAssistentText::AnzahlFormat();
        QTest::newRow("zero") << "0" << PreisAssistentText::AnzahlFormat();
        QTest::newRow("twice") << "1;2;2;3" << PreisAssistentText::AnzahlDoppelt();
    }
    void quantityPage()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        TPreisKriterien k;
        QCOMPARE(k.CheckMenge(text), message);
    }

    void durationPage()
    {
        TPreisKriterien k;
        QCOMPARE(k.CheckDauer(), PreisAssistentText::KeineDauer());
        // One of the two lists is enough: DauerGP is still empty at this point.
        k.DauerAP = {{2, tuWeek}};
        QVERIFY(k.CheckDauer().isEmpty());
        // 7 days and 1 week are the same length, so the pair is refused although number and unit
        // differ.
        k.DauerGP = {{7, tuDay}, {1, tuWeek}};
        QCOMPARE(k.CheckDauer(), PreisAssistentText::DauerUngueltig());
        // A length of 0 is refused too. DauerAP still holds its valid 2 weeks, so the message is
        // due to this list.
        k.DauerGP = {{0, tuDay}};
        QCOMPARE(k.CheckDauer(), PreisAssistentText::DauerUngueltig());
    }

    void seasonsPage()
    {
        TPreisKriterien k;
        QCOMPARE(k.CheckZeitraum({}, {}), PreisAssistentText::KeineSaison());
        // An event without a season is enough, and the accepted list is stored in the object.
        QVERIFY(k.CheckZeitraum({}, {"Messe"}).isEmpty());
        QCOMPARE(k.Veranstaltungen, QStringList{"Messe"});
    }
};

// No GUI application object is needed here. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestPreisAssistent)
#include "tst_preisassistent.moc"
