#include "billing/rechnung.h"
#include "billing/saldenbereinigung.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>

GASTRION_DB_TEST

namespace {

// Invoice 1 of 100.00 with a payment of 10.00 and the balance an older build left drifting;
// invoice 2 of 50.00, unpaid, drifting too.
const QStringList kSaldenSetup = {
    "insert into RECHNUNG (R_NR, R_KNDNR, R_FEST, R_SUMME_BRUTTO, R_SALDO) values (1, 1, 0, 100, "
    "89.99999999999999)",
    "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BETRAG, Z_KASSE) values "
    "('{00000000-0000-0000-0000-000000000001}', 0, 1, 10, 1)",
    "insert into RECHNUNG (R_NR, R_KNDNR, R_FEST, R_SUMME_BRUTTO, R_SALDO) values (2, 1, 0, 50, "
    "50.00000000000001)",
    kKasseOffen,
};

double SaldenSaldo(const QSqlDatabase &db, int nr)
{
    QSqlQuery q
        = SqlRun(db, QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1").arg(nr));
    return q.next() ? q.value(0).toDouble() : -1;
}

} // namespace

class TestSaldenBereinigung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { BeforeSqlStatement = nullptr; }

    // The upgrade corrects the balances while a desk takes a payment of 10.00 on invoice 1: the
    // correction starts once the desk holds the invoice and has not stored its payment yet. The
    // balance counts both payments; the other drifting balance is corrected.
    void aPaymentTakenDuringTheCorrectionCounts()
    {
        TTestDataModule m(QString(), kSaldenSetup);
        const bool pg = TestOnPostgres();
        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
        TRechnung desk;
        QVERIFY(desk.Load(1));

        QThread *main = QThread::currentThread();
        std::unique_ptr<QThread> correction;
        QSemaphore begun;
        std::atomic<bool> done {false};
        int changed = -1;
        auto context = TWorkContext::ForWorker();
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() != main) {
                if (sql.trimmed().startsWith(QStringLiteral("BEGIN"), Qt::CaseInsensitive))
                    begun.release();
                return;
            }
            if (correction
                || !sql.contains(QStringLiteral("insert into ZAHLUNG"), Qt::CaseInsensitive))
                return;
            correction.reset(QThread::create([&] {
                TUseWorkContext use(context);
                changed = RechnungsSaldenBereinigen(DDBasic->Connection());
                done = true;
            }));
            correction->start();
            // Until the correction waits for the desk (the embedded database: at its begin).
            for (;;) {
                if (done)
                    return;
                if (!pg) {
                    if (begun.tryAcquire(1, 10))
                        return;
                    continue;
                }
                QSqlQuery q = SqlRun(observer,
                                     QStringLiteral("select count(*) from pg_stat_activity where "
                                                    "wait_event_type = 'Lock' and datname = "
                                                    "current_database()"));
                if (q.next() && q.value(0).toInt() > 0)
                    return;
                QThread::msleep(10);
            }
        };
        TZahlungsPos payment;
        payment.Typ = Z_EINNAHME;
        payment.Betrag = 10;
        payment.Kasse = 1;
        payment.Zeitpunkt = TDateTime::Now();
        QVERIFY(desk.AppendZahlung(payment));
        QVERIFY(correction);
        QVERIFY(correction->wait(60000));
        BeforeSqlStatement = nullptr;

        QCOMPARE(SaldenSaldo(observer, 1), 80.0);
        QCOMPARE(SaldenSaldo(observer, 2), 50.0);
        QCOMPARE(changed, 1);
    }
};

QTEST_GUILESS_MAIN(TestSaldenBereinigung)
#include "tst_saldenbereinigung.moc"
