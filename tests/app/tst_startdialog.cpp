/*
 * Tests the start window and the info box through what a user would see: label texts, visibility
 * and the place of the OK button. The start window does not block, so it is shown, looked up among
 * the application's top-level widgets and closed in sequence. The info box is modal and holds up
 * its caller, so whatever reads and closes it has to be arranged before it is opened.
 */
#include "app/ui/startdialog.h"
#include "common/modaldriver.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// A closed window can still be listed among the top-level widgets, so only visible ones count.
QList<QWidget *> VisibleStartWindows()
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"StartDialog" && w->isVisible())
            found << w;
    return found;
}

QStringList LabelTexts(const QWidget *w)
{
    QStringList texts;
    for (const QLabel *l : w->findChildren<QLabel *>())
        texts << l->text();
    return texts;
}

} // namespace

class TestStartDialog : public QObject
{
    Q_OBJECT

private slots:
    void startWindowShowsUntilClosed()
    {
        ShowStartDialog(30);
        ShowStartDialog(30); // shown once however often asked
        QCOMPARE(VisibleStartWindows().size(), 1);
        const QStringList texts = LabelTexts(VisibleStartWindows().first());
        QVERIFY(texts.contains(QStringLiteral("Dovran Gastrion")));
        QVERIFY(texts.contains(QStringLiteral("2018")));

        CloseStartDialog();
        QVERIFY(VisibleStartWindows().isEmpty());
        CloseStartDialog(); // nothing left to close
        QVERIFY(VisibleStartWindows().isEmpty());
    }

    void infoBoxShowsBothVersions()
    {
        QStringList texts;
        {
            // The labels are copied before the click, because OK ends the box and ShowInfoDialog
            // returns; texts outlives both and is checked afterwards.
            const TModalDriver driver([&texts](QWidget *dlg) {
                texts = LabelTexts(dlg);
                auto *buttons = dlg->findChild<QDialogButtonBox *>();
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            ShowInfoDialog(nullptr, QStringLiteral("201801"), QStringLiteral("1.4"));
        }
        QVERIFY(texts.contains(QStringLiteral("Dovran Gastrion")));
        QVERIFY(texts.filter(QStringLiteral("201801")).size() == 1);
        QVERIFY(texts.filter(QStringLiteral("1.4")).size() == 1);
    }

    void infoBoxOkStandsUnderTheCentredTexts()
    {
        int buttonCentre = -1;
        int dialogCentre = -2;
        // The timer fires only when an event loop runs, which here is the loop of the modal box
        // opened below.
        QTimer::singleShot(0, [&] {
            QWidget *dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            QPushButton *ok = dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            // The button's own coordinates start at its corner; mapTo turns them into the box's,
            // so the two centres can be compared.
            buttonCentre = ok->mapTo(dlg, ok->rect().center()).x();
            dialogCentre = dlg->rect().center().x();
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        ShowInfoDialog(nullptr, QStringLiteral("201801"), QStringLiteral("1.4"));
        // Centres are whole pixels, so rounding may shift them by one: a box 300 wide has its
        // centre at 149, a button 75 wide placed at 113 has it at 150.
        QVERIFY2(qAbs(buttonCentre - dialogCentre) <= 1,
                 qPrintable(QStringLiteral("OK centred at %1, the box at %2")
                                .arg(buttonCentre)
                                .arg(dialogCentre)));
    }
};

QTEST_MAIN(TestStartDialog)
#include "tst_startdialog.moc"
