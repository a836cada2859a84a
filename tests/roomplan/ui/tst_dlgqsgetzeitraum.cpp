/*
 * Tests the dialog that asks for a period or a single date, both through its blocking entry
 * function and as an object set up directly. For the blocking call, each data row brings an action
 * that a modal driver runs on the open dialog, and the row's last columns say what the caller must
 * get back. The direct tests cover the texts and how "OK" reacts while the user types. Both dates
 * go in and come out through the same variables, so an unchanged pair after cancelling is part of
 * the contract.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/ui/controls/dateedit.h"
#include "roomplan/ui/dlgqsgetzeitraum.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Lets the test table hold a function per row. The macro has to stand at global scope and before
// the type is first used in a column; TAction is only an alias of the same type.
Q_DECLARE_METATYPE(std::function<void(QWidget *)>)

namespace {

using TAction = std::function<void(QWidget *)>;

// Midnight is the default time, which makes an expected value also demand that the time of day was
// dropped.
TDateTime Day(int y, int m, int d, const QTime &t = QTime(0, 0))
{
    return TDateTime::fromDate(QDate(y, m, d), t);
}

// Types a date as a user does and finishes it with Enter, which also presses the default
// button when it is enabled.
void TypeDate(QWidget *dlg, const char *field, const char *text)
{
    // Selecting everything first makes the typed text replace the old date instead of being
    // inserted into it.
    auto *e = Child<TDDDateEdit>(dlg, field);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QString::fromLatin1(text));
    QTest::keyClick(e, Qt::Key_Return);
}

bool OKEnabled(QWidget *dlg)
{
    return Child<QPushButton>(dlg, "btnOK")->isEnabled();
}

} // namespace

class TestDlgQSGetZeitraum : public QObject
{
    Q_OBJECT

private slots:
    // One environment serves all the tests here, as none of them needs a database.
    void initTestCase() { m_env = std::make_unique<TTestEnvironment>(); }
    void cleanupTestCase() { m_env.reset(); }

    // What the user does and what the caller gets back, in both modes.
    void exec_data()
    {
        // The first four columns are the input of the call, "action" is the user, and the last
        // three are the result and the two dates afterwards.
        QTest::addColumn<bool>("zeitRaum");
        QTest::addColumn<int>("minDiff");
        QTest::addColumn<TDateTime>("von");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<TAction>("action");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<TDateTime>("vonAfter");
        QTest::addColumn<TDateTime>("bisAfter");

        const TAction clickOK = [](QWidget *d) { Child<QPushButton>(d, "btnOK")->click(); };
        const TAction cancel = [](QWidget *d) { Child<QPushButton>(d, "btnAbbrechen")->click(); };
        const TDateTime march10 = Day(2027, 3, 10), march20 = Day(2027, 3, 20);

        // Equal days with a least difference of 1: "OK" is disabled; a changed "vom" moves
        // "bis" to the day after it, which enables "OK".
        QTest::newRow("range, vom changed moves bis")
            << true << 1 << march10 << march10
            << TAction([](QWidget *d) {
                   if (OKEnabled(d))
                       return; // left open: the run fails on the missing result
                   // The typed 12 March lifts "bis" from 10 to 13 March, the least difference of
                   // 1. That enables "OK", so the same Enter also confirms, and no click is
                   // needed.
                   TypeDate(d, "devon", "12.3.27");
               })
            << true << Day(2027, 3, 12) << Day(2027, 3, 13);
        // The caller's "bis" of 20 March is overwritten: in single mode both variables return 10
        // March.
        QTest::newRow("single date gives one day twice")
            << false << 0 << march10 << march20 << clickOK << true << march10 << march10;
        QTest::newRow("range, cancel") << true << 1 << march10 << march20 << cancel << false
                                       << march10 << march20;
        QTest::newRow("single, cancel") << false << 0 << march10 << march20 << cancel << false
                                        << march10 << march20;
        QTest::newRow("range, times of day dropped")
            << true << 1 << Day(2027, 3, 10, QTime(15, 30)) << Day(2027, 3, 20, QTime(9, 0))
            << clickOK << true << march10 << march20;
        QTest::newRow("single, time of day dropped")
            << false << 0 << Day(2027, 3, 10, QTime(23, 59)) << march20 << clickOK << true
            << march10 << march10;
        // "bis" typed before "vom": Enter does not confirm; the dialog stays until cancelled.
        QTest::newRow("range, bis before vom")
            << true << 1 << march10 << march20
            << TAction([](QWidget *d) {
                   // Spelled out instead of using TypeDate, since the state after Enter decides
                   // what follows. If Enter had confirmed, the result would be true and the row
                   // would fail; only a dialog still open with "OK" disabled is cancelled. The
                   // caller then keeps 20 March, not the typed 9 March.
                   auto *e = Child<TDDDateEdit>(d, "debis");
                   e->setFocus();
                   e->selectAll();
                   QTest::keyClicks(e, QStringLiteral("9.3.27"));
                   QTest::keyClick(e, Qt::Key_Return);
                   if (d->isVisible() && !OKEnabled(d))
                       Child<QPushButton>(d, "btnAbbrechen")->click();
               })
            << false << march10 << march20;
    }

    void exec()
    {
        QFETCH(bool, zeitRaum);
        QFETCH(int, minDiff);
        QFETCH(TDateTime, von);
        QFETCH(TDateTime, bis);
        QFETCH(TAction, action);
        QFETCH(bool, ok);
        QFETCH(TDateTime, vonAfter);
        QFETCH(TDateTime, bisAfter);

        // Has to be set up before the call below, which does not return until the dialog is
        // closed.
        TModalDriver driver(action);
        const bool result = ExecZeitraumDlg(nullptr, zeitRaum, minDiff, von, bis);
        // Checked first, because the other comparisons mean little if the action was not carried
        // out.
        QVERIFY2(driver.Done(), "the dialog was not answered");
        QCOMPARE(result, ok);
        // Compares the day alone before the full value, so a failure tells a wrong date from a
        // leftover time of day.
        QCOMPARE(von.date(), vonAfter.date());
        QCOMPARE(von, vonAfter);
        QCOMPARE(bis, bisAfter);
    }

    // The texts of both modes and the caller's own caption and prompt.
    void texts()
    {
        TDlgQSGetZeitraum range;
        // Empty caption and prompt select the built-in texts of the mode.
        range.Setup(true, 1, Day(2027, 3, 10), Day(2027, 3, 12), QString(), QString());
        QCOMPARE(range.windowTitle(), QStringLiteral("Zeitraum festlegen"));
        QCOMPARE(Child<QLabel>(&range, "lblPrompt")->text(),
                 QStringLiteral("Bitte legen Sie einen Zeitraum fest:"));
        QCOMPARE(Child<QLabel>(&range, "lblvon")->text(), QStringLiteral("vom:"));
        QVERIFY(OKEnabled(&range));

        TDlgQSGetZeitraum single;
        single.Setup(false, 0, Day(2027, 3, 10), Day(2027, 3, 10), QString(), QString());
        // Needed for the visibility checks below: children of a window that is not shown count as
        // invisible, so those checks would pass without proving anything.
        single.show();
        QCOMPARE(single.windowTitle(), QStringLiteral("Datum festlegen"));
        QCOMPARE(Child<QLabel>(&single, "lblPrompt")->text(),
                 QStringLiteral("Bitte legen Sie ein Datum fest:"));
        QCOMPARE(Child<QLabel>(&single, "lblvon")->text(), QStringLiteral("Datum"));
        QCOMPARE(Child<QGroupBox>(&single, "gbZeitraum")->title(), QStringLiteral("Datum"));
        QVERIFY(!Child<TDDDateEdit>(&single, "debis")->isVisible());
        QVERIFY(!Child<QLabel>(&single, "lblbis")->isVisible());

        TDlgQSGetZeitraum own;
        own.Setup(true, 1, Day(2027, 3, 10), Day(2027, 3, 12), QStringLiteral("Druckzeitraum"),
                  QStringLiteral("Welche Tage?"));
        QCOMPARE(own.windowTitle(), QStringLiteral("Druckzeitraum"));
        QCOMPARE(Child<QLabel>(&own, "lblPrompt")->text(), QStringLiteral("Welche Tage?"));
    }

    // "OK" follows typing in either field: a day too few, an empty field or no date disables it.
    void okFollowsInput()
    {
        TDlgQSGetZeitraum dlg;
        // With a least difference of 2, the 12th is the earliest "bis" for the 10th: the 11th is
        // refused below and the 13th accepted.
        dlg.Setup(true, 2, Day(2027, 3, 10), Day(2027, 3, 12), QString(), QString());
        dlg.show();
        QVERIFY(OKEnabled(&dlg));
        auto *bisEdit = Child<TDDDateEdit>(&dlg, "debis");
        bisEdit->setFocus();
        bisEdit->selectAll();
        QTest::keyClicks(bisEdit, QStringLiteral("11.3.27"));
        QVERIFY(!OKEnabled(&dlg));
        bisEdit->selectAll();
        QTest::keyClick(bisEdit, Qt::Key_Backspace);
        QVERIFY(!OKEnabled(&dlg));
        // Goes into the field just emptied; 31 February has the form of a date but does not exist.
        QTest::keyClicks(bisEdit, QStringLiteral("31.2.27"));
        QVERIFY(!OKEnabled(&dlg));
        bisEdit->selectAll();
        QTest::keyClicks(bisEdit, QStringLiteral("13.3.27"));
        QVERIFY(OKEnabled(&dlg));
        // The value is already current without Enter or a change of focus.
        QCOMPARE(dlg.Bis(), Day(2027, 3, 13));
    }

private:
    std::unique_ptr<TTestEnvironment> m_env;
};

QTEST_MAIN(TestDlgQSGetZeitraum)
#include "tst_dlgqsgetzeitraum.moc"
