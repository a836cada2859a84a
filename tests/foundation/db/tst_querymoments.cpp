// Moments read through TQuery are the wall-clock values that were stored, whatever the local
// zone of the workstation: PostgreSQL's driver hands them over in local time, and TQuery counts
// them back (remembering what it counted), also in the hour that the end of summer time repeats.

#include "common/testdb.h"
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
)");

TDateTime Moment(const QString &text)
{
    return *TDateTime::fromSqlText(text);
}

// Sets the process's local zone for the lifetime of the object.
class TLocalZone
{
public:
    explicit TLocalZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TLocalZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_previous;
};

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

        const TLocalZone local(zone);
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
};

QTEST_GUILESS_MAIN(TestQueryMoments)
#include "tst_querymoments.moc"
