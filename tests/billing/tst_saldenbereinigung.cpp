#include "billing/rechnung.h"
#include "billing/saldenbereinigung.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"

#include <QMutex>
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

TZahlungsPos SaldenZahlung(double betrag)
{
    TZahlungsPos z;
    z.Typ = Z_EINNAHME;
    z.Betrag = betrag;
    z.Kasse = 1;
    z.Zeitpunkt = TDateTime::Now();
    return z;
}

double SaldenSaldo(const QSqlDatabase &db, int nr)
{
    QSqlQuery q
        = SqlRun(db, QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1").arg(nr));
    return q.next() ? q.value(0).toDouble() : -1;
}

// What the libraries wrote to the console from other threads than the test's own.
class TSaldenConsole
{
public:
    TSaldenConsole()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&Handle);
    }
    ~TSaldenConsole()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList Lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (QThread::currentThread() != qApp->thread()) {
            QMutexLocker lock(&s_self->m_mutex);
            s_self->m_lines << text;
            return;
        }
        s_self->m_previous(type, context, text);
    }

    static inline TSaldenConsole *s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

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

    void aDeskSavingBetweenTheReadsKeepsItsBalance_data()
    {
        QTest::addColumn<bool>("newInvoice");
        QTest::newRow("new invoice made and paid") << true;
        QTest::newRow("drifting invoice paid") << false;
    }

    // The correction has read the payments and not yet the invoices when a desk saves: it
    // makes an invoice of 80.00 and takes 50.00 on it, or takes 20.00 on the drifting invoice 2.
    // Every balance afterwards is its gross less its payments. On PostgreSQL the payment on
    // invoice 2 makes the correction's write a serialization failure: it runs again, and says
    // nothing on the console (the administration program's output). PostgreSQL: the desk saves
    // while the correction is held between its reads (or, where the correction holds a row the
    // desk needs, the correction goes on once the desk waits for it). SQLite: the correction
    // holds the write lock from its begin, so the desk's save waits for its end and the race
    // cannot happen there; the test checks that order.
    void aDeskSavingBetweenTheReadsKeepsItsBalance()
    {
        QFETCH(bool, newInvoice);
        TTestDataModule m(QString(), kSaldenSetup);
        const bool pg = TestOnPostgres();
        QThread *main = QThread::currentThread();
        QSemaphore between;
        QSemaphore go;
        std::atomic<bool> held {false};
        std::atomic<bool> deskBegun {false};
        std::atomic<bool> deskDone {false};
        std::atomic<int> runs {0};
        TSaldenConsole console;
        BeforeSqlStatement = [&](const QString &sql) {
            const bool begin
                = sql.trimmed().startsWith(QStringLiteral("BEGIN"), Qt::CaseInsensitive);
            if (QThread::currentThread() == main) {
                if (held && begin)
                    deskBegun = true;
                return;
            }
            if (begin)
                ++runs;
            // The second read: the invoices' balances.
            if (held || !sql.contains(QStringLiteral("R_SALDO from"), Qt::CaseInsensitive))
                return;
            held = true;
            between.release();
            go.acquire();
        };
        auto context = TWorkContext::ForWorker();
        int changed = -1;
        QString error;
        std::unique_ptr<QThread> correction(QThread::create([&] {
            TUseWorkContext use(context);
            try {
                changed = RechnungsSaldenBereinigen(DDBasic->Connection());
            } catch (const std::exception &e) {
                error = ExceptionText(e);
            }
        }));
        correction->start();
        QVERIFY(between.tryAcquire(1, 60000));
        // Lets the correction go on once the desk is done or waits for it.
        std::unique_ptr<QThread> watcher(QThread::create([&] {
            {
                const QSqlDatabase observer
                    = m.Db->OpenConnection(QStringLiteral("salden-watcher"));
                while (!deskDone && !(!pg && deskBegun)) {
                    if (pg) {
                        QSqlQuery q = SqlRun(
                            observer, QStringLiteral("select count(*) from pg_stat_activity where "
                                                     "wait_event_type = 'Lock' and datname = "
                                                     "current_database()"));
                        if (q.next() && q.value(0).toInt() > 0)
                            break;
                    }
                    QThread::msleep(10);
                }
            }
            CloseDatabase(QStringLiteral("salden-watcher"));
            go.release();
        }));
        watcher->start();

        bool deskOk = false;
        TRechnung desk;
        if (newInvoice) {
            desk.Init();
            desk.Data.KNDNr = 1;
            desk.Data.Datum = TDateTime::Today();
            TRechnungsPos line;
            line.SUMME = 80;
            line.MENGE = 1;
            line.BEZ = QStringLiteral("Logis");
            desk.Data.RechDet.Liste.Items = {line};
            desk.Data.Summe_Brutto = 80;
            desk.Data.Saldo = 80;
            deskOk = desk.Insert(true) && desk.AppendZahlung(SaldenZahlung(50));
        } else {
            deskOk = desk.Load(2) && desk.AppendZahlung(SaldenZahlung(20));
        }
        deskDone = true;
        QVERIFY(watcher->wait(60000));
        QVERIFY(correction->wait(60000));
        BeforeSqlStatement = nullptr;
        QVERIFY(deskOk);
        QCOMPARE(error, QString());

        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("salden-observer"));
        QCOMPARE(SaldenSaldo(observer, 1), 90.0);
        QCOMPARE(SaldenSaldo(observer, 2), newInvoice ? 50.0 : 30.0);
        if (newInvoice)
            QCOMPARE(SaldenSaldo(observer, desk.Data.Nr), 30.0);
        QVERIFY(changed >= 1);
        QCOMPARE(runs.load(), pg && !newInvoice ? 2 : 1);
        QCOMPARE(console.Lines(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSaldenBereinigung)
#include "tst_saldenbereinigung.moc"
