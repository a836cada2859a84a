// A workstation killed during a cash-desk closing leaves all of the closing or nothing of it:
// the desk still open with its movements open, or closed with its one closing covering them.
// The test starts itself as the workstation and kills it before each statement in turn.

#include "billing/kasse.h"
#include "common/testdb.h"
#include "common/testprogram.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dm.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <unistd.h>

GASTRION_DB_TEST

namespace {

// This count goes into both states the test accepts: 1/0/0/5 when nothing was closed, 0/1/5/0 when
// the closing is complete.
constexpr int kMovements = 5;

// The workstation: closes desk 1, killed before its n-th statement.
int RunClosing()
{
    const QString dataDir = qEnvironmentVariable("GASTRION_KASSE_DATA");
    // An unset or unreadable number gives 0, which the counter below never equals because it is
    // raised before the comparison; the closing would then run to its end.
    const int killAt = qEnvironmentVariableIntValue("GASTRION_KASSE_KILL_AT");
    TDM dm(dataDir);
    dm.OpenConnection();
    TDDBasic dd(dm.cnMain());
    DDBasic = &dd;
    int n = 0;
    // Installed after the connection and the dictionary are set up, so the count starts with the
    // statements of Abschliessen and killAt 1 strikes before the first of them.
    BeforeSqlStatement = [&](const QString &) {
        // SIGKILL cannot be caught: no destructor and no rollback runs in this process, so undoing
        // an open transaction is left to the database.
        if (++n == killAt)
            ::kill(::getpid(), SIGKILL);
    };
    TKassenAbschluss a;
    const bool ok = Kasse::Abschliessen(1, a);
    // The hook refers to n and killAt, and DDBasic to dd. These are locals, so both globals are
    // cleared before the function returns.
    BeforeSqlStatement = nullptr;
    DDBasic = nullptr;
    return ok ? 0 : 2;
}

int Scalar(const QSqlDatabase &db, const QString &sql)
{
    // A query without a row gives -1, which matches neither accepted state.
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class tst_KasseCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void killedClosingLeavesAllOrNothing()
    {
        bool completed = false;
        // A closing of 12 statements would be killed in rounds 1 to 12 and come through in round
        // 13, which ends the loop. Each round has its own test database, so no round sees what an
        // earlier one left.
        for (int killAt = 1; killAt < 40 && !completed; ++killAt) {
            TTestDataModule m;
            auto open = DDBasic->NewCommand(QStringLiteral(
                "update KASSE set KS_STATUS = 1, KS_OFFENSEIT = :SEIT where KS_NR = 1"));
            open->SetParam(QStringLiteral("SEIT"),
                           RowValue(TDateTime::fromMSecs(TDateTime::Now().msecs() - 3600000)));
            open->ExecSQL();
            for (int i = 0; i < kMovements; ++i) {
                auto q = DDBasic->NewCommand(QStringLiteral(
                    "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_KASSE, Z_BETRAG) values (0, :Z, 1, 5)"));
                q->SetParam(QStringLiteral("Z"), RowValue(TDateTime::Now()));
                q->ExecSQL();
            }
            m.Db->WriteIni();
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("GASTRION_KASSE_DATA"), m.Db->DataDir());
            env.insert(QStringLiteral("GASTRION_KASSE_KILL_AT"), QString::number(killAt));
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(p.waitForFinished(60000));
            // Qt reports a process ended by a signal as CrashExit, so a normal exit means that the
            // closing had fewer than killAt statements.
            completed = p.exitStatus() == QProcess::NormalExit;
            if (completed)
                QCOMPARE(p.exitCode(), 0);

            const QSqlDatabase db = m.Db->OpenConnection(QStringLiteral("check%1").arg(killAt));
            const int status = Scalar(db, QStringLiteral("select KS_STATUS from KASSE where KS_NR = 1"));
            const int closings = Scalar(db, QStringLiteral("select count(*) from KASSENABSCHLUSS"));
            // The join counts a movement only when the closing it names exists. One stamped with
            // the GUID of a missing closing is in neither this count nor open2, and the state then
            // matches nothing.
            const int stamped = Scalar(
                db, QStringLiteral("select count(*) from ZAHLUNG z join KASSENABSCHLUSS a on "
                                   "a.KAS_GUID = z.Z_ABSCHLUSS"));
            const int open2 = Scalar(db, QStringLiteral("select count(*) from ZAHLUNG where "
                                                        "Z_ABSCHLUSS = '{00000000-0000-0000-0000-000000000000}'"));
            // Copies of a QSqlDatabase share one connection, so closing this temporary copy closes
            // the const db as well.
            QSqlDatabase(db).close();
            const QString state = QStringLiteral("%1/%2/%3/%4").arg(status).arg(closings).arg(stamped).arg(open2);
            const QString nothing = QStringLiteral("1/0/0/%1").arg(kMovements);
            const QString all = QStringLiteral("0/1/%1/0").arg(kMovements);
            QVERIFY2(state == nothing || state == all,
                     qPrintable(QStringLiteral("killed before statement %1: %2").arg(killAt).arg(state)));
            if (completed)
                QCOMPARE(state, all);
        }
        // Fails when even the round with killAt 39 was killed, since the complete closing would
        // then not have been checked.
        QVERIFY(completed);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The parent sets this variable just for the process it starts, and the test runner must not
    // begin there, or the child would start children of its own.
    if (qEnvironmentVariableIsSet("GASTRION_KASSE_DATA"))
        return RunClosing();
    tst_KasseCrash t;
    return ExecWithTimes(&t, argc, argv);
}
#include "tst_kassecrash.moc"
