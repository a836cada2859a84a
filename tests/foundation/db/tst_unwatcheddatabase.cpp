#include "common/testdb.h"

#include <QTemporaryDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Databases handed out while it lives are those of a benchmark (scripts/bench).
class TUnwatchedRun
{
public:
    TUnwatchedRun() { qputenv("GASTRION_TEST_PG_UNWATCHED", "1"); }
    ~TUnwatchedRun() { qunsetenv("GASTRION_TEST_PG_UNWATCHED"); }
    TUnwatchedRun(const TUnwatchedRun &) = delete;
    TUnwatchedRun &operator=(const TUnwatchedRun &) = delete;
};

qlonglong UnwatchedValue(const TTestDatabase &db, const QString &sql)
{
    const QString conn = QStringLiteral("unwatched-read");
    qlonglong value = -1;
    {
        const QSqlDatabase c = db.OpenConnection(conn);
        QSqlQuery q = SqlRun(c, sql);
        if (q.next())
            value = q.value(0).toLongLong();
    }
    CloseDatabase(conn);
    return value;
}

// Triggers of the tests' bookkeeping on the database's tables and on its schema.
qlonglong BookkeepingTriggers(const TTestDatabase &db)
{
    return UnwatchedValue(
        db, QStringLiteral("select (select count(*) from pg_trigger where tgname like 'gastrion_test%') "
                           "+ (select count(*) from pg_event_trigger where evtname like "
                           "'gastrion_test%')"));
}

// What the changes below touch: customers, one counter, the salutations.
const QString kUnwatchedState = QStringLiteral(
    "select (select count(*) from KND) * 1000000 + (select DD_AUTOINCVALUE from DD where "
    "DD_TBLNAME = 'BUCH' and DD_FIELDNAME = 'BUCH_NR') * 1000 + (select count(*) from ANREDE)");

} // namespace

class TestUnwatchedDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        if (!TestOnPostgres())
            QSKIP("Only the PostgreSQL copies carry the tests' bookkeeping");
    }

    // A benchmark measures the tables as a hotel has them: no trigger runs beside a statement.
    void benchmarkDatabasesCarryNoTestTriggers()
    {
        QTemporaryDir dir;
        {
            const TTestDatabase watched(dir.filePath(QStringLiteral("watched")));
            QVERIFY(BookkeepingTriggers(watched) > 0);
        }
        const TUnwatchedRun run;
        const TTestDatabase unwatched(dir.filePath(QStringLiteral("unwatched")));
        QCOMPARE(BookkeepingTriggers(unwatched), 0);
    }

    // Without the notes a copy handed out again is reset whole: nothing one benchmark stored,
    // changed or deleted reaches the next.
    void theNextBenchmarkGetsTheDatabaseAsBuilt()
    {
        const TUnwatchedRun run;
        QTemporaryDir dir;
        QString name;
        qlonglong built = -1;
        {
            const TTestDatabase db(dir.filePath(QStringLiteral("first")));
            name = db.Settings().DATABASE;
            built = UnwatchedValue(db, kUnwatchedState);
            QVERIFY(UnwatchedValue(db, QStringLiteral("select count(*) from ANREDE")) > 0);
            db.Exec({QStringLiteral("insert into KND (KND_NR, KND_TYP, KND_NAME1) values (4711, 0, 'Gast')"),
                     QStringLiteral("update DD set DD_AUTOINCVALUE = 999 where DD_TBLNAME = 'BUCH' "
                                    "and DD_FIELDNAME = 'BUCH_NR'"),
                     QStringLiteral("delete from ANREDE")});
            QVERIFY(UnwatchedValue(db, kUnwatchedState) != built);
        }
        const TTestDatabase again(dir.filePath(QStringLiteral("again")));
        QCOMPARE(again.Settings().DATABASE, name);
        QCOMPARE(UnwatchedValue(again, kUnwatchedState), built);
        QCOMPARE(BookkeepingTriggers(again), 0);
    }
};

QTEST_MAIN(TestUnwatchedDatabase)
#include "tst_unwatcheddatabase.moc"
