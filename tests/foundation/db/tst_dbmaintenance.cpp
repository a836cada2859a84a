/*
 * Checks how TDBOptimizer lists, rebuilds and shrinks the tables of a database, and how a byte
 * count is shown in megabytes. A run is steered by a callback that receives a position and the
 * table count and returns whether to go on; Run gives true only if it was not stopped. Tests that
 * need the program's tables open their own TTestDataModule and pass its connection to the
 * optimizer, so no test relies on what another left behind.
 */
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dbmaintenance.h"
#include "foundation/db/query.h"

#include <QFile>
#include <QTest>

GASTRION_DB_TEST

class TestDBMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("twelve and a half") << qint64(12.5 * 1048576) << QStringLiteral("12,50 MB");
        QTest::newRow("empty") << qint64(0) << QStringLiteral("0,00 MB");
        // Half of a hundredth of a megabyte is 5242.88 bytes, so 5243 is the first whole count
        // above it: 1.0050001 must round up to 1,01.
        QTest::newRow("rounded") << qint64(1048576 + 5243) << QStringLiteral("1,01 MB");
        // The cast keeps the product in 64 bits; 2048 * 1048576 is 2^31, one more than a 32-bit
        // int can hold.
        QTest::newRow("large") << qint64(2048) * 1048576 << QStringLiteral("2048,00 MB");
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatDatabaseSize(bytes), text);
    }

    void runsOverEveryTableAndShrinks()
    {
        TTestDataModule m;
        TDBOptimizer optimizer(m.Conn());
        const QStringList tables = optimizer.Tables();
        // PostgreSQL folds unquoted names to lower case, so the spelling may differ between the
        // databases.
        QVERIFY(tables.contains(QStringLiteral("OBJEKT"), Qt::CaseInsensitive));
        QVERIFY(tables.contains(QStringLiteral("DD"), Qt::CaseInsensitive));
        QVERIFY(optimizer.SizeInBytes() > 0);
        QList<int> positions;
        // A wrong count returns false, which stops the run and fails the check.
        QVERIFY(optimizer.Run([&](int position, int count) {
            positions << position;
            return count == tables.size();
        }));
        // The callback is asked once more than there are tables: three tables give four calls, the
        // last with position 3.
        QCOMPARE(positions.size(), tables.size() + 1);
        QCOMPARE(positions.last(), int(tables.size()));
        // The data module's own statements still work on the rebuilt database.
        TQuery q(m.Conn(), QStringLiteral("select count(*) as N from DD"));
        q.Open();
        QVERIFY(q.AsInteger(QStringLiteral("N")) > 0);
    }

    void stopsAfterTheTableInProgress()
    {
        TTestDataModule m;
        TDBOptimizer optimizer(m.Conn());
        int asked = 0;
        // Positions 0 and 1 go on and position 2 stops, hence three calls and a false result.
        QVERIFY(!optimizer.Run([&](int position, int) {
            ++asked;
            return position < 2;
        }));
        QCOMPARE(asked, 3);
    }

    void skipsTablesItDidNotMake()
    {
        QStringList setup {QStringLiteral("CREATE TABLE \"bad name\" (x integer)")};
        if (TestOnPostgres())
            setup << QStringLiteral("CREATE TABLE \"Mixed\" (x integer)");
        TTestDataModule m(QString(), setup);
        TDBOptimizer optimizer(m.Conn());
        const QStringList tables = optimizer.Tables();
        QVERIFY(!tables.contains(QStringLiteral("bad name")));
        QVERIFY(!tables.contains(QStringLiteral("Mixed")));
        QVERIFY(optimizer.Run([](int, int) { return true; }));
    }

    void givesSpaceBack()
    {
        // The server decides itself when it gives freed pages back; only the file can be measured.
        if (TestOnPostgres())
            return;
        TTestDataModule m;
        {
            TQuery create(m.Conn(), QStringLiteral("create table BALLAST (B text)"));
            create.ExecSQL();
            // Writes 2000 rows of 1000 digits, about 2 MB; once they are deleted, the shrunken
            // file must be over 1,000,000 bytes smaller.
            TQuery fill(
                m.Conn(),
                QStringLiteral(
                    "with recursive n(i) as (select 1 union all select i + 1 from n "
                    "where i < 2000) insert into BALLAST select printf('%.1000d', i) from n"));
            fill.ExecSQL();
            TQuery empty(m.Conn(), QStringLiteral("delete from BALLAST"));
            empty.ExecSQL();
        }
        TDBOptimizer optimizer(m.Conn());
        const qint64 before = optimizer.SizeInBytes();
        QVERIFY(optimizer.Run([](int, int) { return true; }));
        QVERIFY2(optimizer.SizeInBytes() < before - 1000000,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(optimizer.SizeInBytes())));
    }

    void emptyDatabase()
    {
        // An empty database is made as a file.
        if (TestOnPostgres())
            return;
        TTestEnvironment env;
        TDbSettings s;
        s.DATABASE = QStringLiteral("leer.db");
        QFile file(s.SqliteFile(env.Home()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            // The inner block releases the handle and the optimizer before CloseDatabase, because
            // Qt expects no QSqlDatabase copy in use when a connection is removed.
            QSqlDatabase db = OpenDatabase(s, env.Home(), QStringLiteral("empty"));
            TDBOptimizer optimizer(db);
            QCOMPARE(optimizer.Tables(), QStringList());
            QList<int> asked;
            QVERIFY(optimizer.Run([&](int position, int count) {
                asked << position << count;
                return true;
            }));
            // Even without tables the callback is asked once, with position 0 of 0.
            QCOMPARE(asked, (QList<int> {0, 0}));
        }
        CloseDatabase(QStringLiteral("empty"));
    }

    void refusesToShrinkInsideATransaction()
    {
        TTestDataModule m;
        TDBOptimizer optimizer(m.Conn());
        DbBeginTransaction(m.Conn());
        QVERIFY_THROWS_EXCEPTION(EGastrionError, optimizer.Shrink());
        // The refusal leaves the transaction to the caller, so the test ends it itself.
        DbRollback(m.Conn());
    }
};

QTEST_GUILESS_MAIN(TestDBMaintenance)
#include "tst_dbmaintenance.moc"
