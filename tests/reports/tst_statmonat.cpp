#include "common/queryplan.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/messages/workcontext.h"
#include "listtest.h"
#include "reports/statauslastung.h"
#include "reports/statgastvorschau.h"
#include "reports/statkategoriespiegel.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

namespace {

QString StatMonatDay(int year, int month, int day)
{
    return QStringLiteral("'%1-%2-%3 00:00:00.000'")
        .arg(year)
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

QString StatMonatRoom(int nr, const char *typ, int haus = 1, int statUse = 1, int inaktiv = 0)
{
    return QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP, OBJ_HAUS, "
                          "OBJ_AUSLASTUNG, OBJ_INAKTIV) values (%1, %1, 'Zimmer %1', '%2', %3, "
                          "%4, %5)")
        .arg(nr)
        .arg(QLatin1String(typ))
        .arg(haus)
        .arg(statUse)
        .arg(inaktiv);
}

// A reservation in October 2026 unless the months say otherwise; typ 0 firm, 1 option.
QString StatMonatRes(int nr, int obj, int vonMonth, int von, int bisMonth, int bis, int typ = 0,
                     int status = 1, int storno = 0, int year = 2026)
{
    return QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                          "RES_TYP, RES_STATUS, RES_DATASTORNO) values (%1, 1, %2, %3, %4, %5, %6, "
                          "%7)")
        .arg(nr)
        .arg(obj)
        .arg(StatMonatDay(year, vonMonth, von),
             StatMonatDay(bisMonth > 12 ? year + 1 : year, (bisMonth - 1) % 12 + 1, bis))
        .arg(typ)
        .arg(status)
        .arg(storno);
}

QString StatMonatDetail(int resNr, int month, int day, int erw, int ak1, int ak2, int year = 2026)
{
    return QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1, "
                          "RDET_ANZAK2) values (%1, %2, %3, %4, %5)")
        .arg(resNr)
        .arg(StatMonatDay(year, month, day))
        .arg(erw)
        .arg(ak1)
        .arg(ak2);
}

// October 2026. Categories DZ "Zweibett" and EZ "Allein" (names sort the other way round);
// SU has no room. Rooms 101-105 DZ, 401 DZ outside the occupancy figures, 501 DZ inactive,
// 201 EZ in house 2, 301 of a category without a row ("AA", first in the room order).
QStringList StatMonatSetup()
{
    return {
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Zweibett')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Allein')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('SU', 'Suite')",
        StatMonatRoom(101, "DZ"),
        StatMonatRoom(102, "DZ"),
        StatMonatRoom(103, "DZ"),
        StatMonatRoom(104, "DZ"),
        StatMonatRoom(105, "dz"),
        StatMonatRoom(401, "DZ", 1, 0),
        StatMonatRoom(501, "DZ", 1, 1, 1),
        StatMonatRoom(201, "EZ", 2),
        StatMonatRoom(301, "AA"),
        // 101: from September over the 1st and 2nd, then an overlapping stay to the 5th.
        StatMonatRes(1, 101, 9, 28, 10, 3),
        StatMonatDetail(1, 9, 28, 1, 0, 0),
        StatMonatRes(2, 101, 10, 2, 10, 5, 0, 0),
        StatMonatDetail(2, 10, 2, 2, 0, 0),
        StatMonatDetail(2, 10, 4, 1, 1, 0),
        // 102: into November; one departing on the 1st; a cancelled one.
        StatMonatRes(3, 102, 10, 30, 11, 2),
        StatMonatDetail(3, 10, 30, 2, 0, 0),
        StatMonatRes(12, 102, 9, 25, 10, 1),
        StatMonatDetail(12, 9, 25, 2, 0, 0),
        StatMonatRes(11, 102, 10, 1, 10, 5, 0, 1, 1),
        StatMonatDetail(11, 10, 1, 2, 0, 0),
        // 103: a firm offer; 104: an option; 105: a no-show.
        StatMonatRes(4, 103, 10, 10, 10, 13, 0, 6),
        StatMonatDetail(4, 10, 10, 2, 0, 0),
        StatMonatRes(5, 104, 10, 10, 10, 12, 1, 0),
        StatMonatDetail(5, 10, 10, 2, 0, 0),
        StatMonatRes(6, 105, 10, 20, 10, 22, 0, 5),
        StatMonatDetail(6, 10, 20, 2, 0, 0),
        // Without a room; all month in 401; 501 inactive; 301 of the unknown category.
        StatMonatRes(7, 0, 10, 5, 10, 7, 0, 0),
        StatMonatRes(9, 401, 10, 1, 11, 1),
        StatMonatDetail(9, 10, 1, 1, 0, 0),
        StatMonatRes(14, 501, 10, 1, 10, 3),
        StatMonatRes(13, 301, 10, 1, 10, 3),
        // 201 (house 2): 2 adults and a child of class 2 from the 10th to the 13th.
        StatMonatRes(10, 201, 10, 10, 10, 13),
        StatMonatDetail(10, 10, 10, 2, 0, 1),
        // February 2027 in 101, over the month's end.
        StatMonatRes(20, 101, 2, 27, 3, 3, 0, 1, 0, 2027),
    };
}

TStatMonatAuswahl StatMonatOktober(bool optionen = true, int haus = 0)
{
    return {{10, 2026}, optionen, haus};
}

// A question answered as stated while the object lives.
struct StatMonatAnswer
{
    std::shared_ptr<TWorkContext> Context;
    TUseWorkContext Use;
    explicit StatMonatAnswer(int answer)
        : Context(TWorkContext::ForWorker({{StatZimmerFehltFrage, answer}})), Use(Context)
    {
    }
};

QString StatMissingRoom()
{
    return StatMonatRes(8, 999, 10, 15, 10, 16) + QStringLiteral(";")
        + StatMonatRes(15, 999, 10, 20, 10, 21);
}

} // namespace

class TestStatMonat : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), StatMonatSetup());
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void occupancyMarksEachNightOnce_data()
    {
        QTest::addColumn<bool>("optionen");
        QTest::addColumn<int>("haus");
        QTest::addColumn<QStringList>("records");
        // room|day 1|2|3|4|10|11|20|21|30|31|sum
        QTest::newRow("every type, every house")
            << true << 0
            << QStringList({"101|1|1|1|1|0|0|0|0|0|0|4", "102|0|0|0|0|0|0|0|0|1|1|2",
                            "103|0|0|0|0|0|0|0|0|0|0|0", "104|0|0|0|0|1|1|0|0|0|0|2",
                            "105|0|0|0|0|0|0|1|1|0|0|2", "501|1|1|0|0|0|0|0|0|0|0|2",
                            "301|1|1|0|0|0|0|0|0|0|0|2", "201|0|0|0|0|1|1|0|0|0|0|3"});
        QTest::newRow("firm only: the option marks nothing")
            << false << 0
            << QStringList({"101|1|1|1|1|0|0|0|0|0|0|4", "102|0|0|0|0|0|0|0|0|1|1|2",
                            "103|0|0|0|0|0|0|0|0|0|0|0", "104|0|0|0|0|0|0|0|0|0|0|0",
                            "105|0|0|0|0|0|0|1|1|0|0|2", "501|1|1|0|0|0|0|0|0|0|0|2",
                            "301|1|1|0|0|0|0|0|0|0|0|2", "201|0|0|0|0|1|1|0|0|0|0|3"});
        QTest::newRow("house 2") << true << 2 << QStringList({"201|0|0|0|0|1|1|0|0|0|0|3"});
    }
    void occupancyMarksEachNightOnce()
    {
        QFETCH(bool, optionen);
        QFETCH(int, haus);
        QFETCH(QStringList, records);
        const auto src = AuslastungSource(StatMonatOktober(optionen, haus));
        QVERIFY(src);
        // The room order is category, number: "dz" sorts with "DZ", "AA" before them on
        // PostgreSQL and SQLite alike only when compared without case, so compare as a set.
        QStringList got
            = ListTest::Records(*src,
                                {"Objekt.Nr", "Tag.1", "Tag.2", "Tag.3", "Tag.4", "Tag.10",
                                 "Tag.11", "Tag.20", "Tag.21", "Tag.30", "Tag.31", "Tag.Summe"},
                                m_dm->Env.Home());
        got.sort();
        records.sort();
        QCOMPARE(got, records);
        QCOMPARE(ListTest::Records(
                     *src, {"Parameter.Tage", "Parameter.Filter.Haus", "Parameter.Option.Optionen"},
                     m_dm->Env.Home())
                     .value(0),
                 QStringLiteral("31|%1|%2").arg(haus).arg(optionen ? "Ja" : "Nein"));
    }

    void februaryEndsOnThe28th()
    {
        const auto src = AuslastungSource({{2, 2027}, true, 0});
        QVERIFY(src);
        const QStringList rows = ListTest::Records(
            *src,
            {"Objekt.Nr", "Tag.27", "Tag.28", "Tag.29", "Tag.30", "Tag.31", "Tag.Summe",
             "Parameter.Tage", "Parameter.Wochentag.Tag.1", "Parameter.Wochentag.Tag.28",
             "Parameter.Wochentag.Tag.29", "Parameter.Wochentag.Tag.31"},
            m_dm->Env.Home());
        // 1 February 2027 is a Monday, the 28th a Sunday.
        QVERIFY2(rows.contains(QStringLiteral("101|1|1|0|0|0|2|28|1|7|7|7")),
                 qPrintable(rows.join(QLatin1Char('\n'))));
    }

    void forecastCarriesTheDetailOfEachNight()
    {
        const auto src = GastvorschauSource(StatMonatOktober());
        QVERIFY(src);
        QStringList got = ListTest::Records(
            *src,
            {"Objekt.Nr", "Tag.1.AnzErw", "Tag.2.AnzErw", "Tag.3.AnzErw", "Tag.4.AnzErw",
             "Tag.4.AnzAK1", "Tag.10.AnzErw", "Tag.10.AnzAK2", "Tag.12.AnzAK2", "Tag.20.AnzErw",
             "Tag.Summe.AnzErw", "Tag.Summe.AnzAK1", "Tag.Summe.AnzAK2", "Tag.Summe.Gesamt"},
            m_dm->Env.Home());
        got.sort();
        QStringList expected = {
            // 1 adult, then 1 + 2 on the shared 2nd, 2, then 1 adult and a child from the 4th.
            "101|1|3|2|1|1|0|0|0|0|7|1|0|8",
            "102|0|0|0|0|0|0|0|0|0|4|0|0|4",
            // The offer brings nobody, the option does, the no-show does not.
            "103|0|0|0|0|0|0|0|0|0|0|0|0|0",
            "104|0|0|0|0|0|2|0|0|0|4|0|0|4",
            "105|0|0|0|0|0|0|0|0|0|0|0|0|0",
            // Inactive and unknown-category rooms take part; 301 and 501 have no details.
            "301|0|0|0|0|0|0|0|0|0|0|0|0|0",
            "501|0|0|0|0|0|0|0|0|0|0|0|0|0",
            // 2 adults and a class-2 child for three nights.
            "201|0|0|0|0|0|2|1|1|0|6|0|3|9",
        };
        expected.sort();
        QCOMPARE(got, expected);
    }

    void mirrorCountsRoomsAndReservationsPerNight()
    {
        const auto src = KategoriespiegelSource(StatMonatOktober());
        QVERIFY(src);
        QCOMPARE(
            ListTest::Records(*src,
                              {"Satzart", "Kategorie.KurzBez", "Kategorie.Bez", "Kategorie.Anzahl",
                               "Summe.Bez", "Kategorie.Tag.1", "Kategorie.Tag.2", "Kategorie.Tag.5",
                               "Kategorie.Tag.10", "Kategorie.Tag.30", "Summe.Tag.1", "Summe.Tag.5",
                               "Summe.Tag.10", "Summe.Tag.11", "Summe.Tag.12"},
                              m_dm->Env.Home()),
            QStringList({
                // DZ: 101-105 and 401; 501 is inactive, 301's category is unknown.
                "D|DZ|Zweibett|6||2|2|1|2|2|0|0|0|0|0",
                "D|EZ|Allein|1||0|0|0|1|0|0|0|0|0|0",
                // The firm offer counts once, as an offer.
                "S|||0|Angebote|0|0|0|0|0|0|0|1|1|1",
                "S|||0|Optionen|0|0|0|0|0|0|0|1|1|0",
                "S|||0|Fest/Definitiv|0|0|0|0|0|4|1|2|2|2",
                "S|||0|Überbuchungen|0|0|0|0|0|0|1|0|0|0",
            }));
    }

    void missingRoomIsAskedOncePerRoom_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("printed");
        QTest::newRow("yes: passed over") << int(mrYes) << true;
        QTest::newRow("no: nothing printed") << int(mrNo) << false;
    }
    void missingRoomIsAskedOncePerRoom()
    {
        QFETCH(int, answer);
        QFETCH(bool, printed);
        m_dm->Db->Exec(StatMissingRoom().split(QLatin1Char(';')));
        using TSource = std::function<std::optional<TReportSource>(const TStatMonatAuswahl &)>;
        for (const TSource &source : {TSource(AuslastungSource), TSource(GastvorschauSource),
                                      TSource(KategoriespiegelSource)}) {
            StatMonatAnswer a(answer);
            const auto src = source(StatMonatOktober());
            QCOMPARE(bool(src), printed);
            QCOMPARE(a.Context->Messages().size(), 1);
            QCOMPARE(a.Context->Messages().first().Text,
                     QStringLiteral("Eine Reservierung konnte nicht erfolgreich zugeordnet "
                                    "werden! Soll diese Reservierung ignoriert werden?"));
        }
        // A chosen house leaves the reservation of a room that no longer exists out unasked.
        StatMonatAnswer a(mrNo);
        QVERIFY(AuslastungSource(StatMonatOktober(true, 1)));
        QVERIFY(a.Context->Messages().isEmpty());
    }

    void shippedLayoutsPrint_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("occupancy") << 0 << "Auslastungsstatistik.lst"
                                   << "Zimmer 101";
        QTest::newRow("forecast") << 1 << "Gastvorschau.lst"
                                  << "Zimmer 201";
        QTest::newRow("mirror") << 2 << "Kategoriespiegel.lst"
                                << "Überbuchungen";
    }
    void shippedLayoutsPrint()
    {
        QFETCH(int, list);
        QFETCH(QString, file);
        QFETCH(QString, text);
        const auto src = list == 0 ? AuslastungSource(StatMonatOktober())
            : list == 1            ? GastvorschauSource(StatMonatOktober())
                                   : KategoriespiegelSource(StatMonatOktober());
        QVERIFY(src);
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(*src, file, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(printed.contains(text), qPrintable(printed.join(QLatin1Char('|'))));
        QVERIFY(printed.contains(QStringLiteral("Oktober 2026")));
    }

    // A month's reservations are reached through the index led by the departure, whose
    // columns answer the whole test: not by walking the arrivals or the rooms through the
    // years before the month.
    void monthIsReachedPastTheHistory_data()
    {
        QTest::addColumn<bool>("details");
        QTest::newRow("occupancy") << false;
        QTest::newRow("forecast with details") << true;
    }
    void monthIsReachedPastTheHistory()
    {
        QFETCH(bool, details);
        std::optional<TReportSource> src;
        QString sql = StatementRunWith(QStringLiteral(" from RES r "), [&] {
            src = details ? GastvorschauSource(StatMonatOktober())
                          : AuslastungSource(StatMonatOktober());
        });
        QVERIFY(src);
        QVERIFY(!sql.isEmpty());
        sql.replace(QStringLiteral(":VON"), QStringLiteral("'2026-10-01 00:00:00.000'"));
        sql.replace(QStringLiteral(":NACH"), QStringLiteral("'2026-11-01 00:00:00.000'"));
        // The server weighs the years before the month against those after it by its
        // statistics: either way it seeks the month's edge, it does not read all of RES.
        const QString plan = QueryPlan(m_dm->Conn(), sql);
        const QRegularExpression seeks(
            TestOnPostgres() ? QStringLiteral("Index Cond: \\(+res_(bis >=|von <)")
                             : QStringLiteral("^SEARCH r USING COVERING INDEX \\w+ \\(RES_BIS>\\?\\)$"),
            QRegularExpression::MultilineOption);
        QVERIFY2(seeks.match(plan).hasMatch(), qPrintable(plan));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestStatMonat)
#include "tst_statmonat.moc"
