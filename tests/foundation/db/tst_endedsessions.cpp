#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

GASTRION_DB_TEST

// The test program's own libpq entry (tests/common/pgsessionstash.cpp).
extern "C" {
typedef struct pg_conn PGconn;
int PQsendQuery(PGconn *conn, const char *query);
}

namespace {

int Scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

PGconn *Handle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<PGconn *const *>(handle.data()) : nullptr;
}

} // namespace

// The server ends a session's process only after its client has gone, and one that waits for a
// lock only once it has the lock. A test program's statement that looks at the sessions of a
// database (an upgrade's, a restore's) must not find one the program itself ended: not one it
// ended inside a transaction, not one ended while a statement ran, not one it had kept.
class TestEndedSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        if (!TestOnPostgres())
            QSKIP("Only a test program on PostgreSQL keeps and ends server sessions");
        QVERIFY(m_dir.isValid());
    }

    void endedSessions_goneBeforeALookAtTheSessions()
    {
        TTestDatabase db(m_dir.path());
        const QString holder = QStringLiteral("ended-holder"),
                      waiter = QStringLiteral("ended-waiter"), kept = QStringLiteral("ended-kept"),
                      look = QStringLiteral("ended-look");
        int holderPid = 0, waiterPid = 0, keptPid = 0, listed = -1;
        {
            const QSqlDatabase l = db.OpenConnection(look);
            {
                const QSqlDatabase h = db.OpenConnection(holder);
                const QSqlDatabase w = db.OpenConnection(waiter);
                const QSqlDatabase k = db.OpenConnection(kept);
                holderPid = Scalar(h, QStringLiteral("select pg_backend_pid()"));
                waiterPid = Scalar(w, QStringLiteral("select pg_backend_pid()"));
                keptPid = Scalar(k, QStringLiteral("select pg_backend_pid()"));
                SqlRun(h, QStringLiteral("begin"));
                SqlRun(h, QStringLiteral("select pg_advisory_xact_lock(4711)"));
                QVERIFY(PQsendQuery(Handle(w), "select pg_advisory_lock(4711)") == 1);
                // The waiter waits for the holder's lock: it ends only after the holder has.
                QTRY_COMPARE_WITH_TIMEOUT(Scalar(l,
                                                 QStringLiteral("select count(*) from pg_locks "
                                                                "where pid = %1 and not granted")
                                                     .arg(waiterPid)),
                                          1, 30000);
            }
            CloseDatabase(holder);
            CloseDatabase(waiter);
            CloseDatabase(kept);
            PgSessionStashFlush();
            listed = Scalar(l,
                            QStringLiteral("select count(*) from pg_stat_activity where pid in "
                                           "(%1, %2, %3)")
                                .arg(holderPid)
                                .arg(waiterPid)
                                .arg(keptPid));
        }
        CloseDatabase(look);
        QCOMPARE(listed, 0);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestEndedSessions)
#include "tst_endedsessions.moc"
