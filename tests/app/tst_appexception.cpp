/*
 * Throws exceptions out of event handlers and checks what the user is told and whether the program
 * goes on, reconnects or ends. A test posts a private event to a failing handler, lets the event
 * loop deliver it, and then reads the boxes the scripted presenter recorded. Errors that leave the
 * connection alone are delivered with sendPostedEvents; the cases that can end the program run a
 * real loop, because QCoreApplication::exit acts only on a running one. The request to end the
 * program is shared by all tests and is cleared after each.
 */
#include "app/appexception.h"
#include "app/appexit.h"
#include "app/ui/gastrionapplication.h"
#include "common/testdb.h"
#include "common/testprogram.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/inifile.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <functional>

GASTRION_DB_TEST

namespace {

// Lies above QEvent::User, so no event of Qt's own can set off the failure.
const QEvent::Type kThrowEvent = QEvent::Type(QEvent::User + 17);
// Compared whole with the box's text, so the \r and every word must match what the program says.
const QString kReconnect = QStringLiteral("Dovran Gastrion 2018 konnte keine Verbindung mit der "
                                          "Datenbank herstellen.\rErneut versuchen?");
const QString kLost = QStringLiteral("server closed the connection unexpectedly");

// A window's event handler that fails with what it is given.
class TFailingHandler : public QObject
{
public:
    // Must be set before the event is delivered: an empty std::function would throw
    // std::bad_function_call instead of the error under test.
    std::function<void()> Fail;
    int Handled = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != kThrowEvent)
            return QObject::event(e);
        // Counted before the call, since Fail normally leaves by an exception and nothing after it
        // runs.
        ++Handled;
        Fail();
        return true;
    }
};

// Answers like the scripted presenter, but runs the event loop while the box "is open", as a
// modal box does, so that queued work reaches the handler meanwhile.
class TModalScriptedPresenter : public TScriptedMsgPresenter
{
public:
    int Present(const TMsgRequest &request) override
    {
        // Delivers what is still queued before the answer is given, so a second failure arrives
        // while the first one's box counts as open.
        QCoreApplication::sendPostedEvents();
        return TScriptedMsgPresenter::Present(request);
    }
};

void ThrowLost()
{
    throw EDatabaseError(kLost, EDatabaseError::ConnectionLostCode, true);
}

// Runs the program's message loop until it is ended; 99 when nothing ended it.
int RunLoop()
{
    // Local, so the timer dies with the function and cannot end a later loop. 99 stays apart from
    // the 0 and 1 the tests expect.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    return QCoreApplication::exec();
}

} // namespace

class TestAppException : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Qt Test calls this after every test and data row, failed ones too; a request left standing
    // would break the next check that the program goes on.
    void cleanup() { ClearAppEndRequest(); }

    void otherErrorsAreShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("program error") << 0 << "Ungültiger Wert";
        QTest::newRow("database error with the connection open") << 1 << "Schlüssel doppelt";
        QTest::newRow("standard error") << 2 << "kaputt";
    }
    void otherErrorsAreShownAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        TTestDataModule data;
        TFailingHandler handler;
        handler.Fail = [kind, text] {
            if (kind == 0)
                throw EGastrionError(text);
            if (kind == 1)
                throw EDatabaseError(text, 2627);
            throw std::runtime_error(text.toStdString());
        };
        // Two events, so that the second shows the handler still being served after the first has
        // thrown; each brings a box of its own, hence the text twice below.
        QCoreApplication::postEvent(&handler, new QEvent(kThrowEvent));
        QCoreApplication::postEvent(&handler, new QEvent(kThrowEvent));
        QCoreApplication::sendPostedEvents();

        QCOMPARE(handler.Handled, 2);
        QCOMPARE(data.Env.Msgs().Texts(), QStringList({text, text}));
        QCOMPARE(data.Env.Msgs().Requests().first().DlgType, mtError);
        QCOMPARE(data.Env.Msgs().Requests().first().Buttons, int(mbOK));
        // Not "Fehler": the box names the program.
        QVERIFY(!QCoreApplication::applicationName().isEmpty());
        QCOMPARE(data.Env.Msgs().Requests().first().Caption, QCoreApplication::applicationName());
        QVERIFY(!AppEndRequested());
        QVERIFY(DM->Connected());
    }

    void lostConnectionIsReopenedSilently()
    {
        TTestDataModule data;
        TFailingHandler handler;
        handler.Fail = ThrowLost;
        // Closes the connection for real, so that the check for Connected below proves a reopening
        // and not merely a swallowed error.
        DM->CloseConnection();
        QCoreApplication::postEvent(&handler, new QEvent(kThrowEvent));
        QCoreApplication::sendPostedEvents();

        QCOMPARE(handler.Handled, 1);
        QVERIFY(data.Env.Msgs().Requests().isEmpty());
        QVERIFY(DM->Connected());
        QVERIFY(!AppEndRequested());
    }

    // The server stays away: the user is asked until he gives up; then the error is shown once
    // and the program ends, also when further work hits the lost connection meanwhile.
    void givingUpEndsTheProgramAfterShowingTheErrorOnce()
    {
        TTestDataModule data;
        auto modal = std::make_shared<TModalScriptedPresenter>();
        const auto previous = SetMsgPresenter(modal);
        TIniFile ini(DM->IniFileName());
        // Points the settings at a database that is not there, so every attempt to reconnect
        // fails.
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                        QStringLiteral("verschwunden"));
        QVERIFY(ini.Save());
        DM->CloseConnection();

        TFailingHandler handler;
        handler.Fail = ThrowLost;
        // Yes leads to one more attempt, which fails and asks again; No then gives up. That makes
        // two questions and, after them, the error.
        modal->QueueAnswer(mrYes);
        modal->QueueAnswer(mrNo);
        QCoreApplication::postEvent(&handler, new QEvent(kThrowEvent));
        QCoreApplication::postEvent(&handler, new QEvent(kThrowEvent));
        QCoreApplication::postEvent(&handler, new QEvent(kThrowEvent));
        const int rc = RunLoop();
        // Put back before the comparisons, because a failed QCOMPARE returns from the test at
        // once.
        SetMsgPresenter(previous);

        QCOMPARE(rc, 1);
        QVERIFY(AppEndRequested());
        // The second and third event are delivered while the first question is open: they are
        // handled, but add neither a question nor an error box.
        QCOMPARE(handler.Handled, 3);
        QCOMPARE(modal->Texts(), QStringList({kReconnect, kReconnect, kLost}));
        QCOMPARE(modal->Requests().at(0).Buttons, int(mbYes | mbNo));
        QCOMPARE(modal->Requests().at(2).DlgType, mtError);
        QCOMPARE(modal->Requests().at(2).Buttons, int(mbOK));
    }

    // A save that meets the lost connection says so in one German box, the driver's words as
    // its details; the reconnect question follows once that box is closed, never above it.
    // Given up, the program ends with a German text.
    void lossCaughtByAWindowLeadsToTheQuestion_data()
    {
        QTest::addColumn<bool>("serverBack");
        QTest::newRow("server back") << true;
        QTest::newRow("server away, given up") << false;
    }
    // The error is caught inside the window's handler, so no exception reaches the application;
    // the question has to come from the installed check. On PostgreSQL the test's own session ends
    // all others on the database, sparing itself by pg_backend_pid().
    void lossCaughtByAWindowLeadsToTheQuestion()
    {
        QFETCH(bool, serverBack);
        TTestDataModule data;
        InstallLostConnectionCheck();
        const auto uninstall = qScopeGuard([] { InstallLostConnectionCheck(false); });
        auto modal = std::make_shared<TModalScriptedPresenter>();
        const auto previous = SetMsgPresenter(modal);
        const auto restore = qScopeGuard([&] { SetMsgPresenter(previous); });
        if (!serverBack) {
            TIniFile ini(DM->IniFileName());
            ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                            QStringLiteral("verschwunden"));
            QVERIFY(ini.Save());
        }
        // The server ends the session, as a restart or an administrator does.
        if (TestOnPostgres())
            data.Db->Exec({QStringLiteral("select pg_terminate_backend(pid) from "
                                          "pg_stat_activity where datname = '%1' and pid <> "
                                          "pg_backend_pid()")
                               .arg(data.Db->Settings().DATABASE)});
        else
            DM->CloseConnection();

        const QString saveFailed = QStringLiteral("Fehler beim Speichern des Datensatzes: Die "
                                                  "Verbindung zur Datenbank ist unterbrochen.");
        TFailingHandler window;
        window.Fail = [] {
            (void)RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [] {
                // Sets the column to itself: the data stays as it is, yet the statement needs a
                // live session.
                SqlRun(DM->cnMain(), QStringLiteral("update VERSION set Version = Version"));
                return true;
            });
        };
        // Answers for the longer path: the save's box, the question, the closing text. With the
        // server back only the first is used.
        modal->QueueAnswer(mrOk);
        modal->QueueAnswer(mrNo);
        modal->QueueAnswer(mrOk);
        QCoreApplication::postEvent(&window, new QEvent(kThrowEvent));
        if (serverBack) {
            // Nothing ends the program in this case, so the test does, after half a second in
            // which a wrongly asked question would still appear among the texts.
            QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
            QCOMPARE(RunLoop(), 0);
            QCOMPARE(modal->Texts(), QStringList {saveFailed});
            QVERIFY(!modal->Requests().first().Details.isEmpty());
            // The driver's words belong in the details alone and must not be repeated in the
            // message.
            QVERIFY(!modal->Requests().first().Text.contains(modal->Requests().first().Details));
            QVERIFY(DM->Connected());
            QVERIFY(!AppEndRequested());
            return;
        }
        QCOMPARE(RunLoop(), 1);
        // The last box carries the German text, unlike the test before, where the thrown text
        // itself is shown.
        QCOMPARE(modal->Texts(),
                 QStringList({saveFailed, kReconnect,
                              QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen.")}));
        // The question says why the connection cannot be made, in the driver's words.
        QVERIFY(!modal->Requests().at(1).Details.isEmpty());
        QVERIFY(AppEndRequested());
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, which does not catch what
// event handlers throw.
int main(int argc, char *argv[])
{
    TGastrionApplication app(argc, argv);
    TestAppException test;
    QTEST_SET_MAIN_SOURCE_PATH
    return ExecWithTimes(&test, argc, argv);
}

#include "tst_appexception.moc"
