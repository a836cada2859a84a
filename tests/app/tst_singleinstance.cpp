/*
 * Tests the lock that lets only one copy run per program name, first with lock objects inside this
 * process, then with the real program in processes of its own. Both ways share one temporary home
 * folder, handed over in GASTRION_HOME, so they meet the same run/gastrion.lock. Each test
 * therefore has to give its lock back before the next one begins, by scope for the objects and by
 * Stop for the processes.
 */
#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "common/buildpaths.h"

namespace {

const QString kAlreadyRunning = QStringLiteral("Das Programm wird bereits ausgeführt!");

QString ProgramPath()
{
    // The fallback is looked up from the test binary's folder, not the working folder. An empty
    // result means nothing executable was found, and the process test then skips itself.
    QString path = MainProgramPath();
    if (path.isEmpty())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../gastrion"));
    return QFileInfo(path).isExecutable() ? QFileInfo(path).absoluteFilePath() : QString();
}

// The program as a test starts it: no screen, its folders below home, messages to the log.
void SetUpProgram(QProcess &p, const QString &program, const QString &home)
{
    // setProcessEnvironment replaces the whole environment, so the inherited one is the base and
    // the child keeps PATH and the like.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GASTRION_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("GASTRION_LOG_MESSAGES"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProgram(program);
}

void Stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.kill();
    p.waitForFinished(10000);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        qputenv("GASTRION_HOME", m_home.path().toUtf8());
    }

    void lockFileLiesInTheUsersRuntimeFolder()
    {
        const TSingleInstance a(QStringLiteral("gastrion"));
        QCOMPARE(a.LockFileName(),
                 QDir(m_home.path()).filePath(QStringLiteral("run/gastrion.lock")));
    }

    void secondCopyOfTheSameFileIsRefused()
    {
        TSingleInstance first(QStringLiteral("gastrion"));
        QVERIFY(first.TryLock());
        TSingleInstance second(QStringLiteral("gastrion"));
        // Both objects live in this process, so the lock has to tell its holders apart by object,
        // not only by process.
        QVERIFY(!second.TryLock());
        // A copy under another file name runs beside it.
        TSingleInstance renamed(QStringLiteral("gastrion-kopie"));
        QVERIFY(renamed.TryLock());
    }

    void lockIsFreeWhenTheFirstCopyEnds()
    {
        {
            TSingleInstance first(QStringLiteral("gastrion"));
            QVERIFY(first.TryLock());
        }
        TSingleInstance next(QStringLiteral("gastrion"));
        QVERIFY(next.TryLock());
    }

    // A copy that crashed leaves its lock file behind; the next start must run anyway.
    void lockOfACrashedCopyIsTakenOver()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted(10000));
        // processId() is 0 once the process has ended, so the number is read before the wait that
        // makes it a dead one.
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        const TSingleInstance probe(QStringLiteral("gastrion"));
        // When this test runs alone nothing has created the run folder yet, and open() makes no
        // missing folders.
        QDir().mkpath(QFileInfo(probe.LockFileName()).absolutePath());
        QFile f(probe.LockFileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One item a line: process number, program name, host. The host is this machine's, since a
        // process number says nothing about another one.
        f.write(QStringLiteral("%1\ngastrion\n%2\n")
                    .arg(deadPid)
                    .arg(QSysInfo::machineHostName())
                    .toUtf8());
        f.close();

        TSingleInstance next(QStringLiteral("gastrion"));
        QVERIFY(next.TryLock());
    }

    void secondStartOfTheProgramEnds()
    {
        const QString program = ProgramPath();
        if (program.isEmpty())
            QSKIP("the program gastrion has not been built");
        QProcess first;
        SetUpProgram(first, program, m_home.path());
        first.start();
        QVERIFY(first.waitForStarted(10000));
        const QString lock = QDir(m_home.path()).filePath(QStringLiteral("run/gastrion.lock"));
        // waitForStarted only tells that the process exists; the lock file shows that it has come
        // as far as the lock. Without this wait the second start could get there first.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock), 20000);

        QProcess second;
        SetUpProgram(second, program, m_home.path());
        second.start();
        QVERIFY(second.waitForFinished(20000));
        // exitCode() has a meaning only after a normal exit, so a crash is ruled out first.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(second.readAllStandardError()).contains(kAlreadyRunning),
                 "the refusal was not shown");
        // The running copy was left alone.
        QCOMPARE(first.state(), QProcess::Running);

        // The same program under another file name starts beside it.
        const QString copy = QDir(m_home.path()).filePath(QStringLiteral("gastrion-kopie"));
        // The lock takes its name from the executable file, so this copy uses
        // run/gastrion-kopie.lock while the first still holds run/gastrion.lock.
        QVERIFY(QFile::copy(program, copy));
        QProcess renamed;
        SetUpProgram(renamed, copy, m_home.path());
        renamed.start();
        QVERIFY(renamed.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(
                QDir(m_home.path()).filePath(QStringLiteral("run/gastrion-kopie.lock"))),
            20000);
        QCOMPARE(first.state(), QProcess::Running);
        Stop(renamed);
        Stop(first);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
