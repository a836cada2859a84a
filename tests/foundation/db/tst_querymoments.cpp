// Moments read through TQuery are the wall-clock values that were stored, whatever the local
// zone of the workstation: PostgreSQL's driver hands them over in local time, and TQuery counts
// them back (remembering what it counted), also in the hour that the end of summer time repeats.
// TQuery reads the server's text of a moment in UTC itself; any other form (a session in
// another zone) goes the driver's way, and a null stays a null.

#include "common/processzone.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"

#include <QTest>

#include <ctime>

GASTRION_DB_TEST

namespace {

const QString kMomentTables = QStringLiteral(R"(
TABLE TESTMOMENT
KEY TM_NR
COL TM_NR    integer    "Nummer"  mandatory
COL TM_AM    datetime   "am"
COL TM_BIS   datetime   "bis"
)");

TDateTime Moment(const QString &text)
{
    return *TDateTime::fromSqlText(text);
}

} // namespace

class TestQueryMoments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void readsWhatWasStored_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("moments");
        // In Berlin 00:30 and 01:30 UTC on 25 October 2026 are both 02:30 local time, once in
        // summer time and once after it; each is read as itself, in either order.
        const QStringList repeated = {"2026-10-25 00:30:00.000", "2026-10-25 01:30:00.000",
                                      "2026-10-25 00:30:00.000", "2026-10-25 02:30:00.000"};
        QTest::newRow("Berlin, repeated hour") << QByteArray("Europe/Berlin") << repeated;
        QTest::newRow("Berlin, repeated hour, standard time first")
            << QByteArray("Europe/Berlin")
            << QStringList {"2026-10-25 01:30:00.000", "2026-10-25 00:30:00.000"};
        QTest::newRow("Berlin, hour skipped in spring")
            << QByteArray("Europe/Berlin")
            << QStringList {"2026-03-29 01:30:00.000", "2026-03-29 02:30:00.000",
                            "2026-03-29 00:30:00.000"};
        QTest::newRow("New York, times of day and day zero")
            << QByteArray("America/New_York")
            << QStringList {"2026-11-01 05:30:00.000", "2026-11-01 06:30:00.000",
                            "1899-12-30 00:00:00.000", "2026-07-01 23:59:59.999"};
        QTest::newRow("UTC") << QByteArray("UTC")
                             << QStringList {"2026-10-25 00:30:00.000", "2026-10-25 01:30:00.000"};
        QTest::newRow("Berlin, midnights and fractions of a second")
            << QByteArray("Europe/Berlin")
            << QStringList {"2026-03-29 00:00:00.000", "2026-10-25 00:00:00.000",
                            "2026-06-15 14:30:00.500", "2026-06-15 14:30:00.050",
                            "2026-06-15 14:30:00.001", "2028-02-29 23:59:59.999"};
        // Before the zone's rules began (local mean time), its first summer time, the double
        // summer time of 1945, just before the epoch and the ends of the years a date may have.
        QTest::newRow("Berlin, long ago and far ahead")
            << QByteArray("Europe/Berlin")
            << QStringList {"1893-03-31 23:30:00.000", "1893-04-01 00:00:00.000",
                            "1916-04-30 23:00:00.000", "1945-05-24 02:00:00.000",
                            "1969-12-31 23:59:59.999", "1970-01-01 00:00:00.000",
                            "0001-01-01 00:00:00.000", "9999-12-31 23:59:59.999",
                            "2100-07-01 12:00:00.000"};
    }
    void readsWhatWasStored()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, moments);
        TTestDataModule m(kMomentTables);
        TQuery insert(m.Conn(),
                      QStringLiteral("insert into TESTMOMENT (TM_NR, TM_AM) values (:NR, :AM)"));
        for (int i = 0; i < moments.size(); ++i) {
            insert.SetParam(QStringLiteral("NR"), i);
            insert.SetParam(QStringLiteral("AM"), QVariant::fromValue(Moment(moments[i])));
            insert.ExecSQL();
        }

        const TProcessZone local(zone);
        // Read twice: the second pass meets every moment already counted once.
        for (int pass = 0; pass < 2; ++pass) {
            TQuery q(m.Conn(),
                     QStringLiteral("select TM_NR, TM_AM from TESTMOMENT order by TM_NR"));
            QStringList read;
            for (q.Open(); !q.Eof(); q.Next())
                read << q.AsDateTime(QStringLiteral("TM_AM")).toSqlText();
            QCOMPARE(read, moments);
        }
    }

    // Two moments a row, nulls among them (moment columns are never null in a table; an outer
    // join brings them): read as the rows come and read whole (walked twice), each column keeps
    // its own value, a null stays a null and day zero ("no date") stays a value.
    void readsNullsBesideMoments()
    {
        TTestDataModule m(kMomentTables);
        TQuery insert(m.Conn(), QStringLiteral("insert into TESTMOMENT (TM_NR, TM_AM, TM_BIS) "
                                               "values (:NR, :AM, :BIS)"));
        const QList<QPair<QString, QString>> stored = {
            {"2026-10-25 00:30:00.000", "2026-10-27 00:00:00.000"},
            {"2026-10-25 00:00:00.000", "1899-12-30 00:00:00.000"},
            {"1899-12-30 00:00:00.000", "1969-12-31 13:45:00.000"}};
        for (int i = 0; i < stored.size(); ++i) {
            insert.SetParam(QStringLiteral("NR"), i);
            insert.SetParam(QStringLiteral("AM"), QVariant::fromValue(Moment(stored[i].first)));
            insert.SetParam(QStringLiteral("BIS"), QVariant::fromValue(Moment(stored[i].second)));
            insert.ExecSQL();
        }
        // Row 1 without its end, row 2 without its start.
        const QList<QPair<QString, QString>> expected = {
            stored[0], {stored[1].first, QString()}, {QString(), stored[2].second}};
        const TProcessZone local("Europe/Berlin");
        for (const bool whole : {false, true}) {
            TQuery q(m.Conn(),
                     QStringLiteral("select s.TM_AM, t.TM_NR, e.TM_BIS from TESTMOMENT t "
                                    "left join TESTMOMENT s on s.TM_NR = t.TM_NR and t.TM_NR <> 2 "
                                    "left join TESTMOMENT e on e.TM_NR = t.TM_NR and t.TM_NR <> 1 "
                                    "order by t.TM_NR"));
            q.SetReadWhole(whole);
            q.Open();
            for (int walk = 0; walk < (whole ? 2 : 1); ++walk) {
                if (walk == 1)
                    q.First();
                QList<QPair<QString, QString>> read;
                for (; !q.Eof(); q.Next()) {
                    QPair<QString, QString> row;
                    for (const int column : {0, 2}) {
                        const QVariant v = q.Field(column);
                        const QString text = v.isNull() ? QString()
                                                        : VariantToDateTime(v).toSqlText();
                        (column == 0 ? row.first : row.second) = text;
                    }
                    read << row;
                }
                QCOMPARE(read, expected);
            }
        }
    }

    // A session in another zone than the program's hands moments over with its offset; they
    // are still read as the values that were stored.
    void readsInAnotherSessionZone()
    {
        TTestDataModule m(kMomentTables);
        if (DbKindOf(m.Conn()) != TDbKind::Postgres)
            QSKIP("server sessions only");
        const QStringList moments = {"2026-10-25 00:30:00.000", "2026-10-25 01:30:00.000",
                                     "2026-06-15 14:30:00.500", "1969-12-31 23:00:00.000"};
        TQuery insert(m.Conn(),
                      QStringLiteral("insert into TESTMOMENT (TM_NR, TM_AM) values (:NR, :AM)"));
        for (int i = 0; i < moments.size(); ++i) {
            insert.SetParam(QStringLiteral("NR"), i);
            insert.SetParam(QStringLiteral("AM"), QVariant::fromValue(Moment(moments[i])));
            insert.ExecSQL();
        }
        SqlRun(m.Conn(), QStringLiteral("SET TIME ZONE 'America/New_York'"));
        QStringList read;
        {
            TQuery q(m.Conn(), QStringLiteral("select TM_AM from TESTMOMENT order by TM_NR"));
            for (q.Open(); !q.Eof(); q.Next())
                read << q.AsDateTime(QStringLiteral("TM_AM")).toSqlText();
        }
        SqlRun(m.Conn(), QStringLiteral("SET TIME ZONE 'UTC'"));
        QCOMPARE(read, moments);
    }
};

QTEST_GUILESS_MAIN(TestQueryMoments)
#include "tst_querymoments.moc"
