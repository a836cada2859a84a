/*
 * Checks how the HotelSpider settings row and the two endpoint addresses of an ini file are read.
 * Each data row of the load test fills a fresh test database with its own inserts, has
 * LoadHotelSpiderConfig fill a struct, and compares that struct, flattened to one text, with the
 * expected text. The endpoint test needs only a temporary ini file.
 */
#include "interfaces/hotelspider/hsconfig.h"
#include "interfaces/hotelspider/hstest.h"

#include <QTest>

GASTRION_DB_TEST


class TestHSConfig : public QObject
{
    Q_OBJECT

private slots:
    // A skip here makes Qt Test pass over all test functions of the class, the endpoint test
    // included.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The expected text has 17 fields parted by '|', in the order in which load() joins them, so a
    // new field must go into both places and into each row here. Empty strings leave nothing
    // between the bars: "1|0|0|||||0" is number 1, version 0, client 0, four empty texts, then
    // date range 0.
    void load_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("loaded");
        const QString zero = S("0|0|0|||||0|0|0||0|0|0|0|0|0");
        QTest::newRow("no row") << QStringList() << zero;
        QTest::newRow("empty columns") << QStringList{S("insert into HOTELSPIDER (HS_NR) values (1)")}
                                       << S("1|0|0|||||0|0|0||0|0|0|0|0|0");
        // The two dates cover both output forms: midnight on 2026-12-01 is shown as the day alone,
        // 08:30 on 2026-12-02 with its time.
        QTest::newRow("every column")
            << QStringList{S("insert into HOTELSPIDER (HS_NR, HS_VERSION, HS_MANDANT, HS_HOTELCODE, "
                             "HS_HOTELNAME, HS_MSGID, HS_MSGPWD, HS_DATERANGE, HS_INTERVAL, HS_ACTIVE, "
                             "HS_LANGUAGE, HS_READRES, HS_READRESSTART, HS_SSL, HS_SYNC, HS_LASTSYNC, "
                             "HS_LOG) values (1, 4, 2, 'H1', 'Hotel Müller', 'id', 'pw', 30, 15, 1, "
                             "'de', 1, '%1', 1, 1, '%2', 1)")
                               .arg(TDateTime::fromDate(QDate(2026, 12, 1)).toSqlText(),
                                    TDateTime::fromDate(QDate(2026, 12, 2), QTime(8, 30)).toSqlText())}
            << S("1|4|2|H1|Hotel Müller|id|pw|30|15|1|de|1|2026-12-01|1|1|2026-12-02T08:30|1");
        // HS_ACTIVE 2, HS_READRES -1 and HS_LOG 7 must all come out as 1, while HS_SYNC 0 stays 0.
        QTest::newRow("switches other than 0 are on")
            << QStringList{S("insert into HOTELSPIDER (HS_NR, HS_ACTIVE, HS_READRES, HS_SSL, HS_SYNC, "
                             "HS_LOG) values (1, 2, -1, 1, 0, 7)")}
            << S("1|0|0|||||0|0|1||1|0|1|0|0|1");
        // The first row by number is the one used.
        QTest::newRow("two rows")
            << QStringList{S("insert into HOTELSPIDER (HS_NR, HS_HOTELCODE) values (2, 'zwei')"),
                           S("insert into HOTELSPIDER (HS_NR, HS_HOTELCODE) values (1, 'eins')")}
            << S("1|0|0|eins||||0|0|0||0|0|0|0|0|0");
    }
    // HotelCode is set beforehand so that "no row" also proves that loading clears old values: its
    // expected text has an empty code, not "vorher".
    void load()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, loaded);
        TTestDataModule m(QString(), rows);
        THotelSpiderConfig c;
        c.HotelCode = S("vorher");
        LoadHotelSpiderConfig(c);
        auto day = [](const TDateTime &d) {
            return d.isZero()             ? S("0")
                : d.time() == QTime(0, 0) ? d.date().toString(Qt::ISODate)
                                          : d.toString(S("yyyy-MM-ddTHH:mm"));
        };
        const QString got = QStringList{QString::number(c.Nr), QString::number(c.Version),
                                        QString::number(c.Mandant), c.HotelCode, c.HotelName,
                                        c.MsgID, c.MsgPwd, QString::number(c.DateRange),
                                        QString::number(c.Interval), QString::number(c.Active),
                                        c.Language, QString::number(c.ReadRes),
                                        day(c.ReadResFromDate), QString::number(c.SSL),
                                        QString::number(c.Sync), day(c.LastSync),
                                        QString::number(c.Log)}
                                .join(u'|');
        QCOMPARE(got, loaded);
    }

    void endpoints_fromTheIniFile()
    {
        QTemporaryDir dir;
        QFile ini(dir.filePath(S("gastrion.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[DATABASE]\nSERVER=\n[HotelSpider]\nOTAURL= https://cm.example/ota/ \n"
                  "OTAURLV3=https://cm.example/x/shared/ota/2009A/\n");
        // Closing writes out the buffered text before Read opens the file by name.
        ini.close();
        const THSEndpoints e = THSEndpoints::Read(ini.fileName());
        QCOMPARE(e.UrlV4, S("https://cm.example/ota/"));
        QCOMPARE(e.UrlV3, S("https://cm.example/x/shared/ota/2009A/"));
        QVERIFY(THSEndpoints::Read(dir.filePath(S("none.ini"))).UrlV4.isEmpty());
    }
};

QTEST_MAIN(TestHSConfig)
#include "tst_hsconfig.moc"
