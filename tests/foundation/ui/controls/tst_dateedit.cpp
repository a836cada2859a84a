/*
 * Drives TDDDateEdit with simulated keys and clicks and checks the date it holds, the text it
 * shows and how often DateEdited is emitted. A date enters through SetDate or SetMoment, through
 * typing ended by Return, or through the calendar opened with Alt+Down. Tests that type first wait
 * until the window is active, because keyboard focus depends on it.
 */
#include "foundation/ui/controls/dateedit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestDateEdit : public QObject
{
    Q_OBJECT

private slots:
    void typing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("over a selected date") << "20.07.2021" << QDate(2021, 7, 20) << "20.07.2021";
        // A year of two digits falls into either century: 21 gives 2021, while 58 in a later row
        // gives 1958. Plain digits are split in pairs, so 010721 is 1 July 2021.
        QTest::newRow("short") << "1.7.21" << QDate(2021, 7, 1) << "01.07.2021";
        QTest::newRow("digits") << "010721" << QDate(2021, 7, 1) << "01.07.2021";
        QTest::newRow("birth date") << "17.3.58" << QDate(1958, 3, 17) << "17.03.1958";
        QTest::newRow("emptied") << "" << QDate() << "";
    }
    void typing()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        QFETCH(QString, shown);
        TDDDateEdit edit;
        edit.SetDate(QDate(2019, 12, 24));
        edit.show();
        QApplication::setActiveWindow(&edit);
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        // Created after SetDate, so the count covers what the user does and nothing the program
        // set.
        QSignalSpy edited(&edit, &TDDDateEdit::DateEdited);
        edit.selectAll();
        // An empty string sends no keys, so this row has to delete the selected date itself.
        if (typed.isEmpty())
            QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, typed);
        QTest::keyClick(&edit, Qt::Key_Return); // ends the input as leaving the field does
        QVERIFY(edit.IsValidInput());
        QCOMPARE(edit.Date(), expected);
        QCOMPARE(edit.text(), shown);
        // One signal for the whole input, however many keys it took.
        QCOMPARE(edited.size(), 1);
    }

    void noDate_isDayZero_andWrongTextIsNoValidInput()
    {
        TDDDateEdit edit;
        edit.SetMoment(TDateTime());
        QCOMPARE(edit.text(), QString());
        QVERIFY(edit.Moment().isZero());
        edit.setText(QStringLiteral("32.01.2021"));
        QVERIFY(!edit.IsValidInput());
        // Wrong text gives the zero moment just as an empty field does, so IsValidInput is needed
        // to tell the two apart.
        QVERIFY(edit.Moment().isZero());
    }

    void moment_keepsItsTimeOfDay()
    {
        TDDDateEdit edit;
        // In Central European time the clocks go from 02:00 to 03:00 on this day, so 02:30 does
        // not exist there. A detour through local time could shift it; the edit has to return it
        // unchanged.
        const TDateTime moment = TDateTime::fromDate(QDate(2026, 3, 29), QTime(2, 30));
        edit.SetMoment(moment);
        QCOMPARE(edit.text(), QStringLiteral("29.03.2026 02:30"));
        QCOMPARE(edit.Moment(), moment);
    }

    void calendar_picksADay()
    {
        TDDDateEdit edit;
        edit.SetDate(QDate(2021, 7, 20));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QSignalSpy edited(&edit, &TDDDateEdit::DateEdited);
        QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(edit.Calendar());
        QVERIFY(edit.Calendar()->isVisible());
        QCOMPARE(edit.Calendar()->selectedDate(), QDate(2021, 7, 20));
        // The signal is emitted directly, so the test does not depend on where the calendar draws
        // the day.
        emit edit.Calendar()->clicked(QDate(2021, 7, 23));
        QCOMPARE(edit.Date(), QDate(2021, 7, 23));
        QVERIFY(!edit.Calendar()->isVisible());
        QCOMPARE(edited.size(), 1);
    }

    // A date the program set, or one picked in the calendar, is replaced by typing after the
    // first click into it, as a selected date is; a second click places the cursor.
    void clickIntoADateNotEditedYet_typingReplacesIt_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("set by the program") << false;
        QTest::newRow("picked in the calendar") << true;
    }
    void clickIntoADateNotEditedYet_typingReplacesIt()
    {
        QFETCH(bool, picked);
        QWidget window;
        auto *before = new QLineEdit(&window);
        auto *edit = new TDDDateEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        // This field comes first in the window, so the date edit gets the focus by an explicit
        // call and not just by being alone.
        layout->addWidget(before);
        layout->addWidget(edit);
        edit->SetDate(QDate(2026, 12, 1));
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The edit has the focus before the click, so the replacing must also work when the click
        // itself brings no focus.
        edit->setFocus();
        QCoreApplication::processEvents();
        if (picked) {
            QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
            emit edit->Calendar()->clicked(QDate(2027, 1, 1));
            QCOMPARE(edit->text(), QStringLiteral("01.01.2027"));
            QVERIFY(edit->hasFocus());
        }
        // A point behind "01.01", inside the text: a plain click would put the cursor there, and
        // "1.7.21" would be inserted into the old date.
        const QPoint inText(edit->fontMetrics().horizontalAdvance(QStringLiteral("01.01")), //
                            edit->height() / 2);
        QTest::mouseClick(edit, Qt::LeftButton, {}, inText);
        QTest::keyClicks(edit, QStringLiteral("1.7.21"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), QStringLiteral("01.07.2021"));

        QTest::mouseClick(edit, Qt::LeftButton, {}, inText);
        QVERIFY(!edit->hasSelectedText()); // typed once: the click places the cursor
    }
};

QTEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
