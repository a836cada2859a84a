/*
 * Checks how outside programs are looked up in an ini file and started, and how the first existing
 * file of a list is found. ConfiguredProgram reads the path, and StartConfiguredProgram hands it
 * with the arguments to a starter that SetProgramStarter can replace. One test installs a recorder
 * there, another lets a real shell script run. The files lie in the home folder of a
 * TTestEnvironment.
 */
#include "common/testdb.h"
#include "foundation/settings/inifile.h"
#include "foundation/settings/outsideprograms.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestOutsidePrograms : public QObject
{
    Q_OBJECT

private slots:
    // The recorder in startsOnlyWhatIsConfigured refers to that test's local variables, so it must
    // be gone before the next start. Resetting it also lets argumentsReachTheProgramUnread launch
    // a real program.
    void cleanup() { SetProgramStarter(nullptr); }

    void configuredProgram()
    {
        TTestEnvironment env;
        const QString ini = QDir(env.Home()).filePath(QStringLiteral("gastrion.ini"));
        // Before anything is configured the lookup gives an empty string and does not fail.
        QCOMPARE(ConfiguredProgram(ini, OutsideProgram::Update), QString());
        TIniFile f(ini);
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                      QStringLiteral("x.db"));
        // The blanks around the path are there to be dropped: "  /opt/upd/run  " has to come back
        // as "/opt/upd/run".
        f.WriteString(OutsideProgram::Section, OutsideProgram::Update,
                      QStringLiteral("  /opt/upd/run  "));
        QVERIFY(f.Save());
        QCOMPARE(ConfiguredProgram(ini, OutsideProgram::Update), QStringLiteral("/opt/upd/run"));
        QCOMPARE(ConfiguredProgram(ini, OutsideProgram::Administration), QString());
    }

    void startsOnlyWhatIsConfigured()
    {
        TTestEnvironment env;
        const QString ini = QDir(env.Home()).filePath(QStringLiteral("gastrion.ini"));
        QStringList started;
        // Program and arguments go into one flat list, and true reports a successful start
        // although nothing is launched.
        SetProgramStarter([&](const QString &program, const QStringList &arguments) {
            started << program << arguments;
            return true;
        });
        QVERIFY(
            !StartConfiguredProgram(ini, OutsideProgram::Administration, {QStringLiteral("a")}));
        // Without an entry the call must return false before it reaches the starter.
        QVERIFY(started.isEmpty());

        TIniFile f(ini);
        f.WriteString(OutsideProgram::Section, OutsideProgram::Administration,
                      QStringLiteral("/opt/dat"));
        QVERIFY(f.Save());
        const QStringList args
            = OutsideToolArguments(QStringLiteral("201801"), QStringLiteral("20.1"),
                                   QStringLiteral("/log/"), QStringLiteral("/upd/"));
        QVERIFY(StartConfiguredProgram(ini, OutsideProgram::Administration, args));
        QCOMPARE(started, (QStringList {"/opt/dat", "201801", "20.1", "/log/", "/upd/"}));
    }

    void argumentsReachTheProgramUnread()
    {
        // No shell stands between: blanks, quotes and shell words arrive as they were given.
        TTestEnvironment env;
        const QString out = QDir(env.Home()).filePath(QStringLiteral("args.txt"));
        const QString script = QDir(env.Home()).filePath(QStringLiteral("tool.sh"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script writes one argument per line to a .tmp file and then renames it. The test
        // waits for args.txt to exist, so without the rename it could read a half-written file.
        f.write(
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                           "mv '%1.tmp' '%1'\n")
                .arg(out)
                .toUtf8());
        // Closed before the start, since Linux can refuse to execute a file that is still open for
        // writing.
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QStringList args {QStringLiteral("Log Ordner/"),
                                QStringLiteral("$(touch x); rm -rf y"), QStringLiteral("\"'")};
        QVERIFY(StartProgram(script, args));
        QTRY_VERIFY(QFile::exists(out));
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        // The script's printf ends each argument with a line feed, hence the one added after the
        // join.
        QCOMPARE(QString::fromUtf8(result.readAll()), args.join(u'\n') + u'\n');
    }

    void firstExistingFile_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("found");
        QTest::newRow("first there") << QStringList {"Dovran Gastrion 2018.pdf", "Handbuch.pdf"}
                                     << QStringLiteral("Dovran Gastrion 2018.pdf");
        QTest::newRow("only the second")
            << QStringList {"Handbuch.pdf"} << QStringLiteral("Handbuch.pdf");
        QTest::newRow("neither") << QStringList {"Anderes.pdf"} << QString();
    }
    void firstExistingFile()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        TTestEnvironment env;
        for (const QString &name : present) {
            QFile f(QDir(env.Home()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString result = FirstExistingFile(
            env.Home(),
            {QStringLiteral("Dovran Gastrion 2018.pdf"), QStringLiteral("Handbuch.pdf")});
        // The full path is expected, not the bare name. The empty case stands apart because
        // filePath with an empty name would not give an empty string.
        QCOMPARE(result, found.isEmpty() ? QString() : QDir(env.Home()).filePath(found));
    }
};

QTEST_GUILESS_MAIN(TestOutsidePrograms)
#include "tst_outsideprograms.moc"
