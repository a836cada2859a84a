/*
 * Checks how the program settles its folders and the modes of what it makes in them. Defaults
 * below a home folder give way to the login's own settings, and a common folder named in the
 * system settings outranks those for data, reports, logs and updates. The settings have to be
 * written before a TConfigStatus is built, since its constructor reads them and makes the folders;
 * its end writes the folders back. The tests about folders build a TTestEnvironment first and take
 * their paths from its Home().
 */
#include "common/testdb.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

class TestConfigStatus : public QObject
{
    Q_OBJECT

private slots:
    void defaultsBelowGastrionHome()
    {
        TTestEnvironment env;
        const QString home = env.Home();
        const TConfigStatus &c = *AppConfig;
        QCOMPARE(c.DirAppData(), home + QStringLiteral("/common/Quendel/Dovran Gastrion/2018/"));
        QCOMPARE(c.DirPrinterConfig(),
                 home + QStringLiteral("/user/Quendel/Dovran Gastrion/2018/Printer/"));
        QCOMPARE(c.DirAppTemp(), home + QStringLiteral("/user/Quendel/Dovran Gastrion/2018/Temp/"));
        QCOMPARE(c.DirReports(),
                 home + QStringLiteral("/common/Quendel/Dovran Gastrion/2018/Reports/1/DE/"));
        QCOMPARE(c.DirBackup(),
                 home + QStringLiteral("/documents/Quendel/Dovran Gastrion/2018/Backup/"));
        for (const QString &dir :
             {c.DirPrinterConfig(), c.DirAppConfig(), c.DirAppTemp(), c.DirAppData(), c.DirBackup(),
              c.DirReports(), c.DirLog(), c.DirUpdate()})
            QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
        QCOMPARE(c.ProductFullName(), QStringLiteral("Dovran Gastrion 2018"));
    }

    void programFolderGivesTheBaseFolders()
    {
        TTestEnvironment env;
        // No step here makes this folder. The base folder is its parent: /Prog/Bin gives /Prog/,
        // and the folders for help and report resources hang below that.
        const QString prog = env.Home() + QStringLiteral("/Prog/Bin");
        TConfigStatus c(prog);
        QCOMPARE(c.DirApp(), prog + u'/');
        QCOMPARE(c.DirBasis(), env.Home() + QStringLiteral("/Prog/"));
        QCOMPARE(c.DirHelp(), env.Home() + QStringLiteral("/Prog/Help/"));
        QCOMPARE(c.DirRepResource(), env.Home() + QStringLiteral("/Prog/Resources/Reports/DE/"));
    }

    void settingsOverrideFolders()
    {
        TTestEnvironment env;
        const QString own = env.Home() + QStringLiteral("/eigene");
        {
            // The block ends s before c is built, so the values are written out when the
            // constructor reads them.
            auto s = OpenUserSettings();
            s->setValue(QStringLiteral("Directories/Log"), own); // gets a separator
            s->setValue(QStringLiteral("Directories/Printer"),
                        QStringLiteral("   ")); // keeps the default
            s->setValue(QStringLiteral("Directories/Update"),
                        QStringLiteral(" ") + own); // taken with its blank
        }
        TConfigStatus c;
        QCOMPARE(c.DirLog(), own + u'/');
        QCOMPARE(c.DirPrinterConfig(), AppConfig->DirPrinterConfig());
        QCOMPARE(c.DirUpdate(), QStringLiteral(" ") + own + u'/');
        QVERIFY(QFileInfo(own).isDir());
    }

    void commonFolderOfTheWorkstation()
    {
        TTestEnvironment env;
        const QString common = env.Home() + QStringLiteral("/hotel");
        QDir().mkpath(common);
        {
            // Written where the environment's system settings lie; QSettings writes the file when
            // it is destroyed at the end of the block, before c looks for the common folder.
            QSettings system(env.Home() + QStringLiteral("/system/Quendel/Dovran Gastrion.conf"),
                             QSettings::IniFormat);
            system.setValue(QStringLiteral("2018/Directories/Common"), common);
        }
        // A login that ran the program before stored its own folders at its end; the common
        // folder holds the data, reports, logs and updates of every login all the same. The
        // login's own printer, settings, temporary and backup folders stay its own.
        {
            auto s = OpenUserSettings();
            for (const char *key : {"Data", "Reports", "Log", "Update", "Printer", "Backup"})
                s->setValue(QStringLiteral("Directories/") + QLatin1String(key),
                            env.Home() + QStringLiteral("/eigen/") + QLatin1String(key));
        }
        // The system settings win for four folders and the login's for printer and backup: Log
        // becomes /hotel/Log/ although /eigen/Log is stored, while Printer stays /eigen/Printer/.
        TConfigStatus c;
        QCOMPARE(c.DirAppData(), common + u'/');
        QCOMPARE(c.DirReports(), common + QStringLiteral("/Reports/1/DE/"));
        QCOMPARE(c.DirLog(), common + QStringLiteral("/Log/"));
        QCOMPARE(c.DirUpdate(), common + QStringLiteral("/Update/"));
        QCOMPARE(c.DirPrinterConfig(), env.Home() + QStringLiteral("/eigen/Printer/"));
        QCOMPARE(c.DirBackup(), env.Home() + QStringLiteral("/eigen/Backup/"));
        // Its end keeps the login's own values of those folders, for a workstation without one.
        c.SaveDirectories();
        // Saving the folders in use would put /hotel/Log/ here and lose the login's own value. The
        // text also comes back without a separator, just as it was stored.
        QCOMPARE(OpenUserSettings()->value(QStringLiteral("Directories/Log")).toString(),
                 env.Home() + QStringLiteral("/eigen/Log"));

        // Files there are read and written by the group; elsewhere by the owner alone.
        const QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup;
        const QFileDevice::Permissions others = QFileDevice::ReadOther | QFileDevice::WriteOther;
        TIniFile ini(c.DirAppData() + QStringLiteral("gastrion.ini"));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), QString());
        QVERIFY(ini.Save(true));
        QCOMPARE(QFileInfo(ini.FileName()).permissions() & (shared | others), shared);
        const QString elsewhere = c.DirAppConfig() + QStringLiteral("gastrion.ini");
        // The mode follows from where the path lies, here outside the common folder; the save
        // below must give it to the file.
        QCOMPARE(PrivateFilePermissions(elsewhere),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TIniFile own(elsewhere);
        own.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), QString());
        QVERIFY(own.Save(true));
        QCOMPARE(QFileInfo(elsewhere).permissions() & (shared | others),
                 QFileDevice::Permissions());
    }

    // The folders the program makes in the common folder (log, reports, update, and those
    // below them) get the folder's own mode 2770, so that the group's other logins write in
    // them; the umask would leave them 2755. Folders made elsewhere are the login's alone.
    void foldersMadeInTheCommonFolderAreTheGroups()
    {
        TTestEnvironment env;
        const QString common = env.Home() + QStringLiteral("/hotel");
        QDir().mkpath(common);
        // The mode is set by chmod, because the one from mkpath depends on the umask. The leading
        // 2 is the setgid bit, by which new entries on Linux take over the group of the folder.
        QVERIFY(::chmod(QFile::encodeName(common).constData(), 02770) == 0);
        {
            QSettings system(env.Home() + QStringLiteral("/system/Quendel/Dovran Gastrion.conf"),
                             QSettings::IniFormat);
            system.setValue(QStringLiteral("2018/Directories/Common"), common);
        }
        // A fixed mask makes the outcome the same wherever the tests run: with 022 a plain mkdir
        // asking for 0777 leaves 0755. It holds for the whole process, so the old one is put back
        // before the modes are checked.
        const mode_t oldMask = ::umask(022);
        TConfigStatus c;
        const QString nested = c.DirReports() + QStringLiteral("Eigene/Rechnung");
        QVERIFY(MakeProgramDir(nested));
        const QString elsewhere = env.Home() + QStringLiteral("/anderswo/tief");
        QVERIFY(MakeProgramDir(elsewhere));
        ::umask(oldMask);
        // 07777 keeps the setgid bit, which Qt's permissions leave out, and drops the file type. A
        // failed stat gives -1, which equals no mode.
        const auto mode = [](const QString &dir) {
            struct stat st
            {
            };
            return ::stat(QFile::encodeName(dir).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                        : -1;
        };
        for (const QString &dir : {c.DirLog(), c.DirUpdate(), common + QStringLiteral("/Reports"),
                                   common + QStringLiteral("/Reports/1"), c.DirReports(),
                                   c.DirReports() + QStringLiteral("Eigene"), nested})
            QVERIFY2(mode(dir) == 02770, qPrintable(dir + QString::number(mode(dir), 8)));
        QCOMPARE(mode(elsewhere), 0700);
        QCOMPARE(mode(env.Home() + QStringLiteral("/anderswo")), 0700);
    }

    // A start makes the login's own folders of data, logs, reports, updates, printer settings
    // and temporary files private, also where an earlier build made them with the umask's
    // mode; a folder the login named itself in its settings is left as it is.
    void ownFoldersArePrivateAtStart()
    {
        // Set before the environment, so that the folders made for it fall under the same mask.
        const mode_t oldMask = ::umask(022);
        TTestEnvironment env;
        const QString named = env.Home() + QStringLiteral("/eigenes-log");
        QDir().mkpath(named);
        QVERIFY(::chmod(QFile::encodeName(named).constData(), 0755) == 0);
        const TConfigStatus &before = *AppConfig;
        const QStringList own
            = {before.DirAppData(), before.DirLog(),           before.DirReports(),
               before.DirUpdate(),  before.DirPrinterConfig(), before.DirAppTemp()};
        // Opened up by hand to what a umask of 022 leaves, so that 0700 at the end can only be the
        // work of building c.
        for (const QString &dir : own)
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        OpenUserSettings()->setValue(QStringLiteral("Directories/Update"), named);
        TConfigStatus c;
        ::umask(oldMask);
        const auto mode = [](const QString &dir) {
            struct stat st
            {
            };
            return ::stat(QFile::encodeName(dir).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                        : -1;
        };
        // The earlier update folder is left out: c has been pointed to named instead, so nothing
        // asks for it to be made private.
        for (const QString &dir : own)
            if (dir != before.DirUpdate())
                QVERIFY2(mode(dir) == 0700, qPrintable(dir + u' ' + QString::number(mode(dir), 8)));
        QCOMPARE(c.DirUpdate(), named + u'/');
        // c was built while named was its update folder, and still the mode the login gave it must
        // stand.
        QCOMPARE(mode(named), 0755);
    }

    void withoutCommonFolderEveryLoginHasItsOwn()
    {
        TTestEnvironment env;
        QCOMPARE(ConfiguredCommonFolder(), QString());
        // With no common folder set, a file in the data folder is for its owner alone, though the
        // data folder is one of those shared where a common folder exists.
        QCOMPARE(PrivateFilePermissions(AppConfig->DirAppData() + QStringLiteral("usr.usv")),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void foldersAreWrittenBackAtTheEnd()
    {
        TTestEnvironment env;
        {
            // Built only to be destroyed: its destructor has to write the eight folders to the
            // user settings without a call of SaveDirectories.
            TConfigStatus c;
        }
        auto s = OpenUserSettings();
        for (const char *key :
             {"Printer", "Settings", "TempDir", "Data", "Backup", "Reports", "Log", "Update"})
            QVERIFY2(s->contains(QStringLiteral("Directories/") + QString::fromLatin1(key)), key);
        QCOMPARE(s->value(QStringLiteral("Directories/Data")).toString(), AppConfig->DirAppData());
    }

    void versionTextsOnlyForTheProgramFile()
    {
        QCOMPARE(TConfigStatus::GetFileVersionString(QCoreApplication::applicationFilePath(),
                                                     QStringLiteral("ProductName")),
                 QStringLiteral("Dovran Gastrion"));
        QCOMPARE(TConfigStatus::GetFileVersionString(QCoreApplication::applicationFilePath(),
                                                     QStringLiteral("Produktrelease")),
                 QStringLiteral("2018"));
        QCOMPARE(TConfigStatus::GetFileVersionString(QCoreApplication::applicationFilePath(),
                                                     QStringLiteral("Unbekannt")),
                 QString());
        // The name is known, but the file is not the running program, so the program's own texts
        // must not be given for it.
        QCOMPARE(TConfigStatus::GetFileVersionString(QStringLiteral("/bin/sh"),
                                                     QStringLiteral("ProductName")),
                 QString());
    }
};

QTEST_GUILESS_MAIN(TestConfigStatus)
#include "tst_configstatus.moc"
