/*
 * Checks the accommodation statistics for October 2026, which count room nights, person nights,
 * arrivals and departures per country. BhSetup supplies countries, rooms and customers for each
 * test, and BhRes, BhDetail and BhGast build the stays that a data row adds on top. The counting
 * test compares the records of BeherbergungSource, another asks for guests who are not checked in,
 * and the last prints the shipped layout. Reservation and booking share one number throughout,
 * which lets BhGast address both with a single argument.
 */
#include "common/testdb.h"
#include "listtest.h"
#include "reports/statbeherbergung.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

QString BhDay(int month, int day)
{
    return QStringLiteral("'2026-%1-%2 00:00:00.000'")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

// Reservation nr of booking nr (whose customer is kndNr) in the room; dates in 2026.
QStringList BhRes(int nr, int kndNr, int obj, int vonMonth, int von, int bisMonth, int bis,
                  int status = 1)
{
    return {
        QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (%1, %2)").arg(nr).arg(kndNr),
        QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                       "RES_TYP, RES_STATUS, RES_DATASTORNO) values (%1, %1, %2, %3, %4, 0, "
                       "%5, 0)")
            .arg(nr)
            .arg(obj)
            .arg(BhDay(vonMonth, von), BhDay(bisMonth, bis))
            .arg(status)};
}

// Sets the number of persons from the given day on. A second detail of the same reservation
// replaces the first from its own day, as the rows with a change on the 5th show.
QString BhDetail(int resNr, int month, int day, int erw, int ak1, int ak2 = 0)
{
    return QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1, "
                          "RDET_ANZAK2) values (%1, %2, %3, %4, %5)")
        .arg(resNr)
        .arg(BhDay(month, day))
        .arg(erw)
        .arg(ak1)
        .arg(ak2);
}

// Enters a customer as a named guest of the reservation. The two days are days of October.
QString BhGast(int resNr, int kndNr, int von, int bis)
{
    return QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) "
                          "values (%1, %2, %1, %3, %4)")
        .arg(resNr)
        .arg(kndNr)
        .arg(BhDay(10, von), BhDay(10, bis));
}

// Countries in the order of their line numbers: Südland (1), Westland (1), Nordland (2);
// Ostland has none. Room 101 counts, 102 does not, 103 stands in house 2. Customers: 101
// Nordland, 102 "südland", 103 without a country, 104 Ostland; guests 110 and 111 Westland,
// 112 without a country, 113 Südland.
QStringList BhSetup()
{
    QStringList s = {
        "insert into LAENDER (Id, Bezeichnung, NR) values ('XA', 'Nordland', 2)",
        "insert into LAENDER (Id, Bezeichnung, NR) values ('XB', 'Südland', 1)",
        "insert into LAENDER (Id, Bezeichnung, NR) values ('XC', 'Westland', 1)",
        "insert into LAENDER (Id, Bezeichnung, NR) values ('XD', 'Ostland', 0)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HAUS, OBJ_BEHERBERGUNG) values (101, "
        "1, 'DZ', 1, 1)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HAUS, OBJ_BEHERBERGUNG) values (102, "
        "2, 'DZ', 1, 0)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HAUS, OBJ_BEHERBERGUNG) values (103, "
        "3, 'DZ', 2, 1)",
    };
    // The countries carry their SQL quotes with them, so that null can go into the insert as a
    // real null and not as a text.
    const QList<QPair<int, QString>> knd
        = {{101, "'Nordland'"}, {102, "'südland'"},  {103, "null"}, {104, "'Ostland'"},
           {110, "'Westland'"}, {111, "'Westland'"}, {112, "null"}, {113, "'Südland'"}};
    for (const auto &k : knd)
        s << QStringLiteral("insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_LAND) values (%1, "
                            "0, 'Gast %1', %2)")
                 .arg(k.first)
                 .arg(k.second);
    return s;
}

} // namespace

class TestStatBeherbergung : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), BhSetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void countsPerCountry_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("letzteZeile");
        QTest::addColumn<QStringList>("records");
        // land|name|code|room nights|person nights|arrivals|departures
        QTest::newRow("2 adults and a class-1 child from the 3rd to the 7th")
            << (BhRes(1, 101, 101, 10, 3, 10, 7) << BhDetail(1, 10, 3, 2, 1, 1)) << true << false
            << QStringList({"XA|Nordland|2|4|12|3|3"});
        // Two nights with 3 persons and two with 2 make 10 person nights. Arrivals and departures
        // both take the larger number, 3, although 2 persons are left at the end.
        QTest::newRow("fewer persons from the 5th")
            << (BhRes(1, 101, 101, 10, 3, 10, 7)
                << BhDetail(1, 10, 3, 2, 1) << BhDetail(1, 10, 5, 2, 0))
            << true << false << QStringList({"XA|Nordland|2|4|10|3|3"});
        // The mirror case: 2 × 2 + 2 × 3 gives 10 again, and the arrivals count 3 although the
        // stay begins with 2.
        QTest::newRow("more persons from the 5th")
            << (BhRes(1, 101, 101, 10, 3, 10, 7)
                << BhDetail(1, 10, 3, 2, 0) << BhDetail(1, 10, 5, 3, 0))
            << true << false << QStringList({"XA|Nordland|2|4|10|3|3"});
        // Of the five nights only those from the 1st and the 2nd lie in October, for 2 persons
        // each. The arrival belongs to September, the departure to October.
        QTest::newRow("arrived in September")
            << (BhRes(1, 101, 101, 9, 28, 10, 3) << BhDetail(1, 9, 28, 2, 0)) << true << false
            << QStringList({"XA|Nordland|2|2|4|0|2"});
        // The last night is that of 30 September. The departures alone keep the country in the
        // list, even with empty countries hidden.
        QTest::newRow("departing on the 1st, kept though empty of nights")
            << (BhRes(1, 101, 101, 9, 28, 10, 1) << BhDetail(1, 9, 28, 2, 0)) << true << false
            << QStringList({"XA|Nordland|2|0|0|0|2"});
        // Each of the three stays fails for one reason: room 102 doesn't count, reservation 2 has
        // status 0, room 103 is in house 2. With nothing left and empty countries hidden, a single
        // placeholder record remains.
        QTest::newRow("a room outside the statistics, not checked in, another house")
            << (BhRes(1, 101, 102, 10, 3, 10, 7)
                << BhDetail(1, 10, 3, 2, 0) << BhRes(2, 101, 101, 10, 3, 10, 7, 0)
                << BhDetail(2, 10, 3, 2, 0) << BhRes(3, 101, 103, 10, 3, 10, 7)
                << BhDetail(3, 10, 3, 2, 0))
            << true << false << QStringList({"---|Kein Ergebnis|0|0|0|0|0"});
        // The guest takes one of the two persons, so 4 person nights go to each country. The room
        // nights are counted once, for the guest's country. Status 4 suppresses arrival and
        // departure.
        QTest::newRow("a continued room move: nights only")
            << (BhRes(1, 101, 101, 10, 3, 10, 7, 4)
                << BhDetail(1, 10, 3, 2, 0) << BhGast(1, 110, 3, 7))
            << true << false << QStringList({"XC|Westland|1|4|4|0|0", "XA|Nordland|2|0|4|0|0"});
        // The detail's 2 persons are the limit. Guests 110 and 111 use them up, 2 × 4 nights, and
        // neither guest 113 nor the customer's own country gets a share.
        QTest::newRow("three foreign guests in a room for two")
            << (BhRes(1, 101, 101, 10, 3, 10, 7) << BhDetail(1, 10, 3, 2, 0) << BhGast(1, 110, 3, 7)
                                                 << BhGast(1, 111, 3, 7) << BhGast(1, 113, 3, 7))
            << true << false << QStringList({"XC|Westland|1|4|8|2|2"});
        // One person for each country over two nights. The room nights go to guest 112, who has no
        // country, and guest 113 is counted under Südland while the customer has "südland".
        QTest::newRow("a guest without a country and one of the customer's, in other case")
            << (BhRes(1, 102, 101, 10, 3, 10, 5)
                << BhDetail(1, 10, 3, 2, 0) << BhGast(1, 112, 3, 5) << BhGast(1, 113, 3, 5))
            << true << false
            << QStringList({"XB|Südland|1|0|2|1|1", "--|Unbekannt / Ohne Zuordnung|0|2|2|1|1"});
        // On the nights of the 1st and 2nd both persons belong to Nordland, from the 3rd one of
        // them to Westland: 2 × 2 + 1 × 2 = 6 and 1 × 2 = 2. The room nights change over with the
        // guest. The guest's arrival on the 3rd counts, the customer's in September does not.
        QTest::newRow("a guest joining a stay begun before the month")
            << (BhRes(1, 101, 101, 9, 30, 10, 5)
                << BhDetail(1, 9, 30, 2, 0) << BhGast(1, 110, 3, 5))
            << true << false << QStringList({"XC|Westland|1|2|2|1|1", "XA|Nordland|2|2|6|0|1"});
        // Ostland is in the table with the line number 0 and is treated like a missing country, so
        // both stays of one night add up in one record.
        QTest::newRow("no country and a country without a line number are unassigned")
            << (BhRes(1, 103, 101, 10, 3, 10, 4)
                << BhDetail(1, 10, 3, 1, 0) << BhRes(2, 104, 101, 10, 5, 10, 6)
                << BhDetail(2, 10, 5, 1, 0))
            << true << false << QStringList({"--|Unbekannt / Ohne Zuordnung|0|2|2|2|2"});
        // The same stays as before, but with LetzteZeile set the one from Ostland moves to
        // Nordland, the last of the listed countries. The customer without a country stays
        // unassigned.
        QTest::newRow("the client variant counts an unlisted country in the last row")
            << (BhRes(1, 103, 101, 10, 3, 10, 4)
                << BhDetail(1, 10, 3, 1, 0) << BhRes(2, 104, 101, 10, 5, 10, 6)
                << BhDetail(2, 10, 5, 1, 0))
            << true << true
            << QStringList({"XA|Nordland|2|1|1|1|1", "--|Unbekannt / Ohne Zuordnung|0|1|1|1|1"});
        // Countries come by line number and then by name, so Südland and Westland stand before
        // Nordland. Ostland, with the line number 0, gets no record.
        QTest::newRow("every listed country, the unassigned one last")
            << QStringList() << false << false
            << QStringList({"XB|Südland|1|0|0|0|0", "XC|Westland|1|0|0|0|0",
                            "XA|Nordland|2|0|0|0|0", "--|Unbekannt / Ohne Zuordnung|0|0|0|0|0"});
    }
    void countsPerCountry()
    {
        QFETCH(QStringList, setup);
        QFETCH(bool, hide);
        QFETCH(bool, letzteZeile);
        QFETCH(QStringList, records);
        // The row's stays are added to the countries, rooms and customers that init has loaded.
        // The last row adds nothing.
        m_dm->Db->Exec(setup);
        TBeherbergungAuswahl a;
        a.Monat = {10, 2026};
        a.LeereAusblenden = hide;
        a.LetzteZeile = letzteZeile;
        a.Haus = 1;
        QCOMPARE(
            ListTest::Records(BeherbergungSource(a),
                              {"Beherbergung.Land", "Beherbergung.Bezeichnung", "Beherbergung.Code",
                               "Beherbergung.Zimmertage", "Beherbergung.Personentage",
                               "Beherbergung.Anreisen", "Beherbergung.Abreisen"},
                              m_dm->Env.Home()),
            records);
    }

    // Uses what the counting test shuts out: status 0 and room 103 in house 2. OhneCheckIn lets
    // the status through, and Haus keeps its default, which does not confine the list to house 1.
    // The four nights from the 3rd to the 7th count as room nights.
    void notCheckedInCountsWhenAskedFor()
    {
        m_dm->Db->Exec(BhRes(1, 101, 103, 10, 3, 10, 7, 0) << BhDetail(1, 10, 3, 2, 0));
        TBeherbergungAuswahl a;
        a.Monat = {10, 2026};
        a.LeereAusblenden = true;
        a.OhneCheckIn = true;
        QCOMPARE(ListTest::Records(BeherbergungSource(a),
                                   {"Beherbergung.Land", "Beherbergung.Zimmertage",
                                    "Parameter.Monat", "Parameter.Jahr"},
                                   m_dm->Env.Home()),
                 QStringList({"XA|4|10|2026"}));
    }

    void shippedLayoutPrints()
    {
        // Two adults and one child over four nights give the 12 person nights looked for below.
        m_dm->Db->Exec(BhRes(1, 101, 101, 10, 3, 10, 7) << BhDetail(1, 10, 3, 2, 1));
        TBeherbergungAuswahl a;
        a.Monat = {10, 2026};
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(
            BeherbergungSource(a), QStringLiteral("Beherbergungsstatistik.lst"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(printed.contains(QStringLiteral("Nordland")), qPrintable(printed.join('|')));
        // LeereAusblenden keeps its default here, and the unassigned record is printed although no
        // stay falls into it.
        QVERIFY(printed.contains(QStringLiteral("Unbekannt / Ohne Zuordnung")));
        QVERIFY(printed.contains(QStringLiteral("Oktober 2026")));
        QVERIFY(printed.contains(QStringLiteral("12"))); // person nights
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestStatBeherbergung)
#include "tst_statbeherbergung.moc"
