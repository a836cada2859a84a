/*
 * Shows real message boxes through ShowMsgDlg and checks their title, icon, text, details, buttons
 * and returned result. ShowMsgDlg returns only after the box has closed, so a TBoxAnswerer has to
 * be alive before the call: it records the box in a TBoxSeen and then closes it. The inner braces
 * in the tests end the answerer before the record is checked. The presenter under test is
 * installed once for the whole class, and the previous one is put back at the end.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "foundation/ui/messages/msgboxpresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <functional>

namespace {

// What the box showed, and the button to press or the key to close it with.
struct TBoxSeen
{
    // Stays false when no message box came up, which tells a missing box from one with empty
    // texts.
    bool shown = false;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString details;
    QStringList captions;
};

// Answers the message box that comes up while it lives: clicks the button with the caption,
// or presses Escape when the caption is empty. Checks belong after the box has closed.
class TBoxAnswerer : public TModalDriver
{
public:
    // The record is held by reference and must outlive the answerer, while the caption is copied,
    // so a temporary string may be passed. Answer is static and gets all it needs as arguments, so
    // the lambda handed to the base does not capture an object still under construction.
    TBoxAnswerer(TBoxSeen &seen, const QString &click)
        : TModalDriver([&seen, click](QWidget *modal) { Answer(seen, click, modal); })
    {
    }

private:
    static void Answer(TBoxSeen &seen, const QString &click, QWidget *modal)
    {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            modal->close(); // not a box: the test then fails on what it saw
            return;
        }
        // Everything is read before a button is pressed, while the box is still open.
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.text = box->text();
        seen.details = box->detailedText();
        QAbstractButton *target = nullptr;
        // The loop goes on after a match, so that the captions are complete whichever button is
        // wanted.
        for (QAbstractButton *button : box->buttons()) {
            seen.captions << button->text();
            if (button->text() == click)
                target = button;
        }
        if (target)
            target->click();
        else if (click.isEmpty())
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->done(-1); // no such button: end the box, the test then fails on the captions
    }
};

} // namespace

// Qt Test keeps column values in QVariant, so these types have to be known to the meta type system
// before they can be used in addColumn and QFETCH.
Q_DECLARE_METATYPE(TMsgDlgType)
Q_DECLARE_METATYPE(QMessageBox::Icon)

class TestMsgBoxPresenter : public QObject
{
    Q_OBJECT

    TTestEnvironment m_env;
    // Holds the presenter that was active before, so that cleanupTestCase can restore it.
    std::shared_ptr<TMsgPresenter> m_previous;

private slots:
    void initTestCase()
    {
        // The name is set because a box of type mtCustom takes its title from the application
        // name, as the "custom" row expects.
        QApplication::setApplicationName(QStringLiteral("Dovran Gastrion"));
        m_previous = SetMsgPresenter(std::make_shared<TMessageBoxPresenter>());
    }
    void cleanupTestCase() { SetMsgPresenter(m_previous); }

    // Each row gives a button set, the captions expected for it, the button to press and the
    // result. Escape counts as the refusing button: with Yes and No it gives mrNo, and once Cancel
    // is among the buttons it gives mrCancel.
    void buttons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("click"); // empty: closed with Escape
        QTest::addColumn<int>("result");
        const QStringList yesNo {QStringLiteral("&Ja"), QStringLiteral("&Nein")};
        const QStringList yesNoCancel {QStringLiteral("&Ja"), QStringLiteral("&Nein"),
                                       QStringLiteral("Abbrechen")};
        QTest::newRow("Cancel") << int(mbCancel) << QStringList {QStringLiteral("Abbrechen")}
                                << QStringLiteral("Abbrechen") << int(mrCancel);
        QTest::newRow("OK") << int(mbOK) << QStringList {QStringLiteral("OK")}
                            << QStringLiteral("OK") << int(mrOk);
        QTest::newRow("Yes of Yes, No")
            << (mbYes | mbNo) << yesNo << QStringLiteral("&Ja") << int(mrYes);
        QTest::newRow("No of Yes, No")
            << (mbYes | mbNo) << yesNo << QStringLiteral("&Nein") << int(mrNo);
        QTest::newRow("Escape on Yes, No") << (mbYes | mbNo) << yesNo << QString() << int(mrNo);
        QTest::newRow("Cancel of Yes, No, Cancel") << (mbYes | mbNo | mbCancel) << yesNoCancel
                                                   << QStringLiteral("Abbrechen") << int(mrCancel);
        QTest::newRow("Escape on Yes, No, Cancel")
            << (mbYes | mbNo | mbCancel) << yesNoCancel << QString() << int(mrCancel);
        // Abort and Cancel differ only by the mnemonic in their captions, "&Abbrechen" against
        // "Abbrechen", but return different results.
        QTest::newRow("Abort") << int(mbAbort) << QStringList {QStringLiteral("&Abbrechen")}
                               << QStringLiteral("&Abbrechen") << int(mrAbort);
        QTest::newRow("Retry, Ignore")
            << (mbRetry | mbIgnore)
            << QStringList {QStringLiteral("&Wiederholen"), QStringLiteral("&Ignorieren")}
            << QStringLiteral("&Ignorieren") << int(mrIgnore);
        QTest::newRow("Close") << int(mbClose) << QStringList {QStringLiteral("&Schließen")}
                               << QStringLiteral("&Schließen") << int(mrClose);
    }
    void buttons()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        QFETCH(QString, click);
        QFETCH(int, result);
        TBoxSeen seen;
        int answer = -1;
        {
            const TBoxAnswerer answerer(seen, click);
            answer = ShowMsgDlg(QStringLiteral("Weiter?"), mtConfirmation, buttons);
        }
        QVERIFY(seen.shown);
        // The box orders its buttons by role and platform; which ones it shows is what counts.
        seen.captions.sort();
        // Both lists are sorted, so the comparison ignores order but still finds a missing, extra
        // or doubled button.
        captions.sort();
        QCOMPARE(seen.captions, captions);
        QCOMPARE(answer, result);
    }

    void dialogTypes_data()
    {
        QTest::addColumn<TMsgDlgType>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::newRow("warning") << mtWarning << QStringLiteral("Warnung") << QMessageBox::Warning;
        QTest::newRow("error") << mtError << QStringLiteral("Fehler") << QMessageBox::Critical;
        QTest::newRow("information")
            << mtInformation << QStringLiteral("Informationen") << QMessageBox::Information;
        QTest::newRow("confirmation")
            << mtConfirmation << QStringLiteral("Bestätigen") << QMessageBox::Question;
        QTest::newRow("custom") << mtCustom << QStringLiteral("Dovran Gastrion")
                                << QMessageBox::NoIcon;
    }
    // The text mixes a lone carriage return with a carriage return and line feed. Each must become
    // one line feed, so the pair after "Zeile 2" must not leave an empty line.
    void dialogTypes()
    {
        QFETCH(TMsgDlgType, type);
        QFETCH(QString, title);
        QFETCH(QMessageBox::Icon, icon);
        TBoxSeen seen;
        {
            const TBoxAnswerer answerer(seen, QStringLiteral("OK"));
            QCOMPARE(ShowMsgDlg(QStringLiteral("Zeile 1\rZeile 2\r\nZeile 3"), type, mbOK),
                     int(mrOk));
        }
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.icon, icon);
        QCOMPARE(seen.text, QStringLiteral("Zeile 1\nZeile 2\nZeile 3"));
    }

    void givenCaptionReplacesTheTypes()
    {
        TBoxSeen seen;
        {
            const TBoxAnswerer answerer(seen, QStringLiteral("OK"));
            // The caption takes the place of "Fehler" in the title only; the icon still follows
            // the type.
            ShowMsgDlg(QStringLiteral("Division durch null"), mtError, mbOK, 0,
                       QStringLiteral("Dovran Gastrion"));
        }
        QCOMPARE(seen.title, QStringLiteral("Dovran Gastrion"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }

    // A driver's words stay out of the German text, to be read behind the box's details.
    void detailsStayBehindTheText()
    {
        const QString driver = QStringLiteral(
            "server closed the connection unexpectedly\n\tThis probably means the server "
            "terminated abnormally\n(08006)");
        TBoxSeen seen;
        {
            const TBoxAnswerer answerer(seen, QStringLiteral("OK"));
            ShowMsgDlg(QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."), mtError,
                       mbOK, 0, QString(), driver);
        }
        QCOMPARE(seen.text, QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."));
        QCOMPARE(seen.details, driver);

        // The record is emptied first, because captions are appended: the second box's button
        // would otherwise be added to those of the first.
        seen = TBoxSeen();
        {
            const TBoxAnswerer answerer(seen, QStringLiteral("OK"));
            ShowMsgDlg(QStringLiteral("Hinweis"), mtInformation, mbOK);
        }
        QCOMPARE(seen.details, QString());
        // A box with detailed text gets an extra button from Qt to unfold it. A lone OK therefore
        // shows that no details were set, not even empty ones.
        QCOMPARE(seen.captions, QStringList {QStringLiteral("OK")});
    }

    void emptyButtonSetShowsOK()
    {
        TBoxSeen seen;
        int answer = -1;
        {
            const TBoxAnswerer answerer(seen, QStringLiteral("OK"));
            // A set of 0 names no button at all, yet the box must offer one to be closed with, and
            // the result is that of a normal OK.
            answer = ShowMsgDlg(QStringLiteral("Hinweis"), mtInformation, 0);
        }
        QCOMPARE(seen.captions, QStringList {QStringLiteral("OK")});
        QCOMPARE(answer, int(mrOk));
    }
};

// QTEST_MAIN supplies main with a QApplication, which widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMsgBoxPresenter)
#include "tst_msgboxpresenter.moc"
