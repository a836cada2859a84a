/*
 * Checks how the outside programs and manuals are started, without starting or opening anything.
 * Fixture puts its own configuration and data module into the globals AppConfig and DM and
 * replaces the program starter with one that records each call; its destructor puts the globals
 * back. Documents go through QDesktopServices, whose handler for file URLs is pointed at m_catcher
 * around each test. A test writes a program into the ini file or a manual into "Doc", calls the
 * function, then looks at the recorded starts, URLs and messages.
 */
#include "common/testdb.h"
#include "foundation/settings/inifile.h"
#include "foundation/settings/outsideprograms.h"
#include "foundation/ui/db/outsidetools.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

// Takes the place of the desktop's viewer, so that no document really opens.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Grows in the order of the calls, so last() is the document opened most recently.
    QList<QUrl> Opened;
public slots:
    // QDesktopServices finds this slot by its name as a string, so renaming it must be matched in
    // init(), where the compiler won't notice a difference.
    void open(const QUrl &url) { Opened << url; }
};

class TestOutsideTools : public QObject
{
    Q_OBJECT

private:
    // A program folder "bin" beside "Doc" in the test's home, and a data module for gastrion.ini.
    struct Fixture
    {
        // Declared first because the members below use its home folder; members are destroyed in
        // reverse order, so the environment outlasts them.
        TTestEnvironment env;
        std::unique_ptr<TConfigStatus> config;
        // Member initializers run before the constructor body, so this and previousDm hold the old
        // globals before they are replaced.
        TConfigStatus *previousConfig = AppConfig;
        std::unique_ptr<TDM> dm;
        TDM *previousDm = DM;
        // One flat list: each start adds the program and then its arguments, so a call with four
        // arguments adds five entries.
        QStringList started;

        Fixture()
        {
            QDir(env.Home()).mkpath(QStringLiteral("bin"));
            QDir(env.Home()).mkpath(QStringLiteral("Doc"));
            config
                = std::make_unique<TConfigStatus>(QDir(env.Home()).filePath(QStringLiteral("bin")));
            AppConfig = config.get();
            dm = std::make_unique<TDM>(env.Home());
            DM = dm.get();
            // The path decides the outcome: one containing "fehlt" counts as a failed start. The
            // call is recorded before that, so failed starts are in the list as well.
            SetProgramStarter([this](const QString &program, const QStringList &arguments) {
                started << program << arguments;
                return !program.contains(QStringLiteral("fehlt"));
            });
        }
        ~Fixture()
        {
            // This body runs before the members are destroyed, so neither the globals nor the
            // starter, which captures this, is left pointing at a dead fixture.
            SetProgramStarter(nullptr);
            DM = previousDm;
            AppConfig = previousConfig;
        }
        // Can be called again within one test; the next tool call is expected to use the new entry
        // without a new data module.
        void Configure(const QString &key, const QString &program)
        {
            TIniFile ini(dm->IniFileName());
            ini.Load();
            ini.WriteString(OutsideProgram::Section, key, program);
            ini.Save();
        }
        void AddManual(const QString &name)
        {
            QFile f(QDir(env.Home()).filePath(QStringLiteral("Doc/") + name));
            // Opening for writing creates an empty file, closed by the QFile destructor; the tests
            // only need it to exist.
            f.open(QIODevice::WriteOnly);
        }
        QString Manual(const QString &name) const
        {
            return QDir(env.Home()).filePath(QStringLiteral("Doc/") + name);
        }
    };

private slots:
    void init()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
        // The catcher is a member and outlives the single test, so URLs of the previous one have
        // to go.
        m_catcher.Opened.clear();
    }
    void cleanup() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void toolsDoNothingWithoutProgram()
    {
        Fixture f;
        RunUpdateDialog(nullptr, QStringLiteral("201801"), QStringLiteral("20.1"));
        RunDatoriumDialog(nullptr, QStringLiteral("201801"), QStringLiteral("20.1"));
        // A missing program is silent for these two tools, unlike remote support and the manuals,
        // which report it.
        QVERIFY(f.started.isEmpty());
        QVERIFY(f.env.Msgs().Texts().isEmpty());
    }

    void toolsStartTheConfiguredProgram()
    {
        Fixture f;
        f.Configure(OutsideProgram::Update, QStringLiteral("/opt/gastrion-update"));
        RunUpdateDialog(nullptr, QStringLiteral("201801"), QStringLiteral("20.1"));
        // Fixes the argument order: the two values passed in, then the log folder and the update
        // folder.
        QCOMPARE(f.started,
                 (QStringList {"/opt/gastrion-update", "201801", "20.1", AppConfig->DirLog(),
                               AppConfig->DirUpdate()}));
        // Without this, value(0) below would still be the update program from the first call.
        f.started.clear();
        f.Configure(OutsideProgram::Administration, QStringLiteral("/usr/bin/gastrion-admin"));
        RunDatoriumDialog(nullptr, QStringLiteral("201801"), QString());
        QCOMPARE(f.started.value(0), QStringLiteral("/usr/bin/gastrion-admin"));
        QVERIFY(f.env.Msgs().Texts().isEmpty());
    }

    void remoteSupport()
    {
        Fixture f;
        const QString missing
            = QStringLiteral("Remoteunterstützung/Fernwartung konnte nicht gestartet werden. "
                             "Bitte wenden Sie sich an das \rDovran Hotel Support-Team.\r\r"
                             "Fehler: 0016-tvnf");
        StartFernwartung(nullptr);
        QCOMPARE(f.env.Msgs().Texts(), QStringList {missing});
        QCOMPARE(f.env.Msgs().Requests().first().DlgType, mtError);

        f.env.Msgs().Clear();
        // The "fehlt" in this path makes the starter return false, so a program that won't start
        // must give the same message as none configured.
        f.Configure(OutsideProgram::RemoteSupport, QStringLiteral("/opt/fehlt/qs"));
        StartFernwartung(nullptr);
        QCOMPARE(f.env.Msgs().Texts(), QStringList {missing});

        f.env.Msgs().Clear();
        f.Configure(OutsideProgram::RemoteSupport, QStringLiteral("/opt/support/qs"));
        StartFernwartung(nullptr);
        QVERIFY(f.env.Msgs().Texts().isEmpty());
        // The list still holds the failed start, so the newest entry counts. As arguments follow
        // the program in it, this also shows that none were passed.
        QCOMPARE(f.started.last(), QStringLiteral("/opt/support/qs"));
    }

    void manual()
    {
        Fixture f;
        ShowHandbuch(nullptr);
        QCOMPARE(f.env.Msgs().Texts(),
                 QStringList {QStringLiteral(
                     "Das Dovran Gastrion Handbuch konnte nicht gefunden werden. Bitte "
                     "wenden Sie sich an das \rDovran Hotel Support-Team.\r\r"
                     "Fehler: 0017-hbnf")});
        QVERIFY(m_catcher.Opened.isEmpty());

        f.env.Msgs().Clear();
        f.AddManual(QStringLiteral("Handbuch.pdf"));
        ShowHandbuch(nullptr);
        QCOMPARE(m_catcher.Opened,
                 QList<QUrl> {QUrl::fromLocalFile(f.Manual(QStringLiteral("Handbuch.pdf")))});

        // Handbuch.pdf is still there, so this checks precedence: the name with the product
        // version wins over the general one. The expected name below has 2018 written out, so a
        // new product version needs a change there.
        f.AddManual(QStringLiteral("Dovran Gastrion %1.pdf").arg(AppConfig->ProductVersion()));
        ShowHandbuch(nullptr);
        QCOMPARE(m_catcher.Opened.last(),
                 QUrl::fromLocalFile(f.Manual(QStringLiteral("Dovran Gastrion 2018.pdf"))));
        QVERIFY(f.env.Msgs().Texts().isEmpty());
    }

    void designerManual()
    {
        Fixture f;
        ShowDesignerHandbuch(nullptr);
        QCOMPARE(f.env.Msgs().Texts(),
                 QStringList {QStringLiteral(
                     "Das Dovran Gastrion Report Designer Handbuch konnte nicht gefunden "
                     "werden. Bitte \rwenden Sie sich an das Dovran Hotel Support-\r"
                     "Team.\r\rFehler: 0018-dhnf")});
        f.env.Msgs().Clear();
        f.AddManual(QStringLiteral("Designer.pdf"));
        ShowDesignerHandbuch(nullptr);
        QCOMPARE(m_catcher.Opened.last(),
                 QUrl::fromLocalFile(f.Manual(QStringLiteral("Designer.pdf"))));
        // Both files exist from here on, and "Report Designer.pdf" must be chosen before
        // "Designer.pdf".
        f.AddManual(QStringLiteral("Report Designer.pdf"));
        ShowDesignerHandbuch(nullptr);
        QCOMPARE(m_catcher.Opened.last(),
                 QUrl::fromLocalFile(f.Manual(QStringLiteral("Report Designer.pdf"))));
        QVERIFY(f.env.Msgs().Texts().isEmpty());
    }

private:
    // Belongs to the test object and not to a test, so it exists for as long as the URL handler
    // may call it.
    TUrlCatcher m_catcher;
};

// Both Q_OBJECT classes are defined in this source file, so their moc code has to be included
// below it, or the link fails.
QTEST_MAIN(TestOutsideTools)
#include "tst_outsidetools.moc"
