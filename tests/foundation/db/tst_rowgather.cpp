// The rows a save gathers: on the server they go in one statement and are stored as the row
// mapper's own insert stores them, NULLs, texts to escape and amounts of every digit included;
// the guard's lock refuses when it finds no row. The embedded database gathers nothing.
// Stored rows brought to new values, on both databases, take only what differs.

#include "common/storedres.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/rowgather.h"
#include "foundation/db/statementhook.h"

#include "db/rows/RES.h"
#include "db/rows/RESDET.h"

#include <QSqlRecord>
#include <QTest>

#include <map>
#include <memory>

GASTRION_DB_TEST

namespace {
namespace R = tbl::RES;
namespace D = tbl::RESDET;

int Scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

// The reservations 1, 2, ... are stored as the mapper's own insert stores the rows given: each
// is inserted so under its number plus 10, and the two compare equal, cell by cell.
void StoredAsTheMappersInsertStores(const QSqlDatabase &db, std::vector<R::TRow> rows)
{
    for (R::TRow &row : rows) {
        row.RES_NR += 10;
        TQuery q(db, R::InsertSql());
        R::Bind(q, row);
        q.ExecSQL();
    }
    for (int nr = 1; nr <= int(rows.size()); ++nr)
        QCOMPARE(StoredReservation(db, nr), StoredReservation(db, nr + 10));
}

// The statements of a connection, kept as a save keeps them.
class TKept
{
public:
    explicit TKept(const QSqlDatabase &db) : m_db(db) { }
    TQuery &operator()(const QString &sql)
    {
        auto &q = m_queries[sql];
        if (!q)
            q = std::make_unique<TQuery>(m_db, sql);
        return *q;
    }

private:
    QSqlDatabase m_db;
    std::map<QString, std::unique_ptr<TQuery>> m_queries;
};

struct EMissing
{
};

} // namespace

class TestRowGather : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { BeforeSqlStatement = nullptr; }

    void onlyTheServerGathers()
    {
        TTestDataModule m;
        TKept kept(m.Conn());
        QCOMPARE(TRowGather::Current(), nullptr);
        {
            TRowGather outer(m.Conn(), std::ref(kept));
            QCOMPARE(TRowGather::Current(), TestOnPostgres() ? &outer : nullptr);
            {
                TRowGather inner(m.Conn(), std::ref(kept));
                QCOMPARE(TRowGather::Current(), TestOnPostgres() ? &inner : nullptr);
            }
            QCOMPARE(TRowGather::Current(), TestOnPostgres() ? &outer : nullptr);
        }
        QCOMPARE(TRowGather::Current(), nullptr);
    }

    // Rows of two tables in one statement, each stored as the mapper's insert stores it.
    void theRowsGoInOneStatementAsTheMapperWouldStoreThem()
    {
        if (!TestOnPostgres())
            QSKIP("The embedded database gathers nothing.");
        TTestDataModule m;
        TKept kept(m.Conn());
        std::vector<R::TRow> rows(4);
        rows[0].RES_HINWEIS = QStringLiteral("Er sagte \"Hallo\" \\ und\r\nTschüss\t\x01 ☕ 𝄞");
        rows[0].RES_VON = TDateTime::fromDate(QDate(2027, 3, 1), QTime(14, 30, 15, 250));
        rows[0].RES_ID = 77;
        rows[1].RES_BEMERKUNG = QStringLiteral("{\"a\":[1,2]}, (3)");
        rows[1].RES_ID = {}; // NULL
        rows[2].RES_OBJTYP = QString();
        rows[3].RES_OBJ = -2147483647;
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].RES_NR = int(i) + 1;
            rows[i].RES_OVGUID = QStringLiteral("{11111111-2222-4333-8444-55555555555%1}").arg(i);
        }
        std::vector<D::TRow> details(2);
        details[0].RDET_RESNR = 1;
        details[0].RDET_PREIS = 0.1 + 0.2;
        details[1].RDET_RESNR = 2;
        details[1].RDET_PREIS = 1e-9;
        int statements = 0;
        BeforeSqlStatement = [&](const QString &) { ++statements; };
        {
            TRowGather gather(m.Conn(), std::ref(kept));
            gather.Add(R::TABLE, R::Columns, rows, R::Bind);
            gather.Add(D::TABLE, D::Columns, details, D::Bind);
            gather.Run();
        }
        BeforeSqlStatement = nullptr;
        QCOMPARE(statements, 1);
        StoredAsTheMappersInsertStores(m.Conn(), rows);
        QSqlQuery q = SqlRun(m.Conn(),
                             QStringLiteral("select RDET_PREIS from RESDET order by "
                                            "RDET_RESNR"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 0.1 + 0.2);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 1e-9);
    }

    // Stored rows take the values of the rows given where they differ, a change of letter
    // case alone and NULLs included, and end as the mapper's insert of those rows stores them;
    // a row that holds every value already is not written.
    void storedRowsTakeOnlyWhatDiffers()
    {
        TTestDataModule m;
        TKept kept(m.Conn());
        std::vector<R::TRow> rows(4);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].RES_NR = int(i) + 1;
            rows[i].RES_HINWEIS = QStringLiteral("spät");
            rows[i].RES_VON = TDateTime::fromDate(QDate(2027, 3, 1));
            rows[i].RES_OVGUID = QStringLiteral("{11111111-2222-4333-8444-55555555555%1}").arg(i);
            TQuery q(m.Conn(), R::InsertSql());
            R::Bind(q, rows[i]);
            q.ExecSQL();
        }
        rows[1].RES_HINWEIS = QStringLiteral("SPÄT"); // only the case, in no index
        rows[2].RES_ID = 5; // was NULL; in an index
        rows[2].RES_HINWEIS = QString(); // to NULL
        rows[3].RES_VON = TDateTime::fromDate(QDate(2027, 3, 2)); // in an index
        rows[3].RES_BEMERKUNG = QStringLiteral("Allergie");
        const auto mark = [&](int nr) {
            return TestOnPostgres()
                ? Scalar(m.Conn(),
                         QStringLiteral("select cast(cast(xmin as text) as integer) "
                                        "from RES where RES_NR = %1")
                             .arg(nr))
                : 0;
        };
        const int untouched = mark(1);
        const qint64 changesBefore = TestOnPostgres() ? 0 : SqliteTotalChanges(m.Conn());
        if (TestOnPostgres()) {
            TRowGather gather(m.Conn(), std::ref(kept));
            gather.AddChanged(R::TABLE, R::Columns, R::Key, rows, R::Bind);
            gather.Run();
        } else {
            RowUpdateChanged(rows, RowUpdateChangedSqls(R::TABLE, R::Columns, R::Key), R::Bind,
                             std::ref(kept));
            QCOMPARE(SqliteTotalChanges(m.Conn()) - changesBefore, qint64(3));
        }
        QCOMPARE(mark(1), untouched);
        StoredAsTheMappersInsertStores(m.Conn(), rows);
    }

    // The guard's lock is taken in the statement of the rows; a guard that finds no row
    // calls missing.
    void aGuardThatFindsNoRowCallsMissing_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("missing");
        QTest::newRow("stored") << 1 << false;
        QTest::newRow("not stored") << 44 << true;
    }
    void aGuardThatFindsNoRowCallsMissing()
    {
        if (!TestOnPostgres())
            QSKIP("The embedded database gathers nothing.");
        QFETCH(int, customer);
        QFETCH(bool, missing);
        TTestDataModule m;
        TKept kept(m.Conn());
        std::vector<R::TRow> rows(1);
        rows[0].RES_NR = 1;
        QStringList statements;
        BeforeSqlStatement = [&](const QString &sql) { statements << sql; };
        bool called = false;
        try {
            TRowGather gather(m.Conn(), std::ref(kept));
            gather.Guard(QStringLiteral("select KND_NR from KND where KND_NR = :GUARD_KNDNR for "
                                        "share"),
                         {{QStringLiteral("GUARD_KNDNR"), customer}}, [] { throw EMissing(); });
            gather.Add(R::TABLE, R::Columns, rows, R::Bind);
            gather.Run();
        } catch (const EMissing &) {
            called = true;
        }
        BeforeSqlStatement = nullptr;
        QCOMPARE(called, missing);
        QCOMPARE(statements.size(), 1);
        QVERIFY(statements[0].contains(QStringLiteral("for share")));
        QCOMPARE(Scalar(m.Conn(), QStringLiteral("select count(*) from RES")), 1);
    }
};

QTEST_MAIN(TestRowGather)
#include "tst_rowgather.moc"
