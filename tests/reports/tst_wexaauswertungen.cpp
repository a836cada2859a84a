/*
 * Checks two evaluations over the stays of a period: arrivals, departures and occupied days per
 * room category for the cleaning, and the guests at breakfast per morning. One set of stays serves
 * both, so a changed stay can move the figures of either. The records are compared first, then the
 * printed layouts, and last the query plan by which the stays are found.
 */
#include "common/queryplan.h"
#include "common/testdb.h"
#include "listtest.h"
#include "reports/wexaauswertungen.h"

#include <QRegularExpression>
#include <QTest>

GASTRION_DB_TEST

namespace {

// The quotes are part of the result, so it goes into a statement as it is. Month and day are
// padded to two digits: (9, 28) gives '2026-09-28 00:00:00.000'.
QString WexaDay(int month, int day)
{
    return QStringLiteral("'2026-%1-%2 00:00:00.000'")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

// Only the arrival has a month parameter; the departure is set in October. board is 1 for a stay
// with breakfast, and storno other than 0 makes it a cancelled one.
QString WexaRes(int nr, const char *cat, int vonMonth, int von, int bis, int board, int storno = 0)
{
    return QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP, RES_VON, RES_BIS, "
                          "RES_VERPFLEGUNG, RES_DATASTORNO) values (%1, 1, '%2', %3, %4, %5, %6)")
        .arg(nr)
        .arg(QLatin1String(cat))
        .arg(WexaDay(vonMonth, von), WexaDay(10, bis))
        .arg(board)
        .arg(storno);
}

// 50: DZ from 1 to 4 October with board, 2 adults and a child; 51 "dz" with board, 5 adults;
// 52: EZ from 28 September to 2 October; 53: EZk from the 4th with board; 54 cancelled.
QStringList WexaSetup()
{
    // Guest numbers exist for 50, 51 and 53 only, the stays that have board and are not cancelled.
    // Each has one RESDET row dated on the arrival, and its numbers hold for all nights of the
    // stay.
    return {
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 1)",
        WexaRes(50, "DZ", 10, 1, 4, 1),
        WexaRes(51, "dz", 10, 2, 3, 1),
        WexaRes(52, "EZ", 9, 28, 2, 0),
        WexaRes(53, "EZk", 10, 4, 8, 1),
        WexaRes(54, "DZ", 10, 1, 3, 1, 1),
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1) values (50, "
            + WexaDay(10, 1) + ", 2, 1)",
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1) values (51, "
            + WexaDay(10, 2) + ", 5, 0)",
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1) values (53, "
            + WexaDay(10, 4) + ", 1, 0)",
    };
}

// The days are passed on unchecked, so an end before the start reaches the source as such.
TListPeriod October(int von, int bis)
{
    return {TDateTime::fromDate(QDate(2026, 10, von)), TDateTime::fromDate(QDate(2026, 10, bis))};
}

} // namespace

// The tests only read, so all expected figures can be worked out from WexaSetup().
class TestWexaAuswertungen : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), WexaSetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void cleaningCountsPerDayAndCategory_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        // Stay 50 arrives on the 1st, stays on the 2nd and 3rd and departs on the 4th. 52 came in
        // September, so on the 1st it is only staying. 51 has the category "dz" and is not counted
        // under DZ, otherwise the 2nd would show an arrival. The cancelled 54 would have made two
        // arrivals on the 1st.
        QTest::addColumn<QStringList>("records");
        // day|DZ arrive, depart, stay|EZ arrive, depart, stay|EZk arrive
        QTest::newRow("four days") << 1 << 4
                                   << QStringList({"01.10.|1|0|0|0|0|1|0", "02.10.|0|0|1|0|1|0|0",
                                                   "03.10.|0|0|1|0|0|0|0", "04.10.|0|1|0|0|0|0|1"});
        // Stay 50 neither begins nor ends in this period and must be found all the same.
        QTest::newRow("one day inside a stay") << 3 << 3 << QStringList({"03.10.|0|0|1|0|0|0|0"});
        QTest::newRow("an end before the start: no record") << 4 << 1 << QStringList();
    }
    void cleaningCountsPerDayAndCategory()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(QStringList, records);
        QCOMPARE(ListTest::Records(WexaReinigungSource(October(von, bis)),
                                   {"FormatDate(Summen.Datum, \"dd.MM.\")", "Summen.AnreiseDZ",
                                    "Summen.AbreiseDZ", "Summen.BleibenDZ", "Summen.AnreiseEZ",
                                    "Summen.AbreiseEZ", "Summen.BleibenEZ", "Summen.AnreiseEZk"},
                                   m_dm->Env.Home()),
                 records);
    }

    void breakfastOnTheMorningsAfterTheNights()
    {
        // A guest first eats on the morning after the arrival and still on the day of departure.
        // The 3rd has the 2 adults of 50 and the 5 of 51, so 7; the category spelled "dz" does not
        // matter here. 53 arrives on the 4th and counts from the 5th, 52 has no board. The 1st
        // keeps its record of zeros.
        QCOMPARE(ListTest::Records(WexaFruehstueckSource(October(1, 5)),
                                   {"FormatDate(Summen.Datum, \"dd.MM.\")", "Summen.Erw",
                                    "Summen.AK1", "Summen.AK2"},
                                   m_dm->Env.Home()),
                 QStringList({"01.10.|0|0|0", "02.10.|2|1|0", "03.10.|7|1|0", "04.10.|2|1|0",
                              "05.10.|1|0|0"}));
    }

    void shippedLayoutsPrint()
    {
        QStringList problems;
        QStringList printed
            = ListTest::ShippedTexts(WexaReinigungSource(October(1, 4)),
                                     QStringLiteral("Reinigung-Auswertung.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(printed.contains(QStringLiteral("Zeitraum: 01.10.2026 - 04.10.2026")));
        QVERIFY(printed.contains(QStringLiteral("04.10.2026")));
        // problems is empty at this point, so what the next check finds comes from the breakfast
        // layout.
        printed = ListTest::ShippedTexts(WexaFruehstueckSource(October(1, 5)),
                                         QStringLiteral("Fruehstueck-Auswertung.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(printed.contains(QStringLiteral("7"))); // adults of the period
    }

    // The period's stays are sought by their departure, not by walking the arrivals of the
    // years before the period.
    void thePeriodIsSoughtByTheDeparture_data()
    {
        QTest::addColumn<bool>("breakfast");
        QTest::newRow("cleaning") << false;
        QTest::newRow("breakfast") << true;
    }
    void thePeriodIsSoughtByTheDeparture()
    {
        // The plan text matched below is SQLite's, too.
        if (TestOnPostgres())
            QSKIP("PostgreSQL weighs arrivals and departures by its own statistics");
        QFETCH(bool, breakfast);
        // The source is only built, not read, so its statement has to run during the building to
        // be caught.
        QString sql = StatementRunWith(QStringLiteral(" from RES"), [breakfast] {
            breakfast ? WexaFruehstueckSource(October(1, 5)) : WexaReinigungSource(October(1, 5));
        });
        QVERIFY(!sql.isEmpty());
        // The values take the place of the parameters so that the statement can be planned as
        // plain text. :BIS becomes midnight of the 6th, the day after the period's last day.
        sql.replace(QStringLiteral(":VON"), QStringLiteral("'2026-10-01 00:00:00.000'"))
            .replace(QStringLiteral(":BIS"), QStringLiteral("'2026-10-06 00:00:00.000'"));
        const QString plan = QueryPlan(m_dm->Conn(), sql);
        // Multiline mode lets ^ and $ enclose one line of the plan. RES may appear under its name
        // or as r, and the index may have any name, but the departure must be the only condition
        // it is searched by: a full scan or a search by arrival does not match.
        const QRegularExpression seeks(
            QStringLiteral("^SEARCH (RES|r) USING (COVERING )?INDEX \\w+ \\(RES_BIS>\\?\\)$"),
            QRegularExpression::MultilineOption);
        QVERIFY2(seeks.match(plan).hasMatch(), qPrintable(plan));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestWexaAuswertungen)
#include "tst_wexaauswertungen.moc"
