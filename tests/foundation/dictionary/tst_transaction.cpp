#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// How a save's body ends.
enum class TEnd { Stored, Refused, Thrown };

// Runs a save whose body notes "commit <name>" and "rollback <name>" and ends as asked.
bool Save(QStringList &log, const QString &name, TEnd end, const std::function<bool()> &inner = {})
{
    return RunSave(QStringLiteral("Fehler: "), [&] {
        TTransaction::AfterCommit([&log, name] { log << QStringLiteral("commit ") + name; });
        TTransaction::AfterRollback([&log, name] { log << QStringLiteral("rollback ") + name; });
        if (inner && !inner())
            return false;
        if (end == TEnd::Thrown)
            throw EDatabaseError(QStringLiteral("Platte voll"));
        return end == TEnd::Stored;
    });
}

} // namespace

// Memory follows the outermost transaction: a nested save's callbacks wait for it.
class TestTransaction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void theOutermostLevelSettlesEveryLevel_data()
    {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<QStringList>("expected");
        const int stored = int(TEnd::Stored), refused = int(TEnd::Refused),
                  thrown = int(TEnd::Thrown);
        QTest::newRow("both stored") << stored << stored
                                     << QStringList {"commit outer", "commit inner"};
        QTest::newRow("outer fails after the inner was stored")
            << thrown << stored << QStringList {"rollback inner", "rollback outer"};
        QTest::newRow("outer refuses after the inner was stored")
            << refused << stored << QStringList {"rollback inner", "rollback outer"};
        QTest::newRow("inner fails") << stored << thrown
                                     << QStringList {"rollback inner", "rollback outer"};
    }
    void theOutermostLevelSettlesEveryLevel()
    {
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(QStringList, expected);
        TTestDataModule m;
        QStringList log;
        Save(log, QStringLiteral("outer"), TEnd(outer), [&] {
            const bool ok = Save(log, QStringLiteral("inner"), TEnd(inner));
            // Nothing is settled while the outer save runs.
            if (!log.isEmpty())
                log << QStringLiteral("too early");
            return ok;
        });
        QCOMPARE(log, expected);
        QVERIFY(!DDBasic->InTransaction());
    }

    void aKeptValueComesBackOnRollback()
    {
        TTestDataModule m;
        int number = 0;
        QStringList log;
        QVERIFY(!RunSave(QStringLiteral("Fehler: "), [&] {
            TTransaction::KeepForRollback(number);
            number = 17;
            return Save(log, QStringLiteral("inner"), TEnd::Stored) && false;
        }));
        QCOMPARE(number, 0);
        QVERIFY(RunSave(QStringLiteral("Fehler: "), [&] {
            TTransaction::KeepForRollback(number);
            number = 18;
            return true;
        }));
        QCOMPARE(number, 18);
    }

    void withoutATransactionNothingWaits()
    {
        TTestDataModule m;
        QStringList log;
        TTransaction::AfterCommit([&] { log << QStringLiteral("commit"); });
        TTransaction::AfterRollback([&] { log << QStringLiteral("rollback"); });
        QCOMPARE(log, QStringList {"commit"});
    }

    void aCallbackThatSavesRunsItsOwnTransaction()
    {
        TTestDataModule m;
        QStringList log;
        QVERIFY(RunSave(QStringLiteral("Fehler: "), [&] {
            TTransaction::AfterCommit([&] {
                QVERIFY(!DDBasic->InTransaction());
                (void)Save(log, QStringLiteral("after"), TEnd::Stored);
            });
            return true;
        }));
        QCOMPARE(log, QStringList {"commit after"});
    }

    void aTransactionLeftWithoutCommitRollsBackMemory()
    {
        TTestDataModule m;
        QStringList log;
        {
            TTransaction t;
            TTransaction::AfterCommit([&] { log << QStringLiteral("commit"); });
            TTransaction::AfterRollback([&] { log << QStringLiteral("rollback"); });
            // Left without commit, as by an exception.
        }
        QCOMPARE(log, QStringList {"rollback"});
    }
};

QTEST_MAIN(TestTransaction)
#include "tst_transaction.moc"
