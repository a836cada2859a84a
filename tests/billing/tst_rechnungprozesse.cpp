// Invoice numbers across workstations: several processes save invoices into one database at
// once, and a process killed in the middle of a save leaves neither a gap nor half an invoice.

#include "billing/rechkontenspeichern.h"
#include "billing/rechktopos.h"
#include "billing/rechnummer.h"
#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/buchung.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "common/testprogram.h"
#include "common/walkin.h"
#include "foundation/db/dm.h"
#include "foundation/db/query.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <iostream>

GASTRION_DB_TEST

namespace {

const char *kDataDir = "GASTRION_RECH_DATA";
const char *kCount = "GASTRION_RECH_COUNT";
const char *kKreis = "GASTRION_RECH_KREIS"; // 0: by the number format, 1-3: that range
const char *kStopAt = "GASTRION_RECH_STOP"; // the table whose insert the child waits before
const char *kWalkIn = "GASTRION_RECH_WALKIN"; // 1: walk-in invoices through the billing save

const QStringList kProcessSetup = {
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    kKasseOffen,
};

// An invoice of customer 1 with three lines and a payment.
std::unique_ptr<TRechnung> ThreeLineInvoice()
{
    auto r = std::make_unique<TRechnung>();
    r->Init();
    r->Data.KNDNr = 1;
    r->Data.BuchNr = 5;
    r->Data.Name1 = QStringLiteral("Muster");
    r->Data.Datum = TDateTime::Today();
    for (int i = 0; i < 3; ++i) {
        TRechnungsPos p;
        p.BEZ = QStringLiteral("Position %1").arg(i);
        p.SUMME = 10 + i;
        p.MENGE = 1;
        r->Data.RechDet.Liste.Items.push_back(p);
    }
    TZahlungsPos z;
    z.Betrag = 5;
    z.Kasse = 1;
    z.Zeitpunkt = TDateTime::Now();
    r->Data.Zahlungen.Liste.push_back(z);
    r->Data.Summe_Brutto = 33;
    r->Data.Saldo = 28;
    return r;
}

// A walk-in invoice as the cash desk saves it (SpeichereRechnung): a coffee on the account of a
// booking without number, marked, and a payment; the save stores the booking too. With a range
// it takes its number from there, as the billing window passes the one the user picked.
bool SaveWalkIn(int &nr, const TNumKreis *kreis = nullptr)
{
    TBuchung b;
    TRechnung r;
    FillWalkIn(b, r, {{QStringLiteral("Kaffee"), 3.5}});
    AddWalkInPayment(r, 2);
    const bool saved = SpeichereRechnung(r, b, true, kreis);
    nr = r.Data.Nr;
    return saved;
}

// Child process: saves invoices into the database of the data folder, writing each number as a
// line; or, with a stop table, takes a number and waits before that table's insert to be
// killed.
int RunChild()
{
    TTestEnvironment env;
    TDM dm(qEnvironmentVariable(kDataDir));
    dm.OnMissingCompanyRow = [] { return true; };
    if (!dm.DMCreate())
        return 3;
    DM = &dm;
    const int kreisNr = qEnvironmentVariableIntValue(kKreis);
    const QList<TNumKreis> kreise = LoadNumKreise();
    const TNumKreis *kreis = kreisNr > 0 ? &kreise[kreisNr - 1] : nullptr;
    const QString stopAt = qEnvironmentVariable(kStopAt);
    if (!stopAt.isEmpty() && qEnvironmentVariableIntValue(kWalkIn) == 1) {
        // Waits once the number is drawn: on the server as the save gives it to the header,
        // on the embedded database (which draws it first) as the lines are written under it.
        TDMCommon common;
        DMCommon = &common;
        const QString after = TestOnPostgres() ? QStringLiteral("update RECHNUNG set R_NR")
                                               : QStringLiteral("insert into RECHDET");
        BeforeSqlStatement = [after](const QString &sql) {
            if (!sql.simplified().startsWith(after, Qt::CaseInsensitive))
                return;
            std::cout << "GEZOGEN" << std::endl;
            for (;;)
                QThread::sleep(1);
        };
        int nr = 0;
        return SaveWalkIn(nr) ? 4 : 2;
    }
    if (!stopAt.isEmpty()) {
        auto r = ThreeLineInvoice();
        BeforeSqlStatement = [&r, stopAt](const QString &sql) {
            if (!sql.startsWith(QStringLiteral("insert into ") + stopAt, Qt::CaseInsensitive))
                return;
            std::cout << "GEZOGEN " << r->Data.Nr << std::endl;
            for (;;)
                QThread::sleep(1);
        };
        return r->Insert(true, kreis) ? 4 : 2;
    }
    const int count = qEnvironmentVariableIntValue(kCount);
    if (qEnvironmentVariableIntValue(kWalkIn) == 1) {
        TDMCommon common;
        DMCommon = &common;
        for (int i = 0; i < count; ++i) {
            int nr = 0;
            if (!SaveWalkIn(nr, kreis)) {
                std::cerr << qPrintable(env.Msgs().Texts().join(u'\n')) << std::endl;
                return 2;
            }
            std::cout << nr << std::endl;
        }
        DMCommon = nullptr;
        DM = nullptr;
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        auto r = ThreeLineInvoice();
        if (!r->Insert(true, kreis)) {
            std::cerr << qPrintable(env.Msgs().Texts().join(u'\n')) << std::endl;
            return 2;
        }
        std::cout << r->Data.Nr << std::endl;
    }
    DM = nullptr;
    return 0;
}

QStringList ColumnValues(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    QStringList out;
    for (q->Open(); !q->Eof(); q->Next())
        out << q->Field(0).toString();
    return out;
}

} // namespace

class TestRechnungProzesse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kProcessSetup); }
    void cleanup() { m_db.reset(); }

    // Four workstations save 250 invoices each at the same time: every number is taken once,
    // and each sequence (the format's, or each range's) runs without a gap. A case a function:
    // its thousand saves take a busy machine up to half a minute.
    void FourProcessesTakeEachNumberOnce_data() { AddSaverRow("format", false, false); }
    void FourProcessesTakeEachNumberOnce() { SaversTakeEachNumberOnce(); }
    void FourProcessesTakeEachNumberOnceInTwoRanges_data()
    {
        AddSaverRow("two ranges", true, false);
    }
    void FourProcessesTakeEachNumberOnceInTwoRanges() { SaversTakeEachNumberOnce(); }
    void FourWalkInProcessesTakeEachNumberOnce_data()
    {
        AddSaverRow("walk-in invoices, number drawn last", false, true);
    }
    void FourWalkInProcessesTakeEachNumberOnce() { SaversTakeEachNumberOnce(); }
    void FourWalkInProcessesTakeEachNumberOnceInTwoRanges_data()
    {
        AddSaverRow("walk-in invoices in two ranges", true, true);
    }
    void FourWalkInProcessesTakeEachNumberOnceInTwoRanges() { SaversTakeEachNumberOnce(); }

    // A workstation killed after it took a number, before its header or in the middle of its
    // lines: nothing of its invoice is stored, and the next save takes its number.
    void KilledSaveLeavesNoGapNorHalfInvoice_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<bool>("ranges");
        QTest::newRow("before the header") << "RECHNUNG" << false;
        QTest::newRow("before the lines") << "RECHDET" << false;
        QTest::newRow("before the payments, in a range") << "ZAHLUNG" << true;
    }
    void KilledSaveLeavesNoGapNorHalfInvoice()
    {
        QFETCH(QString, stopAt);
        QFETCH(bool, ranges);
        const QList<TNumKreis> kreise = LoadNumKreise();
        const TNumKreis *kreis = ranges ? &kreise[1] : nullptr;
        auto first = ThreeLineInvoice();
        QVERIFY(first->Insert(true, kreis));

        QProcess *child = Start(
            {{kStopAt, stopAt}, {kKreis, ranges ? QStringLiteral("2") : QStringLiteral("0")}});
        QVERIFY(child->waitForStarted(30000));
        QByteArray said;
        while (!said.contains('\n') && child->state() == QProcess::Running)
            if (child->waitForReadyRead(60000))
                said += child->readAllStandardOutput();
        QVERIFY2(said.startsWith("GEZOGEN "), (said + child->readAllStandardError()).constData());
        const int drawn = said.mid(8).trimmed().toInt();
        QCOMPARE(drawn, first->Data.Nr + 1);
        ::kill(pid_t(child->processId()), SIGKILL);
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);

        QCOMPARE(ColumnValues(QStringLiteral("select R_NR from RECHNUNG")),
                 QStringList {QString::number(first->Data.Nr)});
        QCOMPARE(ColumnValues(QStringLiteral("select distinct RD_RNR from RECHDET")),
                 QStringList {QString::number(first->Data.Nr)});
        QCOMPARE(ColumnValues(QStringLiteral("select count(*) from ZAHLUNG")), QStringList {"1"});

        auto next = ThreeLineInvoice();
        QVERIFY(next->Insert(true, kreis));
        QCOMPARE(next->Data.Nr, drawn);
        QCOMPARE(ColumnValues(QStringLiteral("select count(*) from RECHDET")), QStringList {"6"});
    }

    // A walk-in invoice's save killed after it drew its number: nothing of it stays, and
    // the next invoice takes that number.
    void KilledAfterTheLateDrawLeavesNoGap()
    {
        auto first = ThreeLineInvoice();
        QVERIFY(first->Insert(true, nullptr));
        QProcess *child = Start({{kStopAt, QStringLiteral("RECHNUNG")}, {kWalkIn, QStringLiteral("1")}});
        QVERIFY(child->waitForStarted(30000));
        QByteArray said;
        while (!said.contains('\n') && child->state() == QProcess::Running)
            if (child->waitForReadyRead(60000))
                said += child->readAllStandardOutput();
        QVERIFY2(said.startsWith("GEZOGEN"), (said + child->readAllStandardError()).constData());
        ::kill(pid_t(child->processId()), SIGKILL);
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);

        QCOMPARE(ColumnValues(QStringLiteral("select R_NR from RECHNUNG")),
                 QStringList {QString::number(first->Data.Nr)});
        QCOMPARE(ColumnValues(QStringLiteral("select count(*) from RECHDET")), QStringList {"3"});
        QCOMPARE(ColumnValues(QStringLiteral("select count(*) from LEISTKONTO")), QStringList {"0"});
        auto next = ThreeLineInvoice();
        QVERIFY(next->Insert(true, nullptr));
        QCOMPARE(next->Data.Nr, first->Data.Nr + 1);
    }

private:
    static void AddSaverRow(const char *name, bool ranges, bool walkIn)
    {
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<bool>("walkIn");
        QTest::newRow(name) << ranges << walkIn;
    }
    void SaversTakeEachNumberOnce()
    {
        QFETCH(bool, ranges);
        QFETCH(bool, walkIn);
        constexpr int perProcess = 250;
        QList<QProcess *> savers;
        for (int i = 0; i < 4; ++i)
            savers << Start({{kCount, QString::number(perProcess)},
                             {kKreis, ranges ? QString::number(1 + i % 2) : QStringLiteral("0")},
                             {kWalkIn, walkIn ? QStringLiteral("1") : QStringLiteral("0")}});
        QList<QList<int>> numbers(ranges ? 2 : 1);
        for (int i = 0; i < savers.size(); ++i) {
            QProcess *p = savers[i];
            QVERIFY(p->waitForFinished(600000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
                if (!line.trimmed().isEmpty())
                    numbers[ranges ? i % 2 : 0] << line.trimmed().toInt();
        }
        const QList<TNumKreis> kreise = LoadNumKreise();
        for (int s = 0; s < numbers.size(); ++s) {
            QList<int> seq = numbers[s];
            std::sort(seq.begin(), seq.end());
            QCOMPARE(seq.size(), (ranges ? 2 : 4) * perProcess);
            const int first = ranges ? int(kreise[s].Von) : 1;
            for (int i = 0; i < seq.size(); ++i)
                QCOMPARE(seq[i], first + i);
        }
        QCOMPARE(ColumnValues(QStringLiteral("select count(*) from RECHNUNG")),
                 QStringList {QString::number(4 * perProcess)});
        QCOMPARE(ColumnValues(QStringLiteral("select count(distinct RD_RNR) from RECHDET")),
                 QStringList {QString::number(4 * perProcess)});
        if (walkIn) {
            // Every position and payment carries its invoice's own number.
            QCOMPARE(ColumnValues(QStringLiteral("select count(distinct LK_ABGERECHNETAUF) from "
                                                 "LEISTKONTO where LK_ABGERECHNETAUF > 0")),
                     QStringList {QString::number(4 * perProcess)});
            QCOMPARE(ColumnValues(QStringLiteral("select count(distinct Z_RNR) from ZAHLUNG "
                                                 "where Z_RNR > 0")),
                     QStringList {QString::number(4 * perProcess)});
        }
    }

    QProcess *Start(const QList<QPair<const char *, QString>> &vars)
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kDataDir), m_db->Db->DataDir());
        for (const auto &[name, value] : vars)
            env.insert(QLatin1String(name), value);
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {});
        return p;
    }

    std::unique_ptr<TTestDataModule> m_db;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kDataDir)) {
        try {
            return RunChild();
        } catch (const std::exception &e) {
            std::cerr << e.what() << std::endl;
            return 1;
        }
    }
    TestRechnungProzesse t;
    return ExecWithTimes(&t, argc, argv);
}
#include "tst_rechnungprozesse.moc"
