#include "common/modaldriver.h"
#include "common/testdb.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/users/dlgedituser.h"
#include "foundation/ui/users/dlgfirststart.h"
#include "foundation/ui/users/dlglogin.h"
#include "foundation/ui/users/dlgrights.h"
#include "foundation/ui/users/dlguserverw.h"
#include "foundation/ui/users/userdialogs.h"
#include "foundation/users/loginbremse.h"
#include "foundation/users/useradmin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>

namespace {

// The one text expected for a refused login, whatever the reason. The tests compare it whole, so a
// refusal that named its reason would fail them.
const QString kWrongInput
    = QStringLiteral("Falsche Eingabe. Bitte überprüfen Sie Ihren Anmeldenamen und Ihr Passwort.");
// Compared character for character, the two blanks after "und" included. editor_passwordRules
// replaces the character 4 by 8 to get ADMIN's version, so no other 4 may enter this text.
const QString kPasswordRule = QStringLiteral(
    "Das Passwort muß mindestens 4 Zeichen lang sein und  nochmals im Feld \"Bestätigung\" "
    "eingetragen werden.");
// administration_insertRefused also uses this text to decide which type of box to expect, an error
// or a warning.
const QString kUserExists = QStringLiteral("Benutzer existiert bereits!");
const QString kRightExists = QStringLiteral("Recht existiert bereits!");

// Searches by object name and type at any depth below the window. The default type serves callers
// such as EnabledOf that need no more than a QWidget; callers that use the result unchecked rely
// on the name being right.
template<class T = QWidget> T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QLatin1String(name));
    // Names both the window and the child, so that a renamed widget is found from the test log and
    // not from a mismatch further on.
    if (!child)
        qWarning("%s has no %s", qPrintable(window->objectName()), name);
    return child;
}

// Clicks once the step has returned.
void Click(QWidget *window, const char *name)
{
    // Clicked directly, the button could close the dialog or open a nested one in the middle of
    // the step. Through the event queue the step ends first. The button is also the timer's
    // context, so the click is dropped if the button is destroyed before its turn.
    if (auto *button = Child<QPushButton>(window, name))
        QTimer::singleShot(0, button, &QAbstractButton::click);
}

// Types as a user would, through the keyboard.
void Type(QLineEdit *edit, const QString &text)
{
    // Child has already warned about the missing field; the test then fails on its comparisons
    // instead of crashing here.
    if (!edit)
        return;
    // Selecting everything first makes the new text replace the old one. Going through key events
    // instead of setText lets the field apply its own limits: 41 characters typed into a field for
    // 40 leave 40.
    edit->selectAll();
    // With an empty text this deletion is all that happens, which is how a data row with "" leaves
    // a field blank.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void Type(QWidget *window, const char *name, const QString &text)
{
    Type(Child<QLineEdit>(window, name), text);
}

QString TextOf(QWidget *window, const char *name)
{
    // Looks for an edit without Child, because a label's name would otherwise warn on each call. A
    // warning comes just when neither an edit nor a label has the name, and the result is then an
    // empty string.
    if (auto *edit = window->findChild<QLineEdit *>(QLatin1String(name)))
        return edit->text();
    auto *label = Child<QLabel>(window, name);
    return label ? label->text() : QString();
}

bool EnabledOf(QWidget *window, const char *name)
{
    // isEnabled takes the parents into account: a button inside a disabled panel reads as
    // disabled. A missing widget reads as disabled too, after Child's warning.
    QWidget *w = Child(window, name);
    return w && w->isEnabled();
}

QStringList Lines(QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Gives one character per row in list order, so that a whole list compares as one short string:
// with the three rights of Fill, "x-x" means 303 and 1000 are on and 902 is off. A partially
// checked row would read as '-'.
QString Checks(QListWidget *list)
{
    QString checks;
    for (int i = 0; i < list->count(); ++i)
        checks += list->item(i)->checkState() == Qt::Checked ? u'x' : u'-';
    return checks;
}

QString HashOf(const QString &password)
{
    static std::map<QString, QString> hashes;
    auto it = hashes.find(password);
    if (it == hashes.end()) {
        TUser user;
        user.SetPassword(password);
        it = hashes.emplace(password, user.PasswordHash).first;
    }
    return it->second;
}

// Puts a user straight into the list, past the checks of the dialogs, so a test can have a name in
// small letters or one of 21 characters. An empty password leaves the user without a hash, as DORA
// and CARL need. The returned pointer is not owned by the caller and is good only while the user
// stays in the list.
TUser *AddUser(TUsers &users, const QString &id, const QString &password = QString())
{
    auto user = std::make_unique<TUser>();
    user->UserID = id;
    if (!password.isEmpty())
        user->PasswordHash = HashOf(password);
    // Taken before the move, which leaves the unique_ptr empty.
    TUser *raw = user.get();
    users.AddUser(std::move(user));
    return raw;
}

// Three possible rights; ADMIN, ANNA (Zimmerplan switched off) and BERND (locked).
void Fill(TUsers &users)
{
    // The tests address these entries by row: rights 0 to 2 are 303, 902 and 1000, users 0 to 2
    // are ADMIN, ANNA and BERND, and a user added afterwards is expected in row 3. Changing the
    // order here changes what setCurrentRow picks in the tests below.
    users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
    users.RightList.AddRight(QStringLiteral("902"), QStringLiteral("Benutzerverwaltung"), true);
    users.RightList.AddRight(QStringLiteral("1000"), QStringLiteral("Rechnungen"), true);
    TUser *admin = AddUser(users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
    admin->Name = QStringLiteral("Administrator");
    TUser *anna = AddUser(users, QStringLiteral("ANNA"), QStringLiteral("PASS1"));
    anna->Name = QStringLiteral("Berg");
    anna->Vorname = QStringLiteral("Anna");
    anna->Bemerkung = QStringLiteral("Rezeption");
    // The only entry ANNA has. A right without an entry counts as granted, except 902, which needs
    // one, so her editor opens with "--x": 303 refused here, 902 not entered, 1000 granted by
    // default.
    anna->Rights.AddRight(QStringLiteral("303"), QString(), false);
    TUser *bernd = AddUser(users, QStringLiteral("BERND"), QStringLiteral("PASS2"));
    // His password stays valid, so when PASS2 is refused the lock is the one possible reason.
    bernd->Locked = true;
}

// A file that cannot be opened gives an empty array, the same as an empty file. A caller that
// checks for the absence of something must first know that the file is there.
QByteArray ReadFile(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each slot is a test that stands on its own, with init before it and cleanup after it. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TestUserDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The throttle counts failures by name for the whole process, so failures left by one test
        // would pause ANNA in the next. Passing an empty clock drops one installed earlier, whose
        // lambda refers to a local variable of a finished test.
        LoginBremse().Reset();
        LoginBremse().SetUhr({});
    }
    // Runs after a failed test as well. The registered TWidgetUserDialogs lives on the stack of
    // its test, so the static pointer must not be left standing once that test has returned.
    void cleanup() { TUserVerw::SetDialogs(nullptr); }

    // ---- login

    // The stand-in a name nobody has is checked against is made while the window is shown,
    // so that the first unknown name takes the time of a wrong password, not that and a hash.
    void login_standInMadeWhileTheWindowIsShown()
    {
        // Made first and anew in each test, because the recorded messages are compared as a whole
        // list: one left from an earlier test would count as a wrong one.
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        bool prepared = false;
        TModalDriver script;
        script.On(QStringLiteral("TLoginDlg"), [&](QWidget *d) {
            // Waits for the thread that makes it, however busy the machine.
            prepared = QTest::qWaitFor([] { return CheckOfNobodyPrepared(); }, 120000);
            Click(d, "btnCancel");
        });
        // Blocks in the dialog's own event loop, in which the step runs; a cancelled login returns
        // null. The result that matters here is prepared, set from inside the step.
        QVERIFY(!ExecLoginDlg(nullptr, users));
        // Comes before the other checks because a step that never ran leaves its variables unset,
        // and Pending() gives the better explanation of the failure.
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QVERIFY(prepared);
    }

    // A wrong password must not close the dialog: the second step meets the same window after the
    // message. "pass2" is BERND's password, so a check that accepted the password of just some
    // user would let ANNA in at the first try.
    void login_smallLettersWrongThenRightPassword()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        QStringList seen;
        TModalDriver script;
        script
            .On(QStringLiteral("TLoginDlg"),
                [&](QWidget *d) {
                    seen << d->windowTitle();
                    Type(d, "edUser", QStringLiteral("anna"));
                    Type(d, "edPassword", QStringLiteral("pass2"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TLoginDlg"), [&](QWidget *d) {
                // Still open with what was typed, in capitals.
                seen << TextOf(d, "edUser") << TextOf(d, "edPassword");
                auto *password = Child<QLineEdit>(d, "edPassword");
                // text() gives the characters even while the field masks them on screen, so the
                // masking has to be checked by the echo mode.
                seen << QString::number(password->echoMode());
                // Ready to be typed anew.
                seen << QStringLiteral("focus %1 selected %2")
                            .arg(d->focusWidget() == password)
                            .arg(password->selectedText() == password->text());
                // Only the password is typed again; the name is still there from the first try, so
                // the second click logs in with ANNA and PASS1.
                Type(d, "edPassword", QStringLiteral("pass1"));
                Click(d, "btnOk");
            });
        TUser *user = ExecLoginDlg(nullptr, users);
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        // Compares pointers: the dialog hands back the user object of the list itself, which
        // callers can keep as the current user.
        QCOMPARE(user, users.GetUser(QStringLiteral("ANNA")));
        QCOMPARE(seen,
                 QStringList({"Login", "ANNA", "PASS2", QString::number(QLineEdit::Password),
                              "focus 1 selected 1"}));
        QCOMPARE(env.Msgs().Texts(), QStringList {kWrongInput});
        QCOMPARE(env.Msgs().Requests().at(0).DlgType, mtError);
        QCOMPARE(env.Msgs().Requests().at(0).Buttons, int(mbOK));
    }

    // Each row fails for one reason only: CARL does not exist though the password is ANNA's, BERND
    // has the right password but is locked, and GEHEIM13 differs from ADMIN's password in its last
    // character. The last row leaves both fields empty.
    void login_sameAnswerForEveryRefusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("unknown name") << "CARL"
                                      << "PASS1";
        QTest::newRow("locked with the right password") << "BERND"
                                                        << "PASS2";
        QTest::newRow("wrong password") << "ADMIN"
                                        << "GEHEIM13";
        QTest::newRow("empty") << ""
                               << "";
    }
    void login_sameAnswerForEveryRefusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TModalDriver script;
        script
            .On(QStringLiteral("TLoginDlg"),
                [&](QWidget *d) {
                    Type(d, "edUser", name);
                    Type(d, "edPassword", password);
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TLoginDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        QVERIFY(!ExecLoginDlg(nullptr, users));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        // Exactly one message with the same text for each row, so the answer does not tell whether
        // the name exists, is locked or just came with a wrong password.
        QCOMPARE(env.Msgs().Texts(), QStringList {kWrongInput});
    }

    void login_everyRefusalWaitsForTheStandIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        // Whether the stand-in is what was checked: a known name's own hash otherwise.
        QTest::addColumn<bool>("standIn");
        QTest::newRow("wrong password") << "ADMIN"
                                        << "GEHEIM13" << false;
        QTest::newRow("unknown name") << "CARL"
                                      << "PASS1" << true;
        QTest::newRow("locked with the right password") << "BERND"
                                                        << "PASS2" << true;
        QTest::newRow("known name without a password") << "DORA"
                                                       << "PASS1" << true;
        QTest::newRow("known name without a password, none typed") << "DORA"
                                                                   << "" << true;
    }
    // "OK" clicked while the stand-in is still being made: a known name's refusal waits for it
    // as an unknown name's does, so that the first answer tells no name either. A name whose
    // user has no password, with no hash of its own to check, has the stand-in checked before
    // it is refused, as a name nobody has.
    void login_everyRefusalWaitsForTheStandIn()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, standIn);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        AddUser(users, QStringLiteral("DORA"));
        // Begun as the window opens, made only after the click and at the cost of two checks:
        // a check that did not wait for it would answer first.
        std::atomic<bool> clicked = false;
        // Sets the flag and wakes the maker sleeping on it. Both the step and the scope guard call
        // it, and a second call changes nothing.
        const auto click = [&clicked] {
            clicked = true;
            clicked.notify_all();
        };
        RestartCheckOfNobody([&clicked] {
            // Returns at once if the flag is already true, so a click that comes before the thread
            // gets here is not missed.
            clicked.wait(false);
            TUser nobody;
            nobody.SetPassword(QStringLiteral("EINS"));
            // Overwrites the first hash. It is made for the time it takes, which gives a check
            // that does not wait the chance to answer too early.
            nobody.SetPassword(QStringLiteral("ZWEI"));
            return nobody.PasswordHash;
        });
        const auto made = qScopeGuard([&] {
            click();
            RestartCheckOfNobody();
        });
        // Starts as true so that the check for false below fails if the step never set it.
        bool preparedAtClick = true;
        QList<bool> preparedWhenRefused;
        // The counter runs on through the whole process, so only the difference from this point
        // says anything. The values go into lists so that a second message would show up as a
        // second entry.
        const quint64 checksBefore = ChecksOfNobody();
        QList<quint64> standInChecksWhenRefused;
        env.Msgs().WhileShown = [&](const TMsgRequest &) {
            preparedWhenRefused << CheckOfNobodyPrepared();
            standInChecksWhenRefused << ChecksOfNobody() - checksBefore;
        };
        TModalDriver script;
        script
            .On(QStringLiteral("TLoginDlg"),
                [&](QWidget *d) {
                    Type(d, "edUser", name);
                    Type(d, "edPassword", password);
                    preparedAtClick = CheckOfNobodyPrepared();
                    click();
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TLoginDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        QVERIFY(!ExecLoginDlg(nullptr, users));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QVERIFY(!preparedAtClick);
        QCOMPARE(env.Msgs().Texts(), QStringList {kWrongInput});
        QCOMPARE(preparedWhenRefused, QList<bool> {true});
        // One entry per message: {0} for ADMIN, whose own hash was checked, and {1} for CARL,
        // BERND and DORA.
        QCOMPARE(standInChecksWhenRefused, QList<quint64> {standIn ? 1u : 0u});
    }

    // The pause has to treat a name nobody has and a locked one like a known one, or its absence
    // would tell them apart where the message does not.
    void login_repeatedFailuresPauseTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "ANNA"
                                        << "PASS2";
        QTest::newRow("unknown name") << "CARL"
                                      << "PASS1";
        QTest::newRow("locked with the right password") << "BERND"
                                                        << "PASS2";
    }
    // After three failures in a row the name waits, "OK" disabled and the wait said, in this
    // dialog and in the next; another name is answered at once; "Abbrechen" still works.
    void login_repeatedFailuresPauseTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        // The throttle's time in milliseconds, moved by the test alone. A pause can therefore
        // neither run out on a slow machine nor has to be sat out. The lambda reads it by
        // reference, so a change takes effect at the next question.
        qint64 now = 0;
        LoginBremse().SetUhr([&] { return now; });
        QStringList seen;
        // A bool given to arg() becomes 1 or 0, so "0 | ..." means that "OK" is disabled, with the
        // text of the hint behind it.
        const auto state = [&](QWidget *d) {
            return QStringLiteral("%1 | %2")
                .arg(Child<QPushButton>(d, "btnOk")->isEnabled())
                .arg(TextOf(d, "lblHint"));
        };
        // Notes the state before typing, so an entry describes what the failure before it led to.
        // The name is not typed again, because the dialog keeps it from the first step.
        const auto attempt = [&](QWidget *d) {
            seen << state(d);
            Type(d, "edPassword", password);
            Click(d, "btnOk");
        };
        TModalDriver script;
        script
            .On(QStringLiteral("TLoginDlg"),
                [&](QWidget *d) {
                    Type(d, "edUser", name);
                    Type(d, "edPassword", password);
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TLoginDlg"), attempt)
            .On(QStringLiteral("TLoginDlg"), attempt)
            .On(QStringLiteral("TLoginDlg"), [&](QWidget *d) {
                seen << state(d);
                // A click that reaches the button all the same is not answered.
                QMetaObject::invokeMethod(Child<QPushButton>(d, "btnOk"), "clicked");
                Click(d, "btnCancel");
            });
        QVERIFY(!ExecLoginDlg(nullptr, users));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        const QString hint = QStringLiteral("Bitte geben Sie Ihren Anmeldenamen und Ihr Passwort "
                                            "ein und bestätigen Sie mit <OK>.");
        const QString eineSekunde = QStringLiteral("0 | Nach mehreren falschen Eingaben können "
                                                   "Sie sich erst in einer Sekunde wieder "
                                                   "anmelden.");
        // Three entries for three failures: "OK" is still enabled after the first and the second
        // and disabled after the third, with a pause of one second.
        QCOMPARE(seen, QStringList({"1 | " + hint, "1 | " + hint, eineSekunde}));
        // Three messages and not four: the click forced during the pause was not answered.
        QCOMPARE(env.Msgs().Texts(), QStringList(3, kWrongInput));

        seen.clear();
        // A new dialog with the same throttle and the same clock. The pause belongs to the name
        // and not to the window, so closing and reopening the dialog does not get round it.
        TModalDriver next;
        next.On(QStringLiteral("TLoginDlg"),
                [&](QWidget *d) {
                    // Still no name in the field, so nothing is paused. The entries that follow
                    // show the button changing with the name alone: enabled for ADMIN, disabled as
                    // soon as the paused name is typed again.
                    seen << state(d);
                    Type(d, "edUser", QStringLiteral("ADMIN"));
                    seen << state(d);
                    Type(d, "edUser", name);
                    seen << state(d);
                    // The pause over, the name is answered again, and a fourth failure waits
                    // twice as long.
                    now += 1000;
                    // Typing the name again makes the dialog ask the throttle, since moving the
                    // clock raises no event. Exactly 1000 ms after the third failure the pause
                    // already counts as over.
                    Type(d, "edUser", name);
                    seen << state(d);
                    Type(d, "edPassword", password);
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TLoginDlg"), [&](QWidget *d) {
                seen << state(d);
                Click(d, "btnCancel");
            });
        QVERIFY(!ExecLoginDlg(nullptr, users));
        QVERIFY2(next.Done(), qPrintable(next.Pending()));
        // In order: no name, ADMIN, the paused name, the same name 1000 ms later, and after the
        // fourth failure a pause of two seconds.
        QCOMPARE(seen,
                 QStringList({"1 | " + hint, "1 | " + hint, eineSekunde, "1 | " + hint,
                              "0 | Nach mehreren falschen Eingaben können Sie sich erst in 2 "
                              "Sekunden wieder anmelden."}));
        // Both dialogs ran in the same environment, so this is the three refusals of the first and
        // the one of the second.
        QCOMPARE(env.Msgs().Texts(), QStringList(4, kWrongInput));
    }

    void login_successEndsThePause()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        qint64 now = 0;
        LoginBremse().SetUhr([&] { return now; });
        // Enters the failures directly, as three refused logins would. ANNA is then paused for one
        // second, which the step of the clock below lets pass so that the login is answered.
        for (int i = 0; i < 3; ++i)
            LoginBremse().Fehlschlag(QStringLiteral("ANNA"));
        now += 1000;
        TModalDriver script;
        script.On(QStringLiteral("TLoginDlg"), [&](QWidget *d) {
            Type(d, "edUser", QStringLiteral("anna"));
            Type(d, "edPassword", QStringLiteral("pass1"));
            Click(d, "btnOk");
        });
        QCOMPARE(ExecLoginDlg(nullptr, users), users.GetUser(QStringLiteral("ANNA")));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        // Counted anew: three more failures before a pause.
        LoginBremse().Fehlschlag(QStringLiteral("ANNA"));
        LoginBremse().Fehlschlag(QStringLiteral("ANNA"));
        // If the login had not cleared the count, these two would be failures four and five and a
        // pause would be running. No time left to wait after two shows that counting started again
        // from nothing.
        QCOMPARE(LoginBremse().RestMs(QStringLiteral("ANNA")), qint64(0));
    }

    void login_throughTheUserAdministration()
    {
        TTestEnvironment env;
        TWidgetUserDialogs dialogs;
        // Static, so it applies to each TUserVerw of the process until cleanup() clears it. It is
        // what makes ShowLoginDlg open the widget dialog.
        TUserVerw::SetDialogs(&dialogs);
        QTemporaryDir dir;
        // The directory is empty and nothing is loaded from it; the users are put into memory by
        // Fill.
        TUserVerw verw(dir.path());
        Fill(verw.Users);
        TModalDriver script;
        script.On(QStringLiteral("TLoginDlg"), [](QWidget *d) {
            Type(d, "edUser", QStringLiteral("ADMIN"));
            Type(d, "edPassword", QStringLiteral("geheim12"));
            Click(d, "btnOk");
        });
        verw.ShowLoginDlg();
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(verw.CurrentUser, verw.Users.GetUser(QStringLiteral("ADMIN")));
        QVERIFY(!verw.LoginTime.isZero());

        // A cancelled second login logs the first user out: CurrentUser must end up null instead
        // of staying on ADMIN.
        TModalDriver cancel;
        cancel.On(QStringLiteral("TLoginDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        verw.ShowLoginDlg();
        QVERIFY(cancel.Done());
        QVERIFY(!verw.CurrentUser);
    }

    // ---- user administration

    void administration_listDetailsAndLock()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        QStringList seen;
        // Puts the state of the three buttons, the caption of the lock button and the three
        // details into one line. "1 0 0 S&perren [Administrator||]" means ADMIN can be edited but
        // neither deleted nor locked, and has no first name or remark.
        auto state = [&seen](QWidget *d) {
            seen << QStringLiteral("%1 %2 %3 %4 [%5|%6|%7]")
                        .arg(EnabledOf(d, "btnEdit"))
                        .arg(EnabledOf(d, "btnDelete"))
                        .arg(EnabledOf(d, "btnLock"))
                        .arg(Child<QPushButton>(d, "btnLock")->text(), TextOf(d, "lblName"),
                             TextOf(d, "lblVorname"), TextOf(d, "lblBemerkung"));
        };
        TModalDriver script;
        script.On(QStringLiteral("TUserVerwDlg"), [&](QWidget *d) {
            auto *list = Child<QListWidget>(d, "lbUsers");
            seen << d->windowTitle() << Lines(list).join(u',');
            // ADMIN's row stands out in red and ANNA's does not; the lock has an item role of its
            // own, read below, and no test of colour.
            seen << QStringLiteral("red %1 %2")
                        .arg(list->item(0)->foreground().color() == Qt::red)
                        .arg(list->item(1)->foreground().color() == Qt::red);
            seen << QStringLiteral("locked %1 %2")
                        .arg(list->item(1)->data(UserLockedRole).toBool())
                        .arg(list->item(2)->data(UserLockedRole).toBool());
            // Nothing is selected when the window opens, so the three buttons are off and the
            // details empty.
            state(d);
            list->setCurrentRow(0);
            state(d);
            list->setCurrentRow(1);
            state(d);
            list->setCurrentRow(2);
            state(d);
            // Clicked directly and not through the queue: unlocking opens no window, and the next
            // line has to see its result. The caption turns from "&Entsperren" to "S&perren" and
            // the row loses its lock mark.
            Child<QPushButton>(d, "btnLock")->click();
            state(d);
            seen << QStringLiteral("locked %1").arg(list->item(2)->data(UserLockedRole).toBool());
            Click(d, "btnCancel");
        });
        ExecUserVerwDlg(nullptr, users, users.GetUser(QStringLiteral("ADMIN")));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(seen,
                 QStringList({
                     "Benutzerverwaltung",
                     "ADMIN,ANNA,BERND",
                     "red 1 0",
                     "locked 0 1",
                     "0 0 0 S&perren [||]",
                     "1 0 0 S&perren [Administrator||]",
                     "1 1 1 S&perren [Berg|Anna|Rezeption]",
                     "1 1 1 &Entsperren [||]",
                     "1 1 1 S&perren [||]",
                     "locked 0",
                 }));
        QVERIFY(!users.GetUser(QStringLiteral("BERND"))->Locked);
        // Unlocking is done without a question or a notice.
        QVERIFY(env.Msgs().Texts().isEmpty());
    }

    // A name or remark longer than its place in the details is cut with "…" and shown whole
    // as the tool tip; nothing of it is cut off unseen, and markup is shown as typed.
    void administration_longDetailsFitTheirPlace()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *anna = users.GetUser(QStringLiteral("ANNA"));
        anna->Name = QStringLiteral("Berg-Hohenzollern-Sigmaringen von Wittelsbach");
        anna->Bemerkung = QStringLiteral(
            "Nachtportier an Wochenenden, vertritt die Empfangsleitung bei Urlaub und "
            "Krankheit; zuständig für die Kasse der Bar und die Schlüsselausgabe");
        const QString markup = QStringLiteral("<b>Aushilfe</b>");
        users.GetUser(QStringLiteral("BERND"))->Bemerkung = markup;
        QStringList seen;
        // Measures the label's text with the label's own font against its own content box, wrapped
        // or on one line as the label shows it. A text that needs more room than the box is one
        // that would be clipped without a sign.
        const auto look = [&seen](QWidget *d, const char *name) {
            auto *label = Child<QLabel>(d, name);
            const QFontMetrics metrics(label->font());
            const QRect box = label->contentsRect();
            const QRect needed = metrics.boundingRect(
                box,
                Qt::AlignLeft | Qt::AlignTop
                    | (label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine),
                label->text());
            // The length of the tool tip stands for its content: equal to that of the full text
            // where the label was shortened, 0 where nothing was cut, as for "Anna".
            seen << QStringLiteral("%1 fits %2 cut %3 tip %4")
                        .arg(QLatin1String(name))
                        .arg(needed.width() <= box.width() && needed.height() <= box.height())
                        .arg(label->text().endsWith(u'\u2026'))
                        .arg(label->toolTip().size());
        };
        TModalDriver script;
        script.On(QStringLiteral("TUserVerwDlg"), [&](QWidget *d) {
            auto *list = Child<QListWidget>(d, "lbUsers");
            list->setCurrentRow(1);
            look(d, "lblName");
            look(d, "lblVorname");
            look(d, "lblBemerkung");
            list->setCurrentRow(2);
            // With plain text the tags in BERND's remark appear as characters; an automatic text
            // format could take them for rich text and show the word in bold.
            seen << QStringLiteral("plain %1")
                        .arg(Child<QLabel>(d, "lblBemerkung")->textFormat() == Qt::PlainText);
            Click(d, "btnCancel");
        });
        ExecUserVerwDlg(nullptr, users, users.GetUser(QStringLiteral("ADMIN")));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        // The outer parentheses are needed because the preprocessor does not treat braces as
        // grouping: the commas inside would be read as separating arguments of QCOMPARE.
        QCOMPARE(seen,
                 (QStringList {
                     QStringLiteral("lblName fits 1 cut 1 tip %1").arg(anna->Name.size()),
                     QStringLiteral("lblVorname fits 1 cut 0 tip 0"),
                     QStringLiteral("lblBemerkung fits 1 cut 1 tip %1").arg(anna->Bemerkung.size()),
                     QStringLiteral("plain 1"),
                 }));
    }

    void administration_delete()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        QStringList seen;
        TModalDriver script;
        script.On(QStringLiteral("TUserVerwDlg"), [&](QWidget *d) {
            auto *list = Child<QListWidget>(d, "lbUsers");
            auto *btnDelete = Child<QPushButton>(d, "btnDelete");
            // The logged-in user stays.
            list->setCurrentRow(1);
            // ANNA is the acting user, so this ends in a notice without a question, and no answer
            // is queued for it.
            btnDelete->click();
            seen << Lines(list).join(u',');
            list->setCurrentRow(2);
            // The question is asked and answered inside click(), so the answer has to be waiting
            // before it.
            env.Msgs().QueueAnswer(mrNo);
            btnDelete->click();
            seen << Lines(list).join(u',');
            // Selects BERND afresh, so the second attempt does not depend on the selection
            // surviving the first.
            list->setCurrentRow(2);
            env.Msgs().QueueAnswer(mrYes);
            btnDelete->click();
            seen << Lines(list).join(u',');
            // No neighbour takes over the selection after a deletion, so a second click on
            // "btnDelete" cannot remove ANNA by accident.
            seen << QStringLiteral("selected %1").arg(list->selectedItems().size());
            Click(d, "btnCancel");
        });
        ExecUserVerwDlg(nullptr, users, users.GetUser(QStringLiteral("ANNA")));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(seen,
                 QStringList({"ADMIN,ANNA,BERND", "ADMIN,ANNA,BERND", "ADMIN,ANNA", "selected 0"}));
        QCOMPARE(
            env.Msgs().Texts(),
            QStringList({QStringLiteral("Der angemeldete Benutzer kann nicht gelöscht werden."),
                         QStringLiteral("Benutzer wirklich löschen?"),
                         QStringLiteral("Benutzer wirklich löschen?")}));
        // Index 0 is the notice about the logged-in user; index 1 is the first of the two
        // questions.
        QCOMPARE(env.Msgs().Requests().at(1).DlgType, mtConfirmation);
        QCOMPARE(env.Msgs().Requests().at(1).Buttons, int(mbYes | mbNo));
        QCOMPARE(users.Count(), 2);
    }

    void administration_insertUser()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        QStringList seen;
        TModalDriver script;
        // The name box and the editor open one after the other while the list dialog is still
        // running underneath. The last step meets the list again after the editor has closed.
        script.On(QStringLiteral("TUserVerwDlg"), [](QWidget *d) { Click(d, "btnInsert"); })
            .On(QStringLiteral("InputBox"),
                [&](QWidget *d) {
                    // Searched by type alone, as the input box has a single edit field and its own
                    // naming of it is not needed.
                    auto *edit = d->findChild<QLineEdit *>();
                    Type(edit, QStringLiteral("neu"));
                    seen << d->windowTitle() << edit->text();
                    // Accepts the box without looking for its button. The call is queued so that
                    // the step can return before the box closes.
                    QTimer::singleShot(0, d, [d] { static_cast<QDialog *>(d)->accept(); });
                })
            .On(QStringLiteral("TEditUserDlg"),
                [&](QWidget *d) {
                    seen << d->windowTitle() << TextOf(d, "edUser")
                         << QString::number(EnabledOf(d, "edUser"))
                         << Checks(Child<QListWidget>(d, "lbRights"));
                    // One character too short, though both fields agree.
                    Type(d, "edPassword1", QStringLiteral("abc"));
                    Type(d, "edPassword2", QStringLiteral("abc"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditUserDlg"),
                [&](QWidget *d) {
                    // Long enough now, but the two fields differ. It must give the same message as
                    // the short password.
                    Type(d, "edPassword1", QStringLiteral("abcd"));
                    Type(d, "edPassword2", QStringLiteral("abce"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditUserDlg"),
                [&](QWidget *d) {
                    // Only the second field is corrected; the match depends on the editor having
                    // kept "abcd" in the first one after the refusal.
                    Type(d, "edPassword2", QStringLiteral("abcd"));
                    Type(d, "edName", QStringLiteral("Neumann"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TUserVerwDlg"), [&](QWidget *d) {
                seen << Lines(Child<QListWidget>(d, "lbUsers")).join(u',');
                Click(d, "btnCancel");
            });
        ExecUserVerwDlg(nullptr, users, users.GetUser(QStringLiteral("ANNA")));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(seen,
                 // A new user starts without the user administration: it is given, not assumed.
                 QStringList({"Neuer Benutzer", "NEU", "Benutzer bearbeiten", "NEU", "0", "x-x",
                              "ADMIN,ANNA,BERND,NEU"}));
        QCOMPARE(env.Msgs().Texts(), QStringList({kPasswordRule, kPasswordRule}));
        QCOMPARE(env.Msgs().Requests().at(0).DlgType, mtInformation);
        const TUser *neu = users.GetUser(QStringLiteral("NEU"));
        QVERIFY(neu);
        QCOMPARE(neu->Name, QStringLiteral("Neumann"));
        // The password was typed in small letters and is checked in capitals, because the field
        // turned it into capitals before it was hashed.
        QVERIFY(neu->CheckPassword(QStringLiteral("ABCD")));
        // On "OK" each possible right becomes an entry of the user, granted or refused, so NEU has
        // three although nothing was changed in the list.
        QCOMPARE(neu->Rights.Count(), 3);
        QCOMPARE(neu->Rights.At(2)->ID, QStringLiteral("1000"));
        QVERIFY(neu->Rights.At(2)->Access);
        // The user's entry carries the ID and whether it is granted; the name "Rechnungen" stays
        // in the list of possible rights.
        QVERIFY(neu->Rights.At(2)->Value.isEmpty());
    }

    // An empty message stands for a name that is dropped without a word. Blanks around a name do
    // not make it a different one: " anna " is still the existing ANNA.
    void administration_insertRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withAdmin");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing user, typed small") << "anna" << true << kUserExists;
        QTest::newRow("ADMIN exists") << "ADMIN" << true << kUserExists;
        // ADMIN gets a refusal of his own when he is missing, since this dialog must not create
        // him; while he exists the ordinary refusal comes first.
        QTest::newRow("ADMIN missing") << "admin" << false
                                       << "Der Benutzer ADMIN kann nicht in der "
                                          "Benutzerverwaltung angelegt werden.";
        QTest::newRow("existing user between blanks") << " anna " << true << kUserExists;
        QTest::newRow("ADMIN missing, after a blank")
            << " admin" << false
            << "Der Benutzer ADMIN kann nicht in der Benutzerverwaltung angelegt werden.";
        QTest::newRow("only blanks") << "   " << true << QString();
    }
    void administration_insertRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, withAdmin);
        QFETCH(QString, message);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        if (!withAdmin)
            users.DeleteUser(QStringLiteral("ADMIN"));
        // Counted after the possible removal of ADMIN, so that the comparison at the end covers
        // just what the dialog did.
        const int before = users.Count();
        TModalDriver script;
        script.On(QStringLiteral("TUserVerwDlg"), [](QWidget *d) { Click(d, "btnInsert"); })
            .On(QStringLiteral("InputBox"),
                [&](QWidget *d) {
                    // The window registered as "InputBox" is a QInputDialog, which this cast
                    // relies on.
                    static_cast<QInputDialog *>(d)->setTextValue(typed);
                    QTimer::singleShot(0, d, [d] { static_cast<QDialog *>(d)->accept(); });
                })
            .On(QStringLiteral("TUserVerwDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        ExecUserVerwDlg(nullptr, users, users.GetUser(QStringLiteral("ANNA")));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(env.Msgs().Texts(), message.isEmpty() ? QStringList() : QStringList {message});
        // The refusal of an existing name is an error box; ADMIN's is one of ours, a warning.
        if (!message.isEmpty())
            QCOMPARE(env.Msgs().Requests().at(0).DlgType,
                     message == kUserExists ? mtError : mtWarning);
        // The refusal comes before a user is entered: the script goes from the name box straight
        // back to the list, with no editor in between.
        QCOMPARE(users.Count(), before);
    }

    void administration_cancelledEditorLeavesNoUser()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        int inputLength = 0;
        TModalDriver script;
        script.On(QStringLiteral("TUserVerwDlg"), [](QWidget *d) { Click(d, "btnInsert"); })
            .On(QStringLiteral("InputBox"),
                [&](QWidget *d) {
                    auto *edit = d->findChild<QLineEdit *>();
                    // One character more than a login name may have; the field takes 20 and drops
                    // the last.
                    Type(edit, QString(21, u'c'));
                    inputLength = int(edit->text().size());
                    QTimer::singleShot(0, d, [d] { static_cast<QDialog *>(d)->accept(); });
                })
            .On(QStringLiteral("TEditUserDlg"), [](QWidget *d) { Click(d, "btnCancel"); })
            .On(QStringLiteral("TUserVerwDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        ExecUserVerwDlg(nullptr, users, users.GetUser(QStringLiteral("ADMIN")));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(inputLength, 20);
        QCOMPARE(users.Count(), 3);
        // The name as it would have been stored, in capitals and cut to 20. Cancelling the editor
        // has to leave no trace of it, not even a user without a password.
        QVERIFY(!users.UserExists(QString(20, u'C')));
    }

    // Whoever may open the administration must not take ADMIN over.
    void administration_onlyAdminChangesAdminsPassword_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<bool>("changed");
        QTest::newRow("ANNA") << "ANNA" << false;
        QTest::newRow("ADMIN") << "ADMIN" << true;
    }
    void administration_onlyAdminChangesAdminsPassword()
    {
        QFETCH(QString, actor);
        QFETCH(bool, changed);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *admin = users.GetUser(QStringLiteral("ADMIN"));
        // Gives ADMIN an entry that refuses 303, so that what the editor shows can be told from
        // what is stored: his list must read "xxx" all the same, and the entry must come through
        // unchanged.
        admin->Rights.AddRight(QStringLiteral("303"), QString(), false);
        const QString oldHash = admin->PasswordHash;
        QStringList seen;
        TModalDriver script;
        script
            .On(QStringLiteral("TUserVerwDlg"),
                [&](QWidget *d) {
                    // Row 0 is ADMIN. He can be neither deleted nor locked, whoever is logged in,
                    // but he can be edited.
                    Child<QListWidget>(d, "lbUsers")->setCurrentRow(0);
                    seen << QStringLiteral("delete %1 lock %2")
                                .arg(EnabledOf(d, "btnDelete"))
                                .arg(EnabledOf(d, "btnLock"));
                    Click(d, "btnEdit");
                })
            .On(QStringLiteral("TEditUserDlg"),
                [&](QWidget *d) {
                    seen << QStringLiteral("password %1 rights %2 %3 %4 %5 %6")
                                .arg(EnabledOf(d, "edPassword1"))
                                .arg(EnabledOf(d, "lbRights"))
                                .arg(EnabledOf(d, "btnAllon"))
                                .arg(EnabledOf(d, "btnAlloff"))
                                .arg(EnabledOf(d, "btnCopyall"))
                                .arg(Checks(Child<QListWidget>(d, "lbRights")));
                    // For ANNA both fields are disabled and the typing does not arrive. For ADMIN
                    // himself it is stored, in capitals.
                    Type(d, "edPassword1", QStringLiteral("uebernommen"));
                    Type(d, "edPassword2", QStringLiteral("uebernommen"));
                    // Even text put in behind the keyboard's back is not taken over.
                    if (!changed) {
                        Child<QLineEdit>(d, "edPassword1")->setText(QStringLiteral("UEBERNOMMEN"));
                        Child<QLineEdit>(d, "edPassword2")->setText(QStringLiteral("UEBERNOMMEN"));
                    }
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TUserVerwDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        ExecUserVerwDlg(nullptr, users, users.GetUser(actor));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        // Only the password fields depend on who is acting; the rights and their three buttons are
        // disabled even for ADMIN himself.
        QCOMPARE(seen,
                 QStringList({"delete 0 lock 0",
                              QStringLiteral("password %1 rights 0 0 0 0 xxx").arg(changed)}));
        // Compares the hash as well as the password, because a new hash of the old password would
        // also be a change ANNA must not cause.
        QCOMPARE(admin->PasswordHash != oldHash, changed);
        QCOMPARE(admin->CheckPassword(QStringLiteral("UEBERNOMMEN")), changed);
        QVERIFY(!admin->Locked);
        // Editing ADMIN does not rewrite his rights: there is still the one refusing entry and not
        // three granting ones taken from the ticks shown.
        QCOMPARE(admin->Rights.Count(), 1);
        QVERIFY(!admin->Rights.At(0)->Access);
        QVERIFY(env.Msgs().Texts().isEmpty());
    }

    // ---- user editor

    // ADMIN holds every right, so his password keeps the length the first start demands.
    void editor_passwordRules_data()
    {
        QTest::addColumn<QString>("userID");
        QTest::addColumn<QString>("password1");
        QTest::addColumn<QString>("password2");
        QTest::addColumn<bool>("closes");
        // The rows go along the limits: three characters fail and four pass for ANNA, seven fail
        // and eight pass for ADMIN. An accepted row may differ in case between its two fields,
        // since both end up in capitals.
        QTest::newRow("three characters") << "ANNA"
                                          << "abc"
                                          << "abc" << false;
        QTest::newRow("different") << "ANNA"
                                   << "abcd"
                                   << "abce" << false;
        QTest::newRow("only the first") << "ANNA"
                                        << "abcd"
                                        << "" << false;
        QTest::newRow("four equal") << "ANNA"
                                    << "abcd"
                                    << "ABCD" << true;
        // Two empty fields mean that nothing is to change. This holds only for a user who has a
        // password already.
        QTest::newRow("empty keeps the password") << "ANNA"
                                                  << ""
                                                  << "" << true;
        QTest::newRow("ADMIN, four") << "ADMIN"
                                     << "abcd"
                                     << "ABCD" << false;
        QTest::newRow("ADMIN, seven") << "ADMIN"
                                      << "abcdefg"
                                      << "ABCDEFG" << false;
        QTest::newRow("ADMIN, eight") << "ADMIN"
                                      << "abcdefgh"
                                      << "ABCDEFGH" << true;
    }
    void editor_passwordRules()
    {
        QFETCH(QString, userID);
        QFETCH(QString, password1);
        QFETCH(QString, password2);
        QFETCH(bool, closes);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *user = users.GetUser(userID);
        const QString oldName = user->Name;
        const QString oldHash = user->PasswordHash;
        QString placeholder;
        TModalDriver script;
        // Types a new name along with the passwords, so the test also shows whether a refused "OK"
        // lets other fields through.
        script.On(QStringLiteral("TEditUserDlg"), [&](QWidget *d) {
            placeholder = Child<QLineEdit>(d, "edPassword1")->placeholderText();
            Type(d, "edPassword1", password1);
            Type(d, "edPassword2", password2);
            Type(d, "edName", QStringLiteral("Neu"));
            Click(d, "btnOk");
        });
        // A refused "OK" leaves the editor open, which needs a second step to end it. Registered
        // for an accepted row as well, that step would never run and Done() would fail.
        if (!closes)
            script.On(QStringLiteral("TEditUserDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        // Only ADMIN himself may change ADMIN's password.
        const TUser *actor = userID == u"ADMIN" ? user : nullptr;
        QCOMPARE(ExecEditUserDlg(nullptr, users, *user, users.RightList, actor), closes);
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(placeholder, QStringLiteral("(unverändert)"));
        const QString rule
            = userID == u"ADMIN" ? QString(kPasswordRule).replace(u'4', u'8') : kPasswordRule;
        QCOMPARE(env.Msgs().Texts(), closes ? QStringList() : QStringList {rule});
        // Nothing is taken over in part: after a refused password and "Abbrechen" ANNA is still
        // "Berg", though "Neu" was typed.
        QCOMPARE(user->Name, closes ? QStringLiteral("Neu") : oldName);
        // The row with empty fields closes the editor but must keep the old hash, so it belongs
        // with the refused ones here.
        if (password1.isEmpty() || !closes)
            QCOMPARE(user->PasswordHash, oldHash);
        else
            QVERIFY(user->CheckPassword(password2));
    }

    // The many rights get room: twenty lines at least, and more when the window is enlarged;
    // the buttons stay at the window's lower right corner.
    void editor_rightsListGrowsWithTheWindow()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        QStringList seen;
        TModalDriver script;
        script.On(QStringLiteral("TEditUserDlg"), [&](QWidget *d) {
            auto *list = Child<QListWidget>(d, "lbRights");
            auto *cancel = Child<QPushButton>(d, "btnCancel");
            // QRect::right() and bottom() give the last pixel inside the rectangle, so the
            // expected 9 stands for a gap of 8 pixels between button and window edge.
            const auto corner = [d, cancel] {
                return QStringLiteral("%1,%2")
                    .arg(d->width() - cancel->geometry().right())
                    .arg(d->height() - cancel->geometry().bottom());
            };
            // The integer division counts the whole rows that fit into the height of the list.
            seen << QStringLiteral("lines %1").arg(list->height() / list->sizeHintForRow(0) >= 20)
                 << corner();
            // Read before the resize, since the growth is measured against it.
            const QSize before = list->size();
            d->resize(d->size() + QSize(100, 120));
            // The list takes the full 100 and 120 pixels by which the window grew; no other widget
            // gets a share.
            seen << QStringLiteral("grown %1,%2")
                        .arg(list->width() - before.width())
                        .arg(list->height() - before.height())
                 << corner();
            Click(d, "btnCancel");
        });
        ExecEditUserDlg(nullptr, users, *users.GetUser(QStringLiteral("ANNA")), users.RightList,
                        nullptr);
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(seen, (QStringList {"lines 1", "9,9", "grown 100,120", "9,9"}));
    }

    // A remark longer than its field shows its beginning.
    void editor_longTextsShownFromTheirStart()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *anna = users.GetUser(QStringLiteral("ANNA"));
        anna->Bemerkung = QStringLiteral(
            "Nachtportier an Wochenenden, vertritt die Empfangsleitung bei Urlaub und Krankheit");
        QList<int> positions;
        TModalDriver script;
        script.On(QStringLiteral("TEditUserDlg"), [&](QWidget *d) {
            // QLineEdit puts its cursor at the end of a text that is set, and a field too narrow
            // for its text scrolls to the cursor. Position 0 shows that the editor moves it back,
            // in the short fields as in the long one.
            for (const char *name : {"edName", "edVorname", "edBemerkung"})
                positions << Child<QLineEdit>(d, name)->cursorPosition();
            Click(d, "btnCancel");
        });
        ExecEditUserDlg(nullptr, users, *anna, users.RightList, nullptr);
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(positions, (QList<int> {0, 0, 0}));
    }

    // Two untouched password fields keep the existing password of ANNA, but CARL has none to keep,
    // so the same "OK" is refused with the password rule.
    void editor_userWithoutPasswordNeedsOne()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *carl = AddUser(users, QStringLiteral("CARL"));
        TModalDriver script;
        script.On(QStringLiteral("TEditUserDlg"), [](QWidget *d) { Click(d, "btnOk"); })
            .On(QStringLiteral("TEditUserDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        QVERIFY(!ExecEditUserDlg(nullptr, users, *carl, users.RightList, nullptr));
        QVERIFY(script.Done());
        QCOMPARE(env.Msgs().Texts(), QStringList {kPasswordRule});
        QVERIFY(!carl->HasPassword());
    }

    void editor_rightsTakenOverInListOrder()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *anna = users.GetUser(QStringLiteral("ANNA"));
        // 777 is not among the possible rights, so the editor has no row for it. It must survive
        // the editing nevertheless.
        anna->Rights.AddRight(QStringLiteral("777"), QString(), false);
        QStringList seen;
        TModalDriver script;
        script.On(QStringLiteral("TEditUserDlg"), [&](QWidget *d) {
            auto *list = Child<QListWidget>(d, "lbRights");
            seen << Lines(list).join(u',') << Checks(list);
            Child<QPushButton>(d, "btnAllon")->click();
            seen << Checks(list);
            Child<QPushButton>(d, "btnAlloff")->click();
            seen << Checks(list);
            // After "btnAlloff" only 1000 is switched on again, so the stored rights must differ
            // from both the first state and the two full switches.
            list->item(2)->setCheckState(Qt::Checked);
            Click(d, "btnOk");
        });
        QVERIFY(ExecEditUserDlg(nullptr, users, *anna, users.RightList, nullptr));
        QVERIFY(script.Done());
        QCOMPARE(seen,
                 QStringList({"Zimmerplan,Benutzerverwaltung,Rechnungen", "--x", "xxx", "---"}));
        QStringList rights;
        for (int i = 0; i < anna->Rights.Count(); ++i)
            rights << anna->Rights.At(i)->ID + (anna->Rights.At(i)->Access ? u'+' : u'-');
        // ANNA's entries were 303 and 777. Afterwards 777 stands first, untouched, and the three
        // listed rights follow in the order of the list, 303 no longer in its old place.
        QCOMPARE(rights, QStringList({"777-", "303-", "902-", "1000+"}));
    }

    void editor_copyRights_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("checks");
        QTest::newRow("from ANNA") << 1 << "ANNA"
                                   << "--x";
        // A user whose own list is empty: rights never entered allow, but for the user
        // administration, which only an entry gives.
        QTest::newRow("from CARL") << 3 << "CARL"
                                   << "x-x";
    }
    void editor_copyRights()
    {
        QFETCH(int, row);
        QFETCH(QString, from);
        QFETCH(QString, checks);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        AddUser(users, QStringLiteral("CARL"));
        TUser *bernd = users.GetUser(QStringLiteral("BERND"));
        // BERND refuses all three, so the list starts as "---" and each tick seen later comes from
        // the copying.
        for (const char *id : {"303", "902", "1000"})
            bernd->Rights.AddRight(QString::fromLatin1(id), QString(), false);
        QStringList seen;
        TModalDriver script;
        script
            .On(QStringLiteral("TEditUserDlg"),
                [&](QWidget *d) {
                    seen << Checks(Child<QListWidget>(d, "lbRights"));
                    Click(d, "btnCopyall");
                })
            .On(QStringLiteral("TUserVerwListDlg"),
                [&](QWidget *d) {
                    // "OK" of the selection stays disabled until a row is chosen, so it cannot
                    // return without a user.
                    seen << d->windowTitle() << QString::number(EnabledOf(d, "btnOk"));
                    Child<QListWidget>(d, "lbUsers")->setCurrentRow(row);
                    seen << QString::number(EnabledOf(d, "btnOk"));
                    // The question that follows has no queued answer; the test counts on it being
                    // taken as a yes, or the ticks would not change.
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditUserDlg"), [&](QWidget *d) {
                // Copying changes the ticks in the open editor. They reach the user only with
                // "OK", so the cancel below can still undo them.
                seen << Checks(Child<QListWidget>(d, "lbRights"));
                Click(d, "btnCancel");
            });
        QVERIFY(!ExecEditUserDlg(nullptr, users, *bernd, users.RightList, nullptr));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(seen, QStringList({"---", "Benutzer auswählen", "0", "1", checks}));
        QCOMPARE(
            env.Msgs().Texts(),
            QStringList {QStringLiteral("Alle Rechte von Benutzer %1 übernehmen ?").arg(from)});
        QCOMPARE(env.Msgs().Requests().at(0).Buttons, int(mbYes | mbNo));
        // Cancelled: the user is as before.
        QVERIFY(!bernd->HasRight(303));
    }

    void editor_loginNameOfMoreThanTwentyCharacters()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        // Entered past the dialogs, which take 20 characters at most.
        TUser *longName = AddUser(users, QString(21, u'L'), QStringLiteral("PASS"));
        QString shown;
        TModalDriver script;
        script
            .On(QStringLiteral("TEditUserDlg"),
                [&](QWidget *d) {
                    shown = TextOf(d, "edUser");
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditUserDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        QVERIFY(!ExecEditUserDlg(nullptr, users, *longName, users.RightList, nullptr));
        QVERIFY(script.Done());
        // The field shows one character less than the name has. Taking it over would rename the
        // user without a word, so "OK" is refused and the stored name keeps its 21 characters.
        QCOMPARE(shown, QString(20, u'L'));
        QCOMPARE(
            env.Msgs().Texts(),
            QStringList {QStringLiteral("Der Anmeldename darf höchstens 20 Zeichen lang sein.")});
        QCOMPARE(longName->UserID, QString(21, u'L'));
    }

    // An "OK" with nothing changed may still turn a name into capitals, but only if no other user
    // has the result: "carl" becomes "CARL", while "anna" and "admin" would collide with users of
    // Fill and stay as they are.
    void editor_namesInSmallLetters_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stored");
        QTest::newRow("taken over in capitals") << "carl"
                                                << "CARL";
        QTest::newRow("never onto another user") << "anna"
                                                 << "anna";
        QTest::newRow("never onto ADMIN") << "admin"
                                          << "admin";
    }
    void editor_namesInSmallLetters()
    {
        QFETCH(QString, id);
        QFETCH(QString, stored);
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *user = AddUser(users, id, QStringLiteral("PASS"));
        TModalDriver script;
        script.On(QStringLiteral("TEditUserDlg"), [](QWidget *d) { Click(d, "btnOk"); });
        // Returns true for each row: keeping the small letters is not a refusal, and the editor
        // closes.
        QVERIFY(ExecEditUserDlg(nullptr, users, *user, users.RightList,
                                users.GetUser(QStringLiteral("ANNA"))));
        QVERIFY(script.Done());
        QCOMPARE(user->UserID, stored);
    }

    void editor_textsTheFilesCannotHold()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TUser *anna = users.GetUser(QStringLiteral("ANNA"));
        TModalDriver script;
        script
            .On(QStringLiteral("TEditUserDlg"),
                [](QWidget *d) {
                    // The user files have no way to keep the first letter. The editor must refuse
                    // the text and name the field, not store a replacement character; the second
                    // step then passes with a plain L.
                    Child<QLineEdit>(d, "edVorname")->setText(QStringLiteral("Łucja"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditUserDlg"), [](QWidget *d) {
                Type(d, "edVorname", QStringLiteral("Lucja"));
                Click(d, "btnOk");
            });
        QVERIFY(ExecEditUserDlg(nullptr, users, *anna, users.RightList, nullptr));
        QVERIFY(script.Done());
        QCOMPARE(
            env.Msgs().Texts(),
            QStringList {QStringLiteral(
                "Das Feld \"Vorname\" enthält Zeichen, die nicht gespeichert werden können.")});
        QCOMPARE(anna->Vorname, QStringLiteral("Lucja"));
    }

    void picker_cancelAndDoubleClick()
    {
        TTestEnvironment env;
        TUsers users;
        Fill(users);
        TModalDriver cancel;
        cancel.On(QStringLiteral("TUserVerwListDlg"), [](QWidget *d) {
            // A selected row means nothing when the dialog is cancelled; the result is null all
            // the same.
            Child<QListWidget>(d, "lbUsers")->setCurrentRow(1);
            Click(d, "btnCancel");
        });
        QVERIFY(!ExecUserSelectDlg(nullptr, users));
        QVERIFY(cancel.Done());

        TModalDriver pick;
        pick.On(QStringLiteral("TUserVerwListDlg"), [](QWidget *d) {
            auto *list = Child<QListWidget>(d, "lbUsers");
            list->setCurrentRow(2);
            // Emits the signal itself, since finding the row with the mouse is not what is tested.
            // It is queued because the double click closes the dialog, and it returns BERND
            // without a click on "OK".
            QTimer::singleShot(0, list, [list] { emit list->itemDoubleClicked(list->item(2)); });
        });
        QCOMPARE(ExecUserSelectDlg(nullptr, users), users.GetUser(QStringLiteral("BERND")));
        QVERIFY(pick.Done());
    }

    // ---- list of possible rights

    void rightList_empty()
    {
        TTestEnvironment env;
        TUsers users;
        QStringList seen;
        TModalDriver script;
        script.On(QStringLiteral("TEditRightListDlg"), [&](QWidget *d) {
            auto *grid = Child<QTableWidget>(d, "sgRights");
            seen << d->windowTitle() << grid->horizontalHeaderItem(0)->text()
                 << grid->horizontalHeaderItem(1)->text();
            // With no rights the grid still has one row, which is blank. It stands for no entry,
            // so "btnEdit", "btnDelete" and "btnSort" are disabled and only "btnInsert" is left.
            seen << QStringLiteral("rows %1 widths %2 %3 height %4")
                        .arg(grid->rowCount())
                        .arg(grid->columnWidth(0))
                        .arg(grid->columnWidth(1))
                        .arg(grid->rowHeight(0));
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(EnabledOf(d, "btnInsert"))
                        .arg(EnabledOf(d, "btnEdit"))
                        .arg(EnabledOf(d, "btnDelete"))
                        .arg(EnabledOf(d, "btnSort"));
            // Escape closes it, and counts as OK.
            QTimer::singleShot(0, d, [d] { QTest::keyClick(d, Qt::Key_Escape); });
        });
        // Made by hand to get at the result of ExecModalForm: Escape normally rejects a QDialog,
        // whereas this one has to report Accepted.
        auto *dlg = new TEditRightListDlg;
        const TFormReleaser release(dlg);
        dlg->Users = &users;
        QCOMPARE(ExecModalForm(dlg, nullptr, poScreenCenter), int(QDialog::Accepted));
        QVERIFY(script.Done());
        QCOMPARE(seen,
                 QStringList({"Liste der möglichen Rechte", "ID", "Value",
                              "rows 1 widths 49 187 height 18", "1 0 0 0"}));
    }

    void rightList_addEditDeleteSort()
    {
        TTestEnvironment env;
        TUsers users;
        // Entered out of order, so that the list keeps this sequence until "btnSort" is clicked
        // and the sorting can be seen.
        for (const char *id : {"31", "303", "1000", "500"})
            users.RightList.AddRight(QString::fromLatin1(id),
                                     QStringLiteral("R") + QLatin1String(id), true);
        TUser *anna = AddUser(users, QStringLiteral("ANNA"));
        // One right that will be deleted and one that stays, to show that a deletion reaches into
        // the users' lists and takes only its own entry.
        anna->Rights.AddRight(QStringLiteral("303"), QString(), false);
        anna->Rights.AddRight(QStringLiteral("31"), QString(), false);
        // Forty times 9 and then an 8: the field stops at 40 characters, so the 8 is missing from
        // the stored ID, which equals id40 below.
        const QString id41 = QString(40, u'9') + u'8';
        QStringList seen;
        auto ids = [](QTableWidget *grid) {
            QStringList list;
            // A cell without an item counts as an empty ID, so a blank row would appear between
            // the commas instead of crashing the test.
            for (int r = 0; r < grid->rowCount(); ++r)
                list << (grid->item(r, 0) ? grid->item(r, 0)->text() : QString());
            return list.join(u',');
        };
        TModalDriver script;
        script.On(QStringLiteral("TEditRightListDlg"), [](QWidget *d) { Click(d, "btnInsert"); })
            .On(QStringLiteral("TEditRightDlg"),
                [&](QWidget *d) {
                    seen << d->windowTitle() << TextOf(d, "edID");
                    // 303 exists already. The entry is refused with kRightExists and the script is
                    // back at the list, so the second insertion has to start from "btnInsert"
                    // again.
                    Type(d, "edID", QStringLiteral("303"));
                    Type(d, "edValue", QStringLiteral("doppelt"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditRightListDlg"), [](QWidget *d) { Click(d, "btnInsert"); })
            .On(QStringLiteral("TEditRightDlg"),
                [&](QWidget *d) {
                    Type(d, "edID", id41);
                    seen << QString::number(TextOf(d, "edID").size());
                    Type(d, "edValue", QStringLiteral("Lang"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditRightListDlg"),
                [&](QWidget *d) {
                    auto *grid = Child<QTableWidget>(d, "sgRights");
                    // The new right is put at the end and selected: row 4 behind the four that
                    // were there.
                    seen << ids(grid) << QStringLiteral("row %1").arg(grid->currentRow());
                    grid->selectRow(1);
                    Click(d, "btnEdit");
                })
            .On(QStringLiteral("TEditRightDlg"),
                [&](QWidget *d) {
                    // When a right is edited its ID is shown but locked, since users refer to the
                    // right by it; only the name can be changed.
                    seen << TextOf(d, "edID") << QString::number(EnabledOf(d, "edID"))
                         << TextOf(d, "edValue");
                    Type(d, "edValue", QStringLiteral("Zimmerplan"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TEditRightListDlg"), [&](QWidget *d) {
                auto *grid = Child<QTableWidget>(d, "sgRights");
                auto *btnDelete = Child<QPushButton>(d, "btnDelete");
                seen << QStringLiteral("row %1 %2")
                            .arg(grid->currentRow())
                            .arg(grid->item(1, 1)->text());
                // Row 3 is 500. The first click is answered with no and must leave the list as it
                // is, the second removes the right.
                grid->selectRow(3);
                env.Msgs().QueueAnswer(mrNo);
                btnDelete->click();
                seen << ids(grid);
                env.Msgs().QueueAnswer(mrYes);
                btnDelete->click(); // the fourth row: the one above is selected
                seen << ids(grid) << QStringLiteral("row %1").arg(grid->currentRow());
                // Row 1 is 303, the right ANNA has an entry for.
                grid->selectRow(1);
                env.Msgs().QueueAnswer(mrYes);
                btnDelete->click(); // the second row: the selection stays where it is
                seen << ids(grid) << QStringLiteral("row %1").arg(grid->currentRow());
                // The order is that of texts and not of numbers: "1000" comes before "31" because
                // 1 is less than 3.
                Child<QPushButton>(d, "btnSort")->click();
                seen << ids(grid);
                Click(d, "Button1");
            });
        ExecRightListDlg(nullptr, users);
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        const QString id40 = QString(40, u'9');
        QCOMPARE(seen,
                 QStringList({"Recht bearbeiten", "", "40", "31,303,1000,500," + id40, "row 4",
                              "303", "0", "R303", "row 1 Zimmerplan", "31,303,1000,500," + id40,
                              "31,303,1000," + id40, "row 2", "31,1000," + id40, "row 1",
                              "1000,31," + id40}));
        // The refused duplicate first, then one question for each of the three clicks on
        // "btnDelete", the declined one included.
        QCOMPARE(
            env.Msgs().Texts(),
            QStringList({kRightExists, QStringLiteral("Eintrag löschen?"),
                         QStringLiteral("Eintrag löschen?"), QStringLiteral("Eintrag löschen?")}));
        QCOMPARE(users.RightList.GetRightValue(id40), QStringLiteral("Lang"));
        // The right that went is gone from the users' lists too.
        QCOMPARE(anna->Rights.Count(), 1);
        QCOMPARE(anna->Rights.At(0)->ID, QStringLiteral("31"));
    }

    void addRight_emptyIdIsAnEntry()
    {
        TTestEnvironment env;
        TUserRights rights;
        TModalDriver script;
        // Both fields are left untouched. The right is entered with an empty ID and counts as
        // granted; "OK" does not ask for an ID.
        script.On(QStringLiteral("TEditRightDlg"), [](QWidget *d) { Click(d, "btnOk"); });
        QVERIFY(ExecAddRightDlg(nullptr, rights));
        QVERIFY(script.Done());
        QCOMPARE(rights.Count(), 1);
        QVERIFY(rights.At(0)->ID.isEmpty());
        QVERIFY(rights.At(0)->Access);
    }

    // ---- first start

    void firstStart_asksForAdminsPassword()
    {
        TTestEnvironment env;
        QTemporaryDir home;
        // A directory that does not exist yet inside the temporary one, so EnsureUserFiles has to
        // create it before it can write.
        const QString dir = QDir(home.path()).filePath(QStringLiteral("daten"));
        QStringList seen;
        TModalDriver script;
        script
            .On(QStringLiteral("TFirstStartDlg"),
                [&](QWidget *d) {
                    seen << d->windowTitle();
                    // Four characters would do for an ordinary user in the editor, but ADMIN's
                    // first password needs eight.
                    Type(d, "edPassword1", QStringLiteral("kurz"));
                    Type(d, "edPassword2", QStringLiteral("kurz"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TFirstStartDlg"),
                [](QWidget *d) {
                    // Long enough, but the last two digits are swapped in the second field, which
                    // leads to the other message.
                    Type(d, "edPassword1", QStringLiteral("geheim12"));
                    Type(d, "edPassword2", QStringLiteral("geheim21"));
                    Click(d, "btnOk");
                })
            .On(QStringLiteral("TFirstStartDlg"), [&](QWidget *d) {
                // Corrects only the second field; the first still holds the text of the step
                // before, in capitals.
                Type(d, "edPassword2", QStringLiteral("geheim12"));
                seen << TextOf(d, "edPassword1") << TextOf(d, "edPassword2");
                Click(d, "btnOk");
            });
        QVERIFY(EnsureUserFiles(dir));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(seen, QStringList({"Benutzer ADMIN einrichten", "GEHEIM12", "GEHEIM12"}));
        QCOMPARE(
            env.Msgs().Texts(),
            QStringList({QStringLiteral("Das Passwort muss mindestens 8 Zeichen lang sein."),
                         QStringLiteral("Die beiden Eingaben stimmen nicht überein. Bitte "
                                        "geben Sie das Passwort in beiden Feldern gleich ein.")}));

        // Reads the files with a fresh object, so the checks below see what was written and not
        // what the dialog had in memory.
        TUserVerw verw(dir);
        QVERIFY(verw.LoadUsers());
        QCOMPARE(verw.Users.Count(), 1);
        QCOMPARE(verw.Users.At(0)->UserID, QStringLiteral("ADMIN"));
        QVERIFY(verw.Users.At(0)->CheckPassword(QStringLiteral("GEHEIM12")));
        // One user takes 381 bytes in this file, so the size also shows that ADMIN is the only
        // one. The file of possible rights is there but empty.
        QCOMPARE(QFileInfo(verw.UserFile()).size(), 381);
        QCOMPARE(QFileInfo(verw.RightFile()).size(), 0);
        // The size check above has shown that the file exists; otherwise the empty array from
        // ReadFile would pass this test too.
        QVERIFY(!ReadFile(verw.UserFile()).contains("GEHEIM12"));
        // The names, rights and hashes are for the account that runs the program: neither its
        // group nor others may read one of the three files.
        for (const QString &f : {verw.UserFile(), verw.RightFile(), verw.HashFile()})
            QVERIFY(
                !(QFileInfo(f).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));

        // Asked once: the files are there now.
        QVERIFY(EnsureUserFiles(dir));
    }

    void firstStart_cancelled()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TModalDriver script;
        script.On(QStringLiteral("TFirstStartDlg"), [](QWidget *d) { Click(d, "btnCancel"); });
        QVERIFY(!EnsureUserFiles(dir.path()));
        QVERIFY(script.Done());
        // A cancelled first start must leave no file at all. A single one would stop the question
        // from coming again at the next start, as firstStart_notWithOneFileMissing shows.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // Another login set up the users while the dialog was open: the password typed here is not
    // stored, the person is told so, and the start goes on to the login.
    void firstStart_otherLoginFirst_toldAndOnToTheLogin()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TModalDriver script;
        // Plays the other login from inside the step: the files did not exist when the dialog
        // opened and do exist when its "OK" is handled.
        script.On(QStringLiteral("TFirstStartDlg"), [&dir](QWidget *d) {
            auto admin = std::make_unique<TUser>();
            admin->UserID = QStringLiteral("ADMIN");
            QVERIFY(admin->SetPassword(QStringLiteral("ANDERS12")));
            QVERIFY(TUserVerw::CreateFirstUserFiles(dir.path(), std::move(admin), {})
                    == TUserVerw::TFirstStart::Written);
            Type(d, "edPassword1", QStringLiteral("geheim12"));
            Type(d, "edPassword2", QStringLiteral("geheim12"));
            Click(d, "btnOk");
        });
        // True although nothing of this dialog was stored: there are users to log in with, so the
        // start can go on.
        QVERIFY(EnsureUserFiles(dir.path()));
        QVERIFY2(script.Done(), qPrintable(script.Pending()));
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral(
                     "Unter einer anderen Anmeldung wurden soeben die Benutzer eingerichtet; das "
                     "hier eingegebene Passwort wurde nicht gespeichert. Bitte melden Sie sich mit "
                     "dem dort festgelegten Passwort des Benutzers ADMIN an.")});
        // Loads from disk to see whose password won. It must be that of the first writer; a later
        // one may not overwrite it.
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        QCOMPARE(verw.Users.Count(), 1);
        QVERIFY(verw.Users.At(0)->CheckPassword(QStringLiteral("ANDERS12")));
        QVERIFY(!verw.Users.At(0)->CheckPassword(QStringLiteral("GEHEIM12")));
    }

    void firstStart_notWithOneFileMissing()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // One file of the set is enough for this not to be a first start. Asking for a new ADMIN
        // password here could replace users that are merely incomplete on disk.
        QFile f(QDir(dir.path()).filePath(QStringLiteral("usr.usv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(381, '\0'));
        // Closed before the check so that the content is written out and the file no longer held
        // open.
        f.close();
        // No window comes up; loading reports the missing file.
        QVERIFY(EnsureUserFiles(dir.path()));
        QVERIFY(!QApplication::activeModalWidget());
        TUserVerw verw(dir.path());
        // EnsureUserFiles said nothing about the gap; the message comes from here, once, and
        // loading fails.
        QVERIFY(!verw.LoadUsers());
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral("Fehler beim Lesen der Benutzerinformationen.")});
    }

    // ---- the program's way through TUserVerw

    void administrationSavesWhenClosed()
    {
        TTestEnvironment env;
        TWidgetUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        Fill(verw.Users);
        // Set directly instead of through a login; ADMIN is then the acting user, so BERND can be
        // deleted.
        verw.CurrentUser = verw.Users.GetUser(QStringLiteral("ADMIN"));
        TModalDriver script;
        script.On(QStringLiteral("TUserVerwDlg"), [](QWidget *d) {
            Child<QListWidget>(d, "lbUsers")->setCurrentRow(2);
            // The deletion asks its question inside this click. No answer is queued, and the test
            // counts on a yes, as the file size below shows.
            Child<QPushButton>(d, "btnDelete")->click();
            Click(d, "btnCancel");
        });
        verw.ShowUserVerwDlg();
        QVERIFY(script.Done());
        // Three users less BERND leave two records of 381 bytes. The test never calls a save
        // itself, so the file was written by ShowUserVerwDlg.
        QCOMPARE(QFileInfo(verw.UserFile()).size(), 2 * 381);

        TModalDriver rights;
        rights.On(QStringLiteral("TEditRightListDlg"), [](QWidget *d) {
            Child<QTableWidget>(d, "sgRights")->selectRow(0);
            Child<QPushButton>(d, "btnDelete")->click();
            Click(d, "Button1");
        });
        // Saves on closing as well: of the three possible rights 303 is deleted, which leaves two
        // records of 319 bytes.
        verw.ShowRightListDlg();
        QVERIFY(rights.Done());
        // Two possible rights left; ANNA's entry of the removed one is gone.
        QCOMPARE(QFileInfo(verw.RightFile()).size(), 2 * 319);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUserDialogs)
#include "tst_userdialogs.moc"
