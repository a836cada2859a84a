/*
 * Checks HotelZone::IsPlaceName from two sides. A fixed table of spellings pins what it accepts
 * and refuses, and a walk over the zone names of a PostgreSQL server compares it with real data.
 * The table needs nothing but the function itself. The walk opens a data module, asks the server
 * which of its zone names are abbreviations too, and judges each name as it is read. Names the
 * table does not think of are thus still met on the server.
 */
#include "common/testdb.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"

#include <QTest>

GASTRION_DB_TEST

class tst_HotelZone : public QObject
{
    Q_OBJECT

private slots:
    // A skip in initTestCase makes Qt Test leave out all test functions of the class, so the
    // spelling table is left out as well, though it asks no database anything.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The one rule of what a hotel's zone is: a place of the zone database, by an area and a
    // location or by an old name of a country or place; never a machine's setting, a rule, a
    // copy under posix/ or right/, or a name that is an abbreviation as well.
    void aHotelsZoneIsAPlace_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("place");
        // Each name is its own row label, so a failure shows the spelling at once. The lower-case
        // "europe/berlin" and the last entry with blanks around it belong here: neither case nor
        // surrounding blanks may turn a place into a refusal.
        for (const char *name : {"Europe/Berlin",
                                 "europe/berlin",
                                 "America/Argentina/Buenos_Aires",
                                 "America/Port-au-Prince",
                                 "Atlantic/Reykjavik",
                                 "Antarctica/DumontDUrville",
                                 "Arctic/Longyearbyen",
                                 "Indian/Mauritius",
                                 "Pacific/Auckland",
                                 "Australia/Sydney",
                                 "Africa/Abidjan",
                                 "Asia/Tokyo",
                                 "US/Eastern",
                                 "US/East-Indiana",
                                 "Canada/Atlantic",
                                 "Brazil/East",
                                 "Chile/EasterIsland",
                                 "Mexico/General",
                                 "Japan",
                                 "GB",
                                 "GB-Eire",
                                 "NZ",
                                 "NZ-CHAT",
                                 "W-SU",
                                 "PRC",
                                 "ROK",
                                 "Iceland",
                                 "Navajo",
                                 " Europe/Berlin "})
            QTest::newRow(name) << QString::fromUtf8(name) << true;
        // Near misses of the names above. "Europe/Berlin" is a place, but "Europe", "Europe/",
        // "/Berlin" and "Europe//Berlin" each lack a part or have an empty one. "Mars/Olympus" has
        // the right form with an unknown area, and "Etc/UTC" has area form but names no place.
        // "US" is refused although "GB" is taken, so a short name does not pass for its length
        // alone.
        for (const char *name : {"posix/CET",
                                 "posix/Europe/Berlin",
                                 "right/Europe/Berlin",
                                 "Etc/UTC",
                                 "Etc/GMT+5",
                                 "Etc/GMT-14",
                                 "etc/utc",
                                 "EST5EDT",
                                 "CST6CDT",
                                 "PST8PDT",
                                 "MST7MDT",
                                 "Factory",
                                 "localtime",
                                 "posixrules",
                                 "CET",
                                 "EST",
                                 "MET",
                                 "EET",
                                 "WET",
                                 "MST",
                                 "HST",
                                 "UTC",
                                 "UCT",
                                 "Universal",
                                 "Zulu",
                                 "GMT",
                                 "GMT0",
                                 "GMT+0",
                                 "GMT-0",
                                 "Greenwich",
                                 "1",
                                 "-3",
                                 "UTC+1",
                                 "CET-1CEST,M3.5.0,M10.5.0/3",
                                 "INTERVAL '01:00:00'",
                                 "Mars/Olympus",
                                 "Europe",
                                 "Europe/",
                                 "/Berlin",
                                 "Europe//Berlin",
                                 "Europe/Berlin/",
                                 "US",
                                 "SystemV/EST5",
                                 ""})
            QTest::newRow(*name ? name : "(empty)") << QString::fromUtf8(name) << false;
    }
    void aHotelsZoneIsAPlace()
    {
        QFETCH(QString, zone);
        QFETCH(bool, place);
        // Compares instead of verifying, so one function serves both lists and a failure shows
        // which way the answer went wrong.
        QCOMPARE(HotelZone::IsPlaceName(zone), place);
    }

    // The server's zone database holds no name the rule takes that is an abbreviation as well
    // (which "at time zone" would read as the abbreviation's fixed offset), and the rule takes
    // each place the server lists by area.
    void theServersAbbreviationsAreNoPlaces()
    {
        // The views pg_timezone_names and pg_timezone_abbrevs exist on PostgreSQL, so there is
        // nothing to walk on another database.
        if (!TestOnPostgres())
            QSKIP("the server's zone database");
        TTestDataModule m;
        // One row for each zone name, with a flag that says whether some abbreviation is spelled
        // the same. Both sides are lowered because case does not tell a zone name from an
        // abbreviation. The exists keeps a name to one row even if several abbreviations match.
        TQuery q(m.Conn(),
                 QStringLiteral("select n.name as NAME, exists (select 1 from pg_timezone_abbrevs "
                                "a where lower(a.abbrev) = lower(n.name)) as ABBREV from "
                                "pg_timezone_names n order by n.name"));
        int places = 0;
        for (q.Open(); !q.Eof(); q.Next()) {
            const QString name = q.AsString(QStringLiteral("NAME"));
            // The three prefixes are areas where each listed name has to be a place. Names under
            // "Etc/" or "posix/" do not start with them, so nothing demands that the rule take
            // those.
            const bool byArea = name.startsWith(QStringLiteral("Europe/"))
                || name.startsWith(QStringLiteral("America/"))
                || name.startsWith(QStringLiteral("Pacific/"));
            if (byArea)
                QVERIFY2(HotelZone::IsPlaceName(name), qPrintable(name));
            // The opposite demand, for names of any area: a name such as "CET", which is an
            // abbreviation too, has to be refused.
            if (q.AsBoolean(QStringLiteral("ABBREV")))
                QVERIFY2(!HotelZone::IsPlaceName(name), qPrintable(name));
            // Counts the accepted names of all areas, not just of the three above.
            places += HotelZone::IsPlaceName(name) ? 1 : 0;
        }
        q.Close();
        // Guards against a hollow pass: with an empty or very short list the checks in the loop
        // would hardly run and nothing would fail. More than 300 accepted names show that a full
        // zone database was walked.
        QVERIFY2(places > 300, qPrintable(QString::number(places)));
    }
};

QTEST_GUILESS_MAIN(tst_HotelZone)
#include "tst_hotelzone.moc"
