#include "billing/kasse.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"
#include "frontdesk/zahlungen.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>

GASTRION_DB_TEST

namespace {

// Two open deposits of booking 5 at desk 1, which is open, on invoice rnr (-1: none yet): the
// first stored was taken later, so they load in the other order than the rows lie.
const QString kAbschlussAnzFirst = QStringLiteral("{00000000-0000-0000-0000-0000000000A1}");
const QString kAbschlussAnzSecond = QStringLiteral("{00000000-0000-0000-0000-0000000000A2}");
QStringList AbschlussAnzSetup(int rnr)
{
    const QString deposit = QStringLiteral(
        "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_RNR, Z_BUCHNR, "
        "Z_BETRAG, Z_ABSCHLUSS) values ('%1', 4, '2026-01-01 %2:00:00.000', 1, 1, %3, 5, %4, "
        "'{00000000-0000-0000-0000-000000000000}')");
    return {
        QStringLiteral("update KASSE set KS_STATUS = 1, KS_OFFENSEIT = '2026-01-01 "
                       "08:00:00.000' where KS_NR = 1"),
        QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)"),
        deposit.arg(kAbschlussAnzFirst).arg(10).arg(rnr).arg(30),
        deposit.arg(kAbschlussAnzSecond).arg(9).arg(rnr).arg(20),
    };
}

// Each deposit as "invoice|closing", the first one first.
QStringList AbschlussAnzRows(const QSqlDatabase &db)
{
    QSqlQuery q = SqlRun(db,
                         QStringLiteral("select Z_RNR, Z_ABSCHLUSS from ZAHLUNG where Z_TYP "
                                        "= 4 order by Z_BETRAG desc"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + u'|' + q.value(1).toString();
    return rows;
}

// Until a statement of another connection waits for a lock (the embedded database: until the
// waiting thread reached its begin), or done.
void AbschlussAnzAwaitWait(const QSqlDatabase &observer, QSemaphore &begun,
                           const std::atomic<bool> &done)
{
    const bool pg = DbKindOf(observer) == TDbKind::Postgres;
    while (!done) {
        if (!pg) {
            if (begun.tryAcquire(1, 10))
                return;
            continue;
        }
        QSqlQuery q = SqlRun(observer,
                             QStringLiteral("select count(*) from pg_stat_activity "
                                            "where wait_event_type = 'Lock' and "
                                            "datname = current_database()"));
        if (q.next() && q.value(0).toInt() > 0)
            return;
        QThread::msleep(10);
    }
}

bool AbschlussAnzBegins(const QString &sql)
{
    return sql.trimmed().startsWith(QStringLiteral("BEGIN"), Qt::CaseInsensitive);
}

} // namespace

class TestAbschlussAnzahlung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { BeforeSqlStatement = nullptr; }

    // An invoice save writes both deposits and has written one of them when the desk's closing
    // starts, which stamps both: the two end one after the other, both stored. Rows -> the
    // save moves them onto invoice 1 (a new invoice), or gives them back from it to the booking.
    void aClosingAndAnInvoiceWritingTwoDepositsBothStore_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("moved onto the invoice") << -1 << 1;
        QTest::newRow("given back to the booking") << 1 << -1;
    }
    void aClosingAndAnInvoiceWritingTwoDepositsBothStore()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        TTestDataModule m(QString(), AbschlussAnzSetup(from));
        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
        QSemaphore writing, goOn, closingBegun;
        std::atomic<bool> closingDone {false};
        QThread *invoiceThread = nullptr;
        QThread *closingThread = nullptr;
        std::atomic<int> writes {0};
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() == closingThread && AbschlussAnzBegins(sql))
                closingBegun.release();
            if (QThread::currentThread() == invoiceThread
                && sql.contains(QStringLiteral("set Z_RNR"), Qt::CaseInsensitive)
                && ++writes == 2) {
                writing.release();
                goOn.acquire();
            }
        };
        bool written = false, closed = false;
        TKassenAbschluss abschluss;
        auto invoiceContext = TWorkContext::ForWorker();
        auto closingContext = TWorkContext::ForWorker();
        std::unique_ptr<QThread> invoice(QThread::create([&] {
            TUseWorkContext use(invoiceContext);
            TZahlungen z;
            if (to > 0) {
                written = z.LoadAnzahlungen(5) && z.MoveAnzahlungen(to);
            } else {
                written = z.LoadAll(from);
                z.Liste.clear();
                written = written && z.UpdateAll();
            }
        }));
        std::unique_ptr<QThread> closing(QThread::create([&] {
            TUseWorkContext use(closingContext);
            closed = Kasse::Abschliessen(1, abschluss);
            closingDone = true;
        }));
        invoiceThread = invoice.get();
        closingThread = closing.get();
        invoice->start();
        QVERIFY(writing.tryAcquire(1, 60000));
        closing->start();
        AbschlussAnzAwaitWait(observer, closingBegun, closingDone);
        goOn.release();
        QVERIFY(invoice->wait(60000));
        QVERIFY(closing->wait(60000));
        BeforeSqlStatement = nullptr;

        QVERIFY2(written, qPrintable(invoiceContext->Reason()));
        QVERIFY2(closed, qPrintable(closingContext->Reason()));
        const QString stamp = QString::number(to) + u'|' + abschluss.Guid;
        QCOMPARE(AbschlussAnzRows(observer), (QStringList {stamp, stamp}));
        QCOMPARE(abschluss.Bewegungen, 2);
    }

    // Two saves that still lock the payment rows in opposite order (here another program's
    // transaction against the closing): the server ends the closing, which says so in German,
    // stores nothing, and closes the desk when done once more.
    void aDeadlockIsReportedInGermanAndTheStepRepeats()
    {
        if (!TestOnPostgres())
            QSKIP("The embedded database has one writer: two saves never wait for each other.");
        TTestDataModule m(QString(), AbschlussAnzSetup(-1));
        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
        const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
        // The closing, which waits first, is the one the server ends.
        SqlRun(other, QStringLiteral("SET deadlock_timeout = '60s'"));
        SqlRun(other, QStringLiteral("BEGIN"));
        SqlRun(other,
               QStringLiteral("select Z_GUID from ZAHLUNG where Z_GUID = '%1' for update")
                   .arg(kAbschlussAnzSecond));
        QSemaphore unused;
        std::atomic<bool> closingDone {false};
        bool closed = true;
        TKassenAbschluss abschluss;
        auto context = TWorkContext::ForWorker();
        std::unique_ptr<QThread> closing(QThread::create([&] {
            TUseWorkContext use(context);
            closed = Kasse::Abschliessen(1, abschluss);
            closingDone = true;
        }));
        closing->start();
        AbschlussAnzAwaitWait(observer, unused, closingDone);
        QVERIFY(!closingDone);
        SqlRun(other,
               QStringLiteral("select Z_GUID from ZAHLUNG where Z_GUID = '%1' for update")
                   .arg(kAbschlussAnzFirst));
        SqlRun(other, QStringLiteral("ROLLBACK"));
        QVERIFY(closing->wait(60000));

        QVERIFY(!closed);
        const QString reason = context->Reason();
        QVERIFY2(reason.contains(QStringLiteral("Ein anderer Arbeitsplatz hat gleichzeitig "
                                                "dieselben Daten gespeichert. Es wurde nichts "
                                                "gespeichert; bitte versuchen Sie es noch "
                                                "einmal.")),
                 qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive),
                 qPrintable(reason));
        const QString open = QStringLiteral("-1|{00000000-0000-0000-0000-000000000000}");
        QCOMPARE(AbschlussAnzRows(observer), (QStringList {open, open}));
        QSqlQuery q = SqlRun(observer, QStringLiteral("select count(*) from KASSENABSCHLUSS"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);

        QVERIFY(Kasse::Abschliessen(1, abschluss));
        const QString stamp = QStringLiteral("-1|") + abschluss.Guid;
        QCOMPARE(AbschlussAnzRows(observer), (QStringList {stamp, stamp}));
    }
};

QTEST_GUILESS_MAIN(TestAbschlussAnzahlung)
#include "tst_abschlussanzahlung.moc"
