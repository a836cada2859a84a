// A walk over a result read row by row ends either with its last row or with an error: on
// PostgreSQL a second statement on the same connection takes the rest of the result away, and
// the walk must not end quietly as if the rows read were all. A result read whole, and a walk
// on SQLite, keep every row. On SQLite a walk may step the database's statement itself; it
// reads the same values and ends the same way.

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
COL TW_BETRAG float      "Betrag"
COL TW_TEXT  string(20)  "Text"
)");

constexpr int kWalkRows = 10;
constexpr int kInnerAfterRow = 3;

QStringList WalkRowsSetup()
{
    QStringList statements;
    for (int i = 1; i <= kWalkRows; ++i)
        statements << QStringLiteral("insert into TESTWALK (TW_NR, TW_ZAHL, TW_BETRAG, TW_TEXT) "
                                     "values (%1, 0, %1.25, %2)")
                          .arg(i)
                          .arg(i % 3 == 0 ? QStringLiteral("null")
                                          : QStringLiteral("'Zeile %1 äß'").arg(i));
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
        QTest::addColumn<bool>("direct");
        const QString read = QStringLiteral("select count(*) from TESTWALK");
        const QString write = QStringLiteral("update TESTWALK set TW_ZAHL = 1 where TW_NR = 9");
        QTest::newRow("nothing in between") << QString() << false << false;
        QTest::newRow("a read in between") << read << false << false;
        QTest::newRow("a write in between") << write << false << false;
        QTest::newRow("a read in between, result read whole") << read << true << false;
        QTest::newRow("a write in between, result read whole") << write << true << false;
        QTest::newRow("a read in between, read directly") << read << false << true;
        QTest::newRow("a write in between, read directly") << write << false << true;
    }
    void aWalkCutShortRaisesAnError()
    {
        QFETCH(QString, inner);
        QFETCH(bool, whole);
        QFETCH(bool, direct);
        TTestDataModule m(kWalkTables, WalkRowsSetup());
        const bool cutShort = !inner.isEmpty() && !whole && TestOnPostgres();
        TQuery walk(m.Conn(), QStringLiteral("select TW_NR from TESTWALK order by TW_NR"));
        walk.SetReadWhole(whole);
        TQuery between(m.Conn(), inner);
        int read = 0;
        try {
            walk.Open();
            if (direct)
                QCOMPARE(walk.ReadSqliteDirect(), !TestOnPostgres());
            for (; !walk.Eof(); walk.Next()) {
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

    // Each value read from the statement directly is the driver's: an integer, a double, a null
    // and a text, from the first row on; past the last row the result is closed.
    void aDirectWalkReadsWhatTheDriverReads()
    {
        TTestDataModule m(kWalkTables, WalkRowsSetup());
        const QString sql = QStringLiteral(
            "select TW_NR, TW_BETRAG, TW_TEXT, TW_NR * 2 as DOPPELT from TESTWALK order by TW_NR");
        QList<QVariantList> driver, direct;
        for (QList<QVariantList> *rows : {&driver, &direct}) {
            TQuery q(m.Conn(), sql);
            q.Open();
            if (rows == &direct)
                QCOMPARE(q.ReadSqliteDirect(), !TestOnPostgres());
            for (; !q.Eof(); q.Next())
                *rows << QVariantList {q.Field(0).toLongLong(), q.Field(1), q.Field(2),
                                       q.AsInteger(QStringLiteral("doppelt"))};
            if (rows == &direct && !TestOnPostgres())
                QVERIFY(!q.Active());
        }
        QCOMPARE(direct.size(), kWalkRows);
        for (int i = 0; i < kWalkRows; ++i) {
            for (int c = 0; c < 4; ++c) {
                const QVariant a = driver[i][c], b = direct[i][c];
                QVERIFY2(a.isNull() == b.isNull() && a.toString() == b.toString(),
                         qPrintable(QStringLiteral("row %1 column %2: %3 / %4")
                                        .arg(i)
                                        .arg(c)
                                        .arg(a.toString(), b.toString())));
            }
        }
        QVERIFY(direct[2][2].isNull());
        QCOMPARE(direct[0][2].toString(), QStringLiteral("Zeile 1 äß"));
        QCOMPARE(direct[0][1].toDouble(), 1.25);
    }

    // A step that fails part way ends the walk with the database's error, never quietly.
    void aDirectWalkFailingPartWayRaisesAnError()
    {
        if (TestOnPostgres())
            QSKIP("read directly on SQLite only");
        TTestDataModule m(kWalkTables, WalkRowsSetup());
        TQuery q(m.Conn(),
                 QStringLiteral("select case when TW_NR = 5 then abs(-9223372036854775807 - 1) "
                                "else TW_NR end from TESTWALK order by TW_NR"));
        q.Open();
        QVERIFY(q.ReadSqliteDirect());
        int read = 0;
        try {
            for (; !q.Eof(); q.Next())
                ++read;
        } catch (const EDatabaseError &e) {
            QCOMPARE(read, 4);
            QVERIFY2(e.Message().contains(QStringLiteral("overflow")), qPrintable(e.Message()));
            QVERIFY(!q.Active());
            return;
        }
        QFAIL("the walk ended quietly");
    }
};

QTEST_MAIN(TestQueryWalk)
#include "tst_querywalk.moc"
