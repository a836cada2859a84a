/*
 * Runs real saves, single and nested, and checks when their side effects happen: callbacks
 * registered through TTransaction and messages said inside RunSave wait for the outermost
 * transaction to end. Save and HeldSave wrap RunSave with a body that ends as an enum asks, and
 * their optional inner function is where a nested save or extra callbacks are put in. Callbacks
 * and the WhileShown hook append to one string list, so comparing that list checks both what ran
 * and in which order. The hook also looks at the transaction at the moment a box appears, which a
 * check after the save could not do.
 */
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/core/silentabort.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// How a save's body ends.
enum class TEnd { Stored, Refused, Thrown };

// Runs a save whose body notes "commit <name>" and "rollback <name>" and ends as asked.
bool Save(QStringList &log, const QString &name, TEnd end, const std::function<bool()> &inner = {})
{
    return RunSave(QStringLiteral("Fehler: "), [&] {
        // Registered before inner runs, so the outer save's callbacks stand ahead of the nested
        // ones. The name is copied because a nested save's callbacks run after its Save call has
        // returned; log is only referenced and must outlive the outermost save.
        TTransaction::AfterCommit([&log, name] { log << QStringLiteral("commit ") + name; });
        TTransaction::AfterRollback([&log, name] { log << QStringLiteral("rollback ") + name; });
        // A failed inner save refuses this one whatever end says, so an outer save asked to be
        // Stored still rolls back.
        if (inner && !inner())
            return false;
        // In an outermost save RunSave turns this exception into the result false and a message
        // made of its prefix and the text, "Fehler: Platte voll".
        if (end == TEnd::Thrown)
            throw EDatabaseError(QStringLiteral("Platte voll"));
        return end == TEnd::Stored;
    });
}

// One row is enough: TH_WERT starts at 0 and counts the writes that survive, while the row itself
// is what the lock probe asks for.
const QString kHeldTables = QStringLiteral(R"(
TABLE TESTHELD
KEY TH_NR
COL TH_NR    integer    "Nummer"  mandatory
COL TH_WERT  integer    "Wert"
)");

// What a save does at each step of the held-message cases.
enum class THeldEnd { Stored, Refused, Silent, Thrown };

// A save that writes the row, says text and ends as asked; inner runs after the message.
bool HeldSave(const QString &text, THeldEnd end, const std::function<bool()> &inner = {})
{
    return RunSave(QStringLiteral("Fehler: "), [&] {
        // Comes before the message on purpose: from here on the save holds a lock, so a box shown
        // too early would be caught by the probe. Adding 1 rather than setting a value lets the
        // final number tell how many levels wrote.
        SqlRun(DDBasic->Connection(),
               QStringLiteral("update TESTHELD set TH_WERT = TH_WERT + 1 where TH_NR = 1"));
        ShowMsgDlg(text, mtWarning, mbOK);
        if (inner && !inner())
            return false;
        // Ends the save without a message of its own, so the text said above remains the only box.
        // Unlike a plain false, it also passes through a nested RunSave and ends the outer save.
        if (end == THeldEnd::Silent)
            throw ESilentAbort();
        if (end == THeldEnd::Thrown)
            throw EDatabaseError(QStringLiteral("Platte voll"));
        return end == THeldEnd::Stored;
    });
}

// Shared by all rows of the question test and not reset by the handler, so the test clears it
// before each run.
QStringList questionsInTransaction;
// Stands in for the runner's handler, so that a question inside a transaction is recorded for
// comparison instead of failing the test.
void NoteQuestionInTransaction(const TMsgRequest &request)
{
    questionsInTransaction << request.Text;
}

} // namespace

// Memory follows the outermost transaction: a nested save's callbacks wait for it.
class TestTransaction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void theOutermostLevelSettlesEveryLevel_data()
    {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<QStringList>("expected");
        const int stored = int(TEnd::Stored), refused = int(TEnd::Refused),
                  thrown = int(TEnd::Thrown);
        // Commit callbacks run in the order they were registered: outer registers before it starts
        // inner, so it comes first.
        QTest::newRow("both stored") << stored << stored
                                     << QStringList {"commit outer", "commit inner"};
        // Rollback callbacks run in the reverse order, undoing the latest change first. The inner
        // save had already returned true, yet its rollback callback runs and its commit callback
        // does not.
        QTest::newRow("outer fails after the inner was stored")
            << thrown << stored << QStringList {"rollback inner", "rollback outer"};
        QTest::newRow("outer refuses after the inner was stored")
            << refused << stored << QStringList {"rollback inner", "rollback outer"};
        // The inner failure takes the outer save with it, although that one was asked to end as
        // Stored.
        QTest::newRow("inner fails") << stored << thrown
                                     << QStringList {"rollback inner", "rollback outer"};
    }
    void theOutermostLevelSettlesEveryLevel()
    {
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(QStringList, expected);
        TTestDataModule m;
        QStringList log;
        // The result is not looked at, since the log already tells commit from rollback.
        Save(log, QStringLiteral("outer"), TEnd(outer), [&] {
            const bool ok = Save(log, QStringLiteral("inner"), TEnd(inner));
            // Nothing is settled while the outer save runs.
            if (!log.isEmpty())
                log << QStringLiteral("too early");
            return ok;
        });
        QCOMPARE(log, expected);
        QVERIFY(!DDBasic->InTransaction());
    }

    void aKeptValueComesBackOnRollback()
    {
        TTestDataModule m;
        int number = 0;
        QStringList log;
        QVERIFY(!RunSave(QStringLiteral("Fehler: "), [&] {
            // Must come before the assignment, because the value held at this call is the one that
            // is put back.
            TTransaction::KeepForRollback(number);
            number = 17;
            // The inner save really runs and is stored before "&& false" refuses the outer one.
            // The nested success must not settle the kept value: number goes from 17 back to 0.
            return Save(log, QStringLiteral("inner"), TEnd::Stored) && false;
        }));
        QCOMPARE(number, 0);
        QVERIFY(RunSave(QStringLiteral("Fehler: "), [&] {
            // The counterpart: 0 is kept again, but the commit discards it and 18 stays.
            TTransaction::KeepForRollback(number);
            number = 18;
            return true;
        }));
        QCOMPARE(number, 18);
    }

    void withoutATransactionNothingWaits()
    {
        TTestDataModule m;
        QStringList log;
        // With no transaction open there is nothing to wait for, so the commit callback runs at
        // once and the rollback callback is dropped.
        TTransaction::AfterCommit([&] { log << QStringLiteral("commit"); });
        TTransaction::AfterRollback([&] { log << QStringLiteral("rollback"); });
        QCOMPARE(log, QStringList {"commit"});
    }

    void aCallbackThatSavesRunsItsOwnTransaction()
    {
        TTestDataModule m;
        QStringList log;
        QVERIFY(RunSave(QStringLiteral("Fehler: "), [&] {
            // By the time this runs the transaction is closed, so the save inside it is an
            // outermost one and settles its own callbacks. That is why "commit after" is in the
            // log when RunSave returns.
            TTransaction::AfterCommit([&] {
                // A failure here leaves only the callback; the save below is then skipped and the
                // log comparison fails as well.
                QVERIFY(!DDBasic->InTransaction());
                (void)Save(log, QStringLiteral("after"), TEnd::Stored);
            });
            return true;
        }));
        QCOMPARE(log, QStringList {"commit after"});
    }

    // A before-commit callback of a nested save runs once, in the outermost level, inside the
    // transaction and before every commit callback; one that throws rolls the whole save back.
    void beforeCommitRunsInsideTheOutermostLevel_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QStringList>("expected");
        // "inner done" standing first proves that the callback did not run when the nested save
        // ended, but waited for the outer body to finish.
        QTest::newRow("stored") << false
                                << QStringList {"inner done", "before (in transaction)",
                                                "commit inner"};
        QTest::newRow("the callback throws")
            << true << QStringList {"inner done", "before (in transaction)", "rollback inner"};
    }
    void beforeCommitRunsInsideTheOutermostLevel()
    {
        QFETCH(bool, throws);
        QFETCH(QStringList, expected);
        TTestDataModule m;
        QStringList log;
        const auto inner = [&] {
            // Registered from within the nested save's body, after that save's own commit and
            // rollback callbacks.
            TTransaction::BeforeCommit([&] {
                log << QStringLiteral("before (%1)")
                           .arg(DDBasic->InTransaction() ? "in transaction" : "outside");
                // Thrown when both bodies have already returned true, so only the commit step
                // itself can still turn the save into a failure.
                if (throws)
                    throw EDatabaseError(QStringLiteral("Lesefehler"));
            });
            return true;
        };
        const bool saved = RunSave(QStringLiteral("Fehler: "), [&] {
            // True in both rows, because the callback has not run yet at this point.
            const bool stored = Save(log, QStringLiteral("inner"), TEnd::Stored, inner);
            log << QStringLiteral("inner done");
            return stored;
        });
        QCOMPARE(saved, !throws);
        QCOMPARE(log, expected);
        QVERIFY(!DDBasic->InTransaction());
        // Without a transaction it runs at once.
        log.clear();
        TTransaction::BeforeCommit([&] { log << QStringLiteral("at once"); });
        QCOMPARE(log, QStringList {"at once"});
    }

    void aTransactionLeftWithoutCommitRollsBackMemory()
    {
        TTestDataModule m;
        QStringList log;
        {
            // Its destructor at the end of the block does the rollback, so the log can be checked
            // only after the block.
            TTransaction t;
            TTransaction::AfterCommit([&] { log << QStringLiteral("commit"); });
            TTransaction::AfterRollback([&] { log << QStringLiteral("rollback"); });
            // Left without commit, as by an exception.
        }
        QCOMPARE(log, QStringList {"rollback"});
    }

    // No box while a save holds its locks: each message of a save is shown after its commit
    // or rollback, in the order said, nested saves' too, and another workstation takes the
    // save's lock at once while it is shown (on SQLite the database's write lock).
    void aSavesMessagesComeAfterItsLocksAreGiven_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("refused") << "refused" << false
                                 << QStringList {"rollback", "box Abgelehnt"};
        QTest::newRow("refused with its own box") << "silent" << false
                                                  << QStringList {"rollback", "box Abgelehnt"};
        QTest::newRow("stored with a notice") << "stored" << true
                                              << QStringList {"commit", "box Hinweis"};
        QTest::newRow("failed after a notice")
            << "thrown" << false
            << QStringList {"rollback", "box Hinweis", "box Fehler: Platte voll"};
        QTest::newRow("nested refusal, outer stored")
            << "nested" << true
            << QStringList {"commit", "box Außen", "box Innen abgelehnt", "box Außen weiter"};
        QTest::newRow("nested refusal thrown through")
            << "nested silent" << false
            << QStringList {"rollback", "box Außen", "box Innen abgelehnt"};
    }
    void aSavesMessagesComeAfterItsLocksAreGiven()
    {
        QFETCH(QString, shape);
        QFETCH(bool, stored);
        QFETCH(QStringList, expected);
        TTestDataModule m(kHeldTables,
                          {QStringLiteral("insert into TESTHELD (TH_NR, TH_WERT) values (1, 0)")});
        // The probe needs a second connection, as the saving one would not be blocked by its own
        // lock.
        QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
        QStringList log;
        // Runs while a box is shown. The expected entries are bare texts, so either suffix, for an
        // open transaction or a held lock, makes the comparison fail and names the reason.
        m.Env.Msgs().WhileShown = [&](const TMsgRequest &request) {
            QString entry = QStringLiteral("box ") + request.Text;
            if (DDBasic->InTransaction())
                entry += QStringLiteral(" in the transaction");
            if (!TakesLockAtOnce(other, QStringLiteral("select TH_NR from TESTHELD where "
                                                       "TH_NR = 1 for update")))
                entry += QStringLiteral(" while the lock is held");
            log << entry;
        };
        // To be called inside the save: outside a transaction the commit callback would run at
        // once and log "commit" too early.
        const auto settled = [&] {
            TTransaction::AfterCommit([&] { log << QStringLiteral("commit"); });
            TTransaction::AfterRollback([&] { log << QStringLiteral("rollback"); });
        };
        bool ok = false;
        if (shape.startsWith(u"nested")) {
            const bool silent = shape.endsWith(u"silent");
            ok = HeldSave(QStringLiteral("Außen"), THeldEnd::Stored, [&] {
                settled();
                // A plain refusal comes back as false and the outer save goes on. With Silent the
                // exception leaves this lambda here, so "Außen weiter" is not said and the outer
                // save rolls back too.
                const bool inner = HeldSave(QStringLiteral("Innen abgelehnt"),
                                            silent ? THeldEnd::Silent : THeldEnd::Refused);
                ShowMsgDlg(QStringLiteral("Außen weiter"), mtInformation, mbOK);
                // Inverted because the inner save is meant to be refused: its false becomes true
                // and lets the outer save be stored.
                return !inner;
            });
        } else {
            // The shape "stored" has no branch of its own and falls through to the last value.
            const THeldEnd end = shape == u"refused" ? THeldEnd::Refused
                : shape == u"silent"                 ? THeldEnd::Silent
                : shape == u"thrown"                 ? THeldEnd::Thrown
                                                     : THeldEnd::Stored;
            const QString text = end == THeldEnd::Refused || end == THeldEnd::Silent
                ? QStringLiteral("Abgelehnt")
                : QStringLiteral("Hinweis");
            ok = HeldSave(text, end, [&] {
                settled();
                return true;
            });
        }
        QCOMPARE(ok, stored);
        QCOMPARE(log, expected);
        // Read through the other connection, which sees committed data only. Expected are 0 after
        // a rollback, 1 for a single stored save and 2 for the nested one.
        QSqlQuery q = SqlRun(other, QStringLiteral("select TH_WERT from TESTHELD where TH_NR = 1"));
        QVERIFY(q.next());
        // Both levels write the row; a nested save's refusal leaves its write to the outer one.
        QCOMPARE(q.value(0).toInt(), !stored ? 0 : shape.startsWith(u"nested") ? 2 : 1);
    }

    // A notice of what a save stores is shown once the save has committed, and dropped when
    // it rolls back, also one said by an inner save that returned true; a refusal said in the
    // same save is shown as before. Outside a save it is shown at once.
    void aNoticeOfAStoredResultGoesWithItsSave_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("stored") << "stored" << true << QStringList {"Gespeichert"};
        QTest::newRow("refused") << "refused" << false << QStringList {"Abgelehnt"};
        QTest::newRow("failed") << "thrown" << false << QStringList {"Fehler: Platte voll"};
        QTest::newRow("inner save stored, outer refused")
            << "nested" << false << QStringList {"Abgelehnt"};
        QTest::newRow("outside a save") << "outside" << true << QStringList {"Gespeichert"};
    }
    void aNoticeOfAStoredResultGoesWithItsSave()
    {
        QFETCH(QString, shape);
        QFETCH(bool, stored);
        QFETCH(QStringList, shown);
        TTestDataModule m;
        bool shownInside = false;
        // Gathers over all boxes, so one shown inside a transaction is not forgotten when a later
        // one is shown outside.
        m.Env.Msgs().WhileShown
            = [&](const TMsgRequest &) { shownInside = shownInside || DDBasic->InTransaction(); };
        const auto notice = [] { ShowStoredNotice(QStringLiteral("Gespeichert")); };
        bool ok = true;
        if (shape == u"outside") {
            notice();
        } else {
            ok = RunSave(QStringLiteral("Fehler: "), [&] {
                if (shape == u"nested") {
                    // The nested save says the notice and succeeds; the refusal below then rolls
                    // back the outer one, and the notice has to go with it.
                    if (!RunSave(QStringLiteral("Fehler: "), [&] {
                            notice();
                            return true;
                        }))
                        return false;
                } else {
                    notice();
                }
                if (shape == u"refused" || shape == u"nested") {
                    // An ordinary message survives the rollback, unlike the notice, so the refused
                    // rows expect "Abgelehnt" alone.
                    ShowMsgDlg(QStringLiteral("Abgelehnt"), mtWarning, mbOK);
                    throw ESilentAbort();
                }
                if (shape == u"thrown")
                    throw EDatabaseError(QStringLiteral("Platte voll"));
                return true;
            });
        }
        QCOMPARE(ok, stored);
        QCOMPARE(m.Env.Msgs().Texts(), shown);
        QVERIFY(!shownInside);
        // Only in the stored rows is the notice itself the first request; in the others index 0
        // holds the refusal or the error.
        if (stored)
            QCOMPARE(int(m.Env.Msgs().Requests().at(0).DlgType), int(mtInformation));
    }

    // A question cannot wait for the commit: it is shown at once and reported as a fault (the
    // test runner fails the test that asks one), save the reconnect question, whose lost
    // connection holds no lock. A message with one button is held, not a question.
    void aQuestionInsideASaveIsAFault_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fault");
        QTest::newRow("message box with Yes and No") << "box" << true;
        QTest::newRow("question of the work context") << "ask" << true;
        QTest::newRow("reconnect question") << "reconnect" << false;
        QTest::newRow("one button") << "ok" << false;
    }
    void aQuestionInsideASaveIsAFault()
    {
        QFETCH(QString, how);
        QFETCH(bool, fault);
        TTestDataModule m;
        questionsInTransaction.clear();
        const auto previous = SetQuestionInTransactionHandler(NoteQuestionInTransaction);
        // A failed check returns from the test early, so the previous handler is put back by a
        // guard, not by a last statement; otherwise later tests would run with the recording one.
        const auto restore = qScopeGuard([&] { SetQuestionInTransactionHandler(previous); });
        bool shownInside = false;
        m.Env.Msgs().WhileShown = [&](const TMsgRequest &) {
            shownInside = DDBasic->InTransaction();
        };
        const QString text = QStringLiteral("Wirklich?");
        // Starts as mrNone so that a Yes or OK found later must have come from the call.
        int answer = mrNone;
        QVERIFY(RunSave(QStringLiteral("Fehler: "), [&] {
            if (how == u"box")
                answer = ShowMsgDlg(text, mtConfirmation, mbYes | mbNo);
            else if (how == u"ask")
                answer = WorkContext().Ask({QStringLiteral("Frage"), text});
            else if (how == u"reconnect")
                answer = WorkContext().Ask({QStringLiteral("ReConnect"), text, mbYes | mbNo,
                                            mtError, {}, true});
            else
                answer = ShowMsgDlg(text, mtInformation, mbOK);
            // Every row is stored, even the ones that count as a fault: asking is reported but
            // does not stop the save.
            return true;
        }));
        QCOMPARE(questionsInTransaction, fault ? QStringList {text} : QStringList {});
        // A question is answered by its box, inside; a message waits for the commit.
        QCOMPARE(shownInside, how != u"ok");
        // The held message answers mrOk at once, before its box has been shown, so code inside a
        // save does not wait for it.
        QCOMPARE(answer, how == u"ok" ? int(mrOk) : int(mrYes));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {text});
    }
};

QTEST_MAIN(TestTransaction)
#include "tst_transaction.moc"
