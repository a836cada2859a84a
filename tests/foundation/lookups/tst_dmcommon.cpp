/*
 * Checks the lookups and small write calls of TDMCommon, plus a few free routines, against a test
 * database filled by each test with its own rows. TDMCommon is created without arguments, and
 * wherever a test uses its lookups the data module is set up first, either as a local
 * TTestDataModule or through Shared(). Table-driven tests that only read go through Shared(), so
 * their rows reuse one database; tests that write, drop tables or need their own rows build a
 * local one. init() discards the shared database when another test function starts, and Shared()
 * clears the recorded messages on each call.
 */
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// A day (and time) as SQL text in the form the program stores moments.
QString Day(int y, int m, int d, int h = 0)
{
    // The quotes are part of the result, so setup statements put it in place of a bare %1 or %2.
    return u'\'' + TDateTime::fromDate(QDate(y, m, d), QTime(h, 0)).toSqlText() + u'\'';
}

// The same moment as Day() gives, but as a value to pass to the lookups instead of text for a
// statement.
TDateTime At(int y, int m, int d, int h = 0)
{
    return TDateTime::fromDate(QDate(y, m, d), QTime(h, 0));
}

// Reads the literal as UTF-8, which keeps umlauts such as those in 'GETRÄNKE' or 'München' intact.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Master records shared by the price-key and flag tests.
const QStringList kMasterData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_STATUS) values (1, 101, 'DZ', "
      "'Seeblick', 0)"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_STATUS) values (2, 102, 'DZ', '', "
      "1)"),
    S("insert into LEISTTYP (LT_BEZ) values ('GETRÄNKE')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP, LST_RABATTIERBAR) values (5, '', "
      "'GETRÄNKE', 1)"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP, LST_RABATTIERBAR) values (6, 'Sekt', "
      "'GETRÄNKE', 0)"),
    // Package 7 fixes the stay length and is flat-priced; package 8 is neither.
    S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_VORGABEDAUER, "
      "ARR_PAUSCHALE, ARR_RABATTIERBAR) values (7, '', 1, 1, 1, 0)"),
    S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_VORGABEDAUER, "
      "ARR_PAUSCHALE, ARR_RABATTIERBAR) values (8, 'Wellness', 1, 0, 0, 1)"),
    S("insert into ROOMRATE (RR_NR, RR_KUERZEL, RR_BEZ) values (1, 'FB', 'Frühbucher')"),
    S("delete from ZAHLART"),
    S("insert into ZAHLART (ZA_NR, ZA_BEZ) values (1, 'Bar')"),
    S("insert into ZAHLART (ZA_NR, ZA_BEZ) values (2, 'EC-Karte')"),
    S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_PREIS) values (3, 1, 80)"),
};

} // namespace


// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class TestDMCommon : public QObject
{
    Q_OBJECT

private slots:
    // A skip raised in initTestCase() makes Qt Test pass over all test functions, so the check is
    // needed only once.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // A test function whose cases only read shares one database among them.
    void init()
    {
        // init() runs before every data row, but the function name changes only between functions.
        // The six season rows therefore keep one database, and the next function starts with none,
        // even if it builds its own.
        if (m_sharedFor != QTest::currentTestFunction()) {
            m_shared.reset();
            m_sharedFor = QString::fromLatin1(QTest::currentTestFunction());
        }
    }
    // init() frees the shared database only when another function follows. If the last function
    // run used Shared(), for instance when it was picked alone on the command line, it is freed
    // here.
    void cleanupTestCase() { m_shared.reset(); }

    // ---- Dates

    void seasonContainsItsStartButNotItsEnd_data()
    {
        QTest::addColumn<TDateTime>("date");
        QTest::addColumn<bool>("inclLastDay");
        QTest::addColumn<bool>("found");
        QTest::newRow("start day") << At(2026, 1, 1) << false << true;
        // 30 March 23:00 still lies before the stored end of 31 March 0:00, so the last night
        // counts.
        QTest::newRow("last night") << At(2026, 3, 30, 23) << false << true;
        QTest::newRow("end day") << At(2026, 3, 31) << false << false;
        // The flag adds the end day itself and nothing more: 31 March is found, while 1 April in
        // the next row is not.
        QTest::newRow("end day included") << At(2026, 3, 31) << true << true;
        QTest::newRow("day after end included") << At(2026, 4, 1) << true << false;
        QTest::newRow("day before start") << At(2025, 12, 31) << true << false;
    }
    void seasonContainsItsStartButNotItsEnd()
    {
        QFETCH(TDateTime, date);
        QFETCH(bool, inclLastDay);
        QFETCH(bool, found);
        Shared({S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (1, "
                  "%1, %2, 'WINTER')")
                    .arg(Day(2026, 1, 1), Day(2026, 3, 31))});
        TDMCommon common;
        // The preset text shows whether a miss touches the output: name must still be 'vorher'
        // when nothing is found.
        QString name = QStringLiteral("vorher");
        QCOMPARE(common.GetSaison(date, name, inclLastDay), found);
        QCOMPARE(name, found ? QStringLiteral("WINTER") : QStringLiteral("vorher"));
    }

    void firstSeasonInStartOrderWins()
    {
        // The later season has the lower number and was stored first; the walk goes by start.
        TTestDataModule m(
            {},
            {S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (1, %1, %2, 'FRUEH')")
                 .arg(Day(2026, 3, 1), Day(2026, 5, 1)),
             S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (2, %1, %2, "
               "'WINTER')")
                 .arg(Day(2026, 1, 1), Day(2026, 4, 1))});
        TDMCommon common;
        QString name;
        // 15 March lies in both seasons, FRUEH from 1 March and WINTER from 1 January; WINTER wins
        // because it starts earlier.
        QVERIFY(common.GetSaison(At(2026, 3, 15), name));
        QCOMPARE(name, QStringLiteral("WINTER"));
        // 1 April is the end day of WINTER, which is left out when the flag is not passed, so only
        // FRUEH still matches.
        QVERIFY(common.GetSaison(At(2026, 4, 1), name));
        QCOMPARE(name, QStringLiteral("FRUEH"));
    }

    void eventBeforeSeason()
    {
        TTestDataModule m({},
                          {S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (1, "
                             "%1, %2, 'WINTER')")
                               .arg(Day(2026, 1, 1), Day(2026, 4, 1)),
                           S("insert into VERANSTALTUNG (VA_NR, VA_VON, VA_BIS, VA_BEZ) values (1, "
                             "%1, %2, 'Messe')")
                               .arg(Day(2026, 3, 10), Day(2026, 3, 12))});
        TDMCommon common;
        // 11 March lies in both the fair and the winter season, and the event name takes
        // precedence.
        QCOMPARE(common.GetEventFromDate(At(2026, 3, 11)), QStringLiteral("Messe"));
        // The event's end day belongs to the season only.
        QCOMPARE(common.GetEventFromDate(At(2026, 3, 12)), QStringLiteral("WINTER"));
        // With neither an event nor a season on that day the result is an empty string.
        QCOMPARE(common.GetEventFromDate(At(2026, 6, 1)), QString());
        QString name;
        // With the flag set the event's end day counts, unlike in GetEventFromDate() above, which
        // has already passed on to the season for 12 March.
        QVERIFY(common.GetVeranstaltung(At(2026, 3, 12), name, true));
        QCOMPARE(name, QStringLiteral("Messe"));
    }

    void holiday()
    {
        TTestDataModule m(
            {},
            {S("insert into FEIERTAG (FT_NR, FT_DATUM, FT_BEZ) values (1, %1, '1. Weihnachtstag')")
                 .arg(Day(2026, 12, 25))});
        TDMCommon common;
        QString name;
        QVERIFY(common.GetFeierTag(At(2026, 12, 25), name));
        QCOMPARE(name, S("1. Weihnachtstag"));
        // name still holds the text of the hit above, so the empty string expected next proves
        // that a miss clears it. GetSaison() differs here: it leaves the text alone on a miss.
        QVERIFY(!common.GetFeierTag(At(2026, 12, 26), name));
        QCOMPARE(name, QString());
    }

    // ---- Rooms

    void cleaningStatusTexts()
    {
        // The old entry must be gone afterwards: the list is replaced, not appended to.
        QStringList list {QStringLiteral("alt")};
        TDMCommon::GetReinigungsStatusList(list);
        QCOMPARE(list, (QStringList {QStringLiteral("sauber"), QStringLiteral("schmutzig")}));
        QCOMPARE(TDMCommon::GetReinigungsStatus(0), QStringLiteral("sauber"));
        // The list has texts for 0 and 1 only; a status beyond it, here 5, still reads as dirty.
        QCOMPARE(TDMCommon::GetReinigungsStatus(5), QStringLiteral("schmutzig"));
    }

    void checkInQuestion_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("answer");
        const QString dirty = S("Das Zimmer ist nicht gereinigt. Trotzdem Check-In durchführen?");
        const QString clean = S("Check-In durchführen?");
        QTest::newRow("clean, yes") << 101 << 0 << clean << int(mrYes);
        QTest::newRow("dirty, no") << 102 << 1 << dirty << int(mrNo);
        // Room 999 is not in the master data, yet its status is reported as 1; the user may still
        // confirm the check-in.
        QTest::newRow("missing room counts as dirty") << 999 << 1 << dirty << int(mrYes);
    }
    void checkInQuestion()
    {
        QFETCH(int, room);
        QFETCH(int, status);
        QFETCH(QString, question);
        QFETCH(int, answer);
        TTestDataModule &m = Shared(kMasterData);
        TDMCommon common;
        QCOMPARE(common.GetObjektStatus(room), status);
        // The answer has to be queued before the question is asked, because the call below uses it
        // up at once.
        m.Env.Msgs().QueueAnswer(answer);
        QCOMPARE(common.AskForCheckInRes(room), answer == mrYes);
        // Comparing the whole list also proves that exactly one message appeared. This relies on
        // Shared() having cleared the messages of the previous row.
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {question});
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtConfirmation);
        QCOMPARE(m.Env.Msgs().Requests().first().Buttons, int(mbYes | mbNo));
    }

    // Uses its own database because it changes room states that other rows or tests would
    // otherwise see.
    void setRoomStatus()
    {
        TTestDataModule m({}, kMasterData);
        TDMCommon common;
        // Room 102 starts with status 1 in the master data, so reading 0 afterwards shows a real
        // change.
        QVERIFY(common.SetObjektStatus(102, 0, false));
        QCOMPARE(common.GetObjektStatus(102), 0);
        QVERIFY(common.SetObjektStatus(101, 1, false));
        QCOMPARE(common.GetObjektStatus(101), 1);
        // Room 102 must keep its 0, which shows that the call for 101 did not reach other rooms.
        QCOMPARE(common.GetObjektStatus(102), 0);
        // This call names no existing room, yet 102 goes from 0 to 1. Room 101 was already 1, so
        // 102 is the one that shows the effect.
        QVERIFY(common.SetObjektStatus(0, 1, true));
        QCOMPARE(common.GetObjektStatus(102), 1);
        QVERIFY(
            common.SetObjektStatus(999, 0, false)); // the statement ran, though it changed nothing
    }

    // With the table gone the update cannot run. The method must turn that into a false result,
    // without letting an exception out or showing a message.
    void setRoomStatusFailsSilently()
    {
        TTestDataModule m({}, kMasterData);
        m.Db->Exec({S("drop table OBJEKT")});
        TDMCommon common;
        QVERIFY(!common.SetObjektStatus(101, 1, false));
        QVERIFY(!common.SetObjektStatus(0, 1, true));
        QVERIFY(m.Env.Msgs().Requests().isEmpty());
    }

    void occupancy_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<TDateTime>("time");
        QTest::addColumn<bool>("offset");
        QTest::addColumn<int>("resNr");
        // Reservation 1 of booking 10: room 101 from the 1st to the 4th of May; check-in 14:00,
        // check-out 11:00. Reservation 2 on the 4th to the 6th is cancelled.
        QTest::newRow("departure day 10:00, offset") << 101 << At(2026, 5, 4, 10) << true << 1;
        QTest::newRow("departure day 12:00, offset") << 101 << At(2026, 5, 4, 12) << true << -1;
        QTest::newRow("departure day 10:00, no offset") << 101 << At(2026, 5, 4, 10) << false << -1;
        QTest::newRow("arrival day 13:00, offset") << 101 << At(2026, 5, 1, 13) << true << -1;
        QTest::newRow("arrival day 15:00, offset") << 101 << At(2026, 5, 1, 15) << true << 1;
        QTest::newRow("arrival day 0:00, no offset") << 101 << At(2026, 5, 1) << false << 1;
        // 5 May lies inside reservation 2, so only its cancellation mark keeps it from being
        // found.
        QTest::newRow("cancelled reservation") << 101 << At(2026, 5, 5) << false << -1;
        QTest::newRow("other room") << 102 << At(2026, 5, 2) << false << -1;
    }
    void occupancy()
    {
        QFETCH(int, room);
        QFETCH(TDateTime, time);
        QFETCH(bool, offset);
        QFETCH(int, resNr);
        const QString res
            = S("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_DATASTORNO) "
                "values (%1, %2, %3, %4, 101, %5)");
        // Each arg() call fills the lowest markers still open: number, booking, then both dates in
        // one call, and last the cancellation mark. The room stays 101 in both rows.
        Shared({res.arg(1).arg(10).arg(Day(2026, 5, 1), Day(2026, 5, 4)).arg(0),
                res.arg(2).arg(20).arg(Day(2026, 5, 4), Day(2026, 5, 6)).arg(1)});
        TDMCommon common;
        // 30 December 1899 is day zero of TDateTime, so only the time of day remains: 14:00 is
        // 14/24, about 0.583 of a day. The rows with the offset depend on these two values, so
        // they are set before the lookup.
        MandantVorgaben->VGCHECKINZEIT = TDateTime::fromDate(QDate(1899, 12, 30), QTime(14, 0));
        MandantVorgaben->VGCHECKOUTZEIT = TDateTime::fromDate(QDate(1899, 12, 30), QTime(11, 0));
        // -1 stands for no hit in the table, so rows without a match expect both numbers to be -1
        // after the call.
        int foundBuch = -1, foundRes = -1;
        QCOMPARE(common.GetBelegung(room, time, foundBuch, foundRes, offset), resNr != -1);
        QCOMPARE(foundRes, resNr);
        QCOMPARE(foundBuch, resNr == -1 ? -1 : 10);
    }

    void bookingOfReservation()
    {
        TTestDataModule m(
            {},
            {S("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_DATASTORNO) "
               "values (7, 30, %1, %2, 101, 1)")
                 .arg(Day(2026, 5, 1), Day(2026, 5, 4))});
        TDMCommon common;
        int buchNr = -1;
        QVERIFY(common.GetBuchung(7, buchNr)); // cancelled reservations are found as well
        QCOMPARE(buchNr, 30);
        // A miss returns false and leaves buchNr at the 30 from the call before.
        QVERIFY(!common.GetBuchung(8, buchNr));
        QCOMPARE(buchNr, 30);
    }

    // ---- Addresses

    void postalCodes_data()
    {
        QTest::addColumn<QString>("land");
        QTest::addColumn<QString>("town");
        QTest::addColumn<QStringList>("codes");
        // 80331 is stored twice with different ZUSATZ values, and 80333 is inserted first; the
        // expected list has each code once, in ascending order.
        const QStringList munich {S("80331"), S("80333")};
        QTest::newRow("prefix") << S("D") << S("Mün") << munich;
        // Surrounding blanks are dropped and case is ignored, for the umlaut as well.
        QTest::newRow("other case, blanks") << S("D") << S("  MÜNCH ") << munich;
        QTest::newRow("other country") << S("A") << S("Mün") << QStringList();
        // After trimming, one character is left, which is too short to search, although München
        // would match it.
        QTest::newRow("one character") << S("D") << S(" M ") << QStringList();
    }
    void postalCodes()
    {
        QFETCH(QString, land);
        QFETCH(QString, town);
        QFETCH(QStringList, codes);
        Shared({S("insert into POSTLEITZAHLEN (Land, PLZ, ORT) values ('D', '80333', 'München')"),
                S("insert into POSTLEITZAHLEN (Land, PLZ, ORT, ZUSATZ) values ('D', '80331', "
                  "'München', 'Altstadt')"),
                S("insert into POSTLEITZAHLEN (Land, PLZ, ORT, ZUSATZ) values ('D', '80331', "
                  "'München', 'Zentrum')"),
                S("insert into POSTLEITZAHLEN (Land, PLZ, ORT) values ('D', '10115', 'Berlin')")});
        TDMCommon common;
        // The leftover entry shows that the list is emptied even when no code is found.
        QStringList list {S("alt")};
        common.FillPLZListe(land, town, list);
        QCOMPARE(list, codes);
    }

    void towns()
    {
        TTestDataModule m(
            {},
            {S("insert into POSTLEITZAHLEN (Land, PLZ, ORT) values ('D', '80331', 'München')"),
             S("insert into POSTLEITZAHLEN (Land, PLZ, ORT) values ('D', '80331', 'Au')"),
             S("insert into POSTLEITZAHLEN (Land, PLZ, ORT) values ('D', '80333', 'München')"),
             S("insert into POSTLEITZAHLEN (Land, PLZ, ORT) values ('D', '10115', 'Berlin')")});
        TDMCommon common;
        QStringList list;
        // The blanks around 80 are ignored. München has two codes starting with 80 but appears
        // once, and Au comes first although it was stored later.
        common.FillOrtListe(S("D"), S(" 80 "), list);
        QCOMPARE(list, (QStringList {S("Au"), S("München")}));
        // A single digit is too short, so the two towns from the previous call must disappear.
        common.FillOrtListe(S("D"), S("8"), list);
        QCOMPARE(list, QStringList());
    }

    void shortPrefixesRunNoQuery()
    {
        TTestDataModule m;
        m.Db->Exec({S("drop table POSTLEITZAHLEN")}); // a query would fail now
        TDMCommon common;
        QStringList list {S("alt")};
        common.FillPLZListe(S("D"), S(" M "), list);
        QCOMPARE(list, QStringList());
        // The first call has emptied the list, so it is filled again to show that the second call
        // clears it too.
        list = QStringList {S("alt")};
        common.FillOrtListe(S("D"), S("8 "), list);
        QCOMPARE(list, QStringList());
        // The counter-check: two characters are enough to start a query, which now throws. Without
        // it, the empty lists above would not prove that no query had run.
        QVERIFY_THROWS_EXCEPTION(std::exception, common.FillPLZListe(S("D"), S("Mü"), list));
    }

    void countryIdByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::newRow("exact") << S("Deutschland") << S("D");
        QTest::newRow("other case, blanks") << S(" deutschland ") << S("D");
        // Matching Ö against ö needs case folding beyond plain ASCII letters.
        QTest::newRow("umlaut in other case") << S("ÖSTERREICH") << S("A");
        QTest::newRow("unknown") << S("Atlantis") << QString();
    }
    void countryIdByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        // The table is emptied first, so only the two countries inserted below can match.
        Shared({S("delete from LAENDER"),
                S("insert into LAENDER (Id, Bezeichnung) values ('D', 'Deutschland')"),
                S("insert into LAENDER (Id, Bezeichnung) values ('A', 'Österreich')")});
        TDMCommon common;
        QCOMPARE(common.temp_GetLandID(name), id);
    }

    // ---- Payment kinds

    void paymentKindText()
    {
        TTestDataModule m({}, kMasterData);
        TDMCommon common;
        QCOMPARE(common.GetZahlungsArtBez(2), S("EC-Karte"));
        // An unknown number gives an empty string, not an error.
        QCOMPARE(common.GetZahlungsArtBez(9), QString());
    }

    void lookupsReadTheDatabaseAtCallTime()
    {
        TTestDataModule m({}, kMasterData);
        TDMCommon common;
        QCOMPARE(common.GetZahlungsArtBez(2), S("EC-Karte"));
        // The same TDMCommon object is used before and after the update; if it kept the text from
        // the first call, the second comparison would still see 'EC-Karte'.
        m.Db->Exec({S("update ZAHLART set ZA_BEZ = 'Girocard' where ZA_NR = 2")});
        QCOMPARE(common.GetZahlungsArtBez(2), S("Girocard"));
    }

    // ---- Plain routines

    void periodOverlap_data()
    {
        QTest::addColumn<double>("von1");
        QTest::addColumn<double>("bis1");
        QTest::addColumn<double>("von2");
        QTest::addColumn<double>("bis2");
        QTest::addColumn<bool>("overlap");
        // The end of one period may equal the start of the next: 1 to 3 and 3 to 5 do not overlap,
        // so a room can be left and taken at the same moment.
        QTest::newRow("touching after") << 1.0 << 3.0 << 3.0 << 5.0 << false;
        QTest::newRow("touching before") << 3.0 << 5.0 << 1.0 << 3.0 << false;
        // The values are days with fractions, so 1.5 is noon and 3.25 is 6:00; touching is judged
        // on the exact moment, not the calendar day.
        QTest::newRow("touching at a time of day") << 1.5 << 3.0 << 3.0 << 3.25 << false;
        QTest::newRow("apart") << 1.0 << 3.0 << 4.0 << 5.0 << false;
        QTest::newRow("real overlap") << 1.0 << 3.0 << 2.0 << 5.0 << true;
        QTest::newRow("inside") << 1.0 << 5.0 << 2.0 << 3.0 << true;
        QTest::newRow("same start, empty") << 1.0 << 3.0 << 1.0 << 1.0 << true;
        // Equal ends count as an overlap even for an empty period: 3 to 3 overlaps 1 to 3, while 3
        // to 5 does not.
        QTest::newRow("same end") << 1.0 << 3.0 << 3.0 << 3.0 << true;
        QTest::newRow("both empty at one moment") << 2.0 << 2.0 << 2.0 << 2.0 << true;
        // A period whose end lies before its start reports an overlap even when the two are far
        // apart, as with 5 to 3 and 10 to 12.
        QTest::newRow("first reversed") << 5.0 << 3.0 << 10.0 << 12.0 << true;
        QTest::newRow("second reversed") << 1.0 << 3.0 << 12.0 << 10.0 << true;
    }
    void periodOverlap()
    {
        QFETCH(double, von1);
        QFETCH(double, bis1);
        QFETCH(double, von2);
        QFETCH(double, bis2);
        QFETCH(bool, overlap);
        QCOMPARE(IsZeitraumUeberschneidung(TDateTime::fromDays(von1), TDateTime::fromDays(bis1),
                                           TDateTime::fromDays(von2), TDateTime::fromDays(bis2)),
                 overlap);
    }

    void guidOrNullGuid()
    {
        QCOMPARE(GuidOrNullGuid(QString()), S("{00000000-0000-0000-0000-000000000000}"));
        const QString guid = S("{8D2F6C1A-0B4E-4C7D-9A61-3E5F7B2C9D10}");
        // A GUID that is given comes back unchanged, including its braces and capitals.
        QCOMPARE(GuidOrNullGuid(guid), guid);
    }

    void roundMoneyTakesHalvesToEven_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("rounded");
        // 0.125 is exact in binary, so it is a true half at 12.5 cents and goes to the even 12;
        // 0.375 is 37.5 cents and goes up to 38.
        QTest::newRow("0.125") << 0.125 << 0.12;
        QTest::newRow("0.375") << 0.375 << 0.38;
        QTest::newRow("-0.125") << -0.125 << -0.12;
        // As a double, 1.005 is stored slightly below its written value, so it is no half at all
        // and rounds down to 1.00.
        QTest::newRow("1.005 held below") << 1.005 << 1.0;
    }
    void roundMoneyTakesHalvesToEven()
    {
        QFETCH(double, amount);
        QFETCH(double, rounded);
        // QCOMPARE allows doubles a tiny relative difference, so the result need not match the
        // literal bit for bit.
        QCOMPARE(TDMCommon::RoundMoney(amount), rounded);
    }

private:
    // The shared database of the running test function, built by its first case.
    TTestDataModule &Shared(const QStringList &setup)
    {
        // Only the first row of a function has its setup executed; the lists of later rows are
        // ignored. The setup must therefore be the same for every row.
        if (!m_shared)
            m_shared = std::make_unique<TTestDataModule>(QString(), setup);
        // The message record lives as long as the shared database, so without this a row would
        // also see the questions of the rows before it.
        m_shared->Env.Msgs().Clear();
        return *m_shared;
    }

    // Empty until a test calls Shared(); references it has returned become invalid once init() or
    // cleanupTestCase() resets it.
    std::unique_ptr<TTestDataModule> m_shared;
    // Name of the function m_shared belongs to. It starts empty, so the first init() always sees a
    // change.
    QString m_sharedFor;
};

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp file and
// not in a header.
QTEST_MAIN(TestDMCommon)
#include "tst_dmcommon.moc"
