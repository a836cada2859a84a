/*
 * Runs the program's start against a test database and checks how far it gets: to a main window
 * with a user logged in, or to a message and an end before that window exists. Each test first
 * builds a TTestEnvironment and then a TTestDatabase in its data folder, because the folder comes
 * from AppConfig. Where TAppModules and TAppObjects are used, TAppObjects::Create() does the work,
 * and its result, the global pointers and the recorded messages are what is checked. User files
 * written beforehand keep the start from asking for an administrator. Tests that need a database
 * server skip themselves on the embedded one.
 */
#include "app/appexit.h"
#include "app/startup.h"
#include "app/ui/appobjects.h"
#include "app/ui/frmmain.h"
#include "app/ui/startdialog.h"
#include "common/testdb.h"
#include "foundation/core/uhrversatz.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dm.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/settings/inifile.h"
#include "foundation/users/useradmin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Compared as a whole with the last message shown, so the \r counts as much as the words.
const QString kSupport = QStringLiteral("Versionsanpassung der Datenbank fehlgeschlagen.\rBitte "
                                        "informieren Sie den technischen Support (201700) !");

// Logs in the user named, as the login dialog would after a correct password.
class TScriptedLogin : public TUserDialogs
{
public:
    explicit TScriptedLogin(QString userID) : m_userID(std::move(userID)) { }
    // No password is checked here. The ID is looked up in the list handed in, so it has to be one
    // that WriteUsers() stored.
    TUser *Login(TUsers &users) override
    {
        // Counted before the lookup, so a login with an unknown ID would show in the count as
        // well.
        ++Logins;
        return users.GetUser(m_userID);
    }
    void UserAdministration(TUsers &, const TUser *) override { }
    void RightListEditor(TUsers &) override { }
    int Logins = 0;

private:
    QString m_userID;
};

// Installed for as long as it lives.
class TLoginInstaller
{
public:
    // The pointer is handed over raw: the dialogs must be declared before the installer, so that
    // they are still alive when the destructor takes them out. Being a destructor, it also runs
    // when a failed check leaves the test early.
    explicit TLoginInstaller(TUserDialogs *dialogs) { TUserVerw::SetDialogs(dialogs); }
    ~TLoginInstaller() { TUserVerw::SetDialogs(nullptr); }
};

// Stores ADMIN and ANNA with the same password, so that the start finds its user files complete. A
// failed QVERIFY returns from this helper alone; the calling test is marked as failed but runs on.
void WriteUsers(const QString &dir)
{
    TUserVerw files(dir);
    for (const char *id : {"ADMIN", "ANNA"}) {
        auto user = std::make_unique<TUser>();
        user->UserID = QString::fromLatin1(id);
        user->Name = QStringLiteral("Name %1").arg(user->UserID);
        QVERIFY(user->SetPassword(QStringLiteral("GEHEIM123")));
        // The list takes the user over and the local pointer is empty afterwards, so ID, name and
        // password are set before this.
        files.Users.AddUser(std::move(user));
    }
    QVERIFY(files.SaveUsers());
}

// Looks the window up by its object name instead of holding a pointer, so it can be asked before
// the window exists and after it has gone. A hidden start window counts as not shown.
bool StartWindowShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"StartDialog" && w->isVisible())
            return true;
    return false;
}

// Keeps the errors alone, in the order shown. WriteUsers() stores no list of rights, so a login
// may announce new menu items as information, and that must not fail a test.
QStringList ErrorTexts(TScriptedMsgPresenter &msgs)
{
    QStringList texts;
    for (const TMsgRequest &r : msgs.Requests())
        if (r.DlgType == mtError)
            texts << r.Text;
    return texts;
}

} // namespace

class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    // A skip inside initTestCase() makes Qt Test pass over all the test functions of the class.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Runs after a failed test too. The request to end is global and would otherwise still be set
    // when the next test starts.
    void cleanup() { ClearAppEndRequest(); }

    // From the start window to the main window with a user logged in, and back to nothing.
    void startReachesTheMainWindowWithAUser()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // With a hotel row present the start has no reason to open the dialog for the hotel data,
        // which nobody here would answer.
        db.Exec({QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel am See')")});
        WriteUsers(AppConfig->DirAppData());
        TScriptedLogin login(QStringLiteral("ANNA"));
        const TLoginInstaller installed(&login);
        {
            // Declared before the objects and so destroyed after them. The block ends both, so
            // that the checks behind it can see the global pointers cleared.
            const TAppModules modules;
            ShowStartDialog(30);
            QVERIFY(StartWindowShown());
            TAppObjects objects;
            QVERIFY(objects.Create());
            QVERIFY(DM && DM->Built());
            QVERIFY(FrmMain);
            QCOMPARE(objects.MainWindow(), FrmMain);
            QVERIFY(DMCommon);
            // Has to be set before the window is shown, since the login waits this long after
            // that.
            FrmMain->StartWaitMs = 0;

            objects.ShowMainWindow();
            // The login is started from the event loop after the window is shown, so the test
            // polls for up to 20 seconds instead of checking at once.
            QTRY_VERIFY_WITH_TIMEOUT(UserAdmin && UserAdmin->CurrentUser, 20000);
            QCOMPARE(UserAdmin->CurrentUser->UserID, QStringLiteral("ANNA"));
            QCOMPARE(login.Logins, 1);
            QVERIFY(FrmMain->isVisible());
            QTRY_VERIFY(!StartWindowShown());
            QVERIFY(!AppEndRequested());
        }
        QVERIFY(!DM && !FrmMain && !DMCommon && !UserAdmin);
        QCOMPARE(ErrorTexts(env.Msgs()), QStringList());
    }

    // On PostgreSQL a workstation whose clock runs a day ahead is told so once at the start,
    // and the program goes on; on SQLite, one machine, nothing is said.
    void aClockAheadIsToldOnceAtTheStart()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel am See')")});
        WriteUsers(AppConfig->DirAppData());
        // The offset is in milliseconds: 86400 seconds times 1000 is 86,400,000, one day, which
        // still fits an int.
        SetUhrVersatz(86400 * 1000);
        // The offset is global; the guard sets it back to 0 even when a check in the block returns
        // early.
        auto uhr = qScopeGuard([] { SetUhrVersatz(0); });
        QStringList told;
        {
            const TAppModules modules;
            TAppObjects objects;
            QVERIFY(objects.Create());
            QVERIFY(FrmMain);
            // The window is never shown here: the message has to come out of Create() itself.
            // Matching its opening words leaves the rest of the text free.
            for (const QString &text : env.Msgs().Texts())
                if (text.startsWith(QStringLiteral("Die Uhr dieses Arbeitsplatzes geht")))
                    told << text;
        }
        QCOMPARE(told.size(), TestOnPostgres() ? 1 : 0);
    }

    // A database the program refuses ends the start before the main window exists.
    void refusedDatabaseEndsBeforeTheMainWindow()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // The version row is replaced, not added to, so the start finds this one version and no
        // other.
        db.Exec({QStringLiteral("delete from VERSION"),
                 QStringLiteral("insert into VERSION (Version) values (201700)")});
        WriteUsers(AppConfig->DirAppData());
        const TAppModules modules;
        TAppObjects objects;
        QVERIFY(!objects.Create());
        QVERIFY(!FrmMain && !DMCommon && !objects.MainWindow());
        // DM is there even after the failed Create(); what must not have happened is its building.
        QVERIFY(!DM->Built());
        QCOMPARE(env.Msgs().Texts().last(), kSupport);
    }

    // A workstation whose database is missing on the server says so, and which command makes
    // it, before it asks for ADMIN's password or writes the user files.
    void missingServerDatabaseEndsBeforeAnythingIsAsked()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database names its missing file (tst_startup)");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // The test database still supplies the server's settings; only the database name in the
        // program's settings file is changed, to one the server does not have. Save() has to come
        // before Create(), which reads the file.
        TIniFile ini(QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini")));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                        QStringLiteral("gastrion_gibt_es_nicht"));
        QVERIFY(ini.Save());
        const TAppModules modules;
        TAppObjects objects;
        QVERIFY(!objects.Create());
        QVERIFY(!FrmMain && !objects.MainWindow());
        // Comparing the whole list also proves that no second message was shown.
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Datenbank \"gastrion_gibt_es_nicht\" gibt es auf "
                                             "dem Server \"%1\" nicht. Mit \"gastrion-admin "
                                             "create\" wird sie angelegt.\rDas Programm wird "
                                             "beendet.")
                                  .arg(db.Settings().SERVER)});
        QCOMPARE(env.Msgs().Requests().first().DlgType, mtError);
        // The server's own words stay behind the German text.
        QVERIFY(!env.Msgs().Requests().first().Details.isEmpty());
        // Used for its two file names alone; nothing is loaded from them.
        TUserVerw files(AppConfig->DirAppData());
        QVERIFY(!QFileInfo::exists(files.UserFile()));
        QVERIFY(!QFileInfo::exists(files.HashFile()));
    }

    // A database that a restore cut off left closed to new sessions: the start says so in
    // German and names the command that opens it, with the server's words behind, and ends.
    void closedDatabaseEndsTheStartWithHowToOpenIt()
    {
        if (!TestOnPostgres())
            QSKIP("only a server database is closed to sessions");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel am See')")});
        WriteUsers(AppConfig->DirAppData());
        // ALLOW_CONNECTIONS turns away new sessions and leaves open ones alone, so a connection
        // kept from the setup would not meet the refusal.
        db.CloseKeptConnection();
        const QString name = db.Settings().DATABASE;
        // Connects to the database "postgres", because the one being switched cannot be entered
        // once it is closed. The inner block destroys the connection object before
        // CloseDatabase(), as Qt wants no copy in use when a connection is removed.
        auto allow = [&name](bool allowed) {
            TDbSettings s = TTestDatabase::PgServerSettings();
            s.DATABASE = QStringLiteral("postgres");
            {
                const QSqlDatabase server = OpenDatabase(s, QString(), QStringLiteral("closer"));
                SqlRun(server,
                       QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                           .arg(QuoteServerName(name),
                                allowed ? QStringLiteral("true") : QStringLiteral("false")));
            }
            CloseDatabase(QStringLiteral("closer"));
        };
        allow(false);
        // Results are kept in variables, starting with the failing values, and checked after the
        // database is open again. A QVERIFY inside the block would return first and leave the
        // database closed.
        bool created = true;
        bool window = true;
        {
            const TAppModules modules;
            TAppObjects objects;
            created = objects.Create();
            window = FrmMain || objects.MainWindow();
        }
        allow(true);
        QVERIFY(!created && !window);
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Datenbank \"%1\" ist für Verbindungen "
                                             "geschlossen. Eine abgebrochene Wiederherstellung "
                                             "lässt sie so zurück; dann wird sie mit "
                                             "\"gastrion-admin unlock\" wieder für alle "
                                             "Arbeitsplätze geöffnet. Hat ein Administrator sie "
                                             "geschlossen, fragen Sie ihn bitte zuerst.\rDas "
                                             "Programm wird beendet.")
                                  .arg(name)});
        QCOMPARE(env.Msgs().Requests().first().DlgType, mtError);
        QVERIFY(!env.Msgs().Requests().first().Details.isEmpty());
    }

    // The check that the server has the database keeps its connection for the data module: a
    // start logs in to the server once, not twice.
    void serverStartLogsInOnce()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database has no server to log in to");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel am See')")});
        TDM dm(AppConfig->DirAppData());
        QVERIFY(CheckServerDatabase(dm));
        QVERIFY(dm.Connected());
        // Asks the server for the process ID of this session. The same number before and after
        // DMCreate() means the same login; 0 stands for no answer.
        const auto backend = [&dm] {
            QSqlQuery q = SqlRun(dm.cnMain(), QStringLiteral("select pg_backend_pid()"));
            return q.next() ? q.value(0).toInt() : 0;
        };
        const int checked = backend();
        QVERIFY(checked != 0);
        QVERIFY(dm.DMCreate());
        QCOMPARE(backend(), checked);
        dm.DMDestroy();
        QCOMPARE(ErrorTexts(env.Msgs()), QStringList());
    }
};

QTEST_MAIN(TestAppStart)
#include "tst_appstart.moc"
