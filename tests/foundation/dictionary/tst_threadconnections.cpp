// Every thread saves on a connection of its own: a worker's save and a save of the reception
// commit or roll back each on their own, even while both are open at the same time.

#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"

#include <QSemaphore>
#include <QTest>

#include <functional>
#include <thread>

GASTRION_DB_TEST

namespace {

const QString kThreadTables = QStringLiteral(R"(
TABLE TESTREC
KEY TR_NR
COL TR_NR    integer    "Nummer"  autoinc mandatory
COL TR_NAME  string(10) "Name"    visible
)");

// Stores one row named after its writer. The numbers are given: drawing one from the dictionary
// would make the second writer wait for the first one's counter lock.
void InsertRow(const QString &name, int nr)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (:NR, :NAME)"));
    q->SetParam(QStringLiteral("NR"), nr);
    q->SetParam(QStringLiteral("NAME"), name);
    q->ExecSQL();
}

int RowsOf(const QString &name)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select count(*) as N from TESTREC where TR_NAME = :NAME"));
    q->SetParam(QStringLiteral("NAME"), name);
    q->Open();
    return q->AsInteger(QStringLiteral("N"));
}

// A worker thread that is always joined, with the semaphore it waits for opened first, so that a
// failed check on the main thread neither hangs nor aborts the test.
class TWorker
{
public:
    TWorker(std::function<void()> body, QSemaphore *waitsFor = nullptr)
        : m_waitsFor(waitsFor), m_thread(std::move(body))
    {
    }
    ~TWorker() { Join(); }
    void Join()
    {
        if (m_waitsFor)
            m_waitsFor->release();
        m_waitsFor = nullptr;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    QSemaphore *m_waitsFor;
    std::thread m_thread;
};

// What a worker thread found out about its connection.
struct TWorkerSeen
{
    QString connection;
    bool inTransaction = false;
    bool saved = false;
    QString error;
};

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class TestThreadConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void workerAndMainSaveEachOnTheirOwn_data()
    {
        QTest::addColumn<bool>("workerCommits");
        QTest::addColumn<bool>("mainCommits");
        QTest::newRow("both commit") << true << true;
        QTest::newRow("worker rolls back") << false << true;
        QTest::newRow("main rolls back") << true << false;
        QTest::newRow("both roll back") << false << false;
    }

    void workerAndMainSaveEachOnTheirOwn()
    {
        QFETCH(bool, workerCommits);
        QFETCH(bool, mainCommits);
        TTestDataModule m(kThreadTables);
        QSemaphore workerInside, mainDone;
        TWorkerSeen seen;
        TWorker worker(
            [&] {
                seen.saved = RunSave(QStringLiteral("Fehler: "), [&] {
                    InsertRow(QStringLiteral("worker"), 1);
                    seen.connection = DDBasic->Connection().connectionName();
                    seen.inTransaction = DDBasic->InTransaction();
                    workerInside.release();
                    mainDone.acquire();
                    return workerCommits;
                });
            },
            &mainDone);
        workerInside.acquire();
        // The worker's transaction is open: the reception's save must not join it.
        QVERIFY(!DDBasic->InTransaction());
        bool mainSaved = false;
        const auto mainSave = [&] {
            mainSaved = RunSave(QStringLiteral("Fehler: "), [&] {
                InsertRow(QStringLiteral("main"), 2);
                return mainCommits;
            });
        };
        if (TestOnPostgres()) {
            // Both transactions are open at the same time; the reception's ends first.
            mainSave();
            mainDone.release();
        } else {
            // The embedded database takes one writer at a time: the reception's save waits for
            // the worker's to end.
            mainDone.release();
            mainSave();
        }
        worker.Join();

        QVERIFY(seen.inTransaction);
        QVERIFY(seen.connection != DDBasic->cnBasis.connectionName());
        QCOMPARE(seen.saved, workerCommits);
        QCOMPARE(mainSaved, mainCommits);
        QCOMPARE(RowsOf(QStringLiteral("worker")), workerCommits ? 1 : 0);
        QCOMPARE(RowsOf(QStringLiteral("main")), mainCommits ? 1 : 0);
        QVERIFY(!DDBasic->InTransaction());
        // The worker's connection ended with its thread.
        QVERIFY(!QSqlDatabase::contains(seen.connection));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void workerDrawsDistinctRecordNumbers()
    {
        TTestDataModule m(kThreadTables);
        int workerFirst = 0;
        TWorker([&] {
            workerFirst
                = DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), 5);
        }).Join();
        const int mainFirst
            = DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), 5);
        QVERIFY(workerFirst > 0);
        QCOMPARE(mainFirst, workerFirst + 5);
    }

    void receptionSaveWaitsBoundedForWorkerWrite()
    {
        TTestDataModule m(kThreadTables);
        // The program waits half a minute; the test does not.
        SqlRun(DDBasic->cnBasis,
               TestOnPostgres() ? QStringLiteral("SET lock_timeout = 50")
                                : QStringLiteral("PRAGMA busy_timeout = 50"));
        QSemaphore workerInside, mainDone;
        bool workerSaved = false;
        TWorker worker(
            [&] {
                workerSaved = RunSave(QStringLiteral("Fehler: "), [&] {
                    InsertRow(QStringLiteral("worker"), 1);
                    workerInside.release();
                    mainDone.acquire();
                    return true;
                });
            },
            &mainDone);
        workerInside.acquire();
        QString refused;
        bool busy = false;
        try {
            // The same number as the worker's: PostgreSQL waits for the worker's row, SQLite
            // already for the write lock.
            TTransaction trans;
            InsertRow(QStringLiteral("main"), 1);
            trans.Commit();
        } catch (const EDatabaseError &e) {
            refused = e.Message();
            busy = e.Busy();
        }
        QVERIFY(!DDBasic->InTransaction());
        worker.Join();

        QVERIFY(workerSaved);
        QVERIFY2(busy, qPrintable(refused));
        QVERIFY2(refused.startsWith(
                     QStringLiteral("Die Datenbank war 30 Sekunden lang durch eine andere "
                                    "Speicherung belegt")),
                 qPrintable(refused));
        QVERIFY(refused.contains(QStringLiteral("Es wurde nichts gespeichert")));
        QCOMPARE(RowsOf(QStringLiteral("main")), 0);
        QCOMPARE(RowsOf(QStringLiteral("worker")), 1);
        // Nothing is left behind: the next save goes through.
        QVERIFY(RunSave(QStringLiteral("Fehler: "), [] {
            InsertRow(QStringLiteral("main"), 2);
            return true;
        }));
        QCOMPARE(RowsOf(QStringLiteral("main")), 1);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void transactionOnAGivenConnection()
    {
        TTestDataModule m(kThreadTables);
        QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
        {
            TTransaction trans(other);
            QVERIFY(trans.Outermost());
            QVERIFY(DDBasic->InTransaction(other));
            QVERIFY(!DDBasic->InTransaction());
            TQuery q(other,
                     QStringLiteral("insert into TESTREC (TR_NR, TR_NAME) values (1, 'other')"));
            q.ExecSQL();
            trans.Rollback();
        }
        QVERIFY(!DDBasic->InTransaction(other));
        QCOMPARE(RowsOf(QStringLiteral("other")), 0);
        other = QSqlDatabase();
        CloseDatabase(QStringLiteral("other"));
    }

    void workerLookupsReadOnTheirOwnConnection()
    {
        TTestDataModule m(
            kThreadTables,
            {QStringLiteral("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_STATUS) "
                            "values (1, 101, 'DZ', 'Seeblick', 0)")});
        TDMCommon common;
        TTransaction trans;
        QVERIFY(common.SetObjektStatus(101, 1, false));
        QCOMPARE(common.GetObjektStatus(101), 1);
        // The worker does not see the reception's open change.
        int seenByWorker = -1;
        TWorker([&] { seenByWorker = common.GetObjektStatus(101); }).Join();
        QCOMPARE(seenByWorker, 0);
        trans.Rollback();
        QCOMPARE(common.GetObjektStatus(101), 0);
    }

    void mainThreadObjectsRefuseWorkers_data()
    {
        QTest::addColumn<std::function<void()>>("use");
        QTest::newRow("VAT rate") << std::function<void()>([] { Mwst->Satz(1); });
        QTest::newRow("VAT document date")
            << std::function<void()>([] { Mwst->SetBelegdatum(TDateTime::Today()); });
        QTest::newRow("currency list")
            << std::function<void()>([] { CurrencyCalc->IndexOfCurr(QStringLiteral("EUR")); });
        QTest::newRow("currency change")
            << std::function<void()>([] { CurrencyCalc->ChangeToSecCurr(1.0); });
        QTest::newRow("company defaults") << std::function<void()>([] { LoadMandant(nullptr); });
    }

    void mainThreadObjectsRefuseWorkers()
    {
        QFETCH(std::function<void()>, use);
        TTestDataModule m(kThreadTables);
        QString error;
        TWorker([&] {
            try {
                use();
            } catch (const std::exception &e) {
                error = ExceptionText(e);
            }
        }).Join();
        QVERIFY2(error.contains(
                     QStringLiteral("darf in einem Hintergrund-Thread nicht verwendet werden")),
                 qPrintable(error));
        // The main thread goes on using them.
        use();
    }
};

QTEST_GUILESS_MAIN(TestThreadConnections)
#include "tst_threadconnections.moc"
