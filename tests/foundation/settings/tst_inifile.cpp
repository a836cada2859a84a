/*
 * Checks TIniFile against real files: hand-written text is read through it, and saved changes are
 * examined through a second instance and as raw text on disk. The cases cover names matched
 * without regard to case, values kept as written, comments that survive a save, file permissions
 * and a save that fails.
 */
#include "foundation/settings/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void readsLikeTheOldFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gastrion.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The blank and the carriage return after 5432 must be dropped, since "srv:5432" is
        // expected, while the lone quote inside the password has to stay.
        f.write("; Kommentar\r\n[Database]\r\nserver = srv:5432 \r\nPASSWORD=a,b;c=\"d\r\n[Kassendisplay]\r\nPort=3\r\n");
        f.close();
        TIniFile ini(path);
        QCOMPARE(ini.ReadString(QStringLiteral("DATABASE"), QStringLiteral("SERVER")), QStringLiteral("srv:5432"));
        // Values are taken as written: commas and equal signs belong to them.
        QCOMPARE(ini.ReadString(QStringLiteral("DATABASE"), QStringLiteral("PASSWORD")), QStringLiteral("a,b;c=\"d"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("kassendisplay"), QStringLiteral("port"), 0), 3);
        QCOMPARE(ini.ReadString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), QStringLiteral("x")), QStringLiteral("x"));
        // ReadString alone cannot tell a missing key from a stored "x"; ValueExists can.
        QVERIFY(!ini.ValueExists(QStringLiteral("DATABASE"), QStringLiteral("USERNAME")));
    }

    void writesBackKeepingWhatItDoesNotKnow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gastrion.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[DATABASE]\nSERVER=a\n; bleibt\n[Kassenschublade]\nPort=1\n");
        f.close();
        // Others may read the file before the save, so the last check shows that Save takes this
        // permission away.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        {
            TIniFile ini(path);
            // The three writes replace a key, add one to an existing section and add a whole new
            // section.
            ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), QStringLiteral("b"));
            ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), QStringLiteral("u"));
            ini.WriteInteger(QStringLiteral("Neu"), QStringLiteral("Wert"), 5);
            QVERIFY(ini.Save());
        }
        TIniFile again(path);
        QCOMPARE(again.ReadString(QStringLiteral("DATABASE"), QStringLiteral("SERVER")), QStringLiteral("b"));
        QCOMPARE(again.ReadString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME")), QStringLiteral("u"));
        QCOMPARE(again.ReadInteger(QStringLiteral("Kassenschublade"), QStringLiteral("Port")), 1);
        QCOMPARE(again.ReadInteger(QStringLiteral("Neu"), QStringLiteral("Wert")), 5);
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray text = raw.readAll();
        QVERIFY(text.contains("; bleibt"));
        // A key belongs to the header above it, so the new USERNAME has to be inserted before the
        // next section; appended at the end of the file it would land in another one.
        QVERIFY(text.indexOf("USERNAME=u") < text.indexOf("[Kassenschublade]"));
        // The file holds a password: only its owner may read it.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }

    void saveFailsWhenTheFolderIsMissing()
    {
        TIniFile ini(QStringLiteral("/nonexistent-folder/gastrion.ini"));
        ini.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
        // Setting a value in a file that cannot exist passes quietly; the failure shows in the
        // result of Save.
        QVERIFY(!ini.Save());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
