#include "app/appglobals.h"
#include "app/startup.h"
#include "billing/kasse.h"
#include "booking/buchung.h"
#include "booking/prices/preisvarianten.h"
#include "common/testdb.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dm.h"
#include "foundation/db/schema.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/fileset.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/settings/inifile.h"
#include "roomplan/bpconf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void widensTwoDigitYear_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("day month year") << "dd.MM.yy" << "dd.MM.yyyy";
        QTest::newRow("short day and month") << "d.M.yy" << "d.M.yyyy";
        QTest::newRow("year in the middle") << "M/yy/d" << "M/yyyy/d";
        QTest::newRow("year first") << "yy-MM-dd" << "yyyy-MM-dd";
        QTest::newRow("only the first year") << "dd.MM.yy (yy)" << "dd.MM.yyyy (yy)";
        QTest::newRow("four digits already") << "dd.MM.yyyy" << "dd.MM.yyyy";
        QTest::newRow("four digits first") << "yyyy-MM-dd" << "yyyy-MM-dd";
        QTest::newRow("no year") << "dd.MM." << "dd.MM.";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void widensTwoDigitYear()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(WidenYearToFourDigits(format), expected);
    }

    void programFormatsOfGermanLocale()
    {
        const TFormatSettings f = ProgramFormatSettings(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(f.ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(f.ShortTimeFormat, QStringLiteral("HH:mm"));
        QCOMPARE(f.LongTimeFormat, f.ShortTimeFormat);
        QCOMPARE(f.CurrencyString, QStringLiteral("EUR"));
        QCOMPARE(QDate(2024, 3, 5).toString(f.ShortDateFormat), QStringLiteral("05.03.2024"));
    }

    // Date fields show the program's short date: the start-up's, or before it the locale's
    // widened to four digits.
    void dateFieldsShowAFourDigitYear()
    {
        const TFormatSettings saved = FormatSettings;
        const QLocale locale;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        FormatSettings = {};
        QCOMPARE(ShortDateFormat(), QStringLiteral("dd.MM.yyyy"));
        FormatSettings = ProgramFormatSettings(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(ShortDateFormat(), FormatSettings.ShortDateFormat);
        QVERIFY(ShortDateFormat().contains(QStringLiteral("yyyy")));
        FormatSettings = saved;
        QLocale::setDefault(locale);
    }

    // The process-wide objects exist between start-up and shut-down, and the configuration
    // writes its folders back when it goes.
    void modulesLiveFromStartToEnd()
    {
        QTemporaryDir home;
        qputenv("GASTRION_HOME", home.path().toUtf8());
        Kasse::SetUserKasseNr(7);
        CurrencyDisplayFormat.clear();
        SetMsgDlgEnabled(false);
        QString dataDir;
        {
            const TAppModules modules(home.path());
            QVERIFY(AppConfig && GlobalRefresher);
            QCOMPARE(UserKasseNr(), 1);
            QCOMPARE(CurrencyDisplayFormat, QStringLiteral(",0.00;-,0.00"));
            QVERIFY(MsgDlgEnabled());
            QCOMPARE(FormatSettings.CurrencyString, QStringLiteral("EUR"));
            QVERIFY(!FormatSettings.ShortDateFormat.contains(QStringLiteral("yy"))
                    || FormatSettings.ShortDateFormat.contains(QStringLiteral("yyyy")));
            QCOMPARE(FormatSettings.LongTimeFormat, FormatSettings.ShortTimeFormat);
            dataDir = AppConfig->DirAppData();
            QVERIFY(QFileInfo(dataDir).isDir());
        }
        QVERIFY(!AppConfig && !GlobalRefresher);
        auto settings = OpenUserSettings();
        QCOMPARE(settings->value(QStringLiteral("Directories/Data")).toString(), dataDir);
        qunsetenv("GASTRION_HOME");
    }

    // Qt's own texts (the context menu of a text field) are German while the program runs.
    void qtTextsAreGermanWhileModulesLive()
    {
        QTemporaryDir home;
        qputenv("GASTRION_HOME", home.path().toUtf8());
        const QString english = QStringLiteral("Select All");
        {
            const TAppModules modules(home.path());
            QCOMPARE(QCoreApplication::translate("QLineEdit", "Select All"),
                     QStringLiteral("Alles auswählen"));
        }
        QCOMPARE(QCoreApplication::translate("QLineEdit", "Select All"), english);
        qunsetenv("GASTRION_HOME");
    }

    // The price model reads its client-variant switches from the marker files of the program's
    // folder.
    void priceVariantsFollowTheMarkerFiles()
    {
        QTemporaryDir home, program;
        qputenv("GASTRION_HOME", home.path().toUtf8());
        for (const char *marker : {"vkt.dat", "personensumme.dat"}) {
            QFile f(QDir(program.path()).filePath(QString::fromLatin1(marker)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        {
            const TAppModules modules(program.path());
            QVERIFY(PreisVarianten.VKT);
            QVERIFY(!PreisVarianten.qpt);
            QVERIFY(PreisVarianten.PersonenSumme);
        }
        PreisVarianten = {};
        qunsetenv("GASTRION_HOME");
    }

    // New reservations start with board where the installation's marker file says so, and
    // without it elsewhere.
    void boardDefaultFollowsTheMarkerFile_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::newRow("verpflegung.dat") << true;
        QTest::newRow("no marker") << false;
    }
    void boardDefaultFollowsTheMarkerFile()
    {
        QFETCH(bool, marker);
        QTemporaryDir home, program;
        qputenv("GASTRION_HOME", home.path().toUtf8());
        if (marker) {
            QFile f(QDir(program.path()).filePath(QStringLiteral("verpflegung.dat")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TReserv::VerpflegungDefault = !marker;
        {
            const TAppModules modules(program.path());
            QCOMPARE(TReserv::VerpflegungDefault, marker);
            QCOMPARE(TReserv().Verpflegung, marker);
        }
        TReserv::VerpflegungDefault = false;
        qunsetenv("GASTRION_HOME");
    }

    // The plan's switches come from "orvik.ini" beside the program, read at start-up only when
    // the exact-times marker is there too.
    void planSwitchesFollowOrvikIni_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("maxPersons");
        QTest::addColumn<bool>("billedMark");
        // clang-format off
        QTest::newRow("marker and file") << true << QByteArray("[Parameter]\r\nResSetMaxPersAnzahl=1\r\nAbgerechetStatus=0\r\n") << true << false;
        QTest::newRow("file without marker") << false << QByteArray("[Parameter]\r\nResSetMaxPersAnzahl=1\r\nAbgerechetStatus=0\r\n") << false << true;
        QTest::newRow("marker without file") << true << QByteArray() << false << true;
        QTest::newRow("other section") << true << QByteArray("[Plan]\r\nResSetMaxPersAnzahl=1\r\n") << false << true;
        // clang-format on
    }
    void planSwitchesFollowOrvikIni()
    {
        QFETCH(bool, marker);
        QFETCH(QByteArray, ini);
        QFETCH(bool, maxPersons);
        QFETCH(bool, billedMark);
        QTemporaryDir home, program;
        qputenv("GASTRION_HOME", home.path().toUtf8());
        const QDir dir(program.path());
        if (marker) {
            QFile f(dir.filePath(QStringLiteral("orvik.dat")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (!ini.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("orvik.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        PlanSwitches.ResSetMaxPersAnzahl = !maxPersons; // start-up must set both anew
        PlanSwitches.AbgerechetStatus = !billedMark;
        {
            const TAppModules modules(program.path());
            QCOMPARE(PreisVarianten.orvik, marker);
            QCOMPARE(PlanSwitches.ResSetMaxPersAnzahl, maxPersons);
            QCOMPARE(PlanSwitches.AbgerechetStatus, billedMark);
        }
        PreisVarianten = {};
        PlanSwitches = TPlanSwitches();
        qunsetenv("GASTRION_HOME");
    }

    // A first start writes gastrion.ini for the embedded database and builds the database, which
    // the main data module then opens; a later start leaves both alone.
    void firstStartBuildsEmbeddedDatabase()
    {
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        TDM dm(dataDir);
        // The hotel data is not part of the database the program builds.
        dm.OnMissingCompanyRow = [] { return true; };
        QVERIFY(!QFileInfo::exists(dm.IniFileName()));
        QVERIFY(PrepareEmbeddedDatabase(dm));
        QVERIFY(QFileInfo::exists(dm.IniFileName()));
        const QString dbFile = QDir(dataDir).filePath(QStringLiteral("gastrion.db"));
        QVERIFY(QFileInfo::exists(dbFile));
        QVERIFY(dm.DMCreate());
        SqlRun(dm.cnMain(), QStringLiteral("create table MARKER (M integer)"));
        dm.DMDestroy();

        TDM again(dataDir);
        again.OnMissingCompanyRow = [] { return true; };
        QVERIFY(PrepareEmbeddedDatabase(again));
        QVERIFY(again.DMCreate());
        QVERIFY(again.cnMain().tables().contains(QStringLiteral("MARKER"), Qt::CaseInsensitive));
        again.DMDestroy();
        QVERIFY(env.Msgs().Requests().isEmpty());
    }

    // A server database is never built by the program.
    void serverDatabaseIsNotBuilt()
    {
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        QDir().mkpath(dataDir);
        TIniFile ini(QDir(dataDir).filePath(QStringLiteral("gastrion.ini")));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"),
                        QStringLiteral("192.0.2.1"));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                        QStringLiteral("hotel"));
        QVERIFY(ini.Save());
        TDM dm(dataDir);
        QVERIFY(PrepareEmbeddedDatabase(dm));
        QVERIFY(!QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("hotel"))));
        QVERIFY(env.Msgs().Requests().isEmpty());
    }

    // Settings that cannot be used end the program with a message naming the file; no
    // database is built (the workstation would else split off onto an empty one).
    void unusableIniEndsWithoutBuilding_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QByteArray good = "[DATABASE]\nSERVER=\nDATABASE=gastrion.db\n";
        QByteArray utf16;
        for (const char c : good)
            utf16 += QByteArray(1, c) + QByteArray(1, '\0');
        QTest::newRow("empty") << QByteArray() << "leer";
        QTest::newRow("blank lines") << QByteArray("\n  \r\n") << "leer";
        QTest::newRow("garbage") << QByteArray("\x89PNG\x1a\x0b wirr") << "UTF-8";
        QTest::newRow("UTF-16") << QByteArray("\xff\xfe") + utf16 << "UTF-16";
        QTest::newRow("other section only") << QByteArray("[KASSE]\nPORT=1\n") << "[DATABASE]";
        QTest::newRow("misspelt SERVER")
            << QByteArray("[DATABASE]\nSERVR=dbserver\nDATABASE=hotel\n") << "SERVR";
        QTest::newRow("misspelt DATABASE")
            << QByteArray("[DATABASE]\nSERVER=\nDATABSE=gastrion.db\n") << "DATABSE";
        QTest::newRow("DATABASE missing") << QByteArray("[DATABASE]\nSERVER=\n") << "DATABASE";
        QTest::newRow("line without key")
            << QByteArray("[DATABASE]\nDATABASE gastrion.db\n") << "unverständlich";
    }
    void unusableIniEndsWithoutBuilding()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        QDir().mkpath(dataDir);
        TDM dm(dataDir);
        QFile ini(dm.IniFileName());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(content);
        ini.close();
        QVERIFY(!PrepareEmbeddedDatabase(dm));
        QCOMPARE(env.Msgs().Texts().size(), 1);
        const QString text = env.Msgs().Texts().first();
        QVERIFY2(text.contains(dm.IniFileName()) && text.contains(reason), qPrintable(text));
        QCOMPARE(env.Msgs().Requests().first().DlgType, mtError);
        QCOMPARE(QDir(dataDir).entryList(QDir::Files),
                 QStringList {QStringLiteral("gastrion.ini")});
    }

    // Good settings whose database file is missing: nothing is built, and the start names the
    // file and ends, before anything else is asked.
    void missingDatabaseFileIsNotBuilt()
    {
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        QVERIFY(EnsureIniFile(dataDir));
        TDM dm(dataDir);
        QVERIFY(!PrepareEmbeddedDatabase(dm));
        const QString dbFile = QDir(dataDir).filePath(QStringLiteral("gastrion.db"));
        QCOMPARE(env.Msgs().Texts().size(), 1);
        QVERIFY2(env.Msgs().Texts().first().contains(dbFile),
                 qPrintable(env.Msgs().Texts().first()));
        QCOMPARE(env.Msgs().Requests().first().DlgType, mtError);
        QVERIFY(!QFileInfo::exists(dbFile));
        // Opening on its own says the same.
        QVERIFY(!dm.DMCreate());
        QVERIFY(env.Msgs().Texts().last().contains(dbFile));
        QVERIFY(!QFileInfo::exists(dbFile));
    }

    // A first start cut off after the database was built and before the settings were
    // written: the next start is a first start again and keeps that database.
    void firstStartCutOffBeforeTheSettings()
    {
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        QDir().mkpath(dataDir);
        DbBuilder::CreateDatabase(FirstStartSettings(), dataDir, BuiltInSchema());
        {
            QSqlDatabase db = OpenDatabase(FirstStartSettings(), dataDir, QStringLiteral("mark"));
            SqlRun(db, QStringLiteral("create table MARKER (M integer)"));
        }
        CloseDatabase(QStringLiteral("mark"));
        TDM dm(dataDir);
        dm.OnMissingCompanyRow = [] { return true; };
        QVERIFY(PrepareEmbeddedDatabase(dm));
        QVERIFY(QFileInfo::exists(dm.IniFileName()));
        QVERIFY(dm.DMCreate());
        QVERIFY(dm.cnMain().tables().contains(QStringLiteral("MARKER"), Qt::CaseInsensitive));
        dm.DMDestroy();
        QVERIFY(env.Msgs().Requests().isEmpty());
    }

    // Two logins start for the first time at once on one folder. The other start runs whole
    // before this one, or at a step of this one's creation (it has begun its file; its file is
    // built and waits to be placed): each builds in a file of its own, and this start, finding
    // the database placed meanwhile, goes on with that one without a word and leaves no file of
    // its own behind.
    void twoFirstStartsAtOnceShareOneDatabase_data()
    {
        QTest::addColumn<QString>("otherAt"); // this start's step; empty: before it
        QTest::newRow("other start first") << QString();
        QTest::newRow("other start while this one builds") << QStringLiteral("database begun");
        QTest::newRow("other start before this one places")
            << QStringLiteral("database built");
    }
    void twoFirstStartsAtOnceShareOneDatabase()
    {
        QFETCH(QString, otherAt);
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        bool otherPrepared = false;
        const auto otherStart = [&] {
            TDM other(dataDir);
            otherPrepared = PrepareEmbeddedDatabase(other);
            // What the other start placed is known by a table of its own.
            {
                QSqlDatabase db = OpenDatabase(FirstStartSettings(), dataDir, QStringLiteral("other"));
                SqlRun(db, QStringLiteral("create table MARKER (M integer)"));
            }
            CloseDatabase(QStringLiteral("other"));
        };
        bool otherRan = false;
        if (otherAt.isEmpty()) {
            otherStart();
            otherRan = true;
        } else {
            SetFileSetStepHook([&](const QString &step) {
                if (step == otherAt && !std::exchange(otherRan, true))
                    otherStart();
            });
        }
        TDM dm(dataDir);
        dm.OnMissingCompanyRow = [] { return true; };
        const bool prepared = PrepareEmbeddedDatabase(dm);
        SetFileSetStepHook(nullptr);
        QVERIFY(otherRan);
        QVERIFY(otherPrepared);
        QVERIFY2(prepared, qPrintable(env.Msgs().Texts().join(u" | ")));
        QVERIFY(env.Msgs().Requests().isEmpty());
        QCOMPARE(QDir(dataDir).entryList(QDir::Files),
                 (QStringList {QStringLiteral("gastrion.db"), QStringLiteral("gastrion.ini")}));
        QVERIFY(dm.DMCreate());
        QVERIFY(dm.cnMain().tables().contains(QStringLiteral("MARKER"), Qt::CaseInsensitive));
        dm.DMDestroy();
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
