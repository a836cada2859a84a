#include "app/appexit.h"
#include "app/mainactions.h"
#include "app/startup.h"
#include "app/ui/appobjects.h"
#include "app/ui/frmmain.h"
#include "common/filemodes.h"
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dm.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/users/useradmin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include "app/mainactions.h"

#include <QTest>
#include <QTimer>

namespace {

// Answers the modal dialogs of a first start as a user would, cancelling the one named (and
// closing any dialog it does not know) with its button "Abbrechen" or with Escape; Seen() tells
// which dialogs it answered.
class TFirstStartUser : public TModalDriver
{
public:
    // meanwhile: run when the hotel data are asked for, before they are given (another login).
    explicit TFirstStartUser(QString cancel = QString(), QString how = QString(),
                             std::function<void()> meanwhile = {})
    {
        OnEvery([cancel, how, meanwhile](QWidget *dlg) {
            const QString name = dlg->objectName();
            if (name == u"dlgMandant" && meanwhile)
                meanwhile();
            if (name == cancel && how == u"Escape") {
                QTest::keyClick(dlg, Qt::Key_Escape);
            } else if (name == cancel) {
                QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("btnCancel")),
                                  Qt::LeftButton);
            } else if (name == u"dlgMandant") {
                dlg->findChild<QLineEdit *>(QStringLiteral("M_NAME1"))
                    ->setText(QStringLiteral("Hotel am See"));
                QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("btnOK")),
                                  Qt::LeftButton);
            } else if (name == u"TFirstStartDlg") {
                for (const char *edit : {"edPassword1", "edPassword2"})
                    dlg->findChild<QLineEdit *>(QLatin1String(edit))
                        ->setText(QStringLiteral("GEHEIM123"));
                QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("btnOk")),
                                  Qt::LeftButton);
            } else {
                dlg->close();
            }
        });
    }
};

const QString kHotelDataNeeded
    = QStringLiteral("Ohne die Hoteldaten kann das Programm nicht arbeiten; es wird beendet.\r"
                     "Beim nächsten Start werden die Hoteldaten erneut abgefragt.");

} // namespace

// A first start on a workstation: nothing but the program. The program builds only the
// embedded database itself, so these run on it alone.
class TestFirstStart : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ClearAppEndRequest(); }

    // The database is built, the hotel data and ADMIN's password asked for, and the user files
    // written before the main window is made.
    void firstStartPreparesDatabaseHotelAndUsers()
    {
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        QVERIFY(!QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("gastrion.ini"))));

        TFirstStartUser user;
        const TAppModules modules;
        TAppObjects objects;
        QVERIFY2(objects.Create(),
                 qPrintable(QStringLiteral("dialogs: %1; messages: %2")
                                .arg(user.Seen().join(u", "), env.Msgs().Texts().join(u" | "))));
        // The administrator first, then the hotel data the database layer needs.
        QCOMPARE(user.Seen(),
                 QStringList({QStringLiteral("TFirstStartDlg"), QStringLiteral("dlgMandant")}));
        QCOMPARE(MandantVorgaben->NAME1, QStringLiteral("Hotel am See"));
        QVERIFY(QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("gastrion.db"))));
        TUserVerw users(dataDir);
        QVERIFY(users.LoadUsers());
        QVERIFY(users.Users.GetUser(QStringLiteral("ADMIN")));
        QVERIFY(users.Users.GetUser(QStringLiteral("ADMIN"))
                    ->CheckPassword(QStringLiteral("GEHEIM123")));
        // The list of possible rights starts with every action, so that the first login is
        // not greeted by one message per action.
        QCOMPARE(users.Users.RightList.Count(), MainActionRights().size());
        QVERIFY(users.Users.RightList.GetRight(QStringLiteral("303")));
        QVERIFY(FrmMain && DMCommon && DM->Built());

        // The closed dialogs were the only windows so far; the message loop must still run.
        QTimer::singleShot(0, [] { QCoreApplication::exit(42); });
        QCOMPARE(QCoreApplication::exec(), 42);
    }

    // Under the usual umask 022 every folder and file a first start makes in the login's data,
    // user and documents folders is the login's alone: the database, gastrion.ini, the user
    // files, the folders of logs, reports, updates, printer settings and temporary files.
    void firstStartMakesOnlyPrivateFolders()
    {
        const TUmask usual(022);
        TTestEnvironment env;
        TFirstStartUser user;
        const TAppModules modules;
        TAppObjects objects;
        QVERIFY(objects.Create());
        QVERIFY(QFileInfo::exists(AppConfig->DirAppData() + QStringLiteral("usr.pwh")));
        QVERIFY(QFileInfo(AppConfig->DirAppTemp()).isDir());
        for (const char *root : {"common", "user", "documents"}) {
            const QStringList open = NotPrivate(QDir(env.Home()).filePath(QLatin1String(root)));
            QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
        }
    }

    // The program ends; without the hotel data it says why, and that the next start asks again.
    void cancelledFirstStartEnds_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("userFilesMissing");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("hotel data, Abbrechen")
            << "dlgMandant"
            << "Abbrechen" << false << QStringList {kHotelDataNeeded};
        QTest::newRow("hotel data, Escape") << "dlgMandant"
                                            << "Escape" << false << QStringList {kHotelDataNeeded};
        QTest::newRow("administrator") << "TFirstStartDlg"
                                       << "Abbrechen" << true << QStringList();
    }
    void cancelledFirstStartEnds()
    {
        QFETCH(QString, cancel);
        QFETCH(QString, how);
        QFETCH(bool, userFilesMissing);
        QFETCH(QStringList, said);
        TTestEnvironment env;
        TFirstStartUser user(cancel, how);
        const TAppModules modules;
        TAppObjects objects;
        QVERIFY(!objects.Create());
        QCOMPARE(user.Seen().last(), cancel);
        QVERIFY(!DM->Built());
        QVERIFY(!FrmMain && !DMCommon);
        QCOMPARE(TUserVerw::UserFilesMissing(AppConfig->DirAppData()), userFilesMissing);
        QCOMPARE(env.Msgs().Texts(), said);
    }

    // The next start asks for the hotel data again and goes on once they are given.
    void nextStartAsksForTheHotelDataAgain()
    {
        TTestEnvironment env;
        {
            TFirstStartUser user(QStringLiteral("dlgMandant"), QStringLiteral("Abbrechen"));
            const TAppModules modules;
            TAppObjects objects;
            QVERIFY(!objects.Create());
        }
        TFirstStartUser user;
        const TAppModules modules;
        TAppObjects objects;
        QVERIFY(objects.Create());
        QCOMPARE(user.Seen(), QStringList {QStringLiteral("dlgMandant")});
        QCOMPARE(MandantVorgaben->NAME1, QStringLiteral("Hotel am See"));
    }

    // Another login's first start on the same folder stores the hotel data while this one asks
    // for them: given or cancelled here, this start goes on with the data stored there and says
    // so; nothing typed here is stored.
    void hotelDataEnteredElsewhereMeanwhile_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("said");
        QTest::newRow("given here too")
            << QString()
            << QStringLiteral("Unter einer anderen Anmeldung wurden soeben die Hoteldaten "
                              "eingegeben; die hier eingegebenen Daten wurden nicht gespeichert. "
                              "Das Programm arbeitet mit den dort eingegebenen Hoteldaten. Sie "
                              "können sie unter \"Optionen\" → \"Hotel-Daten\" ändern.");
        QTest::newRow("cancelled here")
            << QStringLiteral("dlgMandant")
            << QStringLiteral("Unter einer anderen Anmeldung wurden soeben die Hoteldaten "
                              "eingegeben. Das Programm arbeitet mit ihnen; Sie können sie unter "
                              "\"Optionen\" → \"Hotel-Daten\" ändern.");
    }
    void hotelDataEnteredElsewhereMeanwhile()
    {
        QFETCH(QString, cancel);
        QFETCH(QString, said);
        TTestEnvironment env;
        const QString dataDir = AppConfig->DirAppData();
        TFirstStartUser user(cancel, QString(), [&dataDir] {
            {
                QSqlDatabase other
                    = OpenDatabase(FirstStartSettings(), dataDir, QStringLiteral("other"));
                SqlRun(other, QStringLiteral("insert into MANDANT (M_NR, M_NAME1, M_LEITWAEHRUNG, "
                                             "M_ZWEITWAEHRUNG) values (1, 'Hotel Anders', 'EUR', "
                                             "'EUR')"));
            }
            CloseDatabase(QStringLiteral("other"));
        });
        const TAppModules modules;
        TAppObjects objects;
        QVERIFY2(objects.Create(), qPrintable(env.Msgs().Texts().join(u" | ")));
        QCOMPARE(env.Msgs().Texts(), QStringList {said});
        QCOMPARE(MandantVorgaben->NAME1, QStringLiteral("Hotel Anders"));
        QVERIFY(FrmMain && DM->Built());
        QSqlQuery q = SqlRun(DM->cnMain(), QStringLiteral("select M_NAME1 from MANDANT"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Hotel Anders"));
        QVERIFY(!q.next());
    }
};

QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
