/*
 * Checks ShowMsgDlg without a screen: a scripted presenter takes the place of the real one,
 * records each request and gives queued answers. Presenter and on/off switch are global, so each
 * test puts the previous presenter back at its end.
 */
#include "foundation/messages/msgdlg.h"

#include <QTest>
#include <QThread>

class TestMsgDlg : public QObject
{
    Q_OBJECT

private slots:
    void scriptedPresenterRecordsAndAnswers()
    {
        auto scripted = std::make_shared<TScriptedMsgPresenter>();
        auto previous = SetMsgPresenter(scripted);
        // Serves the first question only; the later ones find the queue empty.
        scripted->QueueAnswer(mrNo);
        QCOMPARE(ShowMsgDlg(QStringLiteral("Frage?"), mtConfirmation, mbYes | mbNo), int(mrNo));
        // An empty queue answers with the first button of the set.
        QCOMPARE(ShowMsgDlg(QStringLiteral("Noch eine?"), mtConfirmation, mbYes | mbNo | mbCancel), int(mrYes));
        QCOMPARE(ShowMsgDlg(QStringLiteral("Abbruch"), mtError, mbCancel), int(mrCancel));
        QCOMPARE(scripted->Texts(), QStringList({QStringLiteral("Frage?"), QStringLiteral("Noch eine?"), QStringLiteral("Abbruch")}));
        QCOMPARE(scripted->Requests().at(2).DlgType, mtError);
        SetMsgPresenter(previous);
    }

    void switchedOffShowsNothing()
    {
        auto scripted = std::make_shared<TScriptedMsgPresenter>();
        auto previous = SetMsgPresenter(scripted);
        SetMsgDlgEnabled(false);
        // Returns mrNone without asking the presenter, so a caller cannot take it for a button
        // pressed.
        QCOMPARE(ShowMsgDlg(QStringLiteral("still"), mtInformation, mbOK), int(mrNone));
        SetMsgDlgEnabled(true);
        QVERIFY(scripted->Requests().isEmpty());
        SetMsgPresenter(previous);
    }

    void workerThreadsNeverShowABox()
    {
        auto scripted = std::make_shared<TScriptedMsgPresenter>();
        auto previous = SetMsgPresenter(scripted);
        // Starts at a value that differs from mrNone, so the check proves that the call in the
        // thread returned.
        int result = -1;
        QThread *worker = QThread::create([&] { result = ShowMsgDlg(QStringLiteral("aus dem Hintergrund"), mtError, mbOK); });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QCOMPARE(result, int(mrNone));
        QVERIFY(scripted->Requests().isEmpty());
        SetMsgPresenter(previous);
    }

    void defaultResults_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << int(mbOK) << int(mrOk);
        QTest::newRow("cancel") << int(mbCancel) << int(mrCancel);
        // With several buttons the first of the set decides, here Yes; without any button the
        // result is mrNone.
        QTest::newRow("yes no") << int(mbYes | mbNo) << int(mrYes);
        QTest::newRow("abort") << int(mbAbort) << int(mrAbort);
        QTest::newRow("none") << 0 << int(mrNone);
    }
    void defaultResults()
    {
        QFETCH(int, buttons);
        QFETCH(int, result);
        QCOMPARE(DefaultResultOf(buttons), result);
    }
};

QTEST_GUILESS_MAIN(TestMsgDlg)
#include "tst_msgdlg.moc"
