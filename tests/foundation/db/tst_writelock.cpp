// Two writers on one database: the second waits for the first instead of failing half-way.

#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

const QString kLockTables = QStringLiteral(R"(
TABLE TESTLOCK
KEY TL_NR
COL TL_NR    integer    "Nummer"  mandatory
COL TL_WERT  integer    "Wert"
)");

int ValueOf(const QSqlDatabase &db)
{
    QSqlQuery q = SqlRun(db, QStringLiteral("select TL_WERT from TESTLOCK where TL_NR = 1"));
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestWriteLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The embedded database takes its write lock when the transaction begins: a second
    // connection cannot begin a write while the first holds one, so it never reads a state
    // that the first one's commit makes stale (with a plain BEGIN it failed later, at once,
    // with "database is locked").
    void secondWriterCannotBeginWhileTheFirstHoldsOne()
    {
        if (TestOnPostgres())
            return; // row locks there: the second waits at the row, not at its BEGIN
        TTestDataModule m(kLockTables,
                          {QStringLiteral("insert into TESTLOCK (TL_NR, TL_WERT) values (1, 10)")});
        QSqlDatabase first = m.Db->OpenConnection(QStringLiteral("first"));
        QSqlDatabase second = m.Db->OpenConnection(QStringLiteral("second"));
        SqlRun(second, QStringLiteral("PRAGMA busy_timeout = 50"));

        DbBeginTransaction(first);
        SqlRun(first, QStringLiteral("update TESTLOCK set TL_WERT = TL_WERT + 1 where TL_NR = 1"));
        try {
            DbBeginTransaction(second);
            QFAIL("the second writer began while the first held the database");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.Busy() && !e.ConnectionLost(), qPrintable(e.Message()));
        }
        QVERIFY(!DbInTransaction(second));
        DbCommit(first);

        // Now it begins, and reads what the first one stored.
        DbBeginTransaction(second);
        QCOMPARE(ValueOf(second), 11);
        SqlRun(second, QStringLiteral("update TESTLOCK set TL_WERT = TL_WERT + 1 where TL_NR = 1"));
        DbCommit(second);
        QCOMPARE(ValueOf(first), 12);
    }

    // A save whose BEGIN fails (the database held by another workstation for longer than the
    // wait) shows the save's message and returns false; nothing escapes, the body never runs.
    void saveWhoseBeginFailsReportsIt()
    {
        if (TestOnPostgres())
            return; // there BEGIN takes no lock
        TTestDataModule m(kLockTables);
        QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
        DbBeginTransaction(other);
        SqlRun(other, QStringLiteral("insert into TESTLOCK (TL_NR, TL_WERT) values (2, 20)"));
        SqlRun(m.Conn(), QStringLiteral("PRAGMA busy_timeout = 50"));

        bool ran = false;
        bool saved = true;
        try {
            saved = RunSave(QStringLiteral("Fehler beim Speichern: "), [&] {
                ran = true;
                return true;
            });
        } catch (...) {
            QFAIL("the failed BEGIN escaped the save");
        }
        QVERIFY(!saved);
        QVERIFY(!ran);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().startsWith(QStringLiteral("Fehler beim Speichern: ")));
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtError);
        QVERIFY(!DDBasic->InTransaction());

        // Once the other is done, the next save goes through.
        DbCommit(other);
        QVERIFY(RunSave(QStringLiteral("Fehler beim Speichern: "), [&] {
            SqlRun(m.Conn(),
                   QStringLiteral("insert into TESTLOCK (TL_NR, TL_WERT) values (3, 30)"));
            return true;
        }));
    }
};

QTEST_GUILESS_MAIN(TestWriteLock)
#include "tst_writelock.moc"
