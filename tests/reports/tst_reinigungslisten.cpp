/*
 * Checks the cleaning list and the housekeeper's list for one day, 10 August, against six rooms
 * whose states differ. The setup builders write rooms and reservations as SQL, init loads them
 * before each data row, and the tests fill a TReinigungsAuswahl and turn it into a report source.
 * The sources are then read as records, printed through the shipped layouts, or, for the
 * housekeeper's list, checked for the way the database looks up the day's stays.
 */
#include "common/queryplan.h"
#include "common/testdb.h"
#include "listtest.h"
#include "reports/reinigungslisten.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

GASTRION_DB_TEST

namespace {

// Gives a quoted SQL timestamp at midnight. The day is padded to two digits, so 7 becomes
// '2026-08-07 00:00:00.000'. The quotes are part of the result, so callers must not add their own.
QString AugSql(int day)
{
    return QStringLiteral("'2026-08-%1 00:00:00.000'").arg(day, 2, 10, QLatin1Char('0'));
}

// The number also serves as OBJ_ID and in the name, since %1 stands three times in the statement.
// A status of 0 is the clean room of the setup. The housekeeper's list expects linen "Ja" for the
// rooms with a wechsel of 3 and "Nein" for those with 0.
QString CleanRoom(int nr, const char *typ, int status, int etage, int betten, int wechsel)
{
    return QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP, OBJ_STATUS, "
                          "OBJ_ETAGE, OBJ_BETTEN, OBJ_WWECHSEL) values (%1, %1, 'Zimmer %1', '%2', "
                          "%3, %4, %5, %6)")
        .arg(nr)
        .arg(QLatin1String(typ))
        .arg(status)
        .arg(etage)
        .arg(betten)
        .arg(wechsel);
}

// The reservation always gets status 1. The two dates go in through one arg call, which fills %4
// and %5 together.
QString CleanRes(int nr, int buch, int obj, int von, int bis)
{
    return QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                          "RES_STATUS) values (%1, %2, %3, %4, %5, 1)")
        .arg(nr)
        .arg(buch)
        .arg(obj)
        .arg(AugSql(von), AugSql(bis));
}

// The day is 10 August. Not clean: 101 (DZ) gets an arrival, 102 (DZ) a departure and an
// arrival, 103 (EZ) a stay-over, 104 (EZ) a reservation from the 15th, 105 (EZ) nothing; 106
// (DZ) is clean with an arrival. 40 has 3 adults and a child in two beds; its customer wants a
// late check-in.
QStringList CleanSetup()
{
    // Reservations 41 and 42 meet in room 102 on the 10th, which makes it the room with both a
    // departure and an arrival. Only 40 and 41 get a RESDET row, so the others have no number of
    // persons.
    return {
        CleanRoom(101, "DZ", 1, 2, 2, 3),
        CleanRoom(102, "DZ", 1, 1, 2, 3),
        CleanRoom(103, "EZ", 1, 3, 1, 0),
        CleanRoom(104, "EZ", 1, 1, 1, 0),
        CleanRoom(105, "EZ", 2, 2, 1, 0),
        CleanRoom(106, "DZ", 0, 3, 2, 0),
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (2, 0, 'Spät')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (3, 0, 'Früh')",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 3)",
        CleanRes(40, 1, 101, 10, 12),
        CleanRes(41, 2, 102, 7, 10),
        CleanRes(42, 2, 102, 10, 14),
        CleanRes(43, 2, 103, 8, 12),
        CleanRes(44, 2, 104, 15, 17),
        CleanRes(45, 2, 106, 10, 11),
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1) values (40, "
            + AugSql(10) + ", 3, 1)",
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1) values (41, "
            + AugSql(7) + ", 2, 0)",
        "insert into KNDTEXTTYP (KTT_NR, KTT_GUID, KTT_BEZ) values "
        "(5, '{33333333-3333-3333-3333-333333333333}', 'Late Check-In')",
        "insert into KNDTEXT (KT_GUID, KT_KNDNR, KT_TYP, KT_TEXT) values "
        "('{44444444-4444-4444-4444-444444444444}', 2, '{33333333-3333-3333-3333-333333333333}', "
        "'nach 22 Uhr')",
    };
}

TDateTime August(int day)
{
    return TDateTime::fromDate(QDate(2026, 8, day));
}

} // namespace

class TestReinigungsListen : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), CleanSetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void cleaningTasksAndSumsPerCategory_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("records");
        // room|reservation|task|kind|category|arrivals|departures|stay-overs|empty
        const QStringList sums = {"0|0|N|S|DZ|1|1|0|0", "0|0|N|S|EZ|0|0|1|2"};
        // The sums follow the room records and leave out the clean room 106. DZ has one arrival
        // (101) and one departure (102, whose arrival on the same day is not counted again). EZ
        // has one stay-over (103) and two empty rooms, 104 and 105, although 104 is reserved from
        // the 15th.
        QTest::newRow("by number")
            << int(TReinigungsAuswahl::Nummer)
            << QStringList({"101|40|K|E||0|0|0|0", "102|41|G|E||0|0|0|0", "103|43|B|E||0|0|0|0",
                            "104|44|L|E||0|0|0|0", "105|0|N|E||0|0|0|0", "106|45|N|E||0|0|0|0"})
                + sums;
        // Floor 1 holds 102 and 104, floor 2 holds 101 and 105, floor 3 holds 103 and 106. Within
        // a floor the room number decides, and the sums stay the same.
        QTest::newRow("by floor") << int(TReinigungsAuswahl::Etage)
                                  << QStringList({"102|41|G|E||0|0|0|0", "104|44|L|E||0|0|0|0",
                                                  "101|40|K|E||0|0|0|0", "105|0|N|E||0|0|0|0",
                                                  "103|43|B|E||0|0|0|0", "106|45|N|E||0|0|0|0"})
                + sums;
    }
    void cleaningTasksAndSumsPerCategory()
    {
        QFETCH(int, sort);
        QFETCH(QStringList, records);
        TReinigungsAuswahl a;
        a.Tag = August(10);
        a.Sortierung = TReinigungsAuswahl::TGruppe(sort);
        QCOMPARE(
            ListTest::Records(ReinigungsSource(a),
                              {"OBJEKT.OBJ_NR", "RES.RES_NR", "Mode", "SatzArt", "Summen.Kategorie",
                               "Summen.Anreise", "Summen.Abreise", "Summen.Bleiben", "Summen.Leer"},
                              m_dm->Env.Home()),
            records);
    }

    void housekeeperRowsWithBedsLinenAndNotes_data()
    {
        QTest::addColumn<bool>("nurBelegt");
        QTest::addColumn<QStringList>("records");
        // room|reservation|extra beds|linen|late check-in
        const QStringList taken
            = {"101|40|2|Ja|nach 22 Uhr", "102|41|0|Ja|", "102|42|0|Ja|", "103|43|0|Nein|"};
        // Room 102 gives two records, one for the departing and one for the arriving stay.
        // Reservation 40 brings four persons into the two beds of room 101, hence 2 extra beds:
        // the child counts as well as the adults.
        QTest::newRow("taken rooms") << true << taken + QStringList({"106|45|0|Nein|"});
        // The free rooms come in with reservation 0. Room 104 is among them, because its
        // reservation from the 15th does not touch the day.
        QTest::newRow("every room")
            << false << taken + QStringList({"104|0|0|Nein|", "105|0|0|Nein|", "106|45|0|Nein|"});
    }
    void housekeeperRowsWithBedsLinenAndNotes()
    {
        QFETCH(bool, nurBelegt);
        QFETCH(QStringList, records);
        TReinigungsAuswahl a;
        a.Tag = August(10);
        a.NurBelegt = nurBelegt;
        // The last field is named after the text type's KTT_BEZ in the setup, "Late Check-In", and
        // delivers the customer's KT_TEXT of that type.
        QCOMPARE(ListTest::Records(HausdamenSource(a),
                                   {"OBJEKT.OBJ_NR", "RES.RES_NR", "[RES.ZUSTELLBETTEN.Erwachsene]",
                                    "WW", "[KND.KNDTEXT.Late Check-In]"},
                                   m_dm->Env.Home()),
                 records);
    }

    void shippedLayoutsPrint_data()
    {
        QTest::addColumn<bool>("hausdamen");
        QTest::addColumn<QStringList>("texts");
        // "leer: 2" is the EZ sum, made up of rooms 104 and 105.
        QTest::newRow("cleaning") << false
                                  << QStringList({"Reinigungsliste", "Anreise", "Abreise", "Bleibe",
                                                  "Summe EZ", "leer: 2"});
        QTest::newRow("housekeeper")
            << true << QStringList({"Hausdamenliste", "Spät", "2", "Wechsel"});
    }
    void shippedLayoutsPrint()
    {
        QFETCH(bool, hausdamen);
        QFETCH(QStringList, texts);
        TReinigungsAuswahl a;
        a.Tag = August(10);
        QStringList problems;
        const QStringList printed = hausdamen
            ? ListTest::ShippedTexts(HausdamenSource(a), QStringLiteral("Hausdamenliste.lst"),
                                     &problems)
            : ListTest::ShippedTexts(ReinigungsSource(a), QStringLiteral("Reinigungsliste.lst"),
                                     &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // QStringList::contains compares whole strings, so each text must equal one printed text
        // and not just occur inside it.
        for (const QString &t : texts)
            QVERIFY2(printed.contains(t),
                     qPrintable(t + QStringLiteral(" not in ") + printed.join(u'|')));
    }

    // The housekeeper's rooms and the notes of their customers reach the day's stays through
    // the departures, not by walking each room's arrivals of the years before the day.
    void theDaysStaysAreSoughtByTheirDeparture_data()
    {
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("nurBelegt");
        QTest::newRow("taken rooms") << false << true;
        QTest::newRow("every room") << false << false;
        QTest::newRow("the customers' notes") << true << false;
    }
    void theDaysStaysAreSoughtByTheirDeparture()
    {
        // The pattern below is written for the wording of SQLite's query plan, which PostgreSQL
        // does not use.
        if (TestOnPostgres())
            QSKIP("PostgreSQL weighs arrivals and departures by its own statistics");
        QFETCH(bool, notes);
        QFETCH(bool, nurBelegt);
        TReinigungsAuswahl a;
        a.Tag = August(10);
        a.NurBelegt = nurBelegt;
        std::optional<TReportSource> src;
        // Building the source already runs the query for the customers' notes, and
        // StatementRunWith picks it out by its from clause. The lambda also fills src, which the
        // rooms' case reads afterwards, so this call has to come first in both cases.
        QString sql = StatementRunWith(QStringLiteral(" from KNDTEXT t "),
                                       [&a, &src] { src = HausdamenSource(a); });
        // The rooms' statement is the feed's, run as the print starts.
        if (!notes)
            sql = QStringLiteral("select o.OBJ_NR, r.RES_NR ") + src->From;
        QVERIFY(!sql.isEmpty());
        // The longest name must be replaced first. Replacing :TAG earlier would also hit the start
        // of :TAGNACH and leave a date followed by NACH in the statement.
        sql.replace(QStringLiteral(":TAGNACH2"), AugSql(11))
            .replace(QStringLiteral(":TAGNACH"), AugSql(11))
            .replace(QStringLiteral(":TAG"), AugSql(10));
        const QString plan = QueryPlan(m_dm->Conn(), sql);
        // Matches one plan line that seeks in r by an index with RES_BIS as its range, with or
        // without a fixed room in front. MultilineOption lets ^ and $ work on each line of the
        // plan instead of on the whole text.
        const QRegularExpression seeks(QStringLiteral("^SEARCH r USING (COVERING )?INDEX \\w+ "
                                                      "\\((RES_OBJ=\\? AND )?RES_BIS>\\?\\)( LEFT-JOIN)?$"),
                                       QRegularExpression::MultilineOption);
        QVERIFY2(seeks.match(plan).hasMatch(), qPrintable(plan));
        // One good seek is not enough: RES_VON may not turn up anywhere in the plan, or some step
        // would still go by the arrivals.
        QVERIFY2(!plan.contains(QStringLiteral("RES_VON")), qPrintable(plan));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestReinigungsListen)
#include "tst_reinigungslisten.moc"
