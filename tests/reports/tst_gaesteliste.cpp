/*
 * Checks which guests the list of a day shows, in what order, and by which index the database
 * finds them. GuestSetup lays four reservations around 10 July 2026, and init loads them anew for
 * each data row. Each test fills a TGaesteAuswahl and passes it to GaesteSource. Two of them
 * compare the records and the printed texts; the third catches a statement while GaesteSource
 * runs, writes the dates into it and reads SQLite's plan for it. The expected person counts depend
 * on the RESDET and BUCHGAST rows together, so these have to be changed in step.
 */
#include "common/queryplan.h"
#include "common/testdb.h"
#include "listtest.h"
#include "reports/gaesteliste.h"

#include <QRegularExpression>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Gives a quoted SQL moment in July 2026 on the full hour: day 9 and hour 10 become '2026-07-09
// 10:00:00.000'. Without an hour it is midnight.
QString JulySql(int day, int hour = 0)
{
    return QStringLiteral("'2026-07-%1 %2:00:00.000'")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'));
}

// All reservations belong to booking 1, whose customer is Zeller. A list that took its names from
// the booking instead of the guests would show Zeller everywhere.
QString GuestRes(int nr, int obj, int von, int bis, int status)
{
    return QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                          "RES_STATUS) values (%1, 1, %2, %3, %4, %5)")
        .arg(nr)
        .arg(obj)
        .arg(JulySql(von), JulySql(bis))
        .arg(status);
}

// BG_STATUS is 1 for each stay, also for Berger's in reservation 32. His stay covers the 10th like
// the others, so only the RES_STATUS of 0 keeps him off the list.
QString GuestStay(int knd, int res, const QString &von, const QString &bis)
{
    return QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS, "
                          "BG_STATUS) values (1, %1, %2, %3, %4, 1)")
        .arg(knd)
        .arg(res)
        .arg(von, bis);
}

// A row holds from its day until the next row of the same reservation: 33 has only one from the
// 8th, and its 1 adult still counts on the 10th.
QString GuestDet(int res, int von, int erw, int ak1)
{
    return QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1) "
                          "values (%1, %2, %3, %4)")
        .arg(res)
        .arg(JulySql(von))
        .arg(erw)
        .arg(ak1);
}

// The day is 10 July. 30 (room 102) arrived yesterday and leaves tomorrow: 1 adult from the
// 9th, 2 adults and a child from the 10th, guest Zeller named; Dora left it yesterday. 31
// (room 101) arrives today, Arnold at 14:00. 32 (room 103) is not checked in (Berger). 33
// (room 103, moved in) leaves today with Claus.
QStringList GuestSetup()
{
    // On the 10th, reservation 30 holds 2 adults and 1 child, 3 persons. Only Zeller is named for
    // that day, which leaves 2 persons without a name. Dora's stay ended on the 9th at 10:00; if
    // she were counted, only 1 would be left.
    return {
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (101, 1, 'Zimmer 101')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (102, 2, 'Zimmer 102')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (103, 3, 'Zimmer 103')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (2, 0, 'Zeller')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (3, 0, 'Arnold')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (4, 0, 'Berger')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (5, 0, 'Claus')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (6, 0, 'Dora')",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
        GuestRes(30, 102, 9, 11, 1),
        GuestRes(31, 101, 10, 12, 1),
        GuestRes(32, 103, 10, 12, 0),
        GuestRes(33, 103, 8, 10, 4),
        GuestDet(30, 9, 1, 0),
        GuestDet(30, 10, 2, 1),
        GuestDet(31, 10, 1, 0),
        GuestDet(32, 10, 3, 0),
        GuestDet(33, 8, 1, 0),
        GuestStay(2, 30, JulySql(9), JulySql(11)),
        GuestStay(6, 30, JulySql(9), JulySql(9, 10)),
        GuestStay(3, 31, JulySql(10, 14), JulySql(12)),
        GuestStay(4, 32, JulySql(10), JulySql(12)),
        GuestStay(5, 33, JulySql(8), JulySql(10, 10)),
    };
}

} // namespace

class TestGaesteListe : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), GuestSetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        // Undoes the steps of init from last to first.
        DestroyDMDruck();
        m_dm.reset();
    }

    void guestsInTheHouse_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("namedOnly");
        // The adults field repeats the number of the reservation's day in each of its records; it
        // is no count of the records.
        QTest::addColumn<QStringList>("records");
        // room|guest|BG_KNDNR|adults of the day
        QTest::newRow("named guests by room")
            << 10 << false << true
            << QStringList({"101|Arnold|3|1", "102|Zeller|2|2", "103|Claus|5|1"});
        // The 2 persons without a name get a record each, directly after the named guest of their
        // room, with -1 in place of a customer number.
        QTest::newRow("with the persons not named, by room")
            << 10 << false << false
            << QStringList({"101|Arnold|3|1", "102|Zeller|2|2", "102|Gastname nicht erfasst|-1|2",
                            "102|Gastname nicht erfasst|-1|2", "103|Claus|5|1"});
        // By the alphabet "Gastname nicht erfasst" would stand between Claus and Zeller; the
        // persons not named have to follow all names instead.
        QTest::newRow("by name, the persons not named last")
            << 10 << true << false
            << QStringList({"101|Arnold|3|1", "103|Claus|5|1", "102|Zeller|2|2",
                            "102|Gastname nicht erfasst|-1|2", "102|Gastname nicht erfasst|-1|2"});
        QTest::newRow("named guests by name")
            << 10 << true << true
            << QStringList({"101|Arnold|3|1", "103|Claus|5|1", "102|Zeller|2|2"});
        // All four reservations have ended by the 12th, so the 20th must give an empty list both
        // with and without the persons not named.
        QTest::newRow("a day without guests: no record") << 20 << false << false << QStringList();
        QTest::newRow("a day without named guests: no record")
            << 20 << false << true << QStringList();
    }
    void guestsInTheHouse()
    {
        QFETCH(int, day);
        QFETCH(bool, byName);
        QFETCH(bool, namedOnly);
        QFETCH(QStringList, records);
        TGaesteAuswahl a;
        // The time of 9:00 must not matter, as the whole day counts: Arnold comes at 14:00, after
        // that moment, and is listed. Claus leaves at 10:00 on the same day and is listed too.
        a.Tag = TDateTime::fromDate(QDate(2026, 7, day), QTime(9, 0));
        a.NachName = byName;
        a.NurNamentlich = namedOnly;
        QCOMPARE(ListTest::Records(GaesteSource(a),
                                   {"BUCHGAST.RES_OBJ", "GAST.KND_NAME1", "BUCHGAST.BG_KNDNR",
                                    "RESDET.RDET_ANZERW"},
                                   m_dm->Env.Home()),
                 records);
    }

    void theShippedLayoutPrintsTheGuests()
    {
        // The 5 guests in the count are the three named ones and the two persons without a name.
        TGaesteAuswahl a;
        a.Tag = TDateTime::fromDate(QDate(2026, 7, 10));
        a.NurNamentlich = false;
        QStringList problems;
        const QStringList printed
            = ListTest::ShippedTexts(GaesteSource(a), QStringLiteral("Gaesteliste.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // The expected texts contain umlauts and are converted with fromUtf8, so that they match
        // the printed ones.
        for (const char *t :
             {"Gästeliste", "Datum: 10.07.2026", "Arnold", "Gastname nicht erfasst", "5 Gäste"})
            QVERIFY2(printed.contains(QString::fromUtf8(t)), t);
    }

    // The guests in the house are reached through the reservations checked in, not by walking
    // every room's reservations of all the years in room order, nor the arrivals before the
    // day: on SQLite with the statistics of a hotel's years (a third of the reservations in
    // each status, 200 in each room).
    void theCheckedInAreReachedByTheirStatus_data()
    {
        // A piece of SQL that picks out which of the statements run by GaesteSource is examined:
        // the one for the named guests reads from BUCHGAST, the one for the others from RES.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("byName");
        QTest::newRow("named guests by room") << " from BUCHGAST g " << false;
        QTest::newRow("named guests by name") << " from BUCHGAST g " << true;
        QTest::newRow("persons not named") << " from RES r " << false;
    }
    void theCheckedInAreReachedByTheirStatus()
    {
        // The plan text expected below is worded the way SQLite words it, and the statistics are
        // written into SQLite's own table.
        if (TestOnPostgres())
            QSKIP("PostgreSQL weighs the statuses by its own statistics");
        QFETCH(QString, statement);
        QFETCH(bool, byName);
        // The order matters. The first analyze creates sqlite_stat1, the rows of both tables are
        // then replaced, and the last analyze makes SQLite load the new figures. In each text the
        // first number is the rows of the index and the next the average rows per value of its
        // first column: IX_RES_5 has 33334 of 100000 per status, IX_RES_2 has 200 per value.
        for (const char *sql :
             {"analyze", "delete from sqlite_stat1 where tbl in ('RES', 'BUCHGAST')",
              "insert into sqlite_stat1 values ('RES', 'IX_RES_1', '100000 2'), "
              "('RES', 'IX_RES_2', '100000 200 1'), ('RES', 'IX_RES_3', '100000 1'), "
              "('RES', 'IX_RES_4', '100000 1 1 1 1 1 1'), ('RES', 'IX_RES_5', '100000 33334'), "
              "('RES', 'IX_RES_6', '100000 200 1 1 1'), ('BUCHGAST', 'IX_BUCHGAST_3', '150000 2')",
              "analyze sqlite_schema"})
            SqlRun(m_dm->Conn(), QString::fromLatin1(sql));
        TGaesteAuswahl a;
        a.Tag = TDateTime::fromDate(QDate(2026, 7, 10));
        a.NachName = byName;
        // Persons not named are asked for in every row, so that their statement is run and can be
        // found.
        a.NurNamentlich = false;
        QString sql = StatementRunWith(statement, [&a] { GaesteSource(a); });
        // An empty text would mean that no statement matched, and there would be no plan to judge.
        QVERIFY(!sql.isEmpty());
        // The longest name is replaced first, because each shorter one is its beginning. Starting
        // with :TAG would turn :TAGNACH into the literal of the 10th followed by NACH. Both longer
        // names stand for the 11th, the day after.
        sql.replace(QStringLiteral(":TAGNACH2"), JulySql(11))
            .replace(QStringLiteral(":TAGNACH"), JulySql(11))
            .replace(QStringLiteral(":TAG"), JulySql(10));
        const QString plan = QueryPlan(m_dm->Conn(), sql);
        // With the multiline option ^ and $ match at each line, so one step of the plan is enough.
        // The closing bracket right after the status demands a search by RES_STATUS alone.
        const QRegularExpression byStatus(QStringLiteral("^SEARCH r USING INDEX IX_RES_5 \\(RES_STATUS=\\?\\)$"),
                                          QRegularExpression::MultilineOption);
        QVERIFY2(byStatus.match(plan).hasMatch(), qPrintable(plan));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestGaesteListe)
#include "tst_gaesteliste.moc"
