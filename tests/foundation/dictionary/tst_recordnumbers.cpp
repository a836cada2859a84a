#include "common/testdb.h"
#include "common/testprogram.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/numberblocks.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/messages/workcontext.h"

#include <QApplication>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QMutex>
#include <QSemaphore>
#include <QTextStream>
#include <QThread>

#include <atomic>

GASTRION_DB_TEST

namespace {
const QString kTables = QStringLiteral(R"(
TABLE TESTREC
KEY TR_NR
COL TR_NR    integer    "Nummer"  autoinc mandatory
COL TR_NAME  string(10) "Name"
TABLE TESTPLAIN
COL TP_NR    integer    "Nummer"
)");

QString SetCounter(int value)
{
    return QStringLiteral("update DD set DD_AUTOINCVALUE = %1 where DD_TBLNAME = 'TESTREC' and DD_FIELDNAME = 'TR_NR'").arg(value);
}

// Draws of a run: the saves still to come and the numbers each draws.
using RecordNumberDraws = QList<QPair<int, int>>;

int Counter(const QSqlDatabase &db)
{
    QSqlQuery q = SqlRun(db, QStringLiteral("select DD_AUTOINCVALUE from DD where DD_TBLNAME = 'TESTREC' and DD_FIELDNAME = 'TR_NR'"));
    q.next();
    return q.value(0).toInt();
}

// Child process: draws numbers from the database named by gastrion.ini in GASTRION_DRAWER_DATA
// and prints one per line.
int RunDrawer()
{
    const QString dataDir = qEnvironmentVariable("GASTRION_DRAWER_DATA");
    const int count = qEnvironmentVariableIntValue("GASTRION_DRAWER_COUNT");
    const int block = qEnvironmentVariableIntValue("GASTRION_DRAWER_BLOCK");
    TDM dm(dataDir);
    dm.OpenConnection();
    TDDBasic dd(dm.cnMain());
    QTextStream out(stdout);
    for (int i = 0; i < count; ++i) {
        const int first = dd.GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), block);
        for (int n = first; n < first + block; ++n)
            out << n << '\n';
    }
    return 0;
}
// What Qt's drivers say while a piece of work runs.
class TDriverWarnings
{
public:
    TDriverWarnings()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&Handle);
    }
    ~TDriverWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList Texts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_texts;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg) {
            QMutexLocker lock(&s_self->m_mutex);
            s_self->m_texts << text;
        }
        if (s_self->m_previous)
            s_self->m_previous(type, context, text);
    }

    static inline TDriverWarnings *s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_texts;
};

} // namespace

class TestRecordNumbers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void drawsBlocks_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("after");
        QTest::newRow("block of five") << 57 << 5 << 58 << 62;
        QTest::newRow("single") << 57 << 1 << 58 << 58;
        QTest::newRow("from zero") << 0 << 1 << 1 << 1;
    }
    void drawsBlocks()
    {
        QFETCH(int, counter);
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, after);
        TTestDataModule m(kTables);
        SqlRun(m.Conn(), SetCounter(counter));
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), count), first);
        QCOMPARE(Counter(m.Conn()), after);
    }

    // A run of saves draws numbers ahead: a block serves the saves still to come (at most
    // MaxAhead), a draw the block cannot serve starts a new one and leaves the rest a gap, and
    // without saves ahead each draws its own.
    void drawsAheadInBlocks_data()
    {
        QTest::addColumn<RecordNumberDraws>("draws"); // saves ahead, numbers drawn
        QTest::addColumn<QList<int>>("firsts");
        QTest::addColumn<int>("counter");
        QTest::newRow("one block for three saves") << RecordNumberDraws{{3, 1}, {2, 1}, {1, 1}} << QList<int>{11, 12, 13} << 13;
        QTest::newRow("blocks of the size asked for") << RecordNumberDraws{{2, 3}, {1, 3}} << QList<int>{11, 14} << 16;
        QTest::newRow("a larger draw starts a new block") << RecordNumberDraws{{3, 1}, {2, 3}} << QList<int>{11, 14} << 19;
        QTest::newRow("no saves ahead") << RecordNumberDraws{{1, 1}, {1, 2}} << QList<int>{11, 12} << 13;
        QTest::newRow("at most MaxAhead") << RecordNumberDraws{{1000, 1}} << QList<int>{11} << 10 + TNumberBlocks::MaxAhead;
    }
    void drawsAheadInBlocks()
    {
        QFETCH(RecordNumberDraws, draws);
        QFETCH(QList<int>, firsts);
        QFETCH(int, counter);
        TTestDataModule m(kTables, {SetCounter(10)});
        TNumberBlocks ahead;
        QList<int> drawn;
        for (const auto &[saves, count] : draws) {
            ahead.SetAhead(saves);
            drawn << DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), count,
                                              TNumberDraw::MayHaveGaps, &ahead);
        }
        QCOMPARE(drawn, firsts);
        QCOMPARE(Counter(m.Conn()), counter);
    }

    // SQLite draws inside the save: a block drawn by a save that is rolled back goes back
    // with it, and its numbers are not handed out again. PostgreSQL's draw is committed at
    // once: the block stays for the next saves.
    void blockOfARolledBackSaveIsDropped()
    {
        TTestDataModule m(kTables, {SetCounter(10)});
        TNumberBlocks ahead;
        ahead.SetAhead(3);
        const auto draw = [&] {
            return DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), 1,
                                            TNumberDraw::MayHaveGaps, &ahead);
        };
        {
            TTransaction save(DDBasic);
            QCOMPARE(draw(), 11);
            save.Rollback();
        }
        ahead.SetAhead(1);
        QCOMPARE(draw(), TestOnPostgres() ? 12 : 11);
        QCOMPARE(Counter(m.Conn()), TestOnPostgres() ? 13 : 11);
    }

    void columnsWithoutCounter()
    {
        TTestDataModule m(kTables);
        SqlRun(m.Conn(), SetCounter(57));
        // The stored table name is upper case; a lower-case argument finds no row.
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("testrec"), QStringLiteral("TR_NR"), 1), -1);
        // The column name compares as the database compares text.
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("tr_nr"), 1), 58);
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NAME"), 1), -1);
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("NOTABLE"), QStringLiteral("TR_NR"), 1), -1);
        SqlRun(m.Conn(), QStringLiteral("update DD set DD_AUTOINC = 0 where DD_FIELDNAME = 'TR_NR'"));
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), 1), -1);
        QCOMPARE(Counter(m.Conn()), 58);
    }

    // The repair only raises a counter: numbers above the largest stored one may have been
    // drawn by a save still open on another workstation.
    void repairSetsCounterToLargestNumber_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("next");
        QTest::newRow("drawn but not stored") << QStringList{QStringLiteral("100"), QStringLiteral("120")} << 135 << 136;
        QTest::newRow("counter behind") << QStringList{QStringLiteral("7")} << 3 << 8;
        QTest::newRow("counter at the largest") << QStringList{QStringLiteral("7")} << 7 << 8;
        QTest::newRow("empty table") << QStringList{} << 50 << 51;
    }
    void repairSetsCounterToLargestNumber()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, counter);
        QFETCH(int, next);
        QStringList setup{SetCounter(counter)};
        for (const QString &nr : rows)
            setup << QStringLiteral("insert into TESTREC (TR_NR) values (%1)").arg(nr);
        // Opening the module repairs every counter.
        TTestDataModule m(kTables, setup);
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), 1), next);
    }

    // Every counter of a database is repaired at the same opening: damaged ones in several
    // tables are raised, one ahead of its table stays, and an empty table leaves its counter.
    void repairRaisesEveryDamagedCounter()
    {
        const QString tables = kTables + QStringLiteral(R"(
TABLE TESTTWO
KEY TT_NR
COL TT_NR    integer    "Nummer"  autoinc mandatory
COL TT_POS   integer    "Position" autoinc
TABLE TESTEMPTY
KEY TE_NR
COL TE_NR    integer    "Nummer"  autoinc mandatory
)");
        auto set = [](const QString &field, int value) {
            return QStringLiteral("update DD set DD_AUTOINCVALUE = %1 where DD_FIELDNAME = '%2'")
                .arg(value)
                .arg(field);
        };
        TTestDataModule m(tables, {set(QStringLiteral("TR_NR"), 2), set(QStringLiteral("TT_NR"), 90),
                                   set(QStringLiteral("TT_POS"), 1), set(QStringLiteral("TE_NR"), 5),
                                   QStringLiteral("insert into TESTREC (TR_NR) values (17)"),
                                   QStringLiteral("insert into TESTTWO (TT_NR, TT_POS) values (30, 4)"),
                                   QStringLiteral("insert into TESTTWO (TT_NR, TT_POS) values (31, 6)")});
        const struct
        {
            const char *table, *field;
            int next;
        } cases[] = {{"TESTREC", "TR_NR", 18}, {"TESTTWO", "TT_NR", 91}, {"TESTTWO", "TT_POS", 7},
                     {"TESTEMPTY", "TE_NR", 6}};
        for (const auto &c : cases)
            QCOMPARE(DDBasic->GetAutoIncValue(QLatin1String(c.table), QLatin1String(c.field)), c.next);
        QVERIFY(m.Env.Msgs().Requests().isEmpty());
    }

    // A number that may have gaps is drawn without holding the counter until the save ends:
    // on PostgreSQL another workstation draws meanwhile, and a rolled-back save leaves a gap.
    // A gapless number keeps the counter until the end and goes back with the save. SQLite
    // holds its one write lock for the whole save either way.
    void drawInsideASave_data()
    {
        QTest::addColumn<int>("draw");
        QTest::addColumn<bool>("heldOnPostgres");
        QTest::newRow("gapless") << int(TNumberDraw::Gapless) << true;
        QTest::newRow("may have gaps") << int(TNumberDraw::MayHaveGaps) << false;
    }
    void drawInsideASave()
    {
        QFETCH(int, draw);
        QFETCH(bool, heldOnPostgres);
        TTestDataModule m(kTables, {SetCounter(10)});
        const bool held = TestOnPostgres() ? heldOnPostgres : true;
        DDBasic->BeginTrans();
        QCOMPARE(DDBasic->GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"), 2,
                                          TNumberDraw(draw)),
                 11);
        if (TestOnPostgres()) {
            QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
            TDDBasic otherDD(other);
            SqlRun(other, QStringLiteral("SET lock_timeout = '300ms'"));
            int drawn = 0;
            try {
                drawn = otherDD.GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"));
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.Busy(), qPrintable(ExceptionText(e)));
            }
            QCOMPARE(drawn, held ? 0 : 13);
        }
        DDBasic->RollbackTrans();
        QCOMPARE(Counter(m.Conn()), held ? 10 : 13);
    }

    void repairOfAMissingTableLeavesTheOthers()
    {
        TTestDataModule m(kTables);
        SqlRun(m.Conn(), QStringLiteral("insert into DD (DD_TBLNAME, DD_FIELDNUM, DD_FIELDNAME, DD_FIELDTYPE, DD_AUTOINC, "
                                        "DD_AUTOINCVALUE) values ('GONE', 1, 'G_NR', 3, 1, 9)"));
        SqlRun(m.Conn(), QStringLiteral("insert into TESTREC (TR_NR) values (40)"));
        QVERIFY(!DDBasic->RepairAutoIncValue(QStringLiteral("GONE"), QStringLiteral("G_NR")));
        DDBasic->RepairAutoIncValues();
        QCOMPARE(Counter(m.Conn()), 40);
        QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select DD_AUTOINCVALUE from DD where DD_TBLNAME = 'GONE'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 9);
        QVERIFY(m.Env.Msgs().Requests().isEmpty());
    }

    // Another workstation has drawn a number and stored its row in a save still open when this
    // one starts: the start-up repair neither waits for it without end nor sets the counter
    // below it. The counter is skipped and named, and the next draw hands out the next number.
    void repairWhileAnotherWorkstationHoldsADrawnNumber()
    {
        TTestDataModule m(
            kTables, {SetCounter(41), QStringLiteral("insert into TESTREC (TR_NR) values (41)")});
        QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
        int drawn = 0;
        {
            TDDBasic otherDD(other);
            DbBeginTransaction(other);
            drawn = otherDD.GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"));
            QCOMPARE(drawn, 42);
            SqlRun(other, QStringLiteral("insert into TESTREC (TR_NR) values (42)"));
        }

        QSqlDatabase starting = m.Db->OpenConnection(QStringLiteral("starting"));
        TDDBasic startingDD(starting);
        startingDD.LoadDD();
        startingDD.RepairAutoIncValues();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY2(m.Env.Msgs().Texts().first().contains(QStringLiteral("TESTREC.TR_NR")),
                 qPrintable(m.Env.Msgs().Texts().first()));
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtWarning);

        DbCommit(other);
        QCOMPARE(startingDD.GetAutoIncValue(QStringLiteral("TESTREC"), QStringLiteral("TR_NR")),
                 43);
    }

    // Sixteen workstations start at the same moment with their counters right, one of them
    // still inside its check while the others run theirs: none waits for another until its
    // lock times out, none names a counter as held, and the driver frees every statement.
    void sixteenWorkstationsStartAtOnce()
    {
        if (!TestOnPostgres())
            QSKIP("The embedded database has one writer: workstations share a server.");
        TTestDataModule m(kTables,
                          {SetCounter(5), QStringLiteral("insert into TESTREC (TR_NR) values (5)")});
        constexpr int kStations = 16;
        const TDriverWarnings warnings;
        QSemaphore firstPaused, firstGoOn;
        std::atomic<QThread *> first {nullptr};
        std::atomic<bool> firstEnded {false};
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() == first.load()
                && sql.trimmed().startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive)) {
                firstPaused.release();
                firstGoOn.acquire();
            }
        };
        QList<std::shared_ptr<TWorkContext>> contexts;
        for (int i = 0; i < kStations; ++i)
            contexts << TWorkContext::ForWorker();
        auto start = [&](int i) {
            return QThread::create([&, i] {
                TUseWorkContext use(contexts[i]);
                const QString name = QStringLiteral("station%1").arg(i);
                {
                    TDDBasic dd(m.Db->OpenConnection(name));
                    dd.RepairAutoIncValues();
                }
                CloseDatabase(name);
                if (i == 0)
                    firstEnded = true;
            });
        };
        std::unique_ptr<QThread> firstThread(start(0));
        first = firstThread.get();
        firstThread->start();
        // The first stops before its commit, holding what its check locked.
        while (!firstPaused.tryAcquire(1, 10)) {
            if (firstEnded) {
                firstThread->wait();
                BeforeSqlStatement = nullptr;
                QFAIL("The first workstation's check committed nothing.");
            }
        }
        std::vector<std::unique_ptr<QThread>> others;
        for (int i = 1; i < kStations; ++i) {
            others.emplace_back(start(i));
            others.back()->start();
        }
        bool othersEnded = true;
        for (const auto &t : others)
            othersEnded = t->wait(60000) && othersEnded;
        firstGoOn.release();
        QVERIFY(firstThread->wait(60000));
        BeforeSqlStatement = nullptr;
        QVERIFY(othersEnded);
        for (int i = 0; i < kStations; ++i) {
            QStringList said;
            for (const TWorkMessage &w : contexts[i]->Messages())
                said << w.Text;
            QVERIFY2(said.isEmpty(), qPrintable(said.join(u'|')));
        }
        const QStringList driver = warnings.Texts().filter(QStringLiteral("statement"));
        QVERIFY2(driver.isEmpty(), qPrintable(driver.join(u'|')));
        QCOMPARE(Counter(m.Conn()), 5);
    }

    void twoProcessesNeverReceiveTheSameNumber()
    {
        TTestDataModule m(kTables);
        const int perProcess = 1500;
        const int block = 2;
        QList<QProcess *> drawers;
        for (int i = 0; i < 2; ++i) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("GASTRION_DRAWER_DATA"), m.Db->DataDir());
            env.insert(QStringLiteral("GASTRION_DRAWER_COUNT"), QString::number(perProcess));
            env.insert(QStringLiteral("GASTRION_DRAWER_BLOCK"), QString::number(block));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            drawers << p;
        }
        QSet<int> seen;
        for (QProcess *p : drawers) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
            const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
            for (const QByteArray &l : lines) {
                if (l.isEmpty())
                    continue;
                const int n = l.toInt();
                QVERIFY2(!seen.contains(n), qPrintable(QStringLiteral("number %1 drawn twice").arg(n)));
                seen.insert(n);
            }
        }
        QCOMPARE(seen.size(), 2 * perProcess * block);
        QCOMPARE(Counter(m.Conn()), 2 * perProcess * block);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("GASTRION_DRAWER_DATA")) {
        QCoreApplication app(argc, argv);
        try {
            return RunDrawer();
        } catch (const std::exception &e) {
            QTextStream(stderr) << ExceptionText(e) << '\n';
            return 1;
        }
    }
    QApplication app(argc, argv);
    TestRecordNumbers t;
    return ExecWithTimes(&t, argc, argv);
}
#include "tst_recordnumbers.moc"
