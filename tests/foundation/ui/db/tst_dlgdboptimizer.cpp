/*
 * Drives the database optimizer dialog through its buttons against a test database and checks
 * captions, visibility and layout before, during and after a run. A click on btnOptimieren comes
 * back only when the run has ended, so a test that must act in the middle posts a zero timer first
 * and relies on the run processing events. btnSchliessen closes the idle dialog but asks for a
 * stop while a run is going. Each test creates its data module before the dialog, so the dialog is
 * destroyed first.
 */
#include "common/testdb.h"
#include "foundation/ui/db/dlgdboptimizer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

GASTRION_DB_TEST

namespace {

// The name is the object name set in the dialog; findChild searches nested children too and gives
// null when nothing matches.
QLabel *Label(QWidget *dlg, const char *name)
{
    return dlg->findChild<QLabel *>(QLatin1String(name));
}

QPushButton *Button(QWidget *dlg, const char *name)
{
    return dlg->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class TestDlgDBOptimizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void showsNameAndSize()
    {
        TTestDataModule m;
        TDlgDBOptimizer dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Datenbankoptimierung"));
        QCOMPARE(Label(&dlg, "lblNameValue")->text(), DM->GetDatabaseName());
        QCOMPARE(Label(&dlg, "lblSize")->text(), QStringLiteral("Datenbankgröße (aktuell):"));
        QVERIFY(Label(&dlg, "lblSizeValue")->text().endsWith(QStringLiteral(" MB")));
        QVERIFY(Label(&dlg, "lblSizeValue")->text().contains(u','));
        QVERIFY(!Label(&dlg, "lblSizeOptimized")->isVisible());
        QVERIFY(!dlg.findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->isVisible());
        QVERIFY(Button(&dlg, "btnOptimieren")->isVisible());
        QCOMPARE(Button(&dlg, "btnSchliessen")->text(), QStringLiteral("Schließen"));
        // The values stand in one column, 32 pixels right of the size caption.
        const int column = Label(&dlg, "lblSize")->geometry().right() + 1 + 32;
        // QRect::right() is x + width - 1, hence the + 1 before the gap: a caption at x 10 with
        // width 100 has right() 109, so the values would start at 110 + 32 = 142.
        QCOMPARE(Label(&dlg, "lblNameValue")->x(), column);
        QCOMPARE(Label(&dlg, "lblSizeValue")->x(), column);
    }

    void optimizesAndShowsBothSizes()
    {
        TTestDataModule m;
        TDlgDBOptimizer dlg;
        dlg.show();
        QTest::mouseClick(Button(&dlg, "btnOptimieren"), Qt::LeftButton);
        // No waiting is needed here, because the whole run takes place inside the click.
        QVERIFY(!dlg.Running());
        QCOMPARE(Label(&dlg, "lblSize")->text(), QStringLiteral("Datenbankgröße (zuvor):"));
        QVERIFY(Label(&dlg, "lblSizeOptimized")->isVisible());
        QLabel *optimized = Label(&dlg, "lblSizeOptimizedValue");
        QVERIFY(optimized->isVisible());
        QVERIFY(optimized->text().endsWith(QStringLiteral(" MB")));
        QCOMPARE(optimized->x(), Label(&dlg, "lblSizeValue")->x());
        QVERIFY(!Label(&dlg, "lblOptimierung")->isVisible());
        QVERIFY(!dlg.findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->isVisible());
        QVERIFY(!Button(&dlg, "btnOptimieren")->isVisible());
        QPushButton *close = Button(&dlg, "btnSchliessen");
        QCOMPARE(close->text(), QStringLiteral("Schließen"));
        // The button moves to 20 pixels below the new size line; bottom() is y + height - 1, so +
        // 1 gives the first free pixel row.
        QCOMPARE(close->y(), optimized->geometry().bottom() + 1 + 20);
        QVERIFY(dlg.height() >= close->geometry().bottom());
        QVERIFY(m.Env.Msgs().Texts().isEmpty());

        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        // The dialog ends with mrCancel even after a successful run, so callers can't tell from
        // the result that one took place.
        QCOMPARE(dlg.result(), int(mrCancel));
    }

    void cancelStopsTheRun()
    {
        TTestDataModule m;
        TDlgDBOptimizer dlg;
        dlg.show();
        QPushButton *close = Button(&dlg, "btnSchliessen");
        QString captionWhileRunning;
        // The timer must be set before the click, which blocks until the run ends. It fires once
        // the run processes events; if that never happened, the caption would still be empty at
        // the comparison below.
        QTimer::singleShot(0, &dlg, [&] {
            captionWhileRunning = close->text();
            QTest::mouseClick(close, Qt::LeftButton);
        });
        QTest::mouseClick(Button(&dlg, "btnOptimieren"), Qt::LeftButton);
        QCOMPARE(captionWhileRunning, QStringLiteral("Abbrechen"));
        // The press asked for a stop and closed nothing; the sizes are shown.
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.Running());
        QCOMPARE(close->text(), QStringLiteral("Schließen"));
        QVERIFY(Label(&dlg, "lblSizeOptimizedValue")->isVisible());
        QVERIFY(!Button(&dlg, "btnOptimieren")->isVisible());
    }

    void closingWhileRunningOnlyStops()
    {
        TTestDataModule m;
        TDlgDBOptimizer dlg;
        dlg.show();
        // Escape takes the same path as the button: during a run it stops the work and leaves the
        // dialog open with both sizes shown.
        QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        QTest::mouseClick(Button(&dlg, "btnOptimieren"), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QVERIFY(Label(&dlg, "lblSizeOptimizedValue")->isVisible());
    }

    void failureIsShownAndTheDialogCanBeClosed()
    {
        TTestDataModule m;
        TDlgDBOptimizer dlg;
        dlg.show();
        // Closing the connection from inside the run makes its next database access fail, which is
        // the error this test wants.
        QTimer::singleShot(0, &dlg, [&] { m.Dm->CloseConnection(); });
        QTest::mouseClick(Button(&dlg, "btnOptimieren"), Qt::LeftButton);
        const QStringList texts = m.Env.Msgs().Texts();
        // Exactly one message: the failure is reported once, and closing the dialog afterwards is
        // no longer held up by the run.
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(QStringLiteral("Fehler bei der Datenbankoptimierung: ")),
                 qPrintable(texts.first()));
        QVERIFY(!dlg.Running());
        QVERIFY(!Label(&dlg, "lblSizeOptimizedValue")->isVisible());
        QTest::mouseClick(Button(&dlg, "btnSchliessen"), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }
};

QTEST_MAIN(TestDlgDBOptimizer)
#include "tst_dlgdboptimizer.moc"
