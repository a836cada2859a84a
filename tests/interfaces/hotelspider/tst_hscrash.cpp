// A transfer killed while it carries out a cancellation that a refused delivery of the same
// reservation follows in one answer loses nothing and leaves no wrong mark: the next transfer,
// to which the channel sends both again, ends as an uninterrupted one would. The test starts
// itself as the transfer and kills it at a statement of the cancellation's own transaction.

#include "common/testprogram.h"
#include "foundation/db/dm.h"
#include "foundation/db/statementhook.h"
#include "interfaces/hotelspider/hschannelmodel.h"
#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hstest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

GASTRION_DB_TEST

namespace {

const char *const kDataVar = "GASTRION_HSCRASH_DATA";
const char *const kKillAtVar = "GASTRION_HSCRASH_KILL_AT";

// Transfer 2: R-1001 cancelled, then sent again without a surname, which is refused.
QList<QByteArray> CrSecondAnswer()
{
    return {HSTest::PublishedR1001("Cancel", S("2027-04-21T08:00:00")),
            HSTest::PublishedR1001("Book", S("2027-04-21T09:00:00"), false)};
}

QString CrAnswerPath(const QString &dataDir)
{
    return dataDir + S("/answer.xml");
}

// The transfer, killed where kKillAtVar says: at the commit of the transaction that removes the
// cancelled rooms ("commit"), or at the first statement after it ("after"). The transaction is
// the one that marks the stays removed.
int CrRunKilledTransfer()
{
    const QString dataDir = qEnvironmentVariable(kDataVar);
    const QString killAt = qEnvironmentVariable(kKillAtVar);
    TTestEnvironment env;
    TDM dm(dataDir);
    dm.OnMissingCompanyRow = [] { return true; };
    if (!dm.DMCreate())
        return 3;
    DM = &dm;
    QFile f(CrAnswerPath(dataDir));
    if (!f.open(QIODevice::ReadOnly))
        return 4;
    const QByteArray answer = f.readAll();
    bool removed = false;
    bool committed = false;
    BeforeSqlStatement = [&](const QString &sql) {
        if (committed)
            ::kill(::getpid(), SIGKILL);
        if (sql.contains(S("set HSRS_QSCANCELED = 1")))
            removed = true;
        else if (removed && sql.startsWith(S("COMMIT"))) {
            if (killAt == u"commit")
                ::kill(::getpid(), SIGKILL);
            committed = true;
        }
    };
    HSInProcess::Run(nullptr, HSInProcess::FullRunQueue(answer), HSInProcess::Accepted());
    BeforeSqlStatement = nullptr;
    DM = nullptr;
    return 0;
}

} // namespace

class TestHSCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void killedWhileACancellationIsCarriedOut_losesNothing_data()
    {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<int>("rooms"); // left in the booking by the killed transfer
        QTest::newRow("at the commit of the rooms' removal") << S("commit") << 2;
        QTest::newRow("between the removal and the refused delivery") << S("after") << 0;
    }
    void killedWhileACancellationIsCarriedOut_losesNothing()
    {
        QFETCH(QString, killAt);
        QFETCH(int, rooms);
        TTestDataModule m(
            QString(),
            HSTest::kHSRooms
                + QStringList {
                    HSTest::HSSettingsRow(4),
                    S("update HOTELSPIDER set HS_READRES = 1, HS_READRESSTART = '%1'")
                        .arg(TDateTime::fromDate(QDate::currentDate().addDays(-1)).toSqlText())});
        const QSqlDatabase cn = m.Conn();
        const auto count = [&](const char *table) {
            return HSTest::HSRows(cn, S("select count(*) from ") + QString::fromLatin1(table))
                .value(0)
                .toInt();
        };
        THSChannelModel channel(HSInProcess::TTransport::InProcess);
        channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-20T09:15:00")));
        channel.Transfer(nullptr);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(count("RES"), 2);

        QFile answer(CrAnswerPath(m.Db->DataDir()));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        answer.write(THSChannelModel::Answer(CrSecondAnswer()));
        answer.close();
        m.Db->WriteIni();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDataVar), m.Db->DataDir());
        env.insert(QString::fromLatin1(kKillAtVar), killAt);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitStatus() == QProcess::CrashExit,
                 qPrintable(S("not killed: %1").arg(p.exitCode())));
        QCOMPARE(count("RES"), rooms);

        // Nothing was confirmed: the channel sends both again.
        channel.Deliver(CrSecondAnswer());
        channel.Transfer(nullptr);
        QCOMPARE(count("RES"), 0);
        QCOMPARE(HSTest::HSRows(cn, S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                 QStringList {S("R-1001|1")});
        QCOMPARE(channel.Pending().size(), 2);
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 2);
        for (const THSInboxRow &row : inbox) {
            QCOMPARE(row.ResStatus, 3);
            QVERIFY2(!row.Note.contains(S("noch nicht ausgeführt")), qPrintable(row.Note));
        }
        // Sent with the surname, it books nothing twice.
        channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-21T10:00:00")));
        channel.Transfer(nullptr);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(count("BUCH"), 1);
        QCOMPARE(count("RES"), 0);
        QCOMPARE(count("HSREFUSAL"), 0);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kDataVar))
        return CrRunKilledTransfer();
    TestHSCrash t;
    return ExecWithTimes(&t, argc, argv);
}
#include "tst_hscrash.moc"
