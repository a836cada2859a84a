// A walk over a result read row by row ends either with its last row or with an error: on
// PostgreSQL a second statement on the same connection takes the rest of the result away, and
// the walk must not end quietly as if the rows read were all. A result read whole, and a walk
// on SQLite, keep every row.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

const QString kWalkTables = QStringLiteral(R"(
TABLE TESTWALK
KEY TW_NR
COL TW_NR    integer     "Nummer"  mandatory
COL TW_ZAHL  integer     "Zahl"
)");

constexpr int kWalkRows = 10;
constexpr int kInnerAfterRow = 3;

QStringList WalkRowsSetup()
{
    QStringList statements;
    for (int i = 1; i <= kWalkRows; ++i)
        statements << QStringLiteral("insert into TESTWALK (TW_NR, TW_ZAHL) values (%1, 0)").arg(i);
    return statements;
}

} // namespace

class TestQueryWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void aWalkCutShortRaisesAnError_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<bool>("whole");
        const QString read = QStringLiteral("select count(*) from TESTWALK");
        const QString write = QStringLiteral("update TESTWALK set TW_ZAHL = 1 where TW_NR = 9");
        QTest::newRow("nothing in between") << QString() << false;
        QTest::newRow("a read in between") << read << false;
        QTest::newRow("a write in between") << write << false;
        QTest::newRow("a read in between, result read whole") << read << true;
        QTest::newRow("a write in between, result read whole") << write << true;
    }
    void aWalkCutShortRaisesAnError()
    {
        QFETCH(QString, inner);
        QFETCH(bool, whole);
        TTestDataModule m(kWalkTables, WalkRowsSetup());
        const bool cutShort = !inner.isEmpty() && !whole && TestOnPostgres();
        TQuery walk(m.Conn(), QStringLiteral("select TW_NR from TESTWALK order by TW_NR"));
        walk.SetReadWhole(whole);
        TQuery between(m.Conn(), inner);
        int read = 0;
        try {
            for (walk.Open(); !walk.Eof(); walk.Next()) {
                ++read;
                QCOMPARE(walk.AsInteger(QStringLiteral("TW_NR")), read);
                if (read == kInnerAfterRow && !inner.isEmpty()) {
                    if (inner.startsWith(QStringLiteral("select"))) {
                        between.Open();
                        between.Close();
                    } else {
                        between.ExecSQL();
                    }
                }
            }
        } catch (const EDatabaseError &) {
            QVERIFY2(cutShort, qPrintable(QStringLiteral("error after %1 rows").arg(read)));
            QVERIFY(read < kWalkRows);
            return;
        }
        QVERIFY2(
            !cutShort,
            qPrintable(
                QStringLiteral("walk ended quietly after %1 of %2 rows").arg(read).arg(kWalkRows)));
        QCOMPARE(read, kWalkRows);
    }
};

QTEST_MAIN(TestQueryWalk)
#include "tst_querywalk.moc"
